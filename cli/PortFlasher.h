#pragma once

#include "CliCommand.h"
#include "CliLog.h"
#include "FlashOutcome.h"
#include "UpdateReport.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class CliSession;
class ConsoleStream;

// Flashes the sensors of one port, one address after another, with a protocol client of its own
// in a thread of its own. Never waits: each step goes on from the outcome of the one before, so that
// the flashers of several ports run side by side on one event loop. A port that cannot be opened,
// a sensor that stays mute or a link that is lost ends that sensor's run only; the next address
// opens the port again.
class PortFlasher : public QObject {
    Q_OBJECT
public:
    // `logLine`: where the client's whole log lines go, each with the port and address in front.
    PortFlasher(const CliCommand& command, const QString& port, ConsoleStream* err,
        std::function<void(const QString& line)> logLine, QObject* parent = nullptr);
    ~PortFlasher() override;

    QString port() const { return port_; }
    void start();
    // Ctrl-C: the running update stops after its transaction in flight; no further address begins.
    void interrupt();

signals:
    // What the sensor being flashed is doing: "address 4  programming", and the percentage of the
    // stage (-1 where it does not count).
    void progressed(const QString& what, int percent);
    void sensorDone(const FlashOutcome& outcome);
    void finished();

private:
    void next();
    void showStage(int percent);
    void update();
    void updated(const std::optional<UpdateResult>& result);
    // The sensor at the current address ends without an update; `begun`: the port was tried, and
    // the time it took counts.
    void notUpdated(const QString& reason, bool begun);
    void finishSensor(FlashOutcome outcome);
    FlashOutcome outcomeHere() const;
    int address() const { return command_.addresses.at(index_); }

    CliCommand command_;
    QString port_;
    CliLog log_;
    std::unique_ptr<CliSession> session_;
    // Ends the core's signals for the sensor being flashed.
    std::unique_ptr<QObject> scope_;
    int index_ = -1;
    UpdateReport report_;
    std::optional<QString> firmwareBefore_;
    QElapsedTimer elapsed_;
    bool interrupted_ = false;
    // The core stopped responding: nothing more is asked of it.
    bool stalled_ = false;
};
