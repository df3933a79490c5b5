// The object list against the sample server: listing 10,000 tables of one database into the
// list, measured against fetching the same rows through SQLQuery alone (the ratio should stay
// at most 2), and building the tree of a server with 200 databases, measured against reading
// the 200 names alone.
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "sampleserver/sampleserver.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// kTables is the size of the BenchDB listing. kDatabases is the number of names that the
// has_dbaccess rule returns, BenchDB included.
constexpr int kTables = 10000;
constexpr int kDatabases = 200;

// SetUpBench creates this state before any benchmark runs. Each baseline stores its per-iteration
// seconds here, and the benchmark registered after it reads them, so registration order matters.
struct Bench
{
    std::unique_ptr<sample::SampleServer> server;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *window = nullptr;
    QTreeWidgetItem *tablesNode = nullptr;
    double fetchSeconds = 0; // per iteration, the baseline of the listing
    double namesSeconds = 0; // per iteration, the baseline of the tree
};
Bench *bench = nullptr;

sample::ResultSet NameSet(const QStringList &names)
{
    sample::ResultSet set;
    set.columns = {{"name", "nvarchar(128)"}};
    for (const QString &n : names)
        set.rows << QVariantList{n};
    return set;
}

// Each rule gets one answer with a single result set. The pattern is a regular expression.
sample::Rule RuleOf(const QString &pattern, const sample::ResultSet &set)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    answer.resultSets = {set};
    rule.answers = {answer};
    return rule;
}

void SetUpBench()
{
    bench = new Bench;
    sample::Config config;
    config.databases = {"master", "tempdb", "model", "msdb", "BenchDB"};
    // many is BenchDB plus DB000 to DB198, 200 names in all. Only DB000 to DB198 are added to the
    // server, because BenchDB is already listed.
    QStringList many = {"BenchDB"};
    for (int i = 0; i < kDatabases - 1; ++i)
        many << QStringLiteral("DB%1").arg(i, 3, 10, QChar('0'));
    config.databases << many.mid(1);
    bench->server = std::make_unique<sample::SampleServer>(config);

    sample::ResultSet tables;
    tables.columns
        = {{"xtype", "nvarchar(2)"},    {"name", "nvarchar(128)"}, {"db", "nvarchar(128)"},
           {"owner", "nvarchar(128)"},  {"xtype2", "nvarchar(2)"}, {"create_date", "nvarchar(30)"},
           {"comment", "nvarchar(100)"}};
    // The rows run from Table00000 to Table09999, all in BenchDB and owned by dbo.
    for (int i = 0; i < kTables; ++i)
        tables.rows << QVariantList{"U",
                                    QStringLiteral("Table%1").arg(i, 5, 10, QChar('0')),
                                    "BenchDB",
                                    "dbo",
                                    "U",
                                    "2024-04-01 09:00:00.000",
                                    QStringLiteral("table number %1").arg(i)};
    // This BenchDB listing rule is added before the general rule below, which answers any other
    // listing with one column and no rows.
    bench->server->addRule(RuleOf("select a\\.type, a\\.name, N'BenchDB'", tables));
    bench->server->addRule(RuleOf("^\\s*select a\\.type", [] {
        sample::ResultSet empty;
        empty.columns = {{"xtype", "nvarchar(2)"}};
        return empty;
    }()));
    // The database-name query answers with all 200 names, which the tree benchmark counts.
    bench->server->addRule(RuleOf("has_dbaccess\\(name\\) = 1", NameSet(many)));
    bench->server->addRule(RuleOf("from master\\.dbo\\.syslogins", NameSet({"BenchDB"})));
    bench->server->addRule(RuleOf("^\\s*select user_name\\(\\)\\s*$", NameSet({"dbo"})));
    bench->server->addRule(RuleOf("default_schema_name", NameSet({"dbo"})));
    bench->server->addRule(
        RuleOf("SERVERPROPERTY\\(N'productversion'\\)", NameSet({config.version})));
    const quint16 port = bench->server->start();

    bench->main = std::make_unique<TfrmMain>();
    AppOption.TreeData = false; // tables in the source layout: the rule above
    AppOption.Progress = false;
    AppOption.Find = false;
    AppOption.ShowSysObj = false;
    AppOption.TypeTable = true;
    bench->window
        = new TfrmObject(frmMain, QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
                         QStringLiteral("sa"), QStringLiteral("BenchDB"));
    // The TABLE child of the current tree item is the node that the listing benchmark selects. It
    // stays null when there is no such child.
    QTreeWidgetItem *own = bench->window->lstTree->currentItem();
    for (int i = 0; own && i < own->childCount(); ++i)
        if (own->child(i)->text(0) == QLatin1String("TABLE"))
            bench->tablesNode = own->child(i);
}

// TimeIterations measures steady-clock time over the whole loop and divides by the iteration
// count, returning 0 when no iterations ran. For example, 0.5 s over 25 iterations gives 0.02 s.
template<class F>
double TimeIterations(benchmark::State &state, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() ? elapsed.count() / double(state.iterations()) : 0;
}

// Baseline: the same statement and rows through SQLQuery, every column read as text.
void BM_FetchTablesThroughSQLQuery(benchmark::State &state)
{
    TfrmObject *window = bench->window;
    // The statement comes from the window itself, so the baseline fetches exactly the rows the
    // list receives.
    const QString sql = window->ListingSQL("SOURCE", "BenchDB", "TABLE", "%");
    TdvSQLQuery query;
    query.setConnection(window->DataModule->Connection);
    query.setParamCheck(false);
    qint64 rows = 0;
    bench->fetchSeconds = TimeIterations(state, [&] {
        query.setSQL(sql);
        query.open();
        while (!query.eof()) {
            for (int i = 0; i < query.fieldCount(); ++i)
                benchmark::DoNotOptimize(query.field(i).asString());
            ++rows;
            query.next();
        }
        query.close();
    });
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchTablesThroughSQLQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ListTenThousandTables(benchmark::State &state)
{
    TfrmObject *window = bench->window;
    // The tables node is selected first, so ListObjects lists the TABLE objects of BenchDB.
    window->lstTree->setCurrentItem(bench->tablesNode);
    const double seconds = TimeIterations(state, [&] { window->ListObjects(false); });
    // Every one of the 10,000 rows must reach the list, or no ratio is given.
    if (window->lstObject->Count() != kTables)
        state.SkipWithError("the list does not hold every table");
    state.SetItemsProcessed(state.iterations() * kTables);
    // The ratio is given only when the fetch baseline has already run in this process.
    if (bench->fetchSeconds > 0)
        state.counters["ratio_to_fetch"] = seconds / bench->fetchSeconds;
}
BENCHMARK(BM_ListTenThousandTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Baseline of the tree: the database names alone.
void BM_ReadDatabaseNames(benchmark::State &state)
{
    TfrmObject *window = bench->window;
    QStringList names;
    bench->namesSeconds = TimeIterations(state, [&] { window->GetDatabaseList(names); });
    if (names.size() != kDatabases)
        state.SkipWithError("unexpected database count");
}
BENCHMARK(BM_ReadDatabaseNames)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BuildTreeOf200Databases(benchmark::State &state)
{
    TfrmObject *window = bench->window;
    const double seconds = TimeIterations(state, [&] { window->BuildTree(); });
    // The first top-level item must end with one child per database, 200 here.
    if (window->lstTree->topLevelItem(0)->childCount() != kDatabases)
        state.SkipWithError("unexpected node count");
    state.counters["ms"] = seconds * 1000;
    if (bench->namesSeconds > 0)
        state.counters["ratio_to_names"] = seconds / bench->namesSeconds;
}
BENCHMARK(BM_BuildTreeOf200Databases)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/dvs-bench-XXXXXX");
    qputenv("DVS_HOME", home.path().toUtf8());
    InitializeDvsub();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SetUpBench();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pointer is cleared first, then the main window is destroyed before the server it talked
    // to, and the shared state is deleted last.
    bench->window = nullptr;
    bench->main.reset();
    bench->server.reset();
    delete bench;
    return 0;
}
