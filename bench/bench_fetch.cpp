// Fetching 1,000,000 rows from the sample server through SQLQuery, against FreeTDS's own tools
// reading the same rules in the same run.
//
// - Five typed columns, every value read as a QVariant, against bsqldb (target: 0.80 of its
//   rate).
// - The mixed text-reading case: int, nvarchar(50) with Japanese text, decimal(18,4), a
//   date-time and varbinary(16), every value read as text, against freebcp (datetime2) and
//   bsqldb (datetime, the date-time it can print); target: 0.90 of their rates.
//
// The tools write their text to /dev/null. On every side the connection (logon) is inside the
// timing, as the tools include theirs.
#include "platform/dbx/field.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Each generated result set has this many rows. RunTool also credits this many rows to every
// successful run of a tool.
constexpr qint64 kRows = 1000000;
// Each statement is a whole rule pattern and also, after its first seven characters "select ", an
// input file name: "select bench_rows" gives "bench_rows.sql".
const char *const kTyped = "select bench_rows";
const char *const kMixedDateTime2 = "select bench_mixed_datetime2";
const char *const kMixedDateTime = "select bench_mixed_datetime";

std::unique_ptr<sample::SampleServer> g_server;
std::unique_ptr<QTemporaryDir> g_dir;
quint16 g_port = 0;

// The rates are in rows per second and stay 0 when a benchmark is skipped or fails. main compares
// them only after every benchmark has run.
double g_typedOurs = 0;
double g_typedBsqldb = 0;
double g_mixedOurs2 = 0;
double g_mixedFreebcp = 0;
double g_mixedOurs = 0;
double g_mixedBsqldb = 0;

// The pattern is anchored with ^ and $. Without $, "select bench_mixed_datetime" would also match
// "select bench_mixed_datetime2". The statement text goes into the pattern unescaped, which only
// works because these names contain letters, underscores and a space.
void addGenerated(const char *statement, const QList<sample::Column> &columns)
{
    sample::ResultSet set;
    set.columns = columns;
    set.generateRows = kRows;
    sample::Answer answer;
    answer.resultSets.append(set);
    g_server->addRule({QStringLiteral("^") + QLatin1String(statement) + QStringLiteral("$"),
                       {},
                       false,
                       {answer}});
}

void startServer()
{
    sample::Config config;
    config.generatedText = QStringLiteral("東京都千代田区丸の内の取引先 ");
    g_server = std::make_unique<sample::SampleServer>(config);
    addGenerated(kTyped, {{"id", "int"},
                          {"name", "nvarchar(50)"},
                          {"stamp", "datetime"},
                          {"amount", "decimal(18,4)"},
                          {"ratio", "float"}});
    // The two mixed statements differ only in the type of the stamp column: datetime2(7) for
    // freebcp and datetime for bsqldb.
    for (const auto &[statement, stamp] :
         {std::pair{kMixedDateTime2, "datetime2(7)"}, std::pair{kMixedDateTime, "datetime"}})
        addGenerated(statement, {{"id", "int"},
                                 {"name", "nvarchar(50)"},
                                 {"amount", "decimal(18,4)"},
                                 {"stamp", QString::fromLatin1(stamp)},
                                 {"code", "varbinary(16)"}});
    g_port = g_server->start(0);

    // g_dir holds freetds.conf and the input files, and lives until the process ends. RunTool
    // points FREETDSCONF at this file, and the tools name the server section "bench" with -S.
    g_dir = std::make_unique<QTemporaryDir>();
    QFile conf(g_dir->filePath("freetds.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("[bench]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = 7.4\n"
                              "\tclient charset = UTF-8\n")
                   .arg(g_port)
                   .toUtf8());
    // Only the statements run by bsqldb get an input file, since bsqldb reads its batch through
    // -i. freebcp takes its statement on the command line. The "go" line ends the batch.
    for (const char *statement : {kTyped, kMixedDateTime}) {
        QFile input(g_dir->filePath(QLatin1String(statement).mid(7) + ".sql"));
        input.open(QIODevice::WriteOnly);
        input.write(QByteArray(statement) + "\ngo\n");
    }
}

// These parameters are appended to whatever the connection already holds. The logon is made to
// master.
void openConnection(SQLConnection &connection)
{
    connection.params() << "User_Name=sa"
                        << "Password=sa" << QStringLiteral("HostName=127.0.0.1,%1").arg(g_port)
                        << "DataBase=master";
    connection.open();
}

// Runs one of FreeTDS's tools per iteration; the rate in rows per second, 0 when it failed.
double RunTool(benchmark::State &state, const QString &name, const QStringList &args)
{
    // findExecutable searches PATH. A missing tool skips this benchmark and leaves its rate at 0.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        state.SkipWithError((name + " not found").toUtf8().constData());
        return 0;
    }
    // TDSVER matches the "tds version" line of the generated file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TDSVER", "7.4");
    env.insert("FREETDSCONF", g_dir->filePath("freetds.conf"));
    qint64 rows = 0;
    qint64 elapsed = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // The timer starts before the process starts, so the tool's start-up and logon fall inside
        // its time.
        timer.start();
        p.start(program, args);
        // The tool gets up to 600,000 ms (ten minutes). A timeout or a non-zero exit code skips
        // the benchmark and returns 0, whatever earlier runs measured.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError((name + " failed").toUtf8().constData());
            return 0;
        }
        elapsed += timer.nsecsElapsed();
        rows += kRows;
    }
    // For example, three runs of 1,000,000 rows taking 6e9 ns in all give 3,000,000 / 6 = 500,000
    // rows per second.
    const double rate = rows / (elapsed / 1e9);
    state.counters["rows_per_s"] = rate;
    return rate;
}

void BM_TypedBsqldb(benchmark::State &state)
{
    g_typedBsqldb
        = RunTool(state, "bsqldb",
                  {"-S", "bench", "-U", "sa", "-P", "sa", "-i", g_dir->filePath("bench_rows.sql")});
}

void BM_TypedSQLQuery(benchmark::State &state)
{
    // The connection is opened once, before the loop, so each timed span covers open, reading and
    // close of the query only.
    SQLConnection connection;
    openConnection(connection);
    SQLQuery query;
    query.setConnection(&connection);
    query.setSQL(kTyped);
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
    g_typedOurs = rows / (elapsed / 1e9);
    state.counters["rows_per_s"] = g_typedOurs;
}

// Logs on, reads every value of the statement as text, logs off.
double ReadMixedAsText(benchmark::State &state, const char *statement)
{
    qint64 rows = 0;
    qint64 chars = 0;
    QElapsedTimer timer;
    qint64 elapsed = 0;
    // The connection and query live in the inner block, so their destructors also run before the
    // timer is read.
    for (auto _ : state) {
        timer.start();
        {
            SQLConnection connection;
            openConnection(connection);
            SQLQuery query;
            query.setConnection(&connection);
            query.setSQL(QLatin1String(statement));
            query.open();
            // The field list is taken once after open, and the same Field pointers are read on
            // every row.
            const QList<Field *> fields = query.fields();
            for (; !query.eof(); query.next()) {
                for (Field *f : fields)
                    chars += f->asString().size();
                ++rows;
            }
            query.close();
            connection.close();
        }
        elapsed += timer.nsecsElapsed();
    }
    // The summed text lengths go to DoNotOptimize so the asString calls count as used.
    benchmark::DoNotOptimize(chars);
    const double rate = rows / (elapsed / 1e9);
    state.counters["rows_per_s"] = rate;
    return rate;
}

void BM_MixedFreebcp(benchmark::State &state)
{
    // queryout with -c writes the rows as character data to /dev/null.
    g_mixedFreebcp = RunTool(state, "freebcp",
                             {QLatin1String(kMixedDateTime2), "queryout", "/dev/null", "-c", "-S",
                              "bench", "-U", "sa", "-P", "sa"});
}

void BM_MixedSQLQueryDateTime2(benchmark::State &state)
{
    g_mixedOurs2 = ReadMixedAsText(state, kMixedDateTime2);
}

void BM_MixedBsqldb(benchmark::State &state)
{
    g_mixedBsqldb = RunTool(
        state, "bsqldb",
        {"-S", "bench", "-U", "sa", "-P", "sa", "-i", g_dir->filePath("bench_mixed_datetime.sql")});
}

void BM_MixedSQLQueryDateTime(benchmark::State &state)
{
    g_mixedOurs = ReadMixedAsText(state, kMixedDateTime);
}

// Each side runs three iterations. Real time is required because a tool's work happens in a child
// process, whose CPU time this process's clock would not show.
BENCHMARK(BM_TypedBsqldb)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypedSQLQuery)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedFreebcp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedSQLQueryDateTime2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedBsqldb)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedSQLQueryDateTime)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// "what: ratio (target t or more): met" for our rate against the tool's.
void PrintRatio(const char *what, double ours, double theirs, double target)
{
    // Nothing is printed when either rate is 0. For example, 450,000 against 500,000 gives 0.90,
    // which meets a 0.90 target.
    if (ours > 0 && theirs > 0)
        std::printf("%s: %.2f (target %.2f or more): %s\n", what, ours / theirs, target,
                    ours / theirs >= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The server must be started before RunSpecifiedBenchmarks, and the ratios can only be printed
    // after it returns, once every global rate is set.
    benchmark::Initialize(&argc, argv);
    startServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio("typed values, SQLQuery / bsqldb rate", g_typedOurs, g_typedBsqldb, 0.80);
    PrintRatio("mixed text, datetime2, SQLQuery / freebcp rate", g_mixedOurs2, g_mixedFreebcp,
               0.90);
    PrintRatio("mixed text, datetime, SQLQuery / bsqldb rate", g_mixedOurs, g_mixedBsqldb, 0.90);
    g_server.reset();
    return 0;
}
