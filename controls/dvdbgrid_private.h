// Inside the data grids: the table model over the data set's records, the headers (title row
// or column, indicator column or row) and the cell delegate. Not for other units.
#pragma once

#include "dvdbgrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

// The records and data fields of a grid as a table; transposed for TdvDBGridH. It holds no
// values: the grid paints each cell from the data set. It asks the grid for the next packet
// when the view scrolls to the last records.
class TdvDBGridModel : public QAbstractTableModel
{
public:
    explicit TdvDBGridModel(TdvCustomDBGrid *grid);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    int Records() const { return m_records; }
    int Fields() const { return m_fields; }
    int RecordOf(const QModelIndex &index) const;
    int FieldOf(const QModelIndex &index) const;

    // Everything anew (the fields changed).
    void Reset(int records, int fields);
    // The same fields, the records read anew: counts adjusted at the end, every cell repainted.
    void SetRecordCount(int records);
    void InsertRecords(int first, int count);
    void RemoveRecord(int row);
    void RecordChanged(int row);

private:
    void BeginInsert(int first, int last);
    void EndInsert();
    void BeginRemove(int first, int last);
    void EndRemove();

    TdvCustomDBGrid *m_grid;
    int m_records = 0;
    int m_fields = 0;
};

// A header of a grid, painted by the grid: the titles, or the indicator glyphs.
class TDBGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    enum Kind { Titles, Indicator };
    TDBGridHeader(Qt::Orientation orientation, Kind kind, TdvCustomDBGrid *grid);
    Kind HeaderKind() const { return m_kind; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TdvCustomDBGrid *m_grid;
    Kind m_kind;
};

class TDBGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBGridDelegate(TdvCustomDBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    TdvCustomDBGrid *m_grid;
};

// Width of the indicator column of TdvDBGridV.
inline constexpr int kIndicatorWidth = 11;
