// Cell positions of a worksheet in A1 notation. Rows and columns count from 1, as a sheet
// shows them: row 1 to MaxRows, column 1 (A) to MaxColumns (XFD).
#pragma once

#include <QString>
#include <QStringView>

namespace excel {

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// A rectangle of cells, corners included.
struct CellRect
{
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static CellRect cell(int row, int column) { return {row, column, row, column}; }

    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool isValid() const
    {
        return top >= 1 && left >= 1 && top <= bottom && left <= right && bottom <= MaxRows
               && right <= MaxColumns;
    }
    bool contains(int row, int column) const
    {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    bool contains(const CellRect &o) const
    {
        return o.top >= top && o.bottom <= bottom && o.left >= left && o.right <= right;
    }
    bool intersects(const CellRect &o) const
    {
        return o.top <= bottom && o.bottom >= top && o.left <= right && o.right >= left;
    }
    CellRect translated(int rows, int columns) const
    {
        return {top + rows, left + columns, bottom + rows, right + columns};
    }
    bool operator==(const CellRect &) const = default;
};

// "A" for 1, "Z" for 26, "AA" for 27; empty outside 1..MaxColumns.
QString columnName(int column);
// 1 for "A" (either case); 0 when the text is no column name within MaxColumns.
int columnNumber(QStringView letters);
// "B3" for row 3, column 2.
QString cellName(int row, int column);
// "A1" or "A1:C3"; a one-cell rectangle gives its cell name.
QString rangeName(const CellRect &rect);
// Reads "B3" or "$B$3"; false when the text is not a cell name within the sheet.
bool parseCellName(QStringView text, int *row, int *column);
// Reads "A1", "A1:C3" or "C3:A1" (corners are put in order).
bool parseRangeName(QStringView text, CellRect *rect);

} // namespace excel
