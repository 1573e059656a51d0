// Flashing on a production line: orvelctl updating eight simulated sensors on eight ports at once,
// each line paced at 57600 baud, against the floor measured in the same run, the same update of one
// port alone. The program itself runs, as an operator would start it; its processor time (all of
// its threads, from the system's account of finished children) is given per port.
#include "FirmwareImage.h"
#include "RatioReporter.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {
constexpr int kImageBytes = 16 * 1024;
constexpr int kChecksumBytes = 8;
constexpr int kProgramMs = 600000;

double childCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Flashes `ports` sensors, each behind a simulator of its own at the real line's pace.
void flash(benchmark::State& state, int ports)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    QFile file(image);
    QByteArray body(kImageBytes - kChecksumBytes, '\0');
    for (int k = 0; k < body.size(); ++k)
        body[k] = char(k * 31 + 7);
    if (!file.open(QIODevice::WriteOnly) || file.write(FirmwareImage::withChecksum(body)) < 0) {
        state.SkipWithError("cannot write the image");
        return;
    }
    file.close();

    std::vector<std::unique_ptr<SimProcess>> sims;
    QStringList arguments { "update", image, "--json" };
    for (int k = 0; k < ports; ++k) {
        sims.push_back(std::make_unique<SimProcess>());
        const QString port = sims.back()->start({ "--baud", "57600", "--erase-ms", "300" });
        if (port.isEmpty()) {
            state.SkipWithError("simulator did not start");
            return;
        }
        arguments << "--port" << port;
    }

    double cpuSeconds = 0;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        QProcess ctl;
        ctl.start(QStringLiteral(ORVELCTL_PATH), arguments);
        const bool done = ctl.waitForFinished(kProgramMs);
        cpuSeconds += childCpuSeconds() - before;
        if (!done || ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0) {
            state.SkipWithError(ctl.readAllStandardError().right(500).constData());
            break;
        }
    }
    state.counters["ports"] = ports;
    state.counters["cpu_s_per_port"] = cpuSeconds / double(state.iterations()) / double(ports);
    state.counters["bytes/s_per_port"]
        = benchmark::Counter(double(kImageBytes) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FloorOnePortAlone(benchmark::State& state)
{
    flash(state, 1);
}

void BM_EightPortsAtOnce(benchmark::State& state)
{
    flash(state, 8);
}
}

BENCHMARK(BM_FloorOnePortAlone)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EightPortsAtOnce)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Pairs {
        { "BM_EightPortsAtOnce/iterations:1/real_time", "BM_FloorOnePortAlone/iterations:1/real_time" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
