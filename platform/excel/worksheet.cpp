/*
 * Holds a sheet's cells as encoded rows in m_cells, together with column and row formats, merged
 * areas, the selection and XML kept from a template. Writes encode cells into m_scratch and then
 * replace a row span in one call; reads decode cells and turn numbers into dates or times by the
 * DateKind of the cell's format. A cell's format takes precedence over its row's custom format,
 * which in turn precedes its column's. Formats are never edited in place: changed ones are derived
 * through StyleTable::withNumberFormat and cached. m_formulaCells counts formula cells, kept in
 * step by every writing path, so editFormulas can skip sheets without formulas.
 */
#include "platform/excel/worksheet.h"

#include "platform/excel/workbook.h"
#include "platform/excel/xmlutil.h"

#include <cmath>

namespace excel {

namespace {

// Longer strings are cut to this many UTF-16 units before they are stored.
constexpr int MaxTextLength = 32767;
constexpr double DigitWidth = 7;  // pixels of a digit of the standard font
constexpr double CellPadding = 5; // pixels of margin a column adds to its characters

// The format given to a date value written into a cell whose format shows no date, or the wrong
// kind. Any kind other than Time and DateTime gets the date code.
const QString &dateFormatCode(DateKind kind)
{
    static const QString date = QStringLiteral("yyyy/mm/dd");
    static const QString dateTime = QStringLiteral("yyyy/mm/dd hh:mm:ss");
    static const QString time = QStringLiteral("hh:mm:ss");
    return kind == DateKind::Time ? time : kind == DateKind::DateTime ? dateTime : date;
}

std::string utf8(const QString &s)
{
    std::string out;
    xml::appendUtf8(out, s);
    return out;
}

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

// Gives a sheet made without a template the root tag, default row height and page margins that
// writing it needs.
Worksheet::Worksheet(Workbook &book, QString name)
    : m_book(&book)
    , m_name(std::move(name))
{
    m_kept.rootTag = QStringLiteral(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    m_kept.sheetFormatAttributes = QStringLiteral(" defaultRowHeight=\"18.75\"");
    m_kept.elements.emplace_back(
        20, QStringLiteral("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                           "header=\"0.3\" footer=\"0.3\"/>"));
}

// Copies everything but m_dateStyles and m_scratch, so the copy builds its own date-format cache.
// Cell format numbers stay valid because the workbook's one style table is shared.
Worksheet::Worksheet(Workbook &book, const Worksheet &source, QString name)
    : m_book(&book)
    , m_name(std::move(name))
    , m_cells(source.m_cells)
    , m_columns(source.m_columns)
    , m_rowFormats(source.m_rowFormats)
    , m_merges(source.m_merges)
    , m_activeRow(source.m_activeRow)
    , m_activeColumn(source.m_activeColumn)
    , m_selection(source.m_selection)
    , m_selectionChanged(source.m_selectionChanged)
    , m_formulaCells(source.m_formulaCells)
    , m_kept(source.m_kept)
{}

StyleTable &Worksheet::styles() const
{
    return m_book->m_styles;
}

bool Worksheet::date1904() const
{
    return m_book->m_date1904;
}

// A linear search of the workbook's sheets, so the index follows later inserts and deletes.
int Worksheet::index() const
{
    return m_book->indexOf(*this);
}

// The check runs before the equality test. Since this sheet is excluded from the duplicate test, a
// case variant such as "data" for "Data" passes and still rewrites references.
void Worksheet::setName(const QString &name)
{
    const QString refusal = m_book->checkSheetName(name, this);
    if (!refusal.isEmpty())
        throw EWorkbookError(refusal);
    if (name == m_name)
        return;
    const QString old = m_name;
    m_name = name;
    m_book->renameReferences(old, name);
}

void Worksheet::activate()
{
    m_book->setActiveSheet(*this);
}

// Rows and columns count from 1, up to MaxRows and MaxColumns inclusive.
void Worksheet::checkCell(int row, int column) const
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw EWorkbookError(QStringLiteral("セルの位置 (行 %1, 列 %2) がシートの範囲外です。")
                                 .arg(row)
                                 .arg(column));
}

// Both corners are checked first, so an out-of-range corner reports its position before any order
// error.
void Worksheet::checkRect(const CellRect &rect) const
{
    checkCell(rect.top, rect.left);
    checkCell(rect.bottom, rect.right);
    if (rect.top > rect.bottom || rect.left > rect.right)
        throw EWorkbookError(QStringLiteral("範囲の指定が正しくありません。"));
}

Range Worksheet::range(QStringView address)
{
    CellRect rect;
    if (!parseRangeName(address, &rect))
        throw EWorkbookError(QStringLiteral("範囲「%1」はセルの範囲ではありません。").arg(address));
    return Range(*this, rect);
}

// Scans every stored row. The leftmost column is that of the row's first encoded cell. With no
// cells at all, the result is a default-constructed CellRect.
CellRect Worksheet::usedRange() const
{
    CellRect used;
    bool any = false;
    for (int row = 1; row < m_cells.rowLimit(); ++row) {
        if (m_cells.rowIsEmpty(row))
            continue;
        const int first = cellcodec::columnOf(m_cells.rowBytes(row).data());
        const int last = m_cells.lastColumn(row);
        if (!any) {
            used = {row, first, row, last};
            any = true;
        } else {
            used.bottom = row;
            used.left = std::min(used.left, first);
            used.right = std::max(used.right, last);
        }
    }
    return used;
}

// A row with a custom format wins over its column's format; a column beyond m_columns or not
// present falls back to format 0.
quint32 Worksheet::defaultStyle(int row, int column) const
{
    if (!m_rowFormats.empty()) {
        auto it = m_rowFormats.find(row);
        if (it != m_rowFormats.end() && it->second.customFormat)
            return it->second.style;
    }
    if (size_t(column) <= m_columns.size() && m_columns[column - 1].present)
        return m_columns[column - 1].style;
    return 0;
}

CellValue Worksheet::valueOf(const CellData &cell) const
{
    switch (cell.kind) {
    case CellKind::Blank:
        return CellValue();
    case CellKind::Integer:
    case CellKind::Double: {
        const DateKind kind = styles().dateKind(cell.style);
        if (kind == DateKind::None)
            return CellValue(cell.number);
        // Only fractions in [0, 1) become times; 0.5 gives 43200000 ms, 12:00:00. Values outside
        // that range stay numbers.
        if (kind == DateKind::Time) {
            if (cell.number < 0 || cell.number >= 1)
                return CellValue(cell.number); // a duration of days, as "[h]:mm" shows
            // Rounding may reach 86400000, which is no valid time of day, so the result is capped
            // one millisecond below.
            const qint64 ms = std::min<qint64>(std::llround(cell.number * 86400000.0), 86399999);
            return CellValue(QTime::fromMSecsSinceStartOfDay(int(ms)));
        }
        QDate date;
        int ms = 0;
        // A serial with no date keeps its number rather than failing.
        if (!dateOfSerial(cell.number, date1904(), &date, &ms))
            return CellValue(cell.number);
        if (kind == DateKind::Date)
            return CellValue(date);
        // Built as UTC so no time-zone shift alters the stored time.
        return CellValue(QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC));
    }
    case CellKind::False:
        return CellValue(false);
    case CellKind::True:
        return CellValue(true);
    case CellKind::String:
    case CellKind::Rich:
        return CellValue(fromUtf8(cell.text));
    case CellKind::Error:
        return CellValue::error(fromUtf8(cell.text));
    }
    return CellValue();
}

// A cell already showing a date keeps its format when the families agree: date and date-time
// formats accept both date kinds, and only time formats accept times. Otherwise a format is
// derived once per format and kind and cached in m_dateStyles for the sheet's lifetime.
quint32 Worksheet::dateStyle(quint32 style, DateKind kind)
{
    const DateKind current = styles().dateKind(style);
    if (current != DateKind::None && (current == DateKind::Time) == (kind == DateKind::Time))
        return style; // the cell's own date format stays
    auto [it, added] = m_dateStyles.try_emplace({style, kind}, 0);
    if (added)
        it->second = styles().withNumberFormat(style, dateFormatCode(kind));
    return it->second;
}

// Appends zero or more encoded bytes to `out`. Callers compare the size before and after to know
// whether a cell was written.
void Worksheet::encodeValue(std::string &out, int column, quint32 style, const CellValue &value)
{
    CellData cell;
    cell.column = column;
    cell.style = style;
    switch (value.type()) {
    case CellValue::Empty:
        // An empty value writes a blank cell only when there is a format to keep, so emptying
        // unformatted cells removes them.
        if (style)
            cellcodec::encode(out, cell);
        return;
    case CellValue::String: {
        QStringView text = value.text();
        // Cuts to 32767 units. When the last kept unit is a high surrogate, it is dropped too, so
        // no half of a pair is stored and the text ends at 32766.
        if (text.size() > MaxTextLength) {
            qsizetype n = MaxTextLength;
            if (text[n - 1].isHighSurrogate())
                --n;
            text = text.left(n);
        }
        cellcodec::encodeText(out, column, style, CellKind::String, text);
        return;
    }
    case CellValue::Error:
        cellcodec::encodeText(out, column, style, CellKind::Error, value.text());
        return;
    case CellValue::Number:
        // NaN and infinities have no cell number, so they are stored as the error "#NUM!".
        if (!std::isfinite(value.number())) {
            cellcodec::encodeText(out, column, style, CellKind::Error, u"#NUM!");
            return;
        }
        cell.kind = CellKind::Double;
        cell.number = value.number();
        cellcodec::encode(out, cell);
        return;
    case CellValue::Boolean:
        cell.kind = value.boolean() ? CellKind::True : CellKind::False;
        cellcodec::encode(out, cell);
        return;
    case CellValue::Date:
    case CellValue::DateTime:
    case CellValue::Time: {
        const DateKind kind = value.type() == CellValue::Time       ? DateKind::Time
                              : value.type() == CellValue::DateTime ? DateKind::DateTime
                                                                    : DateKind::Date;
        std::optional<double> serial;
        const int ms = value.time().msecsSinceStartOfDay();
        if (kind == DateKind::Time)
            serial = ms / 86400000.0;
        else
            serial = serialOfDate(value.date(), ms, date1904());
        if (!serial) {
            // No serial number for this date: write what a sheet would show.
            const QString text = kind == DateKind::Date
                                     ? value.date().toString(u"yyyy/MM/dd")
                                     : value.dateTime().toString(u"yyyy/MM/dd hh:mm:ss");
            cellcodec::encodeText(out, column, style, CellKind::String, text);
            return;
        }
        // A serial needs a date format, or the sheet would show it as a plain number.
        cell.style = dateStyle(style, kind);
        cell.kind = CellKind::Double;
        cell.number = *serial;
        cellcodec::encode(out, cell);
        return;
    }
    }
}

CellValue Worksheet::value(int row, int column) const
{
    checkCell(row, column);
    CellData cell;
    // A cell not stored reads as empty.
    return m_cells.find(row, column, &cell) ? valueOf(cell) : CellValue();
}

void Worksheet::setValue(int row, int column, const CellValue &value)
{
    setValues(row, column, &value, 1);
}

void Worksheet::setValues(int row, int column, const CellValue *values, int count)
{
    if (count <= 0)
        return;
    checkCell(row, column);
    // Both ends are checked, so the whole span fits before anything is changed.
    checkCell(row, column + count - 1);
    const int last = column + count - 1;
    // The formats of the cells there now; the others take their row's or column's format.
    std::vector<std::pair<int, quint32>> existing;
    // Scanning is skipped when the row ends before the span. Overwritten formulas are counted down
    // here; the new values carry none.
    if (m_cells.lastColumn(row) >= column) {
        m_cells.forEach(row, column, last, [&](const CellData &c) {
            existing.emplace_back(c.column, c.style);
            m_formulaCells -= c.hasFormula;
        });
    }
    quint32 rowStyle = 0;
    bool rowFormatted = false;
    if (!m_rowFormats.empty()) {
        auto it = m_rowFormats.find(row);
        if (it != m_rowFormats.end() && it->second.customFormat) {
            rowStyle = it->second.style;
            rowFormatted = true;
        }
    }
    m_scratch.clear();
    int lastEncoded = 0;
    size_t e = 0;
    // `e` walks `existing` in step with `c`, which relies on forEach giving cells in column order.
    // For a span over columns 2 to 5 with cells at 3 and 5, those two keep their formats and 2 and
    // 4 take the row's or column's.
    for (int i = 0; i < count; ++i) {
        const int c = column + i;
        quint32 style;
        if (e < existing.size() && existing[e].first == c)
            style = existing[e++].second;
        else if (rowFormatted)
            style = rowStyle;
        else
            style = size_t(c) <= m_columns.size() && m_columns[c - 1].present
                        ? m_columns[c - 1].style
                        : 0;
        const size_t before = m_scratch.size();
        encodeValue(m_scratch, c, style, values[i]);
        // Records the rightmost column actually written, which replace receives with the bytes; it
        // stays 0 when the span wrote nothing.
        if (m_scratch.size() != before)
            lastEncoded = c;
    }
    m_cells.replace(row, column, last, m_scratch, lastEncoded);
}

void Worksheet::setValues(int row, int column, const ValueBlock &block)
{
    if (block.rowCount() == 0 || block.columnCount() == 0)
        return;
    // The far corner is checked up front, so an oversized block throws before any row is written.
    // The near corner is checked by the first row's setValues.
    checkCell(row + block.rowCount() - 1, column + block.columnCount() - 1);
    for (int r = 0; r < block.rowCount(); ++r)
        setValues(row + r, column, block.rowData(r), block.columnCount());
}

ValueBlock Worksheet::values(const CellRect &rect) const
{
    checkRect(rect);
    // Rows at or past rowLimit hold no cells, so they are not scanned and keep what the block was
    // made with; `rows` may be 0 or less.
    const int rows = std::min(rect.bottom, m_cells.rowLimit() - 1) - rect.top + 1;
    ValueBlock block(rect.rowCount(), rect.columnCount());
    for (int i = 0; i < rows; ++i) {
        m_cells.forEach(rect.top + i, rect.left, rect.right,
                        [&](const CellData &c) { block(i, c.column - rect.left) = valueOf(c); });
    }
    return block;
}

// Removes values and formulas. Cells with a format stay as blank cells of that format; unformatted
// cells disappear.
void Worksheet::clearContents(const CellRect &rect)
{
    checkRect(rect);
    const int bottom = std::min(rect.bottom, m_cells.rowLimit() - 1);
    for (int row = rect.top; row <= bottom; ++row) {
        if (m_cells.lastColumn(row) < rect.left)
            continue;
        m_scratch.clear();
        int lastEncoded = 0;
        m_cells.forEach(row, rect.left, rect.right, [&](const CellData &c) {
            m_formulaCells -= c.hasFormula;
            if (c.style == 0)
                return;
            CellData blank;
            blank.column = c.column;
            blank.style = c.style;
            cellcodec::encode(m_scratch, blank);
            lastEncoded = c.column;
        });
        m_cells.replace(row, rect.left, rect.right, m_scratch, lastEncoded);
    }
}

bool Worksheet::hasFormula(int row, int column) const
{
    checkCell(row, column);
    CellData cell;
    return m_cells.find(row, column, &cell) && cell.hasFormula;
}

QString Worksheet::formula(int row, int column) const
{
    checkCell(row, column);
    CellData cell;
    if (!m_cells.find(row, column, &cell) || !cell.hasFormula)
        return QString();
    return u'=' + fromUtf8(cell.formula);
}

QString Worksheet::numberFormat(int row, int column) const
{
    checkCell(row, column);
    CellData cell;
    // A missing cell reports the format it would show, taken from its row or column.
    const quint32 style = m_cells.find(row, column, &cell) ? cell.style : defaultStyle(row, column);
    return styles().numberFormat(style);
}

// `derived` makes each distinct old format derive once per call: three cells sharing format 7 need
// one withNumberFormat call.
void Worksheet::restyleCells(int row, int first, int last, const QString &code)
{
    // Every cell of the span gets the format; missing cells are made as blank cells.
    std::map<quint32, quint32> derived;
    auto styleFor = [&](quint32 style) {
        auto [it, added] = derived.try_emplace(style, 0);
        if (added)
            it->second = styles().withNumberFormat(style, code);
        return it->second;
    };
    m_scratch.clear();
    int next = first;
    // Writes blank cells from `next` up to end - 1. Each takes its row's or column's format with
    // the new number format, so empty cells show it too.
    auto blanksUpTo = [&](int end) {
        for (; next < end; ++next) {
            CellData blank;
            blank.column = next;
            blank.style = styleFor(defaultStyle(row, next));
            cellcodec::encode(m_scratch, blank);
        }
    };
    m_cells.forEach(row, first, last, [&](const CellData &c) {
        blanksUpTo(c.column);
        CellData restyled = c;
        restyled.style = styleFor(c.style);
        cellcodec::encode(m_scratch, restyled);
        next = c.column + 1;
    });
    blanksUpTo(last + 1);
    // The span is filled cell by cell, so `last` is its rightmost written column.
    m_cells.replace(row, first, last, m_scratch, last);
}

void Worksheet::setNumberFormat(const CellRect &rect, const QString &code)
{
    checkRect(rect);
    // A rect covering whole columns sets column formats. A full-sheet rect also takes this branch,
    // since it covers whole columns.
    if (rect.top == 1 && rect.bottom == MaxRows) {
        for (int c = rect.left; c <= rect.right; ++c)
            setColumnNumberFormat(c, code);
    } else if (rect.left == 1 && rect.right == MaxColumns) {
        for (int r = rect.top; r <= rect.bottom; ++r)
            setRowNumberFormat(r, code);
    } else {
        for (int r = rect.top; r <= rect.bottom; ++r)
            restyleCells(r, rect.left, rect.right, code);
    }
}

// Grows m_columns so index column - 1 exists; new entries start with no format.
Worksheet::ColumnFormat &Worksheet::columnFormat(int column)
{
    if (m_columns.size() < size_t(column))
        m_columns.resize(size_t(column));
    return m_columns[column - 1];
}

void Worksheet::setColumnNumberFormat(int column, const QString &code)
{
    checkCell(1, column);
    ColumnFormat &format = columnFormat(column);
    // Derives from the column's current format, or from format 0 when the column had none.
    format.style = styles().withNumberFormat(format.present ? format.style : 0, code);
    format.present = true;
    // The cells the column holds already take the format too.
    std::map<quint32, quint32> derived;
    // Only cells that exist are rewritten, one at a time. Empty cells in a row with a custom
    // format still show that row's format, since defaultStyle puts rows first.
    for (int row = 1; row < m_cells.rowLimit(); ++row) {
        CellData cell;
        if (m_cells.lastColumn(row) < column || !m_cells.find(row, column, &cell))
            continue;
        auto [it, added] = derived.try_emplace(cell.style, 0);
        if (added)
            it->second = styles().withNumberFormat(cell.style, code);
        cell.style = it->second;
        m_scratch.clear();
        cellcodec::encode(m_scratch, cell);
        m_cells.replace(row, column, column, m_scratch, column);
    }
}

void Worksheet::setRowNumberFormat(int row, const QString &code)
{
    checkCell(row, 1);
    RowFormat &format = m_rowFormats[row];
    format.style = styles().withNumberFormat(format.customFormat ? format.style : 0, code);
    format.customFormat = true;
    std::map<quint32, quint32> derived;
    m_scratch.clear();
    int last = 0;
    m_cells.forEach(row, 1, MaxColumns, [&](const CellData &c) {
        auto [it, added] = derived.try_emplace(c.style, 0);
        if (added)
            it->second = styles().withNumberFormat(c.style, code);
        CellData restyled = c;
        restyled.style = it->second;
        cellcodec::encode(m_scratch, restyled);
        last = c.column;
    });
    // A row with no cells needs no replace; its row format alone carries the new format.
    if (last)
        m_cells.replace(row, 1, MaxColumns, m_scratch, last);
}

// Without a stored default width, it is derived from the base width. For a base of 8: 8 × 7 + 5 =
// 61 pixels, rounded up to 64, and 64 / 7 × 256 truncated gives 2340 / 256 = 9.140625.
float Worksheet::defaultFileWidth() const
{
    if (m_kept.defaultColumnWidth > 0)
        return float(m_kept.defaultColumnWidth);
    // The base width in characters plus the margin, rounded up to whole 8 pixels.
    const double pixels = std::ceil((m_kept.baseColumnWidth * DigitWidth + CellPadding) / 8) * 8;
    return float(std::trunc(pixels / DigitWidth * 256) / 256);
}

double Worksheet::columnWidth(int column) const
{
    checkCell(1, column);
    double width = defaultFileWidth();
    if (size_t(column) <= m_columns.size()) {
        const ColumnFormat &format = m_columns[column - 1];
        if (format.hidden)
            return 0;
        if (format.present && format.width > 0)
            width = format.width;
    }
    // Turns the file width back into pixels and then into characters. 9.140625 gives (2340 + 18) /
    // 256 × 7 = 64.48, truncated to 64 pixels, and (64 − 5) / 7 = 8.43 characters.
    const double pixels
        = std::trunc((256 * width + std::trunc(128 / DigitWidth)) / 256 * DigitWidth);
    return std::max(0.0, std::round((pixels - CellPadding) / DigitWidth * 100) / 100);
}

// The width is clamped to 0–255 characters. 0 hides the column and leaves the stored width as it
// was. 10 characters store (70 + 5) / 7 × 256 truncated = 2742 / 256 = 10.7109375, which
// columnWidth reads back as 10.
void Worksheet::setColumnWidth(int column, double characters)
{
    checkCell(1, column);
    characters = std::clamp(characters, 0.0, 255.0);
    ColumnFormat &format = columnFormat(column);
    format.present = true;
    format.customWidth = true;
    format.hidden = characters == 0;
    format.bestFit = false;
    if (characters > 0)
        format.width
            = float(std::trunc((characters * DigitWidth + CellPadding) / DigitWidth * 256) / 256);
}

double Worksheet::rowHeight(int row) const
{
    checkCell(row, 1);
    auto it = m_rowFormats.find(row);
    if (it != m_rowFormats.end()) {
        if (it->second.hidden)
            return 0;
        // A known height is returned even without customHeight; otherwise the sheet's default row
        // height applies.
        if (it->second.customHeight || it->second.height > 0)
            return it->second.height;
    }
    return m_kept.defaultRowHeight;
}

void Worksheet::setRowHeight(int row, double points)
{
    checkCell(row, 1);
    // Heights are clamped to 0–409 points. 0 hides the row and keeps its stored height.
    points = std::clamp(points, 0.0, 409.0);
    RowFormat &format = m_rowFormats[row];
    format.customHeight = true;
    format.hidden = points == 0;
    if (points > 0)
        format.height = float(points);
}

void Worksheet::merge(const CellRect &rect)
{
    checkRect(rect);
    // Any merge touching the rect is removed first, even for a single cell, which then merges
    // nothing.
    unmerge(rect);
    if (rect.rowCount() == 1 && rect.columnCount() == 1)
        return;
    // Every cell but the top-left is cleared: first the rest of the top row, then the rows below.
    // Formatted cells stay as blanks.
    if (rect.right > rect.left)
        clearContents({rect.top, rect.left + 1, rect.top, rect.right});
    if (rect.bottom > rect.top)
        clearContents({rect.top + 1, rect.left, rect.bottom, rect.right});
    m_merges.push_back(rect);
}

void Worksheet::unmerge(const CellRect &rect)
{
    checkRect(rect);
    // Removes every merged area that touches the rect, not only one equal to it.
    std::erase_if(m_merges, [&](const CellRect &m) { return m.intersects(rect); });
}

void Worksheet::select(const CellRect &rect, int activeRow, int activeColumn)
{
    checkRect(rect);
    checkCell(activeRow, activeColumn);
    m_selection = rect;
    m_activeRow = activeRow;
    m_activeColumn = activeColumn;
    m_selectionChanged = true;
}

void Worksheet::copyRange(const CellRect &source, Worksheet &target, int row, int column,
                          CopyExtent extent) const
{
    checkRect(source);
    const CellRect dest = source.translated(row - source.top, column - source.left);
    target.checkRect(dest);
    // Cells carry format numbers of this workbook's style table, so they can only be copied within
    // the same workbook.
    if (&target.workbook() != m_book)
        throw EWorkbookError(QStringLiteral("別のブックのシートへはセルを複写できません。"));
    // Formulas and array ranges move by the offset between source and destination.
    FormulaEdit shift;
    shift.rows = row - source.top;
    shift.columns = column - source.left;

    // Take the source first: it may overlap the destination.
    struct RowCopy
    {
        std::string cells;
        int last = 0;
        int formulas = 0;
        std::optional<RowFormat> format;
    };
    // The source is fully encoded before any write, since source and destination may be the same
    // sheet and overlap.
    std::vector<RowCopy> rows(size_t(source.rowCount()));
    for (int i = 0; i < source.rowCount(); ++i) {
        RowCopy &copy = rows[size_t(i)];
        m_cells.forEach(source.top + i, source.left, source.right, [&](const CellData &c) {
            CellData moved = c;
            moved.column = c.column + shift.columns;
            std::string formula, arrayRef;
            if (c.hasFormula) {
                formula = utf8(editFormula(fromUtf8(c.formula), shift));
                moved.formula = formula;
                if (c.isArray) {
                    arrayRef = utf8(editFormula(fromUtf8(c.arrayRef), shift));
                    moved.arrayRef = arrayRef;
                }
                ++copy.formulas;
            }
            cellcodec::encode(copy.cells, moved);
            copy.last = moved.column;
        });
        // Row formats are taken only with CellsAndRowFormats. A source row without one clears the
        // destination row's format, so the rows match.
        if (extent == CopyExtent::CellsAndRowFormats) {
            auto it = m_rowFormats.find(source.top + i);
            if (it != m_rowFormats.end())
                copy.format = it->second;
        }
    }
    std::vector<CellRect> merges;
    // Only merges wholly inside the source are copied; ones partly inside are left out.
    for (const CellRect &m : m_merges) {
        if (source.contains(m))
            merges.push_back(m.translated(shift.rows, shift.columns));
    }

    for (int i = 0; i < dest.rowCount(); ++i) {
        const int r = dest.top + i;
        // The destination span is replaced as a whole, so cells absent from the source vanish
        // there. Formulas overwritten are counted down, and copied ones are counted up.
        target.m_cells.forEach(r, dest.left, dest.right,
                               [&](const CellData &c) { target.m_formulaCells -= c.hasFormula; });
        RowCopy &copy = rows[size_t(i)];
        target.m_cells.replace(r, dest.left, dest.right, copy.cells, copy.last);
        target.m_formulaCells += copy.formulas;
        if (extent == CopyExtent::CellsAndRowFormats) {
            if (copy.format)
                target.m_rowFormats[r] = *copy.format;
            else
                target.m_rowFormats.erase(r);
        }
    }
    // Target merges touching the destination are removed before the copied ones are added.
    std::erase_if(target.m_merges, [&](const CellRect &m) { return m.intersects(dest); });
    target.m_merges.insert(target.m_merges.end(), merges.begin(), merges.end());
}

void Worksheet::editFormulas(const FormulaEdit &edit)
{
    // With no formula cells counted, no row is scanned.
    if (m_formulaCells <= 0)
        return;
    std::string bytes;
    for (int row = 1; row < m_cells.rowLimit(); ++row) {
        const std::string_view raw = m_cells.rowBytes(row);
        bool changed = false;
        bytes.clear();
        const char *p = raw.data();
        const char *end = p + raw.size();
        CellData cell;
        while (p < end) {
            const char *next = cellcodec::decode(p, cell);
            if (cell.hasFormula) {
                const QString before = fromUtf8(cell.formula);
                const QString after = editFormula(before, edit);
                // Only changed formulas are re-encoded; every other cell is copied byte for byte.
                if (after != before) {
                    const std::string text = utf8(after);
                    cell.formula = text;
                    cellcodec::encode(bytes, cell);
                    changed = true;
                    p = next;
                    continue;
                }
            }
            bytes.append(p, size_t(next - p));
            p = next;
        }
        // Cells only change formula text and keep their columns, so the row's last column stays
        // the same.
        if (changed)
            m_cells.replace(row, 1, MaxColumns, bytes, m_cells.lastColumn(row));
    }
}

} // namespace excel
