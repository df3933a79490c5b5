// A rectangle of cells on one worksheet, as a value: what the sheet's cells, ranges, rows and
// columns are in the calls that fill a workbook. A range refers to its sheet and holds while
// the sheet does.
#pragma once

#include "platform/excel/cellref.h"
#include "platform/excel/cellvalue.h"

namespace excel {

class Worksheet;

// What a range copy takes along besides the cells' values and formats and the merged areas.
enum class CopyExtent { Cells, CellsAndRowFormats };

class Range
{
public:
    Range(Worksheet &sheet, const CellRect &rect);

    Worksheet &worksheet() const { return *m_sheet; }
    const CellRect &rect() const { return m_rect; }
    int row() const { return m_rect.top; }
    int column() const { return m_rect.left; }
    int rowCount() const { return m_rect.rowCount(); }
    int columnCount() const { return m_rect.columnCount(); }
    QString address() const { return rangeName(m_rect); }

    // The value of the first cell.
    CellValue value() const;
    // Writes the value into every cell of the range.
    void setValue(const CellValue &value) const;
    // All values, rows by columns.
    ValueBlock values() const;
    // Writes a block of the range's size, every cell of it: an empty value clears a cell and
    // leaves its format.
    void setValues(const ValueBlock &block) const;
    // Values gone, formats kept.
    void clearContents() const;

    // Copies values, formulas (their relative references moved), cell formats and the merged
    // areas that lie inside the range to the same-sized rectangle at the destination's first
    // cell, replacing what was there, on this sheet or another of the same workbook. Overlapping
    // source and destination are allowed.
    void copyTo(const Range &destination, CopyExtent extent = CopyExtent::Cells) const;

    // The number format of the first cell.
    QString numberFormat() const;
    // Gives every cell of the range the number format; whole columns or rows (a range over
    // every row or every column) get it as their column or row format.
    void setNumberFormat(const QString &code) const;

    // The width of the first column, in characters of the standard font.
    double columnWidth() const;
    void setColumnWidth(double characters) const;
    double rowHeight() const;
    void setRowHeight(double points) const;

    void merge() const;
    void unmerge() const;

    // Makes the first cell the active cell of its sheet; select() also makes the range the
    // sheet's selection.
    void activate() const;
    void select() const;

    // The whole columns and whole rows of the range.
    Range entireColumn() const;
    Range entireRow() const;

private:
    Worksheet *m_sheet;
    CellRect m_rect;
};

} // namespace excel
