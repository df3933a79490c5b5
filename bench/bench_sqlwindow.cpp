// The SQL window running a SELECT of 1,000,000 rows: the time until its result shows the first
// page (the "use" of the database, the history entry, the statement, the first packet of 100
// rows in the grid, painted) against the time until a plain SQLQuery has the first row of the
// same statement, in the same run. Target: at most 1.2 times the baseline. Both close what they
// opened, which cancels the rest of the rows on the server. The rest of a result arrives only
// as the user scrolls, a packet at a time, so the window stays free between packets.
#include "benchratio.h"

#include "benchconnect.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/dbx/rowset.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"
#include "sqltools/fsql.h"
#include "tables/rdata.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kRows = 1000000;
const char *const kStatement = "select * from bench_million";

std::unique_ptr<sample::SampleServer> g_server;
quint16 g_port = 0;

sample::Rule Names(const QString &pattern, const QString &column, const QStringList &names)
{
    sample::ResultSet set;
    set.columns = {{column, "nvarchar(128)"}};
    for (const QString &name : names)
        set.rows << QVariantList{name};
    sample::Answer answer;
    answer.resultSets = {set};
    return {pattern, {}, false, {answer}};
}

void StartServer()
{
    sample::Config config;
    config.user = "sa";
    config.password = "sa";
    config.databases = {"master", "tempdb", "model", "msdb", "BenchDB"};
    g_server = std::make_unique<sample::SampleServer>(config);
    const sample::Answer rows = GeneratedRows(kRows);
    g_server->addRule({"^select \\* from bench_million\\s*$", {}, false, {rows}});
    // What an object list window reads at its logon.
    g_server->addRule(Names("has_dbaccess\\(name\\) = 1", "name", {"BenchDB", "master"}));
    g_server->addRule(Names("from master\\.dbo\\.syslogins", "dbname", {"BenchDB"}));
    g_server->addRule(Names("^\\s*select user_name\\(\\)\\s*$", "u", {"dbo"}));
    g_server->addRule(Names("default_schema_name", "s", {"dbo"}));
    g_server->addRule(Names("SERVERPROPERTY\\(N'productversion'\\)", "v", {"9.00.3042.00"}));
    g_port = g_server->start(0);
}

void BM_QueryFirstRow(benchmark::State &state)
{
    auto connection = ConnectSampleServer(g_port);
    SQLQuery query;
    query.setConnection(connection.get());
    for (auto _ : state) {
        query.setSQL(kStatement);
        query.open();
        benchmark::DoNotOptimize(query.field(1).asString());
        query.close();
    }
}

void BM_SQLWindowFirstPage(benchmark::State &state)
{
    AppOption.UpdateMode = false;
    AppOption.SQLBuf = 32;
    TfrmMain main;
    auto *browser = new TfrmObject(&main, QStringLiteral("127.0.0.1,%1").arg(g_port), "sa", "sa",
                                   "BenchDB");
    TfrmSQL *window = TfrmSQL::Create(browser);
    window->parentWidget()->resize(900, 640);
    main.resize(1000, 760);
    window->txtSQL->setText(QString::fromLatin1(kStatement));
    for (auto _ : state) {
        window->txtSQL->setModified(true); // a history entry every time, as for new text
        window->actExecExecute(nullptr);
        window->fraData->ShownGrid()->repaint();
        if (window->fraData->cdsData->recordCount() == 0) {
            state.SkipWithError("the run showed no rows");
            break;
        }
        window->fraData->cdsData->close();
    }
    if (window->fraData->cdsData->recordCount() != 0)
        state.SkipWithError("the result did not close");
}

BENCHMARK(BM_QueryFirstRow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SQLWindowFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/dvs-bench-XXXXXX");
    qputenv("DVS_HOME", home.path().toUtf8());
    InitializeDvsub();
    int rc = 0;
    {
        QApplication app(argc, argv);
        StartServer();
        RunBenchmarks(argc, argv, [](const TRatioReporter &r) {
            r.PrintRatio("SQL window's first page of 1,000,000 rows / SQLQuery's first row",
                         "BM_SQLWindowFirstPage", "BM_QueryFirstRow", 1.2);
        });
        g_server.reset();
    }
    FinalizeDvsub();
    return rc;
}
