// The constraint window: loading each kind, the foreign key's enabled state, delete and update
// rules and column pairs, the CHECK and DEFAULT expressions, the ADD and DROP scripts, the
// script-mode "use" line and storage lines, the table's script, the checks, new constraints,
// duplicates and deleting.
#include "defwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "platform/exceptions.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

using fixture::Answer;
using fixture::ConstRow;
using fixture::Names;

class ConstTest : public DefWindowTest
{
protected:
    // The constraint `name` of dbo.T in SalesDB with its catalog row.
    void ConstRules(const QString &name, const QStringList &row)
    {
        // The name goes into the pattern as it stands; the names used here are letters and
        // underscores only. The $ anchor ties the answer to the read of this one name. Every test
        // calls this before StartAt. The tests fill the row in this order: table, type letter,
        // check text, referenced schema, referenced key, delete rule, referenced table, column,
        // default text, a disabled flag ("1" is disabled) and update rule.
        Rule(Answer("from sysconstraints a left join sysobjects b .*quotename\\(N'dbo'\\) \\+ "
                    "'\\.' \\+ quotename\\(N'"
                        + name + "'\\)\\)$",
                    {ConstRow(row)}));
    }

    // Starts the server: other constraints are not found; the table has the columns TA, TB
    // and TC, the key PK_R of dbo.R the columns RA and RB, a foreign key the columns TA and TB.
    void StartAt(const QString &version)
    {
        // This pattern has no anchor, so it matches the catalog read of any constraint name. The
        // empty row it returns is what the "NONE" cases see.
        Rule(Answer("from sysconstraints a left join sysobjects b ", {ConstRow({})}));
        // The (c|a) alternation accepts the column query whether it is written with the alias c or
        // a.
        Rule(Answer("quotename\\(N'R'\\)\\) and (c|a)\\.name = N'PK_R' ",
                    {Names("name", {"RA", "RB"})}));
        Rule(Answer("quotename\\(N'T'\\)\\) and (c|a)\\.name = N'PK_T' ", {Names("name", {"TA"})}));
        // The rows come in ordinal order, so TA pairs with RA and TB pairs with RB in the foreign
        // key grid.
        Rule(Answer("KEY_COLUMN_USAGE where CONSTRAINT_SCHEMA = N'dbo' and CONSTRAINT_NAME = "
                    "N'FK_T_R' order by ORDINAL_POSITION$",
                    {Names("COLUMN_NAME", {"TA", "TB"})}));
        Rule(Answer("^select name from syscolumns .* order by colorder$",
                    {Names("name", {"TA", "TB", "TC"})}));
        Rule(Answer("select dsidx\\.type from ", {Names("type", {"FG"})}));
        // PRIMARY is the file group that later appears as "ON [PRIMARY]" in the storage lines of
        // keys.
        Rule(Answer("filegroup_name\\([ia]\\.groupid\\)", {Names("fg", {"PRIMARY"})}));
        DDLRules();
        OpenAt(version);
    }

    // Clearing the recorded batches after the open means later Sent and CompileSent calls see only
    // what follows the load.
    TfrmConst *OpenConst(const QString &name)
    {
        TfrmConst *form = TfrmConst::Create(window, "SalesDB", "dbo", name);
        server->clearRecorded();
        return form;
    }

    // MakeCreateScript builds the lines without sending anything, so the script can be checked on
    // its own.
    static QStringList ScriptOf(TfrmConst *form)
    {
        QStringList lines;
        form->MakeCreateScript(lines);
        return lines;
    }
};

// A disabled foreign key stays disabled after a compile, and keeps its update rule.
TEST_F(ConstTest, DisabledForeignKeyIsAddedAgainWithNocheckAndItsUpdateRule)
{
    // Here the disabled flag is "1", the delete rule is NO ACTION and the update rule is CASCADE.
    ConstRules("FK_T_R", {"T", "F", "", "dbo", "PK_R", "NO ACTION", "R", "", "", "1", "CASCADE"});
    StartAt("9.00.3042.00");
    TfrmConst *form = OpenConst("FK_T_R");
    EXPECT_EQ(form->Kind(), TfrmConst::ckForeign);
    EXPECT_EQ(form->pagType->currentWidget(), form->tabForeign);
    EXPECT_FALSE(form->chkEnabled->isChecked());
    EXPECT_TRUE(form->chkEnabled->isEnabled());
    // An index of 2 is what DeleteActionOf gives for "NO ACTION".
    EXPECT_EQ(form->DeleteAction(), 2);
    EXPECT_EQ(form->cmbRefTable->Text(), "R");
    // RowCount includes row 0 as well as the two pair rows, 1 and 2.
    EXPECT_EQ(form->grdForeign->RowCount(), 3);
    EXPECT_EQ(form->grdForeign->Rows(1), QStringList({"RA", "TA"}));
    EXPECT_EQ(form->grdForeign->Rows(2), QStringList({"RB", "TB"}));
    EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabStorage)));
    EXPECT_FALSE(form->Changed());

    // Clicking button 0 chooses CASCADE and sets the changed mark, and that mark is what lets
    // Compile send.
    form->grpDeleteAction->button(0)->click();
    EXPECT_TRUE(form->Changed());
    form->Compile(form);
    // Because the key was loaded as disabled, it is added again and then followed by NOCHECK
    // rather than CHECK.
    EXPECT_EQ(CompileSent(),
              QStringList({"use [SalesDB]",
                           "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = "
                           "object_id(N'[dbo].[FK_T_R]') and id = object_id(N'[dbo].[T]'))\r\n"
                           "ALTER TABLE [SalesDB].[dbo].[T] DROP CONSTRAINT [FK_T_R]",
                           "use [SalesDB]",
                           "ALTER TABLE [dbo].[T] ADD CONSTRAINT [FK_T_R]\r\nFOREIGN KEY ([TA], "
                           "[TB]) REFERENCES [dbo].[R] ([RA], [RB]) ON DELETE CASCADE ON UPDATE "
                           "CASCADE",
                           "ALTER TABLE [dbo].[T] NOCHECK CONSTRAINT [FK_T_R]"}));
    EXPECT_FALSE(form->Changed());
}

TEST_F(ConstTest, DeleteRulesLoadByTheirCatalogText)
{
    // Each catalog text maps to a button index. Empty text falls back to 2, the same index as NO
    // ACTION.
    const QList<QPair<QString, int>> rules
        = {{"CASCADE", 0}, {"SET NULL", 1}, {"NO ACTION", 2}, {"SET DEFAULT", 3}, {"", 2}};
    for (const auto &[rule, index] : rules)
        EXPECT_EQ(TfrmConst::DeleteActionOf(rule), index) << rule.toStdString();

    ConstRules("FK_T_R", {"T", "F", "", "dbo", "PK_R", "NO ACTION", "R", "", "", "0", "NO ACTION"});
    StartAt("9.00.3042.00");
    TfrmConst *form = OpenConst("FK_T_R");
    EXPECT_TRUE(form->chkEnabled->isChecked());
    const QStringList script = ScriptOf(form);
    EXPECT_TRUE(script.contains("FOREIGN KEY ([TA], [TB]) REFERENCES [dbo].[R] ([RA], [RB]) ON "
                                "DELETE NO ACTION"))
        << script.join('|').toStdString();
    // The last three lines are checked because an enabled key ends with a CHECK CONSTRAINT batch
    // between two "go" lines.
    EXPECT_EQ(script.mid(script.size() - 3),
              QStringList({"go", "ALTER TABLE [dbo].[T] CHECK CONSTRAINT [FK_T_R]", "go"}));
}

// Choosing the referenced key again empties the table columns; the compile then asks for them.
TEST_F(ConstTest, ReferencedKeyChoiceClearsTheTableColumns)
{
    ConstRules("FK_T_R", {"T", "F", "", "dbo", "PK_R", "CASCADE", "R", "", "", "0", ""});
    StartAt("9.00.3042.00");
    TfrmConst *form = OpenConst("FK_T_R");
    // Leaving the referenced schema reloads the referenced key's columns into column 0 and blanks
    // column 1.
    form->cmbRefSchemaExit();
    EXPECT_EQ(form->grdForeign->Rows(1), QStringList({"RA", ""}));
    EXPECT_EQ(form->grdForeign->Rows(2), QStringList({"RB", ""}));
    // The changed mark is set by hand so that Compile checks the grid. It stops at the first blank
    // table column (row 1, column 1) with a message box and EAbort, and sends nothing.
    form->SetChanged(true);
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_EQ(boxes, QStringList{"テーブル項目名を入力して下さい。"});
    EXPECT_EQ(form->grdForeign->Row(), 1);
    EXPECT_EQ(form->grdForeign->Col(), 1);
    EXPECT_TRUE(CompileSent().isEmpty());
    // The changed mark is cleared before the fixture tears the window down.
    form->SetChanged(false);
}

TEST_F(ConstTest, CheckAndDefaultExpressionsGoOnOneLine)
{
    ConstRules("CK_T", {"T", "C", "([TA]>(0))", "", "", "", "", "TA", "", "0", ""});
    ConstRules("DF_T", {"T", "D", "", "", "", "", "", "TB", "((0))", "0", ""});
    StartAt("9.00.3042.00");

    TfrmConst *check = OpenConst("CK_T");
    EXPECT_EQ(check->Kind(), TfrmConst::ckCheck);
    EXPECT_EQ(check->txtCheck->text(), "([TA]>(0))");
    // The text mixes CRLF and LF line breaks.
    check->txtCheck->setText("[TA] > 0\r\nAND [TB] < 5\nOR [TC] = 1");
    // Each line break becomes a single space, giving "[TA] > 0 AND [TB] < 5 OR [TC] = 1". An
    // enabled check ends with CHECK CONSTRAINT.
    EXPECT_EQ(ScriptOf(check),
              QStringList({"use [SalesDB]", "go", "ALTER TABLE [dbo].[T] ADD CONSTRAINT [CK_T]",
                           "CHECK ([TA] > 0 AND [TB] < 5 OR [TC] = 1)", "go",
                           "ALTER TABLE [dbo].[T] CHECK CONSTRAINT [CK_T]", "go"}));
    check->SetChanged(false);

    TfrmConst *def = OpenConst("DF_T");
    EXPECT_EQ(def->Kind(), TfrmConst::ckDefault);
    EXPECT_EQ(def->cmbDefColumn->Text(), "TB");
    // The enabled box is off for a DEFAULT constraint.
    EXPECT_FALSE(def->chkEnabled->isEnabled());
    def->txtDefault->setText("(\n1)");
    // The skipped first two lines are the "use" line and its "go". "(\n1)" becomes "( 1)".
    EXPECT_EQ(ScriptOf(def).mid(2), QStringList({"ALTER TABLE [dbo].[T] ADD CONSTRAINT [DF_T]",
                                                 " DEFAULT ( 1) FOR [TB]", "go"}));
    // The column comes from the constraint's own column id, not from a column position.
    def->SetChanged(false);
    // The window is reloaded after the changed mark is cleared, so that the last catalog read can
    // be checked.
    def->LoadDefinition();
    const QStringList reads = Sent("from sysconstraints a ");
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_TRUE(reads.last().contains("col_name(a.id, a.colid) DEF_COLUMN_NAME"));
    EXPECT_FALSE(reads.last().contains("ORDINAL_POSITION"));
}

// The table's CREATE script receives the ADD script only; storage lines of a key follow the
// script options in script mode; the "use" line follows the script option Database.
TEST_F(ConstTest, TableScriptAppendsTheAddScriptOnly)
{
    ConstRules("PK_T", {"T", "PK", "", "", "", "", "", "", "", "0", ""});
    ConstRules("UQ_T", {"T", "UQ", "", "", "", "", "", "", "", "0", ""});
    Rule(Answer("quotename\\(N'T'\\)\\) and (c|a)\\.name = N'UQ_T' ", {Names("name", {"TB"})}));
    StartAt("9.00.3042.00");
    // Drop is on, but no expected list below holds a DROP, because the table's script takes the
    // ADD lines only.
    ScriptOption.Drop = true;
    TFrameHost *table = Host(45);
    table->ScriptMode = true;
    struct Case
    {
        const char *name;
        bool fileGroup;
        int database;
        QStringList expected;
    };
    // With FileGroup off, the PK case gets no ON line while the UQ case still gets "ON [PRIMARY]".
    // A Database value of 0 adds "use [SalesDB]" and "go"; 1 and 2 add neither.
    const QList<Case> cases = {
        {"PK_T",
         false,
         1,
         {"ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]", "PRIMARY KEY ([TA])", "go"}},
        {"PK_T",
         true,
         0,
         {"use [SalesDB]", "go", "ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]",
          "PRIMARY KEY ([TA])", "ON [PRIMARY]", "go"}},
        {"UQ_T",
         false,
         2,
         {"ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ_T]", "UNIQUE ([TB])", "ON [PRIMARY]", "go"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptOption.FileGroup = c.fileGroup;
        ScriptOption.Database = c.database;
        // The list starts with one table line to show that the constraint's lines are appended
        // after it and the first line is kept.
        QStringList lines{"CREATE TABLE [dbo].[T] (...)"};
        // CreateTableScript ends in EAbort in every case here, including the ones where it appends
        // lines.
        EXPECT_THROW(TfrmConst::CreateTableScript(table, "SalesDB", "dbo", c.name, lines), EAbort);
        EXPECT_EQ(lines, QStringList{"CREATE TABLE [dbo].[T] (...)"} + c.expected);
    }

    // Not found: nothing is appended; a table window outside script mode also says so.
    QStringList lines{"x"};
    EXPECT_THROW(TfrmConst::CreateTableScript(table, "SalesDB", "dbo", "NONE", lines), EAbort);
    EXPECT_EQ(lines, QStringList{"x"});
    // In script mode, a missing constraint shows no message box.
    EXPECT_TRUE(boxes.isEmpty());
    table->ScriptMode = false;
    EXPECT_THROW(TfrmConst::CreateTableScript(table, "SalesDB", "dbo", "NONE", lines), EAbort);
    EXPECT_EQ(boxes, QStringList{"定義情報を読み込めませんでした。"});
    // The failed read leaves no extra MDI child window.
    EXPECT_EQ(frmMain->MdiChildren().size(), 1);
}

TEST_F(ConstTest, ScriptOutputWritesAddOrDropAndNothingOfAMissingConstraint)
{
    ConstRules("CK_T", {"T", "C", "([TA]>(0))", "", "", "", "", "TA", "", "0", ""});
    StartAt("9.00.3042.00");
    ScriptOption.Database = 1; // SalesDB is the connection's database: no "use" line
    // CreateScript writes into the buffer and then throws EAbort. Lines splits what was written.
    const auto script = [&](const QString &name) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmConst::CreateScript(window, "SalesDB", "dbo", name, &stream), EAbort);
        return Lines(QString::fromUtf8(stream.data()));
    };
    // With no "use" line, the output starts at the ADD. The stored check text gets one more pair
    // of parentheses, giving CHECK (([TA]>(0))).
    EXPECT_EQ(script("CK_T"),
              QStringList({"ALTER TABLE [dbo].[T] ADD CONSTRAINT [CK_T]", "CHECK (([TA]>(0)))",
                           "go", "ALTER TABLE [dbo].[T] CHECK CONSTRAINT [CK_T]", "go"}));
    // With Drop on, the output is the drop alone, with no ADD after it.
    ScriptOption.Drop = true;
    EXPECT_EQ(script("CK_T"),
              QStringList({"IF EXISTS (SELECT * FROM sysconstraints WHERE constid = "
                           "object_id(N'[dbo].[CK_T]') and id = object_id(N'[dbo].[T]'))",
                           "ALTER TABLE [SalesDB].[dbo].[T] DROP CONSTRAINT [CK_T]", "go"}));
    EXPECT_TRUE(script("NONE").isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConstTest, NewPrimaryKeyOnItsTableIsAddedAndTheWindowTakesItsName)
{
    ConstRules("PK_T", {"T", "PK", "", "", "", "", "", "", "", "0", ""});
    StartAt("9.00.3042.00");
    // Two creates with an empty name and the table T give two windows; a new window is not reused.
    TfrmConst *first = TfrmConst::Create(window, "SalesDB", "dbo", "", "T");
    TfrmConst *second = TfrmConst::Create(window, "SalesDB", "dbo", "", "T");
    EXPECT_NE(first, second);
    EXPECT_EQ(first->windowTitle(), "CONSTRAINT - 新規");
    EXPECT_EQ(first->Kind(), TfrmConst::ckPrimary);
    EXPECT_FALSE(first->chkEnabled->isEnabled());
    EXPECT_FALSE(first->actDelete->isEnabled());
    EXPECT_TRUE(first->pnlObj->isEnabled());

    server->clearRecorded();
    first->txtName->setText("PK_T");
    // A name with no key columns is refused with a message box and EAbort.
    EXPECT_THROW(first->Compile(first), EAbort);
    EXPECT_EQ(boxes, QStringList{"列を指定して下さい。"});
    first->btnInsAllClick();
    // The second click adds nothing because all three columns are already chosen.
    first->btnInsAllClick(); // nothing twice
    EXPECT_EQ(first->lstIdxCol->count(), 3);
    // Item 1 is TB, so TA and TC remain for the compile.
    first->lstIdxCol->item(1)->setSelected(true);
    first->btnDelClick();
    first->Compile(first);
    // A new constraint gets no drop, and a primary key gets no CHECK CONSTRAINT line.
    EXPECT_EQ(CompileSent(), QStringList({"use [SalesDB]",
                                          "ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]\r\nPRIMARY "
                                          "KEY ([TA], [TC])"}));
    // After the compile, the window stands for the existing PK_T: it is no longer new, its name
    // panel is locked and the title gives the full name.
    EXPECT_FALSE(first->IsNew());
    EXPECT_FALSE(first->pnlObj->isEnabled());
    EXPECT_TRUE(first->windowTitle().startsWith("CONSTRAINT - SalesDB.dbo.PK_T @ "));
    second->SetChanged(false);

    // A second open of the existing constraint brings that window to the front.
    EXPECT_THROW(OpenConst("PK_T"), EAbort);
}

TEST_F(ConstTest, MissingConstraintOpensNoWindowAndDeleteDropsIt)
{
    ConstRules("CK_T", {"T", "C", "([TA]>(0))", "", "", "", "", "TA", "", "0", ""});
    StartAt("9.00.3042.00");
    // Opening a missing name throws EAbort after the message box.
    EXPECT_THROW(OpenConst("NONE"), EAbort);
    EXPECT_EQ(boxes, QStringList{"定義情報を読み込めませんでした。"});
    // ProcessDeletes runs the pending deletes before the windows are counted, so the failed window
    // no longer counts.
    ProcessDeletes();
    EXPECT_EQ(frmMain->MdiChildren().size(), 1);

    TfrmConst *form = OpenConst("CK_T");
    boxes.clear();
    // The answerer records each message text and answers IDYES, which confirms the delete.
    const TScopedMessageBoxAnswerer yes([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        return IDYES;
    });
    form->actDeleteExecute();
    EXPECT_EQ(boxes,
              QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    // The delete sends the "use" line and the DROP as one batch joined by CRLF, unlike a compile,
    // which sends "use" as a batch of its own.
    EXPECT_EQ(CompileSent(), QStringList{"use [SalesDB]\r\nALTER TABLE [SalesDB].[dbo].[T] DROP "
                                         "CONSTRAINT [CK_T]"});
}

TEST_F(ConstTest, OlderServerReadsTheOwnerByUserName)
{
    ConstRules("PK_T", {"T", "PK", "", "", "", "", "", "", "", "0", ""});
    // The version "8.00.2039" stands for the older server. The read names the owner with
    // user_name(b.uid), and the key columns are read once.
    StartAt("8.00.2039");
    TfrmConst *form = TfrmConst::Create(window, "SalesDB", "dbo", "PK_T");
    EXPECT_EQ(form->lstIdxCol->count(), 1);
    const QStringList reads = Sent("from sysconstraints a ");
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_TRUE(reads.last().contains("quotename(user_name(b.uid))"));
    EXPECT_EQ(Sent("from sysindexes a, syscolumns b, sysindexkeys c .*order by c\\.keyno$").size(),
              1);
}
