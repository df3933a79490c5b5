// The script name table window: the registered value chooses database, schema and table, the
// rows come into the data frame, registering tests, creates and registers the table, and the
// initial-data script is built and run.
#include "tests/mainwin/objectwindow_fixture.h"

#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "mainwin/fscriptoption.h"
#include "platform/dbx/rowset.h"
#include "platform/exceptions.h"
#include "tables/fnametable.h"
#include "tables/rdata.h"
#include "tables/rstorage.h"
#include "tables/register_tables.h"

#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace {

using namespace fixture;

// SetUp installs an answerer that records each message box text and each check caption in
// brackets. It sets every check to tickAll and returns the queued answers in order, then IDOK once
// the queue is empty. TearDown deletes the window and restores the previous answerer.
class NameTableTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UpdateMode = false;
        AppOption.UserLowerName = true;
        ScriptOption.NameTable.clear();
        previous = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            if (call.Checks)
                for (const TCheckEntry &check : *call.Checks) {
                    boxes << "[" + check.Caption + "]";
                    *check.Checked = tickAll;
                }
            return answers.isEmpty() ? IDOK : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        delete form;
        SetMessageBoxAnswerer(previous);
        ScriptOption.NameTable.clear();
        ObjectWindowTest::TearDown();
    }

    // The demo server (its ScriptNames table) with the name table registered as `value`.
    void OpenDemo(const QString &value)
    {
        // The demo's rule files after the test's own rules.
        if (!server)
            server = std::make_unique<sample::SampleServer>(config);
        LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        // The registered entry takes the form "host=value"; an empty value leaves NameTable empty.
        if (!value.isEmpty())
            ScriptOption.NameTable = {Host() + "=" + value};
        form = TfrmNameTable::Prepare(window);
    }

    // Reads this host's entry back out of NameTable.
    QString Registered() const
    {
        return TfrmScriptOption::NameTableOf(ScriptOption.NameTable, Host());
    }

    TfrmObject *window = nullptr;
    TfrmNameTable *form = nullptr;
    QStringList boxes;
    QList<int> answers;
    bool tickAll = false;
    TMessageBoxAnswerer previous;
};

TEST(NameTableValue, SplitsIntoDatabaseSchemaAndTable)
{
    struct Case
    {
        const char *value, *database, *schema, *name;
    };
    // Three parts set all three outputs, two parts keep the database, and one part keeps the
    // database and the schema. For "a.b.c.d" only the name is set, to "d", and both others keep
    // their values.
    const Case cases[] = {
        {"db.sch.tbl", "db", "sch", "tbl"},
        {"sch.tbl", "keep", "sch", "tbl"},
        {"tbl", "keep", "keep", "tbl"},
        {"a.b.c.d", "keep", "keep", "d"},
    };
    for (const Case &c : cases) {
        QString database = "keep", schema = "keep", name;
        TfrmNameTable::SplitRegistered(c.value, database, schema, name);
        EXPECT_EQ(QStringList({database, schema, name}), QStringList({c.database, c.schema, c.name}))
            << c.value;
    }
}

TEST_F(NameTableTest, TheRegisteredTableIsReadIntoTheFrame)
{
    OpenDemo("SalesDB.dbo.ScriptNames");
    EXPECT_EQ(form->windowTitle(),
              "スクリプト名テーブル編集 - SalesDB.dbo.ScriptNames @ " + Host());
    EXPECT_EQ(form->cmbConnection->currentText(), window->MakeConnCaption({}, {}, true));
    EXPECT_TRUE(form->TableReadable);
    ASSERT_TRUE(form->fraData->cdsData->active());
    form->fraData->cdsData->fetchAll();
    // The demo table holds 11 rows once all of them are fetched.
    EXPECT_EQ(form->fraData->cdsData->recordCount(), 11);
    EXPECT_EQ(form->fraData->qryData->sqlText(),
              "use [SalesDB]\r\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME "
              "FROM [dbo].[ScriptNames]");

    // A row edited in the frame reaches the table (matched on its values: the table has no key).
    form->fraData->btnUpdate->setChecked(true);
    // With the update button checked, Reload opens the data as modifiable.
    form->Reload(form);
    ASSERT_TRUE(form->fraData->cdsData->canModify());
    form->fraData->cdsData->first();
    form->fraData->cdsData->edit();
    // Column 4 is SCRIPT_NAME, the fifth column of the SELECT shown above.
    form->fraData->cdsData->setText(4, "CUSTOMERS_TABLE.sql");
    form->fraData->cdsData->post();
    // applyUpdates returns 0, and the value survives a Reload; exactly one UPDATE is sent.
    EXPECT_EQ(form->fraData->cdsData->applyUpdates(0), 0); // as the frame does on moving on
    form->Reload(form);
    EXPECT_EQ(form->fraData->cdsData->value(4).toString(), "CUSTOMERS_TABLE.sql");
    EXPECT_EQ(Sent("UPDATE \\[dbo\\]\\.\\[ScriptNames\\] SET").size(), 1)
        << Sent().join("\n").toStdString();

    // Registering an existing readable table writes the entry and asks nothing.
    form->btnCommitClick();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(Registered(), "SalesDB.dbo.ScriptNames");
    // Whether the table exists is checked through count(object_id(...)).
    EXPECT_TRUE(Sent("select count\\(object_id\\(N'\\[dbo\\]\\.\\[ScriptNames\\]'\\)\\)").size() == 1);

    // A value without "." is a table of the connection's database and default schema.
    ScriptOption.NameTable = {Host() + "=ScriptNames"};
    // Selecting the connection reads the registered value again and splits it.
    form->cmbConnectionSelect();
    EXPECT_EQ(form->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(form->cmbSchema->Text(), "dbo");
    EXPECT_EQ(form->cmbName->Text(), "ScriptNames");
    EXPECT_TRUE(form->TableReadable);

    // A name or schema left empty is refused before anything is sent.
    form->cmbName->SetText("");
    EXPECT_THROW(form->btnCommitClick(), EAbort);
    EXPECT_EQ(boxes, QStringList{"名前を入力して下さい。"});
}

// The empty result has the five columns, so the frame can open the new table with no rows.
TEST_F(NameTableTest, AMissingTableIsCreatedRegisteredAndFilled)
{
    sample::ResultSet empty;
    for (const char *column :
         {"DATABASE_NAME", "OWNER", "OBJECT_NAME", "OBJECT_TYPE", "SCRIPT_NAME"})
        empty.columns << sample::Column{column, "nvarchar(128)"};
    // A count of 0 marks the table as missing; the Done rules accept the create and the fill
    // batches.
    Rule(Answer("^select count\\(object_id\\(N'\\[dbo\\]\\.\\[NewNames\\]'\\)\\)$",
                {Names("n", {"0"})}));
    Rule(Done("^create table \\[dbo\\]\\.\\[NewNames\\]\\("));
    Rule(Answer("^SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM "
                "\\[dbo\\]\\.\\[NewNames\\]",
                {empty}));
    Rule(Done("declare CDATA cursor"));
    // The registered HRDB.dbo.Missing cannot be read, so the test points the form at
    // SalesDB.NewNames before registering.
    OpenDemo("HRDB.dbo.Missing");
    EXPECT_FALSE(form->TableReadable);
    EXPECT_EQ(form->cmbDatabase->Text(), "HRDB");
    form->cmbDatabase->SetText("SalesDB");
    form->cmbName->SetText("NewNames");
    // The two yeses create the table and then add initial data. tickAll stays false, so only owned
    // objects are written.
    answers = {IDYES, IDYES};
    form->btnCommitClick();
    EXPECT_EQ(boxes, QStringList({"テーブルが見つかりません。新規作成しますか？",
                                  "初期データを登録しますか？",
                                  "[全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)]"}));
    EXPECT_EQ(Registered(), "SalesDB.dbo.NewNames");
    const QStringList created = Sent("create table");
    ASSERT_EQ(created.size(), 1);
    // OBJECT_TYPE is nvarchar(30); the other four columns are nvarchar(128).
    EXPECT_EQ(created.first(), "use [SalesDB]\r\ncreate table [dbo].[NewNames](\r\n"
                               "  DATABASE_NAME    nvarchar(128),\r\n"
                               "  OWNER            nvarchar(128),\r\n"
                               "  OBJECT_NAME      nvarchar(128),\r\n"
                               "  OBJECT_TYPE      nvarchar(30),\r\n"
                               "  SCRIPT_NAME      nvarchar(128))");
    const QStringList filled = Sent("declare CDATA cursor");
    ASSERT_EQ(filled.size(), 1);
    EXPECT_TRUE(filled.first().contains("insert into [dbo].[NewNames]\r\n"));
    EXPECT_TRUE(filled.first().contains("values (N'SalesDB', @OWNER, @OBJECT_NAME, @OBJECT_TYPE, "
                                        "@OBJECT_NAME + '.sql')"));
    // With the check unticked, the owner filter appears once as a where clause and once as an and
    // clause.
    EXPECT_EQ(filled.first().count("where schema_name(a.uid) = N'dbo' collate database_default"), 1);
    EXPECT_EQ(filled.first().count("and schema_name(a.uid) = N'dbo' collate database_default"), 1);
}

TEST_F(NameTableTest, AFailedCreationRegistersOnlyWhenConfirmed)
{
    Rule(Answer("^select count\\(object_id\\(N'\\[dbo\\]\\.\\[Nope\\]'\\)\\)$", {Names("n", {"0"})}));
    Rule(Fails("^create table \\[dbo\\]\\.\\[Nope\\]", 262, "CREATE TABLE 権限がありません。"));
    OpenDemo("SalesDB.dbo.Nope");
    ScriptOption.NameTable.clear();
    // The answers are yes to create, OK to the error box, and no to registering anyway, so nothing
    // is registered.
    answers = {IDYES, IDOK, IDNO};
    form->btnCommitClick();
    ASSERT_EQ(boxes.size(), 3) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes.at(1).startsWith("テーブルを作成できませんでした。\r\n"));
    EXPECT_TRUE(boxes.at(1).contains("CREATE TABLE 権限がありません。"));
    EXPECT_EQ(boxes.at(2), "テーブルが存在しません。このまま登録しますか？");
    EXPECT_TRUE(ScriptOption.NameTable.isEmpty());
    boxes.clear();
    // Declining creation and then confirming registration registers a table that does not exist.
    answers = {IDNO, IDYES}; // no creation, registered all the same
    form->btnCommitClick();
    EXPECT_EQ(boxes, QStringList({"テーブルが見つかりません。新規作成しますか？",
                                  "テーブルが存在しません。このまま登録しますか？"}));
    EXPECT_EQ(Registered(), "SalesDB.dbo.Nope");
}

// Screenshots of the window on the demo's name table and of its register menu, written when
// DVS_SCREENSHOT_DIR names a folder.
TEST_F(NameTableTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    OpenDemo("SalesDB.dbo.ScriptNames");
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(dir + "/nametable.png"));
    // The menu pops up at an offset inside the window so that both grabs show it.
    form->popDataGenerate->popup(form->mapToGlobal(QPoint(20, 40)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->popDataGenerate->grab().save(dir + "/nametable-menu.png"));
    form->popDataGenerate->hide();
}

TEST(NameTableScript, AllSchemasAndTheOlderCatalog)
{
    // Version 8 uses user_name and sysproperties, and the all flag drops the owner filter. The
    // database is bracketed with "]" doubled, while the schema appears unchanged in the insert
    // brackets.
    const QString all
        = TfrmNameTable::InitialDataScript(8, "Sales]DB", "o'k", "T", true).join("\n");
    EXPECT_FALSE(all.contains("where user_name(a.uid)"));
    EXPECT_TRUE(all.startsWith("use [Sales]]DB]\n"));
    EXPECT_TRUE(all.contains("select user_name(a.uid) as OWNER"));
    EXPECT_TRUE(all.contains("left outer join sysproperties as b on b.name = N'MS_Description' "
                             "and b.id = a.id and b.smallid = 0"));
    EXPECT_TRUE(all.contains("when a.xtype = N'PK' or a.xtype = N'UQ' or a.xtype = N'F'"));
    EXPECT_TRUE(all.contains("inner join dbo.sysobjects as a on c.id = a.id\n"
                             "    where c.indid between 1 and 254\n"));
    EXPECT_TRUE(all.contains("insert into [o'k].[T]"));
    // In the version 9 owner filter the schema's quote is doubled: o'k becomes N'o''k'.
    const QString own = TfrmNameTable::InitialDataScript(9, "SalesDB", "o'k", "T", false).join("\n");
    EXPECT_TRUE(own.contains("    where schema_name(a.uid) = N'o''k' collate database_default"));
}

TEST(NameTableHook, TheScriptOptionsButtonOpensTheWindow)
{
    // Clearing the hook first shows that RegisterTablesWindows is what sets it.
    TfrmScriptOption::EditNameTable = nullptr;
    RegisterTablesWindows();
    EXPECT_TRUE(bool(TfrmScriptOption::EditNameTable));
}

} // namespace
