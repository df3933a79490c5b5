// The models the two data grids share: the data source, the data link that maps a grid's data
// columns (field rows) to the data set's fields, the list of selected records, and the column
// model of the record-per-row grid with its twin, the field-row model of the record-per-column
// grid. Part of the unit dvdbgrid.h.
#pragma once

#include "dvgrid.h" // EInvalidGridOperation, TEditStyle, TGridDrawState

#include "platform/dbx/rowset.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QMenu;
class TdvCustomDBGrid;

// Ties grids to a client data set; several grids may share one source.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject *parent = nullptr);

    RowSet *DataSet() const { return m_dataSet.data(); }
    void SetDataSet(RowSet *dataSet);

signals:
    void DataSetChanged();

private:
    QPointer<RowSet> m_dataSet;
};

// The data link of one grid: listens to the data set of the grid's source, keeps the field
// map and writes the editor's text into the field.
class TGridDataLink : public QObject, public RowSetListener
{
    Q_OBJECT

public:
    explicit TGridDataLink(TdvCustomDBGrid *grid);
    ~TGridDataLink() override;

    TdvCustomDBGrid *Grid() const { return m_grid; }
    TDataSource *DataSource() const { return m_source.data(); }
    void SetDataSource(TDataSource *source);
    // Leaves the source and the data set without telling the grid (it is going).
    void Release();
    RowSet *DataSet() const { return m_attached.data(); }
    bool Active() const { return m_active; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool Editing() const;
    // Puts the data set into edit state when it browses and can be changed; whether it edits.
    bool Edit();
    int ActiveRecord() const;
    int RecordCount() const;
    bool Eof() const;
    int MoveBy(int distance);

    // --- Field map ------------------------------------------------------------------------
    void ClearMapping();
    // Adds the field of that name; with a sparse map a missing field maps to -1, otherwise it
    // raises. Returns the field index.
    int AddMapping(const QString &fieldName);
    int FieldCount() const { return int(m_fieldCount); }
    // The field at a map index; -1 outside the map or for an unmapped entry.
    int FieldIndexAt(int index) const;
    bool SparseMap = false;
    // The map stands for the data set's own fields in order.
    bool DefaultFields() const;
    // The largest map the link takes.
    static constexpr qsizetype kMaxMapSize = 268435455;

    // --- Editor state ---------------------------------------------------------------------
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    bool InUpdate() const { return m_inUpdate; }
    // Writes the grid's edit text into the selected field when the editor was edited.
    void UpdateData();
    // The editor's text back to the field's, or the data set's edit cancelled.
    void Reset();

    // --- RowSetListener -------------------------------------------------------------------
    void rowSetReset(RowSet &) override;
    void rowsAppended(RowSet &, int first, int count) override;
    void rowInserted(RowSet &, int row) override;
    void rowRemoved(RowSet &, int row) override;
    void rowChanged(RowSet &, int row) override;
    void currentChanged(RowSet &, int row) override;
    void stateChanged(RowSet &) override;
    void updateRecord(RowSet &) override;

private:
    void Attach();
    void Detach();
    QString FieldsSignature() const;

    TdvCustomDBGrid *m_grid;
    QPointer<TDataSource> m_source;
    QPointer<RowSet> m_attached;
    bool m_active = false;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_inUpdate = false;
    QString m_signature;
    std::vector<int> m_map;
    size_t m_fieldCount = 0;
};

// The selected records of a grid, in the data set's order.
class TBookmarkList
{
public:
    explicit TBookmarkList(TdvCustomDBGrid *grid);
    ~TBookmarkList();
    TBookmarkList(const TBookmarkList &) = delete;
    TBookmarkList &operator=(const TBookmarkList &) = delete;

    // When not empty: empties the list and repaints the grid.
    void Clear();
    int GetCount() const { return int(m_list.size()); }
    int Count() const { return GetCount(); }
    Bookmark GetItem(int index) const;
    const QList<Bookmark> &Items() const { return m_list; }
    // Whether a record is in the list; index: where it is or would be inserted.
    bool Find(Bookmark bookmark, int &index) const;
    bool IndexOf(Bookmark bookmark) const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    void SetRowSelected(Bookmark bookmark, bool value);
    // Drops the records that are gone from the data set; true when some were.
    bool Refresh();
    // Deletes every selected record, the last first, each removed from the list.
    void Delete();
    void LinkActive(bool value);

private:
    Bookmark CurrentRow() const;
    void Changed();

    TdvCustomDBGrid *m_grid;
    QList<Bookmark> m_list;
    mutable Bookmark m_cacheBookmark = 0;
    mutable int m_cacheIndex = -1;
    mutable bool m_cacheFound = false;
    bool m_linkActive = false;
};

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

// The properties of a column (field row) that were assigned; the others give their defaults.
enum TColumnValue : unsigned {
    cvColor = 0x1,
    cvWidth = 0x2,
    cvFont = 0x4,
    cvAlignment = 0x8,
    cvReadOnly = 0x10,
    cvTitleColor = 0x20,
    cvTitleCaption = 0x40,
    cvTitleAlignment = 0x80,
    cvTitleFont = 0x100,
    cvImeMode = 0x200,
    cvImeName = 0x400,
};
using TColumnValues = unsigned;

class TFieldItem;
class TFieldItemCollection;

// The title of a column (field row).
class TFieldItemTitle
{
public:
    explicit TFieldItemTitle(TFieldItem *item) : m_item(item) {}
    virtual ~TFieldItemTitle() = default;

    TFieldItem *Item() const { return m_item; }
    // Default: left.
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment value);
    // The assigned caption, else the field's display name, else FieldName.
    QString GetCaption() const;
    QString Caption() const { return GetCaption(); }
    void SetCaption(const QString &value);
    // Default: the grid's fixed colour (button face without a grid).
    QColor Color() const;
    void SetColor(const QColor &value);
    // Default: the grid's title font (the item's font without a grid).
    QFont Font() const;
    void SetFont(const QFont &value);
    void RestoreDefaults();

private:
    TFieldItem *m_item;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_caption;
    QColor m_color;
    QFont m_font;
};

class TColumnTitle : public TFieldItemTitle
{
public:
    using TFieldItemTitle::TFieldItemTitle;
};

class TRowTitle : public TFieldItemTitle
{
public:
    using TFieldItemTitle::TFieldItemTitle;
};

// One column of TdvDBGridV or field row of TdvDBGridH.
class TFieldItem
{
public:
    explicit TFieldItem(TFieldItemCollection *collection);
    virtual ~TFieldItem();
    TFieldItem(const TFieldItem &) = delete;
    TFieldItem &operator=(const TFieldItem &) = delete;

    TFieldItemCollection *Collection() const { return m_collection; }
    TdvCustomDBGrid *Grid() const;
    int Index() const;

    // Default: the field's alignment (numbers right), left without a field.
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment value);
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    // Stores a changed value; the grid repaints the item.
    void SetButtonStyle(TColumnButtonStyle value);
    // Default: the grid's colour (the window colour without a grid).
    QColor Color() const;
    void SetColor(const QColor &value);
    int DropDownRows = 7;
    bool Expanded() const { return true; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &value);
    // The field's index in the data set; -1: none.
    int Field() const;
    void SetField(int field);
    // Default: the grid's font.
    QFont Font() const;
    void SetFont(const QFont &value);
    int ImeMode() const { return m_imeMode; }
    void SetImeMode(int value);
    QString ImeName() const { return m_imeName; }
    void SetImeName(const QString &value);
    QStringList &PickList();
    bool HasPickList() const { return m_pickList && !m_pickList->isEmpty(); }
    QPointer<QMenu> PopupMenu;
    // Default: the grid's ReadOnly or the field's.
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    TFieldItemTitle *Title() const { return m_title.get(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    // Visible with every parent expanded (object fields have none here).
    bool Showing() const { return m_visible; }
    int Depth() const { return 0; }
    // False for the items the grid makes by itself from the data set's fields.
    bool Stored() const { return m_stored; }
    TColumnValues AssignedValues() const { return m_assigned; }
    // Back to the defaults: every assigned value forgotten.
    virtual void RestoreDefaults();

protected:
    friend class TFieldItemCollection;
    friend class TFieldItemTitle;
    void Changed();
    virtual std::unique_ptr<TFieldItemTitle> CreateTitle() = 0;
    void MakeTitle() { m_title = CreateTitle(); }

    TFieldItemCollection *m_collection;
    std::unique_ptr<TFieldItemTitle> m_title;
    TColumnValues m_assigned = 0;
    TColumnButtonStyle m_buttonStyle = cbsAuto;
    QString m_fieldName;
    int m_field = -1;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_color;
    QFont m_font;
    int m_imeMode = 0;
    QString m_imeName;
    std::unique_ptr<QStringList> m_pickList;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_stored = true;
};

class TColumn : public TFieldItem
{
public:
    using TFieldItem::TFieldItem;

    TColumnTitle *Title() const { return static_cast<TColumnTitle *>(TFieldItem::Title()); }
    // -1 when the column is not showing; the assigned width; else the default width.
    int GetWidth() const;
    int Width() const { return GetWidth(); }
    // Stores a width that differs from the default (or replaces an assigned one); the grid
    // takes it. -1 is never stored.
    void SetWidth(int value);
    int DefaultWidth() const;
    void RestoreDefaults() override;

protected:
    std::unique_ptr<TFieldItemTitle> CreateTitle() override;

private:
    int m_width = -1;
};

class TRow : public TFieldItem
{
public:
    using TFieldItem::TFieldItem;

    TRowTitle *Title() const { return static_cast<TRowTitle *>(TFieldItem::Title()); }

protected:
    std::unique_ptr<TFieldItemTitle> CreateTitle() override;
};

// The state of a collection: made from the data set's fields, or customised (its first item
// stored).
enum TDBGridColumnsState { csDefault = 0, csCustomized = 1 };

// The columns (field rows) of a grid.
class TFieldItemCollection
{
public:
    explicit TFieldItemCollection(TdvCustomDBGrid *grid) : m_grid(grid) {}
    virtual ~TFieldItemCollection();
    TFieldItemCollection(const TFieldItemCollection &) = delete;
    TFieldItemCollection &operator=(const TFieldItemCollection &) = delete;

    TdvCustomDBGrid *Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    // The item at an index; out of range: the list-index error.
    TFieldItem *Item(int index) const;
    int IndexOf(const TFieldItem *item) const { return int(m_items.indexOf(item)); }
    // A stored item at the end (customises the collection).
    TFieldItem *AddItem();
    void Clear();
    void Delete(int index);
    void Move(int from, int to);
    TDBGridColumnsState State() const;
    // csDefault rebuilds the items from the fields; csCustomized keeps them, now stored.
    void SetState(TDBGridColumnsState value);
    // One item per field of the data set, in order, made by the grid (not stored).
    void RebuildColumns();
    void RestoreDefaults();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

protected:
    friend class TFieldItem;
    virtual TFieldItem *CreateItem() = 0;
    void ItemChanged(TFieldItem *item);
    void Changed();

    TdvCustomDBGrid *m_grid;
    QList<TFieldItem *> m_items;
    int m_updateCount = 0;
    bool m_changedDuringUpdate = false;
};

class TDBGridColumns : public TFieldItemCollection
{
public:
    using TFieldItemCollection::TFieldItemCollection;
    TColumn *GetColumn(int index) const { return static_cast<TColumn *>(Item(index)); }
    TColumn *operator[](int index) const { return GetColumn(index); }
    TColumn *Add() { return static_cast<TColumn *>(AddItem()); }

protected:
    TFieldItem *CreateItem() override { return new TColumn(this); }
};

class TDBGridRows : public TFieldItemCollection
{
public:
    using TFieldItemCollection::TFieldItemCollection;
    TRow *GetRow(int index) const { return static_cast<TRow *>(Item(index)); }
    TRow *operator[](int index) const { return GetRow(index); }
    TRow *Add() { return static_cast<TRow *>(AddItem()); }

protected:
    TFieldItem *CreateItem() override { return new TRow(this); }
};
