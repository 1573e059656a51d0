#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Runs the simulator program orvel-sim for a test, as the tool would meet it: a real pseudo-terminal.
//
//     SimProcess sim;
//     const QString port = sim.start({ "--rate", "0", "--baud", "0" });
//     QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));
//     ... open `port` with the code under test ...
//     QVERIFY(sim.stop());        // SIGTERM; true for a clean exit
//     sim.stderrText();           // violations as they happened and the summary line
//
// See `orvel-sim --help` for the arguments (faults such as --mute, --late-ms N, --garbage, and
// --trace FILE, which SimTrace reads). The destructor stops a simulator that is still running.
class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts orvel-sim and waits for the first line of its output, the port's path, and returns it;
    // an empty string when it did not start or exited (stderrText() says why).
    QString start(const QStringList& arguments = {}, int timeoutMs = 10000);
    QString portName() const { return port_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }

    // Sends SIGTERM and waits; true when it exited by itself with code 0. Kills it after timeoutMs.
    bool stop(int timeoutMs = 10000);
    // Waits for an exit already asked for (a signal the test sent); true when it was clean. A second
    // signal could land after the simulator's handlers are gone and kill it.
    bool waitForExit(int timeoutMs = 10000);
    int exitCode() const { return process_.exitCode(); }

    // Standard error so far.
    QString stderrText() const;

    // The built program, from the build system.
    static QString programPath();

private:
    QProcess process_;
    QString port_;
    // Standard error goes to a file: a pipe nobody drains could stall the simulator.
    QTemporaryFile stderrFile_;
};
