// The schedule editor: loading a shared schedule and its jobs, the create batch with the new id
// and the window bound to it, alter with the changed job ticks, the relative days, the once and
// daily end rules, the older servers' one job and rename, delete and the script.
#include "chores_fixture.h"

#include "admin/fjobschedule.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

// Fixture for the schedule editor tests. It opens an object browser at a chosen server version and
// builds Tfrmjobschedule forms against the sample server's answers. Later checks compare generated
// scripts with the statements that were sent.
class ScheduleEditorTest : public ChoresTest
{
protected:
    // Connects a browser at the given server version (by default a 9.x one) and creates the editor
    // for that name and id. It then clears the recorded statements, so later Sent() checks see
    // only what the test itself causes and not the loading queries.
    Tfrmjobschedule *Open(const QString &name, const QString &id,
                          const QString &version = "9.00.3042.00")
    {
        browser = OpenAt(version);
        Tfrmjobschedule *form = Tfrmjobschedule::Create(browser, name, id);
        server->clearRecorded();
        return form;
    }

    // Fills a fresh list with the alter or the create script, so each call starts empty and tests
    // can compare the whole result.
    static QStringList Script(Tfrmjobschedule *form, bool alter)
    {
        QStringList lines;
        if (alter)
            form->MakeAlterScript(lines);
        else
            form->MakeCreateScript(lines);
        return lines;
    }

    // The older servers' schedule read for one job and id.
    void OlderSchedule(const QString &job, int id, const QVariantList &row)
    {
        // The row holds strings, so each column is typed nvarchar(128). An empty row gets int
        // columns instead.
        sample::ResultSet set;
        for (const char *name : {"Name", "IsEnabled", "FrequencyTypes", "FrequencyInterval",
                                 "FrequencySubDayTypes", "FrequencySubDayInterval",
                                 "FrequencyRelativeIntervals", "FrequencyRecurrenceFactor",
                                 "ActiveStartDateInt", "ActiveEndDateInt",
                                 "ActiveStartTimeOfDayInt", "ActiveEndTimeOfDayInt"})
            set.columns << sample::Column{name, row.isEmpty() ? "int" : "nvarchar(128)"};
        set.rows = {row};
        // Only the help query for this job name and this schedule id receives the row. That lets a
        // test pin one schedule to one job.
        Rule(fixture::Answer(QStringLiteral("#tmp_sp_help_jobschedule .*sv\\.name=N'%1'\\).*"
                                            "tshj\\.schedule_id=N'%2'\\)")
                                 .arg(job)
                                 .arg(id),
                             {set}));
    }

    // Kept in the fixture so a test can open a second editor on the same connection, as the
    // duplicate-window and new-schedule checks do.
    TfrmObject *browser = nullptr;
};

namespace {
// Joins lines with newlines for gtest failure messages.
std::string Text(const QStringList &lines)
{
    return lines.join('\n').toStdString();
}
} // namespace

TEST_F(ScheduleEditorTest, LoadsASharedScheduleWithItsJobs)
{
    // Schedule 8 comes from the sample server. The title is built as name(ID:id) @ host.database.
    Tfrmjobschedule *form = Open("週末の朝", "8");
    EXPECT_EQ(form->windowTitle(), "SCHEDULE - 週末の朝(ID:8) @ " + Host() + ".SalesDB");
    EXPECT_EQ(form->cmbType->currentText(), "週ごと");
    EXPECT_EQ(form->lblExec->text(), "週ごとに実行");
    // 65: Sunday and Saturday.
    QStringList days;
    // Collects the captions of the ticked day boxes in box order.
    for (QCheckBox *box : form->chkDays)
        if (box->isChecked())
            days << box->text();
    EXPECT_EQ(days, (QStringList{"日曜日", "土曜日"}));
    EXPECT_EQ(form->dtpStartTime->time().toString("HH:mm:ss"), "06:00:00");
    EXPECT_EQ(form->dtpStartDay->date().toString("yyyy/MM/dd"), "2024/01/01");
    EXPECT_FALSE(form->dtpEndDay->isEnabled());
    // Column 1 of each job row holds the job name, and column 0 holds the tick. Only the first job
    // is attached to this schedule.
    EXPECT_EQ(form->grdJob->Cells(1, 1), "SalesDB_NightlyBackup");
    EXPECT_TRUE(form->grdJob->GetChecked(0, 1));
    EXPECT_FALSE(form->grdJob->GetChecked(0, 2));
    // A freshly loaded form reports no change, so the compile action stays disabled.
    EXPECT_FALSE(form->Changed());
    EXPECT_FALSE(form->actCompile->isEnabled());
    // The same schedule again: the open window.
    EXPECT_THROW(Tfrmjobschedule::Create(browser, "週末の朝", "8"), EAbort);
}

TEST_F(ScheduleEditorTest, NewScheduleIsOneBatchAndTheWindowIsBoundToItsId)
{
    // An empty name and id give a new schedule titled 新規. Delete is off because there is nothing
    // yet to delete.
    Tfrmjobschedule *form = Open(QString(), QString());
    EXPECT_EQ(form->windowTitle(), "SCHEDULE - 新規");
    EXPECT_FALSE(form->actDelete->isEnabled());
    form->txtName->setText("新しいスケジュール");
    form->cmbType->setCurrentText("日ごと");
    form->dtpStartTime->setTime(QTime(9, 30, 0));
    form->grdJob->SetChecked(0, 1, true);
    form->grdJob->SetChecked(0, 2, true);
    // The create batch declares an id variable and adds the schedule with that variable as output.
    // It attaches each ticked job in row order, then stores the id in a temp table so the next
    // statement can read it. For example, 09:30:00 is written as 93000.
    const QStringList lines = Script(form, false);
    // The start date defaults to today, written as yyyyMMdd.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    EXPECT_EQ(lines,
              (QStringList{"DECLARE @NewId integer",
                           "EXEC msdb.dbo.sp_add_schedule @schedule_name = N'新しいスケジュール', "
                           "@enabled = 1, @freq_type = 4,",
                           "    @freq_interval          = 1,",
                           "    @freq_subday_type       = 1,",
                           "    @freq_subday_interval   = 1,",
                           "    @active_start_date      = " + today + ",",
                           "    @active_start_time      = 93000,",
                           "    @schedule_id            = @NewId output",
                           "EXEC msdb.dbo.sp_attach_schedule NULL, N'SalesDB_NightlyBackup', @NewId",
                           "EXEC msdb.dbo.sp_attach_schedule NULL, N'HRDB_MonthlyReport', @NewId",
                           "if object_id(N'tempdb..#dvs_new_schedule') is not null drop table "
                           "#dvs_new_schedule",
                           "select @NewId as schedule_id into #dvs_new_schedule", "go"}));
    EXPECT_TRUE(form->Changed());
    form->Compile(form);
    // Compile sends the batch without its closing go, joined by CRLF, then a second statement that
    // reads and drops the temp table.
    const QStringList sent = Sent("sp_add_schedule|#dvs_new_schedule");
    ASSERT_EQ(sent.size(), 2) << Text(sent);
    EXPECT_EQ(sent.at(0), lines.mid(0, lines.size() - 1).join("\r\n"));
    EXPECT_EQ(sent.at(1), "select schedule_id from #dvs_new_schedule drop table #dvs_new_schedule");
    // The new id comes from the temp table, not from a max(schedule_id) query. The sample server
    // answers 11, so the form binds to id 11 and its title switches from 新規.
    EXPECT_TRUE(Sent("max\\(schedule_id\\)").isEmpty());
    EXPECT_FALSE(form->IsNew());
    EXPECT_EQ(form->txtID->text(), "11");
    EXPECT_EQ(form->windowTitle(),
              "SCHEDULE - 新しいスケジュール(ID:11) @ " + Host() + ".SalesDB");
}

TEST_F(ScheduleEditorTest, AlterWritesTheUpdateAndTheChangedTicks)
{
    Tfrmjobschedule *form = Open("週末の朝", "8");
    // The first job is unticked and the second ticked. The alter script must detach the one and
    // attach the other.
    form->grdJob->SetChecked(0, 1, false);
    form->grdJob->SetChecked(0, 2, true);
    EXPECT_TRUE(form->Changed());
    const QStringList lines = Script(form, true);
    ASSERT_GE(lines.size(), 5);
    // The update names the schedule by id 8 and passes the unchanged name as @new_name.
    EXPECT_EQ(lines.first(), "EXEC msdb.dbo.sp_update_schedule @schedule_id = 8, @new_name = "
                             "N'週末の朝', @enabled = 1, @freq_type = 8,");
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"EXEC msdb.dbo.sp_detach_schedule NULL, N'SalesDB_NightlyBackup', 8, "
                           "NULL, 0",
                           "go", "EXEC msdb.dbo.sp_attach_schedule NULL, N'HRDB_MonthlyReport', 8",
                           "go"}));
    // The update runs in the batch of the first detach.
    EXPECT_EQ(lines.filter(QRegularExpression("^go$")).size(), 2);

    QStringList drop;
    // The third argument of sp_delete_schedule is the force flag. It is 1 here, so the schedule is
    // deleted even with jobs attached.
    form->MakeDropScript(drop);
    EXPECT_EQ(drop, (QStringList{"EXEC msdb.dbo.sp_delete_schedule 8, NULL, 1", "go"}));
}

TEST_F(ScheduleEditorTest, RelativeDaysAndEndDatesFollowTheType)
{
    // Schedule 9 loads as monthly relative, first week, Monday.
    Tfrmjobschedule *form = Open("毎月第1月曜", "9");
    EXPECT_EQ(form->cmbType->currentText(), "月ごと(相対指定)");
    EXPECT_EQ(form->cmbWeek->currentText(), "第1週");
    EXPECT_EQ(form->cmbDay->currentText(), "月曜日");
    // Each relative-day choice maps to one @freq_interval value: 平日 to 9, 土日 to 10 and 毎日 to 8.
    // The check includes the column padding of the script line.
    for (const auto &[day, value] : {std::pair{"平日", "9"}, {"土日", "10"}, {"毎日", "8"}}) {
        form->cmbDay->setCurrentText(day);
        EXPECT_TRUE(Script(form, true).contains("    @freq_interval          = " + QString(value)
                                                + ","))
            << day;
    }
    // Once: start only, whatever the end pickers hold.
    form->cmbType->setCurrentText("1回のみ");
    QStringList lines = Script(form, true);
    EXPECT_TRUE(lines.filter("@active_end").isEmpty()) << Text(lines);
    // The two start lines are the date and the time.
    EXPECT_EQ(lines.filter("@active_start").size(), 2);
    EXPECT_FALSE(form->spnInterval->isEnabled());
    // Daily once a day: the subday interval, no end; every n minutes: the end too.
    form->cmbType->setCurrentText("日ごと");
    form->cmbSubdayType->setCurrentText("1回のみ");
    lines = Script(form, true);
    // With one run a day, the subday interval is still written once.
    EXPECT_EQ(lines.filter("@freq_subday_interval").size(), 1);
    EXPECT_TRUE(lines.filter("@active_end").isEmpty());
    form->cmbSubdayType->setCurrentText("分指定");
    EXPECT_EQ(form->lblSubdayExec->text(), "分ごとに実行");
    // In minute mode the interval is capped at 60, and the end date and end time both appear.
    EXPECT_EQ(form->spnSubdayInterval->maximum(), 60);
    EXPECT_EQ(Script(form, true).filter("@active_end").size(), 2);
}

TEST_F(ScheduleEditorTest, RelativeWeekendReadsBack)
{
    sample::ResultSet set;
    for (const char *name :
         {"schedule_name", "enabled", "freq_type", "freq_interval", "freq_subday_type",
          "freq_subday_interval", "freq_relative_interval", "freq_recurrence_factor",
          "active_start_date", "active_end_date", "active_start_time", "active_end_time"})
        set.columns << sample::Column{name, "int"};
    // Only the first column, the name, is a string. All the others are int.
    set.columns[0].type = "nvarchar(128)";
    // Worked row: freq_type 32 with freq_interval 10 reads back as 土日, and freq_relative_interval
    // 16 as 最終週. Recurrence factor 2 fills the interval spinner, and start time 90500 becomes
    // 09:05:00.
    set.rows = {{"週末", 1, 32, 10, 1, 0, 16, 2, 20240101, 99991231, 90500, 235959}};
    Rule(fixture::Answer("#tmp_sp_help_schedule .*where schedule_id = N'12' ", {set}));
    Tfrmjobschedule *form = Open("週末", "12");
    EXPECT_EQ(form->cmbDay->currentText(), "土日");
    EXPECT_EQ(form->cmbWeek->currentText(), "最終週");
    EXPECT_EQ(form->spnInterval->value(), 2);
    EXPECT_EQ(form->dtpStartTime->time().toString("HH:mm:ss"), "09:05:00");
}

TEST_F(ScheduleEditorTest, OlderServersTieTheScheduleToOneJob)
{
    // The version is set before the answer rule and the form, so the server reports itself as an
    // 8.x one from the first query.
    config.version = "8.00.2039";
    OlderSchedule("SalesDB_NightlyBackup", 7,
                  {"毎晩 21:30", "1", "4", "1", "1", "0", "0", "0", "20240101", "99991231",
                   "213000", "235959"});
    Tfrmjobschedule *form = Open("毎晩 21:30", "7", "8.00.2039");
    // A loaded schedule on an older server is tied to its job, so the job ticks are view-only.
    EXPECT_EQ(form->grdJob->ColumnStyle(0), geViewCheckBox);
    EXPECT_EQ(form->AssignedJob(), "SalesDB_NightlyBackup");
    form->txtName->setText("毎晩 22:00");
    const QStringList lines = Script(form, true);
    ASSERT_FALSE(lines.isEmpty());
    // Older servers update through the job: the job name, the old name and then the new one.
    EXPECT_EQ(lines.first(), "EXEC msdb.dbo.sp_update_jobschedule @job_name = "
                             "N'SalesDB_NightlyBackup', @name = N'毎晩 21:30', @new_name = "
                             "N'毎晩 22:00', @enabled = 1, @freq_type = 4,");
    QStringList drop;
    form->MakeDropScript(drop);
    EXPECT_EQ(drop.first(),
              "EXEC msdb.dbo.sp_delete_jobschedule NULL, N'SalesDB_NightlyBackup', N'毎晩 21:30'");

    // A new schedule: one job at a time, and one is needed.
    Tfrmjobschedule *fresh = Tfrmjobschedule::Create(browser, QString(), QString());
    // A new schedule on an older server gets editable ticks.
    EXPECT_EQ(fresh->grdJob->ColumnStyle(0), geCheckBox);
    fresh->txtName->setText("朝");
    // Compiling with no job ticked shows 割当先のジョブを選択して下さい。 and aborts.
    EXPECT_THROW(fresh->Compile(fresh), EAbort);
    EXPECT_EQ(boxes.last(), "割当先のジョブを選択して下さい。");
    fresh->grdJob->SetChecked(0, 1, true);
    fresh->grdJob->SetChecked(0, 2, true);
    // Ticking the second job clears the first, so at most one job stays ticked. The create script
    // then uses sp_add_jobschedule for that job.
    EXPECT_FALSE(fresh->grdJob->GetChecked(0, 1));
    EXPECT_EQ(fresh->AssignedJob(), "HRDB_MonthlyReport");
    EXPECT_EQ(Script(fresh, false).first(),
              "EXEC msdb.dbo.sp_add_jobschedule @job_name = N'HRDB_MonthlyReport', @name = N'朝', "
              "@enabled = 1, @freq_type = 1,");
}

TEST_F(ScheduleEditorTest, DeleteForcesTheSharedScheduleAway)
{
    Tfrmjobschedule *form = Open("毎時", "10");
    // Answering no to the confirmation sends nothing.
    answer = IDNO;
    form->actDeleteExecute();
    EXPECT_TRUE(Sent("sp_delete_schedule").isEmpty());
    answer = IDYES;
    form->actDeleteExecute();
    EXPECT_EQ(Sent("sp_delete_schedule"),
              QStringList{"EXEC msdb.dbo.sp_delete_schedule 10, NULL, 1"});
    // After the forced delete the user sees オブジェクトが削除されました。
    EXPECT_EQ(boxes.last(), "オブジェクトが削除されました。");
}

TEST_F(ScheduleEditorTest, ScriptModeWritesTheDropAndCreateOfTheId)
{
    TfrmObject *list = OpenAt();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The global Drop option puts the delete before the create in script mode.
    ScriptOption.Drop = true;
    // CreateScript writes into the buffer and then ends with EAbort, which the test expects.
    EXPECT_THROW(Tfrmjobschedule::CreateScript(list, &buffer, "10"), EAbort);
    const QString script = QString::fromUtf8(buffer.data());
    // Statements are separated by CRLF and go. Schedule 10 of the sample server is disabled, hence
    // @enabled = 0.
    EXPECT_TRUE(script.startsWith("EXEC msdb.dbo.sp_delete_schedule 10, NULL, 1\r\ngo\r\n"
                                  "EXEC msdb.dbo.sp_add_schedule @schedule_name = N'毎時', "
                                  "@enabled = 0, @freq_type = 4,"))
        << script.toStdString();
    EXPECT_FALSE(script.contains("@NewId")) << script.toStdString();
    // Reset so later tests do not get the drop line.
    ScriptOption.Drop = false;
}
