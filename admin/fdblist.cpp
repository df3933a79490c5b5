/*
 * Lists every database on the chosen connection's server in a report view, and runs commands on
 * the selected rows. Reload reads all rows of the sysdatabases query first. It then switches the
 * shared connection into each ONLINE database to count its users, which is why closeEvent switches
 * it back to its own database. The drop, online/offline, detach and shrink handlers commit any
 * open transaction, walk the selection through ForSelected or DropPass, and then restart the
 * automatic transaction. The connection combo chooses which object browser feeds the list, and
 * ActionsUpdate enables row commands only while a row is selected.
 */
#include "fdblist.h"

#include "dvservertask.h"
#include "fbackup.h"
#include "fdb.h"

#include "mainwin/dvscriptfile.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "mainwin/fscriptoption.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Sub-item indexes count from the column after the caption, so 0 is the owner text, the first
// value Reload passes to AddItem.
constexpr int OwnerColumn = 0; // sub-items
// Sub-item 2 holds the trimmed state text, after owner and creation time.
constexpr int StateColumn = 2;

} // namespace

// StartToolForm, SetCaptions and SetListCaptions all put the connection text after this prefix.
const QString TfrmDbList::Prefix = QStringLiteral("データベース情報 - ");

// Returns an empty string when the parent is not a TfrmDbList, has no browser, or the option
// dialog is cancelled; actScriptExecute then stops. The name table the dialog fills is discarded.
std::function<QString(QWidget *)> TfrmDbList::AskScriptOutput = [](QWidget *parent) {
    auto *list = qobject_cast<TfrmDbList *>(parent);
    QString path;
    QString nameTable;
    if (!list || !list->Browser() || !TfrmScriptOption::Execute(list->Browser(), path, nameTable))
        return QString();
    return path;
};

TfrmDbList *TfrmDbList::Create(TfrmObject *browser)
{
    // OpenToolForm builds the form and hands it to the lambda, which ties it to the browser and
    // loads the list through Start.
    return OpenToolForm<TfrmDbList>(browser, [browser](TfrmDbList *form) { form->Start(browser); });
}

TfrmDbList::TfrmDbList()
{
    CreateControls();
    PlaceInMainWindow(800, 400);
    Setup();
}

// The actions are built first because the command bar buttons and the menu reuse the same QAction
// objects, so enabling one in ActionsUpdate affects every place it appears.
void TfrmDbList::CreateControls()
{
    setObjectName(QStringLiteral("frmDbList"));
    SetHelpContext(this, 40100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A negative image index leaves the action without an icon, as for the menu-only online,
    // offline, detach and shrink entries. An empty hint sets neither tooltip nor status tip.
    const auto makeAction = [this](const char *name, const QString &caption, int image,
                                   const QString &hint = QString()) {
        auto *action = new QAction(caption, this);
        if (image >= 0)
            action->setIcon(TfrmMain::imgMain(image));
        action->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        return action;
    };
    const QString newHint = QStringLiteral("新しいデータベースを作成します。");
    actNew = makeAction("actNew", QStringLiteral("新規(&N)"), 116, newHint);
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"), 17);
    actScript = makeAction("actScript", QStringLiteral("スクリプト出力(&S)"), 18);
    actDelete = makeAction("actDelete", QStringLiteral("削除(&D)"), 41);
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"), 16);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), 42);
    actOnline = makeAction("actOnline", QStringLiteral("オンライン(&N)"), -1);
    actOffline = makeAction("actOffline", QStringLiteral("オフライン(&F)"), -1);
    actDetach = makeAction("actDetach", QStringLiteral("デタッチ(&D)"), -1);
    actShrink = makeAction("actShrink", QStringLiteral("最適サイズに縮小"), -1);
    actBackup = makeAction("actBackup", QStringLiteral("バックアップ"), 7);

    tolCmd = CreateCommandBar();
    btnNew = AddCommandButton(tolCmd, "btnNew", actNew);
    btnOpen = AddCommandButton(tolCmd, "btnOpen", actOpen);
    btnDelete = AddCommandButton(tolCmd, "btnDelete", actDelete);
    btnRefresh = AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    layout->addWidget(tolCmd);

    lstDataBase = new TdvListView(this);
    lstDataBase->setObjectName(QStringLiteral("lstDataBase"));
    lstDataBase->SetViewStyle(TdvListView::vsReport);
    lstDataBase->SetRowSelect(true);
    lstDataBase->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDataBase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDataBase->installEventFilter(this);
    layout->addWidget(lstDataBase, 1);

    mnuDataBase = new QMenu(QStringLiteral("データベース情報(&O)"), this);
    mnuDataBase->setObjectName(QStringLiteral("mnuDataBase"));
    // The menu's create entry is its own QAction rather than actNew, so it carries its own caption
    // while still running actNewExecute.
    QAction *newItem
        = mnuDataBase->addAction(TfrmMain::imgMain(116), QStringLiteral("新規作成(&N)"));
    newItem->setStatusTip(newHint);
    connect(newItem, &QAction::triggered, this, [this] { actNewExecute(); });
    for (QAction *action : {actOpen, actScript, actDelete})
        mnuDataBase->addAction(action);
    mnuDataBase->addSeparator();
    mnuDataBase->addAction(actOnline);
    mnuDataBase->addAction(actOffline);
    mnuDataBase->addSeparator();
    mnuDataBase->addAction(actBackup);
    mnuDataBase->addAction(actDetach);
    mnuDataBase->addSeparator();
    mnuDataBase->addAction(actShrink);
    MergeMenu(mnuDataBase);
    lstDataBase->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a list view the requested position is in viewport coordinates, so it is mapped from the
    // viewport to global before the popup.
    connect(lstDataBase, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuDataBase->popup(lstDataBase->viewport()->mapToGlobal(pos));
    });

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(); });
    connect(actScript, &QAction::triggered, this, [this] { actScriptExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    // Closes the frame that hosts the form rather than the form widget itself.
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    connect(actOnline, &QAction::triggered, this, [this] { actOnlineExecute(true); });
    connect(actOffline, &QAction::triggered, this, [this] { actOnlineExecute(false); });
    connect(actDetach, &QAction::triggered, this, [this] { actDetachExecute(); });
    connect(actShrink, &QAction::triggered, this, [this] { actShrinkExecute(); });
    connect(actBackup, &QAction::triggered, this, [this] { actBackupExecute(); });
    // activated fires on every user choice, even of the same entry, but not on programmatic
    // changes; that is why Start calls cmbConnectionChange itself.
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    connect(lstDataBase, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenExecute(); });
    connect(lstDataBase, &QTreeWidget::itemSelectionChanged, this, [this] { ActionsUpdate(); });
    // The list is still empty here, so every row command starts disabled.
    ActionsUpdate();
}

void TfrmDbList::Start(TfrmObject *browser)
{
    StartToolForm(browser, Prefix, 116, cmbConnection);
    cmbConnectionChange();
}

void TfrmDbList::cmbConnectionChange()
{
    cmbConnection->setToolTip(cmbConnection->currentText());
    // When the current entry yields no browser, the previous browser stays and the list is
    // reloaded from it.
    if (TfrmObject *browser = SelectedConnection(cmbConnection))
        SetBrowser(browser);
    SetCaptions(Prefix);
    Reload(this);
}

// actNew, actRefresh and actExit are not in this list, so they stay enabled with nothing selected.
void TfrmDbList::ActionsUpdate()
{
    const bool any = lstDataBase->Selected() != nullptr;
    for (QAction *action :
         {actOpen, actScript, actDelete, actOnline, actOffline, actDetach, actShrink, actBackup})
        action->setEnabled(any);
}

int TfrmDbList::SelectedCount() const
{
    return int(lstDataBase->selectedItems().size());
}

// Five columns in this order: name, owner, creation time, status, collation. Reload reads them by
// index 0 to 4, and the status decides both the image and whether users are counted.
QString TfrmDbList::DatabaseSQL()
{
    return QStringLiteral("select name, suser_sname(sid), crdate, DATABASEPROPERTYEX(name, "
                          "N'status'), DATABASEPROPERTYEX(name, N'collation')  from "
                          "master.dbo.sysdatabases");
}

// Version 9 and above counts type S principals; older versions filter sysusers. Reload puts each
// database's "use" statement in front, so the count is taken inside that database.
QString TfrmDbList::UserCountSQL(int serverVersion)
{
    if (serverVersion >= 9)
        return QStringLiteral("select count(name) from sys.database_principals where type = N'S'");
    return QStringLiteral(
        "select count(name) from sysusers where ((((issqlrole != 1 and isapprole != 1 ) or "
        "(sid=0x00)) and isaliased != 1 and hasdbaccess != 0)and((cast(case when uid = 1 or "
        "uid = 16382 or uid = 16383 then 1 else 0 end as bit) = 0 or name = N'guest'))) or "
        "((issqlrole = 1) and (cast(case when cast(uid as int) > 16383 and cast(uid as int) < "
        "16400 then 1 else 0 end as bit)=0)) or (isapprole = 1) ");
}

// Dereferences the browser and its data module without a check. Reload checks both first. The
// title reads user @ host.database, e.g. "u @ h.d" after the prefix.
void TfrmDbList::SetListCaptions()
{
    TfrmObject *browser = Browser();
    const TdmSQLServer *dm = browser->DataModule;
    const QString connection
        = dm->GetUserName() + QStringLiteral(" @ ") + dm->GetHostName() + u'.' + dm->GetDataBase();
    setWindowTitle(Prefix + connection);
    SetTaskCaption(connection);
}

void TfrmDbList::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    SetListCaptions();
    // Columns are rebuilt on every reload as well as the rows.
    lstDataBase->clear();
    lstDataBase->ClearColumns();
    lstDataBase->AddColumn(QStringLiteral("データベース名"), 180);
    lstDataBase->AddColumn(QStringLiteral("所有者"), 100);
    lstDataBase->AddColumn(QStringLiteral("作成日時"), 160);
    lstDataBase->AddColumn(QStringLiteral("状態"), 100);
    lstDataBase->AddColumn(QStringLiteral("ユーザー数"), 100);
    lstDataBase->AddColumn(QStringLiteral("照合順序"), 150);
    if (frmMain)
        frmMain->ShowProgress(0, 0);
    // With the Progress option off, painting is held for the whole load. With it on, each added
    // row is repainted so rows appear while their users are counted.
    const bool bracket = !AppOption.Progress;
    if (bracket)
        lstDataBase->setUpdatesEnabled(false);
    // The guard runs on every exit, including Escape and the permission exception, so painting and
    // the action states are always restored.
    const auto end = qScopeGuard([this, bracket] {
        if (bracket)
            lstDataBase->setUpdatesEnabled(true);
        if (frmMain)
            frmMain->ShowObjectCount();
        ActionsUpdate();
    });
    // The row with this name gets image 116, which actDeleteExecute refuses to drop.
    const QString own = browser->DataModule->GetDataBase();
    const QString countSQL = UserCountSQL(browser->ServerVersion);
    TdvEscapeWatch escape;
    try {
        // The rows are read first: the user counts take the connection's query after them.
        QList<QStringList> rows;
        {
            // The inner scope closes the listing query before any count query is opened.
            TdvSQLQuery *query = browser->OpenQuery(DatabaseSQL());
            const auto close = qScopeGuard([query] { query->close(); });
            while (!query->eof()) {
                QStringList row;
                for (int col = 0; col < 5; ++col)
                    row << query->field(col).asString();
                rows << row;
                query->next();
            }
        }
        for (const QStringList &row : rows) {
            // Escape stops adding rows; the rows already added stay and are still sorted.
            if (EscapePressed())
                break;
            const QString name = row.at(0);
            const QString state = row.at(3).trimmed();
            // The connection's own database gets 116 even when offline; otherwise OFFLINE gives
            // 118 and any other state 1. E.g. own "d" offline gives 116, another offline database
            // gives 118, and a RESTORING one gives 1.
            const int image = name == own ? 116 : state == QLatin1String("OFFLINE") ? 118 : 1;
            QString users;
            // Only ONLINE databases are counted; the users cell of every other state stays empty.
            if (state == QLatin1String("ONLINE")) {
                try {
                    TdvSQLQuery *count
                        = browser->OpenQuery(browser->UseDatabaseSQL(name) + countSQL);
                    users = count->eof() ? QString() : count->field(0).asString();
                    count->close();
                } catch (const Exception &) {
                    users.clear();
                }
            }
            // The sub-items follow the columns after the name: owner, creation time, state, users,
            // collation.
            lstDataBase->AddItem(name, image, {row.at(1), row.at(2), state, users, row.at(4)});
            if (!bracket)
                lstDataBase->repaint();
        }
        lstDataBase->SetSortColumn(1);
        lstDataBase->Sort();
    } catch (const Exception &) {
        ShowMessageBox(QStringLiteral("権限が不足している為、情報を表示する事が出来ません。"),
                       MB_ICONWARNING);
    }
}

void TfrmDbList::ForSelected(const std::function<bool(TdvListItem *)> &work)
{
    // Works on a snapshot of the selection, so deselecting or deleting items inside `work` does
    // not disturb the loop.
    const QList<TdvListItem *> items = lstDataBase->SelectedInOrder();
    const auto end = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    TdvEscapeWatch escape;
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(items.size()));
        lstDataBase->scrollToItem(items.at(i));
        if (!work(items.at(i)))
            break;
        // Deselection happens only after `work` succeeds. On a false return, Escape or an
        // exception, the current and later rows stay selected.
        items.at(i)->setSelected(false);
    }
}

void TfrmDbList::actNewExecute()
{
    // Empty owner and name ask the database window for a new database.
    Tfrmdb::Create(Browser(), 0, QString(), QString());
}

void TfrmDbList::actOpenExecute()
{
    TfrmObject *browser = Browser();
    ForSelected([browser](TdvListItem *item) {
        try {
            Tfrmdb::Create(browser, 0, item->SubItem(OwnerColumn), item->Caption());
        } catch (const EAbort &) {
            // Its window came to the front, or it could not be read: the rest stays selected.
            return false;
        }
        return true;
    });
}

// A failed drop stays selected and is retried on the next pass while others remain. E.g. with
// three selected and one in use, the first pass drops two and returns true (3 to 1). The next pass
// finds one left and rethrows its error. A pass that drops nothing returns false, which ends
// actDeleteExecute's loop.
bool TfrmDbList::DropPass(bool deleteHistory, QString &historyError)
{
    TfrmObject *browser = Browser();
    const QList<TdvListItem *> items = lstDataBase->SelectedInOrder();
    const int before = int(items.size());
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        TdvListItem *item = items.at(i);
        if (frmMain)
            frmMain->ShowProgress(i + 1, before);
        lstDataBase->scrollToItem(item);
        const QString name = item->Caption();
        try {
            // The connection switches to master first. Reload may have left it inside the database
            // being dropped, and a database in use cannot be dropped.
            browser->ExecSQL(browser->UseDatabaseSQL(QStringLiteral("master"))
                             + QStringLiteral("drop database ") + BracketName(name));
        } catch (const Exception &) {
            // The last one left is the user's to see; the others wait for the next pass.
            if (SelectedCount() == 1)
                throw;
            continue;
        }
        // The history goes only with a database that is gone.
        if (deleteHistory) {
            try {
                // Version 9 and above names the parameter @database_name, older versions @db_nm.
                // Only the first history error is kept, and it never stops the drops.
                browser->ExecSQL(QStringLiteral("exec msdb.dbo.sp_delete_database_backuphistory ")
                                 + (browser->ServerVersion >= 9
                                        ? QStringLiteral("@database_name = N")
                                        : QStringLiteral("@db_nm = N"))
                                 + QuoteLiteral(name));
            } catch (const Exception &e) {
                if (historyError.isEmpty())
                    historyError = e.message();
            }
        }
        // Deleting the item removes its row and its selection, which the return value then counts.
        delete item;
    }
    return SelectedCount() != before;
}

void TfrmDbList::actDeleteExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || !lstDataBase->Selected())
        return;
    bool deleteHistory = true;
    // The check box starts ticked, and the dialog's default button is No.
    if (MessageDlgWithChecks(QStringLiteral("データベースを削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                             {{QStringLiteral("バックアップ履歴を削除する"), &deleteHistory}})
        != IDYES)
        return;
    // One selected login database aborts the whole request before any database is dropped.
    for (const TdvListItem *item : lstDataBase->SelectedInOrder()) {
        if (item->ImageIndex() == 116) {
            ShowMessageBox(QStringLiteral("ログインデータベースは削除できません。"), MB_ICONERROR);
            throw EAbort();
        }
    }
    TdvSQLConnection *connection = browser->DataModule->Connection;
    CommitOpenTransaction(connection);
    // The guard restarts the automatic transaction on every exit, including a rethrown drop error.
    const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
    QString historyError;
    {
        const auto end = qScopeGuard([] {
            if (frmMain)
                frmMain->ShowObjectCount();
        });
        TdvEscapeWatch escape;
        // Passes repeat until the selection is empty, Escape is pressed, or a pass drops nothing.
        while (lstDataBase->Selected() && !EscapePressed())
            if (!DropPass(deleteHistory, historyError))
                break;
    }
    ShowMessageBox(QStringLiteral("データベースが削除されました。"), MB_ICONINFORMATION);
    if (!historyError.isEmpty())
        ShowMessageBox(historyError, MB_ICONERROR);
    // The list is not reloaded, because dropped rows were already removed; the object browser's
    // tree is rebuilt instead.
    browser->BuildTree();
}

void TfrmDbList::actOnlineExecute(bool online)
{
    TfrmObject *browser = Browser();
    if (!browser || !lstDataBase->Selected())
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    CommitOpenTransaction(connection);
    // Each statement runs from master; the Reload after it refreshes the state column and the
    // images.
    ForSelected([browser, online](TdvListItem *item) {
        browser->ExecSQL(
            browser->UseDatabaseSQL(QStringLiteral("master")) + QStringLiteral("alter database ")
            + BracketName(item->Caption())
            + (online ? QStringLiteral(" set online") : QStringLiteral(" set offline")));
        return true;
    });
    Reload(this);
    StartAutoTransaction(connection);
}

// sp_detach_db takes a skip-checks flag and, from version 9, a keep-full-text flag, so both
// options are written inverted. E.g. (9, "Sales", true, false) gives "sp_detach_db " +
// BracketName("Sales") + ",false, true". Below version 9, dropFullText is ignored.
QString TfrmDbList::DetachSQL(int serverVersion, const QString &database, bool updateStatistics,
                              bool dropFullText)
{
    QString statement = QStringLiteral("sp_detach_db ") + BracketName(database) + u','
                        + (updateStatistics ? QStringLiteral("false") : QStringLiteral("true"));
    if (serverVersion >= 9)
        statement += dropFullText ? QStringLiteral(", false") : QStringLiteral(", true");
    return statement;
}

void TfrmDbList::actDetachExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || !lstDataBase->Selected())
        return;
    const int version = browser->ServerVersion;
    bool statistics = false;
    bool fullText = false;
    TCheckEntries checks{{QStringLiteral("統計情報を更新する"), &statistics}};
    // The full-text box is offered only from version 9, matching DetachSQL; both options start
    // unticked.
    if (version >= 9)
        checks << TCheckEntry{QStringLiteral("フルテキストインデックスも削除する"), &fullText};
    if (MessageDlgWithChecks(QStringLiteral("データベースをデタッチしますか？"),
                             MB_YESNO | MB_ICONQUESTION, checks)
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    CommitOpenTransaction(connection);
    // Captures by reference, so the ticked options and the version are read for each database.
    ForSelected([&](TdvListItem *item) {
        browser->ExecSQL(DetachSQL(version, item->Caption(), statistics, fullText));
        return true;
    });
    Reload(this);
    ShowMessageBox(QStringLiteral("デタッチを実行しました。"), MB_OK);
    StartAutoTransaction(connection);
}

// Both variants give the free space as the third column, which FreeSpace and actShrinkExecute
// read. The older one converts 8 KB pages to MB: 1280 pages give 10 MB.
QString TfrmDbList::FreeSpaceSQL(const TfrmObject *browser, const QString &database)
{
    return browser->UseDatabaseSQL(database)
           + browser->ByVersion(
               9, QStringLiteral(" exec sp_spaceused"),
               QStringLiteral(" select db_name(), cast(sum(cast(size as float) * 8 / 1024) as "
                              "varchar(15)) +' MB', cast(sum(cast(size as float) * 8 / 1024) - "
                              "sum(cast(fileproperty(name, N'SpaceUsed') as float) * 8 / 1024) as "
                              "varchar(15)) + ' MB' from sysfiles"));
}

QString TfrmDbList::FreeSpace(const QString &database)
{
    TdvSQLQuery *query = Browser()->OpenQuery(FreeSpaceSQL(Browser(), database));
    const auto close = qScopeGuard([query] { query->close(); });
    // No row, or fewer than three columns, gives an empty string; the guard closes the query even
    // if reading throws.
    return query->eof() || query->fieldCount() < 3 ? QString()
                                                   : query->field(2).asString().trimmed();
}

void TfrmDbList::actShrinkExecute()
{
    TfrmObject *browser = Browser();
    const TdvListItem *first = lstDataBase->Selected();
    if (!browser || !first)
        return;
    // Every selected database is shrunk, but the free space before and after is read only for the
    // first one.
    const QString database = first->Caption();
    const QString before = FreeSpace(database);
    if (ShowMessageBox(QStringLiteral("最適サイズに縮小しますか？\r\n\r\n(現在の空き領域：")
                           + before + u')',
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    CommitOpenTransaction(connection);
    ForSelected([browser](TdvListItem *item) {
        // Each shrink runs inside its own database with informational messages suppressed.
        browser->ExecSQL(browser->UseDatabaseSQL(item->Caption())
                         + QStringLiteral("dbcc shrinkdatabase (") + QuoteLiteral(item->Caption())
                         + QStringLiteral(") with no_infomsgs"));
        return true;
    });
    // The automatic transaction restarts before the after-value is read on the same connection.
    StartAutoTransaction(connection);
    TdvSQLQuery *query = browser->OpenQuery(FreeSpaceSQL(browser, database));
    const bool found = !query->eof() && query->fieldCount() >= 3;
    const QString after = found ? query->field(2).asString().trimmed() : QString();
    query->close();
    // The result message appears only when the after-value could be read.
    if (found)
        ShowMessageBox(QStringLiteral("データベースを縮小しました。\r\n\r\n(空き領域：") + before
                           + QStringLiteral(" → ") + after + u')',
                       MB_ICONINFORMATION);
    Reload(this);
}

void TfrmDbList::actBackupExecute()
{
    // Only the first selected database goes to the backup window.
    if (const TdvListItem *first = lstDataBase->Selected())
        TfrmBackup::Execute(Browser(), first->Caption());
}

void TfrmDbList::actScriptExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || !lstDataBase->Selected())
        return;
    const QString output = AskScriptOutput(this);
    if (output.isEmpty())
        return;
    TWaitCursor wait;
    const bool one = ScriptOption.OneScript;
    // In one-script mode the output is a single file, removed first so the run starts without it;
    // otherwise the output is the folder.
    if (one)
        QFile::remove(output);
    const QDir folder(one ? QFileInfo(output).absolutePath() : output);
    // With SubDir on, each file goes into a folder named after the database object type.
    const QString typeFolder = ScriptOption.SubDir ? ObjectTypeName(otDatabase) + u'/' : QString();
    ForSelected([&](TdvListItem *item) {
        const QString name = item->Caption();
        const QString fileName = SafeFileName(name) + QStringLiteral(".SQL");
        QFile file(one ? output : folder.filePath(typeFolder + fileName));
        OpenScriptStream(file, one);
        browser->WriteObjectScript(otDatabase, name, ScriptOption.Drop, QString(), QString(), &file,
                                   name, item->SubItem(OwnerColumn));
        if (ScriptOption.Grant) {
            // Grant mode 0, or one-script mode, writes grants into the same file. Mode 1 uses a
            // GRANT folder with the same file name. Mode 2 gives all databases one shared
            // _GRANT.SQL.
            if (ScriptOption.GrantMode == 0 || one) {
                browser->WriteGrantScript(name, QStringLiteral("%"), true, &file, name);
            } else {
                QFile grant(ScriptOption.GrantMode == 1
                                ? folder.filePath(QStringLiteral("GRANT/") + fileName)
                                : folder.filePath(typeFolder + QStringLiteral("_GRANT.SQL")));
                // Mode 2 opens its file as the one-script file is opened, since every database
                // writes to the same grant file.
                OpenScriptStream(grant, ScriptOption.GrantMode == 2);
                browser->WriteGrantScript(name, QStringLiteral("%"), true, &grant, name);
            }
        }
        return true;
    });
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
}

void TfrmDbList::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // Rebuilds the connection choices after the set of connections changes.
    RefreshConnections(cmbConnection);
}

void TfrmDbList::LoadLayout()
{
    // Load and save share the "DBLIST" layout key.
    LoadFrameLayout(QStringLiteral("DBLIST"));
}

void TfrmDbList::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("DBLIST"));
}

bool TfrmDbList::eventFilter(QObject *watched, QEvent *event)
{
    // RunListKey maps list keys to open and delete; true means the key was handled and goes no
    // further.
    if ((watched == lstDataBase)
        && RunListKey(event, [this] { actOpenExecute(); }, [this] { actDeleteExecute(); }))
        return true;
    return TdvToolForm::eventFilter(watched, event);
}

void TfrmDbList::closeEvent(QCloseEvent *event)
{
    TdvToolForm::closeEvent(event);
    // Nothing is switched back when the close was refused.
    if (!event->isAccepted())
        return;
    // The user counts moved the connection through the databases: it goes back to its own.
    if (TfrmObject *browser = Browser(); browser && browser->DataModule) {
        try {
            // A failure is ignored so it cannot stop the window from closing.
            browser->ExecSQL(browser->UseDatabaseSQL(browser->DataModule->GetDataBase()));
        } catch (const Exception &) {
        }
    }
}
