#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Console output plus, at the end, each measured benchmark as a ratio to its floor from the same run.
// A benchmark whose iteration holds many units of work (an update of thousands of transactions)
// reports the time of one unit in the counter "seconds_per_unit", which is then compared instead.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of (benchmark name, floor name), as the names appear in the output.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    explicit RatioReporter(Pairs pairs)
        : pairs_(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto unit = run.counters.find("seconds_per_unit");
            seconds_[run.benchmark_name()] = unit != run.counters.end() ? unit->second.value * 1e9
                                                                        : run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [measured, floor] : pairs_) {
            if (seconds_.count(measured) && seconds_.count(floor) && seconds_[floor] > 0)
                std::printf("ratio %s / %s = %.2f\n", measured.c_str(), floor.c_str(),
                    seconds_[measured] / seconds_[floor]);
        }
    }

private:
    Pairs pairs_;
    std::map<std::string, double> seconds_;
};
