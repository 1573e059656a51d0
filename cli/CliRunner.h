#pragma once

#include "CliCommand.h"
#include "CliLog.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "SensorReadings.h"
#include "TraceReport.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BatchUpdate;
class ConsoleStream;

// Carries out one command of orvelctl and gives its exit code.
class CliRunner : public QObject {
    Q_OBJECT
public:
    CliRunner(const CliCommand& command, ConsoleStream* out, ConsoleStream* err, QObject* parent = nullptr);
    ~CliRunner() override;

    int run();

public slots:
    // Ctrl-C: stop after the request in flight.
    void interrupt();

private:
    // One value read: the request, and how to tell that its answer carried the value.
    struct Read {
        CliSession::Build build;
        std::function<bool()> arrived;
        QString what;
    };

    int runCommand();
    int ports();
    int runSensorCommand();
    int info();
    int get();
    int set();
    int save();
    int update();
    int updateSeveral();
    int scan();
    int monitor();

    int readValues(const QVector<Read>& reads, CliOutput::Fields fields);
    // Sends one request; on failure the reason is in `reason`. An acknowledged request leaves the
    // frame that answered it in `answer`.
    bool request(const CliSession::Build& build, const QString& what, QString* reason, CanPacket* answer = nullptr);
    bool replaying() const;
    // Before the port opens, so that a recording's first frames are seen too.
    void connectMonitor();
    qint64 telemetryTimeUs() const;
    void writeTelemetry(const CliOutput::TelemetryRow& row);
    void writeMonitorHeader();
    void writeMonitorOutput(const QByteArray& bytes);
    void flushMonitorOutput();
    void stopWhenUnread();

    int fail(int exitCode, const QString& reason, QJsonObject json = QJsonObject());
    void printJson(QJsonObject json, bool ok);
    void printResult(const QString& text);
    // " (the link's reason)" for a lost connection, when the link gave one.
    QString linkErrorSuffix() const;
    void closeSession();

    CliCommand command_;
    ConsoleStream* out_;
    ConsoleStream* err_;
    CliLog log_;
    std::unique_ptr<CliSession> session_;
    std::unique_ptr<BatchUpdate> batch_;
    SensorReadings readings_;
    bool interrupted_ = false;
    bool monitorHeaderWritten_ = false;
    QTimer outputFlush_;
    std::optional<qint64> recordedUs_;
    std::optional<TraceReport> traceReport_;
};
