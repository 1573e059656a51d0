/*
 * Owns one sensor connection. init creates the RequestEngine, FirmwareUpdateJob and BusScan, which
 * all send through request(), then makes a default link. useLinkFor replaces the FrameLink when
 * the port needs another kind and rewires its signals. Frames flow from the link to onFrame, which
 * feeds the engine and the scan before decoding them into measurement, setting and revision
 * signals; receiveEnded settles the engine after each delivery. init must come before the other
 * calls, which use the members it creates without checking them.
 */
#include "SensorClient.h"

#include "BusScan.h"
#include "FirmwareUpdateJob.h"
#include "FrameLinkFactory.h"
#include "OrvelProtocol.h"
#include "SensorRequests.h"
#include "SlcanCodec.h"

#include <utility>

SensorClient::SensorClient(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , linkFactory_([](const QString& portName, QObject* parent) { return FrameLinkFactory::create(portName, parent); })
    , key_(OrvelProtocol::programmingKey())
{
    // Its signals may cross threads (the window, orvelctl): every argument type is registered.
    qRegisterMetaType<LogEntry>();
    // Registration lets queued cross-thread connections copy these argument types.
    qRegisterMetaType<CanPacket>();
    qRegisterMetaType<OrvelCodec::PacketKind>();
    qRegisterMetaType<OrvelCodec::TargetReport>();
    qRegisterMetaType<QVector<OrvelCodec::TargetReport>>();
    qRegisterMetaType<OrvelCodec::SettingAnswer>();
    qRegisterMetaType<OrvelCodec::RevisionAnswer>();
    qRegisterMetaType<RequestResult>();
    qRegisterMetaType<UpdateStage>();
    qRegisterMetaType<UpdateResult>();
    qRegisterMetaType<ScanResult>();
    qRegisterMetaType<TraceReport>();
}

SensorClient::~SensorClient() = default;

void SensorClient::init()
{
    // Frames the engine sends while there is no link are dropped.
    engine_ = new RequestEngine(
        clock_, [this](const CanPacket& frame) {
            if (link_)
                link_->send(frame);
        },
        this);
    connect(engine_, &RequestEngine::logged, this, &SensorClient::logged);
    connect(engine_, &RequestEngine::requestEnded, this, &SensorClient::requestEnded);
    connect(engine_, &RequestEngine::gaveUp, this, &SensorClient::onGaveUp);

    // The job gets the address as a function, so each step reads address_ as it is then.
    update_ = new FirmwareUpdateJob(
        *engine_, clock_, [this](const PendingRequest& r, RequestEngine::Completion done) { request(r, std::move(done)); },
        [this] { return address_; }, this);
    // A key set before init is held in key_ and handed on here, because update_ was still null
    // then.
    update_->setProgrammingKey(key_);
    connect(update_, &FirmwareUpdateJob::logged, this, &SensorClient::logged);
    connect(update_, &FirmwareUpdateJob::started, this, &SensorClient::updateStarted);
    connect(update_, &FirmwareUpdateJob::stageChanged, this, &SensorClient::updateStageChanged);
    connect(update_, &FirmwareUpdateJob::progressChanged, this, &SensorClient::updateProgress);
    connect(update_, &FirmwareUpdateJob::finished, this, &SensorClient::updateFinished);

    scan_ = new BusScan(
        clock_, [this](const PendingRequest& r, RequestEngine::Completion done) { request(r, std::move(done)); }, this);
    connect(scan_, &BusScan::logged, this, &SensorClient::logged);
    connect(scan_, &BusScan::finished, this, &SensorClient::scanFinished);
    // A link of the default kind from the start, as the adapter's worker always existed.
    useLinkFor(QString());
}

void SensorClient::setLinkOptions(const FrameLinkFactory::Options& options)
{
    // The options are captured by value and apply to the next link made, not to the current one.
    linkFactory_ = [options](const QString& portName, QObject* parent) {
        return FrameLinkFactory::create(portName, parent, options);
    };
}

void SensorClient::useLinkFor(const QString& portName)
{
    // An open link stays: opening it again reports that it is open.
    if (link_ && (link_->isOpen() || link_->kind() == FrameLinkFactory::kindOf(portName)))
        return;
    if (link_)
        link_->deleteLater();
    link_ = linkFactory_(portName, this);
    // A new link takes over the current byte-log settings.
    link_->setByteLogs(logReceived_, logSent_);
    connect(link_, &FrameLink::logInfo, this, &SensorClient::logInfo);
    connect(link_, &FrameLink::logWarning, this, &SensorClient::logWarning);
    connect(link_, &FrameLink::logError, this, &SensorClient::logError);
    connect(link_, &FrameLink::logTx, this, &SensorClient::logTx);
    connect(link_, &FrameLink::increaseRxCount, this, &SensorClient::increaseRxCount);
    connect(link_, &FrameLink::increaseTxCount, this, &SensorClient::increaseTxCount);
    connect(link_, &FrameLink::bytesLogged, this, &SensorClient::onByteLog);
    connect(link_, &FrameLink::frameReceived, this, &SensorClient::onFrame);
    connect(link_, &FrameLink::receiveEnded, engine_, &RequestEngine::settle);
    connect(link_, &FrameLink::linkLost, this, &SensorClient::onLinkLost);
    connect(link_, &FrameLink::traceReported, this, &SensorClient::onTraceReport);
}

void SensorClient::connectToPort(const QString& portName, int baudRate)
{
    log(LogEntry::line(tr("Подключение-Tavik...")));
    useLinkFor(portName);
    // opening_ makes onTraceReport hold a report raised during open in openFailure_ instead of
    // ending the connection.
    opening_ = true;
    const bool opened = link_->open(portName, baudRate);
    opening_ = false;
    if (!opened) {
        log(LogEntry::append(tr("Ошибка подключения к порту")));
        if (openFailure_)
            log(*std::exchange(openFailure_, std::nullopt));
    } else {
        connected_ = true;
        engine_->setConnected(true);
        log(LogEntry::append(QStringLiteral("OK")));
        link_->activate();
    }
    emit connectedChanged(connected_);
}

void SensorClient::disconnectFromPort()
{
    log(LogEntry::line(tr("Отключение-Tavik...")));
    // Neither the queue nor the waiting request is touched. With the engine marked disconnected, a
    // silent request ends without resends and requests submitted while it is busy are cancelled.
    connected_ = false;
    engine_->setConnected(false);
    if (link_)
        link_->close();
    emit connectedChanged(false);
}

// The device stayed mute: the engine has said so; the operator must connect again.
void SensorClient::onGaveUp()
{
    disconnectFromPort();
    emit connectedChanged(false);
}

// The link closed on an error (adapter unplugged, device gone): the operator is told, the requests
// waiting for the line are dropped, and the link is closed so that a connect works again. A request
// waiting for its answer ends at once, without resends.
void SensorClient::onLinkLost()
{
    // An operator's disconnect or the engine giving up has already cleared connected_, so a later
    // link loss logs nothing.
    if (!connected_)
        return;
    log(LogEntry::line(tr("Связь с портом %1 потеряна").arg(link_->portName()), LogEntry::Severity::Error));
    // The queue is dropped before the wait is abandoned, so nothing queued is sent after the link
    // went. abandonWaiting still acknowledges an answer taken but not yet settled.
    engine_->discardQueue();
    disconnectFromPort();
    engine_->abandonWaiting();
}

namespace {
// CannotOpen and Empty return at once. The other outcomes get the frame count, then skipped-line
// and malformed-line counts, each only when non-zero.
QString traceText(const TraceReport& report)
{
    const QString path = report.path;
    QString text;
    switch (report.outcome) {
    case TraceReport::Outcome::CannotOpen:
        return SensorClient::tr("Не удаётся открыть запись %1: %2").arg(path, report.error);
    case TraceReport::Outcome::Empty:
        return SensorClient::tr("Запись %1 пуста").arg(path);
    case TraceReport::Outcome::Played:
        text = SensorClient::tr("Запись %1 воспроизведена до конца, кадров: %2").arg(path).arg(report.framesPlayed);
        break;
    case TraceReport::Outcome::Vanished:
        text = SensorClient::tr("Запись %1 прервана: файл удалён или укорочен; кадров: %2")
                   .arg(path)
                   .arg(report.framesPlayed);
        break;
    case TraceReport::Outcome::ReadFailed:
        text = SensorClient::tr("Запись %1 прервана: ошибка чтения (%2); кадров: %3")
                   .arg(path, report.error)
                   .arg(report.framesPlayed);
        break;
    }
    const CandumpReader::Counts& lines = report.lines;
    if (lines.skipped() > 0)
        text += SensorClient::tr("; пропущено строк: %1 (расширенный идентификатор: %2, удалённый запрос: %3, "
                                 "CAN FD: %4)")
                    .arg(lines.skipped())
                    .arg(lines.extended)
                    .arg(lines.remote)
                    .arg(lines.fd);
    if (lines.malformed > 0)
        text += SensorClient::tr("; нераспознанных строк: %1, первая — строка %2")
                    .arg(lines.malformed)
                    .arg(lines.firstMalformedLine);
    return text;
}
}

// A trace that cannot be opened is told after the connect line; one that ended closes the
// connection quietly, its report being the last word.
void SensorClient::onTraceReport(const TraceReport& report)
{
    // Skipped lines leave a report clean; a stop before the end or any malformed line makes it an
    // error.
    const bool clean = report.outcome == TraceReport::Outcome::Played && report.lines.malformed == 0;
    const LogEntry entry
        = LogEntry::line(traceText(report), clean ? LogEntry::Severity::Info : LogEntry::Severity::Error);
    // During open the report waits for connectToPort, and the connection flags are left as they
    // are.
    if (opening_) {
        openFailure_ = entry;
        return;
    }
    log(entry);
    // The flags drop without the disconnect log line, so the report is the last entry.
    connected_ = false;
    engine_->setConnected(false);
    emit traceEnded(report);
    emit connectedChanged(false);
}

void SensorClient::setByteLogs(bool received, bool sent)
{
    logReceived_ = received;
    logSent_ = sent;
    // The flags are kept without a link too, for the next link made.
    if (link_)
        link_->setByteLogs(received, sent);
}

void SensorClient::onByteLog(FrameLink::ByteLog kind, const QByteArray& bytes)
{
    switch (kind) {
    case FrameLink::ByteLog::ReceivedChunk:
        log(LogEntry::line(SlcanCodec::byteLog(QStringLiteral("RxByte:"), bytes)));
        break;
    case FrameLink::ByteLog::ReceivedLine:
        log(LogEntry::line(SlcanCodec::byteLog(QStringLiteral("PACK_RX->>>>:"), bytes)));
        break;
    case FrameLink::ByteLog::SentFrame:
        log(LogEntry::line(SlcanCodec::byteLog(QStringLiteral("TxByte: "), bytes)));
        break;
    case FrameLink::ByteLog::SentSetup:
        // Setup bytes are logged as text, without a prefix.
        log(LogEntry::line(QString::fromLatin1(bytes)));
        break;
    }
}

void SensorClient::receive(const QByteArray& bytes)
{
    if (link_)
        link_->receive(bytes);
}

void SensorClient::onFrame(const CanPacket& frame)
{
    // The engine sees the frame first, then the scan, then decoding, for every frame whatever its
    // kind.
    if (engine_->takeFrame(frame))
        emit answerSeen();
    scan_->takeFrame(frame);
    const OrvelCodec::Decoded decoded = OrvelCodec::decode(frame);
    if (const auto* count = std::get_if<OrvelCodec::TargetCount>(&decoded)) {
        measurement_.start(count->count);
        // A count of zero means no Target Info follows, so the empty measurement is announced at
        // once.
        if (count->count == 0) {
            // The time is emitted before the telemetry signal, because it applies to what follows.
            stampTelemetry(frame);
            emit measurementWithoutTargets();
        }
    } else if (const auto* info = std::get_if<OrvelCodec::TargetInfo>(&decoded)) {
        // Targets are emitted only when add returns true, with the collector's current list.
        if (measurement_.add(info->target)) {
            stampTelemetry(frame);
            emit targetsReceived(measurement_.targets());
        }
    } else if (const auto* selected = std::get_if<OrvelCodec::SelectedTarget>(&decoded)) {
        stampTelemetry(frame);
        emit selectedTargetReceived(selected->target);
    } else if (const auto* setting = std::get_if<OrvelCodec::SettingAnswer>(&decoded)) {
        emit settingReceived(*setting);
    } else if (const auto* revision = std::get_if<OrvelCodec::RevisionAnswer>(&decoded)) {
        emit revisionReceived(*revision);
    }
    // frameReceived comes after the decoded signals.
    emit frameReceived(frame, OrvelCodec::kindOf(frame.id));
}

void SensorClient::stampTelemetry(const CanPacket& frame)
{
    // Frames received live carry no recorded time, and nothing is emitted for them.
    if (frame.recordedUs)
        emit telemetryRecordedAt(*frame.recordedUs);
}

void SensorClient::request(const PendingRequest& request, RequestEngine::Completion done)
{
    // A link that cannot answer, such as a trace, ends the request NoAnswer without frameSent; its
    // completion still runs. With no link at all, the request goes to the engine.
    if (link_ && !link_->answers()) {
        log(LogEntry::line(tr("Запрос не отправлен: запись не отвечает на запросы"), LogEntry::Severity::Error));
        engine_->dismiss(request, std::move(done));
        return;
    }
    // frameSent is emitted even when the engine then queues or cancels the frame.
    emit frameSent(request.frame, OrvelCodec::kindOf(request.frame.id));
    engine_->submit(request, std::move(done));
}

namespace {
using SettingRead = PendingRequest (*)(int address);
const SettingRead kAllSettings[] = {
    &SensorRequests::readFirmwareRevision,
    &SensorRequests::readMeasEnable,
    &SensorRequests::readThreshold,
    &SensorRequests::readDiagnostic,
    &SensorRequests::readTxMode,
    &SensorRequests::readSensitivity,
};
// Six reads.
constexpr int kAllSettingsCount = int(sizeof(kAllSettings) / sizeof(kAllSettings[0]));
}

void SensorClient::readAllSettings()
{
    // While a transaction waits the six go into the queue at once; otherwise each is built when
    // the one before has ended, with the address of that moment.
    if (engine_->isBusy()) {
        for (const SettingRead read : kAllSettings)
            request(read(address_));
        return;
    }
    readSettingFrom(0);
}

void SensorClient::readSettingFrom(int step)
{
    if (step == kAllSettingsCount)
        return;
    request(kAllSettings[step](address_), [this, step](const RequestResult&) { readSettingFrom(step + 1); });
}

bool SensorClient::startUpdate(const QString& fileName)
{
    return update_->start(fileName);
}

bool SensorClient::printFileInfo(const QString& fileName)
{
    return update_->printFileInfo(fileName);
}

bool SensorClient::startScan()
{
    return scan_->start();
}

void SensorClient::abortScan()
{
    scan_->abort();
}

void SensorClient::setProgrammingKey(const QByteArray& key)
{
    // Stored even before init; init passes it to the job.
    key_ = key;
    if (update_)
        update_->setProgrammingKey(key);
}

void SensorClient::abortUpdate()
{
    update_->abort();
}
