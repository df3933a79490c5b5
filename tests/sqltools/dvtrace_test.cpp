// The server-side trace shared by the capture window and the table access matrix: the batches
// of a start and a stop with their return-code checks, the stop that touches only the window's
// own trace, the folder setting, the listing of the trace folder and the read queries.
#include "sqlwindow_fixture.h"

#include "sqltools/dvtrace.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A rule that answers the pattern with one row. As the cases show, the first value is read as the
// returned id or setting and the second as the procedure's return code, e.g. 12 ends up in the
// message for a refused create.
sample::Rule TraceAnswer(const QString &pattern, qint64 value, int code)
{
    sample::ResultSet set;
    set.columns = {{"v", "int"}, {"go", "int"}};
    set.rows = {{value, code}};
    return fixture::Answer(pattern, {set});
}

// setFileTime needs an open file, so the file is reopened after the byte is written.
void Touch(const QString &path, const QDateTime &written)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
}

} // namespace

class TraceTest : public SQLWindowTest
{
protected:
    // The trace folder is the temporary folder with a trailing "/". The folder dialog is swapped
    // for a lambda that records where it starts and returns picked; TearDown restores it and
    // resets TrcOption, so later tests see neither change.
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        TrcOption.Path = QStringList{folder.path() + "/"};
        TrcOption.LocalPath.clear();
        previousPicker = TraceFolderPicker;
        TraceFolderPicker = [this](QWidget *, const QString &start) {
            pickerStarts << start;
            return picked;
        };
    }
    void TearDown() override
    {
        TraceFolderPicker = previousPicker;
        TrcOption = {};
        SQLWindowTest::TearDown();
    }
    // The demo's rules after the test's own.
    void Connect(const QList<sample::Rule> &rules = {})
    {
        // Each call builds a new server, so a test can change rules by connecting again. The
        // record is cleared after Open, so Sent() does not include the login's batches.
        server = std::make_unique<sample::SampleServer>(config);
        for (const sample::Rule &rule : rules)
            server->addRule(rule);
        fixture::LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        server->clearRecorded();
    }

    QTemporaryDir folder;
    QString picked;
    QStringList pickerStarts;
    std::function<QString(QWidget *, const QString &)> previousPicker;
    // This fixed time gives the file name trace20261215093005, laid out as year, month, day, hour,
    // minute, second.
    const QDateTime now{QDate(2026, 12, 15), QTime(9, 30, 5)};
};

TEST_F(TraceTest, StartSendsTheThreeBatchesAndTheServerWritesTheFile)
{
    Connect();
    TdvTrace trace;
    EXPECT_TRUE(trace.Start(window, now));
    const QString file = folder.path() + "/trace20261215093005";
    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 3);
    // The name passed to sp_trace_create has no ".trc"; the file the server writes does, as the
    // exists check below shows.
    EXPECT_EQ(sent[0], "declare @trace_id int declare @rc int exec @rc = sp_trace_create "
                       "@trace_id output, 0, N'"
                           + file + "' select @trace_id, @rc go ");
    // 8 events times 19 columns, events and columns in their order.
    QStringList calls;
    QRegularExpression call("exec @r = sp_trace_setevent @trace_id, (\\d+), (\\d+), @on if @rc = "
                            "0 set @rc = @r ");
    for (auto it = call.globalMatch(sent[1]); it.hasNext();) {
        const auto m = it.next();
        calls << m.captured(1) + "/" + m.captured(2);
    }
    // 8 events times 19 columns gives 152 calls. Event 14 runs columns 27 to 40 in calls 0 to 18,
    // event 13 starts at call 19, and event 114 ends the list.
    ASSERT_EQ(calls.size(), 152);
    EXPECT_EQ(calls.first(), "14/27");
    EXPECT_EQ(calls[18], "14/40");
    EXPECT_EQ(calls[19], "13/27");
    EXPECT_EQ(calls.last(), "114/40");
    // The id 2 that the demo returned from the create is set into the later batches.
    EXPECT_TRUE(sent[1].startsWith("declare @trace_id int declare @on bit       declare @r int "
                                   "declare @rc int set @trace_id = 2 set @on = 1 set @rc = 0 "
                                   "exec @r = sp_trace_setevent @trace_id, 14, 27, @on "));
    EXPECT_TRUE(sent[1].endsWith("select @on, @rc\r\ngo"));
    EXPECT_EQ(sent[2], "declare @trace_id int declare @rc int set @trace_id = 2 exec @rc = "
                       "sp_trace_setstatus @trace_id, 1 select @trace_id, @rc\r\ngo");
    EXPECT_EQ(BoxTexts(), QStringList{TdvTrace::StartedText});
    EXPECT_EQ(trace.TraceID, 2);
    EXPECT_EQ(trace.TraceStatus, 1);
    EXPECT_TRUE(QFile::exists(file + ".trc"));

    // A second start while it runs does nothing.
    server->clearRecorded();
    boxes.clear();
    // A second start while the trace runs still returns true, but sends nothing and shows no
    // message.
    EXPECT_TRUE(trace.Start(window, now.addSecs(5)));
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    // The stop checks that id 2 still writes this file, then stops and closes it.
    trace.Stop(window);
    const QStringList stop = Sent();
    ASSERT_EQ(stop.size(), 3);
    // Property 2 from fn_trace_getinfo must equal this trace's file, ".trc" included. Only then
    // are status 0 (stop) and status 2 (close) sent. TraceID stays 2 after the stop.
    EXPECT_EQ(stop[0], "select count(*) from ::fn_trace_getinfo(2) where property = 2 and "
                       "cast(value as nvarchar(4000)) = N'"
                           + file + ".trc'");
    EXPECT_EQ(stop[1], TraceSetStatusSQL(2, 0));
    EXPECT_EQ(stop[2], TraceSetStatusSQL(2, 2));
    EXPECT_EQ(BoxTexts(), QStringList{TdvTrace::StoppedText});
    EXPECT_EQ(trace.TraceStatus, 0);
    EXPECT_EQ(trace.TraceID, 2);
}

TEST_F(TraceTest, RefusedOrFailingStartsAreReportedAndCloseWhatTheyCreated)
{
    struct Case
    {
        const char *name;
        QList<sample::Rule> rules;
        QString message;
        QStringList closes; // the batches that close a created trace
    };
    // Each refused step puts its procedure's return code in the message. Once the create has
    // returned id 7, a later failure closes that trace with status 2; a refused or failing create
    // closes nothing. A server error appends its message after a newline.
    const QList<Case> cases = {
        {"create refused",
         {TraceAnswer("sp_trace_create", 0, 12)},
         TdvTrace::StartFailedText + "(sp_trace_create の戻り値: 12)",
         {}},
        {"event refused",
         {TraceAnswer("sp_trace_create", 7, 0), TraceAnswer("sp_trace_setevent", 1, 3)},
         TdvTrace::StartFailedText + "(sp_trace_setevent の戻り値: 3)",
         {TraceSetStatusSQL(7, 2)}},
        {"status refused",
         {TraceAnswer("sp_trace_create", 7, 0), TraceAnswer("sp_trace_setstatus @trace_id, 1", 7, 9)},
         TdvTrace::StartFailedText + "(sp_trace_setstatus の戻り値: 9)",
         {TraceSetStatusSQL(7, 2)}},
        {"create fails",
         {fixture::Fails("sp_trace_create", 15247, "権限がありません。")},
         TdvTrace::StartFailedText + "\n権限がありません。",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rules are set when the server is built, so each case connects anew and is closed and
        // reset at its end.
        Connect(c.rules);
        boxes.clear();
        TdvTrace trace;
        EXPECT_FALSE(trace.Start(window, now));
        EXPECT_EQ(BoxTexts(), QStringList{c.message});
        EXPECT_EQ(trace.TraceStatus, 0);
        EXPECT_EQ(Sent("sp_trace_setstatus @trace_id, 2"), c.closes);
        CloseAll();
        server.reset();
    }
}

TEST_F(TraceTest, StopTouchesOnlyTheWindowsOwnRunningTrace)
{
    Connect({TraceAnswer("sp_trace_create", 5, 0)});
    TdvTrace trace;
    // Before any start nothing is sent (trace 0 would name every trace).
    trace.Stop(window);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(BoxTexts(), QStringList{TdvTrace::NotStartedText});

    // Id 5 now names another file (the demo knows only id 2): no stop is sent.
    ASSERT_TRUE(trace.Start(window, now));
    server->clearRecorded();
    boxes.clear();
    trace.Stop(window);
    EXPECT_EQ(Sent("sp_trace_setstatus").size(), 0);
    EXPECT_EQ(BoxTexts(), QStringList{TdvTrace::NotStartedText});
    EXPECT_EQ(trace.TraceStatus, 0);

    // The silent stop of a closing window sends nothing for a stopped trace either.
    server->clearRecorded();
    boxes.clear();
    // The status is already 0, so the silent stop sends nothing and shows nothing.
    trace.StopSilently(window);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(TraceTest, FolderCommandStoresRootsAsTheyStand)
{
    // Roots are kept as given. Other folders get a trailing separator in their own style, e.g.
    // "/srv/trace" becomes "/srv/trace/" and "D:\\trace" becomes "D:\\trace\\".
    const QList<QPair<QString, QString>> cases = {{"/", "/"},
                                                  {"C:\\", "C:\\"},
                                                  {"/srv/trace", "/srv/trace/"},
                                                  {"/srv/trace/", "/srv/trace/"},
                                                  {"D:\\trace", "D:\\trace\\"}};
    for (const auto &[chosen, stored] : cases) {
        picked = chosen;
        EXPECT_TRUE(SelectTraceFolder(nullptr));
        EXPECT_EQ(TrcOption.Path, QStringList{stored}) << chosen.toStdString();
    }
    // The first dialog opens at the folder that was stored before.
    EXPECT_EQ(pickerStarts.first(), folder.path() + "/");
    // An empty pick counts as a cancel: the call returns false and the last stored folder stays.
    picked.clear();
    EXPECT_FALSE(SelectTraceFolder(nullptr));
    EXPECT_EQ(TrcOption.Path, QStringList{"D:\\trace\\"});
    EXPECT_EQ(TraceFolder(), "D:\\trace\\");
}

TEST_F(TraceTest, ListingTakesTheFilesWrittenSinceTheStartPoint)
{
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // trace_a was written before the start point and other.txt is not a .trc file, so both are
    // left out. trace_c, written exactly at the start point, is included.
    Touch(folder.filePath("trace_b.trc"), today.addSecs(3600));
    Touch(folder.filePath("trace_a.trc"), today.addSecs(-60));
    Touch(folder.filePath("trace_c.trc"), today);
    Touch(folder.filePath("other.txt"), today.addSecs(60));
    TdvTraceListing listing = ListTraceFiles(nullptr, TraceStartPoint(today.date(), QTime(0, 0)));
    EXPECT_TRUE(listing.Found);
    ASSERT_EQ(listing.Files.size(), 2);
    EXPECT_EQ(listing.Files[0].Name, "trace_b.trc");
    EXPECT_EQ(listing.Files[1].ServerPath, folder.path() + "/trace_c.trc");

    // The server names the folder otherwise: the files are found here and named its way.
    TrcOption.Path = QStringList{"D:\\trace"};
    TrcOption.LocalPath = folder.path();
    listing = ListTraceFiles(nullptr, today);
    EXPECT_EQ(listing.Files[0].ServerPath, "D:\\trace\\trace_b.trc");

    // A folder without trace files.
    QTemporaryDir empty;
    TrcOption.LocalPath = empty.path();
    listing = ListTraceFiles(nullptr, today);
    EXPECT_FALSE(listing.Found);
    EXPECT_TRUE(listing.Files.isEmpty());

    // A missing folder asks for one for this listing; cancel ends silently.
    TrcOption.LocalPath.clear();
    // The folder picked for a missing folder is used for this listing only, and Path keeps its old
    // value. Cancelling throws EAbort instead of returning an empty listing.
    TrcOption.Path = QStringList{folder.path() + "/missing/"};
    picked = folder.path();
    listing = ListTraceFiles(nullptr, today);
    EXPECT_EQ(listing.Files.size(), 2);
    EXPECT_EQ(TrcOption.Path, QStringList{folder.path() + "/missing/"});
    picked.clear();
    EXPECT_THROW(ListTraceFiles(nullptr, today), EAbort);
}

TEST_F(TraceTest, ReadQueriesNameEventsByServerVersion)
{
    const QString path = "C:\\trc\\trace'1.trc";
    // Version 9 names events through sys.trace_events plus two fixed rows, and the quote in the
    // path is doubled inside N'...'.
    const QString newer = TraceEventListSQL(path, 9);
    EXPECT_EQ(newer,
              "select trc.EventClass, trcev.name, trc.TextData, trc.ApplicationName, "
              "trc.NTUserName, trc.LoginName, trc.CPU, trc.Reads, trc.Writes, trc.Duration, "
              "trc.ClientProcessID, trc.SPID, trc.Error, trc.DatabaseName, trc.StartTime, "
              "trc.EndTime, trc.BinaryData from ::fn_trace_gettable(N'C:\\trc\\trace''1.trc', 1) "
              "trc left outer join (select trace_event_id, name from sys.trace_events union all "
              "select 65534, N'Trace Start' union all select 65533, N'Trace End') trcev on "
              "trc.EventClass = trcev.trace_event_id where trc.EventClass <> 65528");
    // Version 8 builds the names from the 98 built-in events joined with union all, and ends with
    // the same two fixed rows.
    const QString older = TraceEventNamesSQL(8);
    EXPECT_FALSE(older.contains("sys.trace_events"));
    EXPECT_TRUE(older.startsWith("select 10 as trace_event_id, N'RPC:Completed' as name union "
                                 "all select 11 as trace_event_id, N'RPC:Starting' as name"));
    EXPECT_TRUE(older.contains("select 44 as trace_event_id, N'Reserved ' as name"));
    EXPECT_TRUE(older.endsWith("select 118 as trace_event_id, N'Audit Object Derived Permission' "
                               "as name union all select 65534, N'Trace Start' union all select "
                               "65533, N'Trace End'"));
    EXPECT_EQ(BuiltInTraceEvents().size(), 98);
    // Rows are filtered by database name, with its quote doubled, and only rows whose Error is
    // null or 0 are kept.
    EXPECT_EQ(TraceStatementSQL(path, "Sales'DB"),
              "select TextData from ::fn_trace_gettable(N'C:\\trc\\trace''1.trc', 1) where "
              "DatabaseName = N'Sales''DB' and isnull(Error,0) = 0");
}
