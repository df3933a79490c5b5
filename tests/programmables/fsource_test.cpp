// The procedure and function editor against the sample server: the reading of the text (whole
// from version 9, in slices before), the CREATE and DROP scripts of script mode, the compile
// with its transaction or save point, the error list and the jump, new modules and renames,
// the privileges and dependencies pages and the delete.
#include "module_fixture.h"

#include "programmables/fsource.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QFocusEvent>
#include <QListWidget>
#include <QTabWidget>

using namespace fixture;

namespace {

// Stored on the fake server in lowercase and with AS on the header line. The editor rebuilds this
// as a bracketed CREATE PROCEDURE header and puts AS on a line of its own.
const QString kBasket = QStringLiteral("create procedure dbo.getBasket AS\r\nselect 1\r\n");

} // namespace

// Fixture for the procedure and function editor, with helpers to open a module, move focus into
// and out of a box, and count the open editors.
class SourceTest : public ModuleTest
{
protected:
    // Opens getBasket-style procedures in SalesDB by default. The result is null when no new
    // window comes back, for example on a second opening of the same module or when the module has
    // no text.
    TfrmSource *OpenModule(const QString &name, const QString &schema = "dbo", uint8_t code = 51,
                           int page = 1, const QString &database = "SalesDB")
    {
        return qobject_cast<TfrmSource *>(
            window->OpenObjectWindow(code, database, 0, false, page, name, schema));
    }

    static void Leave(QWidget *box)
    {
        // sendEvent delivers the event synchronously to the widget itself, so the editor's
        // focus-out handling has finished when Leave returns, without the widget ever holding real
        // focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
    }
    static void Enter(QWidget *box)
    {
        // The focus-in is what makes the editor remember the box's current value, which the rename
        // on the next Leave starts from.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &in);
    }

    static int SourceWindows()
    {
        int count = 0;
        // Counts only MDI children that are source editors, so other windows the fixture opens do
        // not count.
        for (QWidget *child : frmMain->MdiChildren())
            count += qobject_cast<TfrmSource *>(child) ? 1 : 0;
        return count;
    }
};

TEST_F(SourceTest, OpensWithTheTextWholeAndTheHeaderRebuilt)
{
    OpenAt();
    ModuleText("dbo", "getBasket", kBasket);
    TfrmSource *form = OpenModule("getBasket");
    ASSERT_TRUE(form);
    // The upper-case USE comes first, then the text query, which builds the two-part name with
    // quotename from N'' literals.
    EXPECT_EQ(Batches(),
              (QStringList{"USE [SalesDB]",
                           "use [SalesDB]\r\nselect definition from sys.sql_modules where "
                           "object_id = object_id(quotename(N'dbo') + '.' + quotename(N'getBasket'))"}));
    // The header is rebuilt as CREATE PROCEDURE [dbo].[getBasket] with AS on its own line, and the
    // body is wrapped in use/go and a final go.
    EXPECT_EQ(form->SourceLines(),
              (QStringList{"use [SalesDB]", "go", "CREATE PROCEDURE [dbo].[getBasket]", "AS",
                           "select 1", "go"}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("PROCEDURE - SalesDB.dbo.getBasket @ %1.SalesDB")
                                       .arg(Host()));
    EXPECT_FALSE(form->Changed());
    EXPECT_FALSE(form->IsNew());
    // Exec is enabled only while the module is unchanged and not new; the edit in the compile test
    // below turns it off.
    EXPECT_TRUE(form->actExec->isEnabled());
    EXPECT_FALSE(form->pnlName->isEnabled());

    // A second opening brings the first window to the front.
    server->clearRecorded();
    // The second opening gives back no new window and sends no batch.
    EXPECT_FALSE(OpenModule("getBasket"));
    EXPECT_EQ(SourceWindows(), 1);
    EXPECT_TRUE(Batches().isEmpty());
}

TEST_F(SourceTest, OlderServersJoinTheSlicesWithoutLoss)
{
    OpenAt("8.00.2039");
    // Two rows: the first ends in a blank, and the text holds characters of every kind.
    const QString head = QStringLiteral("CREATE PROC dbo.p AS\r\n");
    QString body = QStringLiteral("select N'𠮷野家 한국어' -- ");
    // The padding makes head plus body exactly 4000 units, so text.at(3999), the last unit of the
    // first row, is the appended blank, and the assertion below checks that. The test then shows
    // this trailing blank is kept when the rows are joined.
    body += QString(4000 - head.size() - body.size() - 1, u'x') + u' ';
    const QString text = head + body + QStringLiteral("select 2");
    ASSERT_EQ(text.at(3999), u' ');
    SlicedText("dbo", "p", text);
    TfrmSource *form = OpenModule("p");
    ASSERT_TRUE(form);
    // Only the header is rebuilt, from CREATE PROC to CREATE PROCEDURE [dbo].[p] plus the AS line.
    // The body, with its surrogate pair and its blank at the row end, comes back unchanged.
    const QString expected = QStringLiteral("use [SalesDB]\r\ngo\r\nCREATE PROCEDURE [dbo].[p]\r\nAS\r\n")
                             + body + QStringLiteral("select 2\r\ngo");
    EXPECT_EQ(form->txtSource->text(), expected);
    const QStringList slices = Sent("select substring\\(text, ");
    ASSERT_FALSE(slices.isEmpty());
    // On this server the text is read from syscomments in substrings, starting with characters 1
    // to 100 of colid 1.
    EXPECT_TRUE(slices.first().startsWith(
        "use [SalesDB]\r\nselect substring(text, 1, 100) from syscomments where id = "
        "object_id(quotename(N'dbo') + '.' + quotename(N'p')) and colid = 1"));
    // Two length queries were sent, one for each of the two stored rows.
    EXPECT_EQ(Sent("select datalength\\(text\\) / 2").size(), 2);
}

TEST_F(SourceTest, AModuleWithoutTextOpensNoWindow)
{
    OpenAt();
    // An empty result from sys.sql_modules is taken as a module without text: the opener shows the
    // load-failure message and gives no window.
    server->addRule(Rows("from sys\\.sql_modules", {{"definition", "nvarchar(max)"}}, {}));
    EXPECT_FALSE(OpenModule("gone"));
    EXPECT_EQ(boxes, QStringList{"定義情報を読み込めませんでした。"});
    EXPECT_EQ(SourceWindows(), 0);
}

TEST_F(SourceTest, CompileDropsAndCreatesInsideATransaction)
{
    OpenAt();
    ModuleText("dbo", "getBasket", kBasket);
    CompileAnswers();
    TfrmSource *form = OpenModule("getBasket");
    ASSERT_TRUE(form);
    // Any edit sets Changed and disables Exec until a compile succeeds.
    form->txtSource->setText(form->txtSource->text().replace("select 1", "select 2"));
    EXPECT_TRUE(form->Changed());
    EXPECT_FALSE(form->actExec->isEnabled());
    server->clearRecorded();
    form->actCompile->trigger();
    const QStringList sent = Batches();
    ASSERT_GE(sent.size(), 6);
    // The drop and the CREATE run inside one transaction. The use line goes separately before the
    // CREATE, which is sent with its rebuilt header.
    EXPECT_EQ(sent.mid(0, 5),
              (QStringList{"begin transaction", "use [SalesDB]\r\ndrop procedure [dbo].[getBasket]",
                           "use [SalesDB]", "CREATE PROCEDURE [dbo].[getBasket]\r\nAS\r\nselect 2",
                           "commit transaction"}));
    // The module is read again.
    EXPECT_EQ(sent.at(5), "USE [SalesDB]");
    // A successful compile shows the success message, clears Changed and keeps the error list
    // hidden.
    EXPECT_EQ(boxes, QStringList{"コンパイルは正常に終了しました。"});
    EXPECT_FALSE(form->Changed());
    EXPECT_FALSE(form->ErrorListShown());
}

TEST_F(SourceTest, AServerErrorListsAndMarksTheEditorLine)
{
    OpenAt();
    // A later CREATE TABLE of a temporary table does not move the lines.
    ModuleText("dbo", "p",
               "CREATE PROCEDURE dbo.p AS\r\nBEGIN\r\n  CREATE TABLE #t (a int)\r\n  SELEC 1\r\nEND\r\n");
    server->addRule(Done("^\\s*drop procedure "));
    server->addRule(Error("^\\s*CREATE PROCEDURE \\[dbo\\]\\.\\[p\\]", 102,
                          "'SELEC' 付近に不適切な構文があります。", 5));
    TfrmSource *form = OpenModule("p");
    ASSERT_TRUE(form);
    // The window is shown so that ErrorListShown reflects real visibility.
    form->show();
    // Appending a blank is enough to mark the text changed, so the compile runs.
    form->txtSource->setText(form->txtSource->text() + u' ');
    server->clearRecorded();
    form->Compile(form);
    EXPECT_EQ(Batches().last(), "rollback transaction");
    EXPECT_EQ(boxes.last(), "コンパイルエラーが発生しました。");
    ASSERT_TRUE(form->ErrorListShown());
    ASSERT_EQ(form->lstError->count(), 1);
    // Line 5 of the batch is line 7 of the editor (the use line and "go" come first).
    EXPECT_EQ(form->lstError->item(0)->text(), "行  7: 'SELEC' 付近に不適切な構文があります。");
    form->lstErrorDblClick(0);
    int line = -1, index = -1;
    form->txtSource->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 6);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(form->MarkedLine(), 6);
    EXPECT_EQ(form->txtSource->text(line).trimmed(), "SELEC 1");
    // The module cannot run until a compile succeeds, also once the edit is undone.
    EXPECT_FALSE(form->actExec->isEnabled());
    // Refresh, confirmed with IDYES, reloads the text and clears Changed, but Exec stays disabled
    // after the failed compile.
    answers = {IDYES};
    form->actRefresh->trigger();
    EXPECT_FALSE(form->Changed());
    EXPECT_TRUE(form->actPrint->isEnabled());
    EXPECT_FALSE(form->actExec->isEnabled());
}

TEST_F(SourceTest, TheOffsetIsTheFailingBatchsFirstLine)
{
    OpenAt();
    ModuleText("dbo", "p", "CREATE PROCEDURE dbo.p AS\r\nSELEC 1\r\n");
    server->addRule(Done("^\\s*drop procedure "));
    server->addRule(Done("^\\s*print 1\\s*$"));
    server->addRule(Error("^\\s*CREATE PROCEDURE", 102, "syntax", 3));
    TfrmSource *form = OpenModule("p");
    ASSERT_TRUE(form);
    form->SetSourceLines({"use [SalesDB]", "go", "print 1", "go", "", "CREATE PROCEDURE dbo.p AS",
                          "SELEC 1", "go"});
    form->Compile(form);
    ASSERT_EQ(form->lstError->count(), 1);
    EXPECT_EQ(form->lstError->item(0)->text(), "行  7: syntax");
    form->lstErrorDblClick(0);
    EXPECT_EQ(form->MarkedLine(), 6);
    EXPECT_EQ(form->txtSource->text(6).trimmed(), "SELEC 1");
}

TEST_F(SourceTest, AFailedCompileInsideTheOpenTransactionKeepsItsEarlierWork)
{
    OpenAt();
    // A one-column table gives the outer transaction some work, an inserted row, whose survival
    // can be checked after the failed compile.
    sample::Table table;
    table.database = "SalesDB";
    table.name = "Work";
    sample::TableColumn column;
    column.name = "n";
    column.type = "int";
    table.columns = {column};
    server->addTable(table);
    ModuleText("dbo", "p", "CREATE PROCEDURE dbo.p AS\r\nSELEC 1\r\n");
    server->addRule(Done("^\\s*drop procedure "));
    server->addRule(Error("^\\s*CREATE PROCEDURE", 102, "syntax", 2));
    TdvSQLConnection *connection = window->DataModule->Connection;
    // The transaction is opened on the connection itself, before the editor exists, so the compile
    // finds it already open.
    connection->startTransaction(connection->TransDesc);
    window->ExecSQL("use [SalesDB]\r\ninsert into dbo.Work (n) values (1)");
    TfrmSource *form = OpenModule("p");
    ASSERT_TRUE(form);
    form->txtSource->setText(form->txtSource->text() + u' ');
    server->clearRecorded();
    form->Compile(form);
    const QStringList sent = Batches();
    // Inside an open transaction, the compile sets a save point named dvs_compile instead of
    // beginning a transaction, and on failure rolls back only to that save point.
    EXPECT_EQ(sent.first(), "save transaction dvs_compile");
    EXPECT_EQ(sent.last(), "rollback transaction dvs_compile");
    EXPECT_FALSE(sent.contains("begin transaction"));
    EXPECT_TRUE(connection->inTransaction());
    TdvSQLQuery *query = window->OpenQuery("use [SalesDB]\r\nselect count(*) from dbo.Work");
    // A count of 1 shows the insert made before the compile is still there.
    EXPECT_EQ(query->field(0).asInteger(), 1);
    query->close();
    // Rolls back the outer transaction, so the row and the open transaction do not carry over.
    connection->rollback(connection->TransDesc);
}

TEST_F(SourceTest, CharactersOutsideTheCodePageSurviveACompile)
{
    OpenAt();
    const QString text = QStringLiteral("CREATE PROCEDURE dbo.p AS\r\nselect N'𠮷野家 한국어 ✓'\r\n");
    ModuleText("dbo", "p", text);
    CompileAnswers();
    TfrmSource *form = OpenModule("p");
    ASSERT_TRUE(form);
    // SetChanged forces a compile without an edit, so the text goes to the server exactly as it
    // was read.
    form->SetChanged(true);
    server->clearRecorded();
    form->Compile(form);
    EXPECT_TRUE(Batches().contains("CREATE PROCEDURE [dbo].[p]\r\nAS\r\nselect N'𠮷野家 한국어 ✓'"));
}

TEST_F(SourceTest, ScriptModeWritesTheCreateAndTheDropScripts)
{
    OpenAt();
    ModuleText("sales", "p", "CREATE PROCEDURE sales.p @a int AS select @a\r\n");
    // Script mode writes the rebuilt text from the use line to the last go, with CRLF line ends.
    EXPECT_EQ(Script(51, "p", "sales"), "use [SalesDB]\r\ngo\r\nCREATE PROCEDURE [sales].[p]\r\n"
                                       "@a int AS select @a\r\ngo\r\n");
    // The drop script's test names the object with its schema.
    ScriptOption.Drop = true;
    EXPECT_EQ(Script(51, "p", "sales"),
              "use [SalesDB]\r\ngo\r\nIF EXISTS (SELECT * FROM sysobjects WHERE id = "
              "object_id(N'[sales].[p]') and uid = schema_id(N'sales'))\r\nDROP PROCEDURE "
              "[sales].[p]\r\ngo\r\n");
    ScriptOption.Drop = false;
    // Another header name; no use line and no schema by the options.
    ScriptOption.Database = 2;
    ScriptOption.Schema = 2;
    // The extra name and schema replace the header's name. With these option values, the output
    // has no use line and the header has no schema.
    EXPECT_EQ(Script(51, "p", "sales", "q", "dbo"),
              "CREATE PROCEDURE [q]\r\n@a int AS select @a\r\ngo\r\n");
    // Script mode leaves no editor window open.
    EXPECT_EQ(SourceWindows(), 0);
}

TEST_F(SourceTest, OlderServersTestTheOwnerByUserId)
{
    OpenAt("8.00.2039");
    ScriptOption.Drop = true;
    // On this older server, the drop test checks the owner with user_id instead of schema_id.
    EXPECT_TRUE(Script(52, "f", "dbo").contains(
        "object_id(N'[dbo].[f]') and uid = user_id(N'dbo'))\r\nDROP FUNCTION [dbo].[f]\r\n"));
}

TEST_F(SourceTest, ANewModuleStartsFromItsTemplateAndRenamesInTheText)
{
    OpenAt();
    TfrmSource *form = OpenModule(QString(), "dbo", 52, 0);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->IsNew());
    EXPECT_EQ(form->windowTitle(), "FUNCTION - 新規");
    EXPECT_TRUE(form->pnlName->isEnabled());
    // The second tab is hidden while the module is new, and only the USE batch was sent.
    EXPECT_FALSE(form->pagObject->isTabVisible(1));
    EXPECT_TRUE(form->txtSource->text().isEmpty());
    EXPECT_EQ(Batches(), QStringList{"USE [SalesDB]"});

    Enter(form->txtName);
    form->txtName->setText("f1");
    Leave(form->txtName);
    // Leaving the name box after an edit writes the function template with the name into the text
    // and marks the window changed.
    EXPECT_EQ(form->SourceLines(),
              (QStringList{"CREATE FUNCTION [dbo].[f1] /* (@引数, @引数...) */",
                           "RETURNS -- 戻り値のデータ型", "AS", "BEGIN", "  NULL;", "END ", "go"}));
    EXPECT_TRUE(form->Changed());

    // Two renames: each starts from what the box held when it was entered.
    Enter(form->txtName);
    form->txtName->setText("f2");
    Leave(form->txtName);
    Enter(form->txtName);
    form->txtName->setText("f3");
    Leave(form->txtName);
    Enter(form->cmbSchema);
    form->cmbSchema->SetText("sales");
    Leave(form->cmbSchema);
    EXPECT_EQ(form->SourceLines().first(), "CREATE FUNCTION [sales].[f3] /* (@引数, @引数...) */");

    // A procedure's template.
    TfrmSource *proc = OpenModule(QString(), "dbo", 51, 0);
    ASSERT_TRUE(proc);
    Enter(proc->cmbSchema);
    Leave(proc->cmbSchema);
    EXPECT_EQ(proc->SourceLines().mid(0, 2),
              (QStringList{"CREATE PROCEDURE [dbo].[] /* (@引数, @引数...) */", "AS"}));
}

TEST_F(SourceTest, ACompileChecksTheBoxesAndAnEmptyScript)
{
    OpenAt();
    TfrmSource *form = OpenModule(QString(), "dbo", 51, 0);
    ASSERT_TRUE(form);
    server->clearRecorded();
    form->Compile(form);
    EXPECT_EQ(boxes, QStringList{"名前を入力して下さい。"});
    form->txtName->setText("p");
    // A script of only blanks and line breaks counts as no change: the compile shows that message
    // and sends nothing.
    form->txtSource->setText("  \r\n\t");
    boxes.clear();
    form->Compile(form);
    // A new module stays new: nothing of it is on the server to read back.
    EXPECT_EQ(boxes, QStringList{"変更箇所が見つかりませんでした。"});
    EXPECT_TRUE(form->IsNew());
    EXPECT_TRUE(Batches().isEmpty());
}

TEST_F(SourceTest, AChangedWindowAsksBeforeThePageChanges)
{
    OpenAt();
    ModuleText("dbo", "getBasket", kBasket);
    TfrmSource *form = OpenModule("getBasket");
    ASSERT_TRUE(form);
    form->txtSource->setText("changed");
    // IDCANCEL keeps the source page and the unsaved change. IDNO lets the page change and drops
    // the change.
    answers = {IDCANCEL};
    form->pagObject->setCurrentWidget(form->tabCross);
    EXPECT_EQ(boxes.last(), "情報が変更されています。コンパイルしますか？");
    EXPECT_EQ(form->pagObject->currentWidget(), form->tabSource);
    EXPECT_TRUE(form->Changed());
    answers = {IDNO};
    form->pagObject->setCurrentWidget(form->tabCross);
    EXPECT_EQ(form->pagObject->currentWidget(), form->tabCross);
    EXPECT_FALSE(form->Changed());
}

TEST_F(SourceTest, DeleteAsksWithNoAsTheDefault)
{
    OpenAt();
    ModuleText("dbo", "getBasket", kBasket);
    server->addRule(Done("^\\s*drop procedure \\[dbo\\]\\.\\[getBasket\\]$"));
    TfrmSource *form = OpenModule("getBasket");
    ASSERT_TRUE(form);
    answers = {IDNO};
    server->clearRecorded();
    form->actDelete->trigger();
    EXPECT_EQ(boxes.last(), "オブジェクトを削除しますか？");
    // The confirmation uses the second button as its default, checked through the MB_DEFMASK bits.
    EXPECT_EQ(flags.last() & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_TRUE(Batches().isEmpty());
    // IDYES confirms the drop and IDOK closes the message that follows. The window goes only once
    // ProcessDeletes runs the deferred deletion.
    answers = {IDYES, IDOK};
    form->actDelete->trigger();
    EXPECT_EQ(Batches(), QStringList{"use [SalesDB]\r\ndrop procedure [dbo].[getBasket]"});
    EXPECT_EQ(boxes.last(), "オブジェクトが削除されました。");
    ProcessDeletes();
    EXPECT_EQ(SourceWindows(), 0);
}
