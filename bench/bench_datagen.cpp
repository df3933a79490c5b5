// The test-data generator inserting 100,000 rows of a ten-column table (sequence, random
// numbers, strings, dates, pick list, template words and a fixed value; one random source,
// one parameter set per row) against sending INSERT statements of the same shape, built
// beforehand, through a plain SQLQuery in the same run. Target: at most 1.5 times the
// baseline. The server answers every INSERT by a rule, so both sides pay the same round trip.
#include "benchratio.h"

#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "datatools/dvdatagen.h"
#include "mainwin/fobject_catalog.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Row count for both sides of each iteration: the number of INSERT texts the baseline builds, the
// generator's Settings.Count, and the count that InsertedRows() must reach.
constexpr int kRows = 100000;

// The sample server and its port are shared by main and both benchmarks. g_port is set by start(0)
// before RunBenchmarks, and Connect reads it.
std::unique_ptr<sample::SampleServer> g_server;
quint16 g_port = 0;

// A TObjectCatalog whose WriteObjectScript does nothing. It only carries the DataModule that
// BM_GeneratorInserts gives to TDataGenerator.
class BenchCatalog : public TObjectCatalog
{
public:
    void WriteObjectScript(uint8_t, const QString &, bool, const QString &, const QString &,
                           QIODevice *, const QString &, const QString &) override
    {}
};

// Each benchmark logs on through its own module, so g_port must already hold the server's port.
// The returned module owns the Connection that the queries use.
std::unique_ptr<TdmSQLServer> Connect()
{
    auto module = std::make_unique<TdmSQLServer>();
    TdvSQLConnection *c = module->Connection;
    c->UserName = "sa";
    c->Password = "sa";
    c->HostName = QStringLiteral("127.0.0.1,%1").arg(g_port);
    c->DataBase = "BenchDB";
    c->Logon();
    return module;
}

TColParamsList Columns()
{
    // The ten parameters are col0 to col9 in the order of the baseline's INSERT column list, and
    // each has Length 40.
    TColParamsList c(10);
    const char *types[] = {"INT",      "NVARCHAR", "INT",      "DECIMAL", "VARCHAR",
                           "DATETIME", "NVARCHAR", "NVARCHAR", "CHAR",    "DATETIME"};
    for (int i = 0; i < 10; ++i) {
        c[size_t(i)].ColumnName = QStringLiteral("col%1").arg(i);
        c[size_t(i)].DataType = QLatin1String(types[i]);
        c[size_t(i)].Length = 40;
    }
    // col0 counts from 1, as the baseline's first value n + 1 runs from 1 to 100,000.
    c[0].SetType = stSequence;
    c[0].NumFrom = 1;
    c[0].Marume = 1;
    c[1].SetType = stRandomString;
    c[1].StrType = strFullWidth;
    c[2].SetType = stRandomNumber;
    c[2].NumFrom = 1;
    c[2].NumTo = 100000;
    // The baseline mirrors this column with n % 1000 followed by ".25".
    c[3].SetType = stRandomNumber;
    c[3].NumTo = 1000;
    c[3].Marume = 0.25;
    c[4].SetType = stRandomString;
    c[4].StrType = strMail;
    c[5].SetType = stRandomDate;
    c[5].DateFrom = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    c[5].DateTo = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    c[6].SetType = stPickList;
    c[6].Variable = QStringList{"東京", "大阪", "名古屋", "福岡"};
    c[7].SetType = stTemplate;
    c[7].Words1 = QStringList{"佐藤", "鈴木", "高橋", "田中"};
    c[7].Words2 = QStringList{"翔太", "美咲", "健太", "結衣"};
    c[7].TempSep = " ";
    // The baseline mirrors this column as "C" followed by n + 1 zero-padded to 39 digits, which is
    // 40 characters, the column's Length. For n = 0 that is "C", then 38 zeros, then "1".
    c[8].SetType = stSequence;
    c[8].NumFrom = 1;
    c[8].Marume = 1;
    c[8].StrFull = true;
    c[8].FlgPrefix = true;
    c[8].StrPrefix = "C";
    // The baseline mirrors NullPar 10 with "case when rand() * 100 > 10 then GETDATE() else null
    // end".
    c[9].SetType = stFixed;
    c[9].Variable = QStringList{"GETDATE()"};
    c[9].NullPar = 10;
    return c;
}

// The INSERT texts are built before the timed loop, so only sending them is measured. Each row is
// one setSQL and one execSQL on a single SQLQuery.
void BM_SQLQueryInserts(benchmark::State &state)
{
    auto module = Connect();
    QStringList texts;
    texts.reserve(kRows);
    // Only four values change per row. For example n = 3 gives col0 4, col2 21 (3 * 7 % 100000),
    // col3 3.25, and col8 "C" followed by 4 padded to 39 digits.
    for (int n = 0; n < kRows; ++n)
        texts << QStringLiteral(
                     "use [BenchDB]\r\ninsert into dbo.bench_target(col0, col1, col2, col3, col4, "
                     "col5, col6, col7, col8, col9) values (N'%1', N'アイウエオカキクケ', N'%2', "
                     "N'%3.25', N'abcdefghijklmnopqrstu@mnopqrstu.co.jp', '2023-04-05T06:07:08.123', "
                     "N'名古屋', N'佐藤 美咲', N'C%4', (case when rand() * 100 > 10 then GETDATE() "
                     "else null end))")
                     .arg(n + 1)
                     .arg(n * 7 % 100000)
                     .arg(n % 1000)
                     .arg(n + 1, 39, 10, QChar(u'0'));
    SQLQuery q;
    q.setConnection(module->Connection);
    q.setParamCheck(false);
    for (auto _ : state) {
        for (const QString &text : texts) {
            q.setSQL(text);
            q.execSQL();
        }
    }
}

// A new generator is built inside the timed loop, so its setup is timed along with the 100,000
// inserts. CommitEvery is 0, and the Escape hook answers false every time it is called.
void BM_GeneratorInserts(benchmark::State &state)
{
    auto module = Connect();
    BenchCatalog catalog;
    catalog.DataModule = module.get();
    TColParamsList columns = Columns();
    for (auto _ : state) {
        TDataGenerator generator(catalog, columns);
        generator.Database = "BenchDB";
        generator.Schema = "dbo";
        generator.Table = "bench_target";
        generator.Settings.Count = kRows;
        generator.CommitEvery = 0;
        generator.Hooks.Escape = [] { return false; };
        // Words of the template rule are given, not read from files.
        columns[7].Temp1.clear();
        generator.GenerateNormal();
        // A short count marks the run as failed, so that a partial insert never produces a ratio.
        if (generator.InsertedRows() != kRows)
            state.SkipWithError("rows were not inserted");
    }
}

// Both sides run one iteration per repetition and two repetitions, and only the aggregates are
// reported. Real time is used because most of the time is spent waiting on the server.
BENCHMARK(BM_SQLQueryInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GeneratorInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A temporary DVS_HOME is set before InitializeDvsub. The directory is removed when home goes
    // out of scope, after FinalizeDvsub.
    QTemporaryDir home(QDir::tempPath() + "/dvs-bench-XXXXXX");
    qputenv("DVS_HOME", home.path().toUtf8());
    InitializeDvsub();
    {
        // The inner block destroys the server and the QApplication before FinalizeDvsub runs.
        QApplication app(argc, argv);
        sample::Config config;
        config.databases = {"master", "tempdb", "model", "msdb", "BenchDB"};
        g_server = std::make_unique<sample::SampleServer>(config);
        sample::Answer done;
        done.rowCount = 1;
        // The pattern is a regular expression, so the dot and the parenthesis are escaped. It
        // matches the INSERT texts of both sides, and each is answered with rowCount 1.
        g_server->addRule({"insert into dbo\\.bench_target\\(", {}, false, {done}});
        g_port = g_server->start(0);
        RunBenchmarks(argc, argv, [](const TRatioReporter &r) {
            r.PrintRatio("generator's 100,000 rows / the same INSERTs through SQLQuery",
                         "BM_GeneratorInserts", "BM_SQLQueryInserts", 1.5);
        });
        g_server.reset();
    }
    FinalizeDvsub();
    return 0;
}
