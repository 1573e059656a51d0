#include "CliRunner.h"

#include "CanPacket.h"
#include "CliOptions.h"
#include "CliProgress.h"
#include "ConsoleStream.h"
#include "ExitCode.h"
#include "ImageTool.h"
#include "SerialTopTavik.h"
#include "SettingSyntax.h"
#include "UpdateStages.h"

namespace {
const QString kInterrupted = QStringLiteral("interrupted");
}

CliRunner::CliRunner(const CliCommand& command, ConsoleStream* out, ConsoleStream* err, QObject* parent)
    : QObject(parent)
    , command_(command)
    , out_(out)
    , err_(err)
    , log_(err)
{
}

CliRunner::~CliRunner() = default;

int CliRunner::run()
{
    const int exitCode = runCommand();
    // Results that did not reach their reader are a failure, except for a monitor whose reader
    // went away (| head): that ends it as Ctrl-C does.
    const bool monitorReaderGone = command_.kind == CliCommand::Kind::Monitor && out_->readerGone();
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
    case CliCommand::Kind::ImageCheck:
    case CliCommand::Kind::ImageMake: {
        const ImageTool::Outcome outcome = command_.kind == CliCommand::Kind::ImageCheck
            ? ImageTool::check(command_.image)
            : ImageTool::make(command_.rawPath, command_.outPath);
        if (outcome.exitCode != ExitCode::kSuccess)
            return fail(outcome.exitCode, outcome.text);
        printResult(outcome.text + QLatin1Char('\n'));
        return ExitCode::kSuccess;
    }
    default:
        return runSensorCommand();
    }
}

void CliRunner::interrupt()
{
    interrupted_ = true;
    if (session_)
        session_->interrupt();
}

int CliRunner::runSensorCommand()
{
    session_ = std::make_unique<CliSession>(&log_);
    SerialTopTavik* client = session_->client();
    connect(client, &SerialTopTavik::rcv_FirmwareRevision, this, [this](const QString& s) { readings_.firmware = s; });
    connect(client, &SerialTopTavik::rcv_StateMeasEn, this, [this](bool on) { readings_.measEn = on; });
    connect(client, &SerialTopTavik::rcv_ThlDistance, this, [this](int cm) { readings_.minDistCm = cm; });
    connect(client, &SerialTopTavik::rcv_ResultDiagnostic, this, [this](bool ok) { readings_.diagnosticOk = ok; });
    connect(client, &SerialTopTavik::rcv_TxMode, this, [this](int mode) { readings_.txMode = mode; });
    connect(client, &SerialTopTavik::rcv_Sensitivity, this, [this](int value) { readings_.sensitivity = value; });
    session_->start(command_.address);
    if (interrupted_)
        session_->interrupt();

    QString error;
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
    default:
        return ExitCode::kUsage;
    }
}

bool CliRunner::request(const std::function<void()>& send, const QString& what, QString* reason)
{
    if (session_->interrupted()) {
        *reason = kInterrupted;
        return false;
    }
    switch (session_->request(send)) {
    case CliSession::Result::Ok:
        return true;
    case CliSession::Result::NoAnswer:
        *reason = QStringLiteral("%1: no answer from the sensor at address %2").arg(what).arg(command_.address);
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
    for (const Read& read : reads) {
        if (!request(read.send, read.what, &reason))
            break;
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
    SerialTopTavik* c = session_->client();
    return readValues(
        {
            { [c] { c->getFirmwareRevision(); }, [this] { return bool(readings_.firmware); },
                QStringLiteral("firmware revision") },
            { [c] { c->getResultDiagnostis(); }, [this] { return bool(readings_.diagnosticOk); },
                QStringLiteral("diagnostic result") },
        },
        CliOutput::Fields::Info);
}

int CliRunner::get()
{
    // The order of the client's getALlSettings, one request at a time so that each outcome is known.
    SerialTopTavik* c = session_->client();
    return readValues(
        {
            { [c] { c->getFirmwareRevision(); }, [this] { return bool(readings_.firmware); },
                QStringLiteral("firmware revision") },
            { [c] { c->getStateMeasEn(); }, [this] { return bool(readings_.measEn); },
                QStringLiteral("measurement enable") },
            { [c] { c->getThresholdDistLow(); }, [this] { return bool(readings_.minDistCm); },
                QStringLiteral("minimum distance") },
            { [c] { c->getResultDiagnostis(); }, [this] { return bool(readings_.diagnosticOk); },
                QStringLiteral("diagnostic result") },
            { [c] { c->getTxMode(); }, [this] { return bool(readings_.txMode); }, QStringLiteral("transmit mode") },
            { [c] { c->getSensitivity(); }, [this] { return bool(readings_.sensitivity); },
                QStringLiteral("sensitivity") },
        },
        CliOutput::Fields::All);
}

void CliRunner::sendSetting(const CliSetting& setting)
{
    SerialTopTavik* c = session_->client();
    switch (setting.name) {
    case CliSetting::Name::MeasEn:
        c->setStateMeasEn(setting.value != 0);
        break;
    case CliSetting::Name::MinDist:
        c->setThresholdDistLow(setting.value);
        break;
    case CliSetting::Name::TxMode:
        c->setTxMode(setting.value);
        break;
    case CliSetting::Name::Sensitivity:
        c->setSensitivity(setting.value);
        break;
    case CliSetting::Name::SensorId:
        c->setSensorId(setting.value);
        break;
    }
}

int CliRunner::set()
{
    QString reason;
    for (const CliSetting& setting : qAsConst(command_.settings)) {
        const QString text = SettingSyntax::name(setting.name) + QLatin1Char(' ') + SettingSyntax::valueText(setting);
        if (!request([this, setting] { sendSetting(setting); }, text, &reason))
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
    const bool saved
        = request([c = session_->client()] { c->saveSettings(); }, QStringLiteral("save to flash"), &reason);
    closeSession();
    if (!saved)
        return fail(ExitCode::kFailure, reason);
    printResult(QStringLiteral("saved\n"));
    return ExitCode::kSuccess;
}

int CliRunner::update()
{
    UpdateStages stages;
    const CliProgress::Mode mode = command_.json ? CliProgress::Mode::Off
        : out_->isTerminal()                     ? CliProgress::Mode::Bar
                                                 : CliProgress::Mode::Lines;
    CliProgress progress(out_, mode, out_->sameTerminalAs(*err_) ? &log_ : nullptr);
    log_.setOverlay(&progress);
    bool ended = false;
    {
        QObject scope; // ends the progress connection with this block
        connect(session_->client(), &SerialTopTavik::progressChanged, &scope, [&stages, &progress](int value) {
            stages.setProgress(value);
            progress.setValue(UpdateStages::name(stages.stage()), value);
        });
        ended = session_->update(command_.image, &stages);
    }
    progress.finish();
    log_.setOverlay(nullptr);
    closeSession();
    return updateOutcome(ended, stages);
}

int CliRunner::updateOutcome(bool ended, const UpdateStages& stages)
{
    const QString stage = UpdateStages::name(stages.stage());
    QJsonObject json { { QStringLiteral("image"), command_.image }, { QStringLiteral("stage"), stage } };
    if (ended && stages.succeeded()) {
        if (command_.json)
            printJson(json, true);
        else
            printResult(QStringLiteral("firmware updated from %1\n").arg(command_.image));
        return ExitCode::kSuccess;
    }
    const bool counting
        = stages.stage() == UpdateStages::Stage::Erasing || stages.stage() == UpdateStages::Stage::Programming;
    const QString where = counting ? QStringLiteral("%1 at %2%").arg(stage).arg(stages.progress()) : stage;
    if (counting)
        json.insert(QStringLiteral("progress"), stages.progress());
    json.insert(QStringLiteral("interrupted"), stages.interrupted());
    if (!ended)
        return fail(
            ExitCode::kFailure, QStringLiteral("the protocol client stopped responding while %1").arg(where), json);
    if (stages.interrupted())
        return fail(ExitCode::kFailure, QStringLiteral("update interrupted while %1").arg(where), json);
    const QString reason
        = stages.failure().isEmpty() ? QStringLiteral("the update did not complete") : stages.failure();
    return fail(stages.imageRejected() ? ExitCode::kBadImage : ExitCode::kFailure,
        QStringLiteral("update failed while %1: %2").arg(where, reason), json);
}

void CliRunner::writeTelemetry(qint64 timeUs, const CliOutput::TelemetryRow& row)
{
    const bool csv = command_.format == CliCommand::MonitorFormat::Csv;
    out_->write(csv ? CliOutput::csvRow(timeUs, row) : CliOutput::tableRow(timeUs, row));
}

int CliRunner::monitor()
{
    SerialTopTavik* client = session_->client();
    QObject scope; // ends the telemetry connections with this function
    const auto stopWhenUnread = [this] {
        if (out_->failed())
            session_->endIdle();
    };
    if (command_.format == CliCommand::MonitorFormat::Candump) {
        connect(client, &SerialTopTavik::rcv_Pack, &scope,
            [this, stopWhenUnread](int id, int dlc, const QByteArray& data, const QString&) {
                out_->writeBytes(CliOutput::candumpLine(CliOutput::nowUs(), CanPacket { id, dlc, data }));
                stopWhenUnread();
            });
    } else {
        out_->write(
            command_.format == CliCommand::MonitorFormat::Csv ? CliOutput::csvHeader() : CliOutput::tableHeader());
        connect(client, &SerialTopTavik::rcvSels, &scope, [this, stopWhenUnread](int id, float r, float v, float snr) {
            writeTelemetry(CliOutput::nowUs(), { QStringLiteral("height"), true, id, r, v, snr });
            stopWhenUnread();
        });
        connect(client, &SerialTopTavik::rcvObjs, &scope,
            [this, stopWhenUnread](const QVector<int>& ids, const QVector<float>& r, const QVector<float>& v,
                const QVector<float>& snr, int size) {
                const qint64 now = CliOutput::nowUs();
                for (int k = 0; k < size && k < ids.size() && k < r.size() && k < v.size() && k < snr.size(); ++k)
                    writeTelemetry(now, { QStringLiteral("object"), true, ids.at(k), r.at(k), v.at(k), snr.at(k) });
                stopWhenUnread();
            });
        connect(client, &SerialTopTavik::rcvNewMeas, &scope, [this, stopWhenUnread] {
            writeTelemetry(CliOutput::nowUs(), { QStringLiteral("no-objects"), false });
            stopWhenUnread();
        });
    }
    session_->idle(command_.monitorMs);
    closeSession();
    return ExitCode::kSuccess;
}

void CliRunner::closeSession()
{
    if (session_)
        session_->close();
    log_.finish();
}

int CliRunner::fail(int exitCode, const QString& reason, QJsonObject json)
{
    log_.finish();
    err_->write(QStringLiteral("orvelctl: %1\n").arg(reason));
    if (command_.json) {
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
    if (!command_.json)
        out_->write(text);
}
