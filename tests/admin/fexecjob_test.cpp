// The job run monitor against a server whose history grows with every poll: the Agent check,
// the start step, the server's clock as the start, the end after a row and the idle status,
// the log lines, a second run, a failing start and the close question.
#include "job_fixture.h"

#include "controls/dvmemo.h"

#include <QComboBox>
#include <QTimer>
#include <QToolButton>

namespace {

// The job's id, the first column of the sysjobs row the job lookup returns.
const QString JobId = QStringLiteral("6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51");

// Builds a result set of the given number of unnamed nvarchar(128) columns in which every value is
// a string.
sample::ResultSet TextRows(const QList<QStringList> &rows, int columns)
{
    sample::ResultSet set;
    for (int col = 0; col < columns; ++col)
        set.columns << sample::Column{QString(), "nvarchar(128)"};
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &text : row)
            values << text;
        set.rows << values;
    }
    return set;
}

// History rows: instance_id, step_name, message, run_status, run_date, run_time, run_duration.
sample::ResultSet History(const QList<QVariantList> &rows)
{
    // Unlike TextRows, the history columns carry names and int types, so the monitor reads numbers
    // from run_status, run_date, run_time and run_duration.
    sample::ResultSet set;
    set.columns = {{"instance_id", "int"}, {"step_name", "sysname"},
                   {"message", "nvarchar(4000)"}, {"run_status", "int"},
                   {"run_date", "int"},    {"run_time", "int"},
                   {"run_duration", "int"}};
    set.rows = rows;
    return set;
}

// sp_help_job's job row: current_execution_status is column 25.
sample::ResultSet JobStatus(int status)
{
    // Thirty columns of "0" apart from column 25, so the status is the only value that varies.
    QStringList row;
    for (int col = 0; col < 30; ++col)
        row << (col == 25 ? QString::number(status) : QStringLiteral("0"));
    return TextRows({row}, 30);
}

// One answer per result set, in order: the first matching query gets the first set, the next query
// the second, and so on.
sample::Rule Sequence(const QString &pattern, const QList<sample::ResultSet> &sets)
{
    sample::Rule rule;
    rule.pattern = pattern;
    for (const sample::ResultSet &set : sets) {
        sample::Answer answer;
        answer.resultSets = {set};
        rule.answers << answer;
    }
    return rule;
}

// One answer carrying only an error message, number 14262 with severity 16, and no rows, so the
// matching statement fails with that text.
sample::Rule Failure(const QString &pattern, const QString &text)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    sample::Message message;
    message.number = 14262;
    message.severity = 16;
    message.text = text;
    answer.messages = {message};
    rule.answers = {answer};
    return rule;
}

} // namespace

class JobMonitorTest : public JobTest
{
protected:
    // The job "Nightly" (start step "Check"), the Agent in the given state, the server's clock
    // at 2024/04/15 10:30:05 and a history that gains a row with each poll: none, "Backup"
    // succeeded while the job still runs, "Check" cancelled with the job idle.
    TfrmObject *Prepare(const QString &agentState = QStringLiteral("Running."))
    {
        // The rules below answer every query the monitor sends, from the job lookup to the polls.
        Start();
        server->addRule(fixture::Answer("^select \\* from msdb\\.dbo\\.sysjobs where name = "
                                        "N'Nightly'$",
                                        {TextRows({{JobId, "0", "Nightly"}}, 3)}));
        server->addRule(fixture::Answer("^exec master\\.dbo\\.xp_servicecontrol 'QUERYSTATE', "
                                        "'SQLServerAgent'$",
                                        {TextRows({{agentState}}, 1)}));
        // Two steps; the second column marks Check as the start step, which the monitor
        // preselects.
        server->addRule(fixture::Answer("from msdb\\.dbo\\.sysjobsteps js .*where job\\.job_id = ",
                                        {TextRows({{"Backup", "0"}, {"Check", "1"}}, 2)}));
        // The server clock reply: the date as yyyymmdd and the time with milliseconds; the start
        // filter keeps 103005 from 10:30:05:123.
        server->addRule(fixture::Answer("^select CONVERT\\(varchar\\(20\\), getdate\\(\\), 112\\)",
                                        {TextRows({{"20240415", "10:30:05:123"}}, 2)}));
        // The first history query is sent at start and sees nothing; the second poll sees the
        // Backup row, the third the Check row.
        server->addRule(Sequence(
            "from msdb\\.dbo\\.sysjobhistory where ",
            {History({}),
             History({{11, "Backup", "Backup done.", 1, 20240415, 103007, 2}}),
             History({{12, "Check", "Cancelled by the user.", 3, 20240415, 103009, 105}}),
             History({})}));
        // Statuses answer the same queries in order: 4 at start, 1 at the second poll, 4 at the
        // third; the first 4 does not end the run because no history row has come yet.
        server->addRule(Sequence("^exec msdb\\.dbo\\.sp_help_job  @job_aspect = N'JOB'",
                                 {JobStatus(4), JobStatus(1), JobStatus(4)}));
        // Added only when startFails is set, ahead of the rule that answers start and stop with
        // success.
        if (startFails)
            server->addRule(Failure("^EXEC msdb\\.dbo\\.sp_start_job ",
                                    "SQLServerAgent Error: Request to run job Nightly refused."));
        server->addRule(fixture::Done("^EXEC msdb\\.dbo\\.sp_(start|stop)_job "));
        TfrmObject *list = Open();
        // Clears what opening the list sent, so Sent() holds only the monitor's statements.
        server->clearRecorded();
        return list;
    }

    static TfrmExecJOB *Monitor(TfrmObject *list)
    {
        // Create throws EAbort when it refuses to open a window, as for a stopped Agent or a job
        // whose monitor is already open; that becomes nullptr.
        try {
            return TfrmExecJOB::Create(list, "Nightly");
        } catch (const EAbort &) {
            return nullptr;
        }
    }

    bool startFails = false;

    // Starts the run; the test drives the polls itself.
    static void Run(TfrmExecJOB *monitor)
    {
        // An hour-long interval keeps the timer from firing on its own, so each tmrEXECTimer call
        // below is exactly one poll.
        monitor->tmrEXEC->setInterval(3600000);
        try {
            // EAbort from a refused start is swallowed so the state left behind can be checked.
            monitor->btnExecClick();
        } catch (const EAbort &) {
        }
    }
};

TEST_F(JobMonitorTest, AStoppedAgentOpensNoWindow)
{
    TfrmObject *list = Prepare("Stopped.");
    const int windows = int(frmMain->MdiChildren().size());
    // Create is refused before any window exists, after a box giving the reason.
    EXPECT_EQ(Monitor(list), nullptr);
    EXPECT_EQ(Text(boxes), "SQL Server Agentサービスが起動されていないため、\r\n"
                           "ジョブを実行することができません。");
    EXPECT_EQ(frmMain->MdiChildren().size(), windows);
}

TEST_F(JobMonitorTest, FollowsTheRunUntilTheAgentReportsTheJobIdle)
{
    TfrmExecJOB *monitor = Monitor(Prepare());
    ASSERT_NE(monitor, nullptr) << Text(boxes);
    EXPECT_EQ(Text(monitor->windowTitle()), Text("ジョブ実行 - Nightly @ " + Host() + ".SalesDB"));
    EXPECT_EQ(monitor->cmbstep->currentText(), "Check") << "the job's start step";
    // Create on the monitor's own browser is refused because this job already has a monitor.
    EXPECT_EQ(Monitor(monitor->Browser()), nullptr) << "one monitor per job";

    Run(monitor);
    // The start step left selected is passed; the server's clock marks the start.
    EXPECT_EQ(Text(Sent("sp_start_job")),
              "EXEC msdb.dbo.sp_start_job N'Nightly', @step_name = N'Check'");
    // The first history query, sent at start: instance_id > -1 takes any row, and the date and
    // time bounds come from the server's clock.
    const QString poll = Sent("sysjobhistory").value(0);
    EXPECT_TRUE(poll.contains(QRegularExpression("instance_id > -1 and .*run_date > 20240415.*"
                                                 "run_time >= 103005")))
        << Text(poll);
    // Idle before the first row: the monitor keeps following.
    EXPECT_TRUE(monitor->tmrEXEC->isActive());
    // Run stays disabled while the run is followed; the log starts empty.
    EXPECT_FALSE(monitor->btnExec->isEnabled());
    EXPECT_TRUE(monitor->txtLog->text().isEmpty());

    // Second poll: the Backup row arrives and status 1 keeps the timer running.
    monitor->tmrEXECTimer();
    EXPECT_TRUE(monitor->tmrEXEC->isActive()) << "still running";
    // Third poll: the Check row arrives with status 4, so the run ends, Run is enabled again and
    // the end message shows.
    monitor->tmrEXECTimer();
    EXPECT_FALSE(monitor->tmrEXEC->isActive());
    EXPECT_TRUE(monitor->btnExec->isEnabled());
    EXPECT_EQ(boxes.last(), "実行を終了しました。");
    // Each row gives a block: run_date and run_time as a timestamp, run_duration in HHMMSS form (2
    // becomes 00:00:02, 105 becomes 00:01:05), the step, the status text and the message, with a
    // blank line between rows.
    EXPECT_EQ(Text(monitor->txtLog->text().split(QRegularExpression("\r\n|\n"))),
              Text(QStringList{"2024/04/15 10:30:07 (00:00:02 経過)", "実行ステップ : Backup",
                               "状態 : 成功", "Backup done.", "",
                               "2024/04/15 10:30:09 (00:01:05 経過)", "実行ステップ : Check",
                               "状態 : キャンセル", "Cancelled by the user."}));
    // The highest instance_id seen is kept for the next run's filter.
    EXPECT_EQ(monitor->LastInstanceId, 12);

    // A second run empties the log and asks only for rows after those written.
    server->clearRecorded();
    // Index 0 is Backup, so the start request names that step.
    monitor->cmbstep->setCurrentIndex(0);
    Run(monitor);
    EXPECT_EQ(Text(Sent("sp_start_job")),
              "EXEC msdb.dbo.sp_start_job N'Nightly', @step_name = N'Backup'");
    // Only rows after instance 12 are asked for, so the first run's rows are not read again.
    EXPECT_TRUE(Sent("sysjobhistory").value(0).contains("instance_id > 12 and"));
    EXPECT_TRUE(monitor->txtLog->text().isEmpty());
}

TEST_F(JobMonitorTest, StatusTexts)
{
    // Status values 0 to 4 map by index to these texts.
    const QStringList texts = {"失敗", "成功", "再試行", "キャンセル", "実行中"};
    for (int status = 0; status < texts.size(); ++status)
        EXPECT_EQ(TfrmExecJOB::RunStatusText(status), texts.at(status));
    // Any other value falls back to a text carrying the number.
    EXPECT_EQ(TfrmExecJOB::RunStatusText(7), "不明(7)");
}

TEST_F(JobMonitorTest, AFailingStartChangesNothing)
{
    // Set before Prepare so the failing start rule is added.
    startFails = true;
    TfrmExecJOB *monitor = Monitor(Prepare());
    ASSERT_NE(monitor, nullptr) << Text(boxes);
    // A marker in the log shows that a failed start does not clear it.
    monitor->txtLog->setText("kept");
    boxes.clear();
    Run(monitor);
    // Only the server's error text is shown.
    EXPECT_EQ(Text(boxes), "SQLServerAgent Error: Request to run job Nightly refused.");
    EXPECT_FALSE(monitor->tmrEXEC->isActive());
    EXPECT_TRUE(monitor->btnExec->isEnabled());
    EXPECT_EQ(monitor->txtLog->text(), "kept");
    // No history is polled because the run never started.
    EXPECT_TRUE(Sent("sysjobhistory").isEmpty());
}

TEST_F(JobMonitorTest, ClosingDuringARunAsksEveryTime)
{
    TfrmObject *list = Prepare();
    TfrmExecJOB *monitor = Monitor(list);
    ASSERT_NE(monitor, nullptr) << Text(boxes);
    Run(monitor);
    // Counted with this monitor open, so the closes below compare against it.
    const int windows = int(frmMain->MdiChildren().size());
    // Cancel keeps the window and the run, and the question comes again.
    answer = IDCANCEL;
    boxes.clear();
    monitor->btnExitClick();
    ProcessDeletes();
    ASSERT_EQ(frmMain->MdiChildren().size(), windows);
    EXPECT_TRUE(monitor->tmrEXEC->isActive());
    boxes.clear();
    monitor->btnExitClick();
    ProcessDeletes();
    // The second click asks again; the box's text begins with the interrupt question.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("実行を中断しますか？"));
    // Yes stops the job and closes.
    answer = IDYES;
    boxes.clear();
    monitor->btnExitClick();
    ProcessDeletes();
    // Yes sends sp_stop_job for the job, shows the end message and closes the window.
    EXPECT_EQ(Text(Sent("sp_stop_job")), "EXEC msdb.dbo.sp_stop_job N'Nightly'");
    EXPECT_EQ(boxes.last(), "実行を中断しました。");
    EXPECT_EQ(frmMain->MdiChildren().size(), windows - 1);

    // No closes and leaves the job running.
    monitor = Monitor(list);
    ASSERT_NE(monitor, nullptr) << Text(boxes);
    Run(monitor);
    server->clearRecorded();
    // No closes the window but sends no stop, so the job keeps running on the server.
    answer = IDNO;
    monitor->btnExitClick();
    ProcessDeletes();
    EXPECT_TRUE(Sent("sp_stop_job").isEmpty());
    // The first monitor was closed by Yes and this one by No, so the count is one below the one
    // taken with the first open.
    EXPECT_EQ(frmMain->MdiChildren().size(), windows - 1);
}

TEST_F(JobMonitorTest, AnIdleMonitorClosesWithoutAQuestion)
{
    TfrmExecJOB *monitor = Monitor(Prepare());
    ASSERT_NE(monitor, nullptr) << Text(boxes);
    const int windows = int(frmMain->MdiChildren().size());
    boxes.clear();
    // With no run started, closing shows no box.
    monitor->btnExitClick();
    ProcessDeletes();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(frmMain->MdiChildren().size(), windows - 1);
}
