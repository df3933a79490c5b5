/*
 * The process monitor window. It builds a toolbar with kill, refresh and exit actions, two
 * checkable view buttons and the connection and database combos, and a vertical splitter with the
 * process list above the input-buffer list. Reload logs the three monitor queries on and reads the
 * monitor's own spid. It then fills the list from the sysprocesses statement that SessionSQL
 * builds, reselects the row that was selected before and shows that row's input buffer. Selecting
 * a row reads its input buffer, except while a reload is running. Kill runs on the object list
 * window's connection and wraps the statement in a commit and an optional transaction restart.
 */
#include "fsession.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The select list and source of the process statement, as the server's own tools write it.
const QString SelectList = QStringLiteral(
    "select  spid                            ,status                          ,logina"
    "me                        ,case when dbid = 0 then db_name(2) else db_name(dbid)"
    " end dbname            ,nt_domain                       ,nt_username            "
    "         ,hostname                        ,program_name                    ,cmd "
    "                       from  master..sysprocesses      where  ");

// The database filter's left side repeats the dbname column's expression, so a process with dbid 0
// is matched against db_name(2), just as it is shown. It begins with "and" because it always
// follows another condition.
const QString DatabaseExpression
    = QStringLiteral("   and  case when dbid = 0 then db_name(2) else db_name(dbid) end ");

} // namespace

const QString TfrmSession::Prefix = QStringLiteral("プロセス情報 - ");

TfrmSession *TfrmSession::Create(TfrmObject *browser, const QString &database)
{
    return OpenMonitor<TfrmSession>(browser, database);
}

// The widgets are built first. The window is then placed in the main window at 728 by 426, and the
// shared setup runs.
TfrmSession::TfrmSession()
    : TdvMonitorForm(Prefix, 124)
{
    CreateControls();
    PlaceInMainWindow(728, 426);
    Setup();
}

void TfrmSession::CreateControls()
{
    setObjectName(QStringLiteral("frmSession"));
    SetHelpContext(this, 40900);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each action takes its icon from the main image list and uses one hint as both tooltip and
    // status tip.
    const auto makeAction
        = [this](const char *name, const QString &caption, const QString &hint, int image) {
              auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
              action->setObjectName(QString::fromLatin1(name));
              action->setToolTip(hint);
              action->setStatusTip(hint);
              return action;
          };
    actKill = makeAction("actKill", QStringLiteral("切断(&D)"),
                         QStringLiteral("選択中のセッションをデータベースより切断します。"), 41);
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"),
                            QStringLiteral("リストの内容を最新の状態に変更します。"), 16);
    actExit
        = makeAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);

    tolCmd = CreateCommandBar();
    btnKill = AddCommandButton(tolCmd, "btnKill", actKill);
    btnRefresh = AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);

    // A nested toolbar holds the two checkable view buttons, which together choose the view that
    // SessionSQL builds.
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setIconSize(QSize(16, 16));
    const auto viewButton = [this](const char *name, const QString &hint, int image) {
        auto *button = new QToolButton(tolOption);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setStatusTip(hint);
        button->setIcon(TfrmMain::imgMain(image));
        button->setCheckable(true);
        button->setAutoRaise(true);
        tolOption->addWidget(button);
        return button;
    };
    btnUser = viewButton("btnUser", QStringLiteral("ユーザープロセスを表示"), 3);
    btnBG = viewButton("btnBG", QStringLiteral("バックグラウンドプロセスを表示"), 5);
    // Only the user view is pressed at start, so the first statement lists the non-background
    // processes.
    btnUser->setChecked(true);
    tolCmd->addWidget(tolOption);

    cmbDBName = new QComboBox(this);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setEditable(false);
    cmbDBName->setFixedWidth(190);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbDBName));
    Cmbdatabase = new QComboBox(this);
    Cmbdatabase->setObjectName(QStringLiteral("Cmbdatabase"));
    Cmbdatabase->setEditable(true);
    Cmbdatabase->setInsertPolicy(QComboBox::NoInsert);
    Cmbdatabase->setFixedWidth(110);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("データベース"), Cmbdatabase));
    // Hands the two combos to the monitor base class's fields.
    ConnectionBox = cmbDBName;
    DatabaseBox = Cmbdatabase;
    layout->addWidget(tolCmd);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    lstSession = new TdvListView(spl1);
    lstSession->setObjectName(QStringLiteral("lstSession"));
    SetupList(lstSession);
    lstSession->setMinimumHeight(30);
    // The eight columns match the eight values of each row: the formatted spid as caption,
    // followed by the seven sub-items that Reload passes to AddItem.
    const struct
    {
        const char *caption;
        int width;
    } columns[]
        = {{"ﾌﾟﾛｾｽID", 70},    {"状態", 70},      {"ユーザー", 90},        {"データベース", 110},
           {"OSユーザー", 90}, {"マシン名", 100}, {"実行プログラム", 120}, {"実行コマンド", 200}};
    for (const auto &column : columns)
        lstSession->AddColumn(QString::fromUtf8(column.caption), column.width);
    // The lower pane shows one item, the selected process's input buffer.
    lstCursor = CreateCursorList(spl1);
    spl1->addWidget(lstSession);
    spl1->addWidget(lstCursor);
    layout->addWidget(spl1, 1);

    // The main-menu entry and the list's context menu both offer only the kill action.
    mnuSession = new QMenu(QStringLiteral("プロセス情報(&O)"), this);
    mnuSession->setObjectName(QStringLiteral("mnuSession"));
    mnuSession->addAction(actKill);
    MergeMenu(mnuSession);
    popSession = new QMenu(this);
    popSession->setObjectName(QStringLiteral("popSession"));
    popSession->addAction(actKill);
    lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstSession, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popSession->popup(lstSession->viewport()->mapToGlobal(pos));
    });

    qrySession = CreateQuery("qrySession");
    qryGetspid = CreateQuery("qryGetspid");
    qryCursor = CreateQuery("qryCursor");

    connect(actKill, &QAction::triggered, this, &TfrmSession::actKillExecute);
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, &TfrmSession::actExitExecute);
    connect(btnUser, &QToolButton::clicked, this, [this] { btnUserClick(btnUser); });
    connect(btnBG, &QToolButton::clicked, this, [this] { btnUserClick(btnBG); });
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    connect(Cmbdatabase, &QComboBox::editTextChanged, this, [this] { CmbdatabaseChange(); });
    // While Reload clears and refills the list, selection changes fire for every step. m_reloading
    // skips the input-buffer read for each of them, and Reload reads it once at its end.
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, [this] {
        actKillUpdate();
        // lstSessionSelectItem: a row that becomes selected shows its input buffer.
        if (!m_reloading && lstSession->Selected())
            ShowInputBuffer();
    });
    // The filter catches the Delete key on the list.
    lstSession->installEventFilter(this);
    actKillUpdate();
}

// The three queries that Reload logs on and disconnects together.
QList<TdvSQLQuery *> TfrmSession::Queries() const
{
    return {qrySession, qryGetspid, qryCursor};
}

// Example: user only, database "pubs", own spid 53 gives "status <> 'background' ", then the
// filter "= N" plus the quoted name, then "and spid <> 53". With background only, the comparison
// becomes LIKE, so wildcards in the name act as a pattern only in that view. With both views, the
// status test is dropped and only the own spid is excluded.
QString TfrmSession::SessionSQL(bool user, bool background, int ownSpid, bool allDatabases,
                                const QString &database)
{
    // The N prefix makes the quoted database name a Unicode literal.
    const QString literal = u'N' + QuoteLiteral(database);
    const QString own = QString::number(ownSpid);
    QString filter;
    if (!allDatabases)
        filter = DatabaseExpression
                 + (user || !background ? QStringLiteral("= ") : QStringLiteral("LIKE ")) + literal;
    if (user && background)
        return SelectList + QStringLiteral("spid <> ") + own + filter;
    if (background)
        return SelectList + QStringLiteral("status = 'background'  ") + filter
               + QStringLiteral("   and  spid <> ") + own;
    return SelectList + QStringLiteral("status <> 'background' ") + filter
           + QStringLiteral("   and  spid <> ") + own;
}

// Example: "C:\Tools\app.exe" has its last "\" at 8 and its last ":" at 1. The larger index, 8,
// wins, giving "app.exe". A name with neither separator comes back only trimmed.
QString TfrmSession::ProgramName(const QString &programName)
{
    const QString name = programName.trimmed();
    const qsizetype cut = qMax(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
    return cut >= 0 ? name.mid(cut + 1) : name;
}

QString TfrmSession::OsUserName(const QString &domain, const QString &user)
{
    return domain.trimmed().isEmpty() ? user.trimmed() : domain.trimmed() + u'\\' + user.trimmed();
}

void TfrmSession::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TWaitCursor wait;
    const QList<TdvSQLQuery *> queries = Queries();
    // Set for the whole reload. The scope guard below resets it on every exit, including the early
    // return after a failed statement and any escaping exception, and it also re-enables painting,
    // disconnects the queries and refreshes the kill action.
    m_reloading = true;
    auto end = qScopeGuard([this, &queries] {
        m_reloading = false;
        lstSession->setUpdatesEnabled(true);
        DisconnectMonitor(queries);
        actKillUpdate();
    });

    // The monitor's own process; a failed logon shows through the process statement.
    m_ownSpid = 0;
    try {
        LogonMonitor(queries);
        m_ownSpid = ReadOwnSpid(qryGetspid);
    } catch (const Exception &) {
    }

    // The selected row's caption is the spid padded by "%8d", so the comparison after the refill
    // uses the same padded text.
    const TdvListItem *selected = lstSession->Selected();
    const QString remembered = selected ? selected->Caption() : QString();
    lstSession->setUpdatesEnabled(false);
    lstSession->clear();
    lstCursor->clear();
    try {
        qrySession->close();
        qrySession->clearParams();
        qrySession->setParamCheck(false);
        qrySession->setSQL(SessionSQL(btnUser->isChecked(), btnBG->isChecked(), m_ownSpid,
                                      NoDatabaseFilter(Cmbdatabase), Cmbdatabase->currentText()));
        qrySession->open();
        while (!qrySession->eof()) {
            const int spid = qrySession->fieldByName(QStringLiteral("spid")).asInteger();
            const auto text = [this](const char *name) {
                return qrySession->fieldByName(QString::fromLatin1(name)).asString();
            };
            // "%8d" right-aligns the spid in eight characters, so captions of up to eight digits
            // compare as text in numeric order.
            TdvListItem *item = lstSession->AddItem(
                QString::asprintf("%8d", spid), -1,
                {text("status").trimmed(), text("loginame").trimmed(), text("dbname").trimmed(),
                 OsUserName(text("nt_domain"), text("nt_username")), text("hostname").trimmed(),
                 ProgramName(text("program_name")), text("cmd").trimmed()});
            ColourOwnProcess(item, spid);
            qrySession->next();
        }
        lstSession->Sort();
        // The first row whose caption equals the remembered one becomes current. The selection
        // change it fires is skipped because m_reloading is still set.
        if (!remembered.isEmpty())
            for (int i = 0; i < lstSession->Count(); ++i)
                if (lstSession->Item(i)->Caption() == remembered) {
                    lstSession->setCurrentItem(lstSession->Item(i));
                    break;
                }
    } catch (const Exception &) {
        lstSession->setUpdatesEnabled(true);
        ShowMessageBox(NoRightsMessage, MB_ICONWARNING);
        return;
    }
    lstSession->setUpdatesEnabled(true);
    // Reads the buffer of the row reselected above, or clears the pane when none was found.
    ShowInputBuffer();
}

// The pane is always cleared first. Without a selection, it returns with only the guard's
// disconnect, and one item is added only when ReadInputBuffer reports success for the row's
// caption.
void TfrmSession::ShowInputBuffer()
{
    TWaitCursor wait;
    lstCursor->setUpdatesEnabled(false);
    lstCursor->clear();
    auto end = qScopeGuard([this] {
        DisconnectMonitor({qryCursor});
        lstCursor->setUpdatesEnabled(true);
    });
    const TdvListItem *item = lstSession->Selected();
    if (!item)
        return;
    LogonMonitor({qryCursor});
    QString text;
    if (ReadInputBuffer(qryCursor, item->Caption(), text))
        lstCursor->AddItem(text);
}

// The selection and a browser with a data module are required. The caption is trimmed because
// "%8d" pads it with spaces.
void TfrmSession::actKillExecute()
{
    const TdvListItem *item = lstSession->Selected();
    TfrmObject *browser = Browser();
    if (!item || !browser || !browser->DataModule)
        return;
    const QString spid = item->Caption().trimmed();
    if (ShowMessageBox(QStringLiteral("指定したセッションを切断しますか？"),
                       MB_ICONQUESTION | MB_YESNO)
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // KILL may not run inside a transaction.
    if (connection->inTransaction()) {
        try {
            connection->commit(connection->TransDesc);
        } catch (const Exception &) {
        }
    }
    // A KILL failure is held here so that the refresh and the transaction restart run first. It is
    // rethrown only afterwards.
    std::exception_ptr failure;
    try {
        browser->ExecSQL(QStringLiteral("KILL ") + spid);
    } catch (...) {
        failure = std::current_exception();
    }
    Reload(this);
    // A new transaction is started only when the auto-transaction option is on and none is open.
    if (AppOption.AutoTran && !connection->inTransaction()) {
        try {
            connection->startTransaction(connection->TransDesc);
        } catch (const Exception &) {
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TfrmSession::actKillUpdate()
{
    actKill->setEnabled(lstSession->Selected() != nullptr);
}

void TfrmSession::actExitExecute()
{
    Frame()->close();
}

// Example: only the user view is pressed and it is clicked off. Both buttons are then up, so it is
// pressed again, and the list reloads with the same view.
void TfrmSession::btnUserClick(QToolButton *clicked)
{
    // One view button at least stays pressed.
    if (!btnUser->isChecked() && !btnBG->isChecked())
        clicked->setChecked(true);
    Reload(this);
}

void TfrmSession::cmbDBNameChange()
{
    ConnectionChange();
}

void TfrmSession::CmbdatabaseChange()
{
    Reload(this);
}

// Reads the window size and the stored list height under the SESSION key. If the key can't be
// opened, m_listHeight stays -1.
void TfrmSession::LoadLayout()
{
    if (!AppRegistry->OpenKey(LayoutKey(QStringLiteral("SESSION")), true))
        return;
    LoadFrameSize();
    m_listHeight = AppRegistry->ReadIntegerDef(QStringLiteral("ListHeight"), -1);
    AppRegistry->CloseKey();
}

// Example: with no stored height and a window 426 high, the list gets 213. The lower pane gets the
// splitter height less the handle and 213, but at least 1.
void TfrmSession::FirstShow()
{
    // The list's height: the stored one, or half the client height; never below the
    // splitter's minimum.
    const int height = qMax(m_listHeight < 0 ? this->height() / 2 : m_listHeight, 30);
    spl1->setSizes({height, qMax(spl1->height() - spl1->handleWidth() - height, 1)});
}

void TfrmSession::SaveLayout()
{
    if (!AppRegistry->OpenKey(LayoutKey(QStringLiteral("SESSION")), true))
        return;
    SaveFrameSize();
    // The list's current height is what LoadLayout reads back as "ListHeight".
    AppRegistry->WriteInteger(QStringLiteral("ListHeight"), lstSession->height());
    AppRegistry->CloseKey();
}

// Delete is consumed even without a selection, and actKillExecute then returns at once. Every
// other event goes to the base class.
bool TfrmSession::eventFilter(QObject *watched, QEvent *event)
{
    // lstSessionKeyDown: Delete ends the selected process.
    if (watched == lstSession && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        actKillExecute();
        return true;
    }
    return TdvMonitorForm::eventFilter(watched, event);
}
