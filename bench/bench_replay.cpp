// A recording of 1,000,000 frames, about an hour of the simulated sensor at the serial line's rate
// (57600 baud, as many cycles as the line carries), played at full speed:
//   - converted to CSV heights by orvelctl --port replay:LOG --speed 0 monitor --format csv, against
//     can-utils' log2asc converting the same file, and against python-can's LogReader reading it;
//   - taken by the main window (offscreen, plot tab shown) into its table, plot and packet viewer,
//     against the CSV conversion.
// Every figure comes from the same run; peak resident sizes show that memory stays flat whatever
// the length of the recording.
#include "CandumpTrace.h"
#include "MainWindow.h"
#include "RatioReporter.h"
#include "SensorSimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr qint64 kFrames = 1000000;
// 2023-11-14: a recording of long ago.
constexpr qint64 kStartUs = 1700000000000000;
constexpr qint64 kMaxRunMs = 600000;

QTemporaryDir* workDir;
QString logPath;
qint64 logBytes = 0;
double recordedSeconds = 0;

// The simulator's sensor and adapter in simulated time, its frames to the tool written as it sends them.
bool writeRecording(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The busy scene (7 to 8 objects) measured more often than the line can carry: the line sets the pace.
    SimConfig config;
    config.seed = 5;
    config.rateHz = 50;
    SensorSimulator simulator(config, kStartUs);
    QByteArray block;
    qint64 frames = 0;
    qint64 lastUs = kStartUs;
    simulator.setFrameObserver([&](qint64 timeUs, bool fromTool, const CanPacket& frame) {
        if (fromTool || frames == kFrames)
            return;
        block += CandumpTrace::formatLine(timeUs, frame);
        lastUs = timeUs;
        if (++frames % 10000 == 0) {
            file.write(block);
            block.clear();
        }
    });
    qint64 nowUs = kStartUs;
    simulator.receive("C\rS8\rO\r", nowUs);
    while (frames < kFrames) {
        simulator.takeOutput(nowUs);
        nowUs = qMax(nowUs + 1, simulator.nextDueUs());
    }
    file.write(block);
    logBytes = file.size();
    recordedSeconds = double(lastUs - kStartUs) / 1e6;
    return true;
}

// Runs a program to its end; false when it could not or failed.
bool runProgram(const QString& program, const QStringList& arguments, const QString& outputPath = QString())
{
    QProcess process;
    if (!outputPath.isEmpty())
        process.setStandardOutputFile(outputPath);
    else
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double peakOfChildrenMb()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double peakOfSelfMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void runEach(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& output = {})
{
    for (auto _ : state) {
        if (!runProgram(program, arguments, output)) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 failed").arg(program)));
            return;
        }
    }
    state.counters["frames/s"]
        = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

QStringList toCsv(const QString& path)
{
    return { "--port", "replay:" + path, "--speed", "0", "monitor", "--format", "csv" };
}

void BM_OrvelctlToCsv(benchmark::State& state)
{
    runEach(state, QStringLiteral(ORVELCTL_PATH), toCsv(logPath), workDir->filePath("heights.csv"));
}

void BM_Log2asc(benchmark::State& state)
{
    runEach(state, QStringLiteral("log2asc"), { "-I", logPath, "-O", workDir->filePath("out.asc"), "slcan0" });
}

void BM_PythonCanLogReader(benchmark::State& state)
{
    runEach(state, QStringLiteral("/usr/bin/python3"),
        { "-c", "import can, sys\nfor m in can.LogReader(sys.argv[1]):\n    pass\n", logPath });
}

// Each iteration plays the whole recording into a new window; a second play that needs no more
// memory than the first shows that nothing grows with the frames.
void BM_WindowIntake(benchmark::State& state)
{
    const double peakBeforeMb = peakOfSelfMb();
    double peakAfterFirstMb = 0;
    for (auto _ : state) {
        MainWindow window;
        window.setReplaySpeed(0);
        window.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        window.show();
        auto* log = window.findChild<QTextEdit*>(QStringLiteral("textEdit_log"));
        const auto played = [log] { return log->toPlainText().contains(QStringLiteral("воспроизведена до конца")); };
        window.playRecording(logPath);
        QElapsedTimer waited;
        waited.start();
        while (!played() && waited.elapsed() < kMaxRunMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!played()) {
            state.SkipWithError("the window did not take the recording");
            return;
        }
        if (peakAfterFirstMb == 0)
            peakAfterFirstMb = peakOfSelfMb();
    }
    state.counters["frames/s"]
        = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_before_MB"] = peakBeforeMb;
    state.counters["peak_rss_first_play_MB"] = peakAfterFirstMb;
    state.counters["peak_rss_MB"] = peakOfSelfMb();
}
}

BENCHMARK(BM_OrvelctlToCsv)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Log2asc)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonCanLogReader)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WindowIntake)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    logPath = dir.filePath("hour.log");
    QElapsedTimer writing;
    writing.start();
    if (!writeRecording(logPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(logPath));
        return 1;
    }
    std::printf("recording: %lld frames, %.1f MB, %.1f minutes recorded (written in %.1f s); peak RSS so far %.1f MB\n",
        kFrames, double(logBytes) / 1e6, recordedSeconds / 60.0, writing.elapsed() / 1000.0, peakOfSelfMb());

    // orvelctl's peak resident size on a quarter of the recording, then on all of it: the children's
    // peak is the largest of any child so far, so these come before any other program runs.
    const QString quarterPath = dir.filePath("quarter.log");
    {
        QFile all(logPath);
        QFile quarter(quarterPath);
        if (!all.open(QIODevice::ReadOnly) || !quarter.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 line = 0; line < kFrames / 4; ++line)
            quarter.write(all.readLine());
    }
    const QString csvPath = dir.filePath("heights.csv");
    if (!runProgram(QStringLiteral(ORVELCTL_PATH), toCsv(quarterPath), csvPath))
        return 1;
    const double quarterPeakMb = peakOfChildrenMb();
    if (!runProgram(QStringLiteral(ORVELCTL_PATH), toCsv(logPath), csvPath))
        return 1;
    std::printf("orvelctl to CSV, peak resident size: %.1f MB for %lld frames, %.1f MB for %lld frames\n",
        quarterPeakMb, kFrames / 4, peakOfChildrenMb(), kFrames);

    benchmark::Initialize(&argc, argv);
    const std::string csv = "BM_OrvelctlToCsv/iterations:3/real_time";
    RatioReporter reporter(RatioReporter::Pairs {
        { csv, "BM_Log2asc/iterations:3/real_time" }, // at most 1.5
        { "BM_PythonCanLogReader/iterations:2/real_time", csv }, // at least 30
        { "BM_WindowIntake/iterations:2/real_time", csv }, // at most 3
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
