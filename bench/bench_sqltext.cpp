// Throughput of the formatter, the statement parser and the comment stripping on generated scripts
// of 100 KB, 1 MB and 10 MB. The rate per byte must not fall with the size: compare the
// bytes_per_second of the three sizes (the 100 KB run is the baseline).
#include "core/dvformat.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

// A script of mixed statements, comments and procedural blocks of about `bytes` characters.
QString script(qsizetype bytes)
{
    static const QString pieces[] = {
        QStringLiteral("select o.id, count(*) cnt, sum(case when l.qty > 0 then l.qty else 0 end) "
                       "total\nfrom dbo.orders o left outer join [order lines] l on l.oid = o.id "
                       "and l.kind = 'N''x'\nwhere o.created >= '2020-01-01' /* since 2020 */\n"
                       "  and o.state in (select s.id from states s where s.name <> 'closed')\n"
                       "group by o.id having count(*) > 1 order by o.id desc;\n"),
        QStringLiteral("insert into t (a, b, c) values (1, N'x', getdate());\n"),
        QStringLiteral(
            "update t set a = a + 1, b = 'q' -- bump\nwhere c != 2 and d between 1 and 5;\n"),
        QStringLiteral(
            "if @x = 1\nbegin\n    delete from t where k = -1\nend\nelse\n    print 'no'\ngo\n"),
    };
    QString text;
    text.reserve(bytes + 512);
    for (int i = 0; text.size() < bytes; ++i)
        text += pieces[i % 4];
    return text;
}

void setDefaults()
{
    Indent = 4;
    ItemReturn = ReservePos = CommaPos = AndPos = ReserveTrans = ItemTrans = 0;
}

void BM_FormatSQL(benchmark::State &state)
{
    setDefaults();
    const QString text = script(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatSQL(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_ParseSQLStatement(benchmark::State &state)
{
    const QString text = script(state.range(0));
    for (auto _ : state) {
        TdvParseList items, tables, orderBy;
        QString viewName;
        QStringList having, groupBy, where;
        try {
            ParseSQLStatement(text, items, tables, viewName, QString(), having, groupBy, where,
                              orderBy);
        } catch (const ESQLParseError &) {
        }
        benchmark::DoNotOptimize(tables.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

// A select item followed by a long run of BY words: each BY looks back over the pending item.
void BM_ParseRepeatedBy(benchmark::State &state)
{
    QString text = QStringLiteral("select x");
    while (text.size() < state.range(0))
        text += QStringLiteral(" by");
    for (auto _ : state) {
        TdvParseList items, tables, orderBy;
        QString viewName;
        QStringList having, groupBy, where;
        ParseSQLStatement(text, items, tables, viewName, QString(), having, groupBy, where,
                          orderBy);
        benchmark::DoNotOptimize(items.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_StripScriptComments(benchmark::State &state)
{
    const QString text = script(state.range(0));
    const QStringList lines = text.split(u'\n');
    for (auto _ : state) {
        QStringList copy = lines;
        StripScriptComments(copy, false);
        benchmark::DoNotOptimize(copy.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

// One long line without a statement keyword's structure: the worst case of the word scan.
void BM_FormatSingleLine(benchmark::State &state)
{
    setDefaults();
    QString text = QStringLiteral("select ");
    while (text.size() < state.range(0))
        text += QStringLiteral("col, f(a, 'b'), ");
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatSQL(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

} // namespace

BENCHMARK(BM_FormatSQL)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSQLStatement)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRepeatedBy)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripScriptComments)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatSingleLine)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
