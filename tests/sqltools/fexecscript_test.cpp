// The script file runner on the sample server: batches at "go" lines with REM lines trimmed,
// the log and its excerpt of a failed batch, the two run options (completed files leave the
// list, the first error stops), unreadable and Japanese ANSI files, and the run list commands.
#include "sqlwindow_fixture.h"

#include "core/dsqlserver.h"
#include "sqltools/fexecscript.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

class ExecScriptTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        // Both run options start off and the stored folder empty, so a run keeps every file and
        // goes on past errors unless a test ticks a box or sets the folder itself.
        AppOption.ScriptCompDel = false;
        AppOption.ScriptErrStop = false;
        AppOption.ScrExecDir.clear();
        // The confirmation box is answered yes by default; the first test switches to IDNO to show
        // that a refused run sends nothing.
        answer = IDYES;
    }

    // Starts the server (ok… statements succeed, bad… ones fail) and opens a runner.
    TfrmExecScript *OpenRunner()
    {
        // Both patterns are anchored at the start, so only statements that begin with ok or bad
        // match; every bad statement gets error 208 with the message the log expectations repeat.
        Rule(fixture::Done("^ok"));
        Rule(fixture::Fails("^bad", 208, "Invalid object name 'bad'."));
        Start();
        window = Open("sa", "sa", "SalesDB");
        runner = TfrmExecScript::ShowForm(window);
        // Forgets the statements sent while opening, so Sent() holds only what a run sends,
        // beginning with the run's own use statement.
        server->clearRecorded();
        return runner;
    }

    // Writes the bytes unchanged, with no encoding or line-end conversion, so each test controls
    // the exact file content; a failed open only fails the expectation and still returns the path.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // File names only, in list order, so expectations do not depend on where the temporary folder
    // lies.
    QStringList Names() const
    {
        QStringList names;
        for (const QString &file : runner->Scripts())
            names << QFileInfo(file).fileName();
        return names;
    }

    // Splits on LF and then strips CR, so the expected lines compare equal whether the log ends
    // lines with CRLF or LF.
    QStringList LogLines() const
    {
        QStringList lines = runner->txtLog->text().split(u'\n');
        for (QString &line : lines)
            line.remove(u'\r');
        return lines;
    }

    // Holds the scripts; QTemporaryDir removes the folder and its files when the fixture is
    // destroyed.
    QTemporaryDir folder;
    TfrmExecScript *runner = nullptr;
};

TEST_F(ExecScriptTest, BatchesEndAtGoLinesAndTheLogShowsEachOutcome)
{
    OpenRunner();
    // Traced: REM a script is trimmed, ok 1 ends at the first go, the indented GO with a tab is
    // also a go line and leaves an empty batch that is not sent, the blank line and the REMARK and
    // rem lines are dropped, and the last go has nothing after it.
    const QString a
        = Write("a.sql", "REM a script\r\nok 1\r\ngo\r\n  GO \t\r\n\r\nREMARK x\r\nok 2\r\n"
                         "ok 3\r\nrem end\r\ngo\r\n");
    // Only remark and blank lines: the file sends no batch but still gets its header in the log.
    const QString b = Write("b.sql", "REM only remarks\n\nREM\n");
    runner->AddScripts({b, a});
    EXPECT_EQ(Names(), (QStringList{"a.sql", "b.sql"})); // sorted when added
    runner->actExecExecute();

    // The database's "use" first; no empty batch after the final go; REM lines trimmed.
    EXPECT_EQ(Sent(), (QStringList{"use [SalesDB]\r\n", "ok 1", "ok 2\r\nok 3"}));
    // Each file gets a blank line and a header with its native path, then one mark per batch sent;
    // a.sql has two batches, and b.sql has its header only.
    EXPECT_EQ(LogLines(), (QStringList{"", "スクリプト実行 [ " + QDir::toNativeSeparators(a) + " ]",
                                       "《正常終了》", "《正常終了》", "",
                                       "スクリプト実行 [ " + QDir::toNativeSeparators(b) + " ]"}));
    // Exactly two boxes: the confirmation carrying the two option check boxes, then the closing
    // message.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].Text, "スクリプトを実行しますか？");
    EXPECT_EQ(boxes[0].Checks, (QStringList{"正常終了したスクリプトをリストから削除する",
                                            "エラーが発生した時点で処理を中断する"}));
    EXPECT_EQ(boxes[1].Text, "スクリプトの実行を終了しました。");
    EXPECT_EQ(Names(), (QStringList{"a.sql", "b.sql"})); // without the option all stay

    // "No" runs nothing.
    server->clearRecorded();
    answer = IDNO;
    runner->actExecExecute();
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(ExecScriptTest, AFailedBatchIsLoggedWithItsExcerptAndError)
{
    EXPECT_EQ(TfrmExecScript::BatchExcerpt({"1", "2", "3", "4"}),
              (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(TfrmExecScript::BatchExcerpt({"1", "2", "3", "4", "5"}),
              (QStringList{"1", "2", "3", "  -- (中略) --", "5"}));

    OpenRunner();
    // The first failing batch has four lines and is logged whole, the second has five and is
    // shortened, and the run goes on to the ok batch because stopping on error is off.
    const QString f = Write("f.sql", "bad 1\n 2\n 3\n 4\ngo\nbad 1\n 2\n 3\n 4\n 5\ngo\nok\n");
    runner->AddScripts({f});
    runner->actExecExecute();
    const QStringList log = LogLines();
    // mid(2) skips the blank line and the header; each failure logs the error mark, the excerpt
    // and then the server's message.
    EXPECT_EQ(log.mid(2),
              (QStringList{"《エラー》", "bad 1", " 2", " 3", " 4", "Invalid object name 'bad'.",
                           "《エラー》", "bad 1", " 2", " 3", "  -- (中略) --", " 5",
                           "Invalid object name 'bad'.", "《正常終了》"}));
    // The closing message appends the error count, two here, one for each failed batch.
    EXPECT_EQ(boxes.last().Text,
              "スクリプトの実行を終了しました。\r\n( 2個のエラーが発生しました )");
}

TEST_F(ExecScriptTest, CompletedFilesLeaveTheListAndAnErrorCanStopTheRun)
{
    OpenRunner();
    // 2.sql fails in its first batch and succeeds in its second, so it shows both that a failure
    // does not end its file and that one error keeps the file in the list.
    const QStringList files = {Write("1.sql", "ok 1\ngo\n"), Write("2.sql", "bad 2\ngo\nok 2b\n"),
                               Write("3.sql", "ok 3\n")};

    // The failing file stays; the two others leave the list. The options are kept.
    tick = {"正常終了したスクリプトをリストから削除する"};
    runner->AddScripts(files);
    runner->actExecExecute();
    EXPECT_EQ(Names(), QStringList{"2.sql"});
    // The ticked boxes are written back into the options when the run starts.
    EXPECT_TRUE(AppOption.ScriptCompDel);
    EXPECT_FALSE(AppOption.ScriptErrStop);
    // The pattern leaves out the use statements, so only the scripts' own batches are compared; ok
    // 2b runs after bad 2.
    EXPECT_EQ(Sent("^(ok|bad)"), (QStringList{"ok 1", "bad 2", "ok 2b", "ok 3"}));

    // Stop at the first error: nothing after it runs and the files from it on stay.
    runner->lstScript->clear();
    runner->AddScripts(files);
    server->clearRecorded();
    // The delete option stays ticked, so 1.sql still leaves the list in this run.
    tick << "エラーが発生した時点で処理を中断する";
    runner->actExecExecute();
    // With stop on error, neither the rest of 2.sql nor 3.sql is sent.
    EXPECT_EQ(Sent("^(ok|bad)"), (QStringList{"ok 1", "bad 2"}));
    EXPECT_EQ(Names(), (QStringList{"2.sql", "3.sql"}));
    EXPECT_TRUE(AppOption.ScriptErrStop);
    EXPECT_EQ(boxes.last().Text,
              "スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )");
}

TEST_F(ExecScriptTest, FilesReadAsUtf8OrJapaneseAnsiAndAnUnreadableOneIsAnError)
{
    OpenRunner();
    QStringEncoder sjis("Shift_JIS");
    ASSERT_TRUE(sjis.isValid());
    // Shift_JIS bytes with no marker, read back to the same statement, as the first Sent entry
    // shows.
    const QByteArray ansi = sjis.encode(QStringLiteral("ok N'受注'\r\n"));
    const QString first = Write("1.sql", ansi);
    const QString second = Write("2.sql", QStringLiteral("ok N'顧客'\n").toUtf8());
    // The third path is never written, so reading it fails; 4.sql comes after it.
    runner->AddScripts({first, second, folder.filePath("3-missing.sql"), Write("4.sql", "ok 4")});
    tick = {"正常終了したスクリプトをリストから削除する"};
    // The unreadable file ends the run with an exception rather than a logged batch error, and
    // 4.sql is never sent.
    EXPECT_THROW(runner->actExecExecute(), Exception);
    EXPECT_EQ(Sent("^ok"), (QStringList{"ok N'受注'", "ok N'顧客'"}));
    // The unreadable file ends the run and counts in the closing message.
    EXPECT_EQ(boxes.last().Text,
              "スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )");
    // Both readable files completed and left the list; the missing file and everything after it
    // stay.
    EXPECT_EQ(Names(), (QStringList{"3-missing.sql", "4.sql"}));
}

TEST_F(ExecScriptTest, RunListCommandsAndTheWindow)
{
    // Set before the window opens, so Folder() starts from the stored folder in absolute form.
    AppOption.ScrExecDir = folder.path();
    OpenRunner();
    EXPECT_TRUE(runner->windowTitle().startsWith("スクリプト実行 - sa @ "))
        << runner->windowTitle().toStdString();
    EXPECT_TRUE(runner->windowTitle().endsWith(".SalesDB"));
    EXPECT_EQ(runner->Folder(), QDir(folder.path()).absolutePath());
    EXPECT_EQ(runner->cmbDatabase->currentText(), "SalesDB");
    // Running is disabled while the list is empty.
    EXPECT_FALSE(runner->actExec->isEnabled());
    // The list commands never open the files, so these paths need not exist; they are sorted into
    // a, b, c.
    runner->AddScripts({"/x/c.sql", "/x/a.sql", "/x/b.sql"});
    EXPECT_TRUE(runner->actExec->isEnabled());

    // Row 0 is a.sql; moving it down swaps it with b.sql.
    runner->lstScript->setCurrentRow(0);
    runner->actDownExecute();
    EXPECT_EQ(Names(), (QStringList{"b.sql", "a.sql", "c.sql"}));
    runner->actUpExecute(); // the moved item stays selected
    EXPECT_EQ(Names(), (QStringList{"a.sql", "b.sql", "c.sql"}));
    runner->actUpExecute(); // the first goes no higher
    EXPECT_EQ(Names(), (QStringList{"a.sql", "b.sql", "c.sql"}));

    // With several rows selected the up command is disabled, yet calling it directly gives the
    // one-row message instead of moving anything.
    runner->lstScript->selectAll();
    EXPECT_FALSE(runner->actUp->isEnabled());
    runner->actUpExecute();
    EXPECT_EQ(boxes.last().Text, "同時に複数行を移動する事は出来ません。１行だけ選択して下さい。");
    runner->lstScript->clearSelection();
    // Rows 0 and 2 are a.sql and c.sql; deleting both leaves b.sql alone.
    runner->lstScript->item(0)->setSelected(true);
    runner->lstScript->item(2)->setSelected(true);
    runner->actDeleteExecute();
    EXPECT_EQ(Names(), QStringList{"b.sql"});

    // The run writes the folder shown back into the option.
    AppOption.ScrExecDir.clear();
    runner->lstScript->clear();
    runner->AddScripts({Write("ok.sql", "ok")});
    // Clearing the option beforehand shows that the run itself writes the runner's folder back.
    runner->actExecExecute();
    EXPECT_EQ(AppOption.ScrExecDir, QDir(folder.path()).absolutePath());

    // The main window's command opens another one.
    QWidget *other = OpenToolWindow("TfrmExecScript", window);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, runner);
}

TEST_F(ExecScriptTest, OnTheDemoServerAScriptChangesTheDemoTables)
{
    window = StartDemoServer("SalesDB");
    runner = TfrmExecScript::ShowForm(window);
    const QString script
        = Write("demo.sql",
                QStringLiteral("PRINT N'顧客を更新します'\r\ngo\r\n"
                               "UPDATE dbo.Customers SET City = N'川崎' WHERE CustomerID = 1\r\n"
                               "go\r\nSELECT * FROM dbo.NoSuchTable\r\ngo\r\n")
                    .toUtf8());
    runner->AddScripts({script});
    runner->actExecExecute();
    // One mark per batch: PRINT and UPDATE succeed, and the SELECT on a missing table fails.
    EXPECT_EQ(LogLines().mid(2, 3), (QStringList{"《正常終了》", "《正常終了》", "《エラー》"}));
    // Reading through the main window shows that the UPDATE sent by the script changed the demo
    // table.
    TdvSQLQuery *query = window->OpenQuery("SELECT City FROM dbo.Customers WHERE CustomerID = 1");
    EXPECT_EQ(query->field(0).asString(), "川崎");
    query->close();
}

// A screenshot of a run on the demo server for the eye, written when DVS_SCREENSHOT_DIR names
// a folder.
TEST_F(ExecScriptTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    AppOption.ScrExecDir = folder.path();
    const QString update = Write(
        "01_update.sql", QStringLiteral("PRINT N'顧客を更新します'\r\ngo\r\nUPDATE dbo.Customers "
                                        "SET City = N'川崎' WHERE CustomerID = 1\r\ngo\r\n")
                             .toUtf8());
    const QString failing
        = Write("02_error.sql", "SELECT *\r\n  FROM dbo.NoSuchTable\r\n WHERE a = 1"
                                "\r\n   AND b = 2\r\n   AND c = 3\r\ngo\r\n");
    const QString rest = Write("03_count.sql", "SELECT COUNT(*) FROM dbo.Orders\r\n");
    window = StartDemoServer("SalesDB");
    runner = TfrmExecScript::ShowForm(window);
    runner->Frame()->resize(900, 620);
    runner->AddScripts({update, failing});
    runner->actExecExecute();
    // Added after the run, so the picture shows a file still waiting in the list next to the log.
    runner->AddScripts({rest});
    // Runs the event loop for 300 ms so the window is painted before it is grabbed.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(runner->Frame()->grab().save(dir + "/execscript.png"));
}
