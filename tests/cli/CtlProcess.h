#pragma once

#include "PtyPair.h"
#include "SimTrace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <functional>

// Runs the built orvelctl program for a test and collects what it printed.
struct CtlRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QString err;

    QStringList outLines() const { return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

inline QProcessEnvironment ctlEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("NO_COLOR"));
    return env;
}

inline void startCtl(QProcess* process, const QStringList& arguments)
{
    process->setProgram(QStringLiteral(ORVELCTL_PATH));
    process->setArguments(arguments);
    process->setProcessEnvironment(ctlEnvironment());
    process->start();
}

// Waits for the end; `out` and `err` are what was read from the process before.
inline CtlRun finish(QProcess* process, int timeoutMs, QByteArray out = {}, QByteArray err = {})
{
    CtlRun run;
    run.finished = process->waitForFinished(timeoutMs);
    if (!run.finished) {
        process->kill();
        process->waitForFinished();
    }
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = out + process->readAllStandardOutput();
    run.err = QString::fromUtf8(err + process->readAllStandardError());
    return run;
}

inline CtlRun ctl(const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    startCtl(&process, arguments);
    return finish(&process, timeoutMs);
}

// Runs orvelctl and calls `act` once its standard output or standard error holds `marker`.
inline CtlRun ctlUntil(const QStringList& arguments, const QByteArray& marker, const std::function<void(QProcess&)>& act)
{
    QProcess process;
    startCtl(&process, arguments);
    QByteArray out;
    QByteArray err;
    const bool reached = QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
            return out.contains(marker) || err.contains(marker) || process.state() == QProcess::NotRunning;
        },
        30000);
    if (reached && process.state() != QProcess::NotRunning)
        act(process);
    return finish(&process, 30000, out, err);
}

// Runs orvelctl and sends it SIGINT once its output holds `marker`.
inline CtlRun ctlInterrupted(const QStringList& arguments, const QByteArray& marker)
{
    return ctlUntil(arguments, marker, [](QProcess& process) { ::kill(pid_t(process.processId()), SIGINT); });
}

// Runs orvelctl with `terminal` as its standard output and error, as on an operator's terminal: its
// exit code and all it drew there.
struct TerminalRun {
    int exitCode = -1;
    QByteArray screen;
};

inline TerminalRun ctlOnTerminal(PtyPair& terminal, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(terminal.portName());
    process.setStandardErrorFile(terminal.portName());
    startCtl(&process, arguments);
    TerminalRun run;
    while (!process.waitForFinished(20))
        run.screen += terminal.read(0);
    // All that is left, which may be more than one read returns when the test ran slower than the tool.
    for (QByteArray rest = terminal.read(100); !rest.isEmpty(); rest = terminal.read(100))
        run.screen += rest;
    run.exitCode = process.exitCode();
    return run;
}

inline QString failure(const CtlRun& run)
{
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), run.err);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QVector<SimTraceFrame> readTrace(const QString& path)
{
    QVector<SimTraceFrame> frames;
    QString error;
    if (!SimTrace::read(path, &frames, &error))
        qWarning("%s", qPrintable(error));
    return frames;
}

// A firmware body of `size` bytes that differs from one run to the next.
inline QByteArray randomBody(int size)
{
    QByteArray body(size, '\0');
    for (char& c : body)
        c = char(QRandomGenerator::global()->generate());
    return body;
}
