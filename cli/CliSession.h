#pragma once

#include "CanPacket.h"
#include "FrameLinkFactory.h"
#include "PendingRequest.h"
#include "RequestResult.h"
#include "ScanResult.h"
#include "UpdateResult.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class CliLog;
class QThread;
class SensorClient;

// The protocol core in a thread of its own, as the window runs it, and the outcome of each thing
// asked of it. Calls are queued into the core's thread; outcomes come back through its typed
// signals. One thing at a time, so that each outcome is the one asked for: either waited for
// (open, request, ...) or handed to a continuation on this thread's event loop (openThen, ...),
// so that several sessions can run side by side.
class CliSession : public QObject {
    Q_OBJECT
public:
    enum class Result { Ok, NoAnswer, LinkLost, Stalled };
    // Makes the request for the sensor's address at the moment it is sent.
    using Build = std::function<PendingRequest(int address)>;

    // The core emits something at least every few seconds while it works (resends every second,
    // progress during the erase, frames while programming); silence this long means it is stuck.
    static constexpr int kStallMs = 30000;
    static constexpr int kBaudRate = 57600;

    // `canBitrate`: the bitrate a CAN interface is opened with; 0 for the link's own.
    explicit CliSession(CliLog* log, int canBitrate = 0, QObject* parent = nullptr);
    ~CliSession() override;

    // Lives in the session's thread: connect to its signals with queued connections.
    SensorClient* core() const { return core_; }

    // How fast a recording plays (--port replay:PATH); call before start().
    void setReplaySpeed(double speed);
    // Starts the core's thread; requests go to `address`.
    void start(int address);
    void setAddress(int address);
    void setProgrammingKey(const QByteArray& key);
    // False when the port cannot be opened; `error` then holds the link's reason.
    bool open(const QString& port, QString* error);
    // The port is open: opened and not closed since, by the core (a mute sensor, a lost link) or here.
    bool isConnected() const { return connected_; }
    // The link's last error: why the port could not be opened, or why the connection was lost.
    QString linkError() const { return lastSerialError_; }
    // Sends one request and returns when it has ended; an acknowledged one leaves the frame that
    // answered it in `answer`.
    Result request(const Build& build, CanPacket* answer = nullptr);
    // Runs the firmware update until the core reports it over; nothing when the core stalled.
    std::optional<UpdateResult> update(const QString& image);
    // Scans the bus until the core reports what it found; nothing when the core stalled.
    std::optional<ScanResult> scan();
    // Lets the core's signals flow for `ms` (-1: without end) until interrupted or endIdle(), and
    // with `whileConnected` until the connection closes (a recording has played).
    void idle(qint64 ms, bool whileConnected = false);
    void endIdle();

    // The same without waiting: `then` runs with the outcome.
    void openThen(const QString& port, std::function<void(bool opened, const QString& error)> then);
    void updateThen(const QString& image, std::function<void(const std::optional<UpdateResult>& result)> then);
    void closeThen(std::function<void(bool stopped)> then);

    // Ctrl-C: no further request starts, a running update or scan stops after the transaction in
    // flight and reports its stage, an idle wait ends.
    void interrupt();
    bool interrupted() const { return interrupted_; }

    // Closes the port and stops the thread; the log lines still under way are written.
    // False when the core did not stop in time (it is then left behind, not destroyed).
    bool close();

private:
    // Runs `work` in the core's thread, after what is queued there.
    template <typename Work> void inCore(Work work)
    {
        QMetaObject::invokeMethod(core_, std::move(work), Qt::QueuedConnection);
    }
    template <typename Signal, typename Slot> void fromCore(Signal signal, Slot slot)
    {
        connect(core_, signal, this, slot, Qt::QueuedConnection);
    }
    // Runs an asynchronous step and returns once it has called the function it was handed.
    void block(const std::function<void(std::function<void()> finished)>& step);

    // `then` runs once `done` holds (true), or when nothing has come from the core for `watchMs`
    // (false; 0 watches nothing). With `framesAreLife`, received frames count as signs of life too:
    // not while the core's thread stops, when the core is going away.
    void await(std::function<bool()> done, int watchMs, std::function<void(bool)> then, bool framesAreLife = true);
    bool wait(const std::function<bool()>& done, bool watched);
    void recheck();
    void endAwait(bool ok);
    void stopThread(std::function<void(bool stopped)> then);
    void onConnected(bool connected);
    void onRequestEnded(const RequestResult& result);
    void onUpdateStarted();
    void onUpdateFinished(const UpdateResult& result);
    void abortUpdate();

    CliLog* log_;
    QThread* thread_;
    SensorClient* core_ = nullptr;
    QTimer watchdog_;
    std::function<bool()> done_;
    std::function<void(bool)> then_;
    QMetaObject::Connection framesSeen_;

    FrameLinkFactory::Options linkOptions_;
    bool connected_ = false;
    bool linkReported_ = false;
    bool opened_ = false;
    QString lastSerialError_;
    // The link's warnings while the port opens, shown once the connect line has ended.
    bool opening_ = false;
    QStringList openWarnings_;

    bool requestPending_ = false;
    std::optional<RequestResult> requestResult_;

    bool updateRunning_ = false;
    std::optional<UpdateResult> updateResult_;

    bool scanRunning_ = false;
    std::optional<ScanResult> scanResult_;

    bool closed_ = false;
    bool threadFinished_ = false;
    bool idleEnded_ = false;
    bool interrupted_ = false;
    bool abortSent_ = false;
};
