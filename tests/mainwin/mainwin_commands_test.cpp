// The main window's commands against the sample server: commit and rollback, the windows of the
// other libraries, the definition of the selected object and the table and column picker, the
// menus built from the command and report files, the home pages, F5 and the spreading of
// shortcuts; and that no menu item does nothing silently.
#include "objectwindow_fixture.h"

#include "controls/dvdisplay.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvshortcuts.h"
#include "mainwin/dvcommands.h"
#include "mainwin/dvdoc.h"
#include "mainwin/dvform.h"
#include "mainwin/dvmessages.h"
#include "mainwin/dvreportitems.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

using namespace fixture;

namespace {

// Every command of a menu and its submenus.
void LeafItems(QMenu *menu, QList<QAction *> &items)
{
    // Separators are skipped, and a submenu's own action is not collected; only the commands
    // inside it are, at any depth.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            LeafItems(action->menu(), items);
        else
            items << action;
    }
}

// Creates the parent folder first. A failed open ends only this helper, not the calling test.
void WriteFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Collects item texts up to the first separator; the tests use it to read the items built from
// files.
QStringList ItemsBeforeSeparator(QMenu *menu)
{
    QStringList texts;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            break;
        texts << item->text();
    }
    return texts;
}

// A window that counts what the refresh command sends it.
class ReloadForm : public TdvForm
{
public:
    using TdvForm::TdvForm;
    // Counts each refresh request instead of reloading anything.
    void Reload(QObject *) override { ++reloads; }
    int reloads = 0;
};

} // namespace

// Each test starts with no object or tool windows registered and OpenMode 0. Message boxes are
// answered OK and their texts recorded, modal dialogs are rejected without showing, and DataDir is
// removed, so the command and report folders start empty.
class MainCommandsTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        ClearToolWindowTable();
        AppOption.OpenMode = 0;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        // Every modal dialog returns Rejected at once, so a command that opens one, such as the
        // first logon dialog, never blocks the test.
        SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
        QDir(DataDir).removeRecursively();
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        ClearObjectWindowTable();
        ClearToolWindowTable();
        QDir(DataDir).removeRecursively();
        ObjectWindowTest::TearDown();
    }

    // Act looks up a named command action of the main window. Item finds any QAction child by
    // object name, which reaches the menu and toolbar items; these can be enabled apart from their
    // action.
    QAction *Act(const char *name) { return frmMain->findAction(QString::fromLatin1(name)); }
    QAction *Item(const char *name) { return frmMain->findChild<QAction *>(QString::fromLatin1(name)); }

    // An SQL editor in an MDI child with the text selected and the focus.
    TdvMemo *EditorWith(const QString &text)
    {
        auto *memo = new TdvMemo;
        ApplyDisplaySettings(memo);
        frmMain->AddMdiChild(memo)->show();
        memo->setText(text);
        memo->selectAll(true);
        QApplication::setActiveWindow(frmMain);
        memo->setFocus();
        frmMain->UpdateCommands();
        return memo;
    }

    // The connection caption that the status messages quote.
    QString Caption(TfrmObject *window) const
    {
        return window->MakeConnCaption(QString(), QString(), true);
    }

    QStringList boxes;
};

// The hint is the caption without its accelerator unless the action has one of its own, whose
// long part goes to the status bar.
TEST_F(MainCommandsTest, ActionsCarryTheirHintsAndShortcuts)
{
    // Each case pairs an action name with its expected tool tip, status tip and shortcut text; an
    // empty shortcut means the action has none.
    const struct
    {
        const char *action;
        QString tip, status, shortcut;
    } cases[] = {
        {"actToolCommandSetup", "ユーザー定義コマンドの登録", "ユーザー定義コマンドの登録", ""},
        {"actEditReplace", "置換...", "置換...", "Ctrl+R"},
        {"actViewSQL", "SQL実行", "SQL実行", "Ctrl+S"},
        {"actViewField", "表・列", "表・列", "Ctrl+T"},
        {"actToolIndexAdviser", "インデックスアドバイザ", "インデックスアドバイザ画面を開きます。", ""},
        {"actEditSelectMode", "矩形選択モード",
         "エディタの文字列選択方式を、通常の方式または矩形選択方式に切り替えます。", ""},
        {"actEditFindPrev", "前を検索", "前を検索", "Shift+F3"},
    };
    for (const auto &c : cases) {
        QAction *action = Act(c.action);
        ASSERT_NE(action, nullptr) << c.action;
        EXPECT_EQ(action->toolTip(), c.tip) << c.action;
        EXPECT_EQ(action->statusTip(), c.status) << c.action;
        EXPECT_EQ(action->shortcut().toString(), c.shortcut) << c.action;
    }
}

// actDBCommit stays enabled while the four menu and toolbar items are greyed without AutoTran. All
// four enable with AutoTran, and they grey again once the last connection is closed.
TEST_F(MainCommandsTest, CommitAndRollbackItemsFollowAutoTran)
{
    TfrmObject *window = Connect();
    frmMain->UpdateCommands();
    EXPECT_TRUE(Act("actDBCommit")->isEnabled());
    for (const char *name : {"mnuDBCommit", "mnuDBRollback", "btnDBCommit", "btnDBRollback"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name << " greyed without AutoTran";
    AppOption.AutoTran = true;
    frmMain->UpdateCommands();
    for (const char *name : {"mnuDBCommit", "mnuDBRollback", "btnDBCommit", "btnDBRollback"})
        EXPECT_TRUE(Item(name)->isEnabled()) << name;
    CloseWindow(window);
    frmMain->UpdateCommands();
    EXPECT_FALSE(Item("mnuDBCommit")->isEnabled()) << "no connection";
}

// With AutoTran the connection starts inside a transaction. Commit sends COMMIT then BEGIN,
// leaving a transaction open, and the status bar names the database by its caption.
TEST_F(MainCommandsTest, CommitAndRollbackStartANewTransactionOnlyWithAutoTran)
{
    AppOption.AutoTran = true;
    TfrmObject *window = Connect();
    TdvSQLConnection *connection = window->DataModule->Connection;
    ASSERT_TRUE(connection->inTransaction());
    Item("mnuDBCommit")->trigger();
    EXPECT_EQ(Sent("COMMIT|BEGIN"), (QStringList{"COMMIT TRANSACTION", "BEGIN TRANSACTION"}));
    EXPECT_EQ(frmMain->StatusText(),
              "現行データベース [ " + Caption(window) + " ] のトランザクションを COMMIT しました。");
    EXPECT_TRUE(connection->inTransaction());

    server->clearRecorded();
    Item("btnDBRollback")->trigger();
    EXPECT_EQ(Sent("ROLLBACK|BEGIN"), (QStringList{"ROLLBACK TRANSACTION", "BEGIN TRANSACTION"}));
    EXPECT_EQ(frmMain->StatusText(),
              "現行データベース [ " + Caption(window) + " ] のトランザクションを ROLLBACK しました。");

    // Without AutoTran the unit of work ends and no other begins.
    AppOption.AutoTran = false;
    server->clearRecorded();
    Act("actDBCommit")->trigger();
    // Only the COMMIT is sent, the connection ends outside a transaction, and no box appears.
    EXPECT_EQ(Sent("COMMIT|BEGIN"), QStringList{"COMMIT TRANSACTION"});
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainCommandsTest, ARefusedCommitShowsTheServersErrorAndClaimsNothing)
{
    // The server rejects COMMIT with error 3902. Its message appears in exactly one box, and the
    // "-" placeholder in the status bar stays, so no success is reported.
    Rule(Fails("^COMMIT TRANSACTION$", 3902,
               "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    AppOption.AutoTran = true;
    TfrmObject *window = Connect();
    frmMain->SetStatusText("-");
    Act("actDBCommit")->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("no corresponding BEGIN TRANSACTION")) << boxes.first().toStdString();
    EXPECT_EQ(frmMain->StatusText(), "-");
    // The server says there is no transaction: AutoTran begins one again.
    EXPECT_TRUE(window->DataModule->Connection->inTransaction());
    EXPECT_EQ(Sent("BEGIN").size(), 1);
}

TEST_F(MainCommandsTest, ToolCommandsOpenTheirWindowsOrSaySoForTheCurrentConnection)
{
    // Without a connection nothing happens.
    frmMain->SetStatusText("-");
    // Without a connection the command leaves the status text untouched.
    Act("actViewSQL")->trigger();
    EXPECT_EQ(frmMain->StatusText(), "-");

    TfrmObject *window = Connect();
    const char *const commands[] = {"actViewSQL",      "actViewScript",   "actViewSQLCatch",
                                    "actViewSQLCRUD",  "actViewComp",     "actAdminUser",
                                    "actAdminSession", "actAdminLock",    "actAdminStorage",
                                    "actAdminDatabase", "actAdminJob",    "actAdminBackup",
                                    "actAdminRestore", "actAdminLoad",    "actAdminAttach",
                                    "actToolIndexAdviser", "actViewField", "actViewTemplate"};
    // With a connection but no window registered for a command, each command puts its
    // NotAvailableText in the status bar.
    for (const char *name : commands) {
        frmMain->SetStatusText("-");
        Act(name)->trigger();
        EXPECT_EQ(frmMain->StatusText(), NotAvailableText(Act(name))) << name;
    }
    QList<TfrmObject *> browsers;
    QStringList databases;
    // The registered factories record the browser and arguments they get and return no window. The
    // one for TfrmUserList throws EAbort, and the command must swallow that without a box. Both
    // receive the connected window and an empty database.
    RegisterToolWindow("TfrmSQL", [&](TfrmObject *browser, const TToolWindowArgs &args) {
        browsers << browser;
        databases << args.Database;
        return nullptr;
    });
    RegisterToolWindow("TfrmUserList", [&](TfrmObject *browser, const TToolWindowArgs &args) {
        browsers << browser;
        databases << args.Database;
        throw EAbort(); // an open window came to the front
        return nullptr;
    });
    Act("actViewSQL")->trigger();
    Act("actAdminUser")->trigger();
    EXPECT_EQ(browsers, (QList<TfrmObject *>{window, window}));
    EXPECT_EQ(databases, (QStringList{"", ""})) << "no database";
    EXPECT_TRUE(boxes.isEmpty()) << "the silent abort says nothing";
}

TEST_F(MainCommandsTest, DefinitionOfTheSelectedObjectLooksItUpInItsDatabase)
{
    // Both configured databases can be named in a selection. The lookup returns two rows, and
    // their xtypes U and V open the windows registered for codes 45 and 47, in row order.
    config.databases << "pubs" << "my db";
    sample::ResultSet found;
    found.columns = {{"owner", "nvarchar(128)"}, {"xtype", "char(2)"}, {"name", "nvarchar(128)"}};
    found.rows = {{"dbo", "U ", "authors"}, {"dbo", "V ", "vAuthors"}};
    Rule(Answer("from sysobjects where id = object_id", {found}));
    TfrmObject *window = Connect();
    QList<TObjectWindowArgs> opened;
    RegisterObjectWindow({45, 47}, [&](TfrmObject *, const TObjectWindowArgs &args) -> QWidget * {
        opened << args;
        return nullptr;
    });
    AppOption.OpenMode = 1;

    // Surrounding blanks are trimmed. A first part naming a configured database (brackets removed)
    // becomes the use target; otherwise SalesDB is used. The whole trimmed selection goes into an
    // N'' literal with quotes doubled: o'brien becomes N'o''brien'.
    const struct
    {
        QString selection, database, literal;
    } cases[] = {
        {" pubs.dbo.authors ", "pubs", "N'pubs.dbo.authors'"},
        {"[my db].dbo.t", "my db", "N'[my db].dbo.t'"},
        {"dbo.authors", "SalesDB", "N'dbo.authors'"},
        {"o'brien", "SalesDB", "N'o''brien'"},
    };
    for (const auto &c : cases) {
        server->clearRecorded();
        opened.clear();
        EditorWith(c.selection);
        ASSERT_TRUE(Act("actEditOpen")->isEnabled());
        Act("actEditOpen")->trigger();
        const QStringList sent = Sent("sysobjects");
        ASSERT_EQ(sent.size(), 1) << c.selection.toStdString();
        EXPECT_EQ(sent.first(), "use [" + c.database
                                    + "]\r\nselect schema_name(uid), xtype, name from sysobjects "
                                      "where id = object_id("
                                    + c.literal + ")");
        ASSERT_EQ(opened.size(), 2);
        EXPECT_EQ(opened.at(0).TypeCode, 45);
        EXPECT_EQ(opened.at(0).Name, "authors");
        EXPECT_EQ(opened.at(0).Owner, "dbo");
        EXPECT_EQ(opened.at(0).Database, c.database);
        EXPECT_EQ(opened.at(0).Page, 1);
        EXPECT_EQ(opened.at(1).TypeCode, 47);
    }
    // Older servers name the owner by user.
    window->ServerVersion = 8;
    server->clearRecorded();
    EditorWith("t");
    Act("actEditOpen")->trigger();
    EXPECT_TRUE(Sent("sysobjects").value(0).contains("\r\nselect user_name(uid), xtype, name"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainCommandsTest, DefinitionSwallowsErrors)
{
    // The lookup fails with error 208; nothing opens and no box is shown.
    Rule(Fails("from sysobjects", 208, "Invalid object name 'sysobjects'."));
    Connect();
    int opened = 0;
    RegisterObjectWindow({45}, [&](TfrmObject *, const TObjectWindowArgs &) -> QWidget * {
        ++opened;
        return nullptr;
    });
    EditorWith("dbo.t");
    Act("actEditOpen")->trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(boxes.isEmpty());
}

// The demo answers the names a user of the demo selects: one-, two- and three-part, bracketed
// or not, in the database of the current connection or the one the name gives.
TEST_F(MainCommandsTest, DefinitionOfDemoObjects)
{
    // A new sample server loaded with the demo rules replaces the default one before connecting,
    // so the lookups are answered by the demo data.
    server = std::make_unique<sample::SampleServer>(config);
    LoadDemoRules(*server);
    Connect();
    QList<TObjectWindowArgs> opened;
    RegisterObjectWindow({45, 47, 51}, [&](TfrmObject *, const TObjectWindowArgs &args) -> QWidget * {
        opened << args;
        return nullptr;
    });
    const struct
    {
        QString selection, database, owner, name;
        int type;
    } cases[] = {
        {"Customers", "SalesDB", "dbo", "Customers", 45},
        {"[dbo].[vCustomerOrders]", "SalesDB", "dbo", "vCustomerOrders", 47},
        {"sales.Regions", "SalesDB", "sales", "Regions", 45},
        {"HRDB.dbo.Employees", "HRDB", "dbo", "Employees", 45},
        {"[HRDB]..usp_Hire", "HRDB", "dbo", "usp_Hire", 51},
    };
    for (const auto &c : cases) {
        opened.clear();
        EditorWith(c.selection);
        Act("actEditOpen")->trigger();
        ASSERT_EQ(opened.size(), 1) << c.selection.toStdString();
        EXPECT_EQ(opened.first().Database, c.database);
        EXPECT_EQ(opened.first().Owner, c.owner);
        EXPECT_EQ(opened.first().Name, c.name);
        EXPECT_EQ(opened.first().TypeCode, c.type);
    }
    // A name the demo does not hold opens nothing and says nothing.
    opened.clear();
    EditorWith("Regions"); // not in the default schema
    Act("actEditOpen")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainCommandsTest, PickerTakesDatabaseOwnerAndTableFromTheSelection)
{
    TfrmObject *window = Connect();
    QList<TToolWindowArgs> asked;
    // Each case traces how the selection splits. One part is the owner in the current database
    // (dbo gives SalesDB, dbo, no table). Two parts are the database and owner ([my db].[x]).
    // Three parts are the database, owner and table, and a fourth (a.b.c.d) is ignored. An empty
    // selection gives SalesDB and dbo.
    RegisterToolWindow("TfrmField", [&](TfrmObject *, const TToolWindowArgs &args) {
        asked << args;
        return nullptr;
    });
    const struct
    {
        QString selection, database, owner, table;
    } cases[] = {
        {"dbo", "SalesDB", "dbo", ""},
        {"sales.dbo.orders", "sales", "dbo", "orders"},
        {"[my db].[x]", "my db", "x", ""},
        {"a.b.c.d", "a", "b", "c"},
        {"", "SalesDB", "dbo", ""},
    };
    for (const auto &c : cases) {
        asked.clear();
        EditorWith(c.selection);
        Act("actViewField")->trigger();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().Database, c.database) << c.selection.toStdString();
        EXPECT_EQ(asked.first().Owner, c.owner) << c.selection.toStdString();
        EXPECT_EQ(asked.first().Name, c.table) << c.selection.toStdString();
    }
    // From a list view: the selected item's database, owner and name.
    asked.clear();
    // The item's values give the database, owner and type. With the list view focused, the picker
    // takes these and the item's name instead of an editor selection.
    TdvListItem *item = window->lstObject->AddItem("Staff", 45, {"HRDB", "hr", "TABLE"});
    window->lstObject->setCurrentItem(item);
    frmMain->ShowMdiChild(window);
    QApplication::setActiveWindow(frmMain);
    window->lstObject->setFocus();
    Act("actViewField")->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().Database, "HRDB");
    EXPECT_EQ(asked.first().Owner, "hr");
    EXPECT_EQ(asked.first().Name, "Staff");
}

TEST_F(MainCommandsTest, UserCommandMenuListsFilesBySequenceNumber)
{
    const QString folder = DataDir + "USERCMD/";
    // The closing tag uses only the root's first word, so the version attribute written into root
    // does not end up in the end tag.
    const auto command = [&](const QString &name, const QByteArray &root, int seq, int shortcut) {
        WriteFile(folder + name + ".cmd",
                  "<?xml version=\"1.0\"?>\n<" + root + "><USERCMD SEQ=\"" + QByteArray::number(seq)
                      + "\" NAME=\"" + name.toUtf8() + "\" SHORTCUT=\"" + QByteArray::number(shortcut)
                      + "\" SQL=\"select 1\"/></" + root.split(' ').first() + ">");
    };
    command("B", "DVDOC DVDOC-VERSION=\"2\"", 2, 0);
    command("A", "DVDOC DVDOC-VERSION=\"2\"", 2, 0);
    command("C", "DVDOC DVDOC-VERSION=\"2\"", 1, 0);
    // A root with no version still loads with its number and shortcut. A foreign root and a newer
    // version are listed by name only. Broken.CMD is listed despite its upper-case extension,
    // while notes.txt is ignored.
    command("NoVersion", "DVDOC", 5, 0x4000 | 0x78); // Ctrl+F9
    command("Other", "ROOT", 3, 0x4000 | 0x41);
    command("Newer", "DVDOC DVDOC-VERSION=\"3\"", 4, 0x41);
    WriteFile(folder + "Broken.CMD", "no xml");
    WriteFile(folder + "notes.txt", "not a command");
    frmMain->BuildUserCommandMenu();
    // By name: A2 B2 Broken0 C1 Newer0 NoVersion5 Other0; the exchange sort makes this:
    EXPECT_EQ(ItemsBeforeSeparator(frmMain->mnuCommand),
              (QStringList{"Broken", "Newer", "Other", "C", "A", "B", "NoVersion"}));
    // NoVersion keeps its number 5 as item data along with Ctrl+F9, while Other, under a foreign
    // root, gets data 0 and no shortcut.
    QAction *noVersion = nullptr;
    QAction *other = nullptr;
    for (QAction *item : frmMain->mnuCommand->actions()) {
        if (item->text() == "NoVersion")
            noVersion = item;
        if (item->text() == "Other")
            other = item;
    }
    ASSERT_TRUE(noVersion && other);
    EXPECT_EQ(noVersion->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_EQ(noVersion->data().toInt(), 5);
    EXPECT_TRUE(other->shortcut().isEmpty());
    EXPECT_EQ(other->data().toInt(), 0);

    // Built again, the menu keeps its setup item and the object list windows follow.
    frmMain->BuildUserCommandMenu();
    // Building again does not duplicate the file items, and the setup item stays last.
    EXPECT_EQ(ItemsBeforeSeparator(frmMain->mnuCommand).size(), 7);
    EXPECT_EQ(frmMain->mnuCommand->actions().last(), Act("actToolCommandSetup"));
    // After a connection exists and Broken is removed, the window's merged menu holds exactly the
    // six file items. The last is NoVersion with Ctrl+F9.
    TfrmObject *window = Connect();
    QFile::remove(folder + "Broken.CMD");
    frmMain->BuildUserCommandMenu();
    ASSERT_EQ(window->mnuCommand->actions().size(), 6);
    EXPECT_EQ(window->mnuCommand->actions().at(5)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));

    // The main menu's item runs the current window's own item: the command's statement.
    server->clearRecorded();
    // The list is now Newer, Other, C, A, B, NoVersion, so index 2 is C. Triggering it in the main
    // menu runs C's statement in the current window and reports index 2 through
    // userCommandRequested.
    frmMain->mnuCommand->actions().at(2)->trigger();
    EXPECT_EQ(Sent("^select 1$").size(), 1);
    QList<int> run;
    QObject::connect(window, &TfrmObject::userCommandRequested, [&](int index) { run << index; });
    frmMain->mnuCommand->actions().at(2)->trigger();
    EXPECT_EQ(run, QList<int>{2});
}

TEST_F(MainCommandsTest, ReportMenuTagsTheOutputKind)
{
    const QString folder = DataDir + "xlsdef/";
    const auto definition = [&](const QString &name, const QByteArray &root, const QByteArray &type,
                                const QByteArray &output) {
        WriteFile(folder + name + ".def", "<" + root + "><XLSDEF TYPE=\"" + type + "\" OUTPUTTYPE=\""
                                              + output + "\"/></DVDOC>");
    };
    // Items are listed by name, ignoring letter case. Only tables (TABLE, output 1) gets tag 2,
    // and only Views (VIEW, output 0) gets 1. Lower-case table, an unknown type, a file with no
    // version and a non-numeric output each get 0.
    definition("tables", "DVDOC DVDOC-VERSION=\"2\"", "TABLE", "1");
    definition("Objects", "DVDOC DVDOC-VERSION=\"2\"", "OBJECT", "0");
    definition("Views", "DVDOC DVDOC-VERSION=\"2\"", "VIEW", "0");
    definition("Odd", "DVDOC DVDOC-VERSION=\"2\"", "FOO", "1");
    definition("NoVersion", "DVDOC", "TABLE", "1");
    definition("Lower", "DVDOC DVDOC-VERSION=\"2\"", "table", "1");
    definition("BadOutput", "DVDOC DVDOC-VERSION=\"2\"", "VIEW", "x");
    frmMain->BuildReportMenu();
    QStringList texts;
    QList<int> tags;
    for (QAction *item : frmMain->mnuReport->actions()) {
        if (item->isSeparator())
            break;
        texts << item->text();
        tags << item->data().toInt();
    }
    EXPECT_EQ(texts, (QStringList{"BadOutput", "Lower", "NoVersion", "Objects", "Odd", "tables",
                                  "Views"}));
    EXPECT_EQ(tags, (QList<int>{0, 0, 0, 0, 0, 2, 1}));

    // Greyed while the current object list window has no selected object.
    TfrmObject *window = Connect();
    // The window's copy holds the same seven items; index 5, tables, keeps tag 2.
    ASSERT_EQ(window->mnuReport->actions().size(), 7);
    EXPECT_EQ(window->mnuReport->actions().at(5)->data().toInt(), 2);
    frmMain->UpdateCommands();
    // A report item stays greyed until the object list has a selected item, while the setup item
    // is always enabled.
    EXPECT_FALSE(frmMain->mnuReport->actions().first()->isEnabled());
    EXPECT_TRUE(Act("actToolReportSetup")->isEnabled());
    window->lstObject->AddItem("Staff", 45, {"HRDB", "hr", "TABLE"})->setSelected(true);
    frmMain->UpdateCommands();
    EXPECT_TRUE(frmMain->mnuReport->actions().first()->isEnabled());
}

TEST_F(MainCommandsTest, ReportItemLookups)
{
    // The second argument chooses which text is matched: SCHEMA with 1 and the Japanese text with
    // 0 both give item 7. Matching is case-sensitive, since schema with 1 gives 0, and every miss
    // here, including empty text, returns 0.
    EXPECT_EQ(FindReportItem("SCHEMA", 1), 7);
    EXPECT_EQ(FindReportItem("スキーマ", 0), 7);
    EXPECT_EQ(FindReportItem("schema", 1), 0);
    EXPECT_EQ(FindReportItem("TABLE", 0), 0);
    EXPECT_EQ(FindReportItem("", 0), 0);
    EXPECT_EQ(FindReportItem("", 1), 0);
    EXPECT_EQ(FindReportItem("OBJECT", 1), 0);
    EXPECT_EQ(FindReportItem("CONSTVALUE", 1), 44);
    EXPECT_EQ(ReportItems[30].Keyword, "CROSS");
}

TEST_F(MainCommandsTest, ShortcutCodesOfCommandFiles)
{
    const struct
    {
        int code;
        QKeySequence key;
    } cases[] = {
        {0x4000 | 0x41, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {0x2000 | 0x8000 | 0x70, QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F1)},
        {0x2E, QKeySequence(Qt::Key_Delete)},
        {0x4000 | 0x31, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {0x4000 | 0xBC, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
    };
    // Each code must convert to its key and back to the same code.
    for (const auto &c : cases) {
        EXPECT_EQ(ShortcutCodeToKey(c.code), c.key) << c.code;
        EXPECT_EQ(KeyToShortcutCode(c.key), c.code) << c.code;
    }
    // Code 0, and a Ctrl code whose key part is 0xFF, give an empty key sequence.
    EXPECT_TRUE(ShortcutCodeToKey(0).isEmpty());
    EXPECT_TRUE(ShortcutCodeToKey(0x4000 | 0xFF).isEmpty());
}

TEST_F(MainCommandsTest, AboutShowsTheProgramAndItsVersion)
{
    // The about box shows the program name on its first line and, on the second, the version label
    // followed by a non-empty version.
    Act("actHelpAbout")->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Dravon for SQL Server\nバージョン "));
    EXPECT_GT(boxes.first().section(u'\n', 1, 1).size(), QString("バージョン ").size());
}

TEST_F(MainCommandsTest, HomePageItemsOnlyForAddresses)
{
    EXPECT_FALSE(frmMain->mnuHomePage->menuAction()->isVisible()) << "the program ships none";
    EXPECT_TRUE(frmMain->mnuHomePage->isEmpty());
    // The empty middle entry gets no item, so only the top and FAQ actions fill the menu, and the
    // menu becomes visible.
    frmMain->HomePages = {"https://example.invalid/", "", "https://example.invalid/faq"};
    frmMain->BuildHomePageMenu();
    EXPECT_TRUE(frmMain->mnuHomePage->menuAction()->isVisible());
    EXPECT_EQ(frmMain->mnuHomePage->actions(),
              (QList<QAction *>{Act("actHelpHomePageTop"), Act("actHelpHomePageFAQ")}));
}

TEST_F(MainCommandsTest, F5InAnEditorRunsItsWindowsCommandAndAClickRefreshes)
{
    TfrmObject *window = Connect();
    frmMain->show(); // shortcuts work in a shown window
    QApplication::processEvents(); // its first logon dialog, refused by the hook
    // Within this form, F5 in the editor clicks the enabled compile button once and does not
    // reload. The disabled button with the same accelerator is never clicked (it would add 100).
    auto *source = new ReloadForm(window);
    auto *memo = new TdvMemo(source);
    int compiled = 0;
    auto *disabled = new QPushButton("コメント(&C)", source);
    disabled->setEnabled(false);
    auto *compile = new QPushButton("コンパイル(&C)", source);
    QObject::connect(compile, &QPushButton::clicked, [&] { ++compiled; });
    QObject::connect(disabled, &QPushButton::clicked, [&] { compiled += 100; });
    frmMain->AddMdiChild(source)->show();
    frmMain->ShowMdiChild(source);
    QApplication::setActiveWindow(frmMain);
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_F5);
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(source->reloads, 0);
    // The menu item chosen by mouse refreshes the active window.
    frmMain->mnuReload->trigger();
    EXPECT_EQ(source->reloads, 1);
    EXPECT_EQ(compiled, 1);
    // F5 outside an editor refreshes too.
    compile->setFocus();
    QTest::keyClick(compile, Qt::Key_F5);
    EXPECT_EQ(source->reloads, 2);
}

// The refresh item (and with it F5) and the style items follow the connections, whether or not
// the display menu was opened meanwhile.
TEST_F(MainCommandsTest, RefreshAndStyleItemsNeedAConnection)
{
    // The view menu's own update on showing must not enable these items while no connection
    // exists.
    emit frmMain->findChild<QMenu *>("mnuView")->aboutToShow();
    for (QAction *item : {frmMain->mnuReload, frmMain->mnuDispList, frmMain->mnuDispReport})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    TfrmObject *window = Connect();
    frmMain->UpdateCommands();
    for (QAction *item : {frmMain->mnuReload, frmMain->mnuDispList, frmMain->mnuDispReport})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    CloseWindow(window);
    frmMain->UpdateCommands();
    EXPECT_FALSE(frmMain->mnuReload->isEnabled());
}

TEST_F(MainCommandsTest, ApplyShortcutsReachesEveryObjectListWindow)
{
    TfrmObject *first = Connect();
    TfrmObject *second = Open();
    // A shortcut changed on the main window's action reaches the action of the same name in every
    // object list window after ApplyShortcuts.
    Act("actOpen")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    frmMain->ApplyShortcuts();
    for (TfrmObject *window : {first, second})
        EXPECT_EQ(window->findAction("actOpen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
}

TEST_F(MainCommandsTest, NoMenuItemDoesNothingSilently)
{
    TfrmObject *window = Connect();
    QList<QAction *> items;
    // Opening each top menu first lets menus that fill themselves on showing contribute their
    // items. Toolbar widget actions are left out, as they hold controls rather than commands.
    for (QAction *top : frmMain->menuBar()->actions())
        if (top->menu()) {
            emit top->menu()->aboutToShow(); // the window list fills itself
            LeafItems(top->menu(), items);
        }
    LeafItems(frmMain->popEditor, items);
    LeafItems(frmMain->popWorkSpace, items);
    LeafItems(frmMain->popTask, items);
    for (QToolBar *bar : {frmMain->pnlDB, frmMain->pnlEdit, frmMain->pnlTool, frmMain->pnlAdmin,
                          frmMain->pnlNewObj})
        for (QAction *action : bar->actions())
            if (!action->isSeparator() && !qobject_cast<QWidgetAction *>(action))
                items << action;
    // More than 80 commands must be found, so an empty collection cannot pass unnoticed.
    ASSERT_GT(items.size(), 80);
    for (QAction *action : items) {
        if (HasCommandHandler(action))
            continue;
        // A command of a later part of the program says so.
        action->setEnabled(true);
        frmMain->SetStatusText("-");
        action->trigger();
        EXPECT_EQ(frmMain->StatusText(), NotAvailableText(action))
            << action->objectName().toStdString() << " " << action->text().toStdString();
    }
    Q_UNUSED(window);
}


// A command file's shortcut runs the command once in the current object list window, although
// both the main window's menu and the window's merged copy of it carry the item.
TEST_F(MainCommandsTest, CommandShortcutRunsOnceInTheCurrentWindow)
{
    // Ctrl+F9 is the command's shortcut, written as the code 0x4000 | 0x78.
    WriteFile(DataDir + "USERCMD/Count.cmd",
              "<?xml version=\"1.0\"?>\n<DVDOC DVDOC-VERSION=\"2\"><USERCMD SEQ=\"1\" NAME=\"Count\" "
              "SHORTCUT=\"" + QByteArray::number(0x4000 | 0x78) + "\" SQL=\"select 1\"/></DVDOC>");
    frmMain->show();
    QApplication::processEvents(); // its first logon dialog, refused by the hook
    TfrmObject *window = Connect();
    frmMain->BuildUserCommandMenu();
    int runs = 0;
    QObject::connect(window, &TfrmObject::userCommandRequested, [&](int) { ++runs; });
    frmMain->ShowMdiChild(window);
    QApplication::setActiveWindow(frmMain);
    window->lstObject->setFocus();
    // Both the main menu and the window's merged menu carry Ctrl+F9, and one key press must run
    // the command only once.
    QTest::keyClick(window->lstObject, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}
