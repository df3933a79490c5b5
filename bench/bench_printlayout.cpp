// Laying out a text for printing (BeginPrint, PrintText, EndPrint into recorded pages) with
// 10,000 lines as the baseline and 100,000 lines, in the same run, on the PDF printer's metrics.
// The layout must grow linearly with the lines: target 100k / 10k within 12 times.
#include "controls/dvprinter.h"
#include "controls/fprint.h"
#include "core/dveditoroption.h"
#include "core/dvoptions.h"
#include "platform/print/printdevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <map>

namespace {

std::map<int, double> g_seconds;

QStringList Script(int lines)
{
    QStringList script;
    script.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        switch (i % 4) {
        case 0:
            script << QStringLiteral("SELECT 顧客番号, 氏名, 住所\tFROM dbo.顧客 -- 行 %1").arg(i);
            break;
        case 1:
            script << QStringLiteral("  WHERE 区分 = N'個人' AND 登録日 >= '2024-04-01' AND 状態 "
                                     "IN (1, 2, 3) AND 備考 LIKE N'%%至急%%' OR 担当者 = N'山田'");
            break;
        case 2:
            script << QString();
            break;
        default:
            script << QStringLiteral("go");
            break;
        }
    }
    return script;
}

void BM_PrintLayout(benchmark::State &state)
{
    const QStringList script = Script(int(state.range(0)));
    for (auto _ : state) {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintText(QStringLiteral("dbo.顧客"), script, true);
        TfrmPrint::EndPrint();
        benchmark::DoNotOptimize(MainPrintData().PageCount());
    }
    state.counters["pages"] = MainPrintData().PageCount();
}

// The baseline runs more often: it is short, and a loaded machine shows in it most.
BENCHMARK(BM_PrintLayout)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PrintLayout)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            const int lines = std::stoi(name.substr(name.find('/') + 1));
            g_seconds[lines] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetInstalledPrinters({CreatePdfPrinter()}, 0);
    PrintOption = TdvPrintOption{0, 20, 20, 20, 20, QStringLiteral("ＭＳ ゴシック"), 10};
    EditorOption.TabSize = 8;
    // Fonts and glyph caches are loaded before the first measurement.
    TfrmPrint::BeginPrint();
    TfrmPrint::PrintText(QStringLiteral("warm-up"), Script(1000), true);
    TfrmPrint::EndPrint();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_seconds[10000] > 0 && g_seconds[100000] > 0) {
        const double ratio = g_seconds[100000] / g_seconds[10000];
        std::printf("layout of 100,000 lines / 10,000 lines: %.2f (target 12.00 or less): %s\n",
                    ratio, ratio <= 12.0 ? "met" : "MISSED");
    }
    return 0;
}
