/*
 * Carries out one parsed command of orvelctl. Help, version, image tools and the port listing
 * answer directly. Sensor commands create a CliSession, open the port, send requests one at a time
 * and print what came back; a batch update is handed to BatchUpdate. Results go to standard output
 * as text, or with json as one object carrying "ok". Failures go through fail(), which writes
 * "orvelctl: reason" to standard error and, with json, an object carrying "error". Each sensor
 * command closes the session through closeSession, which also finishes the log.
 */
#include "CliRunner.h"

#include "BatchUpdate.h"
#include "CanPacket.h"
#include "CliOptions.h"
#include "CliProgress.h"
#include "ConsoleStream.h"
#include "ExitCode.h"
#include "FrameLinkFactory.h"
#include "ImageTool.h"
#include "PortListing.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SettingSyntax.h"
#include "ToolVersion.h"
#include "UpdateReport.h"

namespace {
const QString kInterrupted = QStringLiteral("interrupted");

// Turns one setting into a Build, a function from an address to a request. It captures only the
// value, so CliSession can build the request with whatever address the core holds at that moment.
// For MeasEn any nonzero value means enabled; an unlisted name gives an empty function.
CliSession::Build settingWrite(const CliSetting& setting)
{
    const int value = setting.value;
    switch (setting.name) {
    case CliSetting::Name::MeasEn:
        return [value](int address) { return SensorRequests::writeMeasEnable(address, value != 0); };
    case CliSetting::Name::MinDist:
        return [value](int address) { return SensorRequests::writeThreshold(address, value); };
    case CliSetting::Name::TxMode:
        return [value](int address) { return SensorRequests::writeTxMode(address, value); };
    case CliSetting::Name::Sensitivity:
        return [value](int address) { return SensorRequests::writeSensitivity(address, value); };
    case CliSetting::Name::SensorId:
        return [value](int address) { return SensorRequests::writeSensorId(address, value); };
    }
    return {};
}
}

CliRunner::CliRunner(const CliCommand& command, ConsoleStream* out, ConsoleStream* err, QObject* parent)
    : QObject(parent)
    , command_(command)
    , out_(out)
    , err_(err)
    , log_(err)
{
    // A zero-interval single-shot timer fires once the event loop has handled the signals already
    // queued, so rows held until then leave in one write.
    outputFlush_.setSingleShot(true);
    outputFlush_.setInterval(0);
    connect(&outputFlush_, &QTimer::timeout, this, &CliRunner::flushMonitorOutput);
}

CliRunner::~CliRunner() = default;

int CliRunner::run()
{
    const int exitCode = runCommand();
    // Results that did not reach their reader are a failure, except for a monitor whose reader
    // went away (| head): that ends it as Ctrl-C does.
    const bool monitorReaderGone = command_.kind == CliCommand::Kind::Monitor && out_->readerGone();
    // Only a success is turned into a failure; a command that already failed keeps its own code
    // and message.
    if (exitCode == ExitCode::kSuccess && out_->failed() && !monitorReaderGone)
        return fail(ExitCode::kFailure, QStringLiteral("cannot write to standard output"));
    return exitCode;
}

int CliRunner::runCommand()
{
    switch (command_.kind) {
    case CliCommand::Kind::Help:
        printResult(CliOptions::helpText());
        return ExitCode::kSuccess;
    case CliCommand::Kind::Version:
        printResult(ToolVersion::line(QStringLiteral("orvelctl")));
        return ExitCode::kSuccess;
    case CliCommand::Kind::ImageCheck:
    case CliCommand::Kind::ImageMake: {
        // Both tools give text that is either the result or, with a failing exit code, the error
        // message.
        const ImageTool::Outcome outcome = command_.kind == CliCommand::Kind::ImageCheck
            ? ImageTool::check(command_.image)
            : ImageTool::make(command_.rawPath, command_.outPath);
        if (outcome.exitCode != ExitCode::kSuccess)
            return fail(outcome.exitCode, outcome.text);
        printResult(outcome.text + QLatin1Char('\n'));
        return ExitCode::kSuccess;
    }
    case CliCommand::Kind::Ports:
        return ports();
    case CliCommand::Kind::Update:
        // A single-sensor update takes the same path as the other sensor commands.
        if (command_.isBatch())
            return updateSeveral();
        return runSensorCommand();
    default:
        return runSensorCommand();
    }
}

int CliRunner::ports()
{
    const PortListing listing = PortListing::scan();
    // Plugin errors are reported on standard error but do not change the exit code.
    for (const CanInterfaceList::PluginError& error : listing.pluginErrors())
        err_->write(QStringLiteral("orvelctl: CAN plugin %1: %2\n").arg(error.plugin, error.error));
    if (command_.json)
        printJson(listing.json(), true);
    else
        printResult(listing.text());
    return ExitCode::kSuccess;
}

void CliRunner::interrupt()
{
    // The flag is kept so that a session or batch created after the Ctrl-C is interrupted as soon
    // as it exists.
    interrupted_ = true;
    if (session_)
        session_->interrupt();
    if (batch_)
        batch_->interrupt();
}

int CliRunner::runSensorCommand()
{
    session_ = std::make_unique<CliSession>(&log_, command_.canBitrate);
    // The replay speed goes into the link options before the port is opened.
    if (replaying())
        session_->setReplaySpeed(command_.replaySpeed);
    session_->start(command_.address);
    if (!command_.programmingKey.isEmpty())
        session_->setProgrammingKey(command_.programmingKey);
    // A Ctrl-C that came before the session existed.
    if (interrupted_)
        session_->interrupt();

    // A recording plays from its first frame as soon as it is open.
    if (command_.kind == CliCommand::Kind::Monitor)
        connectMonitor();
    QString error;
    // Blocks until the link reports or the stall time passes; on failure the session is still
    // closed so that its thread stops.
    if (!session_->open(command_.port, &error)) {
        closeSession();
        return fail(ExitCode::kPortError, QStringLiteral("cannot open the port %1: %2").arg(command_.port, error));
    }
    switch (command_.kind) {
    case CliCommand::Kind::Info:
        return info();
    case CliCommand::Kind::Get:
        return get();
    case CliCommand::Kind::Set:
        return set();
    case CliCommand::Kind::Save:
        return save();
    case CliCommand::Kind::Update:
        return update();
    case CliCommand::Kind::Monitor:
        return monitor();
    case CliCommand::Kind::Scan:
        return scan();
    default:
        return ExitCode::kUsage;
    }
}

bool CliRunner::request(const CliSession::Build& build, const QString& what, QString* reason, CanPacket* answer)
{
    // After a Ctrl-C no further request is sent.
    if (session_->interrupted()) {
        *reason = kInterrupted;
        return false;
    }
    switch (session_->request(build, answer)) {
    case CliSession::Result::Ok:
        return true;
    case CliSession::Result::NoAnswer:
        *reason = QStringLiteral("%1: no answer from the sensor at address %2").arg(what).arg(command_.address);
        return false;
    case CliSession::Result::LinkLost:
        *reason = QStringLiteral("%1: the connection to the port was lost").arg(what) + linkErrorSuffix();
        return false;
    case CliSession::Result::Stalled:
        *reason = QStringLiteral("%1: the protocol client stopped responding").arg(what);
        return false;
    }
    return false;
}

int CliRunner::readValues(const QVector<Read>& reads, CliOutput::Fields fields)
{
    QString reason;
    // Stops at the first failed read; readings_ keeps every value decoded before it.
    for (const Read& read : reads) {
        CanPacket answer;
        if (!request(read.build, read.what, &reason, &answer))
            break;
        // The answer's decoded values are merged into readings_; arrived() then checks that this
        // read's own value is among them, since an acknowledged answer may still lack it.
        readings_.take(OrvelCodec::decode(answer));
        if (!read.arrived()) {
            reason = QStringLiteral("%1: the sensor's answer carried no value").arg(read.what);
            break;
        }
    }
    closeSession();
    if (!reason.isEmpty()) {
        // What did come is still worth showing.
        printResult(CliOutput::settingsText(readings_, fields));
        return fail(ExitCode::kFailure, reason, CliOutput::settingsJson(readings_, fields));
    }
    if (command_.json)
        printJson(CliOutput::settingsJson(readings_, fields), true);
    else
        printResult(CliOutput::settingsText(readings_, fields));
    return ExitCode::kSuccess;
}

int CliRunner::info()
{
    // Two reads: the firmware revision, then the diagnostic.
    return readValues(
        {
            { &SensorRequests::readFirmwareRevision, [this] { return bool(readings_.firmware); },
                QStringLiteral("firmware revision") },
            { &SensorRequests::readDiagnostic, [this] { return bool(readings_.diagnosticOk); },
                QStringLiteral("diagnostic result") },
        },
        CliOutput::Fields::Info);
}

int CliRunner::get()
{
    // The order of the window's "read all settings", one request at a time so that each outcome is known.
    return readValues(
        {
            { &SensorRequests::readFirmwareRevision, [this] { return bool(readings_.firmware); },
                QStringLiteral("firmware revision") },
            { &SensorRequests::readMeasEnable, [this] { return bool(readings_.measEn); },
                QStringLiteral("measurement enable") },
            { &SensorRequests::readThreshold, [this] { return bool(readings_.minDistCm); },
                QStringLiteral("minimum distance") },
            { &SensorRequests::readDiagnostic, [this] { return bool(readings_.diagnosticOk); },
                QStringLiteral("diagnostic result") },
            { &SensorRequests::readTxMode, [this] { return bool(readings_.txMode); }, QStringLiteral("transmit mode") },
            { &SensorRequests::readSensitivity, [this] { return bool(readings_.sensitivity); },
                QStringLiteral("sensitivity") },
        },
        CliOutput::Fields::All);
}

int CliRunner::set()
{
    QString reason;
    // Settings are written in the order given, and each is printed once acknowledged, so the ones
    // that took effect are visible before a later failure.
    for (const CliSetting& setting : qAsConst(command_.settings)) {
        const QString text = SettingSyntax::name(setting.name) + QLatin1Char(' ') + SettingSyntax::valueText(setting);
        if (!request(settingWrite(setting), text, &reason))
            break;
        printResult(text + QLatin1Char('\n'));
        if (setting.name == CliSetting::Name::SensorId) {
            // The sensor listens on its new address from now on; so do the rest of these requests.
            command_.address = setting.value;
            session_->setAddress(setting.value);
        }
    }
    closeSession();
    return reason.isEmpty() ? ExitCode::kSuccess : fail(ExitCode::kFailure, reason);
}

int CliRunner::save()
{
    QString reason;
    // One request without an answer value; only its acknowledgement counts.
    const bool saved = request(&SensorRequests::saveSettings, QStringLiteral("save to flash"), &reason);
    closeSession();
    if (!saved)
        return fail(ExitCode::kFailure, reason);
    printResult(QStringLiteral("saved\n"));
    return ExitCode::kSuccess;
}

int CliRunner::update()
{
    UpdateReport report;
    // No progress in JSON mode, so standard output holds only the JSON line; a bar on a terminal;
    // one line per change for a pipe or file.
    const CliProgress::Mode mode = command_.json ? CliProgress::Mode::Off
        : out_->isTerminal()                     ? CliProgress::Mode::Bar
                                                 : CliProgress::Mode::Lines;
    // The log is handed over only when standard output and standard error are the same terminal;
    // only then must the bar share its line with the log.
    CliProgress progress(out_, mode, out_->sameTerminalAs(*err_) ? &log_ : nullptr);
    // The log gets the progress as its overlay so it can erase the bar before writing.
    log_.setOverlay(&progress);
    std::optional<UpdateResult> result;
    {
        // The lambdas hold references to report and progress; destroying this context object at
        // the end of the block disconnects them, so no later queued signal reaches them.
        QObject scope; // ends the connections with this block
        SensorClient* core = session_->core();
        connect(
            core, &SensorClient::updateStageChanged, &scope, [&report](UpdateStage stage) { report.enterStage(stage); },
            Qt::QueuedConnection);
        connect(
            core, &SensorClient::updateProgress, &scope,
            [&report, &progress](int percent) {
                report.setProgress(percent);
                progress.setValue(report.stageName(), percent);
            },
            Qt::QueuedConnection);
        // Runs a nested event loop until the update ends, and the queued stage and progress
        // signals are handled during it.
        result = session_->update(command_.image);
    }
    // The bar is finished and detached from the log before the session closes and the log writes
    // its last lines.
    progress.finish();
    log_.setOverlay(nullptr);
    closeSession();

    // The result is empty when the protocol client stalled; the verdict decides the exit code,
    // message and JSON from it and the report.
    UpdateReport::Verdict verdict = report.verdict(result);
    if (result && result->failure == UpdateResult::Failure::LinkLost)
        verdict.error += linkErrorSuffix();
    // The image path is in the JSON object on success and on failure alike.
    verdict.json.insert(QStringLiteral("image"), command_.image);
    if (verdict.exitCode != ExitCode::kSuccess)
        return fail(verdict.exitCode, verdict.error, verdict.json);
    if (command_.json)
        printJson(verdict.json, true);
    else
        printResult(QStringLiteral("firmware updated from %1\n").arg(command_.image));
    return ExitCode::kSuccess;
}

int CliRunner::updateSeveral()
{
    // Kept in batch_ so that interrupt() can reach it while run() is in progress.
    batch_ = std::make_unique<BatchUpdate>(command_, out_, err_);
    if (interrupted_)
        batch_->interrupt();
    return batch_->run();
}

int CliRunner::scan()
{
    // Empty when the protocol client stopped answering during the scan.
    const std::optional<ScanResult> result = session_->scan();
    closeSession();
    if (!result)
        return fail(ExitCode::kFailure, QStringLiteral("the protocol client stopped responding during the scan"));
    QString reason;
    switch (result->outcome) {
    case ScanResult::Outcome::Completed:
        // A scan that completed without any sensor answering is a failure.
        if (result->sensors.isEmpty())
            reason = QStringLiteral("no sensor answered");
        break;
    case ScanResult::Outcome::Aborted:
        reason = QStringLiteral("scan interrupted");
        break;
    case ScanResult::Outcome::LinkLost:
        reason = QStringLiteral("the connection to the port was lost during the scan") + linkErrorSuffix();
        break;
    }
    // Built before the outcome is judged, so a failure's JSON still lists the sensors found.
    const QJsonObject json = CliOutput::scanJson(*result);
    if (!reason.isEmpty()) {
        // The sensors found before an interruption are still worth showing.
        if (!result->sensors.isEmpty())
            printResult(CliOutput::scanText(*result));
        return fail(ExitCode::kFailure, reason, json);
    }
    if (command_.json)
        printJson(json, true);
    else
        printResult(CliOutput::scanText(*result));
    return ExitCode::kSuccess;
}

bool CliRunner::replaying() const
{
    // True when the port names a recording to play rather than a live link.
    return FrameLinkFactory::kindOf(command_.port) == FrameLink::Kind::Replay;
}

// A recording's rows carry the time it gives them; live ones the time they arrive.
qint64 CliRunner::telemetryTimeUs() const
{
    return recordedUs_ ? *recordedUs_ : CliOutput::nowUs();
}

void CliRunner::writeTelemetry(const CliOutput::TelemetryRow& row)
{
    // Written lazily before the first row; monitor() also writes it, so a run without rows still
    // prints a header.
    writeMonitorHeader();
    const bool csv = command_.format == CliCommand::MonitorFormat::Csv;
    writeMonitorOutput(
        csv ? CliOutput::csvRow(telemetryTimeUs(), row) : CliOutput::tableRow(telemetryTimeUs(), row).toUtf8());
}

void CliRunner::writeMonitorHeader()
{
    // The candump format has no header; the flag keeps the header to one.
    if (monitorHeaderWritten_ || command_.format == CliCommand::MonitorFormat::Candump)
        return;
    monitorHeaderWritten_ = true;
    writeMonitorOutput(
        (command_.format == CliCommand::MonitorFormat::Csv ? CliOutput::csvHeader() : CliOutput::tableHeader())
            .toUtf8());
}

// Rows for a terminal go out at once, beside the log; elsewhere once a pass of the event loop, so
// that a recording converted at full speed costs a write a block rather than a write a row.
void CliRunner::writeMonitorOutput(const QByteArray& bytes)
{
    if (out_->isTerminal()) {
        out_->writeBytes(bytes);
        // A failed write (the reader has gone) ends the monitor's idle wait.
        stopWhenUnread();
        return;
    }
    out_->hold(bytes);
    // Started only when not already running, so all rows held during one pass of the event loop
    // are flushed together.
    if (!outputFlush_.isActive())
        outputFlush_.start();
}

void CliRunner::flushMonitorOutput()
{
    out_->flush();
    stopWhenUnread();
}

void CliRunner::stopWhenUnread()
{
    if (out_->failed())
        session_->endIdle();
}

void CliRunner::connectMonitor()
{
    SensorClient* core = session_->core();
    // Queued connections: the core's signals run here, in this thread, in the order the core
    // emitted them.
    const auto fromCore
        = [this, core](auto signal, auto slot) { connect(core, signal, this, slot, Qt::QueuedConnection); };
    fromCore(&SensorClient::telemetryRecordedAt, [this](qint64 timeUs) { recordedUs_ = timeUs; });
    fromCore(&SensorClient::traceEnded, [this](const TraceReport& report) { traceReport_ = report; });
    if (command_.format == CliCommand::MonitorFormat::Candump) {
        fromCore(&SensorClient::frameReceived, [this](const CanPacket& frame) {
            writeMonitorOutput(
                CliOutput::candumpLine(frame.recordedUs ? *frame.recordedUs : CliOutput::nowUs(), frame));
        });
        return;
    }
    const auto row = [](const QString& kind, const OrvelCodec::TargetReport& target) {
        return CliOutput::TelemetryRow { kind, true, target.id, target.range, target.speed, target.snr };
    };
    fromCore(&SensorClient::selectedTargetReceived,
        [this, row](const OrvelCodec::TargetReport& target) { writeTelemetry(row(QStringLiteral("height"), target)); });
    fromCore(&SensorClient::targetsReceived, [this, row](const QVector<OrvelCodec::TargetReport>& targets) {
        for (const OrvelCodec::TargetReport& target : targets)
            writeTelemetry(row(QStringLiteral("object"), target));
    });
    fromCore(&SensorClient::measurementWithoutTargets, [this] {
        // A measurement without targets gives a row with only its kind; hasValues is false.
        writeTelemetry({ QStringLiteral("no-objects"), false });
    });
}

int CliRunner::monitor()
{
    writeMonitorHeader();
    // A recording ends the monitor at its end.
    session_->idle(command_.monitorMs, replaying());
    // Rows still held are written before the session closes, instead of waiting for the flush
    // timer.
    outputFlush_.stop();
    out_->flush();
    closeSession();
    // A recording that ended any other way than by playing to its end is a failure; the link's own
    // error is preferred as the reason.
    if (traceReport_ && traceReport_->outcome != TraceReport::Outcome::Played) {
        const QString error = session_->linkError();
        return fail(ExitCode::kFailure,
            error.isEmpty() ? QStringLiteral("the recording %1 stopped before its end").arg(traceReport_->path)
                            : error);
    }
    return ExitCode::kSuccess;
}

QString CliRunner::linkErrorSuffix() const
{
    const QString error = session_->linkError();
    // An empty link error gives an empty suffix, so the message ends without parentheses.
    return error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error);
}

void CliRunner::closeSession()
{
    if (session_)
        session_->close();
    // The log is finished even when no session was ever created.
    log_.finish();
}

int CliRunner::fail(int exitCode, const QString& reason, QJsonObject json)
{
    log_.finish();
    err_->write(QStringLiteral("orvelctl: %1\n").arg(reason));
    if (command_.json) {
        // The object keeps whatever the command gathered, plus the reason and, through printJson,
        // "ok": false.
        json.insert(QStringLiteral("error"), reason);
        printJson(json, false);
    }
    return exitCode;
}

void CliRunner::printJson(QJsonObject json, bool ok)
{
    json.insert(QStringLiteral("ok"), ok);
    out_->writeBytes(CliOutput::jsonLine(json));
}

void CliRunner::printResult(const QString& text)
{
    // In JSON mode plain text is dropped, so standard output carries only the JSON object.
    if (!command_.json)
        out_->write(text);
}
