// Pairing the objects of two sides of a comparison (10,000 keys each, a fifth of them on one
// side only), against the plain linear search of each key in the other side's list in the same
// run. Target: ours at most a tenth of the linear search's time.
#include "datatools/fcomp.h"

#include "benchratio.h"

#include <QCoreApplication>

namespace {

constexpr int kObjects = 10000;

QList<TCompEntry> Side(int offset)
{
    QList<TCompEntry> list;
    for (int i = 0; i < kObjects; ++i) {
        const int n = (i * 7919 + offset) % (kObjects + kObjects / 5);
        TCompEntry entry;
        entry.Owner = QStringLiteral("dbo");
        entry.Name = QStringLiteral("OBJECT_%1").arg(n);
        entry.Type = QStringLiteral("U");
        entry.Key = TfrmComp::MakeKey(entry.Owner, entry.Name, entry.Type, QString());
        list << entry;
    }
    return list;
}

const QList<TCompEntry> &Side1()
{
    static const QList<TCompEntry> list = Side(0);
    return list;
}

const QList<TCompEntry> &Side2()
{
    static const QList<TCompEntry> list = Side(kObjects / 5);
    return list;
}

void BM_LinearSearch(benchmark::State &state)
{
    for (auto _ : state) {
        QList<TCompEntry> side2 = Side2();
        qsizetype pairs = 0;
        for (qsizetype i = Side1().size() - 1; i >= 0; --i) {
            qsizetype j = 0;
            while (j < side2.size() && side2.at(j).Key != Side1().at(i).Key)
                ++j;
            if (j < side2.size()) {
                side2.removeAt(j);
                ++pairs;
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_LinearSearch)->Unit(benchmark::kMillisecond);

void BM_PairEntries(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TfrmComp::PairEntries(Side1(), Side2()).size());
}
BENCHMARK(BM_PairEntries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RunBenchmarks(argc, argv, [](const TRatioReporter &reporter) {
        reporter.PrintRatio("pairing against the linear search", "BM_PairEntries",
                            "BM_LinearSearch", 0.1);
    });
    return 0;
}
