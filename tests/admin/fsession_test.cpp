// The process monitor: its statements per view and filter, the rows it shows, the input buffer,
// KILL on the object list window's connection, the monitor connection per read, the opening
// rules and the connection broadcast.
#include "monitor_fixture.h"

#include "admin/fsession.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QSplitter>
#include <QToolButton>

namespace {

const QString Prefix = QStringLiteral("プロセス情報 - ");

QList<QVariantList> SampleProcesses()
{
    return {
        {60, "sleeping", "tanaka", "SalesDB", "CORP", "tanaka", "PC01", "a:b:c",
         "AWAITING COMMAND"},
        {51, "runnable", "sa", "SalesDB", "", "", "DEVPC", "C:\\x\\app.exe", "SELECT"},
        {9, "background", "sa", "master", "", "", "", "", "CHECKPOINT"},
        {120, "sleeping", "hr", "HRDB", "  ", "hr ", "HRPC", "plain name", "SELECT"},
    };
}

} // namespace

TEST(SessionStatementTest, ViewsAndDatabaseFilter)
{
    const QString select = QStringLiteral(
        "select  spid                            ,status                          ,loginame       "
        "                 ,case when dbid = 0 then db_name(2) else db_name(dbid) end dbname       "
        "     ,nt_domain                       ,nt_username                     ,hostname        "
        "                ,program_name                    ,cmd                        from  "
        "master..sysprocesses      where  ");
    const QString db
        = QStringLiteral("   and  case when dbid = 0 then db_name(2) else db_name(dbid) end ");
    const struct
    {
        bool user, background, all;
        const char *database;
        QString tail;
    } cases[] = {
        {true, false, true, "", "status <> 'background'    and  spid <> 77"},
        {false, true, true, "", "status = 'background'     and  spid <> 77"},
        {true, true, true, "", "spid <> 77"},
        {true, false, false, "Sales_DB",
         "status <> 'background' " + db + "= N'Sales_DB'   and  spid <> 77"},
        // The background view compares with LIKE, so "_" and "%" match any character.
        {false, true, false, "Sales_DB",
         "status = 'background'  " + db + "LIKE N'Sales_DB'   and  spid <> 77"},
        {true, true, false, "O'Brien", "spid <> 77" + db + "= N'O''Brien'"},
        {true, false, false, "", "status <> 'background' " + db + "= N''   and  spid <> 77"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmSession::SessionSQL(c.user, c.background, 77, c.all, c.database),
                  select + c.tail)
            << c.user << c.background << c.database;
}

TEST(SessionStatementTest, ProgramAndOsUserColumns)
{
    EXPECT_EQ(TfrmSession::ProgramName("C:\\x\\app.exe"), "app.exe");
    EXPECT_EQ(TfrmSession::ProgramName("jdbc:driver\\tool "), "tool");
    EXPECT_EQ(TfrmSession::ProgramName("a:b:c"), "c");
    EXPECT_EQ(TfrmSession::ProgramName(" plain name "), "plain name");
    EXPECT_EQ(TfrmSession::ProgramName("ends\\"), "");
    EXPECT_EQ(TfrmSession::OsUserName(" CORP ", " tanaka "), "CORP\\tanaka");
    EXPECT_EQ(TfrmSession::OsUserName("   ", " tanaka "), "tanaka");
}

TEST_F(MonitorTest, SessionListsTheProcessesOfTheMonitorConnectionsView)
{
    TfrmObject *list = OpenObjectList();
    ASSERT_EQ(list->SPID, 51);
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    InputBuffer(60, "begin tran\r\nupdate t set a = 1\r\nwhere b = 2");
    InputBuffer(51, "select 1");

    frmMain->findAction("actAdminSession")->trigger();
    auto *session
        = frmMain->FindChildForm<TfrmSession>(Prefix + "sa @ " + Host() + ".SalesDB", false);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Browser(), list);
    EXPECT_EQ(session->OwnSpid(), MonitorSpid);
    EXPECT_EQ(session->cmbDBName->currentText(), "sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(session->Cmbdatabase->currentText(), "(すべて)");
    EXPECT_EQ(session->Cmbdatabase->itemText(1), "HRDB"); // sorted without regard to case

    // Sorted on the padded process id, which gives the numeric order; texts trimmed.
    EXPECT_EQ(Rows(session->lstSession),
              QStringList({"       9|background|sa|master||||CHECKPOINT",
                           "      51|runnable|sa|SalesDB||DEVPC|app.exe|SELECT",
                           "      60|sleeping|tanaka|SalesDB|CORP\\tanaka|PC01|c|AWAITING COMMAND",
                           "     120|sleeping|hr|HRDB|hr|HRPC|plain name|SELECT"}));
    // The object list window's own process is drawn in blue, the others in the list's colour.
    const QColor blue = TdvMonitorForm::OwnProcessColor();
    EXPECT_EQ(session->lstSession->Item(1)->foreground(0).color(), blue);
    EXPECT_EQ(session->lstSession->Item(1)->foreground(7).color(), blue);
    EXPECT_NE(session->lstSession->Item(2)->foreground(0).color(), blue);
    EXPECT_FALSE(session->actKill->isEnabled());

    // The input buffer of the selected row, on one line.
    session->lstSession->setCurrentItem(session->lstSession->Item(2));
    EXPECT_TRUE(session->actKill->isEnabled());
    EXPECT_EQ(Texts(session->lstCursor), QStringList{"begin tran update t set a = 1 where b = 2"});
    EXPECT_TRUE(Sent("dbcc inputbuffer").contains("dbcc inputbuffer (      60)"));

    // A refresh keeps the selection of a process still listed, with its input buffer.
    session->Reload(nullptr);
    ASSERT_NE(session->lstSession->Selected(), nullptr);
    EXPECT_EQ(session->lstSession->Selected()->Caption(), "      60");
    EXPECT_EQ(Texts(session->lstCursor), QStringList{"begin tran update t set a = 1 where b = 2"});

    // A process without an input buffer (the statement fails) leaves the lower list empty.
    session->lstSession->setCurrentItem(session->lstSession->Item(3));
    EXPECT_EQ(session->lstCursor->Count(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(MonitorTest, SessionViewButtonsAndDatabaseFilter)
{
    OpenObjectList();
    // The second answer no longer lists process 60.
    sample::Rule processes
        = fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())});
    sample::Answer without;
    without.resultSets = {Processes({SampleProcesses().at(1)})};
    processes.answers << without;
    server->addRule(processes);
    TfrmSession *session = TfrmSession::Create(frmMain->CurrentObjectForm(), QString());
    session->lstSession->setCurrentItem(session->lstSession->Item(2));
    ASSERT_EQ(session->lstSession->Selected()->Caption(), "      60");
    const auto lastStatement = [this] {
        return Sent("master\\.\\.sysprocesses").last();
    };
    const auto statements = [this] {
        return Sent("master\\.\\.sysprocesses").size();
    };
    EXPECT_TRUE(lastStatement().endsWith("where  status <> 'background'    and  spid <> 77"));

    // The only pressed button stays pressed; the list is read again.
    const qsizetype before = statements();
    session->btnUser->click();
    EXPECT_TRUE(session->btnUser->isChecked());
    EXPECT_FALSE(session->btnBG->isChecked());
    EXPECT_EQ(statements(), before + 1);
    EXPECT_TRUE(lastStatement().endsWith("where  status <> 'background'    and  spid <> 77"));
    // The selected process is gone: no selection, an empty lower list.
    EXPECT_EQ(session->lstSession->Selected(), nullptr);
    EXPECT_EQ(session->lstCursor->Count(), 0);

    // Both buttons: every process but the monitor's own.
    session->btnBG->click();
    EXPECT_TRUE(lastStatement().endsWith("where  spid <> 77"));
    session->btnUser->click();
    EXPECT_TRUE(lastStatement().endsWith("where  status = 'background'     and  spid <> 77"));

    // Choosing a database filters on it; a typed name that is not listed filters on that text.
    session->Cmbdatabase->setCurrentIndex(session->Cmbdatabase->findText("SalesDB"));
    EXPECT_TRUE(lastStatement().contains("end LIKE N'SalesDB'   and  spid <> 77"));
    session->Cmbdatabase->setEditText("NoSuchDB");
    EXPECT_TRUE(lastStatement().contains("end LIKE N'NoSuchDB'"));
    session->Cmbdatabase->setCurrentIndex(0);
    EXPECT_TRUE(lastStatement().endsWith("where  status = 'background'     and  spid <> 77"));
}

TEST_F(MonitorTest, MonitorConnectionIsLoggedOnForEachReadOnly)
{
    OpenObjectList(false);
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    InputBuffer(60, "select 60");
    ASSERT_EQ(server->sessionCount(), 1);
    int connections = server->connectionCount();

    TfrmSession *session = TfrmSession::Create(frmMain->CurrentObjectForm(), QString());
    EXPECT_EQ(server->connectionCount(), connections + 1);
    EXPECT_TRUE(WaitForSessions(1));
    // The statement leaves out the monitor connection's own process as the server numbered it.
    const QList<sample::Login> logins = server->logins();
    const int monitorSpid = logins.last().spid;
    EXPECT_NE(monitorSpid, frmMain->CurrentObjectForm()->SPID);
    EXPECT_TRUE(Sent("master\\.\\.sysprocesses")
                    .last()
                    .endsWith(QStringLiteral("spid <> %1").arg(monitorSpid)));
    EXPECT_EQ(logins.last().user, "sa");
    EXPECT_EQ(logins.last().database, "SalesDB");
    for (const sample::Recorded &r : server->recorded())
        if (r.text.contains("sysprocesses") || r.text.contains("@@SPID")) {
            EXPECT_EQ(r.spid, monitorSpid) << r.text.toStdString();
        }

    // Selecting a row and refreshing: one connection each, closed afterwards.
    connections = server->connectionCount();
    session->lstSession->setCurrentItem(session->lstSession->Item(2));
    EXPECT_EQ(Texts(session->lstCursor), QStringList{"select 60"});
    session->Reload(nullptr);
    EXPECT_EQ(server->connectionCount(), connections + 2);
    EXPECT_TRUE(WaitForSessions(1));
    EXPECT_FALSE(session->Connection2->connected());
}

TEST_F(MonitorTest, FailedMonitorLogonWarnsAndNeverShowsThePassword)
{
    Start();
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    config.password = "S3cret-pw";
    server->setConfig(config);
    TfrmObject *list = Open("sa", "S3cret-pw");
    // The server no longer takes the password: the monitor's logons fail.
    config.password = "other";
    server->setConfig(config);

    TfrmSession *session = TfrmSession::Create(list, QString());
    EXPECT_EQ(boxes, QStringList{TdvMonitorForm::NoRightsMessage});
    EXPECT_EQ(session->lstSession->Count(), 0);
    EXPECT_EQ(frmMain->ActiveMdiChild(), session);
    EXPECT_FALSE(session->windowTitle().contains("S3cret"));
    EXPECT_FALSE(session->TaskButton()->text().contains("S3cret"));
    EXPECT_FALSE(session->Connection2->connected());
    EXPECT_TRUE(session->Connection2->Password.isEmpty());
    for (const QString &entry : session->Connection2->params())
        EXPECT_FALSE(entry.contains("S3cret"));
}

TEST_F(MonitorTest, KillRunsOnTheObjectListConnectionAfterItsCommit)
{
    AppOption.AutoTran = true;
    TfrmObject *list = OpenObjectList();
    ASSERT_TRUE(list->DataModule->Connection->inTransaction());
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    server->addRule(fixture::Done("^KILL 60$"));
    TfrmSession *session = TfrmSession::Create(list, QString());
    session->lstSession->setCurrentItem(session->lstSession->Item(2));

    // Not confirmed: nothing is sent.
    answer = IDNO;
    server->clearRecorded();
    session->actKill->trigger();
    EXPECT_EQ(boxes.last(), "指定したセッションを切断しますか？");
    EXPECT_TRUE(server->recorded().isEmpty());

    // Confirmed (here by the Delete key): commit, KILL, refresh, a new transaction.
    answer = IDYES;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(session->lstSession, &del);
    QStringList onList, onMonitor;
    for (const sample::Recorded &r : server->recorded())
        (r.spid == list->SPID ? onList : onMonitor) << r.text;
    EXPECT_EQ(onList, QStringList({"COMMIT TRANSACTION", "KILL 60", "BEGIN TRANSACTION"}));
    EXPECT_TRUE(onMonitor.join('\n').contains("master..sysprocesses"));
    EXPECT_TRUE(list->DataModule->Connection->inTransaction());

    // A failed KILL reaches the caller after the refresh and the new transaction.
    server->clearRecorded();
    session->lstSession->setCurrentItem(session->lstSession->Item(3));
    EXPECT_THROW(session->actKillExecute(), Exception);
    onList.clear();
    onMonitor.clear();
    for (const sample::Recorded &r : server->recorded())
        (r.spid == list->SPID ? onList : onMonitor) << r.text;
    EXPECT_EQ(onList, QStringList({"COMMIT TRANSACTION", "KILL 120", "BEGIN TRANSACTION"}));
    EXPECT_TRUE(onMonitor.join('\n').contains("master..sysprocesses"));
}

TEST_F(MonitorTest, SessionOpensOncePerConnectionCaptionAndFollowsTheBroadcast)
{
    TfrmObject *first = OpenObjectList();
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    frmMain->findAction("actAdminSession")->trigger();
    const QString caption = Prefix + "sa @ " + Host() + ".SalesDB";
    auto *session = frmMain->FindChildForm<TfrmSession>(caption, false);
    ASSERT_NE(session, nullptr);

    // The object list window's command with a database node: the open monitor comes to the
    // front instead of a second one.
    ASSERT_EQ(first->lstTree->currentItem()->text(0), "SalesDB");
    first->findAction("actSession")->trigger();
    int monitors = 0;
    for (QWidget *child : frmMain->MdiChildren())
        monitors += qobject_cast<TfrmSession *>(child) ? 1 : 0;
    EXPECT_EQ(monitors, 1);
    EXPECT_EQ(frmMain->ActiveMdiChild(), session);

    // A second object list window with the same caption: closing the first keeps the monitor,
    // which goes on with the second; closing that one too closes the monitor.
    TfrmObject *second = Open();
    ASSERT_EQ(second->MakeConnCaption({}, {}, true), first->MakeConnCaption({}, {}, true));
    EXPECT_EQ(session->cmbDBName->count(), 2);
    EXPECT_EQ(session->Browser(), first);
    CloseWindow(first);
    ASSERT_NE(frmMain->FindChildForm<TfrmSession>(caption, false), nullptr);
    EXPECT_EQ(session->Browser(), second);
    EXPECT_EQ(session->cmbDBName->count(), 1);
    session->Reload(nullptr);
    EXPECT_EQ(session->lstSession->Count(), 4);
    CloseWindow(second);
    EXPECT_EQ(frmMain->FindChildForm<TfrmSession>(caption, false), nullptr);
}

TEST_F(MonitorTest, SessionFromADatabaseNodeFiltersOnItAndKeepsItsLayout)
{
    AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\SESSION", true);
    AppRegistry->WriteInteger("ListHeight", 120);
    AppRegistry->WriteInteger("Width", 700);
    AppRegistry->WriteInteger("Height", 400);
    AppRegistry->CloseKey();
    // A shown main window (its first logon dialog declined), so that the monitor gets its size.
    TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
    frmMain->show();
    QCoreApplication::processEvents();
    TfrmObject *list = OpenObjectList();
    server->addRule(fixture::Answer("master\\.\\.sysprocesses", {Processes(SampleProcesses())}));
    list->findAction("actSession")->trigger();
    auto *session
        = frmMain->FindChildForm<TfrmSession>(Prefix + "sa @ " + Host() + ".SalesDB", false);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Cmbdatabase->currentText(), "SalesDB");
    EXPECT_TRUE(Sent("master\\.\\.sysprocesses").last().contains("end = N'SalesDB'"));
    QCoreApplication::processEvents();
    EXPECT_EQ(session->parentWidget()->size(), QSize(700, 400));
    EXPECT_EQ(session->lstSession->height(), 120);

    session->spl1->setSizes({150, 100});
    session->parentWidget()->resize(720, 410);
    session->parentWidget()->close();
    ProcessDeletes();
    AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\SESSION", false);
    EXPECT_EQ(AppRegistry->ReadInteger("Width"), 720);
    EXPECT_EQ(AppRegistry->ReadInteger("Height"), 410);
    EXPECT_GT(AppRegistry->ReadInteger("ListHeight"), 120);
    AppRegistry->CloseKey();
}
