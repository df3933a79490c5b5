// The client data set (RowSet) against SQLQuery in the same run, on the sample server:
//  1. opening a 1,000,000-row result: RowSet's first 100 rows against SQLQuery's first row
//     (target: at most 1.2 times), read-only (as the SQL window opens) and editable (with the
//     catalog read of the target table);
//  2. Last over it: RowSet fetching every row against SQLQuery reading every row (target: at
//     most 1.5 times), and the RowSet's memory per row against the row's data (at most 2);
//  3. applying 1,000 updates against sending the same statements through SQLQuery, each inside
//     one transaction (target: at most 1.5 times).
#include "benchconnect.h"
#include "platform/dbx/rowset.h"
#include "platform/dbx/rowsetprovider.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kRows = 1000000;
constexpr int kUpdates = 1000;
const char *const kStatement = "select * from bench_rows";

std::unique_ptr<sample::SampleServer> g_server;
quint16 g_port = 0;

// Times of ours and of the baseline, alternately measured. Other work on the machine only
// ever adds to a time, so the ratio is taken of the lower quartiles; the medians are shown
// beside it.
struct Pair
{
    std::vector<double> ours;
    std::vector<double> base;

    static double quantile(std::vector<double> v, double q)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[size_t(double(v.size() - 1) * q)];
    }
    double ratio(double q = 0.25) const
    {
        const double b = quantile(base, q);
        return b > 0 ? quantile(ours, q) / b : 0.0;
    }
};

Pair g_firstReadOnly;
Pair g_firstEditable;
Pair g_last;
Pair g_apply;
double g_bytesPerRow = 0;
double g_dataPerRow = 0;

sample::Answer rowsAnswer(const QList<sample::Column> &columns, const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    set.columns = columns;
    set.rows = rows;
    sample::Answer a;
    a.resultSets.append(set);
    return a;
}

void startServer()
{
    g_server = std::make_unique<sample::SampleServer>();
    const sample::Answer answer = GeneratedRows(kRows);
    g_server->addRule({"^select \\* from bench_rows$", {}, false, {answer}});
    // The catalog of bench_rows, as a server answers the provider's catalog read.
    sample::Answer catalog = rowsAnswer(
        {{"name", "sysname"}, {"type", "sysname"}, {"max_length", "smallint"},
         {"precision", "tinyint"}, {"scale", "tinyint"}, {"is_nullable", "bit"},
         {"is_identity", "bit"}, {"is_computed", "bit"}, {"schema", "sysname"}},
        {{"id", "int", 4, 10, 0, false, false, false, "dbo"},
         {"name", "nvarchar", 100, 0, 0, true, false, false, "dbo"},
         {"stamp", "datetime", 8, 23, 3, true, false, false, "dbo"},
         {"amount", "decimal", 9, 18, 4, true, false, false, "dbo"},
         {"ratio", "float", 8, 53, 0, true, false, false, "dbo"}});
    catalog.resultSets.append(
        rowsAnswer({{"index_id", "int"}, {"is_primary_key", "bit"}, {"name", "sysname"},
                    {"is_nullable", "bit"}},
                   {{1, true, "id", false}})
            .resultSets[0]);
    g_server->addRule({"sys\\.columns c.*bench_rows", {}, false, {catalog}});

    sample::Table t;
    t.database = "master";
    t.name = "bench_update";
    t.columns = {{"id", "int", false, false, {}, {}}, {"name", "nvarchar(20)", true, false, {}, {}}};
    t.indexes = {{"PK_bench_update", {"id"}, true, true}};
    t.generateRows = kUpdates;
    g_server->addTable(t);
    g_port = g_server->start(0);
}


// A connection with the baseline query and the data set over a query of its own, as the
// data frame holds them.
struct Bench
{
    explicit Bench(const QString &sql, int packet, bool readOnly)
        : c(ConnectSampleServer(g_port))
    {
        base.setConnection(c.get());
        base.setSQL(sql);
        base.setParamCheck(false);
        qry.setObjectName("qryData");
        qry.setConnection(c.get());
        qry.setSQL(sql);
        dsp.setQuery(&qry);
        cds.setProvider(&dsp);
        cds.setPacketRecords(packet);
        cds.setReadOnly(readOnly);
    }

    std::unique_ptr<SQLConnection> c;
    SQLQuery base;
    SQLQuery qry;
    RowSetProvider dsp;
    RowSet cds;
};

// 1. The first rows of a large result.
void BM_FirstRows(benchmark::State &state)
{
    const bool editable = state.range(0) != 0;
    Bench b(kStatement, 100, !editable);
    SQLQuery &base = b.base;
    RowSet &cds = b.cds;
    Pair &pair = editable ? g_firstEditable : g_firstReadOnly;
    QElapsedTimer timer;
    bool oursFirst = false;
    for (auto _ : state) {
        // Alternately first, so that neither gains from what the other left behind.
        oursFirst = !oursFirst;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                timer.start();
                cds.open();
                benchmark::DoNotOptimize(cds.recordCount());
                pair.ours.push_back(double(timer.nsecsElapsed()));
                if (cds.recordCount() != 100 || cds.readOnly() == editable) {
                    state.SkipWithError("unexpected open");
                    return;
                }
                cds.close();
            } else {
                timer.start();
                base.open();
                benchmark::DoNotOptimize(base.field(0).value());
                pair.base.push_back(double(timer.nsecsElapsed()));
                base.close();
            }
        }
    }
    state.counters["ratio"] = pair.ratio();
}

// 2. Every row.
void BM_Last(benchmark::State &state)
{
    Bench b(kStatement, 100, true);
    SQLQuery &base = b.base;
    RowSet &cds = b.cds;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        base.open();
        const int n = base.fieldCount();
        qint64 rows = 0;
        for (; !base.eof(); base.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(base.field(i).value());
            ++rows;
        }
        base.close();
        g_last.base.push_back(double(timer.nsecsElapsed()));

        timer.start();
        cds.open();
        cds.last();
        g_last.ours.push_back(double(timer.nsecsElapsed()));
        if (rows != kRows || cds.recordCount() != kRows) {
            state.SkipWithError("rows missing");
            return;
        }
        g_bytesPerRow = double(cds.memoryBytes()) / kRows;
        // The row's data as the server holds it: int 4, nvarchar two bytes a character,
        // datetime 8, decimal(18,4) 9, float 8.
        double chars = 0;
        for (int r = 0; r < kRows; r += 997)
            chars += cds.valueAt(r, 1).toString().size();
        g_dataPerRow = 4 + 2 * chars / ((kRows + 996) / 997) + 8 + 9 + 8;
        cds.close();
    }
    state.counters["ratio"] = g_last.ratio();
    state.counters["bytes_per_row"] = g_bytesPerRow;
}

// 3. Applying updates.
void BM_Apply(benchmark::State &state)
{
    Bench b("select * from bench_update", -1, false);
    SQLConnection *c = b.c.get();
    SQLQuery &base = b.base;
    RowSet &cds = b.cds;
    cds.open();
    QElapsedTimer timer;
    int round = 0;
    for (auto _ : state) {
        const QString value = QStringLiteral("v%1").arg(++round);
        QStringList statements;
        cds.disableControls();
        for (cds.first(); !cds.eof(); cds.next()) {
            cds.edit();
            cds.setText(1, value);
            cds.post();
        }
        cds.enableControls();
        timer.start();
        const int errors = cds.applyUpdates(0);
        g_apply.ours.push_back(double(timer.nsecsElapsed()));
        if (errors != 0 || cds.changeCount() != 0) {
            state.SkipWithError("apply failed");
            return;
        }
        for (int id = 1; id <= kUpdates; ++id)
            statements << QStringLiteral("UPDATE [dbo].[bench_update] SET [name] = N'%1' WHERE "
                                         "[id] = %2")
                              .arg(value)
                              .arg(id);
        timer.start();
        c->execute("BEGIN TRANSACTION");
        for (const QString &s : statements) {
            base.setSQL(s);
            base.execSQL();
        }
        c->execute("COMMIT TRANSACTION");
        g_apply.base.push_back(double(timer.nsecsElapsed()));
    }
    state.counters["ratio"] = g_apply.ratio();
}

BENCHMARK(BM_FirstRows)->Arg(0)->Arg(1)->Iterations(41)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Last)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Apply)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    startServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("first 100 rows / SQLQuery first row, read-only: %.2f, median %.2f (target <= "
                "1.20)\n",
                g_firstReadOnly.ratio(), g_firstReadOnly.ratio(0.5));
    std::printf("first 100 rows / SQLQuery first row, editable:  %.2f, median %.2f (target <= "
                "1.20)\n",
                g_firstEditable.ratio(), g_firstEditable.ratio(0.5));
    std::printf("  (SQLQuery's first row: %.2f ms)\n", Pair::quantile(g_firstReadOnly.base, 0.25) / 1e6);
    std::printf("Last / SQLQuery reading every row:              %.2f, median %.2f (target <= "
                "1.50)\n",
                g_last.ratio(), g_last.ratio(0.5));
    std::printf("memory per row / row data: %.1f / %.1f bytes = %.2f (target <= 2.00)\n",
                g_bytesPerRow, g_dataPerRow, g_dataPerRow > 0 ? g_bytesPerRow / g_dataPerRow : 0);
    std::printf("apply 1,000 updates / the same through SQLQuery: %.2f, median %.2f (target <= "
                "1.50)\n",
                g_apply.ratio(), g_apply.ratio(0.5));
    g_server.reset();
    return 0;
}
