// One worksheet of a workbook: its cells, column widths and formats, row heights and formats,
// merged areas, active cell and selection. The sheet's other settings (page setup, print
// titles, panes, conditional formats, pictures, comments) are kept as they were read.
//
// Rows and columns count from 1. Writing a value keeps the cell's format; a new cell takes the
// format of its row or, when the row has none, of its column, as a cell typed into the sheet
// would. A date, date-time or time gets a matching date format when its cell has none
// ("yyyy/mm/dd", "yyyy/mm/dd hh:mm:ss", "hh:mm:ss"); a date before the workbook's first
// serial date is written as text. Text longer than a cell holds (32,767 characters) is cut
// there; a number that is not finite becomes the error "#NUM!".
#pragma once

#include "platform/excel/cellref.h"
#include "platform/excel/cellstore.h"
#include "platform/excel/cellvalue.h"
#include "platform/excel/formula.h"
#include "platform/excel/range.h"
#include "platform/excel/styletable.h"

#include <QString>

#include <map>
#include <vector>

namespace excel {

class Workbook;
class XlsxPackage;

// A relationship of a package part: its id, type and target (a part name, or an external
// address).
struct Relationship
{
    QString id;
    QString type;
    QString target;
    bool external = false;
};

class Worksheet
{
public:
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    Workbook &workbook() const { return *m_book; }
    // The sheet's position in the workbook, counted from 0.
    int index() const;
    const QString &name() const { return m_name; }
    // Renames the sheet; a name the workbook refuses (empty, longer than 31 characters,
    // holding one of : \ / ? * [ ], starting or ending with an apostrophe, or equal to another
    // sheet's name in any case) raises EWorkbookError. References to the sheet in defined names
    // and formulas follow the new name.
    void setName(const QString &name);
    bool isHidden() const { return m_state != u"visible" && !m_state.isEmpty(); }
    // Makes this the workbook's active sheet.
    void activate();

    Range cell(int row, int column) { return Range(*this, CellRect::cell(row, column)); }
    Range range(const CellRect &rect) { return Range(*this, rect); }
    Range range(int top, int left, int bottom, int right)
    {
        return Range(*this, CellRect{top, left, bottom, right});
    }
    // "A1" or "A1:C3"; raises EWorkbookError for any other text.
    Range range(QStringView address);
    // The rectangle from the first to the last cell that holds a value or a format; A1 for an
    // empty sheet.
    CellRect usedRange() const;

    CellValue value(int row, int column) const;
    void setValue(int row, int column, const CellValue &value);
    // Writes count values along the row from the column.
    void setValues(int row, int column, const CellValue *values, int count);
    // Writes the block with its first value at (row, column).
    void setValues(int row, int column, const ValueBlock &block);
    ValueBlock values(const CellRect &rect) const;
    void clearContents(const CellRect &rect);
    // True when the cell holds a formula (kept from the file it was read from).
    bool hasFormula(int row, int column) const;
    QString formula(int row, int column) const;

    QString numberFormat(int row, int column) const;
    void setNumberFormat(const CellRect &rect, const QString &code);
    void setColumnNumberFormat(int column, const QString &code);
    void setRowNumberFormat(int row, const QString &code);

    // Column widths in characters of the standard font's digits, as a sheet shows them; the
    // file holds them with the cell margin added.
    double columnWidth(int column) const;
    void setColumnWidth(int column, double characters);
    // Row heights in points.
    double rowHeight(int row) const;
    void setRowHeight(int row, double points);

    const std::vector<CellRect> &mergedCells() const { return m_merges; }
    // Merges the rectangle: merged areas it overlaps are dissolved, and only its first cell
    // keeps its value.
    void merge(const CellRect &rect);
    void unmerge(const CellRect &rect);

    // The active cell and the selection.
    int activeRow() const { return m_activeRow; }
    int activeColumn() const { return m_activeColumn; }
    const CellRect &selection() const { return m_selection; }
    void select(const CellRect &rect, int activeRow, int activeColumn);

    // Copies the rectangle to (row, column) of the target sheet; see Range::copyTo.
    void copyRange(const CellRect &source, Worksheet &target, int row, int column,
                   CopyExtent extent) const;

    // Bytes the cells take (for measurements).
    quint64 cellBytes() const { return m_cells.allocatedBytes(); }

private:
    friend class Workbook;
    friend class XlsxPackage;
    friend class Range;

    struct RowFormat
    {
        float height = 0;
        quint32 style = 0;
        bool customHeight = false;
        bool customFormat = false;
        bool hidden = false;
        bool collapsed = false;
        quint8 outlineLevel = 0;
        bool operator==(const RowFormat &) const = default;
    };
    struct ColumnFormat
    {
        float width = 0; // as the file holds it; 0 = the sheet's default
        quint32 style = 0;
        bool present = false; // listed in the file's column records
        bool customWidth = false;
        bool hidden = false;
        bool bestFit = false;
        bool collapsed = false;
        quint8 outlineLevel = 0;
        bool operator==(const ColumnFormat &) const = default;
    };
    // What the file held of the sheet beside its cells, written back as it was.
    struct Kept
    {
        QString rootTag;
        std::vector<std::pair<int, QString>> elements; // by position in the sheet's schema
        QString sheetViewAttributes = QStringLiteral(" workbookViewId=\"0\"");
        QString pane;
        QString selections;
        QString viewTail; // the first view's elements after its selections
        QString otherViews;
        QString sheetFormatAttributes;
        double defaultColumnWidth = 0; // as the file holds it; 0 = from the base width
        double baseColumnWidth = 8;
        double defaultRowHeight = 18.75;
        std::vector<Relationship> relationships;
    };

    Worksheet(Workbook &book, QString name);
    Worksheet(Workbook &book, const Worksheet &source, QString name);

    StyleTable &styles() const;
    bool date1904() const;
    void checkCell(int row, int column) const;
    void checkRect(const CellRect &rect) const;
    quint32 defaultStyle(int row, int column) const;
    CellValue valueOf(const CellData &cell) const;
    // Appends the encoding of the value for a cell whose format is style.
    void encodeValue(std::string &out, int column, quint32 style, const CellValue &value);
    void restyleCells(int row, int first, int last, const QString &code);
    quint32 dateStyle(quint32 style, DateKind kind);
    float defaultFileWidth() const;
    ColumnFormat &columnFormat(int column);
    void editFormulas(const FormulaEdit &edit);

    Workbook *m_book;
    QString m_name;
    QString m_state; // "visible", "hidden", "veryHidden" as the file said; empty for visible
    CellStore m_cells;
    std::vector<ColumnFormat> m_columns; // by column - 1
    std::map<int, RowFormat> m_rowFormats;
    std::vector<CellRect> m_merges;
    int m_activeRow = 1;
    int m_activeColumn = 1;
    CellRect m_selection;
    bool m_selectionChanged = false;
    int m_formulaCells = 0;
    Kept m_kept;
    std::string m_scratch;
    // The date formats derived for date values, by cell format and kind.
    std::map<std::pair<quint32, DateKind>, quint32> m_dateStyles;
};

} // namespace excel
