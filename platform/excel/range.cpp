/*
 * Forwards each range operation to its Worksheet, turning the rectangle into the calls the sheet
 * offers. The rectangle is checked once, in the constructor, through checkRect. Reads of a single
 * setting use the top-left cell, column or row. Writes the sheet takes only per row or per column
 * loop over the rectangle.
 */
#include "platform/excel/range.h"

#include "platform/excel/excelerror.h"
#include "platform/excel/worksheet.h"

namespace excel {

Range::Range(Worksheet &sheet, const CellRect &rect)
    : m_sheet(&sheet)
    , m_rect(rect)
{
    sheet.checkRect(rect);
}

CellValue Range::value() const
{
    return m_sheet->value(m_rect.top, m_rect.left);
}

void Range::setValue(const CellValue &value) const
{
    // One row of copies is built once and written row by row; a 3-by-4 range makes three setValues
    // calls of 4 values each.
    std::vector<CellValue> row(size_t(m_rect.columnCount()), value);
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        m_sheet->setValues(r, m_rect.left, row.data(), int(row.size()));
}

ValueBlock Range::values() const
{
    return m_sheet->values(m_rect);
}

void Range::setValues(const ValueBlock &block) const
{
    // Sizes must match exactly, so a 1-by-1 block is not spread over a larger range; spreading one
    // value is what setValue does.
    if (block.rowCount() != m_rect.rowCount() || block.columnCount() != m_rect.columnCount())
        throw EWorkbookError(
            QStringLiteral("値の配列 (%1 行 %2 列) が範囲 %3 の大きさと異なります。")
                .arg(block.rowCount())
                .arg(block.columnCount())
                .arg(address()));
    m_sheet->setValues(m_rect.top, m_rect.left, block);
}

void Range::clearContents() const
{
    m_sheet->clearContents(m_rect);
}

void Range::copyTo(const Range &destination, CopyExtent extent) const
{
    // Only the destination's top-left cell is used. Its own size is ignored, and the copy takes
    // the source's size.
    m_sheet->copyRange(m_rect, destination.worksheet(), destination.row(), destination.column(),
                       extent);
}

QString Range::numberFormat() const
{
    return m_sheet->numberFormat(m_rect.top, m_rect.left);
}

void Range::setNumberFormat(const QString &code) const
{
    m_sheet->setNumberFormat(m_rect, code);
}

double Range::columnWidth() const
{
    return m_sheet->columnWidth(m_rect.left);
}

void Range::setColumnWidth(double characters) const
{
    for (int c = m_rect.left; c <= m_rect.right; ++c)
        m_sheet->setColumnWidth(c, characters);
}

double Range::rowHeight() const
{
    return m_sheet->rowHeight(m_rect.top);
}

void Range::setRowHeight(double points) const
{
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        m_sheet->setRowHeight(r, points);
}

void Range::merge() const
{
    m_sheet->merge(m_rect);
}

void Range::unmerge() const
{
    m_sheet->unmerge(m_rect);
}

void Range::activate() const
{
    const CellRect &selection = m_sheet->selection();
    // The current selection is kept when it already holds the first cell; otherwise the selection
    // shrinks to that single cell.
    m_sheet->select(selection.contains(m_rect.top, m_rect.left)
                        ? selection
                        : CellRect::cell(m_rect.top, m_rect.left),
                    m_rect.top, m_rect.left);
}

void Range::select() const
{
    m_sheet->select(m_rect, m_rect.top, m_rect.left);
}

Range Range::entireColumn() const
{
    // Rows 1 to MaxRows of the same columns. The new Range passes through checkRect again.
    return Range(*m_sheet, CellRect{1, m_rect.left, MaxRows, m_rect.right});
}

Range Range::entireRow() const
{
    return Range(*m_sheet, CellRect{m_rect.top, 1, m_rect.bottom, MaxColumns});
}

} // namespace excel
