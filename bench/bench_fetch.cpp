// Fetching 1,000,000 rows of five columns from the sample server through SQLQuery, against
// FreeTDS's bsqldb reading the same rule in the same run. Target: ours at 80% or more of
// bsqldb's rate. Both read every value; bsqldb writes its text to /dev/null.
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kRows = 1000000;
const char *const kStatement = "select bench_rows";

std::unique_ptr<sample::SampleServer> g_server;
quint16 g_port = 0;
double g_oursRate = 0;
double g_bsqldbRate = 0;

void startServer()
{
    sample::ResultSet set;
    set.columns = {{"id", "int"},
                   {"name", "nvarchar(50)"},
                   {"stamp", "datetime"},
                   {"amount", "decimal(18,4)"},
                   {"ratio", "float"}};
    set.generateRows = kRows;
    sample::Answer answer;
    answer.resultSets.append(set);
    g_server = std::make_unique<sample::SampleServer>();
    g_server->addRule({kStatement, {}, false, {answer}});
    g_port = g_server->start(0);
}

void BM_FetchSQLQuery(benchmark::State &state)
{
    SQLConnection connection;
    connection.params() << "User_Name=sa"
                        << "Password=sa" << QStringLiteral("HostName=127.0.0.1,%1").arg(g_port)
                        << "DataBase=master";
    connection.open();
    SQLQuery query;
    query.setConnection(&connection);
    query.setSQL(kStatement);
    qint64 rows = 0;
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (auto _ : state) {
        timer.start();
        query.open();
        const int n = query.fieldCount();
        for (; !query.eof(); query.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(query.field(i).value());
            ++rows;
        }
        query.close();
        elapsed += timer.nsecsElapsed();
    }
    g_oursRate = rows / (elapsed / 1e9);
    state.counters["rows_per_s"] = g_oursRate;
}

void BM_Bsqldb(benchmark::State &state)
{
    const QString bsqldb = QStandardPaths::findExecutable("bsqldb");
    if (bsqldb.isEmpty()) {
        state.SkipWithError("bsqldb not found");
        return;
    }
    QTemporaryDir dir;
    const QString conf = dir.filePath("freetds.conf");
    const QString input = dir.filePath("bench.sql");
    {
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[bench]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = 7.4\n"
                               "\tclient charset = UTF-8\n")
                    .arg(g_port)
                    .toUtf8());
        QFile s(input);
        s.open(QIODevice::WriteOnly);
        s.write(QByteArray(kStatement) + "\ngo\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TDSVER", "7.4");
    env.insert("FREETDSCONF", conf);
    qint64 rows = 0;
    qint64 elapsed = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        timer.start();
        p.start(bsqldb, {"-S", "bench", "-U", "sa", "-P", "sa", "-i", input});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("bsqldb failed");
            return;
        }
        elapsed += timer.nsecsElapsed();
        rows += kRows;
    }
    g_bsqldbRate = rows / (elapsed / 1e9);
    state.counters["rows_per_s"] = g_bsqldbRate;
}

BENCHMARK(BM_Bsqldb)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchSQLQuery)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    startServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bsqldbRate > 0 && g_oursRate > 0)
        std::printf("SQLQuery / bsqldb rate: %.2f (target >= 0.80)\n", g_oursRate / g_bsqldbRate);
    g_server.reset();
    return 0;
}
