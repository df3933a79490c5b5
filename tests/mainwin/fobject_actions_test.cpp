// The object actions of the object list window: the menu state, the loop over the selection,
// the open family, new objects, execute, synonym, cross reference, printing, the tool windows,
// logon again, the workspace and the constraint switches, against the sample server.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "controls/fpreview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvworkspace.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/flogon.h"
#include "platform/exceptions.h"
#include "tests/controls/printfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

using namespace fixture;

namespace {

// One row of the list: caption, type code and the sub-items (database, owner, type name, ...).
struct Row
{
    QString name;
    // Type code handed to AddItem: 45 for tables, 46 for indexes, 47 for views, 51 and 52 for
    // procedures and functions, 57 for triggers and 66 for constraints, matching the type names in
    // the sub-items.
    int code;
    // Sub-item 0 is the database and sub-item 1 the owner, which the open tests compare with the
    // window arguments. Index rows add the table name, and constraint rows add a letter and then
    // the table name.
    QStringList subItems;
};

// Looks through the children of the tree's first top-level item for the one whose first column
// equals the database name. It returns null when the tree is empty or no child matches.
QTreeWidgetItem *DatabaseNode(TfrmObject *window, const QString &database)
{
    QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == database)
            return root->child(i);
    return nullptr;
}

// Finds a kind node such as VIEW or CONSTRAINT under the database node. A missing database node
// makes the loop condition false at once, so null comes back.
QTreeWidgetItem *KindNode(TfrmObject *window, const QString &database, const QString &kind)
{
    QTreeWidgetItem *node = DatabaseNode(window, database);
    for (int k = 0; node && k < node->childCount(); ++k)
        if (node->child(k)->text(0) == kind)
            return node->child(k);
    return nullptr;
}

// Builds a sample-server rule whose single answer carries one message with the given text and
// nothing else, so any statement matching the pattern comes back as a server error.
sample::Rule Fails(const QString &pattern, const QString &text)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    sample::Message message;
    message.number = 4917;
    message.severity = 16;
    message.text = text;
    answer.messages = {message};
    rule.answers = {answer};
    return rule;
}

} // namespace

class ObjectActionsTest : public ObjectWindowTest
{
protected:
    // Resets the global tables and options that other tests may change, so each test starts with
    // no registered windows, no workspace entries and no copied objects. DefTopRecord 1000 is the
    // preset that the counted open expects.
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        ClearToolWindowTable();
        AppOption.Progress = false;
        AppOption.DefTopRecord = 1000;
        AppOption.OpenMode = 0;
        WorkSpaces.clear();
        ClearCopyObjectList();
        // Records every message box text in order and answers with `answer`. When tickChecks is
        // set, it ticks every check entry of the box before answering; the constraint tests use
        // this to pass over errors.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            // Checks is null for boxes without check entries, so it is tested before the loop.
            if (call.Checks && tickChecks)
                for (const TCheckEntry &entry : *call.Checks)
                    *entry.Checked = true;
            return answer;
        });
    }
    // The answerer and the registered openers capture this fixture, so they are removed here
    // before the base teardown runs.
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        ClearObjectWindowTable();
        ClearToolWindowTable();
        ObjectWindowTest::TearDown();
    }

    // Lists the node (the listing statements find no rule: the list is empty), then fills
    // the list with the rows, every one selected unless said otherwise.
    void Fill(TfrmObject *window, QTreeWidgetItem *node, const QList<Row> &rows,
              const QList<int> &selected = {})
    {
        window->lstTree->setCurrentItem(node);
        window->ListObjects(false);
        // The list is cleared even after the empty listing, so only the given rows remain.
        window->lstObject->clear();
        for (int i = 0; i < rows.size(); ++i) {
            TdvListItem *item
                = window->lstObject->AddItem(rows.at(i).name, rows.at(i).code, rows.at(i).subItems);
            // An empty `selected` selects every row, so no call can fill the list with nothing
            // selected. Passing {0} selects the first row only.
            item->setSelected(selected.isEmpty() || selected.contains(i));
        }
        // The first row becomes the current item with NoUpdate, which moves the focus without
        // touching the selection just made.
        if (!rows.isEmpty())
            window->lstObject->setCurrentItem(window->lstObject->Item(0),
                                              0, QItemSelectionModel::NoUpdate);
        // Refreshes the menu state from the node and the selection. The menu tests read the
        // actions right after Fill.
        window->mnuObjectClick();
    }

    // Gives the captions of the selected rows in SelectedInOrder order. The loop tests use it to
    // see which objects were handled and deselected.
    static QStringList SelectedNames(TfrmObject *window)
    {
        QStringList names;
        for (const TdvListItem *item : window->lstObject->SelectedInOrder())
            names << item->Caption();
        return names;
    }

    // Window openers that record what they were asked; a name in `alreadyOpen` brings its
    // window to the front (the silent abort).
    void RecordWindows(std::initializer_list<uint8_t> codes, QStringList alreadyOpen = {})
    {
        // One opener serves every listed code. The arguments are recorded before any abort, so an
        // object whose window is already open still shows up in `windows`.
        RegisterObjectWindow(codes, [this, alreadyOpen](TfrmObject *, const TObjectWindowArgs &a)
                                        -> QWidget * {
            windows << a;
            if (alreadyOpen.contains(a.Name))
                throw EAbort();
            return nullptr;
        });
    }
    void RecordTool(const QString &className, QStringList alreadyOpen = {})
    {
        // Registered per tool class. Besides the arguments, it records the browser window passed
        // in, which the tool tests compare with the list window.
        RegisterToolWindow(className, [this, className, alreadyOpen](
                                          TfrmObject *browser, const TToolWindowArgs &a)
                                          -> QWidget * {
            tools << qMakePair(className, a);
            toolBrowsers << browser;
            if (alreadyOpen.contains(a.Name))
                throw EAbort();
            return nullptr;
        });
    }

    // Texts of all message boxes shown, in order.
    QStringList boxes;
    // Answer returned by every box; IDYES unless a test changes it.
    int answer = IDYES;
    bool tickChecks = false;
    // Arguments of every object window request, aborted ones included.
    QList<TObjectWindowArgs> windows;
    QList<QPair<QString, TToolWindowArgs>> tools;
    // Browser passed to each tool opener, parallel to `tools`.
    QList<TfrmObject *> toolBrowsers;
};

TEST_F(ObjectActionsTest, MenuStateFollowsTheSelectionAndTheTreeNode)
{
    TfrmObject *window = Connect();
    const auto act = [window](const char *name) { return window->findAction(name); };
    // Each command here needs a selected object. All of them are disabled on an empty list and
    // enabled once a row is selected.
    const QStringList selectionCommands
        = {"actOpen",    "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop",
           "actExec",    "actScript",     "actPrint",      "actSynonym",  "actCross",
           "actMatrix",  "actGrant",      "actAnalyze",    "actCopy",     "actDelete",
           "actLoad",    "actAddWorkSpace"};

    // A database node: the submenu of kinds, nothing to act on.
    Fill(window, DatabaseNode(window, "SalesDB"), {});
    // On a database node the new command is the kind submenu, and the single new command is
    // hidden.
    EXPECT_TRUE(window->mnuNew1->menuAction()->isVisible());
    EXPECT_FALSE(act("actNew")->isVisible());
    for (const QString &name : selectionCommands)
        EXPECT_FALSE(window->findAction(name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(act("actPaste")->isEnabled());
    EXPECT_FALSE(window->mnuCommand->isEnabled());

    // A kind node: one new-object command of that kind; a view focused.
    Fill(window, KindNode(window, "SalesDB", "VIEW"),
         {{"vOrders", 47, {"SalesDB", "dbo", "VIEW"}}});
    EXPECT_FALSE(window->mnuNew1->menuAction()->isVisible());
    EXPECT_TRUE(act("actNew")->isVisible());
    // The single new command carries the VIEW node's type code, 47, in its data.
    EXPECT_EQ(act("actNew")->data().toInt(), 47);
    for (const QString &name : selectionCommands)
        EXPECT_TRUE(window->findAction(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(act("actSynonym")->isVisible());
    EXPECT_TRUE(act("actComment")->isEnabled());
    // The constraint switches stay hidden while the focused row is a view.
    EXPECT_FALSE(act("actConstEnable")->isVisible());
    EXPECT_EQ(act("actCopy")->shortcut(), QKeySequence("Ctrl+C"));

    // A constraint focused on a constraint node: the switches show, privileges do not apply.
    CopyObjects.append({"SalesDB", "dbo", "Orders", 45});
    Fill(window, KindNode(window, "SalesDB", "CONSTRAINT"),
         {{"CK_Qty", 66, {"SalesDB", "dbo", "CONSTRAINT", "C", "Orders"}}});
    EXPECT_TRUE(act("actConstEnable")->isVisible());
    EXPECT_TRUE(act("actConstDisable")->isVisible());
    // Comment and privileges are off under the constraint kind node. The next Fill shows that the
    // privileges command depends on the node, not on the row.
    EXPECT_FALSE(act("actComment")->isEnabled());
    EXPECT_FALSE(act("actGrant")->isEnabled());
    EXPECT_TRUE(act("actPaste")->isEnabled());
    // The same constraint listed under the database node keeps its privileges command.
    Fill(window, DatabaseNode(window, "SalesDB"),
         {{"CK_Qty", 66, {"SalesDB", "dbo", "CONSTRAINT", "C", "Orders"}}});
    EXPECT_TRUE(act("actGrant")->isEnabled());

    // Building the kind submenu shows the new-synonym entry on the sample server's default
    // version.
    window->mnuNew1Click();
    EXPECT_TRUE(act("actNewSynonym")->isVisible());
}

TEST_F(ObjectActionsTest, VersionEightHasNoSynonymCommands)
{
    // This 8.00 version string hides both synonym commands.
    config.version = "8.00.2039";
    TfrmObject *window = Connect();
    Fill(window, DatabaseNode(window, "SalesDB"), {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}}});
    EXPECT_FALSE(window->findAction("actSynonym")->isVisible());
    window->mnuNew1Click();
    EXPECT_FALSE(window->findAction("actNewSynonym")->isVisible());
}

TEST_F(ObjectActionsTest, OpenFamilyOpensEveryObjectOnItsPage)
{
    TfrmObject *window = Connect();
    // The second table's window is open already: it comes to the front, the loop goes on.
    RecordWindows({45, 47}, {"Orders"});
    const QList<Row> rows = {{"Customers", 45, {"SalesDB", "dbo", "TABLE"}},
                             {"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
                             {"vSales", 47, {"SalesDB", "sales", "VIEW"}}};
    // Each case names a command, the OpenMode in force and the page every window must open on.
    // actOpen follows OpenMode: mode 2 gives page 2 and mode 1 gives page 1. The other three
    // commands open on a fixed page whatever the mode, so actOpenDefine under mode 2 still gives
    // page 0.
    const struct
    {
        const char *action;
        int openMode;
        int page;
    } cases[] = {{"actOpen", 2, 2},      {"actOpen", 1, 1},     {"actOpenDefine", 2, 0},
                 {"actOpenSource", 0, 1}, {"actOpenData", 0, 2}};
    for (const auto &c : cases) {
        AppOption.OpenMode = uint8_t(c.openMode);
        // The previous case emptied the selection, so each case refills the list and reselects all
        // three rows.
        Fill(window, DatabaseNode(window, "SalesDB"), rows);
        windows.clear();
        window->findAction(c.action)->trigger();
        ASSERT_EQ(windows.size(), 3) << c.action;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(windows.at(i).Name, rows.at(i).name);
            EXPECT_EQ(windows.at(i).TypeCode, rows.at(i).code);
            EXPECT_EQ(windows.at(i).Database, "SalesDB");
            EXPECT_EQ(windows.at(i).Owner, rows.at(i).subItems.at(1));
            EXPECT_EQ(windows.at(i).Page, c.page) << c.action;
            // A plain open asks for no record count.
            EXPECT_EQ(windows.at(i).RecordCount, 0);
        }
        // Every handled object is deselected, the aborted Orders included.
        EXPECT_TRUE(SelectedNames(window).isEmpty());
        EXPECT_EQ(frmMain->StatusText(), "3個のオブジェクトがあります。");
    }
    // Nothing selected: nothing happens.
    windows.clear();
    // The selection is still empty from the last case, so calling the handler directly opens
    // nothing.
    window->actOpenExecute();
    EXPECT_TRUE(windows.isEmpty());
}

TEST_F(ObjectActionsTest, CountedDataOpen)
{
    TfrmObject *window = Connect();
    RecordWindows({45});
    // Each case gives the typed count, whether the make-default box is ticked and whether the
    // dialog is accepted. It also gives the expected record count and DefTopRecord afterwards. An
    // empty or zero count opens with 0 and leaves the default at 1000, even when ticked. A ticked
    // 250 becomes the new default. A rejected dialog opens nothing and keeps 1000.
    const struct
    {
        const char *typed;
        bool makeDefault;
        bool ok;
        int records;
        int defTop;
    } cases[] = {{"", true, true, 0, 1000},
                 {"0", true, true, 0, 1000},
                 {"250", false, true, 250, 1000},
                 {"250", true, true, 250, 250},
                 {"500", true, false, -1, 1000}};
    for (const auto &c : cases) {
        // Reset on every round because the ticked 250 case changes the default.
        AppOption.DefTopRecord = 1000;
        Fill(window, DatabaseNode(window, "SalesDB"), {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}}});
        windows.clear();
        QString caption, preset;
        // The dynamic_cast throws on any other dialog, which fails the case. The dialog must have
        // no owner combo and exactly one option check box.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            auto &input = dynamic_cast<TfrmInputName &>(dialog);
            caption = input.windowTitle();
            preset = input.txtValue->text();
            EXPECT_EQ(input.cmbOwner, nullptr);
            EXPECT_EQ(input.chkOptions.size(), 1);
            input.txtValue->setText(c.typed);
            static_cast<QCheckBox *>(input.chkOptions.at(0))->setChecked(c.makeDefault);
            return int(c.ok ? QDialog::Accepted : QDialog::Rejected);
        });
        window->findAction("actOpenDataTop")->trigger();
        EXPECT_EQ(caption, "データを開く(件数指定)");
        // The count box is preset from DefTopRecord.
        EXPECT_EQ(preset, "1000");
        if (c.ok) {
            ASSERT_EQ(windows.size(), 1) << c.typed;
            EXPECT_EQ(windows.first().Page, 2);
            EXPECT_EQ(windows.first().RecordCount, c.records) << c.typed;
        } else {
            EXPECT_TRUE(windows.isEmpty());
        }
        EXPECT_EQ(AppOption.DefTopRecord, c.defTop) << c.typed;
    }
}

TEST_F(ObjectActionsTest, NewObjectsTakeTheConnectionsDatabaseAndDefaultSchema)
{
    TfrmObject *window = Connect();
    RecordWindows({45, 47, 66});
    // Whatever node is selected, the main window's table button creates in the connection's
    // database with the default schema.
    Fill(window, KindNode(window, "HRDB", "VIEW"), {});
    QAction *button = frmMain->pnlNewObj->findChild<QAction *>("btnNewTable");
    ASSERT_NE(button, nullptr);
    button->trigger();
    // actNew takes the code of the selected VIEW kind, 47, and actNewConst takes 66.
    window->findAction("actNew")->trigger();
    window->findAction("actNewConst")->trigger();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows.at(0).TypeCode, 45);
    EXPECT_EQ(windows.at(1).TypeCode, 47);
    EXPECT_EQ(windows.at(2).TypeCode, 66);
    for (const TObjectWindowArgs &args : windows) {
        EXPECT_EQ(args.Database, "SalesDB");
        EXPECT_EQ(args.Owner, "dbo");
        EXPECT_TRUE(args.Name.isEmpty());
        EXPECT_EQ(args.Page, 0);
    }
    // A kind without its window yet says so.
    window->findAction("actNewTrigger")->trigger();
    EXPECT_EQ(frmMain->StatusText(), "TRIGGER のウィンドウはまだ利用できません。");
}

TEST_F(ObjectActionsTest, ExecuteOpensProgramsAndAnOpenWindowEndsTheCommand)
{
    TfrmObject *window = Connect();
    // fnTotal's window counts as open, so its request throws the silent abort.
    RecordTool("TfrmExecProc", {"fnTotal"});
    Fill(window, DatabaseNode(window, "SalesDB"),
         {{"uspOrders", 51, {"SalesDB", "dbo", "PROCEDURE"}},
          {"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
          {"fnTotal", 52, {"SalesDB", "sales", "FUNCTION"}},
          {"uspLast", 51, {"SalesDB", "dbo", "PROCEDURE"}}});
    // Of the four rows, uspOrders runs and the table is skipped. fnTotal's abort then ends the
    // command, so uspLast is never reached. The skipped table is deselected like the handled
    // procedure, while fnTotal and uspLast stay selected.
    window->findAction("actExec")->trigger();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools.at(0).second.TypeCode, 51);
    EXPECT_EQ(tools.at(0).second.Name, "uspOrders");
    EXPECT_EQ(tools.at(0).second.Owner, "dbo");
    EXPECT_EQ(tools.at(0).second.Database, "SalesDB");
    EXPECT_EQ(tools.at(1).second.TypeCode, 52);
    EXPECT_EQ(tools.at(1).second.Owner, "sales");
    EXPECT_EQ(toolBrowsers.first(), window);
    EXPECT_EQ(SelectedNames(window), (QStringList{"fnTotal", "uspLast"}));
    // The silent abort shows no message box.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ObjectActionsTest, CrossReferenceOpensTheDependencyPages)
{
    TfrmObject *window = Connect();
    RecordWindows({45, 46, 47, 51, 57});
    Fill(window, DatabaseNode(window, "SalesDB"),
         {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
          {"IX_Orders", 46, {"SalesDB", "dbo", "INDEX", "Orders"}},
          {"vOrders", 47, {"SalesDB", "dbo", "VIEW"}},
          {"uspOrders", 51, {"SalesDB", "dbo", "PROCEDURE"}},
          {"trOrders", 57, {"SalesDB", "dbo", "TRIGGER"}}});
    // The index row opens nothing. The other four kinds open on page 3 without a table name, and
    // all five rows end deselected.
    window->findAction("actCross")->trigger();
    ASSERT_EQ(windows.size(), 4);
    QList<int> codes;
    for (const TObjectWindowArgs &args : windows) {
        codes << args.TypeCode;
        EXPECT_EQ(args.Page, 3);
        EXPECT_TRUE(args.TableName.isEmpty());
    }
    EXPECT_EQ(codes, (QList<int>{45, 47, 51, 57}));
    EXPECT_TRUE(SelectedNames(window).isEmpty());
}

TEST_F(ObjectActionsTest, SynonymOfTheFirstObjectOnly)
{
    TfrmObject *window = Connect();
    // The new-synonym window of the first object is open when the second asks for it.
    RecordWindows({60}, {""});
    Fill(window, DatabaseNode(window, "HRDB"),
         {{"Employees", 45, {"HRDB", "hr", "TABLE"}}, {"Depts", 45, {"HRDB", "hr", "TABLE"}}});
    windows.clear();
    window->findAction("actSynonym")->trigger();
    ASSERT_EQ(windows.size(), 1);
    const TObjectWindowArgs &args = windows.first();
    // The base fields describe the first row, while the new synonym itself goes to the
    // connection's database and default schema.
    EXPECT_EQ(args.BaseType, "TABLE");
    EXPECT_EQ(args.BaseName, "Employees");
    EXPECT_EQ(args.BaseOwner, "hr");
    EXPECT_EQ(args.BaseDatabase, "HRDB");
    EXPECT_TRUE(args.Name.isEmpty());
    EXPECT_EQ(args.Owner, "dbo");
    EXPECT_EQ(args.Database, "SalesDB");
    // The synonym command deselects nothing.
    EXPECT_EQ(SelectedNames(window), (QStringList{"Employees", "Depts"}));
}

TEST_F(ObjectActionsTest, PrintsTheScriptsAndSkipsConstraintIndexes)
{
    // The statement naming PK_Orders gets a row back, which marks it as a constraint's index. The
    // general rule answers the same query for other indexes with no rows.
    Rule(Answer("object_id\\(N'\\[SalesDB\\]\\.\\[dbo\\]\\.\\[PK_Orders\\]'\\)",
                {Names("n", {"PK_Orders"})}));
    Rule(Answer("from sysconstraints a", {Names("n", {})}));
    TfrmObject *window = Connect();
    // A fake printer is installed as the only one, and the global printer state is reset before
    // and after the test.
    auto printer = std::make_shared<TFakePrinter>();
    SetInstalledPrinters({printer}, 0);
    GlobalPrinter().Reset();
    // Writes a one-line CREATE script followed by a go line, then throws the silent abort. The
    // printed rows show that the written text is kept.
    RegisterObjectScript({45, 46}, [](TfrmObject *, const TObjectScriptArgs &a) {
        a.Stream->write(("CREATE " + ObjectTypeName(a.TypeCode) + " [" + a.Owner + "].[" + a.Name
                         + "]\r\ngo\r\n")
                            .toUtf8());
        throw EAbort();
    });
    Fill(window, DatabaseNode(window, "SalesDB"),
         {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
          {"PK_Orders", 46, {"SalesDB", "dbo", "INDEX", "Orders"}},
          {"IX_Date", 46, {"SalesDB", "dbo", "INDEX", "Orders"}}});
    // Preview first, print from the preview: both renderings hold every object.
    int renders = 0;
    // The first print dialog asks for the preview. The preview's print command brings up the print
    // dialog again, and that second one prints. Any other dialog fails the dynamic_cast.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        if (auto *print = qobject_cast<TfrmPrint *>(&dialog)) {
            EXPECT_EQ(print->Title(), "選択したオブジェクト");
            ++renders == 1 ? print->btnPreview->click() : print->btnPrint->click();
            return print->result();
        }
        auto &preview = dynamic_cast<TfrmPreview &>(dialog);
        preview.actPrint->trigger();
        return preview.result();
    });
    window->findAction("actPrint")->trigger();
    // Two pages reach the printer, Orders and IX_Date. PK_Orders, the constraint's index, is left
    // out.
    ASSERT_EQ(printer->Printed.size(), 2);
    // Each page starts with database.owner.name, followed by the script lines without the go
    // separator.
    EXPECT_EQ(RowsOf(printer->Printed.at(0)).first().Text, "SalesDB.dbo.Orders");
    EXPECT_EQ(RowsOf(printer->Printed.at(0)).at(1).Text, "CREATE TABLE [dbo].[Orders]");
    EXPECT_EQ(RowsOf(printer->Printed.at(1)).first().Text, "SalesDB.dbo.IX_Date");
    // Every printed object is deselected.
    EXPECT_TRUE(SelectedNames(window).isEmpty());
    const QStringList checks = Sent("from sysconstraints a");
    ASSERT_EQ(checks.size(), 4); // two indexes, two renderings
    // The check runs in the object's database, with its owner passed as a literal.
    EXPECT_TRUE(checks.first().startsWith("use [SalesDB]\r\nselect object_name(a.constid)"));
    EXPECT_TRUE(checks.first().contains(" where b.uid = user_id(N'dbo')"));
    RestorePrinters();
    GlobalPrinter().Reset();
}

TEST_F(ObjectActionsTest, ToolWindowsGetThisWindowAndTheNodesDatabase)
{
    TfrmObject *window = Connect();
    // Each tool class records when it is opened, so the order of the opened list below follows the
    // trigger order.
    for (const char *name : {"TfrmMatrix", "TfrmGrant", "TfrmAnalyze", "TfrmComment",
                             "TfrmLoader", "TfrmUserList", "TfrmStorage", "TfrmSession",
                             "TfrmLock", "TfrmBackup", "TfrmJobList", "TfrmDbList"})
        RecordTool(name);
    Fill(window, DatabaseNode(window, "HRDB"),
         {{"Employees", 47, {" HRDB", "hr ", "VIEW"}}, {"Depts", 45, {"HRDB", "hr", "TABLE"}}});
    window->popTreePopup();
    for (const char *action :
         {"actMatrix", "actGrant", "actAnalyze", "actComment", "actLoad", "actUser", "actStorage",
          "actSession", "actLock", "actBackUp", "actJob", "actDatabase"})
        window->findAction(action)->trigger();
    QStringList opened;
    for (const auto &[name, args] : tools)
        opened << name + ":" + args.Database;
    // Object tools get no database, the database tools get the node's HRDB, and the job and
    // database lists get none.
    EXPECT_EQ(opened, (QStringList{"TfrmMatrix:", "TfrmGrant:", "TfrmAnalyze:", "TfrmComment:",
                                   "TfrmLoader:", "TfrmUserList:HRDB", "TfrmStorage:HRDB",
                                   "TfrmSession:HRDB", "TfrmLock:HRDB", "TfrmBackup:HRDB",
                                   "TfrmJobList:", "TfrmDbList:"}));
    // The loader, fifth to open, gets database.owner.name for each selected row, in order.
    EXPECT_EQ(tools.at(4).second.Objects, (QStringList{"HRDB.hr.Employees", "HRDB.hr.Depts"}));
    for (TfrmObject *browser : toolBrowsers)
        EXPECT_EQ(browser, window);

    // The database commands need a database node; without a registered window the command
    // says it is not available yet.
    tools.clear();
    // Under a kind node the database commands do nothing.
    Fill(window, KindNode(window, "HRDB", "TABLE"), {{"Depts", 45, {"HRDB", "hr", "TABLE"}}});
    window->findAction("actUser")->trigger();
    EXPECT_TRUE(tools.isEmpty());
    // With the tool table cleared, the matrix command reports in the status bar that it is
    // unavailable.
    ClearToolWindowTable();
    window->findAction("actMatrix")->trigger();
    EXPECT_EQ(frmMain->StatusText(), "「マトリックス表」はまだ利用できません。");
}

TEST_F(ObjectActionsTest, LogonAgainOffersThisConnection)
{
    TfrmObject *window = Connect();
    QStringList shown;
    // Records the logon fields the dialog shows, then rejects it so the connection stays as it
    // was.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &logon = dynamic_cast<TfrmLogon &>(dialog);
        shown << logon.txtUserID->text() << logon.txtPassword->text() << logon.txtServer->text()
              << logon.cmbDataBase->text();
        return int(QDialog::Rejected);
    });
    window->findAction("actLogon")->trigger();
    // User, password, server and database all come from this window's connection.
    EXPECT_EQ(shown, (QStringList{"sa", "sa", Host(), "SalesDB"}));
}

TEST_F(ObjectActionsTest, WorkspaceHoldsEachObjectOncePerDatabaseAndConnection)
{
    TfrmObject *window = Connect();
    const QList<Row> rows = {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
                             {"Orders", 45, {"HRDB", "dbo", "TABLE"}}};
    // The first pass adds only the SalesDB row. The second pass adds both rows, but the repeated
    // SalesDB Orders is not added again.
    Fill(window, DatabaseNode(window, "SalesDB"), rows, {0});
    window->findAction("actAddWorkSpace")->trigger();
    Fill(window, DatabaseNode(window, "SalesDB"), rows);
    window->findAction("actAddWorkSpace")->trigger();
    ASSERT_EQ(WorkSpaces.size(), 2);
    // Titles are the name followed by the database in parentheses. Connect is user @ host.database
    // of the connection.
    EXPECT_EQ(WorkSpaces.at(0).Title, "Orders (SalesDB)");
    EXPECT_EQ(WorkSpaces.at(1).Title, "Orders (HRDB)");
    EXPECT_EQ(WorkSpaces.at(0).Connect, "sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(WorkSpaces.at(0).ObjectType, 45);
    EXPECT_EQ(WorkSpaces.at(0).Schema, "dbo");

    // Another connection makes an entry of its own; the store has them all.
    TfrmObject *other = Open("sa", "sa", "HRDB");
    // The same SalesDB row, added from a connection opened on HRDB, makes a third entry because
    // the connection differs.
    Fill(other, DatabaseNode(other, "HRDB"), rows, {0});
    other->findAction("actAddWorkSpace")->trigger();
    ASSERT_EQ(WorkSpaces.size(), 3);
    EXPECT_EQ(WorkSpaces.at(2).Connect, "sa @ " + Host() + ".HRDB");
    const QList<TdvWorkSpace> added = WorkSpaces;
    // Reloading the stored workspace gives back the same three entries, so each add reached the
    // store.
    LoadWorkspace();
    EXPECT_EQ(WorkSpaces, added);
}

class ConstraintSwitchTest : public ObjectActionsTest
{
protected:
    // Three constraints of [Ord]]ers]; the given ones fail.
    TfrmObject *ConnectFailing(const QStringList &failing)
    {
        // Each failing constraint gets a rule that matches a statement ending in its bracketed
        // name and answers with that constraint's error. Every other ALTER TABLE completes.
        for (const QString &name : failing)
            Rule(Fails("CONSTRAINT \\[" + name + "\\]$", "制約 '" + name + "' はありません。"));
        Rule(Done("^ALTER TABLE "));
        TfrmObject *window = Connect();
        // CK_A and CK_B are C rows and CK_C is an F row. All three are on a table whose name holds
        // a ], so the statements must escape it as ]].
        Fill(window, KindNode(window, "SalesDB", "CONSTRAINT"),
             {{"CK_A", 66, {"SalesDB", "dbo", "CONSTRAINT", "C", "Ord]ers"}},
              {"CK_B", 66, {"SalesDB", "dbo", "CONSTRAINT", "C", "Ord]ers"}},
              {"CK_C", 66, {"SalesDB", "dbo", "CONSTRAINT", "F", "Ord]ers"}}});
        // Drops the statements of connecting and listing, so Sent holds only the switches.
        server->clearRecorded();
        return window;
    }
    // Recovers each switched constraint name from the sent statements. It takes the text after the
    // last [ and drops the closing ], so [CK_A] gives CK_A.
    QStringList Switched() const
    {
        QStringList names;
        for (const QString &text : Sent("ALTER TABLE"))
            names << text.section(u'[', -1).chopped(1);
        return names;
    }
};

TEST_F(ConstraintSwitchTest, AnErrorWithoutTheBoxEndsTheCommand)
{
    // No box is ticked here, so CK_B's error is shown and ends the command. CK_C is never sent,
    // and only CK_A, which succeeded, is deselected.
    TfrmObject *window = ConnectFailing({"CK_B"});
    window->findAction("actConstEnable")->trigger();
    EXPECT_EQ(boxes, (QStringList{"制約を有効にしますか？", "制約 'CK_B' はありません。"}));
    EXPECT_EQ(Switched(), (QStringList{"CK_A", "CK_B"}));
    EXPECT_EQ(Sent("ALTER TABLE").first(),
              "use [SalesDB]\r\nALTER TABLE [dbo].[Ord]]ers] CHECK CONSTRAINT [CK_A]");
    EXPECT_EQ(SelectedNames(window), (QStringList{"CK_B", "CK_C"}));
}

TEST_F(ConstraintSwitchTest, TheBoxPassesOverAnErrorWithObjectsLeft)
{
    // Ticking the confirmation box's check entry makes the loop pass over CK_B's error and finish
    // with the completion message. The failed CK_B stays selected.
    tickChecks = true;
    TfrmObject *window = ConnectFailing({"CK_B"});
    window->findAction("actConstEnable")->trigger();
    EXPECT_EQ(boxes, (QStringList{"制約を有効にしますか？", "制約を有効にしました。"}));
    EXPECT_EQ(Switched(), (QStringList{"CK_A", "CK_B", "CK_C"}));
    EXPECT_EQ(SelectedNames(window), QStringList{"CK_B"});
}

TEST_F(ConstraintSwitchTest, AnErrorOnTheLastObjectIsShownEvenWithTheBox)
{
    tickChecks = true;
    // With CK_C failing too, the last object's error is shown even though the box is ticked, and
    // it takes the place of the completion message.
    TfrmObject *window = ConnectFailing({"CK_B", "CK_C"});
    window->findAction("actConstDisable")->trigger();
    EXPECT_EQ(boxes, (QStringList{"制約を無効にしますか？", "制約 'CK_C' はありません。"}));
    EXPECT_TRUE(Sent("ALTER TABLE").last().endsWith(" NOCHECK CONSTRAINT [CK_C]"));
    EXPECT_EQ(SelectedNames(window), (QStringList{"CK_B", "CK_C"}));
}

TEST_F(ConstraintSwitchTest, OneObjectIsAskedWithoutTheBoxAndNoRunsNothing)
{
    TfrmObject *window = ConnectFailing({});
    int checkBoxes = -1;
    // Replaces the fixture's answerer so it notes how many check entries the first box offers.
    // This answerer never ticks them.
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        if (checkBoxes < 0)
            checkBoxes = call.Checks ? int(call.Checks->size()) : 0;
        return answer;
    });
    window->lstObject->clearSelection();
    window->lstObject->Item(2)->setSelected(true);
    // Answering no to the single-object confirmation sends no statement.
    answer = IDNO;
    window->findAction("actConstDisable")->trigger();
    EXPECT_EQ(checkBoxes, 0);
    EXPECT_TRUE(Switched().isEmpty());
    answer = IDYES;
    window->findAction("actConstDisable")->trigger();
    EXPECT_EQ(Switched(), QStringList{"CK_C"});
    EXPECT_EQ(boxes.last(), "制約を無効にしました。");
}

TEST_F(ObjectActionsTest, EscapeStopsTheLoopAfterTheCurrentObject)
{
    TfrmObject *window = Connect();
    // A line edit is made the active window so it can receive a posted Escape. Platforms that
    // cannot activate it skip the test.
    QLineEdit active;
    active.show();
    QApplication::setActiveWindow(&active);
    QApplication::processEvents();
    if (QApplication::activeWindow() != &active)
        GTEST_SKIP() << "no active window on this platform";
    RegisterObjectWindow({45}, [&](TfrmObject *, const TObjectWindowArgs &a) -> QWidget * {
        windows << a;
        // After recording the first request, an Escape press is posted to the active window. The
        // loop is expected to stop after A, leaving B and C selected.
        QCoreApplication::postEvent(&active,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return nullptr;
    });
    Fill(window, DatabaseNode(window, "SalesDB"),
         {{"A", 45, {"SalesDB", "dbo", "TABLE"}},
          {"B", 45, {"SalesDB", "dbo", "TABLE"}},
          {"C", 45, {"SalesDB", "dbo", "TABLE"}}});
    window->findAction("actOpenDefine")->trigger();
    EXPECT_EQ(windows.size(), 1);
    EXPECT_EQ(SelectedNames(window), (QStringList{"B", "C"}));
}

TEST_F(ObjectActionsTest, DemoCatalogAnswersTheConstraintSwitchesAndThePrint)
{
    // Replaces the fixture's server with one loaded from the two demo rule files, so the listings
    // return catalog rows.
    server = std::make_unique<sample::SampleServer>(config);
    server->loadRulesFromJson(DemoFile("demo.json"));
    server->loadRulesFromJson(DemoFile("demo-catalog.json"));
    port = server->start();
    AppOption.TreeData = true;
    TfrmObject *window = Open("sa", "sa");
    window->lstTree->setCurrentItem(KindNode(window, "SalesDB", "CONSTRAINT"));
    window->ListObjects(false);
    // The demo catalog lists five constraints for SalesDB.
    ASSERT_EQ(window->lstObject->Count(), 5);
    window->lstObject->selectAll();
    tickChecks = true;
    // With the check entry ticked, every error is passed over except the last object's.
    window->findAction("actConstDisable")->trigger();
    // The CHECK and FOREIGN KEY constraints switch; the others stay selected, the last one's
    // error ends the command.
    EXPECT_EQ(SelectedNames(window),
              (QStringList{"DF_Orders_OrderedAt", "PK_Customers", "PK_Orders"}));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.last().startsWith("オブジェクト 'PK_Orders' を有効または無効にできません。"));

    auto printer = std::make_shared<TFakePrinter>();
    SetInstalledPrinters({printer}, 0);
    GlobalPrinter().Reset();
    // The index scripts come from the index window's library, stood in for here.
    RegisterObjectScript({46}, [](TfrmObject *, const TObjectScriptArgs &a) {
        a.Stream->write(("CREATE INDEX [" + a.Name + "]\r\n").toUtf8());
        throw EAbort();
    });
    window->lstTree->setCurrentItem(KindNode(window, "SalesDB", "INDEX"));
    window->ListObjects(false);
    window->lstObject->selectAll();
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto &print = dynamic_cast<TfrmPrint &>(dialog);
        print.btnPrint->click();
        return print.result();
    });
    window->findAction("actPrint")->trigger();
    QStringList titles;
    for (const TDrawnPage &page : printer->Printed)
        titles << RowsOf(page).first().Text;
    // Only two index pages are printed, each headed by database.owner.name.
    EXPECT_EQ(titles, (QStringList{"SalesDB.dbo.IX_Orders_CustomerID", "SalesDB.dbo.IX_Products_Name"}));
    RestorePrinters();
    GlobalPrinter().Reset();
}
