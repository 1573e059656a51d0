/*
 * Runs the sensor simulator as a command-line process. The arguments become a SimConfig, and the
 * simulator is built from it at the clock's current time. Frames can go to a candump trace and
 * accepted images to files. It is served on a pseudo terminal, or on a CAN bus when one is named,
 * until a termination signal or a lost bus ends the event loop. Exit codes are 0 for help or
 * version, 2 for bad arguments and 1 when setup fails.
 */
#include "CandumpTrace.h"
#include "SensorSimulator.h"
#include "SimBusHost.h"
#include "SimClock.h"
#include "SimCommandLine.h"
#include "SimPortLink.h"
#include "SimPtyHost.h"
#include "SimulatorRegistry.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <csignal>
#include <cstdio>

namespace {
// Errors, host notices and the closing summary all go to standard error with this prefix, which
// keeps standard output for the port name.
void printError(const QString& text)
{
    std::fprintf(stderr, "orvel-sim: %s\n", qPrintable(text));
}

void writeImage(const QString& path, const QByteArray& image)
{
    QSaveFile file(path);
    // A short write counts as a failure; the error is printed and the simulator keeps running.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
        printError(QStringLiteral("cannot write the image to %1: %2").arg(path, file.errorString()));
}

// With several sensors each has a file of its own: image.bin becomes image-4.bin for address 4.
QString imagePath(const SimConfig& config, int sensor)
{
    if (config.addresses.size() == 1)
        return config.imageOutPath;
    // `sensor` indexes config.addresses, and completeBaseName keeps all but the last suffix. So
    // fw.v2.bin for address 7 becomes fw.v2-7.bin, and a name without a suffix just gets -7.
    const QFileInfo info(config.imageOutPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(
        QStringLiteral("%1-%2%3").arg(info.completeBaseName()).arg(config.addresses.at(sensor)).arg(suffix));
}

// `lineStats`: what the host adds about its line, if it has one.
void printSummary(const SensorSimulator::Stats& stats, const QString& lineStats)
{
    printError(QStringLiteral("frames from the tool: %1, frames to the tool: %2, protocol violations: %3, "
                              "images programmed: %4, images refused: %5, telemetry cycles skipped: %6")
                   .arg(stats.framesFromTool)
                   .arg(stats.framesToTool)
                   .arg(stats.violations)
                   .arg(stats.imagesProgrammed)
                   .arg(stats.imagesRefused)
                   .arg(stats.cyclesSkipped)
        + lineStats);
}

// Announces the port (first line of standard output, the registry) and runs until told to stop.
int serve(QCoreApplication& app, const QString& portName)
{
    QString error;
    // A registry failure is only reported; the port still works for a tool given its name.
    if (!SimulatorRegistry::registerPort(portName, &error))
        printError(error + QStringLiteral(" (the port scan will not offer this simulator)"));
    // Flushed at once so that a process reading the pipe gets the name before the event loop
    // starts.
    std::fprintf(stdout, "%s\n", qPrintable(portName));
    std::fflush(stdout);
    const int result = app.exec();
    // Reached after quit or exit, so the entry is removed on a normal stop.
    SimulatorRegistry::unregisterPort();
    return result;
}

int runOnPseudoTerminal(QCoreApplication& app, SensorSimulator& simulator, const SimClock& clock, const SimConfig& config)
{
    SimPtyHost host(&simulator, &clock);
    QObject::connect(&host, &SimPtyHost::notice, [](const QString& notice) { printError(notice); });
    QString error;
    if (!host.open(&error)) {
        printError(error);
        return 1;
    }
    SimPortLink link;
    if (!config.linkPath.isEmpty() && !link.create(config.linkPath, host.portName(), &error)) {
        printError(error);
        return 1;
    }
    host.start();
    const int result = serve(app, host.portName());
    printSummary(simulator.stats(), QStringLiteral(", bytes discarded: %1").arg(host.bytesDiscarded()));
    return result;
}

int runOnBus(QCoreApplication& app, SensorSimulator& simulator, const SimClock& clock, const SimConfig& config)
{
    SimBusHost host(&simulator, &clock);
    QObject::connect(&host, &SimBusHost::notice, [](const QString& notice) { printError(notice); });
    // Without its bus the sensor has nothing left to do.
    QObject::connect(&host, &SimBusHost::lost, &app, [&app] { app.exit(1); });
    QString error;
    if (!host.open(config.bus, &error)) {
        printError(error);
        return 1;
    }
    host.start();
    // The bus name is announced in place of a port name.
    const int result = serve(app, config.bus);
    printSummary(simulator.stats(), QString());
    return result;
}
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Ignored so that writing to a closed pipe or socket returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    SimConfig config;
    QString text;
    switch (SimCommandLine::parse(app.arguments(), &config, &text)) {
    case SimCommandLine::Outcome::Help:
    case SimCommandLine::Outcome::Version:
        std::fputs(qPrintable(text), stdout);
        return 0;
    case SimCommandLine::Outcome::Error:
        printError(text + QStringLiteral("\nTry --help."));
        return 2;
    case SimCommandLine::Outcome::Run:
        break;
    }

    TerminationSignals terminationSignals;
    // Quitting returns from app.exec(), so serve() unregisters the port and the summary and
    // trace.close() still run.
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, &QCoreApplication::quit);

    const SimClock clock;
    SensorSimulator simulator(config, clock.nowUs());
    // A non-empty stateError stops the start with exit code 1 before any host is opened.
    if (!simulator.stateError().isEmpty()) {
        printError(simulator.stateError());
        return 1;
    }
    CandumpTrace trace;
    if (!config.tracePath.isEmpty() && !trace.open(config.tracePath, &text)) {
        printError(text);
        return 1;
    }
    // Every frame in either direction is written, and the direction flag is ignored. Both lambdas
    // capture locals of main by reference, which outlive the event loop they run in.
    simulator.setFrameObserver([&trace](qint64 timeUs, bool, const CanPacket& frame) { trace.write(timeUs, frame); });
    if (!config.imageOutPath.isEmpty())
        simulator.setImageSink(
            [&config](int sensor, const QByteArray& image) { writeImage(imagePath(config, sensor), image); });

    const int result = config.bus.isEmpty() ? runOnPseudoTerminal(app, simulator, clock, config)
                                            : runOnBus(app, simulator, clock, config);
    trace.close();
    return result;
}
