/*
 * Backs the history commands of SQL editing windows and the modal history list, all over the
 * shared SQLHistory. The free functions move an index that the caller keeps and load the entry at
 * that index into a TdvMemo through ReadSQLHistoryEntry; SQLHistoryChoose opens TfrmSQLLog through
 * Execute and adopts the row it returns. The dialog shows one list item per SQLHistory entry and
 * previews the current row in a read-only editor. Delete and move change the list and SQLHistory
 * together, because a row number is also a history index. A find stores its result in a custom
 * item role, which the delegate draws in blue, and the dialog's size is kept in the registry
 * between showings.
 */
#include "fsqllog.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "core/dvsqlhistory.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Registry key under which LoadLayout and SaveLayout keep the dialog's width and height; both open
// it with creation allowed.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\SQLLOG");
// Bool item data written by btnFindClick and read by the delegate and IsMarked; an item no find
// has touched reads as false.
constexpr int kMarkRole = Qt::UserRole + 1;

// Items 16 pixels high, marked ones in blue, the text 2 pixels in from the corner.
class TSQLLogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws background, selection and focus with the text blanked out, and then the text
    // is drawn here, so its colour can follow the find mark.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // Without clearing, drawControl would paint the text a second time under the custom one.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        // A marked item stays blue even on a selected row; an unmarked one uses the
        // highlighted-text colour only while selected.
        if (index.data(kMarkRole).toBool())
            painter->setPen(QColor(Qt::blue));
        else
            painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Inset 2 pixels left, top and right, with text elided at the right to fit: a 200-pixel
        // row elides at 196 pixels.
        painter->drawText(opt.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, opt.rect.width() - 4));
        // Restores the pen so the next item starts from the painter's original state.
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The width comes from the base class and only the height is overridden; because the list
        // uses uniform item sizes, one hint serves every row.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Room for the glyphs of a fallback font (Japanese text) below the 2-pixel inset.
        size.setHeight(std::max(16, option.fontMetrics.lineSpacing() + 6));
        return size;
    }
};

} // namespace

namespace {

// The editor as a freshly loaded text shows it.
void ResetEditor(TdvMemo *editor)
{
    // Clearing the modified flag and the undo buffer makes the loaded text count as unchanged, and
    // undo cannot step back into the previous entry.
    editor->setModified(false);
    editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor->setCursorPosition(0, 0);
    editor->ensureLineVisible(0);
}

} // namespace

void LoadSQLHistoryInto(TdvMemo *editor, int index)
{
    TWaitCursor wait;
    QStringList lines;
    ReadSQLHistoryEntry(index, lines); // an entry that cannot be read leaves the editor empty
    editor->setText(lines.join(u'\n'));
    ResetEditor(editor);
}

bool SQLHistoryPrevious(TdvMemo *editor, int &historyIndex)
{
    // Stops at the oldest index: with 3 entries, index 2 returns false and leaves the editor
    // untouched. With an empty history, -1 >= -1 refuses at once. From -1 the first step loads
    // entry 0.
    if (historyIndex >= int(SQLHistory.size()) - 1)
        return false;
    ++historyIndex;
    LoadSQLHistoryInto(editor, historyIndex);
    return true;
}

bool SQLHistoryNext(TdvMemo *editor, int &historyIndex)
{
    // From 0 the index becomes -1 and the editor is emptied; at -1 it stays -1 and the editor is
    // emptied again. Returns true in every case.
    if (historyIndex >= 0)
        --historyIndex;
    if (historyIndex < 0) {
        editor->clear();
        ResetEditor(editor);
    } else {
        LoadSQLHistoryInto(editor, historyIndex);
    }
    return true;
}

bool SQLHistoryChoose(QWidget *form, TdvMemo *editor, int &historyIndex)
{
    // -1 means the dialog was closed without a choice, and the caller's place is left unchanged.
    const int index = TfrmSQLLog::Execute(form);
    if (index < 0)
        return false;
    historyIndex = index;
    LoadSQLHistoryInto(editor, index);
    return true;
}

int TfrmSQLLog::Execute(QWidget *form)
{
    TfrmSQLLog dialog(form);
    ExecModalDialog(dialog);
    // The result is read while the dialog still exists, before its size is stored and the stack
    // object goes away.
    const int result = dialog.Result();
    dialog.SaveLayout();
    return result;
}

TfrmSQLLog::TfrmSQLLog(QWidget *form)
    : QDialog(form)
{
    setObjectName(QStringLiteral("frmSQLLog"));
    setWindowTitle(QStringLiteral("SQL 一覧"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (form)
        setWindowIcon(form->windowIcon());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setIconSize(QSize(16, 16));
    tolCmd->setMovable(false);
    // Captioned buttons show their text beside the icon, the others only the icon. No button takes
    // focus, so keyboard focus stays in the list, where the event filter handles Return and
    // Delete.
    const auto button = [this](const char *name, const QString &text, const QString &hint,
                               int image, bool caption) {
        auto *b = new QToolButton(tolCmd);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(TfrmMain::imgMain(image));
        b->setToolButtonStyle(caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        tolCmd->addWidget(b);
        return b;
    };
    btnSelect = button("btnSelect", QStringLiteral("選択(&S)"), QStringLiteral("選択"), 15, true);
    btnExit = button("btnExit", QStringLiteral("終了(&X)"), QStringLiteral("終了"), 42, true);
    tolCmd->addSeparator();
    btnUp = button("btnUp", QString(), QStringLiteral("上に移動"), 35, false);
    btnDown = button("btnDown", QString(), QStringLiteral("下に移動"), 36, false);
    btnDel = button("btnDel", QString(), QStringLiteral("削除"), 41, false);
    tolCmd->addSeparator();
    btnFind = button("btnFind", QString(), QStringLiteral("検索"), 23, false);
    pnlFind = new QWidget(tolCmd);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(2, 0, 2, 0);
    txtFind = new QLineEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    findLayout->addWidget(txtFind);
    // The find box takes what the buttons leave of the bar.
    pnlFind->setMinimumWidth(60);
    pnlFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tolCmd->addWidget(pnlFind);
    layout->addWidget(tolCmd);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    lstSQL = new QListWidget(splSQL);
    lstSQL->setObjectName(QStringLiteral("lstSQL"));
    lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSQL->setItemDelegate(new TSQLLogDelegate(lstSQL));
    // All rows then share one size hint, which the delegate fixes at no less than 16 pixels.
    lstSQL->setUniformItemSizes(true);
    // Routes the list's key presses through eventFilter, which turns Return and Delete into select
    // and delete.
    lstSQL->installEventFilter(this);
    txtSQL = new TdvMemo(splSQL);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->setReadOnly(true);
    ApplyDisplaySettings(txtSQL);
    splSQL->setStretchFactor(0, 1);
    splSQL->setStretchFactor(1, 1);
    layout->addWidget(splSQL, 1);

    connect(btnSelect, &QToolButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnExit, &QToolButton::clicked, this, [this] { btnExitClick(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &QToolButton::clicked, this, [this] { btnDownClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnFind, &QToolButton::clicked, this, [this] { btnFindClick(); });
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { btnFindClick(); });
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The find box takes every letter in upper case.
        if (text != text.toUpper()) {
            // setText moves the caret to the end, so its position is saved and restored to keep
            // typing in place.
            const int cursor = txtFind->cursorPosition();
            txtFind->setText(text.toUpper());
            txtFind->setCursorPosition(cursor);
        }
    });
    connect(lstSQL, &QListWidget::itemClicked, this, [this] { lstSQLClick(); });
    // Reacting to currentRowChanged makes arrow-key navigation update the preview, not only mouse
    // clicks.
    connect(lstSQL, &QListWidget::currentRowChanged, this, [this] { lstSQLClick(); });
    connect(lstSQL, &QListWidget::itemDoubleClicked, this, [this] { btnSelectClick(); });

    // Position: beside the caller's client area; size: as stored.
    resize(560, 420);
    // Places the dialog at the caller's client origin shifted right by one title-bar height:
    // origin (100, 50) with a 30-pixel bar gives (130, 50).
    if (form) {
        const QPoint origin = form->mapToGlobal(QPoint(0, 0));
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        move(origin.x() + caption, origin.y());
    }
    // Runs after the default 560 by 420 resize, so stored values replace it and missing values
    // keep it.
    LoadLayout();

    // Row i holds history entry i; the delete, move and find commands rely on this match.
    for (int i = 0; i < SQLHistory.size(); ++i)
        lstSQL->addItem(ItemText(i));
}

QString TfrmSQLLog::ItemText(int index)
{
    QStringList lines;
    if (!ReadSQLHistoryEntry(index, lines))
        return QString();
    // At most the first 5 lines, joined by single blanks, with tabs turned into blanks, so each
    // entry fits on one list row.
    QString text = lines.mid(0, 5).join(u' ');
    text.replace(u'\t', u' ');
    return text;
}

void TfrmSQLLog::LoadLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    if (!isMaximized() && !isMinimized())
        resize(AppRegistry->ReadIntegerDef(QStringLiteral("Width"), width()),
               AppRegistry->ReadIntegerDef(QStringLiteral("Height"), height()));
    AppRegistry->CloseKey();
}

void TfrmSQLLog::SaveLayout()
{
    // Nothing is stored while the dialog is maximized or minimized, so the stored size stays the
    // normal one.
    if (isMaximized() || isMinimized() || !AppRegistry->OpenKey(kLayoutKey, true))
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
    AppRegistry->CloseKey();
}

void TfrmSQLLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown makes the fixed 78-pixel width of the two captioned buttons apply on the first
    // showing only.
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *b : {btnSelect, btnExit})
        b->setFixedWidth(78);
}

bool TfrmSQLLog::eventFilter(QObject *watched, QEvent *event)
{
    // Return, Enter and Delete are consumed here; every other key and every other watched object
    // goes to the base class.
    if (watched == lstSQL && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSelectClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TfrmSQLLog::Result() const
{
    // Gives -1 unless the select command closed the dialog, however the current row was left.
    return m_chosen ? lstSQL->currentRow() : -1;
}

bool TfrmSQLLog::IsMarked(int row) const
{
    const QListWidgetItem *item = lstSQL->item(row);
    // A row out of range has no item and reads as unmarked.
    return item && item->data(kMarkRole).toBool();
}

void TfrmSQLLog::lstSQLClick()
{
    QStringList lines;
    ReadSQLHistoryEntry(lstSQL->currentRow(), lines);
    txtSQL->setText(lines.join(u'\n'));
    txtSQL->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    txtSQL->setCursorPosition(0, 0);
    txtSQL->ensureLineVisible(0);
}

void TfrmSQLLog::btnSelectClick()
{
    // With no current row the select command does nothing and the dialog stays open.
    if (lstSQL->currentRow() < 0)
        return;
    m_chosen = true;
    accept();
}

void TfrmSQLLog::btnExitClick()
{
    // Clears the current row and the chosen flag so Result gives -1.
    lstSQL->setCurrentRow(-1);
    m_chosen = false;
    reject();
}

void TfrmSQLLog::btnDelClick()
{
    // Walks backwards so that removing a row does not shift rows still to be visited: with rows 1
    // and 3 selected, row 3 goes first and row 1 is still at 1.
    for (int row = lstSQL->count() - 1; row >= 0; --row) {
        if (!lstSQL->item(row)->isSelected())
            continue;
        delete lstSQL->takeItem(row);
        // The bound check keeps removeAt in range when the list has more rows than SQLHistory.
        if (row < SQLHistory.size())
            SQLHistory.removeAt(row);
    }
}

void TfrmSQLLog::Move(int step)
{
    // More than one selected row brings a warning; the bounds check below returns silently when
    // there is no selection or the step leaves the list.
    if (lstSQL->selectedItems().size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    const int row = lstSQL->currentRow();
    const int other = row + step;
    if (lstSQL->selectedItems().size() != 1 || row < 0 || other < 0 || other >= lstSQL->count()
        || other >= SQLHistory.size())
        return;
    // Swaps the entries in SQLHistory and then moves the item, so row numbers keep matching
    // history indexes.
    SQLHistory.swapItemsAt(row, other);
    QListWidgetItem *item = lstSQL->takeItem(row);
    lstSQL->insertItem(other, item);
    // Afterwards the moved item is the only selected row and the current row, so repeated up or
    // down presses keep moving it.
    lstSQL->clearSelection();
    lstSQL->setCurrentRow(other);
    item->setSelected(true);
}

void TfrmSQLLog::btnUpClick()
{
    Move(-1);
}

void TfrmSQLLog::btnDownClick()
{
    Move(1);
}

void TfrmSQLLog::btnFindClick()
{
    const QString sought = txtFind->text();
    // A blank search changes nothing and leaves the marks of the previous find.
    if (sought.trimmed().isEmpty())
        return;
    TWaitCursor wait;
    for (int row = 0; row < lstSQL->count(); ++row) {
        QStringList lines;
        if (!ReadSQLHistoryEntry(row, lines))
            continue; // an entry that cannot be read keeps its mark
        // Both sides are upper-cased, so the match ignores case; it searches the whole entry text,
        // not only the lines the list shows.
        const bool found = lines.join(QStringLiteral("\r\n")).toUpper().contains(sought.toUpper());
        // Each readable entry gets a fresh mark, true or false, replacing the one from any earlier
        // find.
        lstSQL->item(row)->setData(kMarkRole, found);
    }
    // Marks live in item data that the delegate paints, so the viewport is repainted to show the
    // new colours.
    lstSQL->viewport()->update();
}
