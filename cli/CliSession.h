#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CliLog;
class QEventLoop;
class QThread;
class SerialTopTavik;
class UpdateStages;

// The protocol client in its worker thread, as the window runs it, and the outcome of each thing
// asked of it. The client reports outcomes only through its log and its link state, so a request
// has succeeded when its line gets the green mark, and has failed when the client gives up on a
// mute sensor (red line, link closed). One request at a time, so that every mark is attributable.
class CliSession : public QObject {
    Q_OBJECT
public:
    enum class Result { Ok, NoAnswer, Stalled };

    // The client emits something at least every few seconds while it works (resends every second,
    // progress during the erase, frames while programming); silence this long means it is stuck.
    static constexpr int kStallMs = 30000;
    static constexpr int kBaudRate = 57600;

    explicit CliSession(CliLog* log, QObject* parent = nullptr);
    ~CliSession() override;

    SerialTopTavik* client() const { return client_; }

    // Starts the client's thread; requests go to `address` (CheckSensorId).
    void start(int address);
    void setAddress(int address);
    // False when the port cannot be opened; `error` then holds the serial port's reason.
    bool open(const QString& port, QString* error);
    // `send` calls one of the client's request slots; returns when that request has ended.
    Result request(const std::function<void()>& send);
    // Runs the firmware update until the client reports it over, feeding `stages` with its log;
    // false when the client stalled.
    bool update(const QString& image, UpdateStages* stages);
    // Lets the client's signals flow for `ms` (-1: without end) until interrupted or endIdle().
    void idle(qint64 ms);
    void endIdle();

    // Ctrl-C: no further request starts, a running update stops at its next step check, an idle
    // wait ends.
    void interrupt();
    bool interrupted() const { return interrupted_; }

    // Closes the port and stops the thread; the log lines still under way are written.
    // False when the client did not stop in time (it is then left behind, not destroyed).
    bool close();

    void setStallMs(int ms) { watchdog_.setInterval(ms); }

private:
    bool wait(const std::function<bool()>& done, bool watched);
    void recheck();
    void onLog(const QString& s, bool newLine, const QColor& color);
    void onConnected(bool state);
    void onBusy(bool state);

    CliLog* log_;
    QThread* thread_;
    SerialTopTavik* client_ = nullptr;
    QTimer watchdog_;
    QEventLoop* loop_ = nullptr;
    std::function<bool()> done_;
    bool stalled_ = false;

    bool connected_ = false;
    bool linkReported_ = false;
    QString lastSerialError_;

    bool requestPending_ = false;
    bool requestEnded_ = false;
    bool requestOk_ = false;

    UpdateStages* stages_ = nullptr;
    bool updateRunning_ = false;
    bool updateEnded_ = false;

    bool idleEnded_ = false;
    bool interrupted_ = false;
    bool abortSent_ = false;
};
