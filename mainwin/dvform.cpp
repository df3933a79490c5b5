/*
 * Implements the base MDI window. The constructor ties the window's lifetime to its owner,
 * installs Ctrl+PageUp/PageDown page switching and keeps the task button's tooltip equal to the
 * title. Descendants build their controls and queries and then call Setup. Setup scans the
 * controls, resolves the browser from the owner, binds every TdvSQLQuery child to that browser's
 * connection and loads the layout. A close first runs CloseQuery (the window's own answer, then
 * the compile question) and only then deletes the frame later. event() routes the custom reload,
 * database-change and code-assist events to virtual operations, and the Qualify methods build name
 * prefixes according to ScriptMode and ScriptOption.
 */
#include "dvform.h"

#include "dvmessages.h"
#include "fmain.h"
#include "fobject.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

TdvForm::TdvForm(QObject *owner)
    : QWidget(nullptr)
    , m_owner(owner)
{
    // Delete-on-close stays off because DoClose removes the MDI frame itself, and only after
    // CloseQuery agreed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // An object list window keeps its own list of owned windows. When the owner is another
    // TdvForm, this window is deleted with it, together with its MDI frame when it has one, so no
    // empty sub-window is left behind.
    if (auto *browser = qobject_cast<TfrmObject *>(owner))
        browser->AddOwnedWindow(this);
    else if (auto *form = qobject_cast<TdvForm *>(owner))
        connect(form, &QObject::destroyed, this, [this] {
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                delete frame;
            else
                delete this;
        });

    // The WidgetWithChildrenShortcut context lets the keys work while a child control such as an
    // editor has focus; FormKeyDown handles the same keys when they arrive as a key press.
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { SwitchPage(-1); });
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { SwitchPage(1); });

    // The tooltip carries the full title, while the caption text is cut by TaskCaptionText.
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &title) {
        if (m_taskButton)
            m_taskButton->setToolTip(title);
    });
    // When this window's sub-window becomes active, Activate syncs the main window's database
    // combo and checks the task button.
    if (frmMain && frmMain->mdiArea)
        connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow *frame) {
                    if (frame && frame->widget() == this)
                        Activate();
                });
}

TdvForm::~TdvForm()
{
    // The task-bar button goes with the window.
    if (frmMain && m_taskButton)
        frmMain->RemoveTaskButton(this);
    // m_menu is a QPointer, so a menu already destroyed gives null and the delete does nothing.
    delete m_menu.data();
}

// The order matters. InitControls finds PageControl, and SetBrowser binds the queries that the
// descendant has already created. LoadLayout runs last, once the browser is known.
void TdvForm::Setup()
{
    ScriptMode = false;
    PageControl = nullptr;
    InitControls();
    SetBrowser(BrowserOf(m_owner.data()));
    LoadLayout();
}

TfrmObject *TdvForm::BrowserOf(QObject *owner)
{
    if (auto *object = qobject_cast<TfrmObject *>(owner))
        return object;
    if (qobject_cast<TfrmMain *>(owner))
        return frmMain ? frmMain->CurrentObjectForm() : nullptr;
    if (auto *form = qobject_cast<TdvForm *>(owner))
        return form->Browser();
    return nullptr;
}

void TdvForm::SetBrowser(TfrmObject *browser)
{
    // The same browser returns early, so the queries are not closed and rebound for nothing.
    if (browser == m_browser)
        return;
    m_browser = browser;
    if (m_browser)
        BindQueries();
}

void TdvForm::BindQueries()
{
    if (!m_browser || !m_browser->DataModule)
        return;
    // Each query is closed before it is switched, so no open result stays on the previous
    // connection.
    for (TdvSQLQuery *query : findChildren<TdvSQLQuery *>()) {
        query->close();
        query->setConnection(m_browser->DataModule->Connection);
    }
}

void TdvForm::InitControls()
{
    for (QWidget *child : findChildren<QWidget *>()) {
        // The SQL editor control takes the display options; plain text boxes keep their
        // own font.
        if (child->inherits("TdvMemo"))
            ApplyDisplaySettings(child);
        // With AppOption.UserLowerName set, line edits and combo boxes that expose a CharCase
        // property get it set to 0.
        if (AppOption.UserLowerName
            && (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child))
            && child->property("CharCase").isValid())
            child->setProperty("CharCase", 0);
        // The first tab widget in findChildren order becomes the page control that SwitchPage
        // uses.
        if (!PageControl)
            if (auto *pages = qobject_cast<QTabWidget *>(child))
                PageControl = pages;
    }
}

void TdvForm::SetImageIndex(uint8_t code)
{
    // An unchanged code skips rebuilding the icons.
    if (code == m_imageIndex)
        return;
    m_imageIndex = code;
    UpdateIcon(code);
}

void TdvForm::UpdateIcon(uint8_t code)
{
    // The same image goes to the widget, its MDI frame when it has one, and the task button, so
    // all three stay in step.
    setWindowIcon(TfrmMain::imgMain(code));
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->setWindowIcon(windowIcon());
    if (m_taskButton)
        m_taskButton->setIcon(TfrmMain::imgMain(code));
}

void TdvForm::SetIsNew(bool value)
{
    m_isNew = value;
    // The descendant's own update runs before StateChanged reaches the listeners.
    ChangedIsNew();
    emit StateChanged();
}

void TdvForm::CreateTaskButton()
{
    // At most one task button; without a main window there is none.
    if (m_taskButton || !frmMain)
        return;
    m_taskButton = frmMain->AddTaskButton(this, QString(), m_imageIndex, windowTitle());
}

QString TdvForm::AnsiLeft(const QString &text, int bytes)
{
    // Counts bytes while walking the text. A surrogate pair counts as 2 bytes and advances 2
    // positions. Example with bytes 4, where AnsiCharBytes gives 1 for ASCII and 2 for a kanji:
    // "ab" then one kanji use 4 bytes, and a second kanji would make 6, so the result is "ab" plus
    // the first kanji.
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size()
                          && text.at(end + 1).isLowSurrogate();
        const int size = pair ? 2 : AnsiCharBytes(text.at(end));
        // The loop stops before the character that would overflow, so a two-byte character is
        // never split; with bytes 0 the result is empty.
        if (used + size > bytes)
            break;
        used += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString TdvForm::TaskCaptionText(const QString &text)
{
    const QString cut = AnsiLeft(text, 12);
    // The ellipsis is added only when characters were cut, which is checked by length. A 14-letter
    // ASCII caption becomes its first 12 letters plus "…".
    return cut.size() == text.size() ? text : cut + QStringLiteral("…");
}

void TdvForm::SetTaskCaption(const QString &text)
{
    if (m_taskButton)
        m_taskButton->setText(TaskCaptionText(text));
}

void TdvForm::TaskButtonClick()
{
    // Without a main window, the plain widget is shown instead.
    if (frmMain)
        frmMain->ShowMdiChild(this);
    else
        show();
}

bool TdvForm::FormKeyDown(QKeyEvent *event)
{
    // Only Ctrl combinations are handled; any other key returns false and goes to the base
    // handler.
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_PageUp)
        SwitchPage(-1);
    else if (event->key() == Qt::Key_PageDown)
        SwitchPage(1);
    else
        return false;
    // Accepted, so the key does not travel on to parent widgets.
    event->accept();
    return true;
}

void TdvForm::SwitchPage(int step)
{
    // Nothing happens without a page control or with a single page.
    if (!PageControl || PageControl->count() <= 1)
        return;
    // With focus moved to the tab widget first, keyboard focus is not left inside the page being
    // left.
    PageControl->setFocus();
    // Clamped, with no wrap: with three pages, step +1 from index 2 stays at 2, and step -1 from 0
    // stays at 0.
    const int index = qBound(0, PageControl->currentIndex() + step, PageControl->count() - 1);
    PageControl->setCurrentIndex(index);
}

void TdvForm::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event))
        QWidget::keyPressEvent(event);
}

// Outside script mode the name is always prefixed. In script mode, ScriptOption.Schema decides: 0
// always prefixes; 1 omits the prefix for the browser's default schema; 2 omits it when the name
// equals the reference; any other value omits it. The one-argument QualifySchema passes the name
// as its own reference, so under option 2 it always gives an empty prefix.
QString TdvForm::QualifySchemaFor(const QString &name, const QString &reference) const
{
    const auto qualified = [&] {
        // A blank or all-space name gives no prefix at all, so no lone dot appears.
        return name.trimmed().isEmpty() ? QString() : BracketName(name) + u'.';
    };
    if (!ScriptMode)
        return qualified();
    switch (ScriptOption.Schema) {
    case 0:
        return qualified();
    case 1:
        // Without a browser there is no default schema to compare, so the name is qualified.
        if (m_browser && name.trimmed() == m_browser->GetDefaultSchema())
            return QString();
        return qualified();
    case 2:
        return name.trimmed() == reference.trimmed() ? QString() : qualified();
    default:
        return QString();
    }
}

// Works the same way as QualifySchemaFor, but reads ScriptOption.Database, and option 1 compares
// the name with the connection's current database.
QString TdvForm::QualifyDatabaseFor(const QString &name, const QString &reference) const
{
    const auto qualified = [&] {
        return name.trimmed().isEmpty() ? QString() : BracketName(name) + u'.';
    };
    if (!ScriptMode)
        return qualified();
    switch (ScriptOption.Database) {
    case 0:
        return qualified();
    case 1:
        if (m_browser && m_browser->DataModule
            && name.trimmed() == m_browser->DataModule->GetDataBase())
            return QString();
        return qualified();
    case 2:
        return name.trimmed() == reference.trimmed() ? QString() : qualified();
    default:
        return QString();
    }
}

bool TdvForm::CloseQuery()
{
    // The compile question is still asked for a changed window even when OnCloseQuery refused. No
    // keeps the result and closes, discarding the edits. Cancel keeps the window open. Yes
    // compiles, and the window stays open if Changed is still set afterwards.
    bool result = OnCloseQuery();
    if (m_changed) {
        const int answer
            = ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                             MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            result = false;
        } else if (answer == IDYES) {
            // A failed compile keeps the window open with its edits; its error is shown here,
            // since the close must not go on after it.
            try {
                Compile(this);
            } catch (const std::exception &e) {
                ShowExceptionMessage(e);
                result = false;
            }
            if (m_changed)
                result = false;
        }
    }
    // The layout is saved only when the close really goes ahead.
    if (result)
        SaveLayout();
    return result;
}

void TdvForm::Activate()
{
    if (m_browser && m_browser->DataModule && frmMain) {
        TdmSQLServer *dm = m_browser->DataModule;
        // Builds "user @ host.database" from the trimmed connection values. findText with
        // MatchFixedString compares without case. A caption that is not in the list gives -1,
        // which clears the combo's selection.
        const QString caption = dm->GetUserName().trimmed() + QStringLiteral(" @ ")
                                + dm->GetHostName().trimmed() + u'.' + dm->GetDataBase().trimmed();
        QComboBox *combo = frmMain->cmbDBName;
        // Blocks the combo's signals so that this programmatic change does not run the handlers
        // for a user's choice.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->findText(caption, Qt::MatchFixedString));
    }
    if (m_taskButton)
        m_taskButton->setChecked(true);
}

void TdvForm::DoClose()
{
    // deleteLater, since this runs inside the close event; deleting at once would destroy objects
    // that the event's call chain is still using.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->deleteLater();
    else
        deleteLater();
}

void TdvForm::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    DoClose();
}

bool TdvForm::event(QEvent *event)
{
    // Custom program events go to the virtual operations; code assist reports the accepted flag
    // that WMCodeAssist leaves on the event.
    if (event->type() == WM_RELOAD) {
        Reload(this);
        return true;
    }
    if (event->type() == WM_DBCHANGE) {
        DBChange(this);
        return true;
    }
    if (event->type() == WM_CODEASSIST) {
        WMCodeAssist(static_cast<TCodeAssistEvent *>(event));
        return event->isAccepted();
    }
    return QWidget::event(event);
}

void TdvForm::RunCodeAssistFor(TCodeAssistEvent *event, TdvMemo *editor, TdvSQLQuery *query,
                               const QString &database)
{
    // Accepted first, so the event counts as handled even when no connection is there and no
    // completion runs.
    event->accept();
    if (!m_browser || !m_browser->DataModule)
        return;
    // An empty database falls back to the connection's current one.
    RunCodeAssist(editor, this, query, event->CaretY, event->CaretX, m_browser->ServerVersion,
                  m_browser->GetDefaultSchema(),
                  database.isEmpty() ? m_browser->DataModule->GetDataBase() : database);
}

// --- Parts of the MDI windows ------------------------------------------------------------------

QWidget *TdvForm::Frame()
{
    // Once the window is placed in the MDI area, its parent is the sub-window; before that, the
    // widget stands for itself.
    return parentWidget() ? parentWidget() : this;
}

void TdvForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    // An icon set before the window had its frame reaches the frame's title bar here.
    if (!windowIcon().isNull())
        frame->setWindowIcon(windowIcon());
    QStyle *style = frame->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    // The frame adds a border on each side and, in height, the title bar plus one bottom border.
    // Example: client 600x400, border 4, title 22 gives 608x426.
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvForm::ShowInFront()
{
    if (!frmMain) {
        show();
        return;
    }
    frmMain->ShowMdiChild(this);
    // The cascade may place the window partly outside the work space: it is moved in.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        const QRect area = frmMain->mdiArea->viewport()->rect();
        const QRect place = frame->geometry();
        // Each coordinate is clamped into the work space. Example: area 800 wide, frame 300 wide
        // at x 600, so min(600, 500) gives 500. A frame wider than the area gives a negative
        // value, which becomes 0, so the left edge and title stay visible.
        frame->move(qMax(0, qMin(place.x(), area.width() - place.width())),
                    qMax(0, qMin(place.y(), area.height() - place.height())));
    }
}

// Immediate delete, used by OpenUnique when start throws, for a window that was never shown.
void TdvForm::Discard()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QString TdvForm::LayoutKey(const QString &key)
{
    // The fixed registry path of the GUI layouts, with the key appended.
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void TdvForm::LoadFrameSize()
{
    QWidget *frame = Frame();
    // A maximized or minimized frame is skipped, so its geometry is never stored or applied as the
    // normal size; reads default to the current size. The caller must have the layout key open.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    frame->resize(width, height);
}

void TdvForm::SaveFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
}

void TdvForm::LoadFrameLayout(const QString &key)
{
    // When the key cannot be opened, nothing is read. Each successful OpenKey is paired with
    // CloseKey.
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    LoadFrameSize();
    AppRegistry->CloseKey();
}

void TdvForm::SaveFrameLayout(const QString &key)
{
    // When the key cannot be opened, nothing is written.
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    SaveFrameSize();
    AppRegistry->CloseKey();
}

void TdvForm::MergeMenu(QMenu *menu)
{
    // Remembered even without a main window, so the destructor still frees the menu.
    m_menu = menu;
    if (!frmMain)
        return;
    QMenuBar *bar = frmMain->menuBar();
    QAction *before = nullptr;
    // Inserted before the View menu when one named mnuView exists; with a null position the menu
    // goes to the end of the bar.
    if (QMenu *view = bar->findChild<QMenu *>(QStringLiteral("mnuView")))
        before = view->menuAction();
    bar->insertMenu(before, menu);
    menu->menuAction()->setVisible(false);
    // The menu is shown only while this window's sub-window is active. The menu is the
    // connection's context, so the connection ends when the menu is destroyed.
    connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, menu,
            [this, menu](QMdiSubWindow *frame) {
                menu->menuAction()->setVisible(frame && frame->widget() == this);
            });
}

void TdvForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_shown limits the width fixing and FirstShow to the first show, which comes after the base
    // handler so the window already has its size.
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
    FirstShow();
}

QToolBar *TdvForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QToolButton *TdvForm::AddCommandButton(QToolBar *bar, const char *name, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    if (action)
        button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    // Every button is recorded, so showEvent can give it the fixed width.
    CommandButtons << button;
    return button;
}

QToolButton *TdvForm::AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                       const QString &hint, int image)
{
    // Without an action, text, tips and icon are set directly, and the caller must connect the
    // click itself.
    QToolButton *button = AddCommandButton(bar, name, nullptr);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    return button;
}

QWidget *TdvForm::LabelledBox(QWidget *parent, const QString &caption, QComboBox *combo)
{
    auto *panel = new QWidget(parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    if (!caption.isEmpty())
        row->addWidget(new QLabel(caption, panel));
    // The combo is reparented into the panel; the label is left out when the caption is empty.
    combo->setParent(panel);
    row->addWidget(combo);
    return panel;
}

TdvSQLQuery *TdvForm::CreateQuery(const char *name)
{
    // Created as a child of the form, so BindQueries finds it; it must exist before Setup runs.
    auto *query = new TdvSQLQuery(this);
    query->setObjectName(QString::fromLatin1(name));
    return query;
}
