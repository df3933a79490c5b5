// The demo catalog fills both monitors: every view and database filter of the process monitor,
// the lock list with its filters, the input buffers and KILL.
#include "monitor_fixture.h"

#include "admin/flock.h"
#include "admin/fsession.h"

#include <QComboBox>
#include <QToolButton>

// Unlike OpenObjectList, the server here is built from the demo rules alone and no SPID is pinned,
// so the list's own SPID is the demo's answer, 51.
TEST_F(MonitorTest, DemoCatalogFillsBothMonitors)
{
    server = std::make_unique<sample::SampleServer>(config);
    server->loadRulesFromJson(fixture::DemoFile("demo.json"));
    server->loadRulesFromJson(fixture::DemoFile("demo-catalog.json"));
    port = server->start();
    TfrmObject *list = Open("sa", "sa");
    ASSERT_EQ(list->SPID, 51);

    frmMain->findAction("actAdminSession")->trigger();
    auto *session = qobject_cast<TfrmSession *>(frmMain->ActiveMdiChild());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->lstSession->Count(), 6);
    // The caption is the SPID right-aligned in eight characters, and the row whose SPID equals the
    // list's own is drawn in OwnProcessColor.
    EXPECT_EQ(session->lstSession->Item(0)->Caption(), "      51");
    EXPECT_EQ(session->lstSession->Item(0)->foreground(1).color(),
              TdvMonitorForm::OwnProcessColor());
    EXPECT_EQ(session->lstSession->Item(1)->SubItem(5), "SalesApp.exe");
    // Selecting a process fills lstCursor with its input buffer, here one row holding the single
    // statement.
    session->lstSession->setCurrentItem(session->lstSession->Item(1));
    EXPECT_EQ(Texts(session->lstCursor),
              QStringList{"begin tran update dbo.Orders set Amount = Amount * 1.08 where OrderID "
                          "between 1000 and 1200"});
    // Counts trace the filters: 6 rows at first, 16 after btnBG, 10 after btnUser, 2 in tempdb;
    // clicking btnUser and btnBG again and choosing SalesDB gives 4.
    session->btnBG->click();
    EXPECT_EQ(session->lstSession->Count(), 16);
    session->btnUser->click();
    EXPECT_EQ(session->lstSession->Count(), 10);
    session->Cmbdatabase->setCurrentIndex(session->Cmbdatabase->findText("tempdb"));
    EXPECT_EQ(session->lstSession->Count(), 2);
    session->btnUser->click();
    session->btnBG->click();
    session->Cmbdatabase->setCurrentIndex(session->Cmbdatabase->findText("SalesDB"));
    EXPECT_EQ(session->lstSession->Count(), 4);
    // IDYES answers the KILL confirmation; row 1 of the SalesDB view is process 153, so the last
    // KILL sent names it.
    answer = IDYES;
    session->lstSession->setCurrentItem(session->lstSession->Item(1));
    session->actKillExecute();
    EXPECT_EQ(Sent("^KILL").last(), "KILL 153");

    frmMain->findAction("actAdminLock")->trigger();
    auto *lock = qobject_cast<TfrmLock *>(frmMain->ActiveMdiChild());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->lstLock->Count(), 18);
    lock->cmbDatabase->setCurrentIndex(lock->cmbDatabase->findText("HRDB"));
    EXPECT_EQ(lock->lstLock->Count(), 2);
    lock->cmbDatabase->setCurrentIndex(lock->cmbDatabase->findText("model"));
    EXPECT_EQ(lock->lstLock->Count(), 0);
    // Index 0 replaces the model filter, which left no rows, before row 5 is selected; its
    // sub-item 8 reads 45230 and its input buffer gives one lstCursor row.
    lock->cmbDatabase->setCurrentIndex(0);
    lock->lstLock->setCurrentItem(lock->lstLock->Item(5));
    EXPECT_EQ(lock->lstLock->Item(5)->SubItem(8), "45230");
    EXPECT_EQ(lock->lstCursor->Count(), 1);
    EXPECT_TRUE(boxes.filter("権限").isEmpty()) << boxes.join('\n').toStdString();
}
