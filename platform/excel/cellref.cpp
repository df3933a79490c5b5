/*
 * Converts between row and column numbers and A1 text: the column letter functions underlie
 * cellName and rangeName, and the two parsers read the text back, rejecting anything outside
 * MaxRows by MaxColumns.
 */
#include "platform/excel/cellref.h"

#include <algorithm>

namespace excel {

QString columnName(int column)
{
    if (column < 1 || column > MaxColumns)
        return QString();
    QChar letters[3];
    int n = 0;
    // Letters count in base 26 with no zero digit, hence the subtraction of 1 at each step: 27
    // gives digit 0 ("A") and leaves 1, which gives another "A", so "AA". Three slots suffice
    // because MaxColumns is "XFD".
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters[n++] = QChar(u'A' + digit);
        column = (column - 1) / 26;
    }
    std::reverse(letters, letters + n);
    return QString(letters, n);
}

int columnNumber(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int column = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        // "XFD" gives 24*676 + 6*26 + 4 = 16384; with at most three letters the sum cannot
        // overflow.
        column = column * 26 + (u - u'A' + 1);
    }
    return column <= MaxColumns ? column : 0;
}

QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row);
}

QString rangeName(const CellRect &rect)
{
    if (rect.top == rect.bottom && rect.left == rect.right)
        return cellName(rect.top, rect.left);
    return cellName(rect.top, rect.left) + u':' + cellName(rect.bottom, rect.right);
}

bool parseCellName(QStringView text, int *row, int *column)
{
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype lettersStart = i;
    while (i < text.size() && text[i].isLetter() && text[i].unicode() < 128)
        ++i;
    const int col = columnNumber(text.mid(lettersStart, i - lettersStart));
    if (col == 0)
        return false;
    if (i < text.size() && text[i] == u'$')
        ++i;
    // No digits, or a leading zero as in "A0" or "A01", is not a row.
    if (i == text.size() || text[i] == u'0')
        return false;
    qint64 r = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        r = r * 10 + (u - u'0');
        // Checked after each digit, so a long run of digits stops before r can overflow; row and
        // column are written only on success.
        if (r > MaxRows)
            return false;
    }
    *row = int(r);
    *column = col;
    return true;
}

bool parseRangeName(QStringView text, CellRect *rect)
{
    const qsizetype colon = text.indexOf(u':');
    int r1, c1, r2, c2;
    if (colon < 0) {
        if (!parseCellName(text, &r1, &c1))
            return false;
        *rect = CellRect::cell(r1, c1);
        return true;
    }
    if (!parseCellName(text.left(colon), &r1, &c1) || !parseCellName(text.mid(colon + 1), &r2, &c2))
        return false;
    *rect = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

} // namespace excel
