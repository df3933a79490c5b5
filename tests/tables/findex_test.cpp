// The index window: loading on both server generations, the CREATE and DROP scripts with the
// REBUILD and DISABLE tails, the input checks, the included columns against clustering, the
// source page, indexes of other schemas, an index name on several tables, and script output.
#include "defwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvscripttext.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

using fixture::Answer;
using fixture::IndexRow;
using fixture::Names;

// Each test first calls IndexRules so the mock server can answer the window's catalog queries,
// then OpenIndex. OpenIndex clears the recording, so CompileSent and Sent hold only the statements
// that the test's own actions cause.
class IndexTest : public DefWindowTest
{
protected:
    // The index `name` on schema.table of SalesDB: key columns A and B, included column C,
    // fill factor 80; the table has the columns A to D.
    void IndexRules(const QString &name = "IX_T_A", const QString &schema = "dbo",
                    const QString &table = "T", bool clustered = false)
    {
        // The names as their literals stand in the statements.
        const QString index = QRegularExpression::escape(QString(name).replace("'", "''"));
        // The index lookup accepts either schema_id or user_id around the schema literal. Its row
        // type is 1 when clustered and 2 otherwise; the ScriptOutputWritesCreateOrDrop test turns
        // type 1 into CREATE CLUSTERED INDEX.
        Rule(Answer("a\\.name = N'" + index + "' and b\\.uid = (schema|user)_id\\(N'" + schema
                        + "'\\)",
                    {IndexRow("SalesDB", table, clustered ? 1 : 2, false, false, 80)}));
        // The key-column query is answered in either form: the one ending in key_ordinal order or
        // the one ending in keyno order. Both yield A then B.
        Rule(Answer("(is_included_column = 0 order by a\\.key_ordinal|order by c\\.keyno)$",
                    {Names("name", {"A", "B"})}));
        // Only the included-column query gets C; the window shows it in the included list and
        // writes it as INCLUDE([C]).
        Rule(Answer("is_included_column = 1 ", {Names("name", {"C"})}));
        // Columns A to D in colorder fill the table column list lstTabCol; the new-index test
        // picks D from it as item 3.
        Rule(Answer("^select name from syscolumns .* order by colorder$",
                    {Names("name", {"A", "B", "C", "D"})}));
        // A data space of type FG and the filegroup PRIMARY produce the "ON [PRIMARY]" tail seen
        // in the compiled and saved CREATE scripts.
        Rule(Answer("select dsidx\\.type from ", {Names("type", {"FG"})}));
        Rule(Answer("filegroup_name\\([ia]\\.groupid\\)", {Names("fg", {"PRIMARY"})}));
        DDLRules();
    }

    // Page 0 opens on the definition, and page 1 opens on tabSource, as the source-page test
    // checks.
    TfrmIndex *OpenIndex(const QString &name = "IX_T_A", const QString &schema = "dbo",
                         const QString &table = "T", int page = 0)
    {
        TfrmIndex *form = TfrmIndex::Create(window, "SalesDB", schema, name, page, table);
        server->clearRecorded();
        return form;
    }

    // Returns the item texts in list order, so whole lists compare as one QStringList.
    static QStringList ListItems(const QListWidget *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
};

TEST_F(IndexTest, OpensOnItsTableAndShowsTheCatalogDefinition)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    TfrmIndex *form = OpenIndex();

    // The title joins database.schema.name with the server address, the port and the database.
    EXPECT_EQ(form->windowTitle(),
              "INDEX - SalesDB.dbo.IX_T_A @ 127.0.0.1," + QString::number(port) + ".SalesDB");
    EXPECT_EQ(form->cmbTableName->Text(), "T");
    EXPECT_FALSE(form->chkCluster->isChecked());
    EXPECT_TRUE(form->chkEnable->isChecked());
    EXPECT_TRUE(form->chkFillFactor->isChecked());
    EXPECT_EQ(form->txtFillFactorPercent->text(), "80");
    EXPECT_EQ(ListItems(form->lstIdxCol), QStringList({"A", "B"}));
    EXPECT_TRUE(form->chkAddColumn->isChecked());
    EXPECT_EQ(ListItems(form->lstAddColumn), QStringList({"C"}));
    EXPECT_EQ(ListItems(form->lstTabCol), QStringList({"A", "B", "C", "D"}));
    // A freshly loaded definition is unchanged, and an existing index's name panel stays disabled.
    EXPECT_FALSE(form->Changed());
    EXPECT_FALSE(form->pnlName->isEnabled());

    // A second open of the same index brings the first to the front.
    EXPECT_THROW(OpenIndex(), EAbort);
}

// Only the fill factor changed: the index is dropped and created again; from version 9 a
// REBUILD follows, below it the script ends with "go".
TEST_F(IndexTest, FillFactorAloneEndsWithRebuildFromVersionNine)
{
    // Each pass closes its windows and resets the server at its end, so the version 8 pass sets up
    // its rules and connection without anything left from the version 9 pass.
    for (const char *version : {"9.00.3042.00", "8.00.2039"}) {
        SCOPED_TRACE(version);
        IndexRules();
        OpenAt(version);
        TfrmIndex *form = OpenIndex();
        // Moving the fill factor from 80 to 70 counts as a change but not a structure change,
        // which is what selects the REBUILD tail.
        form->txtFillFactorPercent->setText("70");
        EXPECT_TRUE(form->Changed());
        EXPECT_FALSE(form->IsStructureChanged());
        form->Compile(form);

        // The leading digit decides: "9.00.3042.00" gives newer, "8.00.2039" does not. The older
        // form drops with [dbo].[T].[IX_T_A] and writes no INCLUDE clause.
        const bool newer = QString(version).startsWith('9');
        QStringList expected{"use [SalesDB]",
                             "IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_T_A' and id = "
                             "object_id(N'[dbo].[T]'))\r\n"
                                 + QString(newer ? "DROP INDEX [IX_T_A] ON [dbo].[T]"
                                                 : "DROP INDEX [dbo].[T].[IX_T_A]"),
                             "use [SalesDB]",
                             "CREATE INDEX [IX_T_A]\r\nON [dbo].[T]\r\n([A], [B])\r\n"
                                 + QString(newer ? "INCLUDE([C])\r\n" : "")
                                 + "WITH FILLFACTOR = 70\r\nON [PRIMARY]"};
        if (newer)
            expected << "ALTER INDEX [IX_T_A] ON [dbo].[T] REBUILD";
        EXPECT_EQ(CompileSent(), expected);
        // A successful compile clears the changed state.
        EXPECT_FALSE(form->Changed());

        QStringList script;
        form->MakeCreateScript(script);
        EXPECT_EQ(script.last(), newer ? "ALTER INDEX [IX_T_A] ON [dbo].[T] REBUILD" : "go");

        // A key column change is a change of the structure: no REBUILD.
        form->lstIdxCol->takeItem(1);
        script.clear();
        form->MakeCreateScript(script);
        EXPECT_EQ(script.last(), "go");
        // This clears the changed state that the removed key column left, before the windows
        // close.
        form->SetChanged(false);
        CloseAll();
        server.reset();
    }
}

TEST_F(IndexTest, UncheckingEnabledDisablesTheIndexAfterItsCreation)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    TfrmIndex *form = OpenIndex();
    // The index loads enabled, so this click unchecks chkEnable.
    form->chkEnable->click();
    QStringList script;
    form->MakeCreateScript(script);
    // This guards the two-line tail taken next: the DISABLE statement comes after the "go" that
    // ends the CREATE.
    ASSERT_GE(script.size(), 2);
    EXPECT_EQ(script.mid(script.size() - 2),
              QStringList({"go", "ALTER INDEX [IX_T_A] ON [dbo].[T] DISABLE"}));
    form->SetChanged(false);
}

TEST_F(IndexTest, InputChecksRefuseBeforeAnythingIsSent)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    struct Case
    {
        const char *message;
        std::function<void(TfrmIndex *)> edit;
    };
    // Each case breaks one input. The compile must then end in EAbort after exactly one message
    // box, with nothing sent.
    const QList<Case> cases = {
        {"100%以内の数値を入力して下さい。",
         [](TfrmIndex *f) {
             f->txtFillFactorPercent->setText("101");
         }},
        {"数値を入力して下さい。",
         [](TfrmIndex *f) {
             f->txtFillFactorPercent->clear();
         }},
        {"インデックス列を指定して下さい。",
         [](TfrmIndex *f) {
             f->lstIdxCol->clear();
         }},
        {"テーブル名を入力して下さい。",
         [](TfrmIndex *f) {
             f->cmbTableName->SetText("");
         }},
        {"付加列インデックス列を指定して下さい。",
         [](TfrmIndex *f) {
             f->lstAddColumn->clear();
         }},
    };
    TfrmIndex *form = OpenIndex();
    // Three characters still allow "101", so refusing it is up to the range check, not the field
    // length.
    EXPECT_EQ(form->txtFillFactorPercent->maxLength(), 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Reloading restores the loaded definition, so each case starts from valid input with only
        // its own edit wrong.
        form->Reload(form);
        c.edit(form);
        form->SetChanged(true);
        // Clearing the boxes and the recording makes the comparisons below see only this case's
        // compile.
        boxes.clear();
        server->clearRecorded();
        EXPECT_THROW(form->Compile(form), EAbort);
        EXPECT_EQ(boxes, QStringList{c.message});
        EXPECT_TRUE(CompileSent().isEmpty());
        // The case ends with the changed flag cleared, so the next case starts from the unchanged
        // state.
        form->SetChanged(false);
    }
}

TEST_F(IndexTest, CheckingClusterEmptiesAndDisablesTheIncludedColumns)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    TfrmIndex *form = OpenIndex();
    ASSERT_TRUE(form->chkAddColumn->isEnabled());
    // Clustering empties the included list, unchecking and disabling chkAddColumn and hiding its
    // panel.
    form->chkCluster->click();
    EXPECT_FALSE(form->chkAddColumn->isChecked());
    EXPECT_FALSE(form->chkAddColumn->isEnabled());
    EXPECT_EQ(form->lstAddColumn->count(), 0);
    EXPECT_TRUE(form->pnlGeneralAddColumn->isHidden());
    // Unclustering only re-enables the check box; C is not put back.
    form->chkCluster->click();
    EXPECT_TRUE(form->chkAddColumn->isEnabled());
    form->SetChanged(false);
}

TEST_F(IndexTest, SourcePageCompileSendsTheDropScriptAndTheEditedText)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    // Opening on page 1 selects the source tab, whose text already holds the generated script.
    TfrmIndex *form = OpenIndex("IX_T_A", "dbo", "T", 1);
    ASSERT_EQ(form->pagObject->currentWidget(), form->tabSource);
    EXPECT_TRUE(form->txtSource->text().startsWith("use [SalesDB]"));
    EXPECT_TRUE(form->actCompile->isEnabled()); // the source page compiles unchanged text too
    // The trailing "go" line acts as a batch end. The compile sends the use line and the guarded
    // DROP first, then the edited CREATE without the "go".
    form->txtSource->setText("CREATE INDEX [IX_T_A] ON [dbo].[T] ([D])\ngo");
    form->Compile(form);
    EXPECT_EQ(CompileSent(),
              QStringList({"use [SalesDB]",
                           "IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_T_A' and id = "
                           "object_id(N'[dbo].[T]'))\r\nDROP INDEX [IX_T_A] ON [dbo].[T]",
                           "CREATE INDEX [IX_T_A] ON [dbo].[T] ([D])"}));
}

// The drop names the schema, bracketed with "]" doubled, in a literal with "'" doubled.
TEST_F(IndexTest, DropAndDeleteNameTheSchemaOfTheTable)
{
    // Both names carry the characters that need escaping. "IX]'q" becomes [IX]]'q] in brackets and
    // N'IX]''q' in the literal; "Reg]ions" becomes [Reg]]ions] in both places.
    IndexRules("IX]'q", "sales", "Reg]ions");
    OpenAt("9.00.3042.00");
    TfrmIndex *form = OpenIndex("IX]'q", "sales", "Reg]ions");
    QStringList drop;
    form->MakeDropScript(drop);
    EXPECT_EQ(drop, QStringList({"use [SalesDB]", "go",
                                 "IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX]''q' and "
                                 "id = object_id(N'[sales].[Reg]]ions]'))",
                                 "DROP INDEX [IX]]'q] ON [sales].[Reg]]ions]", "go"}));
    // The statement is built only from the three arguments, in the version 9 form.
    EXPECT_EQ(form->DropIndexStatement("sales", "t", "ix"), "DROP INDEX [ix] ON [sales].[t]");

    int asked = 0;
    // The answerer counts the delete confirmation and answers yes to every box.
    const TScopedMessageBoxAnswerer yes([&](const TMessageBoxCall &call) {
        asked += call.Text == "オブジェクトを削除しますか？";
        return IDYES;
    });
    // Deleting sends one batch, the use line and the DROP joined by CRLF, without the IF EXISTS
    // guard the drop script has.
    form->actDeleteExecute();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CompileSent(),
              QStringList{"use [SalesDB]\r\nDROP INDEX [IX]]'q] ON [sales].[Reg]]ions]"});
}

TEST_F(IndexTest, AnIndexNameOnSeveralTablesIsRefusedWithoutItsTable)
{
    // The $ anchor keeps this two-row answer away from lookups that add a table condition, like
    // the one checked at the end of this test; those fall to the T2 rules.
    Rule(Answer("a\\.name = N'IX_Dup' and b\\.uid = schema_id\\(N'dbo'\\)$",
                {fixture::Typed({"db nvarchar(128)", "tbl nvarchar(128)", "type int",
                                 "is_unique bit", "is_disabled bit", "fill_factor int"},
                                {{"SalesDB", "T1", 2, false, false, 0},
                                 {"SalesDB", "T2", 2, false, false, 0}})}));
    IndexRules("IX_Dup", "dbo", "T2");
    OpenAt("9.00.3042.00");

    // With no table given and two rows found, the window refuses with one message naming the
    // several tables.
    EXPECT_THROW(TfrmIndex::Create(window, "SalesDB", "dbo", "IX_Dup", 0, QString()), EAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("複数のテーブル"));

    // Script output reports it instead of writing a script of either index.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // Script output has to raise an Exception that carries the message. A bare EAbort would hide
    // the refusal, and nothing may be written to the stream.
    try {
        TfrmIndex::CreateScript(window, "SalesDB", "dbo", "IX_Dup", &stream);
    } catch (const EAbort &) {
        ADD_FAILURE() << "ended silently";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.message().contains("複数のテーブル"));
    }
    EXPECT_TRUE(stream.data().isEmpty());

    // With the table of the list's row the window opens on that table.
    server->clearRecorded();
    // Given T2, the lookup adds the object_id filter, and it is sent exactly once.
    TfrmIndex *form = TfrmIndex::Create(window, "SalesDB", "dbo", "IX_Dup", 0, "T2");
    EXPECT_EQ(form->cmbTableName->Text(), "T2");
    EXPECT_EQ(
        Sent("and a\\.object_id = object_id\\(N'\\[SalesDB\\]\\.\\[dbo\\]\\.\\[T2\\]'\\)$").size(),
        1);
}

TEST_F(IndexTest, ScriptOutputWritesCreateOrDrop)
{
    // A clustered row (type 1) turns the CREATE into CREATE CLUSTERED INDEX.
    IndexRules("IX_T_A", "dbo", "T", true);
    OpenAt("9.00.3042.00");
    ScriptOption.Database = 2;
    for (bool drop : {false, true}) {
        ScriptOption.Drop = drop;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        // Script output ends in EAbort even when it has written the script; the lines are read
        // from the buffer afterwards.
        EXPECT_THROW(TfrmIndex::CreateScript(window, "SalesDB", "dbo", "IX_T_A", &stream), EAbort);
        const QStringList lines = Lines(QString::fromUtf8(stream.data()));
        if (drop)
            EXPECT_EQ(lines, QStringList({"IF EXISTS (SELECT * FROM sysindexes WHERE name = "
                                          "N'IX_T_A' and id = object_id(N'[dbo].[T]'))",
                                          "DROP INDEX [IX_T_A] ON [dbo].[T]", "go"}));
        else
            // The filegroup only with the script option FileGroup; in script mode a clustered
            // index ends with "go".
            EXPECT_EQ(lines,
                      QStringList({"CREATE CLUSTERED INDEX [IX_T_A]", "ON [dbo].[T]", "([A], [B])",
                                   "INCLUDE([C])", "WITH FILLFACTOR = 80", "go"}));
    }
    // Script output leaves no index window open.
    EXPECT_TRUE(frmMain->MdiChildren().size() == 1); // only the object list window
}

// A new index on a table of another owner than its schema takes that owner as schema.
TEST_F(IndexTest, NewIndexTakesTheSchemaOfItsTable)
{
    IndexRules("IX_New", "sales", "T");
    OpenAt("9.00.3042.00");
    // An empty name opens a new index: the title marks it new, delete is disabled and the source
    // tab is hidden.
    TfrmIndex *form = TfrmIndex::Create(window, "SalesDB", "dbo", "", 0, "T");
    EXPECT_EQ(form->windowTitle(), "INDEX - 新規");
    EXPECT_FALSE(form->actDelete->isEnabled());
    EXPECT_EQ(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)), false);
    form->txtName->setText("IX_New");
    // The owner is set to sales while cmbSchema still holds dbo; compiling moves the schema to
    // sales.
    form->cmbTableOwner->SetText("sales");
    // Selecting D (item 3) and inserting it makes D the only key column. The new script then has
    // no INCLUDE, FILLFACTOR or filegroup clause.
    form->lstTabCol->item(3)->setSelected(true);
    form->btnInsClick();
    server->clearRecorded();
    form->Compile(form);
    EXPECT_EQ(CompileSent(),
              QStringList({"use [SalesDB]", "CREATE INDEX [IX_New]\r\nON [sales].[T]\r\n([D])"}));
    EXPECT_EQ(form->cmbSchema->Text(), "sales");
    // After a successful compile the window holds an existing index, and its title names the sales
    // schema.
    EXPECT_FALSE(form->IsNew());
    EXPECT_TRUE(form->windowTitle().startsWith("INDEX - SalesDB.sales.IX_New @ "));
}

// Saving writes the CREATE script to the chosen file in FileDir and moves FileDir there.
TEST_F(IndexTest, SaveWritesTheCreateScriptAndRemembersTheFolder)
{
    IndexRules();
    OpenAt("9.00.3042.00");
    QTemporaryDir dir;
    // FileDir ends in "/", and after saving it becomes the chosen file's folder, again with a
    // trailing "/".
    AppOption.FileDir = dir.path() + "/";
    TfrmIndex *form = OpenIndex();
    QString proposed;
    const QString path = dir.filePath("sub/ix.sql");
    QDir(dir.path()).mkpath("sub");
    // Only the file dialog is handled. The hook records the proposed path, dbo.IX_T_A.sql, and
    // then answers with a file in a subfolder; any other dialog is rejected.
    const TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *save = qobject_cast<QFileDialog *>(&dialog);
        if (!save)
            return int(QDialog::Rejected);
        proposed = save->selectedFiles().value(0);
        save->selectFile(path);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(form->actSave->isEnabled());
    form->actSave->trigger();
    EXPECT_EQ(QFileInfo(proposed).fileName(), "dbo.IX_T_A.sql");
    EXPECT_EQ(boxes, QStringList{"スクリプトが出力されました。"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the CREATE script's lines joined by CRLF: the use line, "go", the CREATE,
    // "go", then the version 9 REBUILD.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "use [SalesDB]\r\ngo\r\nCREATE INDEX [IX_T_A]\r\nON [dbo].[T]\r\n([A], [B])\r\n"
              "INCLUDE([C])\r\nWITH FILLFACTOR = 80\r\nON [PRIMARY]\r\ngo\r\n"
              "ALTER INDEX [IX_T_A] ON [dbo].[T] REBUILD");
    EXPECT_EQ(AppOption.FileDir, dir.filePath("sub") + "/");

    // A changed window neither saves nor prints.
    form->txtFillFactorPercent->setText("60");
    EXPECT_FALSE(form->actSave->isEnabled());
    EXPECT_FALSE(form->actPrint->isEnabled());
    form->SetChanged(false);
}
