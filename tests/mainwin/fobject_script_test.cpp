// Script output of the object list window and the script options dialog, against the sample
// server: files per object or one file, sub-folders, the name table, privilege placements,
// skipped constraint indexes, same-name objects, unsafe names and Escape.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/foption_controls.h"
#include "mainwin/fscriptoption.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace fixture;

namespace {

// One object list item: caption, type code and the sub-items passed to AddItem.
struct Row
{
    QString name;
    int code;
    QStringList subItems;
};

QString ReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// The files below the folder, relative, sorted.
QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are counted too, so no written file goes unseen; the paths are relative, so
    // expectations do not depend on the temporary folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class ScriptOutputTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        AppOption.Progress = false;
        // Every message box text is recorded and answered with IDOK; the summary boxes of script
        // output are checked through this list.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        // Every kind but views writes "CREATE <type> [owner].[name]"; a name "broken" fails.
        RegisterObjectScript({45, 46, 47, 51}, [this](TfrmObject *, const TObjectScriptArgs &a) {
            // This message is expected in the summary box, and the failing item is expected to
            // stay selected.
            if (a.Name == "broken")
                throw Exception("構文エラー");
            // Views write nothing; the first test expects one object counted as having no script.
            if (a.TypeCode == otView)
                throw EAbort();
            // One line per call; the Drop test expects a DROP line and then a CREATE line, that is
            // two calls with ScriptOption.Drop different in each.
            a.Stream->write(((ScriptOption.Drop ? "DROP " : "CREATE ") + ObjectTypeName(a.TypeCode)
                             + " [" + a.Owner + "].[" + a.Name + "]\r\n")
                                .toUtf8());
            ++scripts;
            // escapeAfter starts at -1 and scripts only grows from 0, so Escape is posted only
            // when a test sets a positive count.
            if (scripts == escapeAfter)
                QCoreApplication::postEvent(&active, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                                                   Qt::NoModifier));
            // Written objects also end in EAbort, yet the tests expect their files, so the written
            // bytes are kept.
            throw EAbort();
        });
    }
    void TearDown() override
    {
        // The answerer captures this, so it is cleared before the fixture is destroyed.
        SetMessageBoxAnswerer({});
        ClearObjectWindowTable();
        ObjectWindowTest::TearDown();
    }

    // Connects (the logon reads the stored options), then starts from the default options
    // with the output folder in the temporary folder.
    TfrmObject *Connect()
    {
        // No index backs a constraint unless the test says so.
        Rule(Answer("xtype in \\(N'PK', N'UQ'\\)", {Names("name", {})}));
        TfrmObject *window = ObjectWindowTest::Connect();
        // The options are reset after logging on, because the logon reads the stored options and
        // would otherwise override them; the path ends in "/" because it names a folder.
        ScriptOption = TScriptOption();
        ScriptOption.Path = dir.path() + "/out/";
        return window;
    }

    void Fill(TfrmObject *window, const QList<Row> &rows)
    {
        window->lstObject->clear();
        for (const Row &row : rows)
            window->lstObject->AddItem(row.name, row.code, row.subItems)->setSelected(true);
        window->mnuObjectClick();
    }

    // Runs script output; the dialog is answered by `answer` (default: press "開始").
    void Run(TfrmObject *window)
    {
        // The hook answers the modal dialog: answer may change its controls, then OK is pressed
        // and the dialog's result becomes the result of the modal call.
        TScopedModalDialogHook hook([this](QDialog &dialog) {
            auto &options = dynamic_cast<TfrmScriptOption &>(dialog);
            if (answer)
                answer(options);
            options.btnOk->click();
            return options.result();
        });
        window->findAction("actScript")->trigger();
    }

    QTemporaryDir dir;
    // The Escape key is posted to this field, which a test makes the active window.
    QLineEdit active;
    QStringList boxes;
    int scripts = 0;
    int escapeAfter = -1;
    std::function<void(TfrmScriptOption &)> answer;
};

TEST_F(ScriptOutputTest, FilePerObjectSkipsConstraintIndexesAndKeepsSameNamesApart)
{
    // The pattern has two spaces before xtype, as in the SQL that is sent. With PK_Orders listed
    // as backing a constraint, its file is skipped; Connect's catch-all rule answers the other
    // indexes with no rows.
    Rule(Answer("name = N'PK_Orders' and  xtype in \\(N'PK', N'UQ'\\)", {Names("name", {"PK_Orders"})}));
    TfrmObject *window = Connect();
    Fill(window, {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
                  {"PK_Orders", 46, {"SalesDB", "dbo", "INDEX", "Orders"}},
                  {"IX_Date", 46, {"SalesDB", "dbo", "INDEX", "Orders"}},
                  {"Orders", 45, {"SalesDB", "sales", "TABLE"}},
                  {"vOrders", 47, {"SalesDB", "dbo", "VIEW"}},
                  {"broken", 51, {"SalesDB", "dbo", "PROCEDURE"}}});
    Run(window);
    const QString out = dir.path() + "/out";
    // PK_Orders is skipped, and the view and broken write nothing, so only IX_Date and the two
    // Orders tables leave files.
    EXPECT_EQ(FilesBelow(out), QStringList({"IX_Date.SQL", "Orders.SQL"}));
    // The second Orders is appended, not written over the first.
    EXPECT_EQ(ReadText(out + "/Orders.SQL"),
              "CREATE TABLE [dbo].[Orders]\r\nCREATE TABLE [sales].[Orders]\r\n");
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes.first().startsWith("スクリプトが出力されました。")) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains("スクリプトを作成できないオブジェクト: 1 件"));
    EXPECT_TRUE(boxes.first().contains("1 件失敗"));
    EXPECT_TRUE(boxes.first().contains("構文エラー"));
    // What failed stays selected.
    ASSERT_EQ(window->lstObject->SelectedInOrder().size(), 1);
    EXPECT_EQ(window->lstObject->SelectedInOrder().first()->Caption(), "broken");
    // One check per index, in list order: PK_Orders first, then IX_Date.
    const QStringList checks = Sent("xtype in \\(N'PK', N'UQ'\\)");
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks.first().startsWith("use [SalesDB]\r\nselect name from sysobjects where uid "
                                          "= user_id(N'dbo') and name = N'PK_Orders'"));
}

TEST_F(ScriptOutputTest, SubFoldersFollowTheTreeOrderAndGrantsGoWhereTheModeSays)
{
    for (const QString table : {"Orders", "Items"}) {
        sample::ResultSet grants;
        grants.columns = {{"GRANTEE", "nvarchar(128)"}, {"PRIVILEGE", "nvarchar(20)"},
                          {"GRANTABLE", "nvarchar(3)"}, {"object", "nvarchar(128)"}};
        grants.rows << QVariantList{"public", "SELECT", "NO", table};
        // Each table gets one public SELECT row, answered only to the privilege query that names
        // it.
        Rule(Answer("N'" + table + "' and b.protecttype <> 206  ORDER BY 1, 2, 3", {grants}));
    }
    config.version = "8.00.2039";
    TfrmObject *window = Connect();
    const QString out = dir.path() + "/out";
    const QList<Row> rows = {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
                             {"Items", 45, {"SalesDB", "dbo", "TABLE"}}};
    Fill(window, rows);
    ScriptOption.SubDir = true;
    ScriptOption.Grant = true;
    // Mode 2 gathers the privileges into one _GRANT.SQL per database and owner folder.
    ScriptOption.GrantMode = 2;
    Run(window);
    EXPECT_EQ(FilesBelow(out), QStringList({"SalesDB/dbo/TABLE/Items.SQL",
                                            "SalesDB/dbo/TABLE/Orders.SQL", "SalesDB/dbo/_GRANT.SQL"}));
    const QString shared = ReadText(out + "/SalesDB/dbo/_GRANT.SQL");
    EXPECT_TRUE(shared.contains("GRANT SELECT ON [dbo].[Orders] TO [public]"));
    EXPECT_TRUE(shared.contains("GRANT SELECT ON [dbo].[Items] TO [public]"));
    // A second run replaces the shared file at its first use; types first, in a folder apart.
    window->btnTree2->setChecked(true);
    window->btnTree1->setChecked(false);
    ScriptOption.GrantMode = 1;
    ScriptOption.SubDir = false;
    Fill(window, rows);
    Run(window);
    EXPECT_TRUE(FilesBelow(out).contains("GRANT/SalesDB/dbo/Orders.SQL"));
    EXPECT_TRUE(FilesBelow(out).contains("Orders.SQL"));
    EXPECT_FALSE(ReadText(out + "/Orders.SQL").contains("GRANT"));
    // Mode 0 puts the privileges after the object's script.
    ScriptOption.GrantMode = 0;
    Fill(window, rows);
    Run(window);
    EXPECT_TRUE(ReadText(out + "/Items.SQL").startsWith("CREATE TABLE [dbo].[Items]\r\n"));
    EXPECT_TRUE(ReadText(out + "/Items.SQL").contains("GRANT SELECT ON [dbo].[Items] TO [public]"));
}

TEST_F(ScriptOutputTest, OneFileHoldsEverythingAndEscapeKeepsWhatWasWritten)
{
    TfrmObject *window = Connect();
    // Escape goes to the active window; if the platform will not make the field active, the test
    // cannot reach Escape and is skipped.
    active.show();
    QApplication::setActiveWindow(&active);
    QApplication::processEvents();
    if (QApplication::activeWindow() != &active)
        GTEST_SKIP() << "no active window on this platform";
    QList<Row> rows;
    for (int i = 1; i <= 5; ++i)
        rows << Row{QStringLiteral("T%1").arg(i), 45, {"SalesDB", "dbo", "TABLE"}};
    Fill(window, rows);
    ScriptOption.OneScript = true;
    ScriptOption.Path = dir.path() + "/all.sql";
    {
        QFile old(ScriptOption.Path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is expected to be gone, so one-file output replaces an existing file
        // rather than appending to it.
        old.write("old run\r\n");
    }
    // After the second script Escape is posted: T1 and T2 are written, and T3 to T5 are not
    // started and stay selected.
    escapeAfter = 2;
    Run(window);
    EXPECT_EQ(ReadText(dir.path() + "/all.sql"),
              "CREATE TABLE [dbo].[T1]\r\nCREATE TABLE [dbo].[T2]\r\n");
    // Stopping with Escape shows only the plain completion message, with no failure counts.
    EXPECT_EQ(boxes, QStringList({"スクリプトが出力されました。"}));
    EXPECT_EQ(window->lstObject->SelectedInOrder().size(), 3);
}

TEST_F(ScriptOutputTest, DropPrecedesCreateAndUnsafeNamesStayInsideTheFolder)
{
    TfrmObject *window = Connect();
    // Every path part is made safe: "Sales/DB" gives "Sales_DB", owner ".." gives "__" and
    // "../../x" gives ".._.._x", while the script text keeps the names as they are.
    Fill(window, {{"../../x", 45, {"Sales/DB", "..", "TABLE"}}});
    ScriptOption.Drop = true;
    ScriptOption.SubDir = true;
    Run(window);
    const QString out = dir.path() + "/out";
    EXPECT_EQ(FilesBelow(out), QStringList({"Sales_DB/__/TABLE/.._.._x.SQL"}));
    EXPECT_EQ(ReadText(out + "/Sales_DB/__/TABLE/.._.._x.SQL"),
              "DROP TABLE [..].[../../x]\r\nCREATE TABLE [..].[../../x]\r\n");
    // The temporary folder holds exactly this one file, so nothing was written outside out.
    EXPECT_EQ(FilesBelow(dir.path()).size(), 1);
}

TEST_F(ScriptOutputTest, TheNameTableNamesTheFilesAndAFolderInAScriptNameFallsBackToTheDefault)
{
    sample::ResultSet names;
    names.columns = {{"SCRIPT_NAME", "nvarchar(128)"}};
    names.rows << QVariantList{"ORD_TABLE.sql"};
    // Orders maps to ORD_TABLE.sql and Items to a name that climbs out of the folder; every other
    // lookup, and the full table read, get no rows.
    Rule(Answer("^SELECT SCRIPT_NAME FROM \\[dbo\\]\\.\\[NAMES\\] .*N'Orders'", {names}));
    sample::ResultSet evil = names;
    evil.rows = {QVariantList{"../evil.sql"}};
    Rule(Answer("^SELECT SCRIPT_NAME FROM \\[dbo\\]\\.\\[NAMES\\] .*N'Items'", {evil}));
    sample::ResultSet none = names;
    none.rows.clear();
    Rule(Answer("^SELECT SCRIPT_NAME FROM", {none}));
    Rule(Answer("^SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM "
                "\\[dbo\\]\\.\\[NAMES\\]$",
                {none}));
    TfrmObject *window = Connect();
    Fill(window, {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}},
                  {"Customers", 45, {"SalesDB", "dbo", "TABLE"}},
                  {"Items", 45, {"SalesDB", "dbo", "TABLE"}}});
    answer = [](TfrmScriptOption &options) { options.cmbNameTable->setEditText("dbo.NAMES"); };
    Run(window);
    ASSERT_EQ(boxes.size(), 1);
    // Items falls back to its default name and is reported with its rejected name, not as a
    // failure; Customers had no entry and keeps its default name too.
    EXPECT_TRUE(boxes.first().contains("既定の名前で出力: 1 件")) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains("../evil.sql")) << boxes.first().toStdString();
    EXPECT_FALSE(boxes.first().contains("失敗")) << boxes.first().toStdString();
    const QString out = dir.path() + "/out";
    EXPECT_EQ(FilesBelow(out), QStringList({"Customers.SQL", "Items.SQL", "ORD_TABLE.sql"}));
    EXPECT_EQ(FilesBelow(dir.path()).size(), 3); // nothing above the output folder
    // The name table is stored against the server address and port, as "host,port=table".
    EXPECT_EQ(ScriptOption.NameTable, QStringList({"127.0.0.1," + QString::number(port) + "=dbo.NAMES"}));
    const QStringList lookups = Sent("^SELECT SCRIPT_NAME FROM");
    ASSERT_FALSE(lookups.isEmpty());
    EXPECT_TRUE(lookups.first().contains("WHERE DATABASE_NAME = N'SalesDB' AND OWNER = N'dbo' AND "
                                         "OBJECT_NAME = N'Orders' AND OBJECT_TYPE = N'TABLE'"));
}

TEST_F(ScriptOutputTest, AnInvalidNameTableKeepsTheDialogOpen)
{
    // Reading the name table NOPE fails with the given server message.
    Rule(Fails("FROM \\[NOPE\\]$", 208, "オブジェクト名 'NOPE' が無効です。"));
    TfrmObject *window = Connect();
    Fill(window, {{"Orders", 45, {"SalesDB", "dbo", "TABLE"}}});
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto &options = dynamic_cast<TfrmScriptOption &>(dialog);
        options.cmbNameTable->setEditText("NOPE");
        options.btnOk->click();
        // After OK the dialog must still be open, not accepted; the hook then returns Rejected to
        // end the modal call.
        EXPECT_FALSE(options.result() == QDialog::Accepted);
        return int(QDialog::Rejected);
    });
    window->findAction("actScript")->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("名前TBL名が無効です。\r\n"));
    // The dialog was never accepted, so no file was written.
    EXPECT_TRUE(FilesBelow(dir.path()).isEmpty());
}

TEST_F(ScriptOutputTest, TheDialogsControlsFollowTheirBoxes)
{
    TfrmObject *window = Connect();
    ScriptOption.Path = "/tmp/scripts";
    {
        TfrmScriptOption dialog(window, window);
        dialog.LoadControls();
        // With no privileges chosen the privilege placement is disabled, and with folder output
        // the name table can be used.
        EXPECT_FALSE(dialog.rdoInsert->isEnabled());
        EXPECT_FALSE(dialog.rdoGrant->isEnabled());
        EXPECT_TRUE(dialog.cmbNameTable->isEnabled());
        dialog.chkDir->setChecked(true);
        // One-file mode clears and disables the sub-folder box and disables the name table.
        dialog.chkOneScript->setChecked(true);
        EXPECT_FALSE(dialog.chkDir->isEnabled());
        EXPECT_FALSE(dialog.chkDir->isChecked());
        EXPECT_FALSE(dialog.cmbNameTable->isEnabled());
        dialog.chkGrant->setChecked(true);
        EXPECT_TRUE(dialog.rdoGrant->isEnabled());
        // One-file mode keeps the text as typed; folders get their trailing separator.
        dialog.StoreControls();
        EXPECT_EQ(ScriptOption.Path, "/tmp/scripts");
        dialog.chkOneScript->setChecked(false);
        dialog.StoreControls();
        EXPECT_EQ(ScriptOption.Path, "/tmp/scripts/");
    }
    // From the main window: the name table controls are disabled and the button reads "OK".
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto &options = dynamic_cast<TfrmScriptOption &>(dialog);
        EXPECT_EQ(options.windowTitle(), "スクリプト出力オプション");
        EXPECT_EQ(options.btnOk->text(), "OK");
        EXPECT_FALSE(options.cmbNameTable->isEnabled());
        EXPECT_FALSE(options.btnNameTable->isEnabled());
        EXPECT_FALSE(options.lblNameTable->isEnabled());
        options.chkDrop->setChecked(true);
        options.btnOk->click();
        return options.result();
    });
    // Only the options are changed here; ScriptOption.Drop comes from the check box ticked in the
    // hook.
    frmMain->findAction("actToolScriptOption")->trigger();
    EXPECT_TRUE(ScriptOption.Drop);
}
