/*
 * Runs the simulator in a QProcess. start() launches it with standard error going to a temporary
 * file and takes the first line of its output as the port name. stop() and waitForExit() end it
 * and report whether the exit was clean, and stderrText() rereads the file. Each start stops any
 * previous run first.
 */
#include "SimProcess.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::programPath()
{
    return QStringLiteral(ORVEL_SIM_PATH);
}

QString SimProcess::start(const QStringList& arguments, int timeoutMs)
{
    stop();
    port_.clear();
    if (!stderrFile_.open()) {
        qWarning("SimProcess: no file for the simulator's standard error: %s", qPrintable(stderrFile_.errorString()));
        return QString();
    }
    // The file is reused across starts, so it is emptied for stderrText() to show only this run.
    stderrFile_.resize(0);
    process_.setProgram(programPath());
    process_.setArguments(arguments);
    process_.setStandardErrorFile(stderrFile_.fileName(), QIODevice::Truncate);
    process_.start(QIODevice::ReadOnly);
    if (!process_.waitForStarted(timeoutMs)) {
        // A process that never started wrote nothing, so its error text goes into the file
        // instead.
        stderrFile_.write(process_.errorString().toLocal8Bit());
        stderrFile_.flush();
        return QString();
    }
    QElapsedTimer timer;
    timer.start();
    // Loops because a read can bring part of a line only; the time left shrinks each round, and an
    // exited process ends the wait.
    while (!process_.canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process_.state() == QProcess::NotRunning)
            return QString();
        process_.waitForReadyRead(int(left));
    }
    port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    return port_;
}

bool SimProcess::stop(int timeoutMs)
{
    // Already stopped: reports how the last run ended.
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    ::kill(pid_t(process_.processId()), SIGTERM);
    // Falls back to SIGKILL and reports false when the simulator ignores SIGTERM for timeoutMs.
    if (!process_.waitForFinished(timeoutMs)) {
        process_.kill();
        process_.waitForFinished(timeoutMs);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool SimProcess::waitForExit(int timeoutMs)
{
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) {
        process_.kill();
        process_.waitForFinished(timeoutMs);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QString SimProcess::stderrText() const
{
    QFile file(stderrFile_.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
