// The job editor: loading a job with its steps and schedules, the grids' editing rules, the
// create, alter and drop scripts of the msdb procedures (steps updated by id, commands with "go"
// lines kept whole, numbers refused when they are none), compile, delete, the duplicate and the
// missing job, and script output.
#include "job_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvoptions.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// The value of a script's Unicode string expression: N'…' literals (quotes doubled) joined by
// "+" with NCHAR(n).
QString Evaluate(const QString &expression)
{
    // Walks the expression once: an N' literal appends its characters, NCHAR(n) appends code point
    // n, and anything else is skipped; for example N'a' + NCHAR(13) + N'b' gives "a\rb".
    QString value;
    int i = 0;
    const int n = int(expression.size());
    while (i < n) {
        if (expression.mid(i, 2) == "N'") {
            i += 2;
            while (i < n) {
                if (expression[i] == '\'') {
                    // A doubled quote inside a literal is one quote: N'it''s' gives "it's"; a
                    // single quote ends the literal.
                    if (i + 1 < n && expression[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += expression[i++];
            }
        } else if (expression.mid(i, 6) == "NCHAR(") {
            // The number runs from after "NCHAR(" to the next ')'; NCHAR(10) appends a line feed.
            const int close = int(expression.indexOf(')', i));
            value += QChar(expression.mid(i + 6, close - i - 6).toInt());
            i = close + 1;
        } else {
            ++i; // blanks and "+"
        }
    }
    return value;
}

// The batches of a script as the batch execution window cuts them: at lines that read "go".
QStringList Batches(const QStringList &script)
{
    // Starts with one empty batch so lines before the first go land in it.
    QStringList batches{QString()};
    // Joined and split again so an entry holding several lines is cut at its inner lines too.
    for (const QString &line : script.join("\r\n").split(QRegularExpression("\r\n|\r|\n"))) {
        // A go line, in any case and with blanks around it, opens a new batch and belongs to
        // neither.
        if (line.trimmed().compare("go", Qt::CaseInsensitive) == 0)
            batches << QString();
        else
            batches.last() += line + "\r\n";
    }
    // Drops empty batches, so leading, trailing or adjacent go lines add none: "a", "go", "go",
    // "b" gives two batches.
    batches.removeAll(QString());
    return batches;
}

// Holds both an uppercase go line and one with blanks, each of which Batches would cut at, plus
// quotes to be doubled.
const QString GoCommand = "select 1\r\nGO\r\n  go  \r\nselect 'it''s'";

} // namespace

class JobEditorTest : public JobTest
{
protected:
    // The job "Nightly": three steps (the third of another subsystem, with properties the grid
    // does not show) and two shared schedules.
    TfrmObject *OpenNightly(const QList<QVariantList> &schedules = {})
    {
        Start();
        // Step rows read id, name, subsystem, command, database, success action, success step,
        // failure action, failure step, retry attempts and retry interval; the third adds an
        // output file and flags 2.
        JobRules("Nightly", Job("sa", "Database Maintenance", "nightly work", 1, 1),
                 {{1, "Backup", "TSQL", "BACKUP DATABASE x", "master", 3, 0, 2, 0, 0, 0},
                  {2, "Check", "TSQL", GoCommand, "SalesDB", 1, 0, 4, 3, 2, 5},
                  {3, "Report", "CmdExec", "c:\\report.exe", "", 1, 0, 2, 0, 0, 0,
                   "c:\\logs\\report.txt", 2}},
                 schedules.isEmpty()
                     ? QList<QVariantList>{{5, "daily", 1, 4, 1, 1, 0, 0, 0, 20240101, 99991231,
                                            213000, 235959},
                                           {6, "weekly", 1, 8, 42, 8, 2, 0, 1, 20240101,
                                            20241231, 60000, 180000}}
                     : schedules);
        ScriptsSucceed();
        TfrmObject *list = Open();
        // Clears what loading sent, so later Sent() calls hold only the editor's statements.
        server->clearRecorded();
        return list;
    }

    TfrmJob *Nightly()
    {
        // OpenJob gives nullptr when the window is refused; the boxes are printed then.
        TfrmJob *job = OpenJob(OpenNightly(), "Nightly");
        EXPECT_NE(job, nullptr) << Text(boxes);
        return job;
    }

    static QStringList Alter(TfrmJob *job)
    {
        QStringList lines;
        job->MakeAlterScript(lines);
        return lines;
    }

    // The statements of an alter script between its opening and its closing lines.
    static QStringList AlterBody(TfrmJob *job)
    {
        QStringList lines = Alter(job);
        // The body lies between the transaction opening and the commit.
        const int first = int(lines.indexOf(
            "IF @TranCount = 0 BEGIN TRANSACTION ELSE SAVE TRANSACTION JobAlter"));
        const int last = int(lines.indexOf("IF @TranCount = 0 COMMIT TRANSACTION"));
        QStringList body = lines.mid(first + 1, last - first - 1);
        // Error checks follow every statement, so they are removed to leave only the statements.
        body.removeAll("IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback");
        return body;
    }
};

TEST_F(JobEditorTest, LoadsTheJobAndItsGridsAndTheEditingRules)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(Text(job->windowTitle()), Text("JOB - sa.Nightly @ " + Host() + ".SalesDB"));
    EXPECT_EQ(job->cmbCategory->currentText(), "データベースのメンテナンス");
    EXPECT_EQ(job->txtDescription->text(), "nightly work");
    EXPECT_TRUE(job->chkEnabled->isChecked());
    // The start step shows as id:name.
    EXPECT_EQ(job->cmbStartStep->currentText(), "1:Backup");
    EXPECT_FALSE(job->pnlName->isEnabled());
    EXPECT_FALSE(job->actCompile->isEnabled());
    EXPECT_TRUE(job->actRun->isEnabled());
    TdvStringGrid *steps = job->grdStep;
    // Header, three steps and one blank row for a new step.
    ASSERT_EQ(steps->RowCount(), 5);
    EXPECT_EQ(Text(RowText(steps, 2, 1)),
              Text("Check|TSQL|SalesDB||" + GoCommand + "|成功を報告して終了||指定ステップに進む|3|2|5"));
    EXPECT_EQ(RowText(steps, 4), "|||||||||||");
    // Another subsystem's step is read-only, the subsystem never editable, a step column only
    // beside "指定ステップに進む".
    EXPECT_FALSE(job->StepCellEditable(TfrmJob::scName, 3));
    EXPECT_FALSE(job->StepCellEditable(TfrmJob::scSubsystem, 1));
    // Check's success action is 成功を報告して終了, so its success step cell is closed; its failure action
    // 指定ステップに進む opens the failure step cell.
    EXPECT_FALSE(job->StepCellEditable(TfrmJob::scSuccessStep, 2));
    EXPECT_TRUE(job->StepCellEditable(TfrmJob::scFailStep, 2));
    // The blank row after the steps takes a name, which is how a new step starts.
    EXPECT_TRUE(job->StepCellEditable(TfrmJob::scName, 4));

    TdvStringGrid *schedules = job->grdSchedule;
    // Header, two schedules and a blank row.
    ASSERT_EQ(schedules->RowCount(), 4);
    // Dates such as 20240101 and times such as 213000 show as 2024/01/01 and 21:30:00.
    EXPECT_EQ(Text(RowText(schedules, 1)),
              "5|daily|日ごと|1|||||1回のみ|2024/01/01|21:30:00|9999/12/31|23:59:59|1");
    // The weekly row's freq_interval 42 = 2 + 8 + 32 shows as 月, 水, 金, one bit per day with Sunday
    // as bit 0.
    EXPECT_EQ(Text(RowText(schedules, 2)),
              "6|weekly|週ごと|1|||月, 水, 金|2|時間指定|2024/01/01|06:00:00|2024/12/31|18:00:00|1");
    EXPECT_TRUE(job->ScheduleCellEditable(TfrmJob::hcWeekday, 2));
    EXPECT_FALSE(job->ScheduleCellEditable(TfrmJob::hcWeekday, 1));
    EXPECT_FALSE(job->ScheduleCellEditable(TfrmJob::hcEndDate, 1)) << "once a day: no end";
    EXPECT_TRUE(job->ScheduleCellEditable(TfrmJob::hcEndDate, 2));
    EXPECT_TRUE(boxes.isEmpty()) << Text(boxes);
}

TEST_F(JobEditorTest, CreateScriptOfTheLoadedJob)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    QStringList lines;
    job->MakeCreateScript(lines);
    // Default actions are left out: Backup writes its success action 3 but not failure action 2,
    // Check writes failure action 4 but not success action 1; Report's subsystem has its own line;
    // schedules attach by id.
    const QStringList expected = {
        "EXEC msdb.dbo.sp_add_job N'Nightly', 1, N'nightly work', 1, N'Database Maintenance', "
        "NULL, N'sa'",
        "go",
        // master writes no database, retries of 0 nothing.
        "EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'Backup',",
        "    @command            = N'BACKUP DATABASE x',",
        "    @on_success_action  = 3",
        "go",
        // The go lines of the command are no lines of the script.
        "DECLARE @command nvarchar(max)",
        "SET @command = N'select 1' + NCHAR(13) + NCHAR(10) + N'GO' + NCHAR(13) + NCHAR(10) + "
        "N'  go  ' + NCHAR(13) + NCHAR(10) + N'select ''it''''s'''",
        "EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'Check',",
        "    @command            = @command,",
        "    @on_fail_action     = 4,",
        "    @on_fail_step_id    = 3,",
        "    @database_name      = N'SalesDB',",
        "    @retry_attempts     = 2,",
        "    @retry_interval     = 5",
        "go",
        "EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'Report',",
        "@subsystem = N'CmdExec',",
        "    @command            = N'c:\\report.exe',",
        "    @flags              = 2,",
        "    @output_file_name   = N'c:\\logs\\report.txt'",
        "go",
        "EXEC msdb.dbo.sp_attach_schedule NULL, N'Nightly', 5",
        "go",
        "EXEC msdb.dbo.sp_attach_schedule NULL, N'Nightly', 6",
        "go",
        "EXEC msdb.dbo.sp_add_jobserver NULL, N'Nightly', N'(LOCAL)'",
        "go",
    };
    EXPECT_EQ(Text(lines), Text(expected));
    // The text after "SET @command = " (15 characters) evaluates back to the original command, so
    // the NCHAR encoding loses nothing.
    const int set = int(lines.indexOf(QRegularExpression("^SET @command.*")));
    ASSERT_GE(set, 0);
    EXPECT_EQ(Text(Evaluate(lines.at(set).mid(15))), Text(GoCommand));

    // A later start step; "指定ステップに進む" without a step writes no action.
    job->cmbStartStep->showPopup();
    job->cmbStartStep->hidePopup();
    // Index 1 is the second step, so the start step becomes 2.
    job->cmbStartStep->setCurrentIndex(1);
    job->grdStep->SetEditText(TfrmJob::scSuccess, 1, "指定ステップに進む");
    job->grdStep->SetEditText(TfrmJob::scSuccessStep, 1, "3");
    lines.clear();
    job->MakeCreateScript(lines);
    EXPECT_EQ(lines.at(4), "    @on_success_action  = 4,") << Text(lines);
    EXPECT_EQ(lines.at(5), "    @on_success_step_id = 3") << Text(lines);
    // Without a step number both the action and the number are left out, and the command is the
    // step's last line, without a comma.
    job->grdStep->SetEditText(TfrmJob::scSuccessStep, 1, "");
    lines.clear();
    job->MakeCreateScript(lines);
    EXPECT_EQ(lines.at(3), "    @command            = N'BACKUP DATABASE x'") << Text(lines);
    // The start step is set by its own sp_update_job.
    EXPECT_EQ(lines.filter("@start_step_id").value(0),
              "EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @start_step_id = 2");
}

TEST_F(JobEditorTest, AlterUpdatesStepsByIdAndRunsAsOneTransaction)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // Unchanged: the job is updated and its schedules attached again.
    const QString update = "EXEC @ReturnCode = msdb.dbo.sp_update_job NULL, N'Nightly', NULL, 1, "
                           "N'nightly work', 1, N'Database Maintenance', N'sa'";
    const QStringList attach = {"EXEC @ReturnCode = msdb.dbo.sp_attach_schedule NULL, N'Nightly', 5",
                                "EXEC @ReturnCode = msdb.dbo.sp_attach_schedule NULL, N'Nightly', 6"};
    EXPECT_EQ(Text(AlterBody(job)), Text(QStringList{update} + attach));
    const QStringList whole = Alter(job);
    EXPECT_EQ(whole.first(), "DECLARE @ReturnCode int, @TranCount int");
    EXPECT_EQ(whole.last(), "go");
    // The whole alter has one go, at its end, so it runs as one batch and the transaction covers
    // every statement.
    EXPECT_EQ(whole.filter(QRegularExpression("^go$", QRegularExpression::CaseInsensitiveOption))
                  .size(),
              1);

    // A changed retry count updates that step alone; the grid's other values and what it does
    // not show stay.
    job->grdStep->SetEditText(TfrmJob::scRetryAttempts, 1, "3");
    EXPECT_TRUE(job->Changed());
    EXPECT_EQ(Text(AlterBody(job)),
              Text(QStringList{"EXEC @ReturnCode = msdb.dbo.sp_update_jobstep @job_name = "
                               "N'Nightly', @step_id = 1,",
                               "    @retry_attempts     = 3",
                               update} + attach));

    // The command with go lines is set into a variable declared once for the batch.
    job->grdStep->SetEditText(TfrmJob::scCommand, 1, "print 1\r\ngo\r\nprint 2");
    QStringList lines = Alter(job);
    // Declared once for the batch; T-SQL refuses a second declaration of one variable in a single
    // batch.
    EXPECT_EQ(lines.filter("DECLARE @command nvarchar(max)").size(), 1);
    const QString set = lines.filter(QRegularExpression("^SET @command = ")).value(0);
    EXPECT_EQ(Text(Evaluate(set.mid(15))), "print 1\r\ngo\r\nprint 2");
    // No cut is found: the command's go line lives only inside the NCHAR-joined literal.
    EXPECT_EQ(Batches(lines).size(), 1) << Text(lines);
}

TEST_F(JobEditorTest, AlterDeletesAddsAndMovesSteps)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // The step statements, everything before the job update.
    const auto body = [&] {
        QStringList lines = AlterBody(job);
        return lines.mid(0, lines.indexOf(QRegularExpression(".*sp_update_job .*")));
    };
    // Deleting the second step and adding one at the end.
    job->grdStep->FocusCell(TfrmJob::scName, 2);
    // Deletes Check; the rows below move up and are renumbered, so Report now shows 2.
    job->btnColDeleteClick();
    ASSERT_EQ(job->grdStep->RowCount(), 4);
    EXPECT_EQ(job->grdStep->Cells(TfrmJob::scNumber, 2), "2");
    // A name typed into the blank row makes a TSQL step and opens a new blank row after it.
    job->grdStep->SetEditText(TfrmJob::scName, 3, "Mail");
    EXPECT_EQ(job->grdStep->Cells(TfrmJob::scSubsystem, 3), "TSQL");
    EXPECT_EQ(job->grdStep->RowCount(), 5) << "a blank row follows the new step";
    job->grdStep->SetEditText(TfrmJob::scCommand, 3, "EXEC dbo.mail");
    // Check is deleted by its loaded id, 2, and Mail is added at id 3.
    EXPECT_EQ(Text(body()),
              Text(QStringList{"EXEC @ReturnCode = msdb.dbo.sp_delete_jobstep NULL, N'Nightly', 2",
                               "EXEC @ReturnCode = msdb.dbo.sp_add_jobstep @job_name = N'Nightly', "
                               "@step_id = 3, @step_name = N'Mail',",
                               "    @command            = N'EXEC dbo.mail'"}));

    // Moving the third step to the top: it is added again there with what the grid does not
    // show; the two others stay where they are.
    TfrmJob *moved = job;
    // After the delete, row 2 holds Report, loaded as step 3.
    moved->grdStep->FocusCell(TfrmJob::scName, 2);
    moved->btnUPClick();
    EXPECT_EQ(moved->grdStep->Cells(TfrmJob::scName, 1), "Report");
    EXPECT_EQ(moved->grdStep->Row(), 1);
    // Deletes run from the highest loaded id down, 3 then 2; Report is re-added at id 1 with its
    // flags and output file, and Mail at 3; Backup gets no statement.
    EXPECT_EQ(Text(body()),
              Text(QStringList{
                  "EXEC @ReturnCode = msdb.dbo.sp_delete_jobstep NULL, N'Nightly', 3",
                  "EXEC @ReturnCode = msdb.dbo.sp_delete_jobstep NULL, N'Nightly', 2",
                  "EXEC @ReturnCode = msdb.dbo.sp_add_jobstep @job_name = N'Nightly', "
                  "@step_id = 1, @step_name = N'Report',",
                  "@subsystem = N'CmdExec',", "    @command            = N'c:\\report.exe',",
                  "    @flags              = 2,",
                  "    @output_file_name   = N'c:\\logs\\report.txt'",
                  "EXEC @ReturnCode = msdb.dbo.sp_add_jobstep @job_name = N'Nightly', "
                  "@step_id = 3, @step_name = N'Mail',",
                  "    @command            = N'EXEC dbo.mail'"}));
}

TEST_F(JobEditorTest, AlterWritesTheGoToStepNumbersOnceEveryStepStands)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // A step inserted before the second one ("Check", on failure to step 3): the new step is
    // added, and the failure action with its step number is written again at the end.
    job->grdStep->FocusCell(TfrmJob::scName, 2);
    // A row is inserted before Check, which moves to row 3; the new row is named Mail.
    job->btnColInsertClick();
    job->grdStep->SetEditText(TfrmJob::scName, 2, "Mail");
    QStringList body = AlterBody(job);
    body = body.mid(0, body.indexOf(QRegularExpression(".*sp_update_job .*")));
    ASSERT_GE(body.size(), 3) << Text(body);
    // Check now stands at id 3, and its failure go-to, still the grid's 3, is written last, after
    // Mail is added at id 2.
    EXPECT_EQ(Text(body.mid(body.size() - 3)),
              Text(QStringList{"EXEC @ReturnCode = msdb.dbo.sp_update_jobstep @job_name = "
                               "N'Nightly', @step_id = 3,",
                               "    @on_fail_action     = 4,", "    @on_fail_step_id    = 3"}));
    // Four lines: Mail's one-line add, which has no command, and the three of the update.
    EXPECT_EQ(body.size(), 4) << Text(body);
    EXPECT_EQ(body.filter("@step_id = 2, @step_name = N'Mail'").size(), 1) << Text(body);
}

TEST_F(JobEditorTest, SchedulesDetachedOrDeletedByServerVersion)
{
    const QList<QVariantList> three = {
        {5, "daily", 1, 4, 1, 1, 0, 0, 0, 20240101, 99991231, 213000, 235959},
        {6, "weekly", 1, 8, 42, 1, 0, 0, 1, 20240101, 99991231, 60000, 235959},
        {7, "monthly", 1, 16, 15, 1, 0, 0, 1, 20240101, 99991231, 60000, 235959}};
    TfrmJob *job = OpenJob(OpenNightly(three), "Nightly");
    ASSERT_NE(job, nullptr);
    // Row 3 is the monthly schedule, id 7.
    job->grdSchedule->FocusCell(TfrmJob::hcName, 3);
    job->btnDelScheduleClick();
    QStringList body = AlterBody(job);
    // After the job update at index 0, a version 9 server detaches the removed schedule by id, 7,
    // with NULL and 0, and attaches the other two again.
    EXPECT_EQ(Text(body.mid(1)),
              Text(QStringList{"EXEC @ReturnCode = msdb.dbo.sp_detach_schedule NULL, N'Nightly', "
                               "7, NULL, 0",
                               "EXEC @ReturnCode = msdb.dbo.sp_attach_schedule NULL, N'Nightly', 5",
                               "EXEC @ReturnCode = msdb.dbo.sp_attach_schedule NULL, N'Nightly', "
                               "6"}));

    // Turned weekly, a schedule shows Sunday and is updated with it.
    job->grdSchedule->SetEditText(TfrmJob::hcType, 1, "週ごと");
    EXPECT_EQ(job->grdSchedule->Cells(TfrmJob::hcWeekday, 1), "日");
    body = AlterBody(job);
    const int update = int(body.indexOf(QRegularExpression(".*sp_update_schedule.*")));
    ASSERT_GE(update, 0) << Text(body);
    EXPECT_EQ(body.at(update), "EXEC @ReturnCode = msdb.dbo.sp_update_schedule @schedule_id = 5, "
                               "@new_name = N'daily', @enabled = 1, @freq_type = 8,");
    EXPECT_EQ(body.at(update + 1), "    @freq_interval          = 1,");
}

TEST_F(JobEditorTest, OlderServersDeleteEveryScheduleAndAddTheRowsAgain)
{
    config.version = "8.00.2039";
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // On version 8 the schedule id cell is closed.
    EXPECT_FALSE(job->ScheduleCellEditable(TfrmJob::hcId, 1));
    const QStringList body = AlterBody(job);
    // Every schedule is deleted by name, then each row is added again with sp_add_jobschedule.
    EXPECT_EQ(body.at(1), "EXEC @ReturnCode = msdb.dbo.sp_delete_jobschedule NULL, N'Nightly', "
                          "N'daily'");
    EXPECT_EQ(body.at(2), "EXEC @ReturnCode = msdb.dbo.sp_delete_jobschedule NULL, N'Nightly', "
                          "N'weekly'");
    EXPECT_EQ(body.at(3), "EXEC @ReturnCode = msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', "
                          "@name = N'daily', @enabled = 1, @freq_type = 4,");
    // No command has a go line yet, so no variable is declared.
    EXPECT_EQ(Alter(job).filter("DECLARE @command").size(), 0);
    job->grdStep->SetEditText(TfrmJob::scCommand, 1, "a\r\ngo\r\nb");
    // With a go line, version 8 declares nvarchar(4000) instead of nvarchar(max).
    EXPECT_EQ(Alter(job).filter("DECLARE @command nvarchar(4000)").size(), 1);
    QStringList drop;
    job->MakeDropScript(drop);
    // Version 8's drop names the job without @delete_unused_schedule.
    EXPECT_EQ(drop.first(), "EXEC msdb.dbo.sp_delete_job @job_name = N'Nightly'");
}

TEST_F(JobEditorTest, CompileRunsTheAlterAndReloads)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // Clearing the description marks the job changed, which enables Compile and disables Run.
    job->txtDescription->setText("");
    EXPECT_TRUE(job->Changed());
    EXPECT_TRUE(job->actCompile->isEnabled());
    EXPECT_FALSE(job->actRun->isEnabled());
    server->clearRecorded();
    job->actCompile->trigger();
    // The alter goes out as a single statement starting with its DECLARE.
    const QStringList sent = Sent("^DECLARE @ReturnCode");
    ASSERT_EQ(sent.size(), 1) << Text(boxes);
    // A cleared description is sent as an empty text, not left as it was.
    EXPECT_TRUE(sent.first().contains("sp_update_job NULL, N'Nightly', NULL, 1, N'', 1, "))
        << Text(sent.first());
    // After compiling, the job is read again from the server: unchanged, steps requested again,
    // and the description back to the server's "nightly work".
    EXPECT_FALSE(job->Changed());
    EXPECT_EQ(Sent("sp_help_jobstep NULL, N'Nightly'$").size(), 1) << "reloaded";
    EXPECT_EQ(job->txtDescription->text(), "nightly work");
}

TEST_F(JobEditorTest, NumbersThatAreNoneAreRefusedBeforeAnythingRuns)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    const struct
    {
        TdvStringGrid *grid;
        int col;
        const char *text;
        const char *message;
    } cases[] = {
        {job->grdStep, TfrmJob::scRetryAttempts, "3; shutdown", "「再試行回数」には数値を入力して下さい。"},
        {job->grdStep, TfrmJob::scFailStep, "x", "「ステップ指定」には数値を入力して下さい。"},
        {job->grdSchedule, TfrmJob::hcInterval, "毎日", "「間隔」には数値を入力して下さい。"},
        {job->grdSchedule, TfrmJob::hcStartTime, "9時", "「開始時間」には時刻(hh:mm:ss)を入力して下さい。"},
    };
    for (const auto &c : cases) {
        const QString before = c.grid->Cells(c.col, 2);
        // Each case writes a value that is not a number, or not a time, into row 2.
        c.grid->SetEditText(c.col, 2, c.text);
        boxes.clear();
        server->clearRecorded();
        // Compile refuses with EAbort and its message before anything is sent.
        EXPECT_THROW(job->Compile(nullptr), EAbort) << c.text;
        EXPECT_EQ(Text(boxes), Text(QStringList{c.message}));
        EXPECT_TRUE(Sent().isEmpty()) << c.text;
        // Focus moves to the cell with the bad value.
        EXPECT_EQ(c.grid->Col(), c.col);
        EXPECT_EQ(c.grid->Row(), 2);
        EXPECT_TRUE(job->Changed());
        // The edit stays, and the earlier value is put back for the next case.
        c.grid->SetEditText(c.col, 2, before);
    }
}

TEST_F(JobEditorTest, TheEditingRulesOfTheGridsAndTheChecks)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // Clearing a value is an edit.
    job->grdStep->SetEditText(TfrmJob::scRetryInterval, 2, "");
    EXPECT_TRUE(job->Changed());
    // A step with text and no name is refused.
    job->grdStep->SetEditText(TfrmJob::scName, 1, "");
    boxes.clear();
    EXPECT_THROW(job->Compile(nullptr), EAbort);
    EXPECT_EQ(Text(boxes), "ステップ名を入力して下さい。");
    job->grdStep->SetEditText(TfrmJob::scName, 1, "Backup");
    // A category of blanks counts as none.
    job->cmbCategory->SetText("  ");
    boxes.clear();
    EXPECT_THROW(job->Compile(nullptr), EAbort);
    EXPECT_EQ(Text(boxes), "カテゴリ名を入力して下さい。");

    // The weekday dialog: the ticked days, or a refusal of none.
    bool none = false;
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        if (call.Checks) {
            for (int day = 0; day < call.Checks->size(); ++day)
                *call.Checks->at(day).Checked = !none && (day == 1 || day == 6);
            return IDOK;
        }
        return IDOK;
    });
    job->EditWeekdays(2);
    EXPECT_EQ(job->grdSchedule->Cells(TfrmJob::hcWeekday, 2), "月, 土");
    EXPECT_EQ(job->grdSchedule->Objects(TfrmJob::hcWeekday, 2).toInt(), 66);
    EXPECT_TRUE(AlterBody(job).contains("    @freq_interval          = 66,"))
        << "the changed days are saved";
    // With every day unticked the dialog refuses, and the cell keeps 月, 土.
    none = true;
    boxes.clear();
    job->EditWeekdays(2);
    EXPECT_EQ(Text(boxes.last()), "曜日はどれか一日を必ず選択してください");
    EXPECT_EQ(job->grdSchedule->Cells(TfrmJob::hcWeekday, 2), "月, 土");

    // The step editor's OK turns a go line into "go ".
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto *memo = dialog.findChild<TdvMemo *>("txtComment");
        memo->setText(memo->text() + "\r\nGO\r\nprint 2");
        return int(QDialog::Accepted);
    });
    job->grdStep->FocusCell(TfrmJob::scCommand, 1);
    job->grdStepEditButtonClick();
    // The typed GO becomes lowercase "go" with a trailing blank; the lines around it are kept.
    EXPECT_EQ(Text(job->grdStep->Cells(TfrmJob::scCommand, 1)),
              "BACKUP DATABASE x\r\ngo \r\nprint 2");
}

TEST_F(JobEditorTest, NewJobIsCreatedAndBecomesTheJobsWindow)
{
    TfrmObject *list = OpenNightly();
    // Rules for Fresh are added so the reload after creation finds the job.
    JobRules("Fresh", Job("sa", "[Uncategorized (Local)]", "", 1, 1), {{1, "one", "TSQL", "print 1"}},
             {});
    // An empty name opens the editor for a new job.
    TfrmJob *job = OpenJob(list, QString());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->windowTitle(), "JOB - 新規");
    // While the job is new, tab 1 is hidden, Delete is disabled and the login starts at sa.
    EXPECT_FALSE(job->pagObject->isTabVisible(1));
    EXPECT_FALSE(job->actDelete->isEnabled());
    EXPECT_EQ(job->cmbLogin->currentText(), "sa");
    job->txtName->setText("Fresh");
    // The Japanese category label is written with its English name in the script.
    job->cmbCategory->SetText("[未カテゴリ化 (ローカル)]");
    job->grdStep->SetEditText(TfrmJob::scName, 1, "one");
    job->grdStep->SetEditText(TfrmJob::scCommand, 1, "print 1");
    server->clearRecorded();
    job->Compile(nullptr);
    // Creation sends sp_add_job, the step and sp_add_jobserver; the empty description goes as NULL
    // here, not the N'' an alter sends.
    EXPECT_EQ(Text(Sent("^EXEC msdb\\.dbo\\.sp_add_job(step|server)? ")),
              Text(QStringList{"EXEC msdb.dbo.sp_add_job N'Fresh', 1, NULL, 1, "
                               "N'[Uncategorized (Local)]', NULL, N'sa'",
                               "EXEC msdb.dbo.sp_add_jobstep @job_name = N'Fresh', @step_name = "
                               "N'one',\r\n    @command            = N'print 1'",
                               "EXEC msdb.dbo.sp_add_jobserver NULL, N'Fresh', N'(LOCAL)'"}));
    // Once created, the window becomes the job's own: title, tab 1 and Run.
    EXPECT_FALSE(job->IsNew());
    EXPECT_EQ(Text(job->windowTitle()), Text("JOB - sa.Fresh @ " + Host() + ".SalesDB"));
    EXPECT_TRUE(job->pagObject->isTabVisible(1));
    EXPECT_TRUE(job->actRun->isEnabled());
}

TEST_F(JobEditorTest, OneWindowPerJobAndNoneForAMissingJob)
{
    TfrmObject *list = OpenNightly();
    TfrmJob *job = OpenJob(list, "Nightly");
    ASSERT_NE(job, nullptr);
    const int windows = frmMain->MdiChildren().size();
    // A second open of the same job is refused and the existing window becomes active.
    EXPECT_EQ(OpenJob(list, "Nightly"), nullptr);
    EXPECT_EQ(frmMain->MdiChildren().size(), windows);
    EXPECT_EQ(frmMain->ActiveMdiChild(), job);

    // A job lookup with no rows makes loading fail with a message and no window.
    sample::ResultSet none = Job("", "", "", 0, 0);
    none.rows.clear();
    server->addRule(Rows("FROM msdb\\.dbo\\.sysjobs AS jobs ", none));
    boxes.clear();
    EXPECT_EQ(OpenJob(list, "Gone"), nullptr);
    EXPECT_EQ(Text(boxes), "定義情報を読み込めませんでした。");
    EXPECT_EQ(frmMain->MdiChildren().size(), windows);
    // Script mode shows nothing and writes nothing.
    boxes.clear();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Script output for the missing job writes nothing and shows no box.
    list->WriteObjectScript(97, QString(), false, QString(), QString(), &buffer, "Gone", QString());
    EXPECT_TRUE(buffer.data().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(JobEditorTest, ScriptOutputWritesTheDropAndTheCreateScript)
{
    TfrmObject *list = OpenNightly();
    // Turned on for this write only, then reset.
    ScriptOption.Drop = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list->WriteObjectScript(97, QString(), true, QString(), QString(), &buffer, "Nightly",
                            QString());
    ScriptOption.Drop = false;
    const QStringList lines = QString::fromUtf8(buffer.data()).split("\r\n");
    ASSERT_GE(lines.size(), 4);
    // The drop written in script output keeps unused schedules with @delete_unused_schedule = 0,
    // unlike the editor's drop.
    EXPECT_EQ(lines.at(0),
              "EXEC msdb.dbo.sp_delete_job @job_name = N'Nightly', @delete_unused_schedule = 0");
    EXPECT_EQ(lines.at(1), "go");
    EXPECT_EQ(lines.at(2).left(40), "EXEC msdb.dbo.sp_add_job N'Nightly', 1, ");
    // A command's go lines stay inside its statement in the written file too.
    EXPECT_EQ(Batches(lines).filter("select 1").size(), 1);
    // Every line that would read as go is exactly "go", so none comes from a command.
    EXPECT_EQ(lines.filter(QRegularExpression("^\\s*go\\s*$", QRegularExpression::CaseInsensitiveOption))
                  .size(),
              lines.filter(QRegularExpression("^go$")).size());
    // Script output opens no editor window that stays.
    EXPECT_EQ(frmMain->MdiChildren().size(), 1) << "no window stays";
}

TEST_F(JobEditorTest, ScriptOutputKeepsEveryLineOfACommand)
{
    // Empty lines and repeated "use" lines of commands are no lines of the written script:
    // neither the option that drops empty lines nor the purge of repeated "use" lines reaches
    // them.
    const QString first = "USE SalesDB\r\nselect 1\r\n\r\nselect 2";
    const QString second = "USE SalesDB\r\n  \r\nprint 3";
    Start();
    JobRules("Twice", Job("sa", "Database Maintenance", "", 1, 1),
             {{1, "one", "TSQL", first}, {2, "two", "TSQL", second}}, {});
    TfrmObject *list = Open();
    const bool nullLine = ScriptOption.NullLine;
    // NullLine is turned on for the write and restored after it.
    ScriptOption.NullLine = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list->WriteObjectScript(97, QString(), false, QString(), QString(), &buffer, "Twice",
                            QString());
    ScriptOption.NullLine = nullLine;
    // The expression runs from "SET @command = " to the procedure call.
    QStringList sets;
    // A lazy capture, with multiline and dot-all set, stops at the first line starting "EXEC msdb"
    // after each SET.
    const QRegularExpression set("^SET @command = (.*?)\r\nEXEC msdb",
                                 QRegularExpression::MultilineOption
                                     | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = set.globalMatch(QString::fromUtf8(buffer.data())); it.hasNext();)
        sets << it.next().captured(1);
    ASSERT_EQ(sets.size(), 2) << buffer.data().toStdString();
    EXPECT_EQ(Text(Evaluate(sets.at(0))), Text(first));
    EXPECT_EQ(Text(Evaluate(sets.at(1))), Text(second));
}

TEST_F(JobEditorTest, DeleteAndRunFromTheEditor)
{
    TfrmJob *job = Nightly();
    ASSERT_NE(job, nullptr);
    // No leaves the job: nothing is sent.
    answer = IDNO;
    job->actDeleteExecute();
    EXPECT_TRUE(Sent("sp_delete_job").isEmpty());
    answer = IDYES;
    boxes.clear();
    // Yes deletes the job, reports it and closes the window.
    job->actDeleteExecute();
    ProcessDeletes();
    EXPECT_EQ(Text(Sent("sp_delete_job")), "EXEC msdb.dbo.sp_delete_job NULL, N'Nightly'");
    EXPECT_EQ(Text(boxes), Text(QStringList{"ジョブを削除しますか？", "ジョブが削除されました。"}));
    EXPECT_EQ(frmMain->MdiChildren().size(), 1) << "the window closed";
}
