// Code completion on a schema of 20,000 tables: opening the popup after "dbo." (the lookups,
// the object list, the way back to the session's database, the popup and its first filter)
// against fetching the same 20,000 rows through SQLQuery alone, in the same run on the same
// sample server. Target: 1.5 times the fetch or less. Then the filter of one typed character
// over 5,000 to 40,000 candidates, which must grow linearly with them.
#include "benchratio.h"

#include "controls/dvmemo.h"

#include "core/dsqlserver.h"
#include "core/dvoptions.h"
#include "sampleserver/sampleserver.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// Row count of the listing rule; both timed benchmarks check their result against it, and the
// filter benchmark wraps its indices around it.
constexpr int kTables = 20000;
// Started once in main before any benchmark runs; the module is released before the server it is
// connected to.
std::unique_ptr<sample::SampleServer> g_server;
std::unique_ptr<TdmSQLServer> g_module;

// Builds a rule that answers statements matching the regular expression `pattern` with one result
// set, leaving the two middle fields at {} and false.
sample::Rule Rows(const QString &pattern, const QList<sample::Column> &columns,
                  const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    set.columns = columns;
    set.rows = rows;
    sample::Answer answer;
    answer.resultSets.append(set);
    return {pattern, {}, false, {answer}};
}

// Every tenth name is Japanese, the rest ASCII, both with a five-digit zero-padded index: 7 gives
// "TABLE_00007", 20 gives "受注_00020".
QString TableName(int i)
{
    return (i % 10 == 0 ? QStringLiteral("受注_%1") : QStringLiteral("TABLE_%1"))
        .arg(i, 5, 10, QLatin1Char('0'));
}

void StartServer()
{
    sample::Config config;
    config.databases << "SalesDB";
    g_server = std::make_unique<sample::SampleServer>(config);
    const QList<sample::Column> name{{"name", "nvarchar(128)"}};
    // The pattern is a regular expression, hence the escaped dot and parentheses.
    g_server->addRule(Rows("from sys\\.schemas where upper\\(name\\) = N'DBO'", name, {{"dbo"}}));
    QList<QVariantList> tables;
    tables.reserve(kTables);
    for (int i = 0; i < kTables; ++i)
        tables << QVariantList{TableName(i), QStringLiteral("U "), 1};
    // Matches the listing statement used by BM_FetchObjects too, so both benchmarks read the same
    // 20,000 rows: name, type "U " padded to char(2), sort 1.
    g_server->addRule(Rows("select name, xtype ,",
                           {{"name", "nvarchar(128)"}, {"xtype", "char(2)"}, {"Sort", "int"}},
                           tables));
    // Every other lookup names nothing.
    for (const char *pattern :
         {"has_dbaccess", "xtype in \\(N'U', N'S', N'V'\\) and", "sys\\.synonyms"})
        g_server->addRule(Rows(QString::fromLatin1(pattern), name, {}));
    const quint16 port = g_server->start(0);

    g_module = std::make_unique<TdmSQLServer>();
    TdvSQLConnection *c = g_module->Connection;
    c->UserName = QStringLiteral("sa");
    c->Password = QStringLiteral("sa");
    c->HostName = QStringLiteral("127.0.0.1,%1").arg(port);
    c->DataBase = QStringLiteral("master");
    c->Logon();
}

void BM_FetchObjects(benchmark::State &state)
{
    TdvSQLQuery &query = *g_module->qryGeneral;
    for (auto _ : state) {
        query.close();
        query.setSQL(QStringLiteral("use [SalesDB]\r\nselect name, xtype , 1 as Sort from "
                                    "sysobjects where upper(schema_name(uid)) = :OWNER"));
        // Upper-case to match upper(schema_name(uid)) in the statement.
        query.param(0).setAsString(QStringLiteral("DBO"));
        query.open();
        int rows = 0;
        for (; !query.eof(); query.next()) {
            // Each field is converted to a string and kept alive by DoNotOptimize, so every row is
            // really read.
            for (int i = 0; i < query.fieldCount(); ++i)
                benchmark::DoNotOptimize(query.field(i).asString());
            ++rows;
        }
        query.close();
        if (rows != kTables)
            state.SkipWithError("wrong row count");
    }
}

void BM_CompletionPopup(benchmark::State &state)
{
    // Code assist must be switched on before RunCodeAssist is called.
    AppOption.CodeAssist = true;
    QWidget host;
    host.resize(800, 600);
    auto *memo = new TdvMemo(&host);
    memo->setGeometry(0, 0, 800, 600);
    host.show();
    memo->setText(QStringLiteral("select * from dbo."));
    // Puts the caret after "dbo." so completion starts at the dot.
    memo->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const QPoint caret = memo->CaretPoint();
        RunCodeAssist(memo, &host, g_module->qryGeneral, caret.y(), caret.x(), 9,
                      QStringLiteral("dbo"), QStringLiteral("SalesDB"));
        TdvCodeAssist *popup = memo->CodeAssistPopup();
        // The popup must hold all 20,000 names; anything else ends the run with an error.
        if (!popup || popup->Names.size() != kTables) {
            state.SkipWithError("no popup");
            break;
        }
        // Closing the popup and flushing pending deferred deletions are kept out of the timing, so
        // the next pass starts without a popup.
        state.PauseTiming();
        memo->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// One typed character: the prefix grows and the candidates are filtered again.
void BM_FilterOneCharacter(benchmark::State &state)
{
    const int count = int(state.range(0));
    QWidget host;
    host.resize(800, 600);
    auto *memo = new TdvMemo(&host);
    memo->setGeometry(0, 0, 800, 600);
    auto *popup = new TdvCodeAssist(memo, 0, 0, &host);
    memo->SetCodeAssistPopup(popup);
    popup->SetColumns(QStringLiteral("オブジェクト名"), QStringLiteral("タイプ"));
    for (int i = 0; i < count; ++i) {
        // Past 20,000 the names repeat with a suffix to stay distinct: i = 20,007 gives
        // "TABLE_00007" + "1" = "TABLE_000071".
        popup->Names << TableName(i % kTables) + QString::number(i / kTables);
        popup->Kinds << QStringLiteral("TABLE");
        popup->Images << 45;
    }
    // One filter outside the timing loop, before the prefix is set.
    popup->Filter();
    for (auto _ : state) {
        popup->SetPrefix(QStringLiteral("TABLE_0"));
        popup->Filter();
        benchmark::DoNotOptimize(popup->ShownNames.size());
    }
    // Candidate count as N for the linear (oN) fit declared below.
    state.SetComplexityN(count);
    memo->CloseCodeAssist();
}

// The ratio report in main compares these first two benchmarks by name.
BENCHMARK(BM_FetchObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompletionPopup)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FilterOneCharacter)
    ->Unit(benchmark::kMicrosecond)
    ->RangeMultiplier(2)
    ->Range(5000, 40000)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed so the widgets can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartServer();
    // Reports the popup's time over the fetch's against the 1.5 target.
    RunBenchmarks(argc, argv, [](const TRatioReporter &times) {
        times.PrintRatio("Completion popup / SQLQuery fetch of 20,000 tables", "BM_CompletionPopup",
                         "BM_FetchObjects", 1.5);
    });
    // Module before server, in the reverse order of StartServer.
    g_module.reset();
    g_server.reset();
    return 0;
}
