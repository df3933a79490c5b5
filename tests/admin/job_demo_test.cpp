// The demo catalog's jobs: a job opens from the object list window's opener with its steps and
// schedules, and runs in the monitor until the Agent reports it idle. With DVS_SCREENSHOT_DIR
// set, both windows are written there as pictures.
#include "job_fixture.h"

#include "controls/dvmemo.h"

#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

// Builds a fresh sample server from three demo rule files, opens the job through the object list
// window and checks its fields and grids, then runs it in the monitor and drives the monitor's
// timer by hand.
TEST_F(JobTest, DemoJobOpensAndRunsInTheMonitor)
{
    server = std::make_unique<sample::SampleServer>(config);
    for (const char *file : {"demo.json", "demo-catalog.json", "demo-jobs.json"})
        server->loadRulesFromJson(fixture::DemoFile(file));
    // start returns the port that the fixture's Open connects to, so every rule is loaded before
    // the server starts and before the login.
    port = server->start();
    TfrmObject *list = Open("sa", "sa");
    frmMain->resize(1100, 800);

    TfrmJob *job = OpenJob(list, "SalesDB_NightlyBackup");
    // When no job window opened, the failure prints every recorded message box text.
    ASSERT_NE(job, nullptr) << boxes.join('\n').toStdString();
    EXPECT_EQ(job->windowTitle().toStdString(),
              ("JOB - sa.SalesDB_NightlyBackup @ " + Host() + ".SalesDB").toStdString());
    EXPECT_EQ(job->cmbCategory->currentText(), "データベースのメンテナンス");
    EXPECT_EQ(job->cmbStartStep->currentText(), "1:データベースのバックアップ");
    EXPECT_EQ(job->grdStep->RowCount(), 4);
    // RowText starts at column 1, so column 0 is left out of this comparison; the step's command
    // keeps its CRLF line breaks inside the one cell.
    EXPECT_EQ(RowText(job->grdStep, 2, 1), "整合性チェック|TSQL|SalesDB||DBCC CHECKDB (N'SalesDB') "
                                          "WITH NO_INFOMSGS\r\ngo\r\nUPDATE STATISTICS "
                                          "dbo.Orders|成功を報告して終了||失敗を報告して終了||0|0");
    EXPECT_EQ(RowText(job->grdSchedule, 1),
              "7|毎晩 21:30|日ごと|1|||||1回のみ|2024/01/01|21:30:00|9999/12/31|23:59:59|1");
    EXPECT_EQ(RowText(job->grdSchedule, 2),
              "8|週末の朝|週ごと|1|||日, 土||1回のみ|2024/01/01|06:00:00|9999/12/31|23:59:59|1");
    // Pictures are taken only with the variable set. Resizing and processing events first lets the
    // layout settle before each grab, and the define tab is made current again so the run below
    // starts from the same page as without pictures.
    if (const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QWidget *frame = job->parentWidget();
        frame->resize(1040, 640);
        QCoreApplication::processEvents();
        frame->grab().save(QDir(dir).filePath("job-editor.png"));
        job->pagObject->setCurrentWidget(job->tabSource);
        QCoreApplication::processEvents();
        frame->grab().save(QDir(dir).filePath("job-source.png"));
        job->pagObject->setCurrentWidget(job->tabDefine);
    }

    job->actRun->trigger();
    auto *monitor = qobject_cast<TfrmExecJOB *>(frmMain->ActiveMdiChild());
    ASSERT_NE(monitor, nullptr) << boxes.join('\n').toStdString();
    EXPECT_EQ(monitor->cmbstep->currentText(), "データベースのバックアップ");
    monitor->btnExecClick();
    // The hour-long interval keeps the timer from firing by itself while the loop calls
    // tmrEXECTimer directly; at most six polls run, and the loop stops once the timer is inactive,
    // which the next check requires.
    monitor->tmrEXEC->setInterval(3600000);
    for (int poll = 0; poll < 6 && monitor->tmrEXEC->isActive(); ++poll)
        monitor->tmrEXECTimer();
    EXPECT_FALSE(monitor->tmrEXEC->isActive());
    EXPECT_EQ(boxes.last(), "実行を終了しました。");
    // The run must log three step lines and a success state, and no message box may mention 定義情報.
    EXPECT_EQ(monitor->txtLog->text().count("実行ステップ : "), 3);
    EXPECT_TRUE(monitor->txtLog->text().contains("状態 : 成功"));
    if (const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        monitor->parentWidget()->resize(720, 480);
        QCoreApplication::processEvents();

        monitor->parentWidget()->grab().save(QDir(dir).filePath("job-monitor.png"));
        frmMain->grab().save(QDir(dir).filePath("job-main.png"));
    }
    EXPECT_EQ(boxes.filter("定義情報").size(), 0) << boxes.join('\n').toStdString();
}
