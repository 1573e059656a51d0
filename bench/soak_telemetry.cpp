// Soak: the main window, offscreen, connected to the unpaced simulator and taking its telemetry for
// a whole shift's worth of time. Samples the process's resident memory at a fixed interval and
// prints the samples and the growth after the first plot restart: the window starts a new plot run
// every 10 minutes, which bounds what the plot holds, so from then on the memory must stay flat.
//
//     soak_telemetry                          30 minutes, a sample a minute, telemetry at 100 Hz
//     soak_telemetry --minutes 3 --speed 10   quick look: the window's clock runs 10 times faster,
//                                             so the plot restarts every real minute
//
// Exits 1 when the growth after the first restart reaches the limit (10 MB), 2 when it cannot run.
// Not part of the test suite: it takes as long as it says.
#include "MainWindow.h"
#include "SimProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {
constexpr double kPlotRunMinutes = 10;
constexpr double kGrowthLimitMb = 10;

// VmRSS of this process in MB, 0 when it cannot be read.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Sample {
    double minutes; // on the window's clock since the connect
    double rssMb;
};

template <typename T> T* widget(MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the main window on the simulator's telemetry and samples its memory.");
    parser.addHelpOption();
    const QCommandLineOption minutesOption("minutes", "Length of the run in real minutes (default 30).", "N", "30");
    const QCommandLineOption sampleOption(
        "sample-seconds", "Real seconds between memory samples (default 60).", "S", "60");
    const QCommandLineOption rateOption(
        "rate", "Telemetry cycles per second of the simulator (default 100).", "HZ", "100");
    const QCommandLineOption speedOption(
        "speed", "How many times faster than real time the window's clock runs (default 1).", "K", "1");
    parser.addOptions({ minutesOption, sampleOption, rateOption, speedOption });
    parser.process(app);
    bool ok[4] = {};
    const double runMinutes = parser.value(minutesOption).toDouble(&ok[0]);
    const double sampleSeconds = parser.value(sampleOption).toDouble(&ok[1]);
    const int rate = parser.value(rateOption).toInt(&ok[2]);
    const double speed = parser.value(speedOption).toDouble(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || runMinutes <= 0 || sampleSeconds <= 0 || rate <= 0 || speed <= 0) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }

    SimProcess sim;
    const QString port = sim.start({ "--baud", "0", "--rate", QString::number(rate) });
    if (port.isEmpty()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(sim.stderrText()));
        return 2;
    }

    // The window's clock: real time, sped up from the start of the run.
    QElapsedTimer real;
    real.start();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const auto windowMs = [&] { return startMs + qint64(double(real.elapsed()) * speed); };
    MainWindow window;
    window.setClock(windowMs);
    window.show();
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(port);
    widget<QAbstractButton>(window, "toolButton_connect")->click();

    // The first height report, right after the connect, starts the first plot run.
    auto* height = widget<QLabel>(window, "label_Distance");
    const QString heightBefore = height->text();
    const qint64 connectedMs = windowMs();

    std::printf("soak: %s at %d Hz, unpaced; %g real minutes, window clock x%g (plot restarts every %.1f real "
                "minutes)\n",
        qPrintable(port), rate, runMinutes, speed, kPlotRunMinutes / speed);
    std::printf("%10s %12s %10s\n", "real min", "window min", "RSS MB");
    std::fflush(stdout);
    QVector<Sample> samples;
    const auto sample = [&] {
        const Sample s { double(windowMs() - connectedMs) / 60000.0, residentMb() };
        samples << s;
        std::printf("%10.1f %12.1f %10.1f\n", double(real.elapsed()) / 60000.0, s.minutes, s.rssMb);
        std::fflush(stdout);
    };
    sample();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(int(sampleSeconds * 1000));
    QTimer::singleShot(int(runMinutes * 60000), &app, &QCoreApplication::quit);
    app.exec();
    sampler.stop();
    sample();

    widget<QAbstractButton>(window, "toolButton_connect")->click();
    sim.stop();
    std::printf("simulator: %s", qPrintable(sim.stderrText()));
    if (height->text() == heightBefore) {
        std::printf("no telemetry reached the window\n");
        return 2;
    }

    // From the first sample clearly after the first restart on, the plot holds at most one run.
    const double restartedMinutes = kPlotRunMinutes + 0.5 * sampleSeconds * speed / 60.0;
    int baseline = -1;
    for (int k = 0; k < samples.size() && baseline < 0; ++k)
        if (samples[k].minutes > restartedMinutes)
            baseline = k;
    if (baseline < 0) {
        std::printf(
            "no sample after the first plot restart: run longer than %.1f real minutes\n", kPlotRunMinutes / speed);
        return 2;
    }
    double highest = samples[baseline].rssMb;
    for (int k = baseline; k < samples.size(); ++k)
        highest = qMax(highest, samples[k].rssMb);
    const double growth = samples.last().rssMb - samples[baseline].rssMb;
    const double peakGrowth = highest - samples[baseline].rssMb;
    std::printf("growth after the first restart (window minute %.1f, %.1f MB): %+.1f MB at the end, %+.1f MB at "
                "the highest; limit %.0f MB: %s\n",
        samples[baseline].minutes, samples[baseline].rssMb, growth, peakGrowth, kGrowthLimitMb,
        peakGrowth < kGrowthLimitMb ? "bounded" : "EXCEEDED");
    return peakGrowth < kGrowthLimitMb ? 0 : 1;
}
