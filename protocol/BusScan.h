#pragma once

#include "Clock.h"
#include "LogEntry.h"
#include "RequestEngine.h"
#include "ScanResult.h"

#include <QObject>

#include <functional>
#include <memory>

// Finds the sensors on a bus: asks every address for its firmware revision, once and briefly, then
// reads the diagnostic of each sensor that answered. Answers are told apart by the address in their
// identifier, so a sensor that answers late is listed under its own address, never under the one
// asked meanwhile.
class BusScan : public QObject {
    Q_OBJECT
public:
    // Emits the packet viewer's frame and hands the request to the engine.
    using Issue = std::function<void(const PendingRequest&, RequestEngine::Completion)>;

    static constexpr int kAddressCount = 16;
    // A sensor answers within milliseconds; the normal answer time would make an empty bus take 16 s.
    static constexpr int kAnswerMs = 100;
    // After the last address: answers still under way from a slow sensor.
    static constexpr int kLateAnswersMs = 300;

    BusScan(Clock& clock, Issue issue, QObject* parent = nullptr);
    ~BusScan() override;

    bool isRunning() const { return running_; }
    // False, with nothing sent, while a scan is going.
    bool start();
    // Stops after the request in flight.
    void abort() { abortRequested_ = running_; }
    // Every frame received while the scan runs.
    void takeFrame(const CanPacket& frame);

signals:
    void logged(LogEntry entry);
    void finished(ScanResult result);

private:
    void probeRevision(int address);
    void revisionProbed(const RequestResult& result);
    void probeDiagnostic(int index);
    // False when the scan ended here: the link went away or an abort was asked for.
    bool goOn(const RequestResult& result);
    void finish(ScanResult::Outcome outcome);
    ScanResult::Sensor* sensorAt(int address);
    void sortSensors();
    void log(const LogEntry& entry) { emit logged(entry); }

    Issue issue_;
    std::unique_ptr<OneShotTimer> timer_;
    bool running_ = false;
    bool abortRequested_ = false;
    int asking_ = -1; // the address whose revision is awaited, or -1
    QVector<ScanResult::Sensor> sensors_;
};
