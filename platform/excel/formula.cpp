/*
 * Rewrites formula text token by token for copies, moves and sheet renames, without building a
 * parse tree. editFormula scans the text once. It copies string literals, bracketed parts and
 * error literals unchanged, and hands each sheet prefix to the edit's sheet callback. Every other
 * word goes to a reference reader, which parses it with parseRefPart, moves it with shiftPart and
 * writes it back with partText. sheetPrefix works the other way round: it quotes any name the
 * scanner would otherwise read as something other than a plain word.
 */
#include "platform/excel/formula.h"

#include "platform/excel/cellref.h"

namespace excel {

namespace {

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    // Every code unit from 0x80 up counts, so names in any script stay one word. The dot joins
    // "1.5" or "Sheet.1" into a single word.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
           || u == u'_' || u == u'.' || u == u'\\' || u == u'$' || u == u'?' || u >= 0x80;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// One part of a reference: a column, a row or both, each absolute or relative.
struct RefPart
{
    bool hasColumn = false, hasRow = false;
    bool absColumn = false, absRow = false;
    int column = 0, row = 0;
};

// Reads "$A$1", "A1", "$A" or "12" as a whole word.
bool parseRefPart(QStringView word, RefPart *part)
{
    // The whole word must be consumed, in the order optional dollar, letters, optional dollar,
    // digits, so "A1B" and "A1.5" fail. *part is written only on success.
    qsizetype i = 0;
    RefPart p;
    if (i < word.size() && word[i] == u'$') {
        p.absColumn = true;
        ++i;
    }
    const qsizetype letters = i;
    while (i < word.size() && isAsciiLetter(word[i]))
        ++i;
    if (i > letters) {
        p.column = columnNumber(word.mid(letters, i - letters));
        // A zero from columnNumber is taken as letters that name no column.
        if (p.column == 0)
            return false;
        p.hasColumn = true;
    } else if (p.absColumn) {
        p.absRow = true; // "$12": the dollar belongs to the row
        p.absColumn = false;
    }
    if (i < word.size() && word[i] == u'$') {
        if (!p.hasColumn)
            return false;
        p.absRow = true;
        ++i;
    }
    const qsizetype digits = i;
    qint64 row = 0;
    // Accumulation stops once row passes MaxRows, so a long digit run cannot overflow. The digits
    // left over keep i short of the end, and the word is refused.
    while (i < word.size() && isDigit(word[i]) && row <= MaxRows)
        row = row * 10 + (word[i++].unicode() - u'0');
    if (i != word.size())
        return false;
    if (i > digits) {
        if (row < 1 || row > MaxRows)
            return false;
        p.row = int(row);
        p.hasRow = true;
    } else if (p.absRow && !p.hasColumn) {
        return false;
    }
    if (!p.hasColumn && !p.hasRow)
        return false;
    *part = p;
    return true;
}

// The part moved by the edit, or false when it leaves the sheet.
bool shiftPart(RefPart &p, const FormulaEdit &edit)
{
    // Absolute parts and missing dimensions stay put, so "$A:$A" never moves. With edit.rows = 2,
    // "A1" becomes row 3; with edit.rows = -1 it reaches row 0 and fails.
    if (p.hasColumn && !p.absColumn) {
        p.column += edit.columns;
        if (p.column < 1 || p.column > MaxColumns)
            return false;
    }
    if (p.hasRow && !p.absRow) {
        p.row += edit.rows;
        if (p.row < 1 || p.row > MaxRows)
            return false;
    }
    return true;
}

QString partText(const RefPart &p)
{
    QString s;
    if (p.hasColumn) {
        if (p.absColumn)
            s += u'$';
        s += columnName(p.column);
    }
    if (p.hasRow) {
        if (p.absRow)
            s += u'$';
        s += QString::number(p.row);
    }
    return s;
}

// A doubled quote is an escaped quote inside the literal and is skipped as a pair. An unterminated
// literal runs to the end of the text.
qsizetype skipQuoted(QStringView f, qsizetype i, QChar quote)
{
    // i is at the opening quote; returns the index after the closing one.
    for (++i; i < f.size(); ++i) {
        if (f[i] == quote) {
            if (i + 1 < f.size() && f[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return f.size();
}

qsizetype skipBrackets(QStringView f, qsizetype i)
{
    // Nesting is counted, so a bracketed part with inner brackets is copied as one piece.
    // Unbalanced brackets run to the end of the text.
    int depth = 0;
    for (; i < f.size(); ++i) {
        if (f[i] == u'[')
            ++depth;
        else if (f[i] == u']' && --depth == 0)
            return i + 1;
    }
    return f.size();
}

qsizetype wordEnd(QStringView f, qsizetype i)
{
    while (i < f.size() && isWordChar(f[i]))
        ++i;
    return i;
}

} // namespace

QString sheetPrefix(QStringView name)
{
    // A name stays bare only if all of these hold: it starts with an ASCII letter or underscore,
    // it uses only ASCII letters, digits, underscores and dots, it does not parse as a reference
    // part, and it is not TRUE or FALSE. For example, "A1" and "Q4 total" are both quoted, and the
    // apostrophe in "it's" is doubled.
    bool plain = !name.isEmpty() && (isAsciiLetter(name[0]) || name[0] == u'_');
    for (QChar c : name)
        plain = plain && (isAsciiLetter(c) || isDigit(c) || c == u'_' || c == u'.');
    RefPart part;
    if (plain && !parseRefPart(name, &part)) {
        const QString upper = name.toString().toUpper();
        plain = upper != u"TRUE" && upper != u"FALSE";
    } else {
        plain = false;
    }
    if (plain)
        return name.toString() + u'!';
    QString quoted = name.toString();
    quoted.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QStringLiteral("'") + quoted + QStringLiteral("'!");
}

QString editFormula(QStringView f, const FormulaEdit &edit)
{
    QString out;
    out.reserve(f.size() + 8);
    // With both offsets zero, references are copied exactly as written, so only sheet prefixes can
    // change.
    const bool shifting = edit.rows != 0 || edit.columns != 0;
    qsizetype i = 0;
    // A reference of the form word[:word], starting at i; writes its moved text.
    auto reference = [&](qsizetype start, qsizetype end) -> bool {
        RefPart a;
        if (!parseRefPart(f.mid(start, end - start), &a))
            return false;
        RefPart b;
        qsizetype bEnd = end;
        bool range = false;
        if (end < f.size() && f[end] == u':') {
            bEnd = wordEnd(f, end + 1);
            // Both ends of a range must have the same shape, as in "A1:B2", "A:C" or "1:3". "A1:C"
            // is no range, so "A1" is handled alone.
            range = bEnd > end + 1 && parseRefPart(f.mid(end + 1, bEnd - end - 1), &b)
                    && b.hasColumn == a.hasColumn && b.hasRow == a.hasRow;
        }
        // A lone column ("A") or row ("12") is a reference only as half of a range.
        if (!(a.hasColumn && a.hasRow) && !range)
            return false;
        if (!range && end < f.size() && f[end] == u'(')
            return false; // a function such as LOG10(
        if (!range)
            bEnd = end;
        if (!shifting) {
            out += f.mid(start, bEnd - start);
        } else if (!shiftPart(a, edit) || (range && !shiftPart(b, edit))) {
            out += u"#REF!";
        } else {
            out += partText(a);
            if (range) {
                out += u':';
                out += partText(b);
            }
        }
        i = bEnd;
        return true;
    };
    // The order of the checks matters. Quoted texts, brackets and error literals are consumed
    // before words, so an "A1" inside quotes or the letters of "#REF!" are never read as
    // references.
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == u'"') {
            const qsizetype e = skipQuoted(f, i, u'"');
            out += f.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == u'[') {
            const qsizetype e = skipBrackets(f, i);
            out += f.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == u'#') {
            // An error literal: "#REF!", "#N/A", "#DIV/0!".
            qsizetype e = i + 1;
            while (e < f.size() && (isWordChar(f[e]) || f[e] == u'/'))
                ++e;
            if (e < f.size() && (f[e] == u'!' || f[e] == u'?'))
                ++e;
            out += f.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == u'\'') {
            const qsizetype e = skipQuoted(f, i, u'\'');
            if (e < f.size() && f[e] == u'!') {
                // The surrounding quotes are stripped and doubled apostrophes undone before the
                // callback sees the name. A quoted text with no "!" after it is copied as it
                // stands.
                QString name = f.mid(i + 1, e - i - 2).toString();
                name.replace(QStringLiteral("''"), QStringLiteral("'"));
                std::optional<QString> prefix = edit.sheet ? edit.sheet(name) : std::nullopt;
                out += prefix ? *prefix : f.mid(i, e + 1 - i).toString();
                i = e + 1;
            } else {
                out += f.mid(i, e - i);
                i = e;
            }
            continue;
        }
        if (isWordChar(c)) {
            const qsizetype e = wordEnd(f, i);
            // A bare word followed by "!" is an unquoted sheet name and goes to the callback
            // unchanged.
            if (e < f.size() && f[e] == u'!') {
                std::optional<QString> prefix
                    = edit.sheet ? edit.sheet(f.mid(i, e - i)) : std::nullopt;
                out += prefix ? *prefix : f.mid(i, e + 1 - i).toString();
                i = e + 1;
                continue;
            }
            // A word that follows a letter-less dot or digit run is part of a number
            // ("1.5E+3" reads as one word "1.5E" here, which is no reference).
            if (reference(i, e))
                continue;
            // Function names, defined names, numbers and other words that are not references pass
            // through unchanged.
            out += f.mid(i, e - i);
            i = e;
            continue;
        }
        // Operators, spaces and other punctuation pass through one character at a time.
        out += c;
        ++i;
    }
    return out;
}

} // namespace excel
