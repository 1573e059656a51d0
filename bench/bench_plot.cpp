// Height plot costs as a run grows: appending one point (the plotter's append against the old way of
// handing the graph its whole series again, measured in the same run) and redrawing the plot.
#include "graph_plotter.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double reportSpacingSeconds = 0.05; // 20 height reports a second
constexpr qint64 runStartMs = 1'700'000'000'000;
const int pointsPerGraph[] = { 1'000, 10'000, 100'000 };

double heightAt(int n)
{
    return 1000 + (n % 97) * 3.5;
}

// A plot as the main window has it: graph 0 (height) and graph 1 (objects) both shown and filled
// with `points` points each, the time axis on the newest 20 s.
struct FilledPlot {
    explicit FilledPlot(int points)
    {
        widget.resize(1000, 600);
        plotter.setClock([this] { return nowMs; });
        plotter.SetPlot(&widget);
        plotter.SetVisibleGraphOnly(1, true);
        for (int n = 0; n < points; ++n)
            append(n);
        plotter.GraphsReplot();
        QCoreApplication::processEvents();
    }

    void append(int n)
    {
        nowMs = runStartMs + qint64(n * reportSpacingSeconds * 1000);
        plotter.AddPoint(0, nowMs, heightAt(n));
        plotter.AddPoint(1, nowMs, heightAt(n) / 2);
    }

    qint64 nowMs = runStartMs;
    QCustomPlot widget;
    graph_plotter plotter;
};

// Mean over `points` appends growing graph 0 from `points` to twice as many, so the occasional
// reallocation is paid for inside the measurement.
void BM_AppendPoint(benchmark::State& state)
{
    const int points = int(state.range(0));
    FilledPlot plot(points);
    int n = points;
    for (auto _ : state) {
        plot.nowMs = runStartMs + qint64(n * reportSpacingSeconds * 1000);
        plot.plotter.AddPoint(0, plot.nowMs, heightAt(n));
        ++n;
    }
}

// The old way: keep the series and hand the graph all of it again for every new point.
void BM_AppendPointWholeSeries(benchmark::State& state)
{
    const int points = int(state.range(0));
    QCustomPlot widget;
    QCPGraph* graph = widget.addGraph();
    QVector<double> keys;
    QVector<double> values;
    for (int n = 0; n < points; ++n) {
        keys.append(n * reportSpacingSeconds);
        values.append(heightAt(n));
    }
    graph->setData(keys, values);
    int n = points;
    for (auto _ : state) {
        keys.append(n * reportSpacingSeconds);
        values.append(heightAt(n));
        graph->setData(keys, values);
        ++n;
    }
}

// One height report as the window handles it: a point, a redraw request, the queued redraw.
void BM_AppendAndReplot(benchmark::State& state)
{
    const int points = int(state.range(0));
    FilledPlot plot(points);
    int n = points;
    for (auto _ : state) {
        plot.append(n++);
        plot.plotter.GraphsReplot();
        QCoreApplication::processEvents();
    }
}

void BM_ReplotNewest20s(benchmark::State& state)
{
    FilledPlot plot(int(state.range(0)));
    for (auto _ : state)
        plot.widget.replot();
}

void BM_ReplotWholeRun(benchmark::State& state)
{
    const int points = int(state.range(0));
    FilledPlot plot(points);
    plot.widget.axisRect(0)->axis(QCPAxis::atBottom, 1)->setRange(0, points * reportSpacingSeconds);
    for (auto _ : state)
        plot.widget.replot();
}

// Keeps every figure to print the ratios after the run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    double at(const std::string& name, int points) const
    {
        const auto found = microseconds.find(name + "/" + std::to_string(points)
            + "/iterations:" + std::to_string(iterationsOf(name, points)) + "/real_time");
        return found == microseconds.end() ? 0 : found->second;
    }

    static int iterationsOf(const std::string& name, int points)
    {
        if (name == "BM_AppendPoint")
            return points;
        if (name == "BM_AppendPointWholeSeries")
            return std::min(points, 200);
        return 100;
    }

private:
    std::map<std::string, double> microseconds;
};

void registerAll()
{
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> benchmarks[] = {
        { "BM_AppendPoint", BM_AppendPoint },
        { "BM_AppendPointWholeSeries", BM_AppendPointWholeSeries },
        { "BM_AppendAndReplot", BM_AppendAndReplot },
        { "BM_ReplotNewest20s", BM_ReplotNewest20s },
        { "BM_ReplotWholeRun", BM_ReplotWholeRun },
    };
    for (const auto& [name, function] : benchmarks)
        for (int points : pointsPerGraph)
            benchmark::RegisterBenchmark(name, function)
                ->Arg(points)
                ->Iterations(SummaryReporter::iterationsOf(name, points))
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
}

void printSummary(const SummaryReporter& figures)
{
    const double floor = figures.at("BM_AppendPoint", pointsPerGraph[0]);
    std::printf("\nPoints per graph | append (us) | vs 1000 points | whole series (us) | whole/append |"
                " report+redraw (ms) | redraw 20 s (ms) | redraw whole run (ms)\n");
    for (int points : pointsPerGraph) {
        const double append = figures.at("BM_AppendPoint", points);
        const double whole = figures.at("BM_AppendPointWholeSeries", points);
        std::printf("%16d | %11.3f | %13.2fx | %17.1f | %11.0fx | %18.3f | %16.3f | %21.3f\n", points, append,
            append / floor, whole, whole / append, figures.at("BM_AppendAndReplot", points) / 1000,
            figures.at("BM_ReplotNewest20s", points) / 1000, figures.at("BM_ReplotWholeRun", points) / 1000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
