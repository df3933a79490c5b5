// The lock monitor: its grouped statement by server version and filter, the rows it shows and
// leaves out, the code tables, the input buffers of a selection change, the monitor connection
// per read and a failed logon.
#include "monitor_fixture.h"

#include "admin/flock.h"
#include "core/dsqlserver.h"
#include "platform/exceptions.h"

#include <QComboBox>

namespace {

// Title prefix of the lock window, followed by user @ host.database.
const QString Prefix = QStringLiteral("ロック情報 - ");

// Rows in the column order of LockSQL: spid, login, host, program, command, object, resource type
// code, mode code, blocker, wait and database. The spid 77 row is the monitor's own connection and
// must not be listed.
QList<QVariantList> SampleLocks()
{
    return {
        {60, "tanaka", "PC01", "app.exe", "UPDATE", "Orders", 5, 8, 0, 0, "SalesDB"},
        {51, "sa", "DEVPC", "dvs", "SELECT", QVariant(), 2, 3, 0, 0, "SalesDB"},
        {77, "sa", "DEVPC", "dvs", "SELECT", QVariant(), 2, 3, 0, 0, "SalesDB"}, // the monitor
        {62, "hr", "HRPC", "hr.exe", "SELECT", "Orders", 7, 3, 60, 1500, "SalesDB"},
        {64, "x", "XPC", "x", "SELECT", QVariant(), 11, 22, 0, 0, "HRDB"},
        {66, "y", "YPC", "y", "SELECT", "t", 1, 0, 0, 0, "HRDB"},
    };
}

} // namespace

TEST(LockStatementTest, GroupedStatementNamesObjectsInTheirOwnDatabase)
{
    // LockSQL takes the server's major version and whether a database filter applies.
    const QString v9 = TfrmLock::LockSQL(9, false);
    EXPECT_EQ(v9,
              "select l.req_spid, rtrim(p.loginame) as loginname, rtrim(p.hostname) as hostname, "
              "rtrim(p.program_name) as program_name, p.cmd, object_name(l.rsc_objid, "
              "l.rsc_dbid) as objectname, l.rsc_type, l.req_mode, p.blocked, sum(p.waittime), "
              "db_name(rsc_dbid) from master.dbo.syslockinfo l with (NOLOCK) left outer join "
              "master.dbo.sysprocesses p on p.spid = l.req_spid group by l.req_spid, "
              "rtrim(p.loginame), rtrim(p.hostname), rtrim(p.program_name), p.cmd, "
              "object_name(l.rsc_objid, l.rsc_dbid), l.rsc_type, l.req_mode, p.blocked, "
              "db_name(rsc_dbid) order by l.req_spid ");
    // The filtered form adds a where clause on the database with the :DATABASE parameter before
    // the group by.
    EXPECT_TRUE(TfrmLock::LockSQL(10, true).contains(
        "p.spid = l.req_spid where db_name(rsc_dbid) = :DATABASE group by"));
    // Below version 9 only the monitor's own database gives names, in select and group alike.
    const QString v8 = TfrmLock::LockSQL(8, false);
    // Twice: once in the select list and once in the group by.
    EXPECT_EQ(v8.count("case when l.rsc_dbid = db_id() then object_name(l.rsc_objid) end"), 2);
    EXPECT_FALSE(v8.contains("object_name(l.rsc_objid, l.rsc_dbid)"));
}

TEST(LockStatementTest, ResourceTypesAndLockModes)
{
    // Each code is checked against both tables. A code without a name comes back as its number.
    // The two tables differ, for example at 1, where the type is empty but the mode has a name.
    const struct
    {
        int code;
        const char *type;
        const char *mode;
    } cases[] = {{0, "0", ""},
                 {1, "", "ｽｷｰﾏ安定度"},
                 {2, "DB", "ｽｷｰﾏ修正"},
                 {5, "TABLE", "排他"},
                 {8, "EXTENT", "排他ｲﾝﾃﾝﾄ"},
                 {10, "APPLICATION", "共有排他ｲﾝﾃﾝﾄ"},
                 {11, "11", "更新排他ｲﾝﾃﾝﾄ"},
                 {12, "12", "BU"},
                 {21, "21", "X_X"},
                 {22, "22", "22"},
                 {-1, "-1", "-1"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TfrmLock::ResourceTypeText(c.code), QString::fromUtf8(c.type)) << c.code;
        EXPECT_EQ(TfrmLock::LockModeText(c.code), QString::fromUtf8(c.mode)) << c.code;
    }
}

TEST_F(MonitorTest, LockListsTheServersLocksButTheMonitorsOwn)
{
    TfrmObject *list = OpenObjectList();
    // Every lock query gets the sample rows, and spids 60 and 62 get input buffers.
    server->addRule(fixture::Answer("from master\\.dbo\\.syslockinfo", {Locks(SampleLocks())}));
    InputBuffer(60, "update Orders\r\nset a = 1");
    InputBuffer(62, "select * from Orders");
    // Counted before opening, to show that the monitor uses one extra connection of its own.
    const int connections = server->connectionCount();

    frmMain->findAction("actAdminLock")->trigger();
    auto *lock = frmMain->FindChildForm<TfrmLock>(Prefix + "sa @ " + Host() + ".SalesDB", false);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(server->connectionCount(), connections + 1);
    // With all databases chosen, the first read is the unfiltered 9.x statement.
    EXPECT_EQ(lock->cmbDatabase->currentText(), "(すべて)");
    const QStringList sent = Sent("syslockinfo");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), TfrmLock::LockSQL(9, false));

    // Spid 77 is left out and the rows come in spid order, with spids padded to eight characters.
    // Codes become text through the two tables. Blocker and wait are shown only when non-zero, and
    // code 0 shows as empty.
    EXPECT_EQ(Rows(lock->lstLock),
              QStringList({"      51|sa|SalesDB|DEVPC|dvs||DB|共有||",
                           "      60|tanaka|SalesDB|PC01|app.exe|Orders|TABLE|排他ｲﾝﾃﾝﾄ||",
                           "      62|hr|SalesDB|HRPC|hr.exe|Orders|KEY|共有|60|1500",
                           "      64|x|HRDB|XPC|x||11|22||", "      66|y|HRDB|YPC|y|t||||"}));
    // Own process in blue, a requested mode in red (also in that row), an empty one not.
    const QColor blue = TdvMonitorForm::OwnProcessColor();
    // Row 0 is spid 51, the browser's own session, as the list->SPID check below confirms.
    TdvListItem *own = lock->lstLock->Item(0);
    EXPECT_EQ(own->foreground(0).color(), blue);
    EXPECT_EQ(own->foreground(TfrmLock::RequestColumn).color(), QColor(Qt::red));
    EXPECT_EQ(lock->lstLock->Item(1)->foreground(TfrmLock::RequestColumn).color(), QColor(Qt::red));
    EXPECT_NE(lock->lstLock->Item(1)->foreground(0).color(), blue);
    // Row 4 is spid 66, whose mode code 0 is empty, so it is not drawn in red.
    EXPECT_NE(lock->lstLock->Item(4)->foreground(TfrmLock::RequestColumn).color(), QColor(Qt::red));
    EXPECT_EQ(lock->lstLock->Selected(), nullptr);

    // Another row: the input buffer of the row that lost the selection, then of the new one.
    lock->lstLock->setCurrentItem(lock->lstLock->Item(1));
    // Selecting spid 60 shows its buffer with the CRLF turned into a space.
    EXPECT_EQ(Texts(lock->lstCursor), QStringList{"update Orders set a = 1"});
    server->clearRecorded();
    const int before = server->connectionCount();
    // Moving the selection reads the buffer of spid 60 and then of spid 62. Each read opens its
    // own connection, so the count rises by two.
    lock->lstLock->setCurrentItem(lock->lstLock->Item(2));
    EXPECT_EQ(Sent("dbcc"),
              QStringList({"dbcc inputbuffer (      60)", "dbcc inputbuffer (      62)"}));
    EXPECT_EQ(Texts(lock->lstCursor), QStringList{"select * from Orders"});
    EXPECT_EQ(server->connectionCount(), before + 2);
    EXPECT_TRUE(WaitForSessions(1));
    EXPECT_EQ(list->SPID, 51);

    // The database filter, as a parameter.
    lock->cmbDatabase->setCurrentIndex(lock->cmbDatabase->findText("SalesDB"));
    // The :DATABASE parameter is recorded as an N'' literal.
    EXPECT_TRUE(
        Sent("syslockinfo").last().contains("where db_name(rsc_dbid) = N'SalesDB' group by"));
    // Reloading with the filter empties the input buffer list.
    EXPECT_EQ(lock->lstCursor->Count(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(MonitorTest, LockOfAnOlderServerAndAnUnlistedDatabase)
{
    config.version = "8.00.2039";
    TfrmObject *list = OpenObjectList();
    ASSERT_EQ(list->ServerVersion, 8);
    server->addRule(fixture::Answer("from master\\.dbo\\.syslockinfo", {Locks({})}));
    // A database missing from the combo leaves no selection, and the filter value becomes N''.
    TfrmLock *lock = TfrmLock::Create(list, "NoSuchDB");
    EXPECT_EQ(lock->cmbDatabase->currentIndex(), -1);
    const QString sent = Sent("syslockinfo").last();
    EXPECT_TRUE(sent.contains("case when l.rsc_dbid = db_id() then object_name(l.rsc_objid) end"));
    EXPECT_TRUE(sent.contains("where db_name(rsc_dbid) = N'' group by"));
    EXPECT_EQ(lock->lstLock->Count(), 0);

    // A failing lock statement warns and keeps the window.
    server->clearRules();
    // With no rules left the lock query fails. The user gets NoRightsMessage and the monitor's
    // second connection is closed.
    lock->Reload(nullptr);
    EXPECT_EQ(boxes, QStringList{TdvMonitorForm::NoRightsMessage});
    EXPECT_FALSE(lock->Connection2->connected());
}

TEST_F(MonitorTest, LockWithAFailedLogonDoesNotOpen)
{
    // The browser logs on with the first password. The server's password then changes, so only the
    // monitor's own logon fails.
    Start();
    config.password = "S3cret-pw";
    server->setConfig(config);
    TfrmObject *list = Open("sa", "S3cret-pw");
    config.password = "other";
    server->setConfig(config);
    // The failure must be a real Exception with a message, not a silent EAbort, and the message
    // must not contain the password.
    try {
        TfrmLock::Create(list, QString());
        ADD_FAILURE() << "the monitor opened";
    } catch (const EAbort &) {
        ADD_FAILURE() << "silent abort";
    } catch (const Exception &error) {
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_FALSE(error.message().contains("S3cret")) << error.what();
    }
    // Events are processed so a deferred close can run. Only the browser window may remain.
    QCoreApplication::processEvents();
    EXPECT_EQ(frmMain->FindChildForm<TfrmLock>(Prefix + "sa @ " + Host() + ".SalesDB", false),
              nullptr);
    EXPECT_EQ(frmMain->MdiChildren(), QList<QWidget *>{list});
}
