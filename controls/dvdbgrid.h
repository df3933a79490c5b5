// The two data grids of dvs and what they share: TdvDBGridV shows one record per row and one
// field per column, TdvDBGridH the same transposed (one record per column, one field per row).
// Both are views over a client data set (RowSet) reached through a data source; the data
// link maps the grid's data columns (field rows) to the data set's fields and hears of every
// change of the records, the cursor and the state.
//
// The grids stand on Qt's model/view: a table model over the data set's records asks the data
// set for its next packet as the view scrolls, the headers are the title row (column) and the
// indicator column (row), and cells are painted by the grid itself. The grid's own concepts
// stay those of a data grid: the current cell is the data set's current record and the grid's
// current field; selected records are bookmarks crossed with a range of fields (ColStart ..
// ColEnd, RowStart .. RowEnd) or with all fields; the in-place editor writes its text into the
// field when the record is posted or the field is left; the pending changes are applied as
// soon as the current record changes, and Escape gives them all up and reads the data again.
//
// Grid coordinates as the owner sees them (DownCell, MouseCoord): in TdvDBGridV column 0 is
// the indicator and row 0 the title row, so data column = grid column - IndicatorOffset; in
// TdvDBGridH column 0 is the title column and row 0 the indicator row, so data row = grid row
// - IndicatorOffset. -1 stands for a point outside every cell.
#pragma once

#include "dvdbgrid_models.h"
#include "dvdbgrid_edit.h"

#include "core/dvtext.h" // BytesToHex

#include <QFont>
#include <QPointer>
#include <QTableView>

#include <functional>

class QHeaderView;
class QMenu;
class TDBGridHeader;
class TdvDBGridModel;

// Options of both grids (bit numbers as stored).
enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};
using TDBGridOptions = unsigned;
// The stored default (3325) and what the constructor sets (3327: with dgAlwaysShowEditor).
inline constexpr TDBGridOptions kDBGridStoredOptions = 3325;
inline constexpr TDBGridOptions kDBGridCreateOptions = 3327;

// Draws a cell's text clipped to the rectangle: left-aligned at rect.left + dx, right-aligned
// ending 3 pixels before the right edge, centred on the middle; at rect.top + dy. Line breaks
// and tabs of the text are drawn as blanks. In a right-to-left canvas an alignment against the
// reading direction is mirrored.
void WriteCellText(QPainter &canvas, const QRect &rect, int dx, int dy, const QString &text,
                   Qt::Alignment alignment, bool rightToLeft = false);

// What the grids share; TdvDBGridV and TdvDBGridH are its two orientations.
class TdvCustomDBGrid : public QTableView
{
    Q_OBJECT

public:
    ~TdvCustomDBGrid() override;

    // --- Data ----------------------------------------------------------------------------
    TDataSource *GetDataSource() const;
    // Nothing when unchanged; otherwise clears SelectedRecords and hands the source to the
    // data link (a destroyed source leaves the grid without one).
    void SetDataSource(TDataSource *source);
    TGridDataLink *DataLink() const { return m_link; }
    RowSet *DataSet() const;

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    bool DefaultDrawing = true;
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont &font);
    // The background of data cells (the window colour) and of fixed cells (button face).
    QColor Color() const;
    QColor FixedColor() const;

    // The field items: the columns of TdvDBGridV, the field rows of TdvDBGridH.
    virtual TFieldItemCollection &Items() = 0;
    const TFieldItemCollection &Items() const
    {
        return const_cast<TdvCustomDBGrid *>(this)->Items();
    }
    // Entries of the data link's field map: one per data column (field row).
    int GetFieldCount() const;
    // The field index mapped to a data column (field row); -1 out of range or without field.
    int GetFields(int index) const;
    // The data column (field row) of the current cell, -1 when there is none.
    int GetSelectedIndex() const { return m_field; }
    void SetSelectedIndex(int index);
    // The field of the current cell; -1 when there is none.
    int GetSelectedField() const;

    // --- Selection -----------------------------------------------------------------------
    TBookmarkList &SelectedRecords() { return *m_bookmarks; }
    const TBookmarkList &SelectedRecords() const { return *m_bookmarks; }
    uint8_t TitleOffset() const { return m_titleOffset; }
    uint8_t IndicatorOffset() const { return m_indicatorOffset; }
    // The grid cell (column, row) under the last mouse press.
    QPoint DownCell{-1, -1};
    // The grid cell (column, row) under a point of the grid (its own coordinates); -1 for a
    // coordinate outside every cell.
    QPoint MouseCoord(const QPoint &pos) const;
    // Empties SelectedRecords and ends a keyboard selection (with dgMultiSelect).
    void ClearSelection();
    // The select-all command: every record marked, the field range over every field.
    void SelectAllRecords();

    // --- Editor --------------------------------------------------------------------------
    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool value);
    void ShowEditor();
    void HideEditor();
    TDBGridInplaceEdit *InplaceEditor() const { return m_editor; }
    // The editor shows on the current cell.
    bool EditorShowing() const;
    // What the editor shows for the current cell (also kept as the grid's edit text).
    QString GetEditText();
    // Stores the editor's text; the data link writes it into the field at the post.
    void SetEditText(const QString &text);
    QString EditText() const { return m_editText; }
    // Whether the current cell may be edited; puts the data set into edit state.
    bool CanEditModify();
    // Whether the current cell's field can take a text at all (no side effect).
    bool CanEditField() const;
    TEditStyle GetEditStyle();

    // --- Commands ------------------------------------------------------------------------
    // The key handling of the grid (OnKeyDown first); true when the key was used.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A typed Enter character: dropped with dgAlwaysShowEditor, else posts the editor text.
    void KeyPressEnter();
    void NextRecord(bool select);
    void PriorRecord(bool select);
    // The client data set's apply with no error allowed; the number that failed.
    int ApplyUpdates();
    // Records that fit into the view.
    int VisibleRecordCount() const;
    // The deletion question of dgConfirmDelete (by the number of selected records); true to go
    // on, always true without the option.
    bool ConfirmDelete();
    // Deletes the selected records, the last first, after the question when asked; the
    // selection is empty afterwards.
    void DeleteSelectedRecords(bool confirm);
    // The header the user may size: V the title row, H the indicator row.
    QHeaderView *ResizableHeader() const;
    // Moves a data column to another position (the field order of default columns).
    void MoveField(int from, int to);
    // The order in which default columns show the data set's fields (empty: the fields' own).
    const QList<int> &FieldOrder() const { return m_fieldOrder; }
    // The copy message: the current cell's value, or the selected cells as TAB-separated
    // lines.
    Q_INVOKABLE void copy();
    // The main window's select all.
    Q_INVOKABLE void selectAll() override;

    // --- Virtual operations of the grids --------------------------------------------------
    virtual void BuildFieldMap();
    virtual bool IsHighlighted(int dataField, int record);
    virtual void RequestLayout();
    virtual void ActiveChanged(bool active);
    virtual void ScrollRecords(int distance);

    // --- Events --------------------------------------------------------------------------
    std::function<void(QObject *Sender)> OnEditButtonClick;
    std::function<void(QObject *Sender)> OnDblClick;
    // Fired first for every key of the grid and of its editor; setting Key to 0 consumes it.
    std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, const QPoint &Pos)>
        OnMouseMove;
    // Shown on a right click of the grid.
    QPointer<QMenu> PopupMenu;

    // --- What the link and the model tell the grid ----------------------------------------
    void LinkActiveChanged(bool active);
    void LinkLayoutChanged();
    void LinkDataSetChanged();
    void LinkRecordsAppended(int first, int count);
    void LinkRecordInserted(int row);
    void LinkRecordRemoved(int row);
    void LinkRecordChanged(int row);
    void LinkCurrentChanged(int row);
    void LinkEditingChanged();
    void FetchMoreRecords();
    void ItemChanged(TFieldItem *item);
    void ItemsChanged();
    // Repaints the records and the indicator (the selection changed).
    void InvalidateRecords();
    // Drawing one data cell (the delegate calls it).
    void PaintCell(QPainter &painter, const QRect &rect, int record, int dataField);
    // The record whose cell is being drawn (for the drawing events); -1 outside them.
    int DrawingRecord() const { return m_drawingRecord; }
    // Drawing one indicator cell.
    void PaintIndicator(QPainter &painter, const QRect &rect, int record);
    // The editor's keys that the grid takes over; true when used.
    bool EditorKeyDown(QKeyEvent *event);
    void EditorDoubleClick();

    bool Transposed() const { return m_transposed; }

protected:
    TdvCustomDBGrid(bool transposed, QWidget *parent);
    // Called by the subclass constructors once their items exist.
    void Initialize();

    // The unit flag of the orientation (AllColumnsSelected, AllRowsSelected).
    virtual bool &AllFieldsSelected() const = 0;
    virtual void DoFieldEnter() = 0;
    virtual void DoFieldExit() = 0;
    virtual void DoCellClick(TFieldItem *item) = 0;
    virtual void DoTitleClick(TFieldItem *item) = 0;
    virtual void DoDrawCell(QPainter &canvas, const QRect &rect, int dataField, TFieldItem *item,
                            TGridDrawState state) = 0;
    virtual void ApplyItemAttributes() = 0;
    // A section of the header that the user may size (V: the titles, H: the indicator row)
    // was sized.
    virtual void SectionResized(int logical, int size) = 0;
    // A sizing by mouse on that header ended.
    virtual void SectionResizeFinished() {}

    // The field move step (MoveToColumn, MoveToRow).
    void MoveToField(int dataField, int direction);
    void StepRecord(bool select, int direction);
    // Ctrl+Delete: the selected records, or the current one, after the confirmation.
    void DeleteRecords();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void MouseUp(Qt::MouseButton button, const QPoint &pos);

    // Geometry.
    QModelIndex CellIndex(int record, int dataField) const;
    QHeaderView *TitleHeader() const;
    QHeaderView *IndicatorHeader() const;
    // Height of a data row (V) or of a field row (H); of the title row (column heights in H).
    int DefaultRowHeight() const;
    int TitleRowHeight() const;
    void InternalLayout();
    void UpdateEdit();
    // Hides the editor widget; the editor mode stays.
    void HideEditorWidget();
    // Detaches the data link without telling the grid (the subclass destructors call it
    // before their items go).
    void Finalize();
    void PlaceEditor();
    void SyncCurrent();
    bool InsertingUntouched() const;
    bool AtLastRecord() const;

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

    bool m_transposed;
    TGridDataLink *m_link = nullptr;
    TBookmarkList *m_bookmarks = nullptr;
    TdvDBGridModel *m_model = nullptr;
    TDBGridHeader *m_titleHeader = nullptr;
    TDBGridHeader *m_indicatorHeader = nullptr;
    TDBGridInplaceEdit *m_editor = nullptr;
    TDBGridOptions m_options = 0;
    bool m_readOnly = false;
    QFont m_titleFont;
    uint8_t m_titleOffset = 1;
    uint8_t m_indicatorOffset = 1;
    int m_field = -1;      // the current data column (field row)
    int m_rangeStart = -1; // ColStart / RowStart
    int m_rangeEnd = -1;   // ColEnd / RowEnd
    QString m_editText;
    bool m_editorMode = false;
    int m_layoutLock = 0;
    int m_updateLock = 0;
    bool m_layingOut = false;
    bool m_inFieldExit = false;
    bool m_selecting = false; // a Shift+arrow record selection is under way
    Bookmark m_anchor = 0;
    bool m_applied = false;   // an apply ran during the current command
    bool m_titlePress = false;
    bool m_headerResizing = false;
    int m_drawingRecord = -1;
    // The modifiers and the Tab key of the event being handled (none outside events).
    Qt::KeyboardModifiers m_shift;
    bool m_tabDown = false;
    QMetaObject::Connection m_focusWatch;

private:
    friend class TdvDBGridModel;
    friend class TDBGridHeader;
    void DoExit();
    bool HeaderEvent(TDBGridHeader *header, QEvent *event);
    bool OnHeaderHandle(QHeaderView *header, const QPoint &pos) const;
    void MarkRecords(int fromRow, int toRow);
    bool HasGridFocus() const;
    bool CanEditShow() const;
    bool TabStop(int dataField) const;
    bool FieldHidden(int dataField) const;
    void Tab(bool forward);
    void MoveToRecord(int row);
    void ScrollBarAction(int action);
    void PaintTitle(QPainter &painter, const QRect &rect, int dataField);

    QList<int> m_fieldOrder;
};

// The record-per-row grid.
class TdvDBGridV : public TdvCustomDBGrid
{
    Q_OBJECT

public:
    explicit TdvDBGridV(QWidget *parent = nullptr);
    ~TdvDBGridV() override;

    TDBGridColumns &Columns() { return *m_columns; }
    TFieldItemCollection &Items() override { return *m_columns; }
    using TdvCustomDBGrid::Items;

    int ColStart() const { return m_rangeStart; }
    int ColEnd() const { return m_rangeEnd; }
    void SetColStart(int value);
    void SetColEnd(int value);
    // Data column of a grid column.
    int RawToDataColumn(int gridColumn) const { return gridColumn - m_indicatorOffset; }
    // Grid columns: data columns + IndicatorOffset.
    int ColCount() const { return GetFieldCount() + m_indicatorOffset; }

    std::function<void(QObject *Sender, TColumn *Column)> OnCellClick;
    std::function<void(QObject *Sender, TColumn *Column)> OnTitleClick;
    std::function<void(QObject *Sender)> OnColEnter;
    std::function<void(QObject *Sender)> OnColExit;
    std::function<void(QObject *Sender, int FromIndex, int ToIndex)> OnColumnMoved;
    std::function<void(QObject *Sender, QPainter &Canvas, const QRect &Rect, int DataCol,
                       TColumn *Column, TGridDrawState State)>
        OnDrawColumnCell;

    // Shared by every record-per-row grid: the selected records are highlighted and copied
    // with all columns.
    static bool AllColumnsSelected;

protected:
    bool &AllFieldsSelected() const override { return AllColumnsSelected; }
    void DoFieldEnter() override;
    void DoFieldExit() override;
    void DoCellClick(TFieldItem *item) override;
    void DoTitleClick(TFieldItem *item) override;
    void DoDrawCell(QPainter &canvas, const QRect &rect, int dataField, TFieldItem *item,
                    TGridDrawState state) override;
    void ApplyItemAttributes() override;
    void SectionResized(int logical, int size) override;

private:
    TDBGridColumns *m_columns;
};

// The record-per-column grid.
class TdvDBGridH : public TdvCustomDBGrid
{
    Q_OBJECT

public:
    explicit TdvDBGridH(QWidget *parent = nullptr);
    ~TdvDBGridH() override;

    TDBGridRows &Rows() { return *m_rows; }
    TFieldItemCollection &Items() override { return *m_rows; }
    using TdvCustomDBGrid::Items;

    int RowStart() const { return m_rangeStart; }
    int RowEnd() const { return m_rangeEnd; }
    void SetRowStart(int value);
    void SetRowEnd(int value);
    int RawToDataRow(int gridRow) const { return gridRow - m_indicatorOffset; }
    // The width of a grid column: 0 is the title column, the others record columns.
    int GetColWidth(int gridColumn) const;
    // The one width of every record column.
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);

    std::function<void(QObject *Sender, TRow *Row)> OnCellClick;
    std::function<void(QObject *Sender, TRow *Row)> OnTitleClick;
    std::function<void(QObject *Sender)> OnRowEnter;
    std::function<void(QObject *Sender)> OnRowExit;
    std::function<void(QObject *Sender, QPainter &Canvas, const QRect &Rect, int DataRow,
                       TRow *Row, TGridDrawState State)>
        OnDrawRowCell;

    // Shared by every record-per-column grid: the selected records are highlighted and copied
    // with all field rows.
    static bool AllRowsSelected;

protected:
    bool &AllFieldsSelected() const override { return AllRowsSelected; }
    void DoFieldEnter() override;
    void DoFieldExit() override;
    void DoCellClick(TFieldItem *item) override;
    void DoTitleClick(TFieldItem *item) override;
    void DoDrawCell(QPainter &canvas, const QRect &rect, int dataField, TFieldItem *item,
                    TGridDrawState state) override;
    void ApplyItemAttributes() override;
    void SectionResized(int logical, int size) override;
    void SectionResizeFinished() override;

private:
    void ApplyUniformWidth(int width);

    TDBGridRows *m_rows;
    int m_resizedWidth = -1;
    int m_defaultColWidth = 64;
    int m_titleWidth = 64;
};
