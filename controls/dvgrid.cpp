/*
 * Implements a string grid on top of QTableView. TdvStringGrid keeps every cell, fixed ones
 * included, in m_cells as rows of columns. TdvGridModel shows the view only the non-fixed cells,
 * and turns the fixed rows and columns into header text. The grid's API speaks in full-grid
 * (column, row) pairs; model indexes are those pairs minus m_fixedCols and m_fixedRows, and
 * SyncCurrent keeps the view's current index equal to m_col/m_row. All typing goes through one
 * TdvInplaceEditor that UpdateEdit lays over the current cell, with TInplaceEditParts adding its
 * button and pick-list popup; keys reach the editor first and are passed to the grid's KeyDown,
 * KeyPress and DefaultKeyDown according to the grid mode. SaveOriginal takes a snapshot that later
 * tells which cells changed.
 */
#include "dvgrid.h"

#include "dvcontrols.h"
#include "dvdisplay.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>

// Check box indicator size, shared by every grid. A value of 0 means it has not been measured yet.
int CheckBoxWidth = 0;
int CheckBoxHeight = 0;

// Measures only once, since any width above 0 returns early. Without an application style, both
// sides fall back to 13 pixels.
void InitCheckBoxSize()
{
    if (CheckBoxWidth > 0)
        return;
    const QStyle *style = QApplication::style();
    CheckBoxWidth = style ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 13;
    CheckBoxHeight = style ? style->pixelMetric(QStyle::PM_IndicatorHeight) : 13;
}

// --- The model: the non-fixed cells; the fixed rows and columns are the headers -------------

class TdvGridModel : public QAbstractTableModel
{
public:
    explicit TdvGridModel(TdvStringGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // The fixed rows become the horizontal header, so model row 0 is grid row m_fixedRows. For
    // example, 5 rows with 1 fixed give 4 model rows. A valid parent has no children, so the table
    // stays flat.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_grid->m_rowCount - m_grid->m_fixedRows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_grid->m_colCount - m_grid->m_fixedCols;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int col = index.column() + m_grid->m_fixedCols;
        const int row = index.row() + m_grid->m_fixedRows;
        // Check columns return no text, so nothing is written under the painted box.
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (m_grid->IsCheckColumn(col))
                return {};
            return m_grid->Cells(col, row);
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // A horizontal header section joins the texts of every fixed row in its column with line
    // breaks, so 2 fixed rows give a two-line title. A vertical section joins the fixed columns of
    // its row with spaces. Other roles go to the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        QStringList texts;
        if (orientation == Qt::Horizontal) {
            for (int row = 0; row < m_grid->m_fixedRows; ++row)
                texts << m_grid->Cells(section + m_grid->m_fixedCols, row);
            return texts.join(u'\n');
        }
        for (int col = 0; col < m_grid->m_fixedCols; ++col)
            texts << m_grid->Cells(col, section + m_grid->m_fixedRows);
        return texts.join(u' ');
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Items can be selected but not edited through the view; editing goes only through the
        // grid's own editor.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    TdvStringGrid *m_grid;
};

namespace {

class TdvGridDelegate : public QStyledItemDelegate
{
public:
    explicit TdvGridDelegate(TdvStringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Turns the view's selected and focused states into TGridDrawState. Painting is passed to the
    // grid's DrawCell in full-grid coordinates, the same coordinates Cells and OnDrawCell use.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        TGridDrawState state = 0;
        if (option.state & QStyle::State_Selected)
            state |= gdSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= gdFocused;
        m_grid->DrawCell(*painter, index.column() + m_grid->FixedCols(),
                         index.row() + m_grid->FixedRows(), option.rect, state, option);
    }

    // Lets DrawCell ask for the default painting without going back through paint, which would
    // call DrawCell again.
    void basePaint(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    TdvStringGrid *m_grid;
};

bool IsEnterKey(const QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter key count.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A character of the key press, or a null character.
QChar KeyChar(const QKeyEvent *event)
{
    const QString text = event->text();
    // Empty text, or text longer than one character, gives a null QChar, which callers treat as no
    // character.
    return text.size() == 1 ? text.at(0) : QChar();
}

// Pixel width of a non-fixed column that has not been sized.
constexpr int kDefaultColWidth = 64;

// Suspends painting for a scope, also when an error leaves it.
class TUpdatesSuspended
{
public:
    // The previous updatesEnabled value is kept, so a nested suspension puts back the outer state
    // rather than simply turning updates on. The destructor also queues a repaint.
    explicit TUpdatesSuspended(QAbstractScrollArea *area) : m_area(area), m_was(area->updatesEnabled())
    {
        m_area->setUpdatesEnabled(false);
    }
    ~TUpdatesSuspended()
    {
        m_area->setUpdatesEnabled(m_was);
        m_area->viewport()->update();
    }
    TUpdatesSuspended(const TUpdatesSuspended &) = delete;
    TUpdatesSuspended &operator=(const TUpdatesSuspended &) = delete;

private:
    QAbstractScrollArea *m_area;
    bool m_was;
};

// Thrown by the setters and movers for a row or column outside the grid. Readers such as Cells
// return an empty value instead of throwing.
[[noreturn]] void GridIndexError()
{
    throw EInvalidGridOperation(QStringLiteral("グリッドのインデックスが範囲を超えています"));
}

} // namespace

// --- TInplaceEditParts ------------------------------------------------------------------------

TInplaceEditParts::TInplaceEditParts(QLineEdit *editor, std::function<void()> buttonClicked,
                                     std::function<void(bool)> closeUp)
    : QObject(editor)
    , m_editor(editor)
    , m_button(new QToolButton(editor))
    , m_closeUp(std::move(closeUp))
{
    // The button sits over the editor's right edge. It takes no focus, so clicking it leaves the
    // focus in the editor. It stays hidden until SetStyle picks a style that needs it.
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->hide();
    // The button's clicks are passed straight to the callback given by the editor.
    connect(m_button, &QToolButton::clicked, this, std::move(buttonClicked));
}

TInplaceEditParts::~TInplaceEditParts()
{
    // The list's own events while it goes are no longer ours to filter.
    QListWidget *list = m_list;
    // The popup list is created without a parent, so only this delete frees it. Clearing m_list
    // first makes eventFilter ignore the events sent while it is destroyed.
    m_list = nullptr;
    delete list;
}

void TInplaceEditParts::SetStyle(TEditStyle style)
{
    // Ellipsis shows a "..." button and pick list shows a down arrow; any other style hides the
    // button. PlaceButton then recomputes the text margin for either case.
    if (style == esEllipsis) {
        m_button->setArrowType(Qt::NoArrow);
        m_button->setText(QStringLiteral("..."));
        m_button->show();
    } else if (style == esPickList) {
        m_button->setText(QString());
        m_button->setArrowType(Qt::DownArrow);
        m_button->show();
    } else {
        m_button->hide();
    }
    PlaceButton();
}

void TInplaceEditParts::PlaceButton()
{
    // The button is as wide as the editor is high, capped at 18, and 0 when hidden. Example: a
    // 22-pixel-high editor gets an 18-pixel button at x = width − 18, and an 18-pixel right text
    // margin so typed text does not run under it.
    const int width = !m_button->isHidden() ? qMin(m_editor->height(), 18) : 0;
    m_button->setGeometry(m_editor->width() - width, 0, width, m_editor->height());
    m_editor->setTextMargins(0, 0, width, 0);
}

bool TInplaceEditParts::ListVisible() const
{
    return m_list && m_list->isVisible();
}

void TInplaceEditParts::ShowList(const QStringList &items, int current, int rows)
{
    // The popup is created on first use and reused afterwards. The filter is installed on the list
    // for its key events, and on its viewport, which receives the mouse releases.
    if (!m_list) {
        m_list = new QListWidget;
        m_list->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        m_list->setFocusPolicy(Qt::StrongFocus);
        m_list->setUniformItemSizes(true);
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
    }
    m_list->clear();
    m_list->addItems(items);
    m_list->setFont(m_editor->font());
    m_list->setCurrentRow(current);
    // The row height comes from the first item's size hint, or from the font height plus 2 when
    // there is no hint. It is at least 1.
    const int rowHeight = qMax(1, m_list->sizeHintForRow(0) > 0
                                      ? m_list->sizeHintForRow(0)
                                      : m_editor->fontMetrics().height() + 2);
    // The visible rows lie between 1 and rows. For example, 12 items with rows 8 show 8 rows, and
    // 3 items show 3. A rows value of 0 or less acts as 1.
    const int shown = qBound(1, int(items.size()), qMax(1, rows));
    const int frame = 2 * m_list->frameWidth();
    // The list is at least as wide as the editor, and wider if the widest item plus frame and 4
    // pixels needs it. The scroll bar's width is added when there are more items than rows.
    int width = qMax(m_editor->width(), m_list->sizeHintForColumn(0) + frame + 4);
    const int height = shown * rowHeight + frame;
    if (items.size() > rows)
        width += m_list->verticalScrollBar()->sizeHint().width();
    // The list opens below the editor. If its bottom would pass the screen's available area, it
    // opens above the editor instead. Its x is pulled left so the right edge stays on screen.
    QPoint at = m_editor->mapToGlobal(QPoint(0, m_editor->height()));
    if (const QScreen *screen = m_editor->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + height > area.bottom())
            at.setY(m_editor->mapToGlobal(QPoint(0, 0)).y() - height);
        at.setX(qMin(at.x(), area.right() - width));
    }
    m_list->setGeometry(QRect(at, QSize(width, height)));
    m_list->show();
    // Focus moves into the list, so its keys reach eventFilter.
    m_list->setFocus();
}

bool TInplaceEditParts::HideList(int &index)
{
    // index is -1 when no list was ever made. Otherwise it is the list's current row, even when
    // the list was already hidden. The return value says whether the list really closed, and
    // CloseUp acts only on that.
    index = -1;
    if (!m_list)
        return false;
    index = m_list->currentRow();
    const bool wasVisible = m_list->isVisible();
    m_list->hide();
    return wasVisible;
}

bool TInplaceEditParts::eventFilter(QObject *watched, QEvent *event)
{
    // Only the popup's own events are handled. Enter and Alt+Up/Down accept, Escape cancels, and
    // each of these keys is consumed. A mouse release over an item makes it current and accepts; a
    // release over empty space is not handled here.
    if (m_list && (watched == m_list || watched == m_list->viewport())) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (IsEnterKey(key)) {
                m_closeUp(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                m_closeUp(false);
                return true;
            }
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                && (key->modifiers() & Qt::AltModifier)) {
                m_closeUp(true);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && watched == m_list->viewport()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (QListWidgetItem *item = m_list->itemAt(mouse->position().toPoint())) {
                m_list->setCurrentItem(item);
                m_closeUp(true);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- TdvInplaceEditor -------------------------------------------------------------------------

TdvInplaceEditor::TdvInplaceEditor(TdvStringGrid *grid)
    : QLineEdit(grid->viewport()), m_grid(grid)
{
    setObjectName(QStringLiteral("InplaceEditor"));
    setFrame(false);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // The parts' callbacks lead back to this editor: a button click goes to EditButtonClick and a
    // list close goes to CloseUp.
    m_parts = new TInplaceEditParts(this, [this] { EditButtonClick(); },
                                    [this](bool accept) { CloseUp(accept); });
    // Typing is written to the current cell at once through SetEditText, so OnBeforeSetEditText
    // and OnSetEditText fire for each change. The write is skipped while m_loading is set and when
    // the text already equals the cell, which stops SetCells's own setText from writing back
    // again.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_loading)
            return;
        if (text != m_grid->Cells(m_grid->Col(), m_grid->Row()))
            m_grid->SetEditText(m_grid->Col(), m_grid->Row(), text);
    });
}

TdvInplaceEditor::~TdvInplaceEditor() = default;

void TdvInplaceEditor::SetEditStyle(TEditStyle style)
{
    // Leaving the pick-list style closes an open list without taking its item.
    m_editStyle = style;
    m_parts->SetStyle(style);
    if (style != esPickList && ListVisible())
        CloseUp(false);
}

void TdvInplaceEditor::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The button's x and width depend on the editor's size, so it is placed again after each
    // resize.
    m_parts->PlaceButton();
}

QStringList TdvInplaceEditor::PickList() const
{
    QStringList items;
    // The items come from OnGetPickListitems for the current cell. Without a handler the list is
    // empty.
    if (m_grid->OnGetPickListitems)
        m_grid->OnGetPickListitems(m_grid->Col(), m_grid->Row(), items);
    return items;
}

bool TdvInplaceEditor::ListVisible() const
{
    return m_parts->ListVisible();
}

void TdvInplaceEditor::DropDown()
{
    if (ListVisible())
        return;
    const QStringList items = PickList();
    // The current item is the exact match when there is one, else the first case-insensitive
    // match, else -1, which leaves no row current.
    int current = int(items.indexOf(text()));
    for (int i = 0; current < 0 && i < items.size(); ++i)
        if (items.at(i).compare(text(), Qt::CaseInsensitive) == 0)
            current = i;
    // DropDownRows is the largest number of rows shown before the list scrolls.
    m_parts->ShowList(items, current, DropDownRows);
}

void TdvInplaceEditor::CloseUp(bool Accept)
{
    int index = -1;
    // Nothing happens unless the list was visible. Accepting a valid index sets the text, which
    // updates the cell through textChanged, selects it, and then tells OnSelectListItems the
    // index. Focus returns to the editor only while the editor is visible.
    if (!m_parts->HideList(index))
        return;
    QListWidget *list = m_parts->List();
    if (Accept && index >= 0 && index < list->count()) {
        setText(list->item(index)->text());
        selectAll();
        if (m_grid->OnSelectListItems)
            m_grid->OnSelectListItems(m_grid, m_grid->Col(), m_grid->Row(), index);
    }
    if (isVisible())
        setFocus();
}

void TdvInplaceEditor::EditButtonClick()
{
    // In pick-list style the button opens and closes the list. Any other style hands the click to
    // OnEditButtonClick.
    if (m_editStyle == esPickList) {
        if (ListVisible())
            CloseUp(false);
        else
            DropDown();
        return;
    }
    if (m_grid->OnEditButtonClick)
        m_grid->OnEditButtonClick(m_grid);
}

void TdvInplaceEditor::UpdateContents()
{
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    // The text is loaded with m_loading set, so it is not written back to the cell. OnShowEditor
    // runs after style, limit and font have been set, so it can override them. A geDropList column
    // then gets the 32767 limit back after the handler.
    m_loading = true;
    setText(m_grid->GetEditText(col, row));
    m_loading = false;
    SetEditStyle(m_grid->GetEditStyle(col, row));
    const int limit = m_grid->GetEditLimit();
    // A limit of 0 or less means 32767. With GetEditLimit as defined here (-1 or 0), this is
    // always 32767 before the handler runs.
    setMaxLength(limit > 0 ? limit : 32767);
    setFont(m_grid->font());
    if (m_grid->OnShowEditor)
        m_grid->OnShowEditor(m_grid, col, row, this);
    if (m_grid->ColumnStyle(col) == geDropList)
        setMaxLength(32767); // no limit, whatever the handler set
}

void TdvInplaceEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-clicking a pick list steps to the next item, wrapping at the end; text with no match
    // goes to item 0. Example: items A, B, C with text "c" match index 2, and the next index wraps
    // to 0, giving "A". Lists with fewer than 2 items do nothing.
    if (m_editStyle == esPickList) {
        const QStringList items = PickList();
        if (items.size() < 2)
            return;
        int index = -1;
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).compare(text(), Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        index = (index + 1) % int(items.size());
        setText(items.at(index));
        selectAll();
        return;
    }
    // In ellipsis style a double click acts as a button click.
    if (m_editStyle == esEllipsis) {
        EditButtonClick();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

// Tab and Backtab are caught here, before QWidget::event would use them to move focus, so they
// reach keyPressEvent and from there the grid.
bool TdvInplaceEditor::event(QEvent *event)
{
    // Tab belongs to the grid, not to the focus chain of the editor.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TdvInplaceEditor::keyPressEvent(QKeyEvent *event)
{
    const TdvGridEditorMode mode = m_grid->GridMode();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;

    // geAccess: leaving keys store the text first.
    if (mode == geAccess) {
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_grid->CommitEditorText();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Left and Right leave the cell only when the editor is empty or its whole text is
            // selected. In that case the text is committed and the grid moves. Otherwise they move
            // the cursor inside the text.
            const bool whole = text().isEmpty()
                               || (selectionStart() == 0 && selectedText().size() == text().size());
            if (whole) {
                m_grid->CommitEditorText();
                m_grid->DefaultKeyDown(event);
                event->accept();
                return;
            }
            break;
        }
        default:
            break;
        }
    }

    if (IsEnterKey(event)) {
        // In geAccess, Enter commits the text, then KeyDown moves to the next column. In geExcel
        // with a simple style, KeyDown hides the editor and moves down, or up with Shift.
        if (mode == geAccess) {
            m_grid->CommitEditorText();
            m_grid->KeyDown(event);
            m_grid->KeyPress(event);
        } else if (mode == geExcel && m_editStyle == esSimple) {
            m_grid->KeyDown(event);
            m_grid->KeyPress(event);
        } else {
            // The key press reaches the grid first: in geNormal it ends the editing.
            m_grid->KeyPress(event);
        }
        event->accept();
        return;
    }

    // Down opens the pick list. In geAccess it needs Alt, because a plain Down there moves to
    // another row.
    if (key == Qt::Key_Down && m_editStyle == esPickList
        && (mode != geAccess || (modifiers & Qt::AltModifier))) {
        DropDown();
        event->accept();
        return;
    }

    // The plain editor's keys: what leaves the cell goes to the grid.
    const bool forward = m_grid->Options() & goAlwaysShowEditor;
    switch (key) {
    // Vertical and page keys always go to the grid's navigation, even when the editor is not
    // always shown.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        m_grid->DefaultKeyDown(event);
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape first closes an open list. Without goAlwaysShowEditor it ends editing. With it,
        // the key is ignored and passes on to the parent widgets.
        if (ListVisible()) {
            CloseUp(false);
            event->accept();
            return;
        }
        if (!forward) {
            m_grid->HideEditor();
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Left:
    case Qt::Key_Home:
        // With an always-shown editor, Left or Home at position 0 with no selection moves to the
        // previous cell. In all other cases the key moves inside the text.
        if (forward && cursorPosition() == 0 && !hasSelectedText()) {
            m_grid->DefaultKeyDown(event);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        // Right or End at the end of the text with no selection moves to the next cell, again only
        // with goAlwaysShowEditor.
        if (forward && cursorPosition() == text().size() && !hasSelectedText()) {
            m_grid->DefaultKeyDown(event);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab without Alt goes to the grid. There it moves between cells with goTabs, or otherwise
        // moves focus out of the grid.
        if (!(modifiers & Qt::AltModifier)) {
            m_grid->DefaultKeyDown(event);
            event->accept();
            return;
        }
        break;
    case Qt::Key_F2:
        // F2 drops the selection and puts the cursor at the end of the text.
        deselect();
        end(false);
        event->accept();
        return;
    default:
        break;
    }

    // The clipboard and undo shortcuts go straight to the line edit's own handling.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Printable input without Ctrl goes through KeyPress, so the grid sees the character before
    // the editor does.
    if (!event->text().isEmpty() && !(modifiers & Qt::ControlModifier)) {
        KeyPress(event);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TdvInplaceEditor::KeyPress(QKeyEvent *event)
{
    // The key press reaches the grid first.
    if (m_grid->KeyPress(event)) {
        event->accept();
        return;
    }
    const QChar c = KeyChar(event);
    // Only printable ASCII completes from a pick list; other characters are typed normally.
    const bool completes = m_editStyle == esPickList && !c.isNull() && c.unicode() >= 0x20
                           && c.unicode() < 0x7F;
    if (completes) {
        // The prefix is the text before the selection plus the new character. The first item that
        // starts with it, ignoring case, replaces the text, and the completed tail is selected.
        // Example: items "Apple" and "Apricot", empty text, typing 'a' gives "Apple" with "pple"
        // selected; then 'p' keeps "Apple", and 'r' gives "Apricot" with "icot" selected.
        const QString prefix = hasSelectedText() ? text().left(selectionStart()) + c : text() + c;
        for (const QString &item : PickList()) {
            if (item.startsWith(prefix, Qt::CaseInsensitive)) {
                setText(item);
                setSelection(int(prefix.size()), int(item.size() - prefix.size()));
                event->accept();
                return;
            }
        }
    }
    // With no completion, the character is typed normally.
    QLineEdit::keyPressEvent(event);
}

namespace {

// The same drag event at the grid viewport's coordinates.
template<typename Event>
void ForwardDrag(QWidget *from, QWidget *to, Event *event)
{
    // The position is mapped from the editor to the grid viewport, and a copy of the event is sent
    // there, so a drag over the editor behaves like a drag over the grid. The copy's acceptance
    // decides the original's.
    const QPointF pos = to->mapFrom(from, event->position());
    // QDropEvent takes a floating-point position, while the drag enter and drag move events take
    // an integer QPoint.
    Event forwarded(typename std::conditional_t<std::is_same_v<Event, QDropEvent>, QPointF, QPoint>(
                        pos.toPoint()),
                    event->possibleActions(), event->mimeData(), event->buttons(),
                    event->modifiers());
    QCoreApplication::sendEvent(to, &forwarded);
    if (forwarded.isAccepted())
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace

void TdvInplaceEditor::dragEnterEvent(QDragEnterEvent *event)
{
    // The line edit handles the event first; the forwarded copy's answer then overrides its accept
    // or ignore.
    QLineEdit::dragEnterEvent(event);
    ForwardDrag(this, m_grid->viewport(), event);
}

void TdvInplaceEditor::dragMoveEvent(QDragMoveEvent *event)
{
    QLineEdit::dragMoveEvent(event);
    ForwardDrag(this, m_grid->viewport(), event);
}

void TdvInplaceEditor::dropEvent(QDropEvent *event)
{
    QLineEdit::dropEvent(event);
    ForwardDrag(this, m_grid->viewport(), event);
}

// --- TdvStringGrid: construction and the plain string grid --------------------------------------

TdvStringGrid::TdvStringGrid(QWidget *parent)
    : QTableView(parent)
{
    // This static is initialised once per process, so the applier is added only once however many
    // grids exist. Its true result keeps later appliers and the built-in cases away from the grid.
    static const bool registered = [] {
        // A string grid of ours works in geAccess once the display settings reach it.
        RegisterDisplayApplier([](QWidget *control) {
            auto *grid = qobject_cast<TdvStringGrid *>(control);
            if (!grid)
                return false;
            grid->SetGridMode(geAccess);
            return true;
        });
        return true;
    }();
    Q_UNUSED(registered);
    InitCheckBoxSize();

    m_model = new TdvGridModel(this);
    // A new grid is 5 by 5 with one fixed row and one fixed column. The current cell is (1, 1),
    // the first non-fixed cell. m_cells is indexed [row][column].
    m_rowCount = 5;
    m_colCount = 5;
    m_fixedRows = 1;
    m_fixedCols = 1;
    m_col = 1;
    m_row = 1;
    m_cells.resize(m_rowCount);
    for (auto &row : m_cells)
        row.resize(m_colCount);
    // m_styles holds one entry per grid column, fixed columns included.
    for (int i = 0; i < m_colCount; ++i)
        m_styles << geSimple;

    setModel(m_model);
    setItemDelegate(new TdvGridDelegate(this));
    // The view's own editing is off; all editing goes through m_editor.
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    // With per-item scrolling, scroll bar values count rows and columns, which TopRow, LeftCol and
    // ScrollRequest depend on.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);
    // Tab navigation starts off; SetOptions turns it on with goTabs.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The first button child is QTableView's corner button. It is filtered so that eventFilter can
    // paint the fixed corner cells on it.
    if ((m_corner = findChild<QAbstractButton *>()))
        m_corner->installEventFilter(this);

    // A click on a scroll bar's page area goes through ScrollRequest, which scrolls half a page.
    // The other scroll bar actions keep their own behaviour.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd)
            ScrollRequest(Qt::Vertical, SB_PAGEDOWN);
        else if (action == QAbstractSlider::SliderPageStepSub)
            ScrollRequest(Qt::Vertical, SB_PAGEUP);
    });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd)
            ScrollRequest(Qt::Horizontal, SB_PAGEDOWN);
        else if (action == QAbstractSlider::SliderPageStepSub)
            ScrollRequest(Qt::Horizontal, SB_PAGEUP);
    });
    // The application's focus changes are watched so that DoEnter and DoExit fire only when focus
    // crosses into or out of the grid, its editor or its popup list.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasIn = ContainsFocus(old);
        const bool isIn = ContainsFocus(now);
        if (!wasIn && isIn)
            DoEnter();
        else if (wasIn && !isIn)
            DoExit();
    });
    // Clamps the start cell and makes it the view's current index.
    SyncCurrent();
}

TdvStringGrid::~TdvStringGrid()
{
    // The focus leaves the grid's children while the base widget destroys them.
    disconnect(m_focusWatch);
}

bool TdvStringGrid::ContainsFocus(const QWidget *widget) const
{
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    // The popup list is a top-level window, not a child of the grid, so isAncestorOf misses it and
    // it is checked separately.
    const QListWidget *list = m_editor ? m_editor->ListBox() : nullptr;
    return list && (widget == list || list->isAncestorOf(widget));
}

void TdvStringGrid::ResetModel()
{
    // The columns keep their widths by position over the reset.
    QList<int> widths;
    for (int col = 0; col < m_colCount; ++col)
        widths << ColWidths(col);
    m_model->beginResetModel();
    m_model->endResetModel();
    // Width i is restored to column i for each non-fixed column that still exists. After a change
    // of m_fixedCols, a width stays with its position, not with its texts.
    for (int col = m_fixedCols; col < widths.size() && col < m_colCount; ++col)
        SetColWidths(col, widths.at(col));
    SyncCurrent();
}

void TdvStringGrid::RefreshCells()
{
    // Repaints every cell, both headers and the corner. This serves changes that move many cells
    // at once.
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    if (rows > 0 && cols > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, cols - 1));
    if (cols > 0)
        emit m_model->headerDataChanged(Qt::Horizontal, 0, cols - 1);
    if (rows > 0)
        emit m_model->headerDataChanged(Qt::Vertical, 0, rows - 1);
    if (m_corner)
        m_corner->update();
    SyncCurrent();
}

// A grid cell is mapped to the part that shows it: the corner, a header section or a model cell.
// Example with 1 fixed row and 1 fixed column: (3, 0) is horizontal section 2, (0, 2) is vertical
// section 1, and (3, 2) is model cell row 1, column 2.
void TdvStringGrid::CellChanged(int ACol, int ARow)
{
    if (ARow < m_fixedRows && ACol < m_fixedCols) {
        if (m_corner)
            m_corner->update();
        return;
    }
    if (ARow < m_fixedRows) {
        if (ACol >= m_fixedCols)
            emit m_model->headerDataChanged(Qt::Horizontal, ACol - m_fixedCols, ACol - m_fixedCols);
        return;
    }
    if (ACol < m_fixedCols) {
        emit m_model->headerDataChanged(Qt::Vertical, ARow - m_fixedRows, ARow - m_fixedRows);
        return;
    }
    const QModelIndex index = m_model->index(ARow - m_fixedRows, ACol - m_fixedCols);
    emit m_model->dataChanged(index, index);
}

void TdvStringGrid::SyncCurrent()
{
    // Clamps the current cell into the non-fixed range. Example: 5 columns with 1 fixed turn m_col
    // 9 into 4 and 0 into 1.
    m_col = qBound(m_fixedCols, m_col, qMax(m_fixedCols, m_colCount - 1));
    m_row = qBound(m_fixedRows, m_row, qMax(m_fixedRows, m_rowCount - 1));
    const QModelIndex index = m_model->index(m_row - m_fixedRows, m_col - m_fixedCols);
    // When the grid has no non-fixed rows or columns, no index exists and the view is left as it
    // is.
    if (!index.isValid())
        return;
    // m_syncing tells currentChanged that this move comes from the grid, so it does not write
    // m_col/m_row back or call CellMoved. With goRowSelect the whole row is selected.
    m_syncing = true;
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                     | (m_options & goRowSelect
                                                            ? QItemSelectionModel::Rows
                                                            : QItemSelectionModel::NoUpdate));
    m_syncing = false;
}

void TdvStringGrid::SetRowCount(int Value)
{
    // The count is at least 1, and an unchanged count does nothing.
    Value = qMax(1, Value);
    if (Value == m_rowCount)
        return;
    const int oldCols = m_colCount;
    // Shrinking to the fixed row count or below sets m_fixedRows to Value − 1, keeping one
    // non-fixed row, and resets the model.
    if (Value <= m_fixedRows) {
        m_cells.resize(Value);
        m_rowCount = Value;
        m_fixedRows = Value - 1;
        ResetModel();
    } else if (Value > m_rowCount) {
        // Example: from 5 rows with 1 fixed to 8, model rows 4 to 6 are inserted, and the new rows
        // get m_colCount blank cells.
        m_model->beginInsertRows({}, m_rowCount - m_fixedRows, Value - m_fixedRows - 1);
        m_cells.resize(Value);
        for (int row = m_rowCount; row < Value; ++row)
            m_cells[row].resize(m_colCount);
        m_rowCount = Value;
        m_model->endInsertRows();
    } else {
        // Example: from 5 rows with 1 fixed to 3, model rows 2 to 3 are removed.
        m_model->beginRemoveRows({}, Value - m_fixedRows, m_rowCount - m_fixedRows - 1);
        m_cells.resize(Value);
        m_rowCount = Value;
        m_model->endRemoveRows();
    }
    // The old column count tells SizeChanged whether m_styles has to follow; a row change never
    // resizes it.
    SizeChanged(oldCols);
}

void TdvStringGrid::SetColCount(int Value)
{
    Value = qMax(1, Value);
    if (Value == m_colCount)
        return;
    const int oldCols = m_colCount;
    // The same three paths as SetRowCount, applied to columns. Every existing row is resized, so
    // new cells are blank.
    if (Value <= m_fixedCols) {
        for (auto &row : m_cells)
            row.resize(Value);
        m_colCount = Value;
        m_fixedCols = Value - 1;
        ResetModel();
    } else if (Value > m_colCount) {
        m_model->beginInsertColumns({}, m_colCount - m_fixedCols, Value - m_fixedCols - 1);
        for (auto &row : m_cells)
            row.resize(Value);
        m_colCount = Value;
        m_model->endInsertColumns();
    } else {
        m_model->beginRemoveColumns({}, Value - m_fixedCols, m_colCount - m_fixedCols - 1);
        for (auto &row : m_cells)
            row.resize(Value);
        m_colCount = Value;
        m_model->endRemoveColumns();
    }
    SizeChanged(oldCols);
}

// Example: 5 to 7 columns appends two geSimple entries, and 7 to 4 drops the last three entries.
void TdvStringGrid::SizeChanged(int OldColCount)
{
    if (OldColCount != m_colCount) {
        // Kept entries stay with their positions; new positions are plain.
        while (m_styles.size() < m_colCount)
            m_styles << geSimple;
        m_styles.resize(m_colCount);
    }
    SyncCurrent();
    UpdateEdit();
    // The last row is repainted.
    viewport()->update();
}

void TdvStringGrid::SetFixedRows(int Value)
{
    // At most m_rowCount − 1 rows can be fixed, so one non-fixed row always stays. The horizontal
    // header is hidden when no row is fixed.
    Value = qBound(0, Value, m_rowCount - 1);
    if (Value == m_fixedRows)
        return;
    m_fixedRows = Value;
    horizontalHeader()->setVisible(m_fixedRows > 0);
    ResetModel();
    UpdateEdit();
}

void TdvStringGrid::SetFixedCols(int Value)
{
    // At most m_colCount − 1 columns can be fixed. The vertical header is hidden when no column is
    // fixed.
    Value = qBound(0, Value, m_colCount - 1);
    if (Value == m_fixedCols)
        return;
    m_fixedCols = Value;
    verticalHeader()->setVisible(m_fixedCols > 0);
    ResetModel();
    UpdateEdit();
}

QString TdvStringGrid::Cells(int ACol, int ARow) const
{
    // An out-of-range read returns an empty string, whereas SetCells throws for the same position.
    if (ARow < 0 || ARow >= m_rowCount || ACol < 0 || ACol >= m_colCount)
        return {};
    return m_cells.at(ARow).at(ACol).Text;
}

void TdvStringGrid::SetCells(int ACol, int ARow, const QString &Value)
{
    if (ARow < 0 || ARow >= m_rowCount || ACol < 0 || ACol >= m_colCount)
        GridIndexError();
    TCell &cell = m_cells[ARow][ACol];
    // An unchanged text does nothing: there is no repaint and no editor reload.
    if (cell.Text == Value)
        return;
    cell.Text = Value;
    CellChanged(ACol, ARow);
    // The editor shows what its cell holds.
    if (EditorShowing() && ACol == m_col && ARow == m_row
        && m_editor->text() != Value) {
        // m_loading keeps the editor's textChanged handler from writing the same text back to the
        // cell.
        m_editor->m_loading = true;
        m_editor->setText(Value);
        m_editor->m_loading = false;
    }
}

QVariant TdvStringGrid::Objects(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= m_rowCount || ACol < 0 || ACol >= m_colCount)
        return {};
    // Objects holds a QVariant per cell. Setting one repaints nothing and fires no handler.
    return m_cells.at(ARow).at(ACol).Object;
}

void TdvStringGrid::SetObjects(int ACol, int ARow, const QVariant &Value)
{
    if (ARow < 0 || ARow >= m_rowCount || ACol < 0 || ACol >= m_colCount)
        GridIndexError();
    m_cells[ARow][ACol].Object = Value;
}

QStringList TdvStringGrid::Rows(int ARow) const
{
    QStringList texts;
    if (ARow < 0 || ARow >= m_rowCount)
        return texts;
    // Rows gives every column of the row, fixed cells included.
    for (const TCell &cell : m_cells.at(ARow))
        texts << cell.Text;
    return texts;
}

void TdvStringGrid::SetRows(int ARow, const QStringList &Texts)
{
    // A missing entry in Texts becomes an empty string and extra entries are ignored. Each cell
    // goes through SetCells, so a row out of range throws.
    for (int col = 0; col < m_colCount; ++col)
        SetCells(col, ARow, Texts.value(col));
}

QStringList TdvStringGrid::Cols(int ACol) const
{
    QStringList texts;
    for (int row = 0; row < m_rowCount; ++row)
        texts << Cells(ACol, row);
    return texts;
}

bool TdvStringGrid::SelectCell(int ACol, int ARow)
{
    // The answer is true when there is no handler; OnSelectCell can refuse by setting canSelect to
    // false.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

void TdvStringGrid::FocusCell(int ACol, int ARow)
{
    // The target is clamped into the non-fixed range. Staying on the same cell returns before
    // OnSelectCell is asked.
    ACol = qBound(m_fixedCols, ACol, m_colCount - 1);
    ARow = qBound(m_fixedRows, ARow, m_rowCount - 1);
    if (ACol == m_col && ARow == m_row)
        return;
    // A refused cell leaves the current cell, the scrolling and the editor untouched.
    if (!SelectCell(ACol, ARow))
        return;
    m_col = ACol;
    m_row = ARow;
    SyncCurrent();
    scrollTo(m_model->index(m_row - m_fixedRows, m_col - m_fixedCols));
    CellMoved();
}

void TdvStringGrid::CellMoved()
{
    // The editor follows the current cell when it is always shown; otherwise editing ends.
    if (!(m_options & goAlwaysShowEditor))
        m_editorMode = false;
    UpdateEdit();
}

void TdvStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Moves made by the view (mouse, keys) are copied back to m_col/m_row. Moves made by
    // SyncCurrent are skipped here.
    if (m_syncing || !current.isValid())
        return;
    m_col = current.column() + m_fixedCols;
    m_row = current.row() + m_fixedRows;
    CellMoved();
}

QModelIndex TdvStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
    // Keyboard moves ask OnSelectCell before the view moves. Returning the current index keeps the
    // cursor where it was.
    if (target.isValid() && target != currentIndex()
        && !SelectCell(target.column() + m_fixedCols, target.row() + m_fixedRows))
        return currentIndex();
    return target;
}

int TdvStringGrid::TopRow() const
{
    // The scroll value counts model rows scrolled off, so 1 fixed row and value 3 give grid row 4.
    return m_fixedRows + verticalScrollBar()->value();
}

void TdvStringGrid::SetTopRow(int Value)
{
    // The top is clamped so the last page stays full. Example: 20 rows, 1 fixed and 8 visible
    // allow a top of at most 12.
    const int top = qBound(m_fixedRows, Value, qMax(m_fixedRows, m_rowCount - VisibleRowCount()));
    verticalScrollBar()->setValue(top - m_fixedRows);
}

int TdvStringGrid::LeftCol() const
{
    return m_fixedCols + horizontalScrollBar()->value();
}

void TdvStringGrid::SetLeftCol(int Value)
{
    const int left = qBound(m_fixedCols, Value, qMax(m_fixedCols, m_colCount - VisibleColCount()));
    horizontalScrollBar()->setValue(left - m_fixedCols);
}

int TdvStringGrid::VisibleRowCount() const
{
    const int height = viewport()->height();
    int used = 0;
    int count = 0;
    // Counts only rows that fit completely, starting at TopRow. Example: a 100-pixel viewport with
    // 30-pixel rows gives 3.
    for (int row = TopRow(); row < m_rowCount; ++row) {
        used += rowHeight(row - m_fixedRows);
        if (used > height)
            break;
        ++count;
    }
    return count;
}

int TdvStringGrid::VisibleColCount() const
{
    const int width = viewport()->width();
    int used = 0;
    int count = 0;
    // The same count as VisibleRowCount, for columns, starting at LeftCol.
    for (int col = LeftCol(); col < m_colCount; ++col) {
        used += columnWidth(col - m_fixedCols);
        if (used > width)
            break;
        ++count;
    }
    return count;
}

void TdvStringGrid::ScrollRequest(Qt::Orientation Bar, TScrollCode Code, int Pos)
{
    // Positions are grid rows or columns. The scroll bar's value is the position minus the fixed
    // count.
    const bool vertical = Bar == Qt::Vertical;
    const int fixed = vertical ? m_fixedRows : m_fixedCols;
    const int count = vertical ? m_rowCount : m_colCount;
    const int visible = vertical ? VisibleRowCount() : VisibleColCount();
    const int top = vertical ? TopRow() : LeftCol();
    const int last = qMax(fixed, count - visible);
    // Half a page per page request (at least one line).
    const int half = qMax(1, visible / 2);
    int value = top;
    switch (Code) {
    case SB_LINEUP:
        // Line steps stay between the first non-fixed line and last, the top that still fills a
        // page.
        value = qMax(fixed, top - 1);
        break;
    case SB_LINEDOWN:
        value = qMin(last, top + 1);
        break;
    case SB_PAGEUP:
        // Example: with 10 lines visible, a page request moves 5.
        value = qMax(fixed, top - half);
        break;
    case SB_PAGEDOWN:
        value = qMin(last, top + half);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Thumb positions are taken as grid positions. Only the final clamp to the bar's range
        // bounds them.
        value = Pos;
        break;
    case SB_TOP:
        value = fixed;
        break;
    case SB_BOTTOM:
        value = last;
        break;
    case SB_ENDSCROLL:
        return;
    }
    QScrollBar *bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int position = qBound(bar->minimum(), value - fixed, bar->maximum());
    // The value is set as well as the slider position, so the view scrolls now even when the bar
    // is not tracking.
    bar->setSliderPosition(position);
    bar->setValue(position);
}

int TdvStringGrid::ColWidths(int ACol) const
{
    // Every fixed column reports the whole vertical header's width, because all the fixed columns
    // share that header.
    if (ACol < m_fixedCols)
        return verticalHeader()->width();
    return columnWidth(ACol - m_fixedCols);
}

void TdvStringGrid::SetColWidths(int ACol, int Width)
{
    if (ACol < 0 || ACol >= m_colCount)
        return;
    // Setting a fixed column's width sets the whole vertical header's width. An index out of range
    // is ignored.
    if (ACol < m_fixedCols) {
        verticalHeader()->setFixedWidth(Width);
        return;
    }
    setColumnWidth(ACol - m_fixedCols, Width);
}

int TdvStringGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TdvStringGrid::SetDefaultRowHeight(int Height)
{
    verticalHeader()->setDefaultSectionSize(Height);
}

void TdvStringGrid::SetOptions(TGridOptions Value)
{
    const TGridOptions old = m_options;
    m_options = Value;
    // goTabs switches Tab navigation between cells, and goRowSelect switches whole-row selection.
    setTabKeyNavigation(Value & goTabs);
    setSelectionBehavior(Value & goRowSelect ? SelectRows : SelectItems);
    // Turning goAlwaysShowEditor on shows the editor without taking focus, and turning it off
    // hides it. Other changes only refresh the editor.
    if ((Value & goAlwaysShowEditor) && !(old & goAlwaysShowEditor)) {
        m_editorMode = true;
        UpdateEdit(false);
    } else if (!(Value & goAlwaysShowEditor) && (old & goAlwaysShowEditor)) {
        HideEditor();
    } else {
        UpdateEdit(false);
    }
}

QRect TdvStringGrid::CellRect(int ACol, int ARow) const
{
    // Fixed cells are header sections, so they have no cell rectangle. Other rectangles are in
    // viewport coordinates.
    if (ACol < m_fixedCols || ARow < m_fixedRows)
        return {};
    return visualRect(m_model->index(ARow - m_fixedRows, ACol - m_fixedCols));
}

bool TdvStringGrid::MouseToCell(const QPoint &Pos, int &ACol, int &ARow) const
{
    // A point over a header or empty space returns false and leaves ACol and ARow unchanged.
    const QModelIndex index = indexAt(Pos);
    if (!index.isValid())
        return false;
    ACol = index.column() + m_fixedCols;
    ARow = index.row() + m_fixedRows;
    return true;
}

// --- The editor ---------------------------------------------------------------------------------

bool TdvStringGrid::CanEditShow() const
{
    // The mask comparison requires goEditing with goRowSelect off. Editor mode must also be on,
    // the column must not hold check boxes, and the current cell must be non-fixed.
    return (m_options & (goEditing | goRowSelect)) == goEditing && m_editorMode
           && !IsCheckColumn(m_col) && m_row >= m_fixedRows && m_col >= m_fixedCols;
}

bool TdvStringGrid::EditorShowing() const
{
    // Shown on the grid, also while the grid itself is not on the screen yet.
    return m_editor && !m_editor->isHidden();
}

void TdvStringGrid::PlaceEditor()
{
    if (!m_editor)
        return;
    const QRect rect = CellRect(m_col, m_row);
    // The editor stops one pixel short of the cell's right and bottom edges, leaving the grid
    // lines uncovered. For a fixed current cell the rectangle is empty.
    m_editor->setGeometry(rect.adjusted(0, 0, -1, -1));
}

void TdvStringGrid::UpdateEdit(bool FocusEditor)
{
    // The hide path closes an open list without taking its item, moves focus to the grid while the
    // editor still has it, then hides.
    if (!CanEditShow()) {
        if (EditorShowing()) {
            const bool hadFocus = ContainsFocus(QApplication::focusWidget());
            if (m_editor->ListVisible())
                m_editor->CloseUp(false);
            // The grid takes the focus first: a focused editor that hides would pass it on.
            if (hadFocus)
                setFocus();
            m_editor->hide();
        }
        return;
    }
    // The editor is created hidden on first use and kept afterwards.
    if (!m_editor) {
        m_editor = new TdvInplaceEditor(this);
        m_editor->hide();
    }
    // The editor is placed, loaded, selected and shown. It takes focus when asked to, or when
    // focus was already inside the grid.
    const bool focus = FocusEditor || ContainsFocus(QApplication::focusWidget());
    PlaceEditor();
    m_editor->UpdateContents();
    m_editor->selectAll();
    m_editor->show();
    if (focus)
        m_editor->setFocus();
}

void TdvStringGrid::ShowEditor()
{
    // The editor may still stay hidden, for example without goEditing or on a check column.
    m_editorMode = true;
    UpdateEdit(true);
}

void TdvStringGrid::HideEditor()
{
    m_editorMode = false;
    UpdateEdit(false);
}

void TdvStringGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

void TdvStringGrid::ShowEditorChar(QKeyEvent *event)
{
    // The key reaches the editor only if it actually showed.
    ShowEditor();
    if (!EditorShowing())
        return;
    // The character goes to the editor over the cell's text (completing in a pick list).
    m_editor->selectAll();
    m_editor->KeyPress(event);
}

void TdvStringGrid::SetEditText(int ACol, int ARow, const QString &Value)
{
    // Order: OnBeforeSetEditText, the store, then OnSetEditText, each given the same new text.
    // Typing, check box flips and commits all come through here.
    if (OnBeforeSetEditText)
        OnBeforeSetEditText(this, ACol, ARow, Value);
    SetCells(ACol, ARow, Value);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

void TdvStringGrid::CommitEditorText()
{
    // Does nothing without an editor or when its text already matches, so the handlers do not fire
    // for nothing.
    if (m_editor && m_editor->text() != Cells(m_col, m_row))
        SetEditText(m_col, m_row, m_editor->text());
}

int TdvStringGrid::GetEditLimit() const
{
    // -1 for drop-list columns and 0 otherwise. UpdateContents turns both into 32767.
    return ColumnStyle(m_col) == geDropList ? -1 : 0;
}

TEditStyle TdvStringGrid::GetEditStyle(int ACol, int ARow) const
{
    Q_UNUSED(ARow);
    // The style depends on the column only; a column out of range is esSimple. Ellipsis maps to
    // esEllipsis, pick and drop lists map to esPickList, and every other style maps to esSimple.
    if (ACol < 0 || ACol >= m_styles.size())
        return esSimple;
    switch (m_styles.at(ACol)) {
    case geEllipsis:
        return esEllipsis;
    case gePickList:
    case geDropList:
        return esPickList;
    default:
        return esSimple;
    }
}

void TdvStringGrid::copy()
{
    // With the editor shown, its selection is copied. Otherwise the whole current cell's text is
    // copied.
    if (EditorShowing()) {
        m_editor->copy();
        return;
    }
    QGuiApplication::clipboard()->setText(Cells(m_col, m_row));
}

// --- Keyboard, mouse and focus --------------------------------------------------------------------

void TdvStringGrid::keyPressEvent(QKeyEvent *event)
{
    // Copy is handled before anything else.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // The key as it arrives, then its character.
    if (!KeyDown(event))
        DefaultKeyDown(event);
    // A key is handled twice: once as a key, then as a character for Enter or a single printable
    // character.
    if (IsEnterKey(event) || !KeyChar(event).isNull())
        KeyPress(event);
}

bool TdvStringGrid::KeyDown(QKeyEvent *event)
{
    // Keys other than Enter return false so that DefaultKeyDown handles them. Enter always returns
    // true, including in geNormal, where it does nothing here.
    if (!IsEnterKey(event))
        return false;
    const TdvGridEditStyle style = ColumnStyle(m_col);
    switch (m_gridMode) {
    // geAccess moves to the next column and stops at the last one.
    case geAccess:
        if (m_col < m_colCount - 1)
            FocusCell(m_col + 1, m_row);
        break;
    // geExcel on a simple column hides the editor, then moves down, or up with Shift. It stays put
    // at the last or first non-fixed row.
    case geExcel:
        if (style == geSimple) {
            if (EditorShowing())
                HideEditor();
            if (event->modifiers() & Qt::ShiftModifier) {
                if (m_row > m_fixedRows)
                    FocusCell(m_col, m_row - 1);
            } else if (m_row < m_rowCount - 1) {
                FocusCell(m_col, m_row + 1);
            }
        }
        break;
    case geNormal:
        break;
    }
    event->accept();
    return true;
}

bool TdvStringGrid::KeyPress(QKeyEvent *event)
{
    // In geAccess, Enter is only consumed here, since KeyDown already moved. In geExcel on a
    // simple column it hides the editor. Otherwise DefaultKeyPress switches the editor on or off.
    if (IsEnterKey(event)) {
        if (m_gridMode == geAccess) {
            event->accept();
            return true;
        }
        if (m_gridMode == geExcel && ColumnStyle(m_col) == geSimple) {
            if (EditorShowing())
                HideEditor();
            event->accept();
            return true;
        }
        DefaultKeyPress(event);
        return true;
    }
    const QChar c = KeyChar(event);
    // Any printable ASCII character flips a geCheckBox cell; geViewCheckBox cells are not flipped
    // by keys.
    if (!c.isNull() && c.unicode() >= 32 && c.unicode() <= 126 && ColumnStyle(m_col) == geCheckBox
        && m_col < m_styles.size()) {
        FlipChecked();
        event->accept();
        return true;
    }
    // With the editor shown, false lets the editor type the character.
    if (EditorShowing())
        return false; // the editor types it
    DefaultKeyPress(event);
    return event->isAccepted();
}

void TdvStringGrid::DefaultKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    // With goTabs, the view moves between cells. Without it, focus leaves the grid; it is first
    // taken from the editor so the focus chain starts at the grid.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (m_options & goTabs) {
            QTableView::keyPressEvent(event);
        } else {
            if (EditorShowing() && QApplication::focusWidget() == m_editor)
                setFocus();
            QWidget::focusNextPrevChild(key == Qt::Key_Tab
                                        && !(event->modifiers() & Qt::ShiftModifier));
        }
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Navigation keys reach the view as a copy without Alt, so Alt+arrow moves like a plain
        // arrow. The copy's acceptance is passed back.
        QKeyEvent navigation(event->type(), key, event->modifiers() & ~Qt::AltModifier);
        QTableView::keyPressEvent(&navigation);
        event->setAccepted(navigation.isAccepted());
        return;
    }
    case Qt::Key_F2:
        ShowEditor();
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
}

void TdvStringGrid::DefaultKeyPress(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        // With goAlwaysShowEditor, Enter is only accepted; the editor stays.
        if (!(m_options & goAlwaysShowEditor)) {
            if (EditorShowing())
                HideEditor();
            else
                ShowEditor();
        }
        event->accept();
        return;
    }
    const QChar c = KeyChar(event);
    // A printable character other than DEL starts editing with that character. This needs
    // goEditing, no editor already shown, and a column without check boxes.
    if (!c.isNull() && c.unicode() >= 32 && c != QChar(0x7F) && (m_options & goEditing)
        && !EditorShowing() && !IsCheckColumn(m_col)) {
        ShowEditorChar(event);
        event->accept();
        return;
    }
    event->ignore();
}

bool TdvStringGrid::focusNextPrevChild(bool next)
{
    // Without goTabs, the plain widget focus chain is used instead of QTableView's cell
    // navigation.
    if (m_options & goTabs)
        return QTableView::focusNextPrevChild(next);
    return QWidget::focusNextPrevChild(next);
}

void TdvStringGrid::mousePressEvent(QMouseEvent *event)
{
    int col = 0;
    int row = 0;
    const bool onCell = MouseToCell(event->position().toPoint(), col, row);
    const bool wasCurrent = onCell && col == m_col && row == m_row;
    // A press on another cell asks OnSelectCell first, and a refusal swallows the press.
    if (onCell && !wasCurrent && !SelectCell(col, row)) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // After the view's press, a left click flips a geCheckBox cell. Otherwise, a click on the cell
    // that was already current opens the editor.
    if (onCell && event->button() == Qt::LeftButton) {
        if (m_col < m_styles.size() && m_styles.at(m_col) == geCheckBox)
            FlipChecked();
        else if (wasCurrent && (m_options & goEditing))
            ShowEditor();
    }
    // The input method's composition window goes to the cell.
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->update(Qt::ImCursorRectangle | Qt::ImFont);
}

void TdvStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    int col = 0;
    int row = 0;
    // Double clicks off the cells, and with buttons other than the left one, go to the view.
    if (!MouseToCell(event->position().toPoint(), col, row) || event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    // A double click is a second press: a check cell flips again.
    if (m_col < m_styles.size() && m_styles.at(m_col) == geCheckBox)
        FlipChecked();
    else if (m_options & goEditing)
        ShowEditor();
    // The view never sees a double click on a cell.
    event->accept();
}

void TdvStringGrid::inputMethodEvent(QInputMethodEvent *event)
{
    // With the editor shown, input method events go to it. Focus follows once text is committed
    // with no composition pending.
    if (EditorShowing()) {
        QCoreApplication::sendEvent(m_editor, event);
        if (!event->commitString().isEmpty() && event->preeditString().isEmpty())
            m_editor->setFocus();
        return;
    }
    // Without the editor, an empty event, editing off or a check column leaves the event ignored.
    if ((event->commitString().isEmpty() && event->preeditString().isEmpty())
        || !(m_options & goEditing) || IsCheckColumn(m_col)) {
        event->ignore();
        return;
    }
    // The composition begun on the cell goes on in the editor, over the cell's text; the focus
    // moves there only once the composition is committed, so that it is not interrupted.
    m_editorMode = true;
    // Shows the editor without focus; the focus waits until the composition ends.
    UpdateEdit(false);
    if (!EditorShowing()) {
        event->ignore();
        return;
    }
    m_editor->selectAll();
    QCoreApplication::sendEvent(m_editor, event);
    if (event->preeditString().isEmpty())
        m_editor->setFocus();
}

QVariant TdvStringGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (EditorShowing())
        return m_editor->inputMethodQuery(query);
    switch (query) {
    // The cursor rectangle is a 1-pixel-wide, line-high mark 2 pixels inside the current cell's
    // top-left, in grid coordinates. The composition window therefore opens over the cell.
    case Qt::ImCursorRectangle: {
        const QRect cell = CellRect(m_col, m_row);
        const QPoint at = viewport()->mapTo(this, cell.topLeft() + QPoint(2, 2));
        return QRect(at, QSize(1, fontMetrics().height()));
    }
    case Qt::ImFont:
        return font();
    case Qt::ImEnabled:
        // The input method is enabled exactly when goEditing is set.
        return bool(m_options & goEditing);
    default:
        return QTableView::inputMethodQuery(query);
    }
}

void TdvStringGrid::DoEnter()
{
    // When focus enters the grid, an always-shown editor appears. It takes focus only if the grid
    // widget itself holds it.
    if (m_options & goAlwaysShowEditor) {
        m_editorMode = true;
        UpdateEdit(QApplication::focusWidget() == this);
    }
    // OnSelectCell is called only as a notice here.
    if (OnSelectCell) {
        bool canSelect = true;
        OnSelectCell(this, m_col, m_row, canSelect); // its answer is not asked
    }
    // OnShowEditor is told about an existing editor even if it is hidden.
    if (m_editor && OnShowEditor)
        OnShowEditor(this, m_col, m_row, m_editor);
}

void TdvStringGrid::DoExit()
{
    // When focus leaves, an editor that is not always shown is hidden without a commit; its typing
    // has already reached the cell through textChanged.
    if (!(m_options & goAlwaysShowEditor) && EditorShowing())
        HideEditor();
    // An always-shown editor stays and its text is committed.
    if (EditorShowing() && (m_options & goEditing))
        CommitEditorText();
}

bool TdvStringGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The corner shows the fixed-row and fixed-column cells: each fixed row's cells are joined
    // with spaces, and the rows are joined with line breaks. Returning true replaces the button's
    // own painting.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QStringList texts;
        for (int row = 0; row < m_fixedRows; ++row) {
            QStringList line;
            for (int col = 0; col < m_fixedCols; ++col)
                line << Cells(col, row);
            texts << line.join(u' ');
        }
        QStyleOptionHeader option;
        option.initFrom(m_corner);
        option.state |= QStyle::State_Enabled;
        option.rect = m_corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = texts.join(u'\n');
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStylePainter painter(m_corner);
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TdvStringGrid::scrollContentsBy(int dx, int dy)
{
    // Scrolling, resizing and geometry updates all move the cell rectangle, so each one places the
    // editor again.
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

void TdvStringGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    PlaceEditor();
}

void TdvStringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    PlaceEditor();
}

// --- Styles and check boxes -------------------------------------------------------------------------

bool TdvStringGrid::IsCheckColumn(int ACol) const
{
    // Both check styles count. Of the click and key paths, only geCheckBox flips a cell.
    if (ACol < 0 || ACol >= m_styles.size())
        return false;
    return m_styles.at(ACol) == geCheckBox || m_styles.at(ACol) == geViewCheckBox;
}

TdvGridEditStyle TdvStringGrid::ColumnStyle(int ACol) const
{
    return ACol >= 0 && ACol < m_styles.size() ? m_styles.at(ACol) : geSimple;
}

void TdvStringGrid::SetColumnStyle(int ACol, TdvGridEditStyle Style)
{
    // A column out of range is ignored. On the current column the editor is refreshed, because the
    // style decides its button and whether it shows.
    if (ACol < 0 || ACol >= m_styles.size())
        return;
    m_styles[ACol] = Style;
    viewport()->update();
    if (ACol == m_col)
        UpdateEdit();
}

void TdvStringGrid::SetFlatCheckBox(bool Value)
{
    m_flatCheckBox = Value;
    viewport()->update();
}

void TdvStringGrid::SetGridMode(TdvGridEditorMode Value)
{
    // geAccess turns goAlwaysShowEditor on and the other modes turn it off. Setting the same mode
    // again leaves the options alone.
    if (Value != m_gridMode) {
        if (Value == geAccess)
            SetOptions(m_options | goAlwaysShowEditor);
        else
            SetOptions(m_options & ~TGridOptions(goAlwaysShowEditor));
    }
    m_gridMode = Value;
}

bool TdvStringGrid::GetChecked(int ACol, int ARow) const
{
    // Only the text "1" is checked; every other text, "2" included, reads as unchecked. Flipping a
    // "2" cell therefore writes "1".
    return IsCheckColumn(ACol) && Cells(ACol, ARow) == QLatin1String("1");
}

void TdvStringGrid::SetChecked(int ACol, int ARow, bool Value)
{
    if (!IsCheckColumn(ACol))
        return;
    // The cell gets "1" or an empty string through SetEditText, so the text handlers fire. Columns
    // without check boxes are ignored.
    SetEditText(ACol, ARow, Value ? QStringLiteral("1") : QString());
}

void TdvStringGrid::FlipChecked()
{
    SetChecked(m_col, m_row, !GetChecked(m_col, m_row));
}

void TdvStringGrid::DrawCheckBox(QPainter &Canvas, int ACol, int ARow, bool Enabled, const QRect &Rect)
{
    InitCheckBoxSize();
    // The box is centred in the cell. Example: a 40 by 20 cell with a 13 by 13 box puts it 13
    // pixels in from the left and 3 down.
    const QRect glyph(Rect.left() + (Rect.width() - CheckBoxWidth) / 2,
                      Rect.top() + (Rect.height() - CheckBoxHeight) / 2, CheckBoxWidth,
                      CheckBoxHeight);
    bool isNumber = false;
    // The cell's trimmed text is read as a number: 1 is checked, 2 is the grey third state, and
    // anything else is unchecked.
    const int state = Cells(ACol, ARow).trimmed().toInt(&isNumber);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = glyph;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= QStyle::State_Enabled;
    if (!Enabled)
        option.state &= ~QStyle::State_Enabled;
    if (isNumber && state == 1) {
        option.state |= QStyle::State_On;
    } else if (isNumber && state == 2) {
        // The third state: a grey check on a grey box.
        option.state |= QStyle::State_On;
        option.palette.setColor(QPalette::Base, option.palette.color(QPalette::Button));
        option.palette.setColor(QPalette::Text, option.palette.color(QPalette::Dark));
        option.palette.setColor(QPalette::WindowText, option.palette.color(QPalette::Dark));
    } else {
        option.state |= QStyle::State_Off;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &Canvas, this);
    // The flat look draws two plain rectangles over the style's border.
    if (m_flatCheckBox) {
        Canvas.save();
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(palette().color(QPalette::Base));
        Canvas.drawRect(glyph.adjusted(1, 1, -2, -2));
        Canvas.setPen(palette().color(QPalette::Dark));
        Canvas.drawRect(glyph.adjusted(0, 0, -1, -1));
        Canvas.restore();
    }
}

void TdvStringGrid::DrawCell(QPainter &Canvas, int ACol, int ARow, const QRect &Rect,
                             TGridDrawState State, const QStyleOptionViewItem &Option)
{
    auto *delegate = static_cast<TdvGridDelegate *>(itemDelegate());
    const QModelIndex index = m_model->index(ARow - m_fixedRows, ACol - m_fixedCols);
    // Non-fixed check cells get the item background without text, then the box. Every other cell
    // is painted by the default delegate.
    if (ARow >= m_fixedRows && IsCheckColumn(ACol)) {
        QStyleOptionViewItem background = Option;
        background.text.clear();
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, &Canvas, this);
        DrawCheckBox(Canvas, ACol, ARow, true, Rect);
    } else {
        delegate->basePaint(&Canvas, Option, index);
    }
    // OnDrawCell runs after the default painting, so a handler draws on top of it.
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, Canvas, Rect, State);
}

// --- Rows and columns -----------------------------------------------------------------------------

namespace {

// A current position follows the texts a move takes along.
void MoveAdjust(int &position, int FromIndex, int ToIndex)
{
    // Example, moving index 2 to 5: position 2 becomes 5, position 4 becomes 3, position 1 stays.
    // Moving 5 to 2: position 3 becomes 4.
    if (position == FromIndex)
        position = ToIndex;
    else if (position > FromIndex && position <= ToIndex)
        --position;
    else if (position < FromIndex && position >= ToIndex)
        ++position;
}

} // namespace

void TdvStringGrid::MoveRowData(int FromIndex, int ToIndex)
{
    // Positions out of range throw; moving to the same index does nothing.
    if (FromIndex < 0 || FromIndex >= m_rowCount || ToIndex < 0 || ToIndex >= m_rowCount)
        GridIndexError();
    if (FromIndex == ToIndex)
        return;
    // Only the data and m_row move. Repainting is left to the caller, as MoveRow does.
    m_cells.move(FromIndex, ToIndex);
    MoveAdjust(m_row, FromIndex, ToIndex);
}

void TdvStringGrid::MoveColumnData(int FromIndex, int ToIndex)
{
    if (FromIndex < 0 || FromIndex >= m_colCount || ToIndex < 0 || ToIndex >= m_colCount)
        GridIndexError();
    if (FromIndex == ToIndex)
        return;
    // Column styles do not move with the texts.
    for (auto &row : m_cells)
        row.move(FromIndex, ToIndex);
    MoveAdjust(m_col, FromIndex, ToIndex);
}

void TdvStringGrid::MoveRow(int FromIndex, int ToIndex)
{
    MoveRowData(FromIndex, ToIndex);
    RefreshCells();
    UpdateEdit();
}

void TdvStringGrid::MoveColumn(int FromIndex, int ToIndex)
{
    MoveColumnData(FromIndex, ToIndex);
    RefreshCells();
    UpdateEdit();
}

void TdvStringGrid::InsertRow(int Index)
{
    // A row inserted below the current row keeps the editor's cursor position, which the editor
    // refresh would otherwise reset to a full selection.
    const int current = m_row;
    // A row added below the cell being typed in leaves the typing where it was.
    const bool typing = EditorShowing() && Index > current;
    const int cursor = typing ? m_editor->cursorPosition() : 0;
    SetRowCount(m_rowCount + 1);
    for (TCell &cell : m_cells[m_rowCount - 1])
        cell = TCell();
    // A blank last row is made, then moved to Index.
    MoveRowData(m_rowCount - 1, Index);
    // m_row gets back its number from before, overriding the shift MoveRowData applied.
    m_row = current;
    RefreshCells();
    UpdateEdit();
    if (typing && EditorShowing()) {
        m_editor->deselect();
        m_editor->setCursorPosition(cursor);
    }
}

void TdvStringGrid::DeleteRow(int ARow)
{
    // The row is moved to the end and then cut off by lowering the count.
    MoveRowData(ARow, m_rowCount - 1);
    SetRowCount(m_rowCount - 1);
    // Unless the deleted row was the last one, the current row becomes the deleted row's position,
    // but never a fixed row.
    if (ARow < m_rowCount - 1)
        m_row = qMax(ARow, m_fixedRows);
    RefreshCells();
    // A shown editor is hidden and shown again so it reloads its text.
    if (EditorShowing()) {
        HideEditor();
        ShowEditor();
    } else {
        UpdateEdit();
    }
}

void TdvStringGrid::InsertColumn(int Index)
{
    // A blank column is appended, moved to Index and made current; OnSelectCell may still refuse
    // the move. Styles are not moved, so the new geSimple entry stays at the end.
    SetColCount(m_colCount + 1);
    for (auto &row : m_cells)
        row[m_colCount - 1] = TCell();
    MoveColumnData(m_colCount - 1, Index);
    RefreshCells();
    FocusCell(Index, m_row);
}

void TdvStringGrid::RemoveColumn(int Index)
{
    // An index past the end is ignored, and an index inside the fixed columns becomes the first
    // non-fixed column.
    if (Index > m_colCount - 1)
        return;
    if (Index < m_fixedCols)
        Index = m_fixedCols;
    // With one non-fixed column left, its texts are cleared rather than shifted. SetColCount then
    // lowers the count to the fixed count, which also lowers m_fixedCols by one; for example, 2
    // columns with 1 fixed become 1 column with none fixed.
    if (m_colCount - m_fixedCols <= 1) {
        for (auto &row : m_cells)
            if (Index < row.size())
                row[Index].Text.clear();
    } else {
        // Whole cells, objects included, shift one place left from Index.
        for (auto &row : m_cells)
            for (int col = Index + 1; col < m_colCount; ++col)
                row[col - 1] = row[col];
    }
    SetColCount(m_colCount - 1);
    RefreshCells();
    UpdateEdit();
}

void TdvStringGrid::Clear()
{
    {
        // Painting stays off while the cells are cleared and the grid shrinks, and it comes back
        // when this block ends. Fixed cells keep their texts.
        TUpdatesSuspended suspended(this);
        for (int row = m_fixedRows; row < m_rowCount; ++row)
            for (int col = m_fixedCols; col < m_colCount; ++col)
                m_cells[row][col].Text.clear();
        m_col = m_fixedCols;
        m_row = m_fixedRows;
        // The grid is cut to its fixed rows plus one blank row, and the current cell becomes the
        // first non-fixed cell.
        SetRowCount(m_fixedRows + 1);
        RefreshCells();
        UpdateEdit();
    }
    viewport()->update();
}

// --- Snapshot -----------------------------------------------------------------------------------

void TdvStringGrid::SaveOriginal()
{
    // The snapshot stores every row, fixed rows included, and the row count.
    m_original.resize(m_rowCount);
    for (int row = 0; row < m_rowCount; ++row)
        m_original[row] = Rows(row);
    m_originalRowCount = m_rowCount;
}

QString TdvStringGrid::GetOriginalCell(int ACol, int ARow) const
{
    // The column is checked against the current column count, and value() gives an empty string
    // past the end of a snapshot row.
    if (ARow < 0 || ARow >= m_originalRowCount || ACol < 0 || ACol >= m_colCount)
        return {};
    return m_original.at(ARow).value(ACol);
}

bool TdvStringGrid::IsModified() const
{
    // A different row count counts as a change. Otherwise each row is compared as one line-joined
    // text, so a different column count also differs.
    if (m_rowCount != m_originalRowCount)
        return true;
    for (int row = 0; row < m_rowCount; ++row)
        if (Rows(row).join(u'\n') != m_original.at(row).join(u'\n'))
            return true;
    return false;
}

bool TdvStringGrid::IsCellChanged(int ACol, int ARow) const
{
    const QString current = Cells(ACol, ARow);
    QString original;
    // A cell outside the snapshot is compared against empty text, so a new blank cell does not
    // count as changed.
    if (ARow >= 0 && ARow < m_originalRowCount && ACol >= 0 && ACol < m_original.at(ARow).size())
        original = m_original.at(ARow).at(ACol);
    return current != original;
}

bool TdvStringGrid::IsCellEmpty(int ACol, int ARow) const
{
    return IsBlankText(Cells(ACol, ARow));
}
