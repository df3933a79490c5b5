// The DDL preview and the batch execution window: what the preview shows and gives back, the
// batches the execution window sends, its log, the error stop and continue, the closing texts,
// the close question and the end of the unit of work.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace fixture;

namespace {

// Splits the execution log into lines on LF only.
QStringList LogLines(const TfrmDDLExec *window)
{
    return window->txtLog->text().split(u'\n');
}

} // namespace

// --- Preview ------------------------------------------------------------------------------------

class DDLPreviewTest : public ::testing::Test
{
protected:
    // The registry is reset before the main window exists, so the key checks see only what the
    // test writes. The preview is on by default in these tests.
    void SetUp() override
    {
        ResetRegistry();
        main = std::make_unique<TfrmMain>();
        AppOption.ShowDDL = true;
    }
    void TearDown() override
    {
        // The dialog and message-box hooks are cleared before the main window is destroyed.
        SetModalDialogHook({});
        SetMessageBoxAnswerer({});
        main.reset();
    }

    std::unique_ptr<TfrmMain> main;
};

// With the preview off, Preview returns true without showing a dialog, and no "use" block is added
// to the lines.
TEST_F(DDLPreviewTest, OffStartsAtOnceAndAddsNothing)
{
    AppOption.ShowDDL = false;
    int dialogs = 0;
    TScopedModalDialogHook hook([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    QStringList lines{"create table t (a int)", "go"};
    EXPECT_TRUE(TfrmDDLPreview::Preview(lines, "SalesDB", "t", "dbo"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(lines, (QStringList{"create table t (a int)", "go"}));
}

// The hook accepts the dialog and records what it showed.
TEST_F(DDLPreviewTest, ShowsUseFirstAndGivesBackWhatItShowed)
{
    QString caption, shown;
    bool modifyHidden = false;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &preview = dynamic_cast<TfrmDDLPreview &>(dialog);
        caption = preview.windowTitle();
        shown = preview.txtLog->text();
        modifyHidden = preview.chkModifySource->isHidden();
        EXPECT_TRUE(preview.txtLog->isReadOnly());
        return int(QDialog::Accepted);
    });
    // The script's own identical "use" block goes; an entry's embedded lines become lines.
    QStringList lines{"use [Sales]]DB]", "go", "", "create table t (a int)\r\ngo"};
    // The database "Sales]DB" is bracketed with its "]" doubled. The script's own matching use/go
    // block and the blank line are dropped, one "use" block is put first, and the entry holding
    // CRLF is split into lines. The lines handed back equal what was shown.
    EXPECT_TRUE(TfrmDDLPreview::Preview(lines, "Sales]DB", "t", "dbo"));
    EXPECT_EQ(caption, "dbo.t のコンパイル");
    EXPECT_TRUE(modifyHidden);
    EXPECT_EQ(shown, "use [Sales]]DB]\ngo\ncreate table t (a int)\ngo");
    EXPECT_EQ(lines, (QStringList{"use [Sales]]DB]", "go", "create table t (a int)", "go"}));
    // A settings key for the preview exists after the dialog has been shown.
    EXPECT_TRUE(AppRegistry->KeyExists("\\Software\\Korvane\\DVSR\\GUI\\SQLPREVIEW"));
}

TEST_F(DDLPreviewTest, CancelLeavesTheLinesAndNoOwnerCaption)
{
    QString caption;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        caption = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    QStringList lines{"drop view v\r\ngo"};
    // With an empty schema, the caption is just the name. A rejected preview returns false and
    // leaves the lines as given, embedded CRLF included.
    EXPECT_FALSE(TfrmDDLPreview::Preview(lines, "SalesDB", "v", ""));
    EXPECT_EQ(caption, "v のコンパイル");
    EXPECT_EQ(lines, QStringList{"drop view v\r\ngo"});
    // Without a database no "use" block is added.
    EXPECT_EQ(TfrmDDLPreview::PreviewLines({"a", "go"}, ""), (QStringList{"a", "go"}));
}

// The save dialog and the preview both pass through the same modal hook, so the hook tells them
// apart by type.
TEST_F(DDLPreviewTest, SavesTheShownTextToTheChosenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.sql");
    QStringList boxes;
    TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        return IDOK;
    });
    QString proposed;
    int saves = 0;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        if (auto *save = qobject_cast<QFileDialog *>(&dialog)) {
            EXPECT_EQ(save->windowTitle(), "SQL文の保存");
            EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(save->defaultSuffix(), "SQL");
            EXPECT_EQ(save->nameFilters(),
                      (QStringList{"SQLファイル(*.sql)", "すべてのファイル(*.*)"}));
            // The first time the user cancels: nothing is written, no notice.
            if (saves++ == 0)
                return int(QDialog::Rejected);
            save->selectFile(path);
            return int(QDialog::Accepted);
        }
        auto &preview = dynamic_cast<TfrmDDLPreview &>(dialog);
        proposed = preview.ProposedFileName();
        // The first save is cancelled in the file dialog and shows no box. The second writes the
        // file and shows the completion notice once.
        preview.btnSaveClick();
        EXPECT_TRUE(boxes.isEmpty());
        preview.btnSaveClick();
        return int(QDialog::Rejected);
    });
    QStringList lines{"create view v as select 1"};
    EXPECT_FALSE(TfrmDDLPreview::Preview(lines, "HRDB", "v", "hr"));
    // The proposed file name is schema.name.sql.
    EXPECT_EQ(proposed, "hr.v.sql");
    EXPECT_EQ(boxes, QStringList{"SQL文の保存が完了しました。"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the shown text as UTF-8, with its lines joined by CRLF and the added "use"
    // block first.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "use [HRDB]\r\ngo\r\ncreate view v as select 1");
}

// --- Execution ----------------------------------------------------------------------------------

class DDLExecTest : public ObjectWindowTest
{
protected:
    // With CloseDDL off, the window stays open after a run. Every message box is recorded and
    // answered with the current value of answer.
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.CloseDDL = false;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answer;
        });
        // The \b in each pattern keeps a rule for t1 from matching any longer table name. Any
        // "create table bad" fails with error 2714.
        for (const char *name : {"t1", "t2", "t3", "t4", "t5"})
            Rule(Done(QStringLiteral("^create table %1\\b").arg(QLatin1String(name))));
        Rule(Fails("^create table bad", 2714, "オブジェクト 'bad' は既に存在します。"));
    }
    void TearDown() override
    {
        // A window left open is closed with Yes as the answer to the stop question. Pending
        // deletes are processed before the base fixture tears down.
        if (TfrmDDLExec *window = TfrmDDLExec::OpenWindow()) {
            answer = IDYES;
            window->close();
        }
        ProcessDeletes();
        SetMessageBoxAnswerer({});
        ObjectWindowTest::TearDown();
    }

    // Only the recorded statements that create tables, in the order they were sent.
    QStringList Creates() const { return Sent("^create table"); }

    QStringList boxes;
    int answer = IDYES;
};

// Tracing the batches: "create table t1 (a int)" and " go" join into batch 1, and "GO" ends it.
// The following "go" adds no empty batch. The entry holding CRLF splits, so its "go" ends batch 2.
// "create table t3", "(a int)" and "go " join into batch 3, which "go" ends. The trailing "" and
// "go" send nothing. The return value is the error count, 0.
TEST_F(DDLExecTest, BatchesEndAtGoLinesOnly)
{
    TfrmObject *browser = Connect();
    // "GO" ends a batch, " go" and "go " do not, consecutive and trailing "go" lines make no
    // empty batch, and a "go" inside an entry is a line of its own.
    EXPECT_EQ(TfrmDDLExec::Execute(browser, {"create table t1 (a int)", " go", "GO", "go",
                                             "create table t2 (a int)\r\ngo\r\ncreate table t3",
                                             "(a int)", "go ", "go", "", "go"}),
              0);
    EXPECT_EQ(Creates(), (QStringList{"create table t1 (a int)\r\n go",
                                      "create table t2 (a int)",
                                      "create table t3\r\n(a int)\r\ngo "}));
    TfrmDDLExec *window = TfrmDDLExec::OpenWindow();
    ASSERT_NE(window, nullptr);
    // A finished run renames Cancel to 終了(&X) and disables OK.
    EXPECT_TRUE(window->Finished());
    EXPECT_EQ(window->btnCancel->text(), "終了(&X)");
    EXPECT_FALSE(window->btnOK->isEnabled());
    const QStringList log = LogLines(window);
    // Each batch is logged as its lines, then an outcome marker, then an empty line.
    EXPECT_EQ(log.mid(0, 4),
              (QStringList{"create table t1 (a int)", " go", "《正常終了》", ""}));
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{"スクリプト実行が完了しました。", "エラー: 0 件"}));
    // The main window stays disabled while the execution window is open.
    EXPECT_FALSE(frmMain->isEnabled());

    // A finished window closes without a question and gives the main window back.
    window->close();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_TRUE(frmMain->isEnabled());
    // A settings key for the log exists once the window has closed.
    EXPECT_TRUE(AppRegistry->KeyExists("\\Software\\Korvane\\DVSR\\GUI\\LOG"));
    // Returns at once, because no window remains.
    TfrmDDLExec::WaitClosed();
}

TEST_F(DDLExecTest, ScriptWithoutGoIsOneBatch)
{
    TfrmObject *browser = Connect();
    // Without any "go" line, all lines are joined by CRLF into a single batch.
    TfrmDDLExec::Execute(browser, {"create table t1 (a int)", "create table t2 (b int)"});
    EXPECT_EQ(Creates(), QStringList{"create table t1 (a int)\r\ncreate table t2 (b int)"});
}

TEST_F(DDLExecTest, ErrorStopsAndContinueCountsBothRuns)
{
    TfrmObject *browser = Connect();
    const QStringList script{"create table t1 (a int)", "go", "create table bad (a int)", "go",
                             "create table t2 (a int)", "go", "create table bad (b int)", "go",
                             "create table t3 (a int)"};
    // At the first error, Execute throws EAbort while the window stays open and unfinished.
    // WorkList starts at the next batch still to run.
    EXPECT_THROW(TfrmDDLExec::Execute(browser, script), EAbort);
    TfrmDDLExec *window = TfrmDDLExec::OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Finished());
    EXPECT_TRUE(window->btnOK->isEnabled());
    EXPECT_EQ(window->ErrorCount(), 1);
    EXPECT_EQ(window->WorkList().first(), "create table t2 (a int)");
    QStringList log = LogLines(window);
    EXPECT_EQ(log.mid(3), (QStringList{"create table bad (a int)", "《エラー》",
                                       "オブジェクト 'bad' は既に存在します。", ""}));

    // Each click on OK continues from the next batch until the next error or the end.
    window->btnOK->click(); // stops at the second error
    EXPECT_EQ(window->ErrorCount(), 2);
    EXPECT_TRUE(window->btnOK->isEnabled());
    window->btnOK->click();
    EXPECT_TRUE(window->Finished());
    EXPECT_EQ(LogLines(window).last(), "エラー: 2 件");
    // Five creates were sent: t1, bad, t2, bad and t3.
    EXPECT_EQ(Creates().size(), 5);
    EXPECT_EQ(Creates().last(), "create table t3 (a int)");
}

// CloseDDL closes only a faultless run. After one error, the finished window stays open.
TEST_F(DDLExecTest, OneErrorLeavesTheWindowOpenEvenWithCloseDDL)
{
    AppOption.CloseDDL = true;
    TfrmObject *browser = Connect();
    EXPECT_THROW(TfrmDDLExec::Execute(browser, {"create table bad (a int)", "go",
                                                "create table t1 (a int)"}),
                 EAbort);
    TfrmDDLExec *window = TfrmDDLExec::OpenWindow();
    ASSERT_NE(window, nullptr);
    window->btnOK->click();
    ASSERT_EQ(TfrmDDLExec::OpenWindow(), window);
    EXPECT_EQ(LogLines(window).last(), "エラー: 1 件");
}

// The zero-delay timer fires while Execute is still running its first batch and processing events.
TEST_F(DDLExecTest, WithoutTheStopBoxErrorsAreCountedAndReturned)
{
    TfrmObject *browser = Connect();
    // The user clears the box while the first batch runs.
    QTimer::singleShot(0, [] {
        if (TfrmDDLExec *window = TfrmDDLExec::OpenWindow())
            window->chkErrorStop->setChecked(false);
    });
    // With the stop box cleared, the failing batch is counted, the run goes on, and Execute
    // returns the count, 1.
    EXPECT_EQ(TfrmDDLExec::Execute(browser, {"create table t1 (a int)", "go",
                                             "create table bad (a int)", "go",
                                             "create table t2 (a int)"}),
              1);
    EXPECT_EQ(Creates().size(), 3);
}

// With AutoTran on, connecting already began a transaction.
TEST_F(DDLExecTest, CloseDDLClosesAFaultlessRunAndTheWorkIsCommitted)
{
    AppOption.CloseDDL = true;
    AppOption.AutoTran = true;
    TfrmObject *browser = Connect();
    // The window started a transaction when it connected.
    TdvSQLConnection *connection = browser->DataModule->Connection;
    ASSERT_TRUE(connection->inTransaction());
    EXPECT_EQ(TfrmDDLExec::Execute(browser, {"create table t1 (a int)"}), 0);
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_TRUE(frmMain->isEnabled());
    TfrmDDLExec::WaitClosed(); // returns at once
    // The three recorded statements are the batch, the commit and a new BEGIN TRANSACTION. So the
    // connection is back inside a transaction after the close.
    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(1), "COMMIT TRANSACTION");
    EXPECT_TRUE(sent.at(2).endsWith("BEGIN TRANSACTION"));
    EXPECT_TRUE(connection->inTransaction());
}

TEST_F(DDLExecTest, AStoppedRunCommitsNothing)
{
    AppOption.AutoTran = true;
    TfrmObject *browser = Connect();
    EXPECT_THROW(TfrmDDLExec::Execute(browser, {"create table bad (a int)"}), EAbort);
    // Continuing to the end commits nothing either: the user commits from the main window.
    TfrmDDLExec::OpenWindow()->btnOK->click();
    EXPECT_TRUE(Sent("COMMIT").isEmpty());
}

// Cancelling an unfinished window asks whether to stop. Answering No keeps the window open and the
// main window disabled.
TEST_F(DDLExecTest, ClosingAnUnfinishedWindowAsks)
{
    TfrmObject *browser = Connect();
    EXPECT_THROW(TfrmDDLExec::Execute(browser, {"create table bad (a int)", "go",
                                                "create table t1 (a int)"}),
                 EAbort);
    TfrmDDLExec *window = TfrmDDLExec::OpenWindow();
    answer = IDNO;
    window->btnCancel->click();
    EXPECT_EQ(boxes, QStringList{"処理を中断しますか？"});
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), window);
    EXPECT_FALSE(frmMain->isEnabled());

    // The waiting caller returns once the user confirms.
    answer = IDYES;
    // The click is queued with the window as context, so it runs inside WaitClosed's wait. Only
    // the failing batch was ever sent.
    QTimer::singleShot(0, window, [window] { window->btnCancel->click(); });
    TfrmDDLExec::WaitClosed();
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_TRUE(frmMain->isEnabled());
    EXPECT_EQ(Creates().size(), 1);
}

TEST_F(DDLExecTest, StopConfirmedBetweenBatchesEndsTheRun)
{
    TfrmObject *browser = Connect();
    // The user closes the window while the log shows the first batch's outcome.
    QTimer::singleShot(0, [] {
        TfrmDDLExec *window = TfrmDDLExec::OpenWindow();
        ASSERT_NE(window, nullptr);
        // The window is closed once the log shows the first batch's success marker. The visibility
        // check keeps later text changes from closing it again.
        QObject::connect(window->txtLog, &QsciScintilla::textChanged, window, [window] {
            if (window->txtLog->text().contains("《正常終了》") && window->isVisible())
                window->close();
        });
    });
    // Confirming the stop between batches makes Execute throw EAbort, leaves t2 and t3 unsent, and
    // returns the main window to the user.
    EXPECT_THROW(TfrmDDLExec::Execute(browser, {"create table t1 (a int)", "go",
                                                "create table t2 (a int)", "go",
                                                "create table t3 (a int)"}),
                 EAbort);
    EXPECT_EQ(boxes, QStringList{"処理を中断しますか？"});
    EXPECT_EQ(Creates(), QStringList{"create table t1 (a int)"});
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_TRUE(frmMain->isEnabled());
}
