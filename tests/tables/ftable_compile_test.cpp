// The table window's compile against the sample server: the rebuild road with its backup table
// (its order, the guards of its DROP and its restore, the backup dropped only after a run
// without a failed batch), the question without a backup, and the refusals before anything runs.
#include "ftable_fixture.h"

#include "tables/register_tables.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvobjtype.h"

#include <QTabWidget>

using fixture::Esc;
using fixture::Fails;

// Each test starts a sample server with the table, its dependents and the compile's rules, and
// checks the batches the compile sent and the messages it showed.
class TableCompileTest : public TableTest
{
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // Registers the table windows so the compile can write the scripts of the table's
        // dependents.
        RegisterTablesWindows();
        // The trigger window comes with another library: its script writer stands in here.
        RegisterObjectScript({otTrigger}, [](TfrmObject *, const TObjectScriptArgs &args) {
            // The rebuild test expects this written text among the sent batches, so the throw that
            // follows the write must not lose the text.
            args.Stream->write(("CREATE TRIGGER [" + args.Owner + "].[" + args.Name
                                + "] ON [dbo].[T] AFTER INSERT, UPDATE AS RETURN\r\ngo\r\n")
                                   .toUtf8());
            throw EAbort();
        });
    }

    // The table T with an identity key, its constraints, its index and its trigger; the
    // rules given first answer before those of the compile's statements.
    TfrmTable *OpenIdentityTable(const QList<sample::Rule> &first = {})
    {
        for (const sample::Rule &rule : first)
            Rule(rule);
        TableRules(IdentityColumns());
        TableDDLRules();
        // OpenAt clears the recorded statements, so Executed() holds only what later calls send.
        OpenAt("9.00.3042.00");
        TfrmTable *form = OpenTable();
        // A comment of one column: a table with an identity column is recreated for it.
        form->grdColumn->SetEditText(TfrmTable::ccComment, 5, "備考");
        // Every test built on this table relies on the compile taking the rebuild road, so a
        // change that avoided it fails here first.
        EXPECT_TRUE(form->NeedsRebuild());
        return form;
    }

    // The backup table the compile named, from its SELECT INTO.
    static QString BackupOf(const QStringList &batches)
    {
        // Captures the backup name, T_ followed by exactly ten digits, for example T_0123456789
        // from "SELECT * INTO [dbo].[T_0123456789]". An empty result means no backup was made.
        static const QRegularExpression into("SELECT \\* INTO \\[dbo\\]\\.\\[(T_\\d{10})\\]");
        for (const QString &batch : batches)
            if (const auto match = into.match(batch); match.hasMatch())
                return match.captured(1);
        return QString();
    }

    static bool DropsBackup(const QStringList &batches, const QString &backup)
    {
        // Only a batch that is exactly the use of SalesDB followed by the DROP of that backup
        // counts; Esc keeps the name from acting as a pattern.
        return IndexOf(batches, "^use \\[SalesDB\\]\r\nDROP TABLE \\[dbo\\]\\.\\[" + Esc(backup) + "\\]$")
               >= 0;
    }

    // The message that the backup table stayed, naming it.
    bool ToldBackupKept(const QString &backup) const
    {
        // Both the backup's name and the kept-backup wording must appear in the same message box.
        for (const QString &box : boxes)
            if (box.contains("[dbo].[" + backup + "]") && box.contains("削除せずに残しました"))
                return true;
        return false;
    }
};

TEST_F(TableCompileTest, RebuildKeepsTheRowsAndAppliesTheDependentsAgainInOrder)
{
    TfrmTable *form = OpenIdentityTable();
    // Whatever the script output options say, the kept index keeps its filegroup.
    ScriptOption.FileGroup = false;
    form->Compile(form);

    const QStringList batches = Executed();
    const QString backup = BackupOf(batches);
    ASSERT_FALSE(backup.isEmpty()) << J(batches);
    // The backup copy first; the DROP only once the backup holds every row.
    const int copy = IndexOf(batches, "^SELECT \\* INTO \\[dbo\\]\\.\\[" + backup
                                          + "\\]\r\n  FROM \\[dbo\\]\\.\\[T\\]$");
    const int drop = IndexOf(
        batches, "^IF EXISTS \\(SELECT \\* FROM sysobjects WHERE id = object_id\\(N'\\[dbo\\]\\.\\[T\\]'\\) "
                 "and uid = schema_id\\(N'dbo'\\)\\)\r\n and object_id\\(N'\\[dbo\\]\\.\\["
                     + backup
                     + "\\]'\\) is not null\r\n and \\(SELECT COUNT_BIG\\(\\*\\) FROM \\[dbo\\]\\.\\["
                     + backup
                     + "\\]\\) = \\(SELECT COUNT_BIG\\(\\*\\) FROM \\[dbo\\]\\.\\[T\\]\\)\r\nDROP TABLE "
                       "\\[dbo\\]\\.\\[T\\]$");
    const int create = IndexOf(batches, "^CREATE TABLE \\[dbo\\]\\.\\[T\\]\r\n\\(\r\n    \\[ID\\] +int "
                                        "IDENTITY\\(1, 1\\) NOT NULL,");
    const int comment = IndexOf(batches, "N'備考', N'schema', N'dbo', N'table', N'T', N'column', N'Note'");
    const int key = IndexOf(batches, "ADD CONSTRAINT \\[PK_T\\]");
    const int on = IndexOf(batches, "^SET IDENTITY_INSERT \\[dbo\\]\\.\\[T\\] ON$");
    // Into the new, empty table only; the old columns that remain, in their order.
    const int restore = IndexOf(
        batches, "^IF NOT EXISTS \\(SELECT \\* FROM \\[dbo\\]\\.\\[T\\]\\)\r\nINSERT INTO \\[dbo\\]\\.\\[T\\]\r\n"
                 "  \\(\\[ID\\], \\[Name\\], \\[Memo\\], \\[Price\\], \\[Note\\], \\[RefID\\]\\)\r\n"
                 "  SELECT \\[ID\\], \\[Name\\], \\[Memo\\], \\[Price\\], \\[Note\\], \\[RefID\\] FROM "
                 "\\[dbo\\]\\.\\["
                     + backup + "\\]$");
    const int off = IndexOf(batches, "^SET IDENTITY_INSERT \\[dbo\\]\\.\\[T\\] OFF$");
    const int index = IndexOf(batches, "^CREATE +(NONCLUSTERED +)?INDEX \\[IX_T_Name\\].*\r\nON \\[PRIMARY\\]$");
    const int trigger = IndexOf(batches, "^CREATE TRIGGER \\[dbo\\]\\.\\[trg_T\\]");
    const int grant = IndexOf(batches, "^GRANT SELECT ON \\[dbo\\]\\.\\[T\\] TO \\[sales_clerk\\]");
    const int dropBackup = IndexOf(batches, "^use \\[SalesDB\\]\r\nDROP TABLE \\[dbo\\]\\.\\[" + backup
                                                + "\\]$");
    const QList<int> order = {copy, drop, create, comment, key, on, restore, off, index, trigger,
                              grant, dropBackup};
    // Each statement must be found and must come after the one listed before it; i points to the
    // failing step, for example 3 for the comment.
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_GE(order.at(i), 0) << i << "\n" << J(batches);
        if (i > 0) {
            EXPECT_LT(order.at(i - 1), order.at(i)) << i << "\n" << J(batches);
        }
    }
    // The backup goes after the run, as the last statement.
    EXPECT_EQ(dropBackup, batches.size() - 1);
    // A run without a failed batch leaves the form unchanged and shows no kept-backup message.
    EXPECT_FALSE(form->Changed());
    EXPECT_FALSE(ToldBackupKept(backup));
}

TEST_F(TableCompileTest, AFailedBatchKeepsTheBackupAndTellsItsName)
{
    struct Case
    {
        const char *name;
        const char *failing; // the statement the server refuses
        bool goOn;           // the user runs on after the error
        const char *notSent; // a statement the run must not reach
    };
    // Three refusal points, the restore, the CREATE and the backup copy, each once with the run
    // stopped and once with it going on.
    const QList<Case> cases = {
        {"restore refused, run stopped", "^\\s*IF NOT EXISTS \\(SELECT \\* FROM \\[dbo\\]\\.\\[T\\]\\)", false,
         "^CREATE +(NONCLUSTERED +)?INDEX"},
        {"restore refused, run went on", "^\\s*IF NOT EXISTS \\(SELECT \\* FROM \\[dbo\\]\\.\\[T\\]\\)", true,
         nullptr},
        {"CREATE refused, run stopped", "^\\s*CREATE TABLE ", false, "^IF NOT EXISTS"},
        {"CREATE refused, run went on", "^\\s*CREATE TABLE ", true, nullptr},
        {"backup refused, run stopped", "^\\s*SELECT \\* INTO ", false, "^IF EXISTS"},
        {"backup refused, run went on", "^\\s*SELECT \\* INTO ", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The failing rule is passed as a first rule, so it answers its statement before the
        // compile's own rules do.
        TfrmTable *form = OpenIdentityTable({Fails(c.failing, 50000, "refused by the test")});
        CloseExecWindowWhenStopped(c.goOn);
        if (c.goOn) {
            form->Compile(form);
        } else {
            // With the run stopped the compile ends in EAbort; with it going on Compile returns
            // normally.
            EXPECT_THROW(form->Compile(form), EAbort);
        }
        const QStringList batches = Executed();
        const QString backup = BackupOf(batches);
        // In every case a backup was named, was not dropped, and its name was told to the user.
        EXPECT_FALSE(backup.isEmpty()) << J(batches);
        EXPECT_FALSE(DropsBackup(batches, backup)) << J(batches);
        EXPECT_TRUE(ToldBackupKept(backup)) << J(boxes);
        // When the run stops, the statement after the refused one is never sent; for example, with
        // the backup copy refused, the guarded DROP of T does not go out.
        if (c.notSent) {
            EXPECT_EQ(IndexOf(batches, c.notSent), -1) << J(batches);
        }
        // Whatever runs on, the restore goes only into an empty table and the DROP only after
        // a complete backup.
        for (const QString &batch : batches) {
            if (batch.contains("INSERT INTO [dbo].[T]")) {
                EXPECT_TRUE(batch.startsWith("IF NOT EXISTS (SELECT * FROM [dbo].[T])")) << J(batches);
            }
            if (batch.contains("DROP TABLE [dbo].[T]")) {
                EXPECT_TRUE(batch.contains("and object_id(N'[dbo].[" + backup + "]') is not null"))
                    << J(batches);
            }
        }
        // Each case clears the changed flag, closes the windows and drops the server, so the next
        // OpenIdentityTable starts from a fresh server.
        form->SetChanged(false);
        CloseAll();
        server.reset();
    }
}

TEST_F(TableCompileTest, WithoutBackupTheUserConfirmsTheLossOfTheRows)
{
    AppOption.BackupData = false;
    // IDNO is tried first and then IDYES; rebuildAnswer is the answer the fixture gives to the
    // data-loss question.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        rebuildAnswer = answer;
        TfrmTable *form = OpenIdentityTable();
        if (answer == IDNO) {
            EXPECT_THROW(form->Compile(form), EAbort);
            // Refusing sends nothing and leaves the form changed, so the edit is not lost.
            EXPECT_TRUE(Executed().isEmpty()) << J(Executed());
            EXPECT_TRUE(form->Changed());
        } else {
            form->Compile(form);
            const QStringList batches = Executed();
            // With the loss accepted there is no backup and no restore INSERT, but the table is
            // still dropped and recreated.
            EXPECT_TRUE(BackupOf(batches).isEmpty());
            EXPECT_EQ(IndexOf(batches, "INSERT INTO"), -1) << J(batches);
            // The DROP needs no backup then; the dependents still come back.
            EXPECT_GE(IndexOf(batches, "^IF EXISTS .*\\)\\)\r\nDROP TABLE \\[dbo\\]\\.\\[T\\]$"), 0)
                << J(batches);
            EXPECT_GE(IndexOf(batches, "^CREATE TRIGGER "), 0) << J(batches);
        }
        // In both cases the first message is the warning that all existing data will be lost.
        EXPECT_TRUE(boxes.first().startsWith("テーブルを再作成する為、既存のデータは全て失われます。"));
        form->SetChanged(false);
        CloseAll();
        server.reset();
    }
}

TEST_F(TableCompileTest, ATriggerWhoseScriptCannotBeWrittenStopsTheRebuild)
{
    // This writer replaces the fixture's trigger writer with one that fails with an Exception.
    RegisterObjectScript({otTrigger}, [](TfrmObject *, const TObjectScriptArgs &) {
        throw Exception("trigger text not readable");
    });
    TfrmTable *form = OpenIdentityTable();
    // A failed dependent script stops the compile before any statement is sent, with one message
    // naming trg_T, and the form stays changed.
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_TRUE(Executed().isEmpty()) << J(Executed());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("trg_T のスクリプトを作成できないため"));
    EXPECT_TRUE(form->Changed());
    form->SetChanged(false);
}

TEST_F(TableCompileTest, SourcePageCompileKeepsTheBackupAndSaysWhere)
{
    TableRules(IdentityColumns());
    TableDDLRules();
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    form->pagObject->setCurrentWidget(form->tabSource);
    // Clearing after the open leaves only the compile's own statements and messages to check.
    server->clearRecorded();
    boxes.clear();
    form->Compile(form);
    const QStringList batches = Executed();
    const QString backup = BackupOf(batches);
    ASSERT_FALSE(backup.isEmpty()) << J(batches);
    // Compiling from the source page keeps the backup, restores no rows, and names the backup in
    // the last message.
    EXPECT_FALSE(DropsBackup(batches, backup));
    EXPECT_EQ(IndexOf(batches, "INSERT INTO"), -1) << J(batches);
    EXPECT_GE(IndexOf(batches, "^CREATE TABLE \\[dbo\\]\\.\\[T\\]"), 0);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains("[dbo].[" + backup + "]")) << J(boxes);
}

TEST_F(TableCompileTest, AlterOfATableOutsideTheDefaultSchemaRunsItsStatements)
{
    TableRules(PlainColumns(), false, "sales", "Regions");
    TableDDLRules();
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable("Regions", "sales");
    // A required flag and a table comment need no rebuild, so only ALTER and the extended property
    // are sent, under the sales schema.
    form->grdColumn->SetChecked(TfrmTable::ccRequired, 3, true);
    form->txtComment->setText("地域");
    form->Compile(form);
    EXPECT_EQ(J(Executed()),
              J({"use [SalesDB]", "ALTER TABLE [sales].[Regions]\r\nALTER COLUMN  [C]                             "
                                  "char(5) NOT NULL",
                 "EXEC sp_updateextendedproperty N'MS_Description', N'地域', N'schema', N'sales', "
                 "N'table', N'Regions'"}));
    EXPECT_FALSE(form->Changed());
}

TEST_F(TableCompileTest, ATemporaryTableIsRecreatedWithoutBackupOrQuestion)
{
    TableRules(PlainColumns(), false, "dbo", "#tmp");
    TableDDLRules();
    OpenAt("9.00.3042.00");
    // The window is created directly on tempdb and the temporary table #tmp.
    TfrmTable *form = TfrmTable::Create(window, "tempdb", "dbo", "#tmp", 0, 0);
    server->clearRecorded();
    boxes.clear();
    form->grdColumn->FocusCell(TfrmTable::ccName, 3);
    // Deleting a column forces a rebuild, which the assert checks before compiling.
    form->btnColDeleteClick();
    ASSERT_TRUE(form->NeedsRebuild());
    form->Compile(form);
    const QStringList batches = Executed();
    // A temporary table gets no backup, no question and no extended property.
    EXPECT_TRUE(BackupOf(batches).isEmpty()) << J(batches);
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    EXPECT_GE(IndexOf(batches, "^CREATE TABLE \\[dbo\\]\\.\\[#tmp\\]\r\n"), 0) << J(batches);
    EXPECT_EQ(IndexOf(batches, "extendedproperty"), -1) << J(batches);
    // After the rebuild the window still shows tempdb and #tmp.
    EXPECT_EQ(form->cmbDatabase->Text(), "tempdb");
    EXPECT_EQ(form->txtName->text(), "#tmp");
    EXPECT_FALSE(form->Changed());
}

TEST_F(TableCompileTest, ARenamedColumnKeepsItsRowsThroughTheRebuild)
{
    TfrmTable *form = OpenIdentityTable();
    // Row 2 is renamed from Name to FullName, row 4 is deleted, and the new row 6 takes the
    // deleted column's name Price with type money.
    form->grdColumn->SetEditText(TfrmTable::ccName, 2, "FullName");
    // A removed column is not restored; a new one of a removed column's name takes its rows.
    form->grdColumn->FocusCell(TfrmTable::ccName, 4);
    form->btnColDeleteClick();
    form->grdColumn->SetEditText(TfrmTable::ccName, 6, "Price");
    form->grdColumn->SetEditText(TfrmTable::ccType, 6, "money");
    form->Compile(form);
    const QStringList batches = Executed();
    const QString backup = BackupOf(batches);
    // The restore fills FullName from the backup's Name and fills the new Price from the old
    // Price.
    EXPECT_GE(IndexOf(batches, "^IF NOT EXISTS \\(SELECT \\* FROM \\[dbo\\]\\.\\[T\\]\\)\r\nINSERT INTO "
                               "\\[dbo\\]\\.\\[T\\]\r\n  \\(\\[ID\\], \\[FullName\\], \\[Memo\\], "
                               "\\[Price\\], \\[Note\\], \\[RefID\\]\\)\r\n  SELECT \\[ID\\], \\[Name\\], "
                               "\\[Memo\\], \\[Price\\], \\[Note\\], \\[RefID\\] FROM \\[dbo\\]\\.\\["
                                   + backup + "\\]$"),
              0)
        << J(batches);
    // The backup is dropped after the rebuild succeeds.
    EXPECT_TRUE(DropsBackup(batches, backup));
}

TEST_F(TableCompileTest, AConstraintWhoseScriptCannotBeWrittenStopsTheRebuild)
{
    // The refused catalog query is the one that reads CK_T_Price's definition, so the constraint's
    // script cannot be written.
    TfrmTable *form = OpenIdentityTable(
        {Fails("from sysconstraints a left join sysobjects b .*quotename\\(N'CK_T_Price'\\)\\)$",
               50000, "not readable")});
    // The compile stops before sending anything, and its only message names the constraint.
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_TRUE(Executed().isEmpty()) << J(Executed());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("CK_T_Price のスクリプトを作成できないため")) << J(boxes);
    form->SetChanged(false);
}
