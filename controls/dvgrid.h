// The editable string grid of the definition windows (column lists, privilege matrices, file
// lists, job steps, report sections ...): cells of text addressed as (column, row) with fixed
// rows on top shown as the header and fixed columns on the left shown as the row header. Each
// column position has an editor style (plain, ellipsis button, pick list, drop list, check box,
// read-only check box); check cells hold "1" (checked), "" (unchecked) or "2" (grey). Three
// keyboard modes decide where Enter and the arrow keys lead. A snapshot of the loaded rows
// answers whether the grid, a row or a cell changed.
//
// The in-place editor is one line edit that moves from cell to cell while the grid is in editor
// mode; every change of its text is stored in the cell at once. Japanese input starts in the
// cell: a composition begun on the grid opens the editor and continues there.
#pragma once

#include "platform/exceptions.h"

#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>

class QKeyEvent;
class QListWidget;
class QToolButton;
class TdvGridModel;
class TdvInplaceEditor;
class TdvStringGrid;

enum TdvGridEditorMode { geAccess, geExcel, geNormal };
enum TdvGridEditStyle { geSimple, geEllipsis, gePickList, geDropList, geCheckBox, geViewCheckBox };

// Options of the grid.
enum TGridOption : unsigned {
    goEditing = 0x1,          // cells may be edited
    goAlwaysShowEditor = 0x2, // the editor stays open on the current cell
    goTabs = 0x4,             // Tab moves between cells
    goRowSelect = 0x8,        // the whole row is selected (no editing)
};
using TGridOptions = unsigned;

// The state of a cell being drawn.
enum TGridDrawStateFlag : unsigned { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = unsigned;

// The look of the in-place editor: plain, with an ellipsis button, with a drop-down list.
enum TEditStyle { esSimple, esEllipsis, esPickList };

// The grid index error: a row or column outside the grid.
class EInvalidGridOperation : public Exception
{
public:
    using Exception::Exception;
};

// Size of one check-box glyph; set by InitCheckBoxSize (the first grid does it).
extern int CheckBoxWidth;
extern int CheckBoxHeight;
void InitCheckBoxSize();

using TShowEditorEvent = std::function<void(TdvStringGrid *Sender, int ACol, int ARow,
                                            TdvInplaceEditor *Editor)>;
using TGetPickListItemsEvent = std::function<void(int ACol, int ARow, QStringList &Items)>;
using TSelectListEvent = std::function<void(TdvStringGrid *Sender, int ACol, int ARow, int Index)>;
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TSetEditEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &Value)>;
using TSelectCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, bool &CanSelect)>;
using TDrawCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, QPainter &Canvas,
                                          const QRect &Rect, TGridDrawState State)>;

// The button (ellipsis or drop-down arrow) of an in-place editor and its pick list: shared by
// the editors of the string grid and of the data grids.
class TInplaceEditParts : public QObject
{
public:
    // buttonClicked: the button was pressed; closeUp(accept): the list is to close (Enter or
    // Alt+Up/Down or a click on an entry accept, Escape does not).
    TInplaceEditParts(QLineEdit *editor, std::function<void()> buttonClicked,
                      std::function<void(bool)> closeUp);
    ~TInplaceEditParts() override;

    QToolButton *Button() const { return m_button; }
    // nullptr before the first drop-down.
    QListWidget *List() const { return m_list; }
    // The button's look for the style, then its place at the editor's right edge.
    void SetStyle(TEditStyle style);
    void PlaceButton();
    bool ListVisible() const;
    // Fills the list and shows it below the editor (above it where the screen ends), with
    // `current` selected and at most `rows` rows high.
    void ShowList(const QStringList &items, int current, int rows);
    // Hides the list; false when it was not showing. index: the row that was current.
    bool HideList(int &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_editor;
    QToolButton *m_button;
    QListWidget *m_list = nullptr;
    std::function<void(bool)> m_closeUp;
};

class TdvInplaceEditor : public QLineEdit
{
    Q_OBJECT

public:
    explicit TdvInplaceEditor(TdvStringGrid *grid);
    ~TdvInplaceEditor() override;

    TdvStringGrid *Grid() const { return m_grid; }

    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style);
    int DropDownRows = 20;
    // The pick list of the current cell (loaded through the grid's pick-list event).
    QStringList PickList() const;
    bool ListVisible() const;
    QListWidget *ListBox() const { return m_parts->List(); }
    QToolButton *Button() const { return m_parts->Button(); }

    void DropDown();
    // Closes the pick list; Accept takes the chosen item as the text.
    void CloseUp(bool Accept);

    // Loads the current cell: text, style and limit, then OnShowEditor.
    void UpdateContents();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TdvStringGrid;
    void EditButtonClick();
    void KeyPress(QKeyEvent *event);

    TdvStringGrid *m_grid;
    TEditStyle m_editStyle = esSimple;
    TInplaceEditParts *m_parts = nullptr;
    bool m_loading = false;
};

class TdvStringGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TdvStringGrid(QWidget *parent = nullptr);
    ~TdvStringGrid() override;

    // --- The string grid -------------------------------------------------------------------
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int Value);
    int ColCount() const { return m_colCount; }
    void SetColCount(int Value);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int Value);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int Value);

    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &Value);
    QVariant Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, const QVariant &Value);
    QStringList Rows(int ARow) const;
    void SetRows(int ARow, const QStringList &Texts);
    QStringList Cols(int ACol) const;

    // The current cell (never a fixed one).
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    void SetCol(int Value) { FocusCell(Value, m_row); }
    void SetRow(int Value) { FocusCell(m_col, Value); }
    void FocusCell(int ACol, int ARow);

    int TopRow() const;
    void SetTopRow(int Value);
    int LeftCol() const;
    void SetLeftCol(int Value);
    // Fully visible non-fixed rows (columns).
    int VisibleRowCount() const;
    int VisibleColCount() const;

    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Width);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int Height);

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions Value);

    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool Value);
    void ShowEditor();
    void HideEditor();
    // The editor is on the screen.
    bool EditorShowing() const;

    // The cell's rectangle in the viewport (an empty one for a hidden or fixed cell).
    QRect CellRect(int ACol, int ARow) const;
    // The cell at a viewport point; false outside the non-fixed cells.
    bool MouseToCell(const QPoint &Pos, int &ACol, int &ARow) const;

    // Moves a column's texts and objects (styles stay with the positions).
    void MoveColumn(int FromIndex, int ToIndex);

    // The edit text stored into a cell: OnBeforeSetEditText, the text, OnSetEditText.
    void SetEditText(int ACol, int ARow, const QString &Value);

    // --- Ours --------------------------------------------------------------------------------
    TdvInplaceEditor *InplaceEditor() const { return m_editor; }
    QStringList Header() const { return Rows(0); }
    void SetHeader(const QStringList &Texts) { SetRows(0, Texts); }
    bool FlatCheckBox() const { return m_flatCheckBox; }
    void SetFlatCheckBox(bool Value);
    TdvGridEditorMode GridMode() const { return m_gridMode; }
    void SetGridMode(TdvGridEditorMode Value);

    TdvGridEditStyle ColumnStyle(int ACol) const;
    void SetColumnStyle(int ACol, TdvGridEditStyle Style);
    bool GetChecked(int ACol, int ARow) const;
    void SetChecked(int ACol, int ARow, bool Value);
    void DrawCheckBox(QPainter &Canvas, int ACol, int ARow, bool Enabled, const QRect &Rect);

    void Clear();
    void MoveRow(int FromIndex, int ToIndex);
    void InsertRow(int Index);
    void DeleteRow(int ARow);
    void InsertColumn(int Index);
    void RemoveColumn(int Index);

    void SaveOriginal();
    QString GetOriginalCell(int ACol, int ARow) const;
    bool IsModified() const;
    bool IsCellChanged(int ACol, int ARow) const;
    bool IsCellEmpty(int ACol, int ARow) const;

    // Scroll requests as a scroll bar sends them.
    enum TScrollCode {
        SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_THUMBTRACK, SB_TOP,
        SB_BOTTOM, SB_ENDSCROLL
    };
    void ScrollRequest(Qt::Orientation Bar, TScrollCode Code, int Pos = 0);

    // --- Events ------------------------------------------------------------------------------
    TShowEditorEvent OnShowEditor;
    TGetPickListItemsEvent OnGetPickListitems;
    TSelectListEvent OnSelectListItems;
    TNotifyEvent OnEditButtonClick;
    TSetEditEvent OnBeforeSetEditText;
    // The events of every string grid.
    TSetEditEvent OnSetEditText;
    TSelectCellEvent OnSelectCell;
    TDrawCellEvent OnDrawCell;

    // The text an editor shows for a cell.
    QString GetEditText(int ACol, int ARow) const { return Cells(ACol, ARow); }
    // -1 for the current column of a drop list; no limit (0) otherwise.
    int GetEditLimit() const;
    // The in-place editor's look for a cell.
    TEditStyle GetEditStyle(int ACol, int ARow) const;
    // The editor writes its text into the current cell when it differs.
    void CommitEditorText();
    // The copy command: the current cell's text when the editor is not showing.
    Q_INVOKABLE void copy();

    // Where the input method composes while no editor shows: the current cell.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Drawing one cell (the delegate calls it).
    void DrawCell(QPainter &Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State,
                  const QStyleOptionViewItem &Option);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TdvInplaceEditor;
    friend class TdvGridModel;

    // Key handling in two steps, as the key arrives and as its character.
    bool KeyDown(QKeyEvent *event);
    bool KeyPress(QKeyEvent *event);
    // The plain grid's handling of a key (cell movement, editor).
    void DefaultKeyDown(QKeyEvent *event);
    void DefaultKeyPress(QKeyEvent *event);
    void ShowEditorChar(QKeyEvent *event);
    bool CanEditShow() const;
    bool SelectCell(int ACol, int ARow);
    void UpdateEdit(bool FocusEditor = false);
    void PlaceEditor();
    void FlipChecked();
    void DoEnter();
    void DoExit();
    void SizeChanged(int OldColCount);
    void UpdateScrollBars();
    void ResetModel();
    // Every cell and header is shown again (the texts moved, the counts did not).
    void RefreshCells();
    void CellChanged(int ACol, int ARow);
    bool ContainsFocus(const QWidget *widget) const;
    bool IsCheckColumn(int ACol) const;
    void MoveRowData(int FromIndex, int ToIndex);
    void MoveColumnData(int FromIndex, int ToIndex);
    void SyncCurrent();
    void CellMoved();

    struct TCell
    {
        QString Text;
        QVariant Object;
    };
    QList<QList<TCell>> m_cells; // [row][col]
    int m_rowCount = 0;
    int m_colCount = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_col = 0;
    int m_row = 0;
    TGridOptions m_options = 0;
    bool m_editorMode = false;
    bool m_syncing = false;

    QList<TdvGridEditStyle> m_styles;
    QList<QStringList> m_original;
    int m_originalRowCount = 0;
    bool m_flatCheckBox = false;
    TdvGridEditorMode m_gridMode = geNormal;

    TdvGridModel *m_model = nullptr;
    QWidget *m_corner = nullptr; // shows the fixed cells where the headers meet
    QMetaObject::Connection m_focusWatch;
    TdvInplaceEditor *m_editor = nullptr;
};
