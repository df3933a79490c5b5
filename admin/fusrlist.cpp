/*
 * Lists the server's logins and server roles, and the users, schemas and database roles of one or
 * all databases, in one report list that is shared by five tab pages. Picking a connection,
 * database or page refills the list: Reload chooses the databases to read, PageSQL gives each
 * page's query for the server version, and AddRow turns each result row into an item with an image
 * and readable type texts. Open, script and delete work through the selected items in order and
 * deselect or remove each finished one, so a stopped run leaves the rest selected. The browser
 * taken from the connection box is the state that every command shares.
 */
#include "fusrlist.h"

#include "dvservertask.h"

#include "programmables/flogin.h"
#include "programmables/frole.h"
#include "programmables/fschema.h"
#include "programmables/fuser.h"

#include "mainwin/dvscriptfile.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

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
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sub-items of the database pages.
constexpr int DatabaseColumn = 0;
// Sub-item indexes: the database and owner on the database pages, and the role type on the
// database role page. On the login page, sub-item 0 holds the login type text.
constexpr int OwnerColumn = 1;
constexpr int RoleTypeColumn = 2;
constexpr int LoginTypeColumn = 0;

// AddRow writes these texts into items, and ActionsUpdate and DropSQL compare against them, so the
// shown text also serves as the test.
const QString FixedRole = QStringLiteral("固定");
const QString SqlLogin = QStringLiteral("SQLServer ログイン");

// Puts UTF-8 pieces together with nothing between them, which is why each query piece carries its
// own padding spaces.
QString Join(std::initializer_list<const char *> pieces)
{
    QString text;
    for (const char *piece : pieces)
        text += QString::fromUtf8(piece);
    return text;
}

} // namespace

// AllDatabases is always item 0 of the database box and means that every database listed after it
// is read.
const QString TfrmUserList::Prefix = QStringLiteral("ユーザー情報 - ");
const QString TfrmUserList::AllDatabases = QStringLiteral("(すべて)");

// A std::function that can be swapped for another asker. With OneScript it asks for one file,
// offering USER.SQL in the script path; otherwise it asks for a folder. An empty answer cancels
// the script run.
std::function<QString(QWidget *)> TfrmUserList::AskScriptOutput = [](QWidget *parent) {
    if (ScriptOption.OneScript)
        return AskScriptFileName(parent, QStringLiteral("スクリプト出力"),
                                 QDir(ScriptOption.Path).filePath(QStringLiteral("USER.SQL")));
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("スクリプト出力"),
                                             ScriptOption.Path);
};

// Opens the tool form through OpenToolForm, which calls Start on it with the browser and the
// database.
TfrmUserList *TfrmUserList::Create(TfrmObject *browser, const QString &database)
{
    return OpenToolForm<TfrmUserList>(
        browser, [browser, database](TfrmUserList *form) { form->Start(browser, database); });
}

TfrmUserList::TfrmUserList()
{
    // Controls are created before the form is placed and set up.
    CreateControls();
    PlaceInMainWindow(842, 328);
    Setup();
}

void TfrmUserList::CreateControls()
{
    setObjectName(QStringLiteral("frmUserList"));
    SetHelpContext(this, 40100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto makeAction = [this](const char *name, const QString &caption, int image,
                                   const QString &hint) {
        auto *action = new QAction(caption, this);
        if (image >= 0)
            action->setIcon(TfrmMain::imgMain(image));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return action;
    };
    actNew = makeAction("actNew", QStringLiteral("新規(&N)"), 119,
                        QStringLiteral("新しいユーザー・プロファイル・ロールを作成します。"));
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"), 17,
                         QStringLiteral("選択中のユーザー・プロファイル・ロールを開きます。"));
    actScript = makeAction("actScript", QStringLiteral("スクリプト出力(&S)"), 18,
                           QStringLiteral("選択したオブジェクトのスクリプトを出力します。"));
    actDelete = makeAction("actDelete", QStringLiteral("削除(&D)"), 41,
                           QStringLiteral("選択中のオブジェクトを削除します。"));
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"), 16,
                            QStringLiteral("リストの内容を最新の状態に変更します。"));
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), 42,
                         QStringLiteral("画面を閉じます。"));

    tolCmd = CreateCommandBar();
    btnNew = AddCommandButton(tolCmd, "btnNew", actNew);
    btnOpen = AddCommandButton(tolCmd, "btnOpen", actOpen);
    btnDelete = AddCommandButton(tolCmd, "btnDelete", actDelete);
    btnRefresh = AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(190);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setFixedWidth(120);
    pnlDatabase = LabelledBox(tolCmd, QStringLiteral("データベース"), cmbDatabase);
    // The label is looked up inside the labelled box only to name it. The box may hold no QLabel,
    // hence the check.
    lblDatabase = pnlDatabase->findChild<QLabel *>();
    if (lblDatabase)
        lblDatabase->setObjectName(QStringLiteral("lblDatabase"));
    // A widget on a tool bar is shown and hidden through its action.
    QAction *databaseBox = tolCmd->addWidget(pnlDatabase);
    // The action gets a name so that Reload can find it and hide the database box on server-wide
    // pages.
    databaseBox->setObjectName(QStringLiteral("actDatabaseBox"));
    layout->addWidget(tolCmd);

    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(QStringLiteral("pagUsrList"));
    const auto makePage = [this](const char *name, const QString &caption, int image) {
        auto *page = new QWidget(pagUsrList);
        page->setObjectName(QString::fromLatin1(name));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pagUsrList->addTab(page, TfrmMain::imgMain(image), caption);
        return page;
    };
    tabLogin = makePage("tabLogin", QStringLiteral("ログイン"), 119);
    tabUser = makePage("tabUser", QStringLiteral("ユーザー"), 3);
    tabSchema = makePage("tabSchema", QStringLiteral("スキーマ"), 125);
    tabDBRole = makePage("tabDBRole", QStringLiteral("データベースロール"), 68);
    tabSRole = makePage("tabSRole", QStringLiteral("サーバーロール"), 68);
    layout->addWidget(pagUsrList, 1);

    // One list view serves every page. It starts on the login page, and pagUsrListChange moves it
    // into whichever page is shown.
    lstObject = new TdvListView(tabLogin);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->SetViewStyle(TdvListView::vsReport);
    lstObject->SetRowSelect(true);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter lets eventFilter turn the list's keys into open and delete.
    lstObject->installEventFilter(this);
    tabLogin->layout()->addWidget(lstObject);

    mnuObject = new QMenu(QStringLiteral("ユーザー情報(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    for (QAction *action : {actNew, actOpen, actScript, actDelete})
        mnuObject->addAction(action);
    MergeMenu(mnuObject);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuObject->popup(lstObject->viewport()->mapToGlobal(pos));
    });

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(); });
    connect(actScript, &QAction::triggered, this, [this] { actScriptExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    // activated fires only on a user's choice, so code that sets the boxes' index does not reload
    // through these connections.
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { cmbDatabaseChange(); });
    // While m_loading is set, tab changes neither move the list nor reload.
    connect(pagUsrList, &QTabWidget::currentChanged, this, [this] {
        if (!m_loading)
            pagUsrListChange();
    });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenExecute(); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { ActionsUpdate(); });
    ActionsUpdate();
}

void TfrmUserList::Start(TfrmObject *browser, const QString &database)
{
    // With no database given, the connection path selects the connection's current database.
    // Otherwise the given database is selected and read.
    StartToolForm(browser, Prefix, 3, cmbConnection);
    if (database.trimmed().isEmpty()) {
        cmbConnectionChange();
        return;
    }
    FillDatabases(database);
    Reload(this);
}

void TfrmUserList::FillDatabases(const QString &database)
{
    TfrmObject *browser = Browser();
    QStringList databases;
    browser->GetDatabaseList(databases);
    {
        // Signals are blocked so the refill sends no change signals.
        const QSignalBlocker blocker(cmbDatabase);
        cmbDatabase->clear();
        cmbDatabase->addItem(AllDatabases);
        cmbDatabase->addItems(databases);
        // The + 1 skips AllDatabases at index 0. For example, with databases [a, b] and "b", index
        // 2 is chosen. A missing name gives indexOf -1, which would select item 0 (all databases),
        // so the index is then set to -1 and nothing is selected.
        cmbDatabase->setCurrentIndex(databases.indexOf(database.trimmed()) + 1);
        if (!databases.contains(database.trimmed()))
            cmbDatabase->setCurrentIndex(-1);
    }
    // The schema tab is shown only for version 9 and later. If it is hidden while active, the page
    // switches to users with tab signals blocked, so the switch runs no reload; both callers
    // reload afterwards.
    const bool schemas = browser->ServerVersion >= 9;
    const QSignalBlocker blocker(pagUsrList);
    pagUsrList->setTabVisible(pagUsrList->indexOf(tabSchema), schemas);
    if (!schemas && ActivePage() == tabSchema)
        SetActivePage(tabUser);
}

void TfrmUserList::cmbConnectionChange()
{
    // The tool tip shows the full current connection text. A chosen connection becomes the
    // browser, and then its current database is selected and read.
    cmbConnection->setToolTip(cmbConnection->currentText());
    if (TfrmObject *browser = SelectedConnection(cmbConnection))
        SetBrowser(browser);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    FillDatabases(browser->DataModule->GetDataBase());
    Reload(this);
}

void TfrmUserList::cmbDatabaseChange()
{
    Reload(this);
}

QWidget *TfrmUserList::ActivePage() const
{
    return pagUsrList->currentWidget();
}

void TfrmUserList::SetActivePage(QWidget *page)
{
    pagUsrList->setCurrentWidget(page);
}

void TfrmUserList::pagUsrListChange()
{
    QWidget *page = ActivePage();
    // The shared list is moved into the new page's layout before the reload fills it.
    if (page && lstObject->parentWidget() != page)
        page->layout()->addWidget(lstObject);
    Reload(this);
}

bool TfrmUserList::ServerWidePage() const
{
    // Logins and server roles belong to the server. They ignore the database box, and Reload hides
    // that box for them.
    return ActivePage() == tabLogin || ActivePage() == tabSRole;
}

void TfrmUserList::ActionsUpdate()
{
    // New is off only on the server role page. Delete needs a selection, is never allowed for
    // server roles, and on database roles is off when the first selected item is fixed; only that
    // first item is tested.
    const TdvListItem *first = lstObject->Selected();
    const bool any = first != nullptr;
    const bool serverRoles = ActivePage() == tabSRole;
    actNew->setEnabled(!serverRoles);
    actOpen->setEnabled(any);
    actScript->setEnabled(any);
    actDelete->setEnabled(any && !serverRoles
                          && !(ActivePage() == tabDBRole
                               && first->SubItem(RoleTypeColumn) == FixedRole));
}

QString TfrmUserList::PageSQL(const TfrmObject *browser, const QWidget *page,
                              const QString &database)
{
    // Picks the query by the page's object name and the server version. Version 9 and later read
    // the sys catalog views; older servers read sysusers and syslogins, and call sp_helpsrvrole.
    // Each query returns the caption first and then the sub-items in the order AddColumns sets.
    // The database pages start with a use of the given database, logins use master, and server
    // roles use neither.
    const int version = browser->ServerVersion;
    const QString name = page->objectName();
    const QString use = browser->UseDatabaseSQL(database);
    if (name == QLatin1String("tabUser")) {
        if (version >= 9)
            return use
                   + Join({"select u.name, db_name(), suser_sname(u.sid), u.default_schema_name, "
                           "create_date       ",
                           "FROM sys.database_principals AS u WHERE u.type in ('U', 'S', 'G', "
                           "'C', 'K') "});
        return use
               + Join({"SELECT u.name, db_name(), suser_sname(u.sid), createdate FROM sysusers AS "
                       "u  ",
                       "WHERE (((u.issqlrole != 1 and u.isapprole != 1 ) or (u.sid=0x00)) ",
                       "and u.isaliased != 1 and u.hasdbaccess != 0)                      "});
    }
    if (name == QLatin1String("tabLogin")) {
        const QString master = browser->UseDatabaseSQL(QStringLiteral("master"));
        // The login type is returned as '0', '1' or '2' for Windows group, Windows login and SQL
        // login, and AddRow turns these codes into text. Principal ids 101 to 255 and the listed
        // certificate logins are left out.
        if (version >= 9)
            return master
                   + Join({"select o.name,                                        ",
                           "case                                                  ",
                           "    when o.type = 'G' then '0'                    ",
                           "    when o.type = 'U' then '1'                    ",
                           "    when o.type = 'S' then '2'                    ",
                           "end as logintype,                                     ",
                           "o.default_database_name, o.is_disabled, o.create_date ",
                           "from sys.server_principals o                          ",
                           "where o.type in ('U', 'G', 'S', 'C', 'K')   ",
                           "AND o.principal_id not between 101 and 255            ",
                           "AND o.name <> N'##MS_AgentSigningCertificate##'     "});
        return master
               + Join({"select o.loginname,                                            ",
                       "case                                                           ",
                       "    when o.isntname = '1' and o.isntgroup = '1' then '0' ",
                       "    when o.isntname = '1' and o.isntgroup = '0' then '1' ",
                       "    when o.isntname = '0' and o.isntgroup = '0' then '2' ",
                       "end as logintype,                                              ",
                       "o.dbname, o.denylogin, o.createdate from syslogins o           ",
                       "where not o.name in (N'##MS_SQLResourceSigningCertificate##', "
                       "N'##MS_SQLReplicationSigningCertificate##', ",
                       "                     N'##MS_SQLAuthenticatorCertificate##', "
                       "N'##MS_AgentSigningCertificate##')            ",
                       "order by o.loginname                                           "});
    }
    // Schemas exist only on version 9 and later, where FillDatabases shows this page.
    if (name == QLatin1String("tabSchema"))
        return use
               + Join({"SELECT sc.name, db_name(), ow.name, ow.create_date from sys.schemas sc     ",
                       "inner join sys.database_principals ow on sc.principal_id = "
                       "ow.principal_id "});
    if (name == QLatin1String("tabSRole")) {
        if (version >= 9)
            return QStringLiteral("select name as Rolename                        from "
                                  "sys.server_principals where type = N'R' order by Rolename      "
                                  "                        ");
        // The procedure's output is inserted into a temporary table so that the role names can be
        // selected in order, and the table is dropped in the same batch.
        return QStringLiteral(
            "set nocount on create table #SrvRoletemp (ServerRole sysname NOT NULL, Description "
            "sysname NOT NULL) insert into #SrvRoletemp (ServerRole, Description) exec "
            "sp_helpsrvrole                               select ServerRole as Rolename from "
            "#SrvRoletemp order by Rolename                                    drop table "
            "#SrvRoletemp set nocount off                                                        "
            "      ");
    }
    // Database roles.
    if (version >= 9)
        return use
               + Join({"select a.name as Rolename, db_name(), b.name, ",
                       "case                                          ",
                       "   when a.is_fixed_role = 1                   ",
                       "   then '0'                                 ",
                       "   else '1'                                 ",
                       "end as Roletype, a.create_date                ",
                       "from sys.database_principals a                ",
                       "inner join sys.database_principals b          ",
                       "on a.OWning_Principal_id = b.Principal_id     ",
                       "where a.type = N'R'                         ",
                       "order by Rolename                             "});
    // Older servers are given the built-in role names as a list, and matching one yields type '0'
    // (fixed), as is_fixed_role does for version 9 and later.
    return use
           + Join({"select a.name as Rolename, db_name(), b.name,                                 "
                   "                                               ",
                   "case                                                                          "
                   "                                    ",
                   "    when a.name in (N'db_owner', N'db_accessadmin', N'db_datareader', "
                   "N'db_datawriter', N'db_ddladmin', ",
                   "                  N'db_securityadmin', N'db_backupoperator', "
                   "N'db_denydatareader', N'db_denydatawriter')  ",
                   "    then '0'                            ",
                   "    else '1'                            ",
                   "end as Roletype, b.createdate             ",
                   "from sysusers a                           ",
                   "inner join sysusers b on a.altuid = b.uid ",
                   "where a.issqlrole = 1 order by Rolename   "});
}

// The columns follow the page's query order. The user page adds the default schema only for
// version 9 and later, matching its query, and server roles get only a name column.
void TfrmUserList::AddColumns()
{
    const QWidget *page = ActivePage();
    const auto date = [this] {
        lstObject->AddColumn(QStringLiteral("作成日時"), 160, Qt::AlignRight);
    };
    if (page == tabLogin) {
        lstObject->AddColumn(QStringLiteral("ログイン名"), 160);
        lstObject->AddColumn(QStringLiteral("ログイン種別"), 140);
        lstObject->AddColumn(QStringLiteral("既定データベース"), 140);
        lstObject->AddColumn(QStringLiteral("ログイン許可"), 120);
        date();
    } else if (page == tabUser) {
        lstObject->AddColumn(QStringLiteral("ユーザー名"), 160);
        lstObject->AddColumn(QStringLiteral("データベース"), 110);
        lstObject->AddColumn(QStringLiteral("ログイン名"), 160);
        if (Browser()->ServerVersion >= 9)
            lstObject->AddColumn(QStringLiteral("既定スキーマ"), 160);
        date();
    } else if (page == tabSchema) {
        lstObject->AddColumn(QStringLiteral("スキーマ名"), 160);
        lstObject->AddColumn(QStringLiteral("データベース"), 110);
        lstObject->AddColumn(QStringLiteral("所有者"), 160);
        date();
    } else if (page == tabDBRole) {
        lstObject->AddColumn(QStringLiteral("ロール名"), 160);
        lstObject->AddColumn(QStringLiteral("データベース"), 110);
        lstObject->AddColumn(QStringLiteral("所有者"), 160);
        lstObject->AddColumn(QStringLiteral("ロール種別"), 100);
        date();
    } else {
        lstObject->AddColumn(QStringLiteral("ロール名"), 160);
    }
}

// values[0] becomes the caption and the rest become sub-items. The image marks the connection's
// own login, its own user in the current database, or its default schema in the current database,
// with a different image from the others.
void TfrmUserList::AddRow(const QStringList &values)
{
    const TdvSQLConnection *connection = Browser()->DataModule->Connection;
    const QWidget *page = ActivePage();
    const QString caption = values.value(0);
    QStringList subItems = values.mid(1);
    int image = 68;
    if (page == tabLogin) {
        const QString type = subItems.value(0);
        subItems[0] = type == QLatin1String("0")   ? QStringLiteral("Windows グループ")
                      : type == QLatin1String("1") ? QStringLiteral("Windows ログイン")
                      : type == QLatin1String("2") ? SqlLogin
                                                   : QString();
        // The permission column holds denylogin or is_disabled. "0" or "false" in any case shows
        // as allowed, and any other value shows as denied.
        const QString flag = subItems.value(2).toUpper();
        subItems[2] = flag == QLatin1String("0") || flag == QLatin1String("FALSE")
                          ? QStringLiteral("許可")
                          : QStringLiteral("拒否");
        image = caption == connection->UserName ? 119 : 120;
    } else if (page == tabUser) {
        image = caption == connection->DBUserName
                        && subItems.value(DatabaseColumn) == connection->DataBase
                    ? 3
                    : 2;
    } else if (page == tabSchema) {
        image = caption == connection->DefaultSchema
                        && subItems.value(DatabaseColumn) == connection->DataBase
                    ? 125
                    : 126;
    } else if (page == tabDBRole) {
        // The role type code '0' becomes the FixedRole text, which ActionsUpdate tests to refuse
        // deletion.
        subItems[RoleTypeColumn] = subItems.value(RoleTypeColumn) == QLatin1String("0")
                                       ? FixedRole
                                       : QStringLiteral("ユーザー定義");
    }
    lstObject->AddItem(caption, image, subItems);
}

// Runs the page query for one database and adds one item per row. The scope guard closes the query
// on every path, including the Escape break. An Exception returns false, and items added before it
// stay in the list.
bool TfrmUserList::ReadDatabase(const QString &database, bool repaintRows)
{
    TfrmObject *browser = Browser();
    try {
        TdvSQLQuery *query = browser->OpenQuery(PageSQL(browser, ActivePage(), database));
        const auto close = qScopeGuard([query] { query->close(); });
        while (!query->eof()) {
            if (EscapePressed())
                break;
            QStringList values;
            for (int col = 0; col < query->fieldCount(); ++col)
                values << query->field(col).asString();
            // When updates are not held back, the list is repainted before each row, so rows
            // appear as they arrive.
            if (repaintRows)
                lstObject->repaint();
            AddRow(values);
            query->next();
        }
    } catch (const Exception &) {
        return false;
    }
    return true;
}

// Clears the list and rebuilds its columns, hides the database box on server-wide pages, picks the
// New icon for the page, and then reads each chosen database with progress shown.
void TfrmUserList::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    SetCaptions(Prefix);
    const bool serverWide = ServerWidePage();
    {
        lstObject->setUpdatesEnabled(false);
        lstObject->clear();
        lstObject->ClearColumns();
        AddColumns();
        lstObject->setUpdatesEnabled(true);
    }
    const auto boxes = tolCmd->findChildren<QAction *>(QStringLiteral("actDatabaseBox"));
    for (QAction *box : boxes)
        box->setVisible(!serverWide);
    actNew->setIcon(TfrmMain::imgMain(
        ActivePage() == tabLogin                              ? 119
        : ActivePage() == tabUser                             ? 3
        : ActivePage() == tabSchema                           ? 125
                                                              : 68));

    QStringList databases;
    // On a database page with the all entry chosen, every item after it is read; for example,
    // [(all), a, b] reads a, then b. Otherwise a single entry is read: empty for server-wide
    // pages, the box text for the others.
    if (!serverWide && cmbDatabase->currentIndex() == 0) {
        for (int i = 1; i < cmbDatabase->count(); ++i)
            databases << cmbDatabase->itemText(i);
    } else {
        databases << (serverWide ? QString() : cmbDatabase->currentText());
    }
    // With progress display off, updates are held back for the whole read. With it on, rows are
    // painted one by one.
    const bool bracket = !AppOption.Progress;
    if (bracket)
        lstObject->setUpdatesEnabled(false);
    // The guard restores updates, shows the object count and refreshes the actions even when a
    // read throws or Escape stops the run.
    const auto end = qScopeGuard([this, bracket] {
        if (bracket)
            lstObject->setUpdatesEnabled(true);
        if (frmMain)
            frmMain->ShowObjectCount();
        ActionsUpdate();
    });
    TdvEscapeWatch escape;
    bool warned = false;
    for (int i = 0; i < databases.size(); ++i) {
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(databases.size()));
        // A database that cannot be read is told of once and the run goes on with the next.
        if (!ReadDatabase(databases.at(i), !bracket) && !warned) {
            warned = true;
            ShowMessageBox(QStringLiteral("権限が不足している為、情報を表示する事が出来ません。"),
                           MB_ICONWARNING);
        }
    }
}

// Opens an empty editor of the page's kind, using the connection's current database for users,
// roles and schemas. The server role page matches no branch, as New is disabled there.
void TfrmUserList::actNewExecute()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const TdvSQLConnection *connection = browser->DataModule->Connection;
    const QWidget *page = ActivePage();
    if (page == tabUser)
        TfrmUser::Create(browser, 0, QString(), connection->DataBase);
    else if (page == tabDBRole)
        TfrmRole::Create(browser, 0, QString(), connection->DBUserName, connection->DataBase);
    else if (page == tabLogin)
        TfrmLogin::Create(browser, QString(), 0);
    else if (page == tabSchema)
        TfrmSchema::Create(browser, 0, QString(), QString(), connection->DataBase);
}

void TfrmUserList::actOpenExecute()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QList<TdvListItem *> items = lstObject->SelectedInOrder();
    const auto end = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    // AppOption.OpenMode is passed to every editor as the same argument.
    const int page = AppOption.OpenMode;
    TdvEscapeWatch escape;
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(items.size()));
        TdvListItem *item = items.at(i);
        const QString name = item->Caption();
        // The editors get the item's caption plus its database and owner sub-items. On the login
        // and server role pages these sub-items are not passed on.
        const QString database = item->SubItem(DatabaseColumn);
        const QString owner = item->SubItem(OwnerColumn);
        // An editor that is open already comes to the front with the silent abort, which also
        // ends this run: the rest stays selected.
        if (ActivePage() == tabUser)
            TfrmUser::Create(browser, page, name, database);
        else if (ActivePage() == tabSRole)
            TfrmRole::Create(browser, page, name, QString(), QString());
        else if (ActivePage() == tabDBRole)
            TfrmRole::Create(browser, page, name, owner, database);
        else if (ActivePage() == tabLogin)
            TfrmLogin::Create(browser, name, page);
        else if (ActivePage() == tabSchema)
            TfrmSchema::Create(browser, page, name, owner, database);
        // Each opened item is deselected, so a stopped run leaves only the unopened ones selected.
        item->setSelected(false);
    }
}

// Sends the grant script to the writer that fits the type code: users, database roles (only on the
// database role page), and logins. Other codes, schemas among them, write nothing. Everything
// thrown is caught, so one item cannot stop the script run.
void TfrmUserList::OutputResource(int typeCode, const QString &database, const QString &owner,
                                  const QString &name, QIODevice *stream)
{
    TfrmObject *browser = Browser();
    try {
        if (typeCode == otUser || typeCode == otUser2)
            TfrmUser::CreateGrantScript(browser, stream, name, database);
        else if (typeCode == otRole && ActivePage() == tabDBRole)
            TfrmRole::CreateGrantScript(browser, stream, name, owner, database);
        else if (typeCode == otLogin || typeCode == otLogin2)
            TfrmLogin::CreateGrantScript(browser, stream, name);
    } catch (...) {
        // The writers end with the silent abort; a principal without permissions writes none.
    }
}

void TfrmUserList::actScriptExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || !lstObject->Selected())
        return;
    const QString output = AskScriptOutput(this);
    if (output.isEmpty())
        return;
    TWaitCursor wait;
    // In one-script mode the output file is removed first, so the run fills a fresh file with
    // every selected object.
    const bool one = ScriptOption.OneScript;
    if (one)
        QFile::remove(output);
    const QDir folder(one ? QFileInfo(output).absolutePath() : output);
    const QWidget *page = ActivePage();
    const bool serverWide = ServerWidePage();
    const bool withOwner = page == tabDBRole || page == tabSchema;
    // With SubDir on and several databases, there is one _GRANT.SQL per database folder. The first
    // open of a file passes false, and later opens pass true.
    QSet<QString> grantFiles; // the run's one permission file, once created
    const QList<TdvListItem *> items = lstObject->SelectedInOrder();
    const auto end = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    TdvEscapeWatch escape;
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        TdvListItem *item = items.at(i);
        lstObject->scrollToItem(item);
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(items.size()));
        const QString name = item->Caption();
        const QString database = serverWide ? QString() : item->SubItem(DatabaseColumn);
        const QString owner = serverWide ? QString() : item->SubItem(OwnerColumn);
        // The item's image index is used as its object type code, both for WriteObjectScript and
        // for OutputResource.
        const int code = item->ImageIndex();
        // Names go through SafeFileName. For example, with SubDir on, a user bob in db1 is written
        // to db1/<type name>/bob.SQL under the chosen folder, and server-wide items leave out the
        // database folder.
        const QString fileName = SafeFileName(name) + QStringLiteral(".SQL");
        const QString databaseFolder = SafeFileName(database) + u'/';
        QString typeFolder;
        if (ScriptOption.SubDir)
            typeFolder = (serverWide ? QString() : databaseFolder)
                         + ObjectTypeName(TObjectTypeCode(code)) + u'/';
        QFile file(one ? output : folder.filePath(typeFolder + fileName));
        OpenScriptStream(file, one);
        browser->WriteObjectScript(TObjectTypeCode(code), database, ScriptOption.Drop, QString(),
                                   QString(), &file, name, withOwner ? owner : QString());
        // Server roles never get grants. Mode 0, or any one-script run, writes the grants into the
        // object's own file. Mode 1 writes GRANT/<name>.SQL, under the database folder except for
        // logins. Other modes gather all grants into _GRANT.SQL.
        if (ScriptOption.Grant && page != tabSRole) {
            if (ScriptOption.GrantMode == 0 || one) {
                OutputResource(code, database, owner, name, &file);
            } else if (ScriptOption.GrantMode == 1) {
                QFile grant(folder.filePath((page == tabLogin ? QString() : databaseFolder)
                                            + QStringLiteral("GRANT/") + fileName));
                OpenScriptStream(grant, false);
                OutputResource(code, database, owner, name, &grant);
            } else {
                QFile grant(folder.filePath(
                    (ScriptOption.SubDir && page != tabLogin ? databaseFolder : QString())
                    + QStringLiteral("_GRANT.SQL")));
                const bool created = grantFiles.contains(grant.fileName());
                OpenScriptStream(grant, created);
                grantFiles.insert(grant.fileName());
                OutputResource(code, database, owner, name, &grant);
            }
        }
        // Each scripted item is deselected, so Escape leaves the rest selected.
        item->setSelected(false);
    }
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
}

// Version 9 and later get DROP statements; older servers get the system procedures. Users, roles
// and schemas run in the item's database. On old servers the login type text chooses sp_droplogin
// for SQL logins and sp_revokelogin for Windows ones.
QString TfrmUserList::DropSQL(const TdvListItem *item) const
{
    const TfrmObject *browser = Browser();
    const bool newer = browser->ServerVersion >= 9;
    const QString name = BracketName(item->Caption());
    const QString use = browser->UseDatabaseSQL(item->SubItem(DatabaseColumn));
    const QWidget *page = ActivePage();
    if (page == tabUser)
        return use + (newer ? QStringLiteral(" DROP USER ") : QStringLiteral(" EXEC sp_revokedbaccess "))
               + name;
    if (page == tabDBRole)
        return use + (newer ? QStringLiteral(" DROP ROLE ") : QStringLiteral(" EXEC sp_droprole "))
               + name;
    if (page == tabSchema)
        return use + QStringLiteral(" DROP SCHEMA ") + name;
    if (newer)
        return QStringLiteral("DROP LOGIN ") + name;
    return (item->SubItem(LoginTypeColumn) == SqlLogin ? QStringLiteral("EXEC sp_droplogin ")
                                                       : QStringLiteral("EXEC sp_revokelogin "))
           + name;
}

void TfrmUserList::actDeleteExecute()
{
    TfrmObject *browser = Browser();
    // The actions are refreshed first because the list's delete key reaches this method through
    // eventFilter as well as through the action.
    ActionsUpdate();
    if (!browser || !actDelete->isEnabled())
        return;
    // The check box writes AppOption.DelErr, so the choice also holds for later deletes.
    if (MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                             {{QStringLiteral("削除時のエラーを無視する"), &AppOption.DelErr}})
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // On old servers each drop is bracketed: any open transaction is committed before it, and the
    // guard restarts the auto transaction on every path.
    const bool older = browser->ServerVersion < 9;
    int dropped = 0;
    QString lastError;
    QSet<const TdvListItem *> failures;
    {
        const auto end = qScopeGuard([] {
            if (frmMain)
                frmMain->ShowObjectCount();
        });
        TdvEscapeWatch escape;
        bool stopped = false;
        // Each pass takes the current selection in order. Dropped items are deleted from the list
        // and failed ones stay selected. For example, with 3 selected, errors ignored and one
        // failing: pass 1 drops 2, pass 2 retries the last one, and since it is then the only row
        // left, its failure ends the loop.
        while (!stopped && lstObject->Selected()) {
            const QList<TdvListItem *> items = lstObject->SelectedInOrder();
            const int before = int(items.size());
            for (int i = 0; i < items.size() && !stopped; ++i) {
                if (EscapePressed()) {
                    stopped = true;
                    break;
                }
                TdvListItem *item = items.at(i);
                lstObject->scrollToItem(item);
                if (frmMain)
                    frmMain->ShowProgress(i + 1, before);
                try {
                    if (older)
                        CommitOpenTransaction(connection);
                    const auto restart = qScopeGuard([connection, older] {
                        if (older)
                            StartAutoTransaction(connection);
                    });
                    browser->ExecSQL(DropSQL(item));
                } catch (const Exception &e) {
                    // The row stays selected. With the errors ignored the run goes on while
                    // other rows are left; otherwise it ends with this error.
                    lastError = e.message();
                    failures.insert(item);
                    if (!(AppOption.DelErr && lstObject->selectedItems().size() > 1))
                        stopped = true;
                    continue;
                }
                ++dropped;
                // Deleting the item also takes it out of the list and its selection.
                delete item;
            }
            // A new pass over what is left, as long as the last one dropped something.
            if (int(lstObject->selectedItems().size()) == before)
                break;
        }
    }
    // The set counts each failing item once, even when a later pass retries it.
    const int failed = int(failures.size());
    if (dropped > 0)
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    if (failed > 0 && !lastError.isEmpty())
        ShowMessageBox(QStringLiteral("%1 件のオブジェクトを削除できませんでした。\r\n\r\n%2")
                           .arg(failed)
                           .arg(lastError),
                       MB_ICONERROR);
    // The browser's tree is rebuilt after any delete run, even when nothing was dropped.
    browser->BuildTree();
    ActionsUpdate();
}

void TfrmUserList::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // A change of databases or connections refills the connection box.
    RefreshConnections(cmbConnection);
}

void TfrmUserList::LoadLayout()
{
    // The frame layout is stored under the USERLIST key, which SaveLayout also uses.
    LoadFrameLayout(QStringLiteral("USERLIST"));
}

void TfrmUserList::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("USERLIST"));
}

bool TfrmUserList::eventFilter(QObject *watched, QEvent *event)
{
    // Only the list's events go to RunListKey, with open and delete as the handlers. A key it
    // handles is consumed, and everything else goes to the base filter.
    if ((watched == lstObject)
        && RunListKey(event, [this] { actOpenExecute(); }, [this] { actDeleteExecute(); }))
        return true;
    return TdvToolForm::eventFilter(watched, event);
}
