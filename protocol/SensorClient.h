#pragma once

#include "Clock.h"
#include "FrameLink.h"
#include "FrameLinkFactory.h"
#include "LogEntry.h"
#include "MeasurementCollector.h"
#include "OrvelCodec.h"
#include "RequestEngine.h"
#include "ScanResult.h"
#include "UpdateResult.h"

#include <QObject>

#include <functional>
#include <optional>

class BusScan;
class FirmwareUpdateJob;

// The protocol core of one sensor connection: the link, the request engine, the firmware update
// and the decoding of everything received. Reports typed values and log entries; how they are
// shown is up to the caller. Lives in one thread; construct it anywhere, call init() in that thread.
class SensorClient : public QObject {
    Q_OBJECT
public:
    using LinkFactory = std::function<FrameLink*(const QString& portName, QObject* parent)>;

    explicit SensorClient(Clock& clock, QObject* parent = nullptr);
    ~SensorClient() override;

    // Links are made by the port's name; a test may put its own in.
    void setLinkFactory(LinkFactory factory) { linkFactory_ = std::move(factory); }
    // Links are made by the port's name, with these options.
    void setLinkOptions(const FrameLinkFactory::Options& options);
    void init();

    void connectToPort(const QString& portName, int baudRate);
    void disconnectFromPort();
    bool isConnected() const { return connected_; }

    void setByteLogs(bool received, bool sent);
    void setReceivedByteLog(bool on) { setByteLogs(on, logSent_); }
    void setSentByteLog(bool on) { setByteLogs(logReceived_, on); }
    // Only the low 4 bits reach the identifiers.
    void setAddress(int address) { address_ = address & 0x0F; }
    int address() const { return address_; }

    // Emits the request's frame for the packet view and hands it to the engine.
    void request(const PendingRequest& request, RequestEngine::Completion done = {});
    void readAllSettings();

    bool startUpdate(const QString& fileName);
    bool printFileInfo(const QString& fileName);
    void abortUpdate();
    // Looks for sensors at every address; false, with nothing sent, while a scan is going.
    bool startScan();
    void abortScan();

    // The updater's programming key; the simulator's until set.
    void setProgrammingKey(const QByteArray& key);
    QByteArray programmingKey() const { return key_; }

    // Bytes as they came off the connection (the link's receive side).
    void receive(const QByteArray& bytes);

signals:
    void logged(LogEntry entry);
    void logInfo(QString message);
    void logWarning(QString message);
    void logError(QString message);
    void logTx(QByteArray data);
    void increaseTxCount(int count);
    void increaseRxCount(int count);
    void connectedChanged(bool connected);

    // A frame of the awaited answer class came (whether or not a request waits for it).
    void answerSeen();
    // The telemetry that follows (the next measurement or selected target) was recorded at this
    // time, in microseconds since 1970: it comes from a trace. Telemetry that passes now has none.
    void telemetryRecordedAt(qint64 timeUs);
    void measurementWithoutTargets();
    void targetsReceived(QVector<OrvelCodec::TargetReport> targets);
    void selectedTargetReceived(OrvelCodec::TargetReport target);
    void settingReceived(OrvelCodec::SettingAnswer answer);
    void revisionReceived(OrvelCodec::RevisionAnswer answer);
    // Every frame received, after what it decoded to; every request's frame, once, as it is issued.
    void frameReceived(CanPacket frame, OrvelCodec::PacketKind kind);
    void frameSent(CanPacket frame, OrvelCodec::PacketKind kind);
    void requestEnded(RequestResult result);
    // A recorded trace has been played through or stopped; the connection is closed now.
    void traceEnded(TraceReport report);

    void updateStarted();
    void updateStageChanged(UpdateStage stage);
    void updateProgress(int percent);
    void updateFinished(UpdateResult result);

    void scanFinished(ScanResult result);

private:
    void readSettingFrom(int step);
    void onFrame(const CanPacket& frame);
    void onByteLog(FrameLink::ByteLog kind, const QByteArray& bytes);
    void onGaveUp();
    void onLinkLost();
    void onTraceReport(const TraceReport& report);
    void stampTelemetry(const CanPacket& frame);
    void useLinkFor(const QString& portName);
    void log(const LogEntry& entry) { emit logged(entry); }

    Clock& clock_;
    LinkFactory linkFactory_;
    FrameLink* link_ = nullptr;
    RequestEngine* engine_ = nullptr;
    FirmwareUpdateJob* update_ = nullptr;
    BusScan* scan_ = nullptr;
    MeasurementCollector measurement_;
    bool connected_ = false;
    bool opening_ = false;
    // Why a trace could not be played, for the log once the connect line has ended.
    std::optional<LogEntry> openFailure_;
    bool logReceived_ = false;
    bool logSent_ = false;
    int address_ = 0;
    QByteArray key_;
};
