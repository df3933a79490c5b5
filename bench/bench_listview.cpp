// Filling the object list with 10,000 rows and sorting it by a right-aligned (numeric) column,
// against a plain QTreeWidget filled with the same rows and sorted by its own text sort in the
// same run. Target: ours within 3 times the plain widget's time.
#include "controls/dvlistview.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

namespace {

constexpr int kRows = 10000;
double g_plainSeconds = 0;
double g_oursSeconds = 0;

// The index is scattered so the rows are not added in name order. For example, i = 1 gives
// TABLE_7919 and i = 2 gives TABLE_5838.
QString NameOf(int i)
{
    return QStringLiteral("TABLE_%1").arg((i * 7919) % kRows);
}

// The counts are text, so the plain widget sorts them as strings. For example, i = 13 gives 102947
// % 99991 = 2956, and "2956" sorts after "10000".
QString CountOf(int i)
{
    return QString::number((i * 7919) % 99991);
}

void BM_PlainTreeWidget(benchmark::State &state)
{
    for (auto _ : state) {
        QTreeWidget list;
        list.setColumnCount(4);
        list.setUniformRowHeights(true);
        QList<QTreeWidgetItem *> items;
        for (int i = 0; i < kRows; ++i)
            items << new QTreeWidgetItem(QStringList{NameOf(i), QStringLiteral("売上DB"),
                                                     QStringLiteral("dbo"), CountOf(i)});
        list.addTopLevelItems(items);
        list.sortItems(3, Qt::AscendingOrder);
        benchmark::DoNotOptimize(list.topLevelItem(0));
    }
}

void BM_TdvListView(benchmark::State &state)
{
    for (auto _ : state) {
        TdvListView list;
        list.AddColumn(QStringLiteral("オブジェクト名"), 160);
        list.AddColumn(QStringLiteral("データベース"), 100);
        list.AddColumn(QStringLiteral("所有者"), 60);
        // Only the fourth column is right-aligned, and ColumnClick(3) below sorts by it.
        list.AddColumn(QStringLiteral("行数"), 80, Qt::AlignRight);
        for (int i = 0; i < kRows; ++i)
            list.AddItem(NameOf(i), 45,
                         {QStringLiteral("売上DB"), QStringLiteral("dbo"), CountOf(i)});
        list.ColumnClick(3);
        benchmark::DoNotOptimize(list.Item(0));
    }
}

BENCHMARK(BM_PlainTreeWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TdvListView)->Unit(benchmark::kMillisecond);

// A run whose name contains "Plain" is stored as the baseline, and any other run is stored as
// ours. When a name repeats, the last run wins. The runs are still printed as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const double seconds = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("Plain") != std::string::npos)
                g_plainSeconds = seconds;
            else
                g_oursSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratio is printed only when both times were recorded, for example 0.12 s against 0.05 s
    // gives 2.40, which is met.
    if (g_plainSeconds > 0 && g_oursSeconds > 0) {
        const double ratio = g_oursSeconds / g_plainSeconds;
        std::printf("TdvListView / QTreeWidget: %.2f (target 3.00 or less): %s\n", ratio,
                    ratio <= 3.0 ? "met" : "MISSED");
    }
    return 0;
}
