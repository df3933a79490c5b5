// The jobs and schedules list: both pages by server version, the last-run text, the enabling
// of the commands, enable and disable, the deletion with its passes over the failed items,
// opening, running, script output and the "新規(&N)" rule of older servers.
#include "chores_fixture.h"

#include "admin/fexecjob.h"
#include "admin/fjob.h"
#include "admin/fjoblist.h"
#include "admin/fjobschedule.h"
#include "controls/dvlistview.h"
#include "mainwin/fmain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Selects exactly the items whose captions are in names, after clearing the old selection; names
// with no matching item are skipped, and items are visited in list order whatever the order of
// names.
void Select(TdvListView *list, const QStringList &names)
{
    list->clearSelection();
    for (int i = 0; i < list->Count(); ++i)
        if (names.contains(list->Item(i)->Caption()))
            list->Item(i)->setSelected(true);
}

// Each item as its caption followed by its sub-items, joined by '|', in list order.
QStringList Rows(const TdvListView *list)
{
    QStringList rows;
    for (int i = 0; i < list->Count(); ++i)
        rows << (QStringList{list->Item(i)->Caption()} + list->Item(i)->SubItems()).join('|');
    return rows;
}

} // namespace

class JobListTest : public ChoresTest
{
protected:
    // The recorded statements are cleared after the window's own loading, so Sent in each test
    // sees only what the test triggers.
    TfrmJobList *OpenList(const QString &version = "9.00.3042.00")
    {
        TfrmObject *browser = OpenAt(version);
        TfrmJobList *form = TfrmJobList::Create(browser);
        server->clearRecorded();
        return form;
    }

    // The job listing with the given jobs: name, enabled, job id.
    void Jobs(const QList<QVariantList> &jobs)
    {
        // Every job gets the same owner, category and creation date and a last run of 0 and 0, so
        // none shows a last run; only name, enabled flag and id vary.
        sample::ResultSet set;
        set.columns = {{"name", "sysname"},          {"owner", "sysname"},
                       {"category", "sysname"},      {"enabled", "tinyint"},
                       {"date_created", "datetime"}, {"last_run_date", "int"},
                       {"last_run_time", "int"},     {"description", "nvarchar(512)"},
                       {"job_id", "nvarchar(36)"}};
        for (const QVariantList &job : jobs)
            set.rows << QVariantList{job.at(0), "sa", "Full-Text", job.at(1),
                                     "2024-01-01 09:00:00.000", 0, 0, "", job.at(2)};
        // The rule must be in place before OpenList, since the listing is read while the window
        // opens.
        Rule(fixture::Answer("from msdb\\.dbo\\.sysjobs job\\s+inner join", {set}));
    }
};

TEST_F(JobListTest, ListsJobsAndSharedSchedules)
{
    TfrmJobList *form = OpenList();
    EXPECT_EQ(form->windowTitle(), "ジョブ情報 - sa @ " + Host() + ".SalesDB");
    // Sorted by name; a job never run shows no last run, 9:30 shows with its leading zero.
    EXPECT_EQ(Rows(form->lstJob),
              (QStringList{"HRDB_MonthlyReport|hr_admin|[未カテゴリ化 (ローカル)]|有効|2024-02-01 "
                           "10:30:00.000||人事部の月次レポート|0D7A9B3E-2C41-4B8F-9E10-7F6A5B4C3D22",
                           "SalesDB_NightlyBackup|sa|データベースのメンテナンス|有効|2024-01-01 "
                           "09:00:00.000|2024/04/14 09:30:00|SalesDB "
                           "の完全バックアップと整合性チェック|6B1F3C2A-9D4E-4F10-8A55-"
                           "0C1E2D3F4A51"}));
    // One item per schedule with the number of its jobs.
    EXPECT_EQ(Rows(form->lstSchedule),
              (QStringList{"毎晩 21:30|7|2024-01-01 09:00:00.000|有効|1",
                           "週末の朝|8|2024-01-01 09:05:00.000|有効|1",
                           "毎月第1月曜|9|2024-02-01 10:30:00.000|有効|1",
                           "毎時|10|2024-03-01 12:00:00.000|無効|0"}));
    // The time 93000 has five digits and is padded to 09:30:00; a zero date and time give empty
    // text.
    EXPECT_EQ(TfrmJobList::LastRunText("20240414", "93000"), "2024/04/14 09:30:00");
    EXPECT_EQ(TfrmJobList::LastRunText("0", "0"), "");
    // A second request for the connection brings this window to the front.
    EXPECT_THROW(TfrmJobList::Create(form->Browser()), EAbort);
}

TEST_F(JobListTest, OlderServersListTheSchedulesOfEachJob)
{
    // On the 8.00 server the list has one row per job and schedule, each carrying the job's name
    // and id, which the statements below need.
    TfrmJobList *form = OpenList("8.00.2039");
    EXPECT_EQ(Rows(form->lstSchedule),
              (QStringList{"毎月第1月曜|9|2024-01-01 09:00:00.000|有効|HRDB_MonthlyReport|"
                           "0D7A9B3E-2C41-4B8F-9E10-7F6A5B4C3D22",
                           "毎晩 21:30|7|2024-01-01 09:00:00.000|有効|SalesDB_NightlyBackup|"
                           "6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51",
                           "週末の朝|8|2024-01-01 09:00:00.000|有効|SalesDB_NightlyBackup|"
                           "6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51"}));
    form->pagJobList->setCurrentWidget(form->tabSchedule);
    Select(form->lstSchedule, {"週末の朝"});
    // answer stays set for the deletion further down, so both confirmations are answered yes.
    answer = IDYES;
    form->SetEnabledState(false);
    // The older call names the schedule through its job id and schedule name instead of a schedule
    // id.
    EXPECT_EQ(Sent("sp_update_jobschedule"),
              QStringList{"EXEC msdb.dbo.sp_update_jobschedule @job_id = "
                          "N'6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51', @name = N'週末の朝', "
                          "@enabled = 0"});
    Select(form->lstSchedule, {"毎晩 21:30"});
    form->mnuDelClick();
    // Deletion passes the job id, NULL and the schedule name by position.
    EXPECT_EQ(Sent("sp_delete_jobschedule"),
              QStringList{"EXEC msdb.dbo.sp_delete_jobschedule "
                          "N'6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51', NULL, N'毎晩 21:30'"});
}

TEST_F(JobListTest, OlderServersNeedAJobForANewSchedule)
{
    // The sample server is set to the same older version before the empty job listing is
    // registered.
    config.version = "8.00.2039";
    Jobs({});
    TfrmJobList *form = OpenList("8.00.2039");
    // With no jobs, New stays available on the job page but turns off on the schedule page.
    EXPECT_TRUE(form->actNew->isEnabled());
    form->pagJobList->setCurrentWidget(form->tabSchedule);
    EXPECT_FALSE(form->actNew->isEnabled());
}

TEST_F(JobListTest, MixedSelectionEnablesBothAndSendsOneStatementEach)
{
    TfrmJobList *form = OpenList();
    form->pagJobList->setCurrentWidget(form->tabSchedule);
    Select(form->lstSchedule, {"毎晩 21:30"});
    // A single enabled schedule offers only Disable, and Run is off on the schedule page.
    EXPECT_FALSE(form->actEnabled->isEnabled());
    EXPECT_TRUE(form->actDisabled->isEnabled());
    EXPECT_FALSE(form->actRun->isEnabled());
    Select(form->lstSchedule, {"毎晩 21:30", "毎時"});
    // An enabled and a disabled schedule together turn both commands on.
    EXPECT_TRUE(form->actEnabled->isEnabled());
    EXPECT_TRUE(form->actDisabled->isEnabled());
    // Declining the confirmation sends nothing.
    answer = IDNO;
    form->SetEnabledState(true);
    EXPECT_TRUE(Sent("sp_update_schedule").isEmpty());
    answer = IDYES;
    form->SetEnabledState(true);
    EXPECT_EQ(boxes.last(), "スケジュールを有効にしますか？");
    // Each selected schedule gets its own statement, the one already enabled included, in list
    // order.
    EXPECT_EQ(Sent("sp_update_schedule"),
              (QStringList{"EXEC msdb.dbo.sp_update_schedule @schedule_id =7, @enabled = 1",
                           "EXEC msdb.dbo.sp_update_schedule @schedule_id =10, @enabled = 1"}));

    form->pagJobList->setCurrentWidget(form->tabJob);
    Select(form->lstJob, {"SalesDB_NightlyBackup"});
    // Run turns on once a job is selected on the job page.
    EXPECT_TRUE(form->actRun->isEnabled());
    form->SetEnabledState(false);
    EXPECT_EQ(Sent("sp_update_job "),
              QStringList{"EXEC msdb.dbo.sp_update_job @job_id = "
                          "N'6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51', @enabled = 0"});
}

TEST_F(JobListTest, DeletionRetriesTheFailedItemAloneAndShowsItsError)
{
    // With DelErr set a failing item does not stop the pass; the failed one is then retried alone
    // and its error raised.
    AppOption.DelErr = true;
    Jobs({{"A", 1, "ID-A"}, {"B", 1, "ID-B"}, {"C", 0, "ID-C"}});
    Rule(fixture::Fails("sp_delete_job @job_id = N'ID-B'", 14262, "ジョブ B は使用中です。"));
    TfrmJobList *form = OpenList();
    Select(form->lstJob, {"A", "B", "C"});
    answer = IDYES;
    EXPECT_THROW(form->mnuDelClick(), Exception);
    EXPECT_EQ(Rows(form->lstJob).size(), 1);
    EXPECT_EQ(form->lstJob->Item(0)->Caption(), "B");
    // A, B and C in the first pass, then B alone again; only B is left in the list.
    EXPECT_EQ(Sent("sp_delete_job"),
              (QStringList{
                  "EXEC msdb.dbo.sp_delete_job @job_id = N'ID-A', @delete_unused_schedule = 0",
                  "EXEC msdb.dbo.sp_delete_job @job_id = N'ID-B', @delete_unused_schedule = 0",
                  "EXEC msdb.dbo.sp_delete_job @job_id = N'ID-C', @delete_unused_schedule = 0",
                  "EXEC msdb.dbo.sp_delete_job @job_id = N'ID-B', @delete_unused_schedule = 0"}));
    // No final message.
    EXPECT_EQ(boxes, QStringList{"ジョブを削除しますか？"});
}

TEST_F(JobListTest, DeletionThatRemovesNothingClaimsNoSuccess)
{
    AppOption.DelErr = true;
    Jobs({{"A", 1, "ID-A"}, {"B", 1, "ID-B"}});
    // Every delete fails here: two statements, no retry, and the box shows the error text where a
    // success message would go.
    Rule(fixture::Fails("sp_delete_job", 14262, "使用中です。"));
    TfrmJobList *form = OpenList();
    Select(form->lstJob, {"A", "B"});
    answer = IDYES;
    form->mnuDelClick();
    EXPECT_EQ(Sent("sp_delete_job").size(), 2);
    EXPECT_EQ(boxes, (QStringList{"ジョブを削除しますか？", "使用中です。"}));

    // Errors not ignored: the first failure ends the run.
    AppOption.DelErr = false;
    // Boxes and recorded statements are reset so the second run is counted on its own; A and B are
    // still listed since nothing was removed.
    boxes.clear();
    server->clearRecorded();
    EXPECT_THROW(form->mnuDelClick(), Exception);
    EXPECT_EQ(Sent("sp_delete_job").size(), 1);
}

TEST_F(JobListTest, SchedulesAreDeletedWithTheChosenForce)
{
    TfrmJobList *form = OpenList();
    form->pagJobList->setCurrentWidget(form->tabSchedule);
    Select(form->lstSchedule, {"毎時", "週末の朝"});
    // Answers every box yes and records its text; the box that carries check boxes must have two,
    // and the first is ticked.
    SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
        boxes << call.Text;
        if (call.Checks) {
            EXPECT_EQ(call.Checks->size(), 2);
            *call.Checks->first().Checked = true;
        }
        return IDYES;
    });
    form->mnuDelClick();
    // Statements follow list order, 8 before 10, whatever the selection order, and with the first
    // box ticked the third argument is 1.
    EXPECT_EQ(Sent("sp_delete_schedule"),
              (QStringList{"EXEC msdb.dbo.sp_delete_schedule 8, NULL, 1",
                           "EXEC msdb.dbo.sp_delete_schedule 10, NULL, 1"}));
    EXPECT_EQ(boxes.last(), "スケジュールが削除されました。");
    // Two of the four schedules remain.
    EXPECT_EQ(Rows(form->lstSchedule).size(), 2);
}

TEST_F(JobListTest, OpensRunsAndWritesScriptsOfTheSelection)
{
    TfrmJobList *form = OpenList();
    Select(form->lstJob, {"SalesDB_NightlyBackup"});
    form->mnuOpenClick();
    // Opening a job leaves a job window found by the caption built from the browser, "sa" and the
    // job name.
    EXPECT_NE(frmMain->FindChildForm<TfrmJob>(
                  TfrmJob::JobCaption(form->Browser(), "sa", "SalesDB_NightlyBackup"), false),
              nullptr);
    Select(form->lstJob, {"SalesDB_NightlyBackup"});
    form->mnuRunClick();
    bool monitor = false;
    // Running the job opens an execution monitor among the MDI children.
    for (QWidget *child : frmMain->MdiChildren())
        monitor = monitor || qobject_cast<TfrmExecJOB *>(child);
    EXPECT_TRUE(monitor);

    form->pagJobList->setCurrentWidget(form->tabSchedule);
    Select(form->lstSchedule, {"週末の朝"});
    form->mnuOpenClick();
    EXPECT_NE(frmMain->FindChildForm<Tfrmjobschedule>(
                  Tfrmjobschedule::ScheduleCaption(form->Browser(), "週末の朝", "8"), false),
              nullptr);

    QTemporaryDir dir;
    // AskScriptOutput is a static hook shared by all tests, so the previous one is put back right
    // after the save.
    const auto previous = TfrmJobList::AskScriptOutput;
    TfrmJobList::AskScriptOutput = [&dir](QWidget *) { return dir.path(); };
    ScriptOption.OneScript = false;
    // SubDir places the file in a SCHEDULE folder, named after the schedule and its id.
    ScriptOption.SubDir = true;
    ScriptOption.Drop = false;
    Select(form->lstSchedule, {"週末の朝"});
    form->mnuSaveClick();
    TfrmJobList::AskScriptOutput = previous;
    QFile file(QDir(dir.path()).filePath("SCHEDULE/週末の朝(ID_8).SQL"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(script.contains("EXEC msdb.dbo.sp_add_schedule @schedule_name = N'週末の朝', "
                                "@enabled = 1, @freq_type = 8,"))
        << script.toStdString();
    EXPECT_EQ(boxes.last(), "スクリプトが出力されました。");
    // A script file keeps no trace of the window's own id read-back.
    EXPECT_FALSE(script.contains("#dvs_new_schedule")) << script.toStdString();
}

// Screenshots of both pages and of the schedule editor for the eye, written when
// DVS_SCREENSHOT_DIR names a folder.
TEST_F(JobListTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    TfrmJobList *form = OpenList();
    QWidget *frame = form->Frame();
    frame->resize(1000, 360);
    Select(form->lstJob, {"SalesDB_NightlyBackup"});
    // Pending events are processed before each grab so the selection and page change are painted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(dir + "/joblist-jobs.png"));
    form->pagJobList->setCurrentWidget(form->tabSchedule);
    Select(form->lstSchedule, {"週末の朝"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(dir + "/joblist-schedules.png"));
    form->mnuOpenClick();
    auto *editor = frmMain->FindChildForm<Tfrmjobschedule>(
        Tfrmjobschedule::ScheduleCaption(form->Browser(), "週末の朝", "8"), false);
    ASSERT_NE(editor, nullptr);
    editor->Frame()->resize(760, 540);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->Frame()->grab().save(dir + "/jobschedule.png"));
    // An empty name and id open an editor for a new schedule, here set to show the relative
    // monthly and timed options.
    auto *fresh = Tfrmjobschedule::Create(form->Browser(), QString(), QString());
    fresh->cmbType->setCurrentText("月ごと(相対指定)");
    fresh->cmbSubdayType->setCurrentText("時間指定");
    fresh->Frame()->resize(760, 540);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh->Frame()->grab().save(dir + "/jobschedule-new.png"));
}
