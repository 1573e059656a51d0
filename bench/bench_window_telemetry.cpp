// Telemetry into the running main window (offscreen, plot tab shown): the simulator sends as fast as
// an unpaced line lets it, and the window must take every frame through the client, the telemetry
// table, the plot and the packet viewer. Measured: the frames per second the window absorbs and how
// far behind its event queue falls (a marker posted to the queue every 200 ms: the time until it runs
// is the backlog). A rate counts as absorbed when that delay stays small over the second half of the
// run. The simulator offers at most 1000 cycles per second; when the window takes all of that, the
// share of the GUI thread's time it needed tells how far it could go.
//
// The floor is the real line: 57600 baud carries 5760 bytes/s, and a telemetry frame line
// ("t70C7" + 14 hex digits + CR) is 20 bytes, so at most 288 frames/s. The paced simulator is
// measured in the same run too; it sends DLC 8, 22-byte lines.
//
// The goal beyond it is a saturated 1 Mbit/s CAN bus, about 8000 frames/s, with the GUI thread busy
// at most half the time. The simulator's scene of seed 5 holds 7 to 8 objects after its first
// seconds, so at 1000 cycles/s it offers 9000 to 10000 frames/s, over the unpaced line and straight on
// a virtual CAN bus: those runs measure the GUI thread's busy share and scale it to 8000 frames/s.
#include "MainWindow.h"
#include "RatioReporter.h"
#include "SimProcess.h"
#include "VirtualCanBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr double kLineFramesPerSecond = 5760.0 / 20.0;
constexpr double kRunSeconds = 4.0;
constexpr int kWarmUpMs = 500;
// Long enough for the busy scene to fill up.
constexpr int kBusySceneWarmUpMs = 3000;
constexpr double kSaturatedBusFramesPerSecond = 8000.0;
constexpr double kMaxGuiBusyOnSaturatedBus = 0.5;
// Keys of the saturated bus runs in the results; the others are keyed by the cycles per second asked.
constexpr int kSaturatedLineKey = -1;
constexpr int kSaturatedCanBusKey = -2;
constexpr int kMarkerPeriodMs = 200;
// A queue that stays within this is keeping up; a growing one passes it within the run.
constexpr double kMaxKeptUpLagMs = 250.0;
// Telemetry cycles per second asked of the unpaced simulator, up to the most it offers.
const std::vector<int> kRates { 250, 500, 1000 };

struct RunResult {
    bool connected = false;
    double framesPerSecond = 0;
    std::vector<double> lagsMs; // of the markers, in order
    double guiBusy = 0; // share of the run the GUI thread spent on the CPU
    double redrawsPerSecond = 0; // of the plot
    qint64 bytesLost = 0;

    double maxLagMs() const { return lagsMs.empty() ? 0 : *std::max_element(lagsMs.begin(), lagsMs.end()); }
    // Median of the second half: one stall of a busy machine does not count, a queue that grows does.
    double settledLagMs() const
    {
        std::vector<double> late(lagsMs.begin() + long(lagsMs.size() / 2), lagsMs.end());
        if (late.empty())
            return 0;
        std::nth_element(late.begin(), late.begin() + long(late.size() / 2), late.end());
        return late[late.size() / 2];
    }
    bool keptUp() const { return !lagsMs.empty() && settledLagMs() <= kMaxKeptUpLagMs; }
    // The busy share scaled to a saturated bus, as if all of it grew with the frames.
    double guiBusyOnSaturatedBus() const
    {
        return framesPerSecond > 0 ? guiBusy * kSaturatedBusFramesPerSecond / framesPerSecond : 0;
    }
};

// Every run's figures for the summary, by the cycles per second asked; 0 for the paced line.
std::map<int, RunResult> results;

template <typename T> T* widget(MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// Frames the window has taken: the counts of the packet viewer's table of received packets.
qint64 framesAbsorbed(QTableWidget* received)
{
    qint64 total = 0;
    for (int row = 1; row < received->rowCount(); ++row)
        total += received->item(row, 3)->text().toLongLong();
    return total;
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 bytesDiscarded(const QString& simSummary)
{
    const QRegularExpressionMatch match = QRegularExpression("bytes discarded: (\\d+)").match(simSummary);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

RunResult runWindow(const QStringList& simArguments, int warmUpMs = kWarmUpMs)
{
    RunResult result;
    SimProcess sim;
    const QString port = sim.start(simArguments);
    if (port.isEmpty())
        return result;
    {
        MainWindow window;
        window.show();
        widget<QTabWidget>(window, "tabWidget")->setCurrentIndex(1);
        widget<QComboBox>(window, "comboBox_com_list")->setEditText(port);
        auto* received = widget<QTableWidget>(window, "tableWidget_PacksRx");
        widget<QAbstractButton>(window, "toolButton_connect")->click();
        for (int waited = 0; waited < 10000 && framesAbsorbed(received) == 0; waited += 50)
            waitMs(50);
        if (framesAbsorbed(received) == 0)
            return result;
        result.connected = true;
        waitMs(warmUpMs);
        int redraws = 0;
        QObject::connect(widget<QCustomPlot>(window, "widget_plot"), &QCustomPlot::afterReplot, &window,
            [&redraws] { ++redraws; });

        QElapsedTimer clock;
        clock.start();
        QTimer markers;
        QObject::connect(&markers, &QTimer::timeout, &window, [&] {
            const qint64 postedNs = clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                &window, [&, postedNs] { result.lagsMs.push_back(double(clock.nsecsElapsed() - postedNs) / 1e6); },
                Qt::QueuedConnection);
        });
        const qint64 before = framesAbsorbed(received);
        const double cpuBefore = threadCpuSeconds();
        markers.start(kMarkerPeriodMs);
        waitMs(int(kRunSeconds * 1000));
        const qint64 after = framesAbsorbed(received);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        result.framesPerSecond = double(after - before) / seconds;
        result.guiBusy = (threadCpuSeconds() - cpuBefore) / seconds;
        result.redrawsPerSecond = redraws / seconds;
        markers.stop();
    }
    sim.stop();
    result.bytesLost = bytesDiscarded(sim.stderrText());
    return result;
}

void report(benchmark::State& state, int key, const RunResult& result)
{
    if (!result.connected) {
        state.SkipWithError("the window got no telemetry from the simulator");
        return;
    }
    results[key] = result;
    state.counters["frames/s"] = result.framesPerSecond;
    state.counters["x_line288"] = result.framesPerSecond / kLineFramesPerSecond;
    state.counters["max_lag_ms"] = result.maxLagMs();
    state.counters["settled_lag_ms"] = result.settledLagMs();
    state.counters["gui_busy"] = result.guiBusy;
    state.counters["redraws/s"] = result.redrawsPerSecond;
    state.counters["bytes_lost"] = double(result.bytesLost);
    state.counters["seconds_per_unit"] = result.framesPerSecond > 0 ? 1.0 / result.framesPerSecond : 0.0;
}

// The floor: the simulator paced like the real line, asked for more telemetry than the line carries.
void BM_PacedLine57600(benchmark::State& state)
{
    RunResult result;
    for (auto _ : state) {
        result = runWindow({ "--baud", "57600", "--rate", "200" });
        state.SetIterationTime(kRunSeconds);
    }
    report(state, 0, result);
}

// Arg: telemetry cycles per second asked of the unpaced simulator (each cycle is 2 to 10 frames).
void BM_UnpacedIntoWindow(benchmark::State& state)
{
    RunResult result;
    for (auto _ : state) {
        result = runWindow({ "--baud", "0", "--rate", QString::number(state.range(0)) });
        state.SetIterationTime(kRunSeconds);
    }
    report(state, int(state.range(0)), result);
}

// A saturated 1 Mbit/s bus: a busy scene at the simulator's highest rate. Arg: 0 through the adapter
// on an unpaced line, 1 straight on a virtual CAN bus.
void BM_SaturatedBusIntoWindow(benchmark::State& state)
{
    const bool canBus = state.range(0) == 1;
    RunResult result;
    for (auto _ : state) {
        const QStringList way
            = canBus ? QStringList { "--bus", VirtualCanBus::freshName() } : QStringList { "--baud", "0" };
        result = runWindow(way + QStringList { "--rate", "1000", "--seed", "5" }, kBusySceneWarmUpMs);
        state.SetIterationTime(kRunSeconds);
    }
    report(state, canBus ? kSaturatedCanBusKey : kSaturatedLineKey, result);
}

void printRun(const char* name, const RunResult& result)
{
    const std::string lost = result.bytesLost < 0 ? "no serial line" : "bytes lost " + std::to_string(result.bytesLost);
    std::printf("%s: %.0f frames/s, queue delay max %.0f ms, settled %.0f ms, GUI thread busy %.0f%%, "
                "%.0f plot redraws/s, %s: %s\n",
        name, result.framesPerSecond, result.maxLagMs(), result.settledLagMs(), 100 * result.guiBusy,
        result.redrawsPerSecond, lost.c_str(), result.keptUp() ? "kept up" : "backlog grows");
}

void printSaturatedBus(int key, const char* name)
{
    const auto found = results.find(key);
    if (found == results.end())
        return;
    const RunResult& bus = found->second;
    printRun(name, bus);
    std::printf("absorbed %.0f frames/s, %.2fx a saturated 1 Mbit/s bus (%.0f frames/s)%s\n", bus.framesPerSecond,
        bus.framesPerSecond / kSaturatedBusFramesPerSecond, kSaturatedBusFramesPerSecond,
        bus.keptUp() ? ", without backlog" : ", with a growing backlog");
    std::printf("GUI thread busy %.0f%% of the run; scaled to %.0f frames/s: %.0f%% (target at most %.0f%%: %s)\n",
        100 * bus.guiBusy, kSaturatedBusFramesPerSecond, 100 * bus.guiBusyOnSaturatedBus(),
        100 * kMaxGuiBusyOnSaturatedBus, bus.guiBusyOnSaturatedBus() <= kMaxGuiBusyOnSaturatedBus ? "met" : "missed");
}

void printSummary()
{
    const RunResult* best = nullptr;
    int bestRate = 0;
    for (const auto& [rate, result] : results) {
        if (rate <= 0)
            continue;
        printRun(("unpaced, " + std::to_string(rate) + " cycles/s asked").c_str(), result);
        if (result.keptUp() && (!best || result.framesPerSecond > best->framesPerSecond)) {
            best = &result;
            bestRate = rate;
        }
    }
    if (!best) {
        std::printf("no unpaced rate was absorbed without a growing backlog\n");
        return;
    }
    std::printf("absorbed without backlog: %.0f frames/s (%d cycles/s asked)\n", best->framesPerSecond, bestRate);
    std::printf("ratio to the 57600 baud line limit (288 frames/s): %.1fx (target >= 10x)\n",
        best->framesPerSecond / kLineFramesPerSecond);
    const auto floor = results.find(0);
    if (floor != results.end() && floor->second.framesPerSecond > 0)
        std::printf("ratio to the paced simulator measured in this run (%.0f frames/s): %.1fx\n",
            floor->second.framesPerSecond, best->framesPerSecond / floor->second.framesPerSecond);
    if (best->guiBusy > 0)
        std::printf("GUI thread busy %.0f%% of that run: it would fall behind at about %.0f frames/s "
                    "(%.0fx the line), an estimate\n",
            100 * best->guiBusy, best->framesPerSecond / best->guiBusy,
            best->framesPerSecond / best->guiBusy / kLineFramesPerSecond);
}
}

BENCHMARK(BM_PacedLine57600)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_UnpacedIntoWindow)
    ->ArgName("cycles_per_s")
    ->Apply([](benchmark::internal::Benchmark* bench) {
        for (int rate : kRates)
            bench->Arg(rate);
    })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SaturatedBusIntoWindow)
    ->ArgName("virtual_can")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Time per frame on the paced line over time per frame into the window: how many times the
    // line's throughput the window takes.
    RatioReporter::Pairs pairs;
    for (int rate : kRates)
        pairs.push_back({ "BM_PacedLine57600/iterations:1/manual_time",
            "BM_UnpacedIntoWindow/cycles_per_s:" + std::to_string(rate) + "/iterations:1/manual_time" });
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary();
    printSaturatedBus(kSaturatedLineKey, "saturated bus through the adapter (busy scene, 1000 cycles/s asked)");
    printSaturatedBus(kSaturatedCanBusKey, "saturated virtual CAN bus (busy scene, 1000 cycles/s asked)");
    benchmark::Shutdown();
    return 0;
}
