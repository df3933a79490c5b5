// Ratio reporting of the benchmarks: the console report, then one line per measured ratio of
// ours against the baseline of the same run, with its target.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of the benchmark whose name begins with `prefix`: the mean of its repetitions
    // when it was repeated, else its run; 0 when it did not run.
    double Seconds(const std::string &prefix) const
    {
        double single = 0;
        for (const auto &[name, seconds] : m_seconds) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            if (EndsWith(name, "_mean"))
                return seconds;
            if (single == 0 && !EndsWith(name, "_median") && !EndsWith(name, "_stddev")
                && !EndsWith(name, "_cv"))
                single = seconds;
        }
        return single;
    }

    // "what: ratio (target t or less): met" for ours / baseline, when both ran.
    void PrintRatio(const char *what, const std::string &ours, const std::string &baseline,
                    double target) const
    {
        const double a = Seconds(ours);
        const double b = Seconds(baseline);
        if (a <= 0 || b <= 0)
            return;
        const double ratio = a / b;
        std::printf("%s: %.2f (target %.2f or less): %s\n", what, ratio, target,
                    ratio <= target ? "met" : "MISSED");
    }

private:
    static bool EndsWith(const std::string &text, const std::string &end)
    {
        return text.size() >= end.size()
               && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    std::map<std::string, double> m_seconds;
};

// Runs the benchmarks of the command line, then `report` with their times.
inline void RunBenchmarks(int argc, char **argv,
                          const std::function<void(const TRatioReporter &)> &report)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report(reporter);
}
