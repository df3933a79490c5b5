// The object list window: creation with its connection, registration in the main window,
// activation, the close road, the window layout and the copied menus.
#include "fobject.h"

#include "dvcommands.h"
#include "dvform.h"
#include "dvmessages.h"
#include "dvwaitcursor.h"
#include "fmain.h"
#include "fobject_keys.h"

#include "controls/dvlistview.h"
#include "controls/dvlocalshortcuts.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reads the first column of the first row of a statement; false (value untouched) on any
// error or without a row.
bool ReadScalar(TdmSQLServer *dm, const QString &statement, QString &value)
{
    try {
        TdvSQLQuery *query = dm->qryGeneral;
        query->close();
        query->clearParams();
        query->setSQL(statement);
        query->open();
        const bool found = !query->eof();
        if (found)
            value = query->field(0).asString();
        query->close();
        return found;
    } catch (const Exception &) {
        dm->qryGeneral->close();
        return false;
    }
}

struct ActionEntry
{
    const char *name;
    const char *caption;
    int image;
};

// The object actions: name, caption and image index.
const ActionEntry kActions[] = {
    {"actLogon", "接続(&C)", 13},
    {"actNew", "新規作成(&N)", -1},
    {"actNewTable", "テーブル(&T)", 45},
    {"actNewIndex", "インデックス(&I)", 46},
    {"actNewView", "ビュー(&V)", 47},
    {"actNewProc", "プロシージャ(&P)", 51},
    {"actNewFunc", "ファンクション(&F)", 52},
    {"actNewTrigger", "トリガー(&G)", 57},
    {"actNewSynonym", "シノニム(&S)", 60},
    {"actNewConst", "制約(&N)", 66},
    {"actUser", "ユーザー情報(&U)", 3},
    {"actSession", "プロセス情報(&S)", 124},
    {"actLock", "ロック情報(&L)", 6},
    {"actStorage", "ファイルグループ情報(&F)", 69},
    {"actDatabase", "データベース情報(&D)", 1},
    {"actJob", "ジョブ情報(&J)", 97},
    {"actBackUp", "バックアップ(&R)", 7},
    {"actDetach", "デタッチ(&T)", -1},
    {"actOpen", "開く(&O)", 17},
    {"actOpenDefine", "定義情報を開く", 17},
    {"actOpenData", "データを開く", -1},
    {"actOpenDataTop", "データを開く(件数指定)", -1},
    {"actOpenSource", "ソースを開く", -1},
    {"actCopy", "コピー(&C)", 21},
    {"actPaste", "貼り付け(&V)", 22},
    {"actDelete", "削除(&D)", 41},
    {"actScript", "スクリプト出力(&S)", 18},
    {"actPrint", "印刷(&P)", 98},
    {"actLoad", "BCP(&L)", 9},
    {"actGrant", "権限(&G)", 91},
    {"actCross", "依存関係 - クロスリファレンス(&F)", 92},
    {"actMatrix", "マトリックス表(&M)", -1},
    {"actAnalyze", "統計情報(&A)", -1},
    {"actComment", "コメントチェック(&O)", -1},
    {"actExec", "実行(&E)", 28},
    {"actCompile", "再コンパイル(&C)", 15},
    {"actExport", "エクスポート(&R)", 7},
    {"actDBExport", "エクスポート(&P)", 7},
    {"actConstEnable", "制約を有効にする", -1},
    {"actConstDisable", "制約を無効にする", -1},
    {"actSynonym", "シノニム作成(&Y)", 60},
    {"actGrep", "全文検索", 24},
    {"actAddWorkSpace", "ワークスペースに追加(&W)", -1},
};

} // namespace

TfrmObject::TfrmObject(TfrmMain *owner, const QString &server, const QString &password,
                       const QString &userName, const QString &database)
    : QWidget(nullptr)
{
    // The wait cursor is held as a local for the whole constructor, so it covers the logon and the
    // registration as well as the widget building.
    TWaitCursor wait;
    // 1. The data module belongs to the main window; this window only disconnects it.
    DataModule = new TdmSQLServer(owner);
    frmMain->SetStatusText(QStringLiteral("データベースに接続中です．．．"));
    setWindowIcon(TfrmMain::imgMain(94));
    // The order matters: the actions must exist before CreateControls, which looks up actGrep for
    // btnGrep and fills every menu through findAction, and ConnectActions needs mnuObject, which
    // its shortcut test reads.
    CreateActions();
    CreateControls();
    ConnectActions();

    // A failed logon is rethrown after only the object count is refreshed, because nothing has
    // been registered with the main window at that point.
    try {
        Connect(server, password, userName, database);
    } catch (...) {
        frmMain->ShowObjectCount();
        throw;
    }

    try {
        RegisterInMainWindow();
    } catch (...) {
        // Construction failed after the logon: leave nothing behind on the main window.
        if (frmMain) {
            // The combo entry and the task button are removed whatever point the registration
            // reached before it threw.
            frmMain->RemoveConnection(this);
            frmMain->RemoveTaskButton(this);
        }
        DataModule->Connection->close();
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            // The widget is taken out of its frame first, so deleting the frame later does not
            // also delete this object while the exception leaves its constructor.
            frame->setWidget(nullptr);
            frame->deleteLater();
        }
        frmMain->ShowObjectCount();
        throw;
    }
    frmMain->ShowObjectCount();
}

TfrmObject::~TfrmObject()
{
    // The windows opened for this connection go with it; then the connection is closed.
    const QList<QPointer<QWidget>> owned = m_ownedWindows;
    m_ownedWindows.clear();
    for (const QPointer<QWidget> &window : owned) {
        // A QPointer turns null when its window was already deleted elsewhere, so such entries are
        // skipped.
        if (!window)
            continue;
        // A window shown in the MDI area is deleted through its sub-window frame, so no empty
        // frame stays behind; a window without a frame is deleted directly.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
            delete frame;
        else
            delete window.data();
    }
    // FormClose removes the button and nulls TaskButton, so this removal runs only when the window
    // is destroyed without going through FormClose.
    if (frmMain && TaskButton)
        frmMain->RemoveTaskButton(this);
    // Errors from closing are swallowed, because an exception leaving a destructor would end the
    // program.
    if (DataModule && DataModule->Connection)
        try {
            DataModule->Connection->close();
        } catch (const Exception &) {
        }
}

// Linear search by objectName over m_actions in table order; the first match is returned, and
// nullptr for a name that is not in kActions.
QAction *TfrmObject::findAction(const QString &name) const
{
    for (QAction *action : m_actions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void TfrmObject::CreateActions()
{
    // Each table row becomes a QAction parented to this window; its objectName holds the table
    // name, which findAction and CopyShortcuts use as the key, and rows with image -1 get no icon.
    for (const ActionEntry &entry : kActions) {
        auto *action = new QAction(QString::fromUtf8(entry.caption), this);
        action->setObjectName(QString::fromLatin1(entry.name));
        if (entry.image >= 0)
            action->setIcon(TfrmMain::imgMain(entry.image));
        m_actions << action;
    }
}

void TfrmObject::ConnectActions()
{
    ConnectObjectActions();
    SetCommandHandler(findAction(QStringLiteral("actCopy")), [this] { actCopyExecute(); });
    // The commands whose part has not come yet say so when chosen.
    InstallCommandPlaceholders(m_actions);
    // This window's shortcuts win while the focus is in it (or in the menu bar while this
    // window's menu shows), over the main window's commands of the same keys.
    new TdvLocalShortcuts(this, m_actions, [this](QWidget *focus) {
        // The window's own shortcuts apply when the focus widget is this window or any widget
        // inside it.
        if (focus == this || isAncestorOf(focus))
            return true;
        // The menu bar counts only while this window's menu entry is visible, and
        // ShowOwnObjectMenu makes it visible for the active object list window alone.
        return frmMain && focus == frmMain->menuBar() && mnuObject->menuAction()->isVisible();
    });
}

void TfrmObject::CreateControls()
{
    setObjectName(QStringLiteral("frmObject"));
    setProperty("HelpContext", 10100);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1);

    // Tree side.
    pnlTree = new QWidget(spl1);
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    // This minimum of 30 matches the lower bound that LoadLayout applies to a stored tree width.
    pnlTree->setMinimumWidth(30);
    auto *treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    pnlTool = new QToolBar(pnlTree);
    pnlTool->setObjectName(QStringLiteral("pnlTool"));
    pnlTool->setIconSize(QSize(16, 16));
    // Every button is checkable and auto-raised, and it is added to pnlTool when it is created, so
    // the creation order is the toolbar order.
    const auto makeButton = [this](const char *name, const QString &hint, int image) {
        auto *button = new QToolButton(pnlTool);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setIcon(TfrmMain::imgMain(image));
        button->setCheckable(true);
        button->setAutoRaise(true);
        pnlTool->addWidget(button);
        return button;
    };
    btnTree1 = makeButton("btnTree1", QStringLiteral("データベース→オブジェクト順に表示"), 121);
    btnTree2 = makeButton("btnTree2", QStringLiteral("オブジェクト→データベース順に表示"), 122);
    // Auto-exclusive checkable buttons with the same parent act as a radio pair, so checking one
    // tree order unchecks the other; the level buttons are not exclusive and toggle on their own.
    btnTree1->setAutoExclusive(true);
    btnTree2->setAutoExclusive(true);
    btnTree1->setChecked(true);
    pnlTool->addSeparator();
    btnLevel0 = makeButton("btnLevel0",
                           QStringLiteral("サーバー選択時にオブジェクト一覧を表示する"), 123);
    btnLevel1 = makeButton("btnLevel1",
                           QStringLiteral("データベース選択時に従属オブジェクトを表示する"), 94);
    btnLevel0->setChecked(true);
    btnLevel1->setChecked(true);
    lblTree = new QLabel(QStringLiteral("表示"), pnlTool);
    pnlTool->addWidget(lblTree);
    cmbTree = new QComboBox(pnlTool);
    cmbTree->setObjectName(QStringLiteral("cmbTree"));
    // The item order matters: RegisterInMainWindow uses the stored TreeMode, 0 to 2, directly as
    // the index into these three items.
    cmbTree->addItems(
        {QStringLiteral("すべてのDB"), QStringLiteral("ログインDB"), QStringLiteral("設定")});
    pnlTool->addWidget(cmbTree);
    treeLayout->addWidget(pnlTool);

    lstTree = new TdvTreeView(pnlTree);
    lstTree->setObjectName(QStringLiteral("lstTree"));
    lstTree->setHeaderHidden(true);
    lstTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    treeLayout->addWidget(lstTree);

    // List side.
    pnlObject = new QWidget(spl1);
    pnlObject->setObjectName(QStringLiteral("pnlObject"));
    auto *objectLayout = new QVBoxLayout(pnlObject);
    objectLayout->setContentsMargins(0, 0, 0, 0);
    objectLayout->setSpacing(0);
    pnlFind = new QWidget(pnlObject);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(2, 2, 2, 2);
    btnWhere = new QToolButton(pnlFind);
    btnWhere->setObjectName(QStringLiteral("btnWhere"));
    btnWhere->setToolTip(QStringLiteral("オブジェクト名検索"));
    btnWhere->setIcon(TfrmMain::imgMain(23));
    btnGrep = new QToolButton(pnlFind);
    btnGrep->setObjectName(QStringLiteral("btnGrep"));
    btnGrep->setDefaultAction(findAction(QStringLiteral("actGrep")));
    cmbFind = new QComboBox(pnlFind);
    cmbFind->setObjectName(QStringLiteral("cmbFind"));
    cmbFind->setEditable(true);
    cmbFind->setMaxVisibleItems(20);
    cmbFind->setInsertPolicy(QComboBox::NoInsert);
    cmbFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The find box takes its text in upper case.
    connect(cmbFind, &QComboBox::editTextChanged, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        // Returning when the text is already upper case ends the loop, since the setText below
        // emits editTextChanged again.
        if (upper == text)
            return;
        QLineEdit *edit = cmbFind->lineEdit();
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        // The cursor is put back clamped to the new length, because upper-casing can change a
        // string's length.
        edit->setCursorPosition(qMin(cursor, int(upper.size())));
    });
    findLayout->addWidget(btnWhere);
    findLayout->addWidget(btnGrep);
    findLayout->addWidget(cmbFind);
    // The find panel starts hidden; RegisterInMainWindow shows it when AppOption.Find is set.
    pnlFind->hide();
    objectLayout->addWidget(pnlFind);
    lstObject = new TdvListView(pnlObject);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Captions are edited through F2 or a slow second click, for the kinds that may be renamed
    // (their items are editable); the edit renames the object.
    lstObject->setEditTriggers(QAbstractItemView::SelectedClicked);
    lstObject->OnEdited = [this](TdvListItem *item, QString &text) {
        // The caption shows the new name at once; the rename runs when the editor has closed
        // (a refusal puts the old name back and shows the server's message).
        const QString old = item->Caption();
        // text is a reference that belongs to the editor's call, so copies of the edited and the
        // old caption are captured for the deferred run.
        const QString edited = text;
        // A zero-delay single shot runs after the editor has closed; because the context object is
        // this, the run is dropped if the window is gone first.
        QTimer::singleShot(0, this, [this, item, old, edited] {
            // The rename is skipped when the item is no longer a top-level item of the list, or
            // when its caption has changed since the edit.
            if (lstObject->indexOfTopLevelItem(item) < 0 || item->Caption() != edited)
                return; // listed again meanwhile
            QString result = edited;
            // RenameObject takes result by reference and can change it, and the caption is then
            // set from whatever it returns.
            RenameObject(item, old, result);
            item->SetCaption(result);
        });
    };
    // Dragging starts from the list (the SQL window accepts it); the list takes no drops.
    lstObject->setDragEnabled(true);
    lstObject->setDragDropMode(QAbstractItemView::DragOnly);
    lstObject->setAcceptDrops(false);
    objectLayout->addWidget(lstObject);
    spl1->addWidget(pnlTree);
    spl1->addWidget(pnlObject);
    // Stretch factor 1 on the list side sends any extra width on resize to the list, so the tree
    // keeps its width; LoadLayout later replaces these starting sizes.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({290, 600});

    // Menus.
    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    const auto act = [this](const char *name) {
        return findAction(QString::fromLatin1(name));
    };
    popTree->addAction(act("actLogon"));
    popTree->addAction(act("actNew"));
    mnuTB1 = popTree->addSeparator();
    for (const char *name :
         {"actUser", "actSession", "actLock", "actStorage", "actDatabase", "actJob"})
        popTree->addAction(act(name));
    mnuTB2 = popTree->addSeparator();
    popTree->addAction(act("actBackUp"));
    popTree->addAction(act("actDetach"));

    mnuObject = new QMenu(QStringLiteral("オブジェクトリスト(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    // The new-object submenu is added first, so it sits above the plain actNew entry.
    mnuNew1 = mnuObject->addMenu(QStringLiteral("新規作成(&N)"));
    mnuNew1->setObjectName(QStringLiteral("mnuNew1"));
    for (const char *name : {"actNewTable", "actNewIndex", "actNewView", "actNewProc", "actNewFunc",
                             "actNewTrigger", "actNewSynonym", "actNewConst"})
        mnuNew1->addAction(act(name));
    for (const char *name : {"actNew", "actCopy", "actPaste", "actDelete"})
        mnuObject->addAction(act(name));
    mnuObject->addSeparator();
    for (const char *name : {"actOpenDefine", "actOpenData", "actOpenDataTop", "actOpenSource"})
        mnuObject->addAction(act(name));
    mnuObject->addSeparator();
    mnuObject->addAction(act("actScript"));
    // The report submenu stays empty until CopyReportMenu fills it; the three actions of the next
    // loop go into mnuObject itself, below the submenu.
    mnuReport = mnuObject->addMenu(QStringLiteral("レポート出力(&X)"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    for (const char *name : {"actPrint", "actBackUp", "actLoad"})
        mnuObject->addAction(act(name));
    mnuObject->addSeparator();
    for (const char *name : {"actGrant", "actCross", "actMatrix", "actAnalyze", "actComment"})
        mnuObject->addAction(act(name));
    // CopyCommandMenu fills this submenu from the main window's command menu.
    mnuCommand = mnuObject->addMenu(QStringLiteral("ユーザー定義コマンド(&U)"));
    mnuCommand->setObjectName(QStringLiteral("mnuCommand"));
    mnuObject->addSeparator();
    for (const char *name : {"actExec", "actConstEnable", "actConstDisable", "actSynonym",
                             "actGrep", "actAddWorkSpace"})
        mnuObject->addAction(act(name));

    // Queries.
    qryObject = new TdvSQLQuery(this);
    qryObject->setObjectName(QStringLiteral("qryObject"));
    qryExec = new TdvSQLQuery(this);
    qryExec->setObjectName(QStringLiteral("qryExec"));

    // The tree's change delay.
    m_treeChangeTimer = new QTimer(this);
    m_treeChangeTimer->setSingleShot(true);
    m_treeChangeTimer->setInterval(50);
    connect(m_treeChangeTimer, &QTimer::timeout, this, &TfrmObject::lstTreeChange);
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (m_treeChangeAttached)
            m_treeChangeTimer->start();
    });
    connect(lstTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click first makes the item under the cursor current, so popTreePopup and the
        // menu actions work on it; a click on empty space keeps the current item.
        if (auto *item = lstTree->itemAt(pos))
            lstTree->setCurrentItem(item);
        popTreePopup();
        popTree->popup(lstTree->viewport()->mapToGlobal(pos));
    });
    connect(btnTree1, &QToolButton::clicked, this, &TfrmObject::btnTreeClick);
    connect(btnTree2, &QToolButton::clicked, this, &TfrmObject::btnTreeClick);
    connect(btnLevel0, &QToolButton::clicked, this, &TfrmObject::btnLevel0Click);
    connect(btnLevel1, &QToolButton::clicked, this, &TfrmObject::btnLevel1Click);
    // activated fires only on a user's choice, not on setCurrentIndex, so setting the index in
    // code does not reach cmbTreeChange.
    connect(cmbTree, &QComboBox::activated, this, [this] { cmbTreeChange(); });
    connect(btnWhere, &QToolButton::clicked, this, &TfrmObject::btnWhereClick);
    // Filters are set on the editable combo's line edit, on the combo itself and on the list, and
    // this window's eventFilter handles all three.
    cmbFind->lineEdit()->installEventFilter(this);
    cmbFind->installEventFilter(this);
    lstObject->installEventFilter(this);
    // Selection changes reach lstObjectChange only while m_listChangeAttached is set.
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_listChangeAttached)
            lstObjectChange();
    });
    connect(lstObject, &QTreeWidget::itemClicked, this, [this] { lstObjectClick(); });
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuObject->popup(lstObject->viewport()->mapToGlobal(pos));
    });
}

void TfrmObject::Connect(const QString &server, const QString &password, const QString &userName,
                         const QString &database)
{
    TdvSQLConnection *connection = DataModule->Connection;
    // 2. Log on.
    connection->WindowsAuth = userName.trimmed().isEmpty();
    qryObject->setConnection(connection);
    qryExec->setConnection(connection);
    connection->params().clear();
    connection->close();
    connection->UserName = userName;
    connection->Password = password;
    connection->HostName = server;
    // A blank database logs on to master first; the real database name is worked out in step 4.
    connection->DataBase = database.trimmed().isEmpty() ? QStringLiteral("master") : database;
    connection->Logon();

    // 3. Under Windows authentication the login name stands in for the user.
    QString user = userName;
    // If the query fails, user keeps the name as given, which here is blank.
    if (connection->WindowsAuth)
        ReadScalar(DataModule, QStringLiteral("select suser_sname()"), user);

    // 4. The database: the one connected to, or the login's default database.
    QString dbName = database;
    if (!database.trimmed().isEmpty()) {
        // db_name() returns the server's own spelling of the database; if the query fails, the
        // given text is kept.
        ReadScalar(DataModule, QStringLiteral("select db_name()"), dbName);
    } else {
        // master stays the result if the syslogins lookup fails or finds no row for the login; the
        // user name goes in as a quoted Unicode literal.
        dbName = QStringLiteral("master");
        ReadScalar(DataModule,
                   QStringLiteral("select dbname from master.dbo.syslogins where name = N")
                       + QuoteLiteral(user),
                   dbName);
    }
    // From here on, DataBase holds the resolved name, which the caption and the connection combo
    // use.
    connection->DataBase = dbName;

    // 5. Caption.
    setWindowTitle(QStringLiteral("オブジェクトリスト - ") + user + QStringLiteral(" @ ") + server
                   + u'.' + dbName);

    // 6. The login name as the server knows it.
    ReadScalar(DataModule, QStringLiteral("select suser_sname()"), user);
    connection->UserName = user;

    // 7. Server version.
    ServerVersion = 0;
    // A forced version takes priority over detection; if detection fails, ServerVersion stays 0.
    if (ForcedServerVersion > 0) {
        ServerVersion = ForcedServerVersion;
    } else {
        try {
            ServerVersion = DataModule->GetServerVersion();
        } catch (const Exception &) {
            ServerVersion = 0;
        }
    }
    connection->ServerVersion = ServerVersion;

    // 8. Database user and default schema.
    ReadScalar(DataModule, QStringLiteral("select user_name()"), connection->DBUserName);
    // Versions below 9, including 0 after a failed detection, take the database user name as the
    // default schema instead of querying sys.database_principals.
    if (ServerVersion < 9)
        connection->DefaultSchema = connection->DBUserName;
    else
        ReadScalar(DataModule,
                   QStringLiteral("select default_schema_name from sys.database_principals where "
                                  "name = user_name()"),
                   connection->DefaultSchema);

    // 9. The session's process id.
    SPID = 0;
    QString spid;
    // SPID stays 0 when the query fails, and toInt also gives 0 for text that is not a number.
    if (ReadScalar(DataModule, QStringLiteral("select @@SPID"), spid))
        SPID = spid.toInt();

    // 10. The automatic transaction; its failure ends the construction.
    if (AppOption.AutoTran && !connection->inTransaction()) {
        try {
            connection->startTransaction(connection->TransDesc);
        } catch (...) {
            connection->close();
            throw;
        }
    }
}

void TfrmObject::RegisterInMainWindow()
{
    TdvSQLConnection *connection = DataModule->Connection;
    const QString user = connection->UserName;
    const QString server = connection->HostName;
    // After AddMdiChild, parentWidget() is the sub-window frame that the resize and the layout
    // code work on.
    frmMain->AddMdiChild(this);
    // The design size, until a stored layout says otherwise.
    if (QWidget *frame = parentWidget())
        frame->resize(640, 520);
    show();

    // 11. The connection combo.
    frmMain->AddConnection(this,
                           user + QStringLiteral(" @ ") + server + u'.' + connection->DataBase);
    frmMain->cmbDBNameChange();

    // 12. Every window hears of the new connection.
    for (QWidget *child : frmMain->MdiChildren()) {
        // The event is sent synchronously to each child, this window included; this window's own
        // event() swallows WM_DBCHANGE.
        QEvent message(WM_DBCHANGE);
        QCoreApplication::sendEvent(child, &message);
    }

    // 13, 14. Tree order and mode.
    btnTree1->setChecked(AppOption.TreeSort == 0);
    btnTree2->setChecked(AppOption.TreeSort == 1);
    TreeMode = 0;
    // The tree mode is read only when the key for this host already exists.
    if (AppRegistry->KeyExists(TreeKey()) && AppRegistry->OpenKey(TreeKey(), false)) {
        TreeMode = AppRegistry->ReadIntegerDef(QStringLiteral("Disp"), 0);
        AppRegistry->CloseKey();
    }
    // The mode is clamped to the combo's three items, so a stored 5 becomes 0.
    if (TreeMode < 0 || TreeMode > 2)
        TreeMode = 0;
    m_previousTreeMode = TreeMode;
    {
        // The blocker stops cmbTree's change signals while the stored mode is shown.
        const QSignalBlocker blocker(cmbTree);
        cmbTree->setCurrentIndex(TreeMode);
    }

    // 15, 16. Tree and level switches.
    BuildTree();
    btnLevel0->setChecked(AppOption.ShowLevel0);
    btnLevel1->setChecked(AppOption.ShowLevel1);

    // 17 - 19. Layout, list style, find box, row selection.
    LoadLayout();
    // The list style follows whichever display item is checked in the main window; when neither is
    // checked, the list keeps its own style.
    if (frmMain->mnuDispList && frmMain->mnuDispList->isChecked())
        lstObject->SetViewStyle(TdvListView::vsList);
    else if (frmMain->mnuDispReport && frmMain->mnuDispReport->isChecked())
        lstObject->SetViewStyle(TdvListView::vsReport);
    pnlFind->setVisible(AppOption.Find);
    lstObject->SetRowSelect(AppOption.RowSelect);

    // 20. The remembered find texts.
    QStringList history;
    LoadWhereHistory(QStringLiteral("%"), QStringLiteral("%"), history);
    cmbFind->addItems(history);
    // No history item is preselected and the edit text is cleared, so the box starts empty while
    // the history is still listed.
    cmbFind->setCurrentIndex(-1);
    cmbFind->setEditText(QString());

    // 21. Menus copied from the main window.
    CopyCommandMenu();
    CopyReportMenu();
    CopyShortcuts();

    // 22. Task-bar button.
    TaskButton = frmMain->AddTaskButton(this, TaskButtonText(user, server), 94, windowTitle());
    // The first button text is shortened by TaskButtonText, but later title changes set the full
    // title.
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &title) {
        if (TaskButton)
            TaskButton->setText(title);
    });
    connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *frame) {
        // m_closed keeps a window that is closing from running its activation again.
        if (frame && frame->widget() == this && !m_closed)
            FormActivate();
    });

    // The object menu joins the main window's menu bar between the edit and the view menus;
    // only the active object list window's menu shows.
    if (auto *view = frmMain->menuBar()->findChild<QMenu *>(QStringLiteral("mnuView")))
        frmMain->menuBar()->insertMenu(view->menuAction(), mnuObject);
    else
        frmMain->menuBar()->addMenu(mnuObject);
    ShowOwnObjectMenu();

    // 23. Workspace list.
    frmMain->RefreshWorkSpace();
    // The work goes on in the tree.
    lstTree->setFocus();
}

QString TfrmObject::TaskButtonText(const QString &user, const QString &server)
{
    // For example, "sa@srv1" has 7 characters and is kept; "admin@dbserver01" has 16, so it
    // becomes "admin@dbse" followed by the ellipsis.
    const QString text = user + u'@' + server;
    return text.size() > 12 ? text.left(10) + QStringLiteral("…") : text;
}

QString TfrmObject::MakeConnCaption(const QString &owner, const QString &name,
                                    bool withDatabase) const
{
    const QString server = DataModule->GetHostName().trimmed();
    // With owner "dbo", name "t1" and server "srv" the caption is "dbo.t1 @ srv"; if either is
    // blank it is "<user> @ srv"; with withDatabase, ".<database>" is appended in both cases.
    QString caption
        = (owner.trimmed().isEmpty() || name.trimmed().isEmpty())
              ? DataModule->GetUserName().trimmed() + QStringLiteral(" @ ") + server
              : owner.trimmed() + u'.' + name.trimmed() + QStringLiteral(" @ ") + server;
    if (withDatabase)
        caption += u'.' + DataModule->GetDataBase().trimmed();
    return caption;
}

void TfrmObject::FormActivate()
{
    if (!frmMain)
        return;
    // This window's own entry: another window on the same connection has the same text.
    frmMain->SelectConnection(this);
    frmMain->cmbDBNameChange();
    if (TaskButton)
        TaskButton->setChecked(true);
    ShowOwnObjectMenu();
}

void TfrmObject::ShowOwnObjectMenu()
{
    if (!frmMain)
        return;
    // Every object list window among the MDI children has its menu entry shown only if it is this
    // window, so this one's menu is the only one visible.
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *other = qobject_cast<TfrmObject *>(child))
            other->mnuObject->menuAction()->setVisible(other == this);
}

void TfrmObject::AddOwnedWindow(QWidget *window)
{
    // Windows are held as QPointer, so those deleted elsewhere drop out on their own; the same
    // window added twice is listed twice.
    m_ownedWindows << QPointer<QWidget>(window);
}

QList<QWidget *> TfrmObject::OwnedWindows() const
{
    QList<QWidget *> windows;
    // Entries whose window has already been deleted are left out.
    for (const QPointer<QWidget> &window : m_ownedWindows)
        if (window)
            windows << window.data();
    return windows;
}

bool TfrmObject::FormCloseQuery()
{
    if (!frmMain)
        return true;
    // Only the owned windows that are TdvForm are asked; the first refusal stops the loop and
    // cancels the close, and the windows already asked are not asked again.
    const QList<QWidget *> owned = OwnedWindows();
    QList<QWidget *> children = frmMain->MdiChildren();
    // From the last MDI child to the first: the back-most first.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *form = qobject_cast<TdvForm *>(*it);
        if (form && owned.contains(form) && !form->CloseQuery())
            return false;
    }
    return true;
}

void TfrmObject::FormClose()
{
    // m_closed is set first, so a closeEvent during the teardown is accepted at once and
    // activation is ignored.
    m_closed = true;
    TdvSQLConnection *connection = DataModule->Connection;
    // 1. Status and workspace.
    frmMain->SetStatusText(QString());
    frmMain->RefreshWorkSpace(this);
    // 2. Layout and column widths.
    SaveLayout();
    SaveListColumnWidths();
    // 3. Commit, whatever happens.
    try {
        // The commit runs whether or not AutoTran started a transaction, and its errors are
        // ignored.
        connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
    // 4. Tree mode.
    if (AppRegistry->OpenKey(TreeKey(), true)) {
        AppRegistry->WriteInteger(QStringLiteral("Disp"), TreeMode);
        AppRegistry->CloseKey();
    }
    // 5. The copied objects of every connection.
    ClearCopyObjectList();
    // 6. Leave the combo.
    frmMain->RemoveConnection(this);
    frmMain->cmbDBNameChange();
    // 7. Every other window hears of the closed connection.
    for (QWidget *child : frmMain->MdiChildren()) {
        QEvent message(WM_DBCHANGE);
        QCoreApplication::sendEvent(child, &message);
    }
    // 8, 9. The button goes with the window, which is freed with every window it owns.
    if (TaskButton) {
        frmMain->RemoveTaskButton(this);
        // TaskButton is nulled so the destructor does not remove the button a second time.
        TaskButton = nullptr;
    }
    // Deleting the frame later also deletes this window as its child; a window without a frame
    // deletes itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->deleteLater();
    else
        deleteLater();
}

void TfrmObject::closeEvent(QCloseEvent *event)
{
    // A close that arrives after FormClose has run is accepted without asking the owned windows
    // again.
    if (m_closed) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TfrmObject::event(QEvent *event)
{
    // WM_RELOAD lists the objects again; WM_DBCHANGE is consumed here, so this window ignores the
    // broadcasts, its own included.
    if (event->type() == WM_RELOAD) {
        ListObjects(false);
        return true;
    }
    if (event->type() == WM_DBCHANGE)
        return true;
    return QWidget::event(event);
}

// ---- Layout --------------------------------------------------------------------------------

void TfrmObject::LoadLayout()
{
    if (!AppRegistry->OpenKey(ObjectLayoutKey(), true))
        return;
    QWidget *frame = parentWidget() ? parentWidget() : this;
    auto *subWindow = qobject_cast<QMdiSubWindow *>(frame);
    // The stored window state is applied only when this is the only MDI child; a stored 2
    // maximizes, and any other value, 1 included, shows the window normal.
    if (frmMain && frmMain->MdiChildren().size() == 1 && subWindow) {
        const int state = AppRegistry->ReadIntegerDef(QStringLiteral("WindowState"), 0);
        if (state == 2)
            subWindow->showMaximized();
        else
            subWindow->showNormal();
    }
    // The stored size is applied only to a normal window, with the current size as the default.
    if (!frame->isMaximized() && !frame->isMinimized()) {
        const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
        const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
        frame->resize(width, height);
    }
    // The tree width is at least max(30, handle width), so a stored 10 with a 5-pixel handle
    // becomes 30.
    const int treeWidth
        = qMax(AppRegistry->ReadIntegerDef(QStringLiteral("TreeWidth"), pnlTree->width()),
               qMax(30, spl1->handleWidth()));
    QList<int> sizes = spl1->sizes();
    // The total is at least the tree width plus 100: with sizes 290 and 600 and a stored tree
    // width of 300, the list gets 590; before layout the sizes are 0, and the list gets 100.
    const int total = qMax(sizes.value(0) + sizes.value(1), treeWidth + 100);
    spl1->setSizes({treeWidth, total - treeWidth});
    AppRegistry->CloseKey();
}

void TfrmObject::SaveLayout()
{
    if (!AppRegistry->OpenKey(ObjectLayoutKey(), true))
        return;
    QWidget *frame = parentWidget() ? parentWidget() : this;
    // The state is stored as 2 for maximized, 1 for minimized and 0 otherwise; the size is written
    // only for 0, so closing maximized keeps the last normal size.
    const int state = frame->isMaximized() ? 2 : frame->isMinimized() ? 1 : 0;
    AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    if (state == 0) {
        AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
        AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
    }
    AppRegistry->WriteInteger(QStringLiteral("TreeWidth"), spl1->sizes().value(0));
    AppRegistry->CloseKey();
}

// ---- Menus copied from the main window -----------------------------------------------------

namespace {

// The items of a main-window menu up to the separator that follows them (the setup item
// behind it is no command).
QList<QAction *> ItemsBeforeSeparator(QMenu *menu)
{
    QList<QAction *> items;
    // Without a menu, the result is an empty list.
    if (!menu)
        return items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            break;
        items << action;
    }
    return items;
}

} // namespace

void TfrmObject::CopyCommandMenu()
{
    mnuCommand->clear();
    // Any earlier copy is cleared first, so calling this again does not duplicate items.
    const QList<QAction *> items = ItemsBeforeSeparator(frmMain ? frmMain->mnuCommand : nullptr);
    for (int i = 0; i < items.size(); ++i) {
        QAction *copy = mnuCommand->addAction(items.at(i)->text());
        copy->setShortcut(items.at(i)->shortcut());
        // i is the item's position in the main window's menu; it is sent through
        // userCommandRequested when something is connected to that signal, and otherwise the
        // status bar says the command is not available.
        SetCommandHandler(copy, [this, copy, i] {
            if (isSignalConnected(QMetaMethod::fromSignal(&TfrmObject::userCommandRequested)))
                emit userCommandRequested(i);
            else if (frmMain)
                frmMain->SetStatusText(NotAvailableText(copy));
        });
    }
}

void TfrmObject::CopyReportMenu()
{
    mnuReport->clear();
    const QList<QAction *> items = ItemsBeforeSeparator(frmMain ? frmMain->mnuReport : nullptr);
    for (QAction *item : items) {
        QAction *copy = mnuReport->addAction(item->text());
        copy->setShortcut(item->shortcut());
        // The data is copied with the text so that RunReport can tell the reports apart; its
        // exceptions are shown instead of leaving the handler.
        copy->setData(item->data());
        SetCommandHandler(copy, [this, copy] {
            try {
                RunReport(copy);
            } catch (const std::exception &e) {
                ShowExceptionMessage(e);
            }
        });
    }
}

void TfrmObject::CopyShortcuts()
{
    if (!frmMain)
        return;
    // Shortcuts are copied as they are at the time of the call; only pairs where both actions are
    // found are changed.
    const auto copy = [this](const QString &mine, const QString &theirs) {
        QAction *target = findAction(mine);
        QAction *source = frmMain->findAction(theirs);
        if (target && source)
            target->setShortcut(source->shortcut());
    };
    for (const char *name :
         {"actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop",
          "actExec", "actCompile", "actScript", "actPrint", "actSynonym", "actCross", "actMatrix",
          "actGrant", "actAnalyze", "actGrep", "actExport", "actLoad"})
        copy(QString::fromLatin1(name), QString::fromLatin1(name));
    // These two take the shortcut of a main-window action with a different name.
    copy(QStringLiteral("actDelete"), QStringLiteral("actEditDelete"));
    copy(QStringLiteral("actBackUp"), QStringLiteral("actExport"));
}

QString TfrmObject::TreeKey() const
{
    // The key depends only on the host name, so windows on the same server share the stored tree
    // mode.
    return ObjectTreeKey(DataModule->Connection->HostName);
}

// A single list shared by every object list window; FormClose empties it through
// ClearCopyObjectList.
QList<TCopyObjectList> CopyObjects;

void ClearCopyObjectList()
{
    CopyObjects.clear();
}
