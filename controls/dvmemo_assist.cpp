// The completion popup and RunCodeAssist, the editor's side of code completion.
#include "dvmemo.h"

#include "dvdisplay.h"
#include "dvimages.h"

#include "core/dsqlserver.h"
#include "core/dvcodeassist.h"
#include "core/dvoptions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSizeGrip>
#include <QWheelEvent>

#include <memory>

namespace {

// Builds a separate key event with the same type, key, modifiers, text, auto-repeat flag and
// count, so the prefix box or the editor gets its own event object rather than the one the popup
// is still handling.
QKeyEvent CopyOf(const QKeyEvent *e)
{
    return QKeyEvent(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(),
                     ushort(e->count()));
}

// Both the main Return key and the keypad Enter count as Enter.
bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The sizing corner of the popup: dragging it resizes the popup (never below its minimum).
class TSizeCorner : public QWidget
{
public:
    // A square of the style's size-grip extent, at least 12 pixels a side; the popup's resizeEvent
    // places it in its bottom-right corner.
    explicit TSizeCorner(QWidget *popup)
        : QWidget(popup)
        , m_popup(popup)
    {
        setObjectName(QStringLiteral("SizeCorner"));
        setCursor(Qt::SizeFDiagCursor);
        const int extent = style()->pixelMetric(QStyle::PM_SizeGripSize, nullptr, this);
        resize(qMax(extent, 12), qMax(extent, 12));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionSizeGrip option;
        option.initFrom(this);
        option.corner = Qt::BottomRightCorner;
        style()->drawControl(QStyle::CE_SizeGrip, &option, &painter, this);
    }
    // Only the left button starts a drag; the pointer and the popup's size at that moment are the
    // base of every later move.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_start = Anchor(e);
        m_size = m_popup->size();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_dragging)
            return;
        const QPoint delta = Anchor(e) - m_start;
        // New size = size at press + pointer movement, never below the popup's minimum. Example:
        // 256x150 dragged by (-100, -80) gives 156x70, which expandedTo raises to the 200x100
        // minimum the popup sets.
        m_popup->resize((m_size + QSize(delta.x(), delta.y())).expandedTo(m_popup->minimumSize()));
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

private:
    // The pointer in the coordinates of the popup's parent, which stay put while it resizes.
    QPoint Anchor(const QMouseEvent *e) const
    {
        return mapTo(m_popup->parentWidget(), e->position().toPoint());
    }

    QWidget *m_popup;
    QPoint m_start;
    QSize m_size;
    bool m_dragging = false;
};

} // namespace

TdvCodeAssist::TdvCodeAssist(TdvMemo *Editor, int CaretY, int CaretX, QWidget *Form)
    : QTreeWidget(Form)
    , Editor(Editor)
{
    setObjectName(QStringLiteral("CodeAssist"));
    // A raised frame and a sizing corner, so that the user can resize the popup.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setMinimumSize(200, 100);
    setFont(DisplayFont(QStringLiteral("ＭＳ ゴシック"), 10));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);

    PrefixEdit = new QLineEdit(this);
    PrefixEdit->setObjectName(QStringLiteral("PrefixEdit"));
    PrefixEdit->hide();
    m_grip = new TSizeCorner(this);

    // Size and place: under the caret line; kept inside the editor's right edge (then 150
    // high), and above the caret line when the host has no room below it.
    int width = Editor->AssistSize.Width;
    // Shrinking to the editor's width comes first, then the shift left. Example: editor 600 wide,
    // CaretX 450, width 256: 450 + 256 > 570, so left becomes 450 - 136 = 314 and height becomes
    // 150.
    int height = Editor->AssistSize.Height;
    const int editorWidth = Editor->width();
    int left = CaretX;
    int top = CaretY + Editor->LineHeight();
    if (width > editorWidth)
        width = editorWidth;
    if (left + width > editorWidth - 30) {
        left -= left + width - (editorWidth - 30);
        height = 150;
    }
    // A popup as wide as the editor can be shifted past the left edge; it is put back at 0 and
    // widened to the 200-pixel minimum if needed.
    left = qMax(0, left);
    width = qMax(width, minimumWidth());
    // The caret coordinates are the editor's pixels, but the popup is a child of Form, so the
    // editor's top-left in Form's coordinates is added to every position.
    const QPoint origin = Form->mapFromGlobal(Editor->mapToGlobal(QPoint(0, 0)));
    // Flips above only when the bottom would leave Form and there is room above. Example: origin.y
    // 40, CaretY 300, line height 16, height 150, Form 450 high: 40 + 316 + 150 > 450 and 40 + 300
    // - 150 >= 0, so top becomes 150 and the popup ends at the caret line's top.
    if (origin.y() + top + height > Form->height() && origin.y() + CaretY - height >= 0)
        top = CaretY - height;
    setGeometry(origin.x() + left, origin.y() + top, width, height);

    // A double click accepts with no key, so nothing is typed after the name.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { Accept(nullptr); });
    // Each scroll action of the user shows 6 more (the wheel has its own count).
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (!m_inWheel)
            ShowMore(6);
    });
    // Stays hidden until RunCodeAssist shows it; a popup whose only candidate is accepted at once
    // is never shown.
    hide();
}

TdvCodeAssist::~TdvCodeAssist() = default;

bool TdvCodeAssist::IsOpen() const
{
    // Open means the editor still exists and still holds this very popup; after CloseCodeAssist
    // frees it, the handlers stop early.
    return Editor && Editor->CodeAssistPopup() == this;
}

void TdvCodeAssist::SetColumns(const QString &NameTitle, const QString &KindTitle)
{
    setColumnCount(2);
    setHeaderLabels({NameTitle, KindTitle});
    if (Editor) {
        header()->resizeSection(0, Editor->AssistSize.ColumnWidths[0]);
        header()->resizeSection(1, Editor->AssistSize.ColumnWidths[1]);
    }
}

void TdvCodeAssist::SetPrefix(const QString &Text)
{
    PrefixEdit->setText(Text);
    PrefixEdit->setCursorPosition(int(Text.size()));
}

void TdvCodeAssist::Filter()
{
    // Filter also runs before the popup is shown, when taking the focus would be wrong.
    if (isVisible())
        setFocus();
    ShownNames.clear();
    ShownKinds.clear();
    ShownImages.clear();
    clear();
    const QString prefix = PrefixEdit->text().trimmed();
    // A prefix with blanks at either end is written back trimmed, which also puts the cursor at
    // its end.
    if (prefix != PrefixEdit->text())
        SetPrefix(prefix);
    const QString upper = prefix.toUpper();
    if (upper.isEmpty()) {
        ShownNames = Names;
        ShownKinds = Kinds;
        ShownImages = Images;
        // Kinds and Images may be shorter than Names; padding keeps the at(i) calls in ShowMore
        // within range.
        while (ShownKinds.size() < ShownNames.size())
            ShownKinds << QString();
        while (ShownImages.size() < ShownNames.size())
            ShownImages << -1;
    } else {
        // The upper-case names are made once, as the candidates come.
        m_upperNames.reserve(Names.size());
        // Only missing entries are appended, so the upper-case list matches Names by index only
        // while Names grows by appending.
        while (m_upperNames.size() < Names.size())
            m_upperNames << Names.at(m_upperNames.size()).toUpper();
        for (qsizetype i = 0; i < Names.size(); ++i) {
            // Matching ignores letter case and is by start only. Example: prefix "emp" keeps
            // "Employee" and "EMPNO" but not "DeptEmp".
            if (!m_upperNames.at(i).startsWith(upper))
                continue;
            ShownNames << Names.at(i);
            ShownKinds << Kinds.value(i);
            ShownImages << Images.value(i, -1);
        }
    }
    // Only the first FirstPage matches become items; keys, the wheel and the scroll bar add the
    // rest later.
    ShowMore(FirstPage);
    if (QTreeWidgetItem *first = topLevelItem(0)) {
        setCurrentItem(first);
        first->setSelected(true);
    }
}

void TdvCodeAssist::ShowMore(int count)
{
    const int from = topLevelItemCount();
    // Items are made for the shown candidates from the current item count on, never past the last
    // one; a negative count adds nothing. Example: 250 shown, 100 items, count 8 makes items 100
    // to 107.
    const int to = int(qMin<qsizetype>(ShownNames.size(), qsizetype(from) + qMax(0, count)));
    if (from >= to)
        return;
    QList<QTreeWidgetItem *> items;
    items.reserve(to - from);
    for (int i = from; i < to; ++i) {
        auto *item = new QTreeWidgetItem({ShownNames.at(i), ShownKinds.at(i)});
        const int image = ShownImages.at(i);
        // A negative image index means no icon; others index the main image list.
        if (image >= 0)
            item->setIcon(0, imgMain().icon(image));
        items << item;
    }
    addTopLevelItems(items);
}

void TdvCodeAssist::Accept(const QKeyEvent *key)
{
    const QPointer<TdvMemo> editor = Editor;
    if (!IsOpen())
        return;
    QTreeWidgetItem *item = currentItem();
    // A current item that is not selected only closes the popup without replacing anything.
    if (item && item->isSelected()) {
        // The whole prefix goes, also the part behind the caret.
        const QString prefix = PrefixEdit->text();
        const int cursor = PrefixEdit->cursorPosition();
        // Lengths are given in code points (toUcs4), so a character outside the Basic Multilingual
        // Plane counts once, not as two UTF-16 units. Example: prefix "empno" with the cursor
        // after "emp" removes 3 before and 2 after the caret.
        editor->ReplaceAroundCaret(int(prefix.left(cursor).toUcs4().size()),
                                   int(prefix.mid(cursor).toUcs4().size()), item->text(0));
    }
    editor->CloseCodeAssist();
    // Enter is consumed; any other accepting key (Tab, blank, "%", ",", ".", ";") is typed into
    // the editor behind the name, so "." after a table name goes on with its columns.
    if (key && !IsEnter(key->key()) && editor) {
        QKeyEvent typed = CopyOf(key);
        editor->SendMirroredEvent(&typed);
    }
}

void TdvCodeAssist::ToPrefix(const QKeyEvent *e)
{
    // A key the prefix box does not take comes back to the popup as its parent: it ends here
    // instead of going round again.
    if (m_toPrefix)
        return;
    m_toPrefix = true;
    // A copy goes to the line edit, so the original event keeps the accept state the popup gave
    // it.
    QKeyEvent copy = CopyOf(e);
    QCoreApplication::sendEvent(PrefixEdit, &copy);
    m_toPrefix = false;
}

void TdvCodeAssist::Mirror(const QKeyEvent *e)
{
    if (!IsOpen())
        return;
    QKeyEvent copy = CopyOf(e);
    // The editor gets the same key, so its text keeps pace with the prefix box and the prefix
    // stays the text around the caret.
    Editor->SendMirroredEvent(&copy);
}

void TdvCodeAssist::CloseAndForward(const QKeyEvent *e)
{
    const QPointer<TdvMemo> editor = Editor;
    // Used when the key would move the caret out of the prefix (Backspace or Left at its start,
    // Right at its end); the editor then handles the key itself.
    if (!editor)
        return;
    editor->CloseCodeAssist();
    QKeyEvent copy = CopyOf(e);
    editor->SendMirroredEvent(&copy);
}

bool TdvCodeAssist::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Typing belongs to the popup, and so do Ctrl+V, Ctrl+X and Ctrl+Space.
        auto *key = static_cast<QKeyEvent *>(e);
        const Qt::KeyboardModifiers modifiers
            = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier
            || (modifiers == Qt::ControlModifier
                && (key->key() == Qt::Key_V || key->key() == Qt::Key_X
                    || key->key() == Qt::Key_Space))) {
            e->accept();
            return true;
        }
    } else if (e->type() == QEvent::KeyPress) {
        // Tab accepts instead of moving the focus.
        auto *key = static_cast<QKeyEvent *>(e);
        // QWidget::event would use Tab and Backtab to move the focus before keyPressEvent is
        // called, so they are sent to it directly.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTreeWidget::event(e);
}

void TdvCodeAssist::keyPressEvent(QKeyEvent *e)
{
    // Every key is accepted, so none reaches Form through the parent chain.
    e->accept();
    // While ToPrefix is running, a key that the prefix box did not take comes back here and is
    // dropped.
    if (!IsOpen() || m_toPrefix)
        return;
    const int key = e->key();
    const QString text = e->text();
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    // Only Ctrl, Alt and Meta count; Shift alone is still typing.
    const bool control = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    // Acceptance.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || IsEnter(key)
        || (!control
            && (text == QLatin1String(" ") || text == QLatin1String("%")
                || text == QLatin1String(",") || text == QLatin1String(".")
                || text == QLatin1String(";")))) {
        Accept(e);
        return;
    }
    if (key == Qt::Key_Escape) {
        Editor->CloseCodeAssist();
        return;
    }
    if (control) {
        // Paste and cut go to the editor. The typed prefix no longer stands at the caret
        // then, so the popup closes (an acceptance would replace the wrong text).
        if (modifiers == Qt::ControlModifier && (key == Qt::Key_V || key == Qt::Key_X)) {
            const QPointer<TdvMemo> editor = Editor;
            editor->CloseCodeAssist();
            if (key == Qt::Key_V)
                editor->paste();
            else
                editor->cut();
        }
        // Ctrl+Space and other combinations do nothing here.
        return;
    }
    // The prefix box cursor follows the editor's caret inside the typed word; the keys below
    // decide by it whether the caret would leave the word.
    const int cursor = PrefixEdit->cursorPosition();
    switch (key) {
    case Qt::Key_Backspace:
        // At the start of the prefix, Backspace would delete text before the word, so the popup
        // closes and the editor takes the key.
        if (cursor == 0) {
            CloseAndForward(e);
            return;
        }
        // Order matters: the prefix changes first, the filter runs on the new prefix, and the
        // editor makes the same change last.
        ToPrefix(e);
        Filter();
        Mirror(e);
        return;
    case Qt::Key_Down:
        // One more row is loaded before the move, so Down can step past the last loaded item.
        ShowMore(1);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Up:
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_PageDown:
        ShowMore(8);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_End:
        // Loads every shown candidate, so End reaches the real last one.
        ShowMore(int(ShownNames.size()));
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        // List moves only: the prefix cursor stays with the editor's caret.
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Left:
        if (cursor == 0) {
            CloseAndForward(e);
            return;
        }
        ToPrefix(e);
        Mirror(e);
        return;
    case Qt::Key_Right:
        if (cursor >= PrefixEdit->text().size()) {
            CloseAndForward(e);
            return;
        }
        ToPrefix(e);
        Mirror(e);
        return;
    case Qt::Key_Delete:
        ToPrefix(e);
        Filter();
        Mirror(e);
        return;
    default:
        break;
    }
    ToPrefix(e);
    if (!text.isEmpty() && text.at(0).isPrint())
        Filter();
    Mirror(e);
}

void TdvCodeAssist::inputMethodEvent(QInputMethodEvent *e)
{
    e->accept();
    if (!IsOpen())
        return;
    // The prefix box gets a clone; only a committed string refilters, while preedit updates just
    // pass through.
    const std::unique_ptr<QInputMethodEvent> forPrefix(e->clone());
    QCoreApplication::sendEvent(PrefixEdit, forPrefix.get());
    if (!e->commitString().isEmpty())
        Filter();
    // The editor gets its own clone only while the popup is still open.
    if (IsOpen()) {
        const std::unique_ptr<QInputMethodEvent> forEditor(e->clone());
        Editor->SendMirroredEvent(forEditor.get());
    }
}

QVariant TdvCodeAssist::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method's window goes where the text appears: at the editor's caret.
    if (Editor && (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)) {
        QRect caret = static_cast<const QWidget *>(Editor.data())->inputMethodQuery(query).toRect();
        // The editor's caret rectangle is moved into the popup's coordinates through global
        // coordinates.
        caret.moveTopLeft(mapFromGlobal(Editor->mapToGlobal(caret.topLeft())));
        return caret;
    }
    return QTreeWidget::inputMethodQuery(query);
}

void TdvCodeAssist::focusOutEvent(QFocusEvent *e)
{
    QTreeWidget::focusOutEvent(e);
    // Nothing happens while the popup is disabled or closed, or when a popup menu takes the focus.
    if (!isEnabled() || !IsOpen() || e->reason() == Qt::PopupFocusReason)
        return;
    QWidget *focus = QApplication::focusWidget();
    // Focus going to the editor, or staying in the popup for a reason other than window
    // deactivation, keeps the popup open; focus going anywhere else reaches PopupFocusLost.
    if (focus == Editor || (focus == this && e->reason() != Qt::ActiveWindowFocusReason))
        return;
    Editor->PopupFocusLost();
}

void TdvCodeAssist::wheelEvent(QWheelEvent *e)
{
    // Eight rows are loaded before the wheel scrolls, so it has rows to scroll into.
    ShowMore(8);
    m_inWheel = true;
    QTreeWidget::wheelEvent(e);
    m_inWheel = false;
}

void TdvCodeAssist::resizeEvent(QResizeEvent *e)
{
    QTreeWidget::resizeEvent(e);
    const QSize grip = m_grip->size();
    const QRect area = contentsRect();
    // QRect right() and bottom() are inclusive, hence the +1. Example: contents 0 to 255 wide and
    // a 16-pixel grip give x = 240, covering 240 to 255; raise keeps it above the viewport.
    m_grip->setGeometry(area.right() - grip.width() + 1, area.bottom() - grip.height() + 1,
                        grip.width(), grip.height());
    m_grip->raise();
}

// --- RunCodeAssist -----------------------------------------------------------------------

void RunCodeAssist(TdvMemo *Editor, QWidget *Host, TdvSQLQuery *Query, int CaretY, int CaretX,
                   int ServerVersion, const QString &DefaultSchema, const QString &Database)
{
    if (!AppOption.CodeAssist || !Editor || !Query || Editor->CodeAssistPopup())
        return;
    // The catalog lookup can process events (Escape ends it), so the editor may be gone
    // afterwards; the guarded pointer shows that.
    const QPointer<TdvMemo> editor(Editor);
    QString word;
    Editor->GetWordBeforeCaret(word);
    TCodeAssistContext context;
    context.ServerVersion = ServerVersion;
    context.DefaultSchema = DefaultSchema;
    context.Database = Database;
    // The editor text is read only when the lookup asks for it, and is empty once the editor is
    // gone.
    context.EditorText = [editor] {
        return editor ? editor->text() : QString();
    };
    context.Keywords = Editor->ReserveWordList();
    const TCodeAssistResult result = CollectCodeAssist(word, *Query, context);
    // Checked again after the lookup: no candidates, a deleted editor or a popup opened meanwhile
    // ends here without a popup.
    if (result.Candidates.isEmpty() || !editor || editor->CodeAssistPopup())
        return;

    // Without a host, the popup goes into the editor's top-level window.
    QWidget *form = Host ? Host : editor->window();
    auto *popup = new TdvCodeAssist(editor, CaretY, CaretX, form);
    // Registered before filling, so IsOpen is true for the immediate Accept below.
    editor->SetCodeAssistPopup(popup);
    popup->SetColumns(result.NameTitle, result.KindTitle);
    popup->Names.reserve(result.Candidates.size());
    popup->Kinds.reserve(result.Candidates.size());
    popup->Images.reserve(result.Candidates.size());
    for (const TCodeAssistCandidate &candidate : result.Candidates) {
        popup->Names << candidate.Name;
        popup->Kinds << candidate.Kind;
        popup->Images << candidate.Image;
    }
    // Without PrefixMode the prefix stays empty and every candidate is shown.
    if (result.PrefixMode)
        popup->SetPrefix(result.Prefix);
    popup->Filter();
    // A single candidate is taken at once.
    if (popup->topLevelItemCount() == 1) {
        popup->Accept(nullptr);
        return;
    }
    popup->show();
    popup->raise();
    popup->setFocus(Qt::OtherFocusReason);
    // Filter selected the first item while the popup was still hidden; the selection is set again
    // now that it is shown and focused.
    if (QTreeWidgetItem *first = popup->topLevelItem(0)) {
        popup->setCurrentItem(first);
        first->setSelected(true);
    }
}
