/*
 * Marshals the window's calls into the thread that owns this object and maps the protocol core's
 * typed signals onto the window's signal set. Each public slot comes back in through invokeMethod,
 * by name for its private twin or through inOwnThread for a lambda, so it runs at once when called
 * from the owning thread and is queued otherwise. The private slot then builds a request with
 * SensorRequests for the core's current address and hands it to SensorClient. Init has to run
 * before any result reaches the window, because it initialises the core and connects its signals.
 */
#include "SerialTopTavik.h"

#include "OrvelProtocol.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SystemClock.h"

using namespace OrvelProtocol;

SerialTopTavik::SerialTopTavik()
    : QObject(nullptr)
    , core_(new SensorClient(SystemClock::instance(), this))
{
    // Registered so that rcvObjs, whose arguments are QVector<int> and QVector<float>, can be
    // delivered over a queued connection to another thread.
    qRegisterMetaType<QVector<int>>();
    qRegisterMetaType<QVector<float>>();
}

SerialTopTavik::~SerialTopTavik() = default;

// ---- public slots: queue the private twin into the worker thread ----

void SerialTopTavik::ConnectToPort(QString name_port, int baudrate)
{
    // The private slot is looked up by its name at run time, so a name or argument list that
    // matches no slot is not caught by the compiler; invokeMethod then returns false and calls
    // nothing.
    QMetaObject::invokeMethod(this, "_connectToPort", Qt::AutoConnection, Q_ARG(QString, name_port),
        Q_ARG(int, baudrate));
}

void SerialTopTavik::DisconnectFromPort()
{
    QMetaObject::invokeMethod(this, "_disconnectFromPort", Qt::AutoConnection);
}

void SerialTopTavik::firmwareUpdate(QString f_name)
{
    QMetaObject::invokeMethod(this, "_firmwareUpdate", Qt::AutoConnection, Q_ARG(QString, f_name));
}

// The three setters reach the worker thread like everything else: the core is not shared.
void SerialTopTavik::SetLogRxByteEn(int state)
{
    // Any non-zero state, 1 or 2 alike, turns the byte log on.
    inOwnThread([this, state] { core_->setReceivedByteLog(state != 0); });
}

void SerialTopTavik::SetLogTxByteEn(int state)
{
    inOwnThread([this, state] { core_->setSentByteLog(state != 0); });
}

void SerialTopTavik::CheckSensorId(int value)
{
    // Calls queued from one thread run in the order they were posted, so CheckSensorId followed by
    // getTxMode reads the setting from the new address.
    inOwnThread([this, value] { core_->setAddress(value); });
}

void SerialTopTavik::getFirmwareRevision()
{
    QMetaObject::invokeMethod(this, "_getFirmwareRevision", Qt::AutoConnection);
}

void SerialTopTavik::getStateMeasEn()
{
    QMetaObject::invokeMethod(this, "_getStateMeasEn", Qt::AutoConnection);
}

void SerialTopTavik::getThresholdDistLow()
{
    QMetaObject::invokeMethod(this, "_getThresholdDistLow", Qt::AutoConnection);
}

void SerialTopTavik::getResultDiagnostis()
{
    QMetaObject::invokeMethod(this, "_getResultDiagnostis", Qt::AutoConnection);
}

void SerialTopTavik::getALlSettings()
{
    QMetaObject::invokeMethod(this, "_getALlSettings", Qt::AutoConnection);
}

void SerialTopTavik::getTxMode()
{
    QMetaObject::invokeMethod(this, "_getTxMode", Qt::AutoConnection);
}

void SerialTopTavik::getSensitivity()
{
    QMetaObject::invokeMethod(this, "_getSensitivity", Qt::AutoConnection);
}

void SerialTopTavik::setStateMeasEn(bool state)
{
    QMetaObject::invokeMethod(this, "_setStateMeasEn", Qt::AutoConnection, Q_ARG(bool, state));
}

void SerialTopTavik::setTxMode(int mode)
{
    QMetaObject::invokeMethod(this, "_setTxMode", Qt::AutoConnection, Q_ARG(int, mode));
}

void SerialTopTavik::setSensitivity(int value)
{
    QMetaObject::invokeMethod(this, "_setSensitivity", Qt::AutoConnection, Q_ARG(int, value));
}

void SerialTopTavik::setThresholdDistLow(int value)
{
    QMetaObject::invokeMethod(this, "_setThresholdDistLow", Qt::AutoConnection, Q_ARG(int, value));
}

void SerialTopTavik::setSensorId(int value)
{
    QMetaObject::invokeMethod(this, "_setSensorId", Qt::AutoConnection, Q_ARG(int, value));
}

void SerialTopTavik::saveSettings()
{
    QMetaObject::invokeMethod(this, "_saveSettings", Qt::AutoConnection);
}

void SerialTopTavik::testCMD()
{
    QMetaObject::invokeMethod(this, "_setUpdrKey", Qt::AutoConnection);
}

void SerialTopTavik::abortUpdate()
{
    // The abort goes through the same queue, so the core sees it only after the calls posted
    // before it have run.
    inOwnThread([this] { core_->abortUpdate(); });
}

// ---- life cycle ----

void SerialTopTavik::Init()
{
    // The colours are set only here; log() reads them and is connected to the core only by
    // mapCoreSignals below, so it cannot run before they are set.
    colorInfo = QColor(255, 255, 255, 255);
    colorOk = QColor(0, 255, 0, 255);
    colorError = QColor(255, 0, 0, 255);
    // The core is initialised before its signals are connected, so nothing it emits while
    // initialising reaches the window.
    core_->init();
    // The connections are made without Qt::UniqueConnection, so every further call of Init would
    // add a second set and each signal would reach the window twice.
    mapCoreSignals();
    emit logInfo(tr("Serial port initialized"));
}

void SerialTopTavik::log(const LogEntry& entry)
{
    // Ok maps to green, Error to red, and every other severity to the white info colour.
    const QColor& color = entry.severity == LogEntry::Severity::Ok
        ? colorOk
        : entry.severity == LogEntry::Severity::Error ? colorError : colorInfo;
    emit appendLog(entry.text, entry.newLine, color);
}

void SerialTopTavik::mapCoreSignals()
{
    SensorClient* core = core_;
    connect(core, &SensorClient::logInfo, this, &SerialTopTavik::logInfo);
    connect(core, &SensorClient::logWarning, this, &SerialTopTavik::logWarning);
    connect(core, &SensorClient::logError, this, &SerialTopTavik::logError);
    connect(core, &SensorClient::logTx, this, &SerialTopTavik::logTx);
    connect(core, &SensorClient::increaseRxCount, this, &SerialTopTavik::increaseRxCount);
    connect(core, &SensorClient::increaseTxCount, this, &SerialTopTavik::increaseTxCount);
    connect(core, &SensorClient::logged, this, &SerialTopTavik::log);
    connect(core, &SensorClient::connectedChanged, this, &SerialTopTavik::connectedChanged);
    // Every answer the core sees is passed on as _ack_Received.
    connect(core, &SensorClient::answerSeen, this, &SerialTopTavik::_ack_Received);
    connect(core, &SensorClient::measurementWithoutTargets, this, &SerialTopTavik::rcvNewMeas);
    connect(core, &SensorClient::targetsReceived, this, [this](const QVector<OrvelCodec::TargetReport>& targets) {
        // Splits the reports into four parallel vectors, so index k of ids, ranges, speeds and
        // snrs describes the same target; an empty report emits four empty vectors and size 0.
        const int size = targets.size();
        QVector<int> ids(size);
        QVector<float> ranges(size);
        QVector<float> speeds(size);
        QVector<float> snrs(size);
        for (int k = 0; k < size; ++k) {
            ids[k] = targets[k].id;
            ranges[k] = targets[k].range;
            speeds[k] = targets[k].speed;
            snrs[k] = targets[k].snr;
        }
        emit rcvObjs(ids, ranges, speeds, snrs, size);
    });
    connect(core, &SensorClient::selectedTargetReceived, this, [this](const OrvelCodec::TargetReport& target) {
        emit rcvSels(target.id, target.range, target.speed, target.snr);
    });
    connect(core, &SensorClient::settingReceived, this, [this](const OrvelCodec::SettingAnswer& answer) {
        // Only the codes listed here reach the window; an answer with any other code is dropped
        // without a signal. Measurement enable and diagnostic become booleans, so a value of 2 is
        // sent as true.
        switch (answer.code) {
        case kCodeSensorId:
            emit rcv_RadarIdentificator(answer.value);
            break;
        case kCodeMeasEnable:
            emit rcv_StateMeasEn(answer.value != 0);
            break;
        case kCodeThreshold:
            emit rcv_ThlDistance(answer.value);
            break;
        case kCodeTxMode:
            emit rcv_TxMode(answer.value);
            break;
        case kCodeSensitivity:
            emit rcv_Sensitivity(answer.value);
            break;
        case kCodeDiagnostic:
            emit rcv_ResultDiagnostic(answer.value != 0);
            break;
        default:
            break;
        }
    });
    connect(core, &SensorClient::revisionReceived, this, [this](const OrvelCodec::RevisionAnswer& revision) {
        // The revision is turned into text with a translated format, so the name follows the
        // current translation.
        emit rcv_FirmwareRevision(OrvelCodec::firmwareName(revision, tr(OrvelCodec::kFirmwareNameFormat)));
    });
    connect(core, &SensorClient::frameReceived, this, [this](const CanPacket& frame, OrvelCodec::PacketKind kind) {
        // packetName gives the log text for the kind the core assigned; sent frames take the same
        // path below.
        emit rcv_Pack(frame.id, frame.dlc, frame.data, OrvelCodec::packetName(kind));
    });
    connect(core, &SensorClient::frameSent, this, [this](const CanPacket& frame, OrvelCodec::PacketKind kind) {
        emit trm_Pack(frame.id, frame.dlc, frame.data, OrvelCodec::packetName(kind));
    });
    // Only the start and end of an update move busyChanged; ordinary requests leave it untouched.
    connect(core, &SensorClient::updateStarted, this, [this] { emit busyChanged(true); });
    connect(core, &SensorClient::updateProgress, this, &SerialTopTavik::progressChanged);
    connect(core, &SensorClient::updateStageChanged, this, &SerialTopTavik::updateStageChanged);
    connect(core, &SensorClient::updateFinished, this, [this](const UpdateResult& result) {
        emit busyChanged(false);
        emit updateFinished(result);
    });
}

// ---- private slots: the work, in the worker thread ----

void SerialTopTavik::_logRx(QByteArray data)
{
    // The received bytes are handed to the core unchanged.
    core_->receive(data);
}

void SerialTopTavik::_connectToPort(QString name_port, int baudrate)
{
    core_->connectToPort(name_port, baudrate);
}

void SerialTopTavik::_disconnectFromPort()
{
    core_->disconnectFromPort();
}

void SerialTopTavik::_firmwareUpdate(QString f_name)
{
    core_->startUpdate(f_name);
}

void SerialTopTavik::_getFirmwareRevision()
{
    // The address is read when this slot runs in the worker thread, not when the public slot was
    // called.
    core_->request(SensorRequests::readFirmwareRevision(core_->address()));
}

void SerialTopTavik::_getStateMeasEn()
{
    core_->request(SensorRequests::readMeasEnable(core_->address()));
}

void SerialTopTavik::_getThresholdDistLow()
{
    core_->request(SensorRequests::readThreshold(core_->address()));
}

void SerialTopTavik::_getResultDiagnostis()
{
    core_->request(SensorRequests::readDiagnostic(core_->address()));
}

void SerialTopTavik::_getALlSettings()
{
    // Reading all settings is left to the core instead of queuing each read from here.
    core_->readAllSettings();
}

void SerialTopTavik::_getTxMode()
{
    core_->request(SensorRequests::readTxMode(core_->address()));
}

void SerialTopTavik::_getSensitivity()
{
    core_->request(SensorRequests::readSensitivity(core_->address()));
}

void SerialTopTavik::_setStateMeasEn(bool state)
{
    core_->request(SensorRequests::writeMeasEnable(core_->address(), state));
}

void SerialTopTavik::_setTxMode(int mode)
{
    core_->request(SensorRequests::writeTxMode(core_->address(), mode));
}

void SerialTopTavik::_setSensitivity(int value)
{
    core_->request(SensorRequests::writeSensitivity(core_->address(), value));
}

void SerialTopTavik::_setThresholdDistLow(int value)
{
    core_->request(SensorRequests::writeThreshold(core_->address(), value));
}

void SerialTopTavik::_setSensorId(int value)
{
    core_->request(SensorRequests::writeSensorId(core_->address(), value));
}

void SerialTopTavik::_saveSettings()
{
    core_->request(SensorRequests::saveSettings(core_->address()));
}

void SerialTopTavik::_getUpdrSatus()
{
    core_->request(SensorRequests::updaterStatus(core_->address()));
}

void SerialTopTavik::_setUpdrKey()
{
    // The key is taken from the core at the moment the request is built.
    core_->request(SensorRequests::updaterKey(core_->address(), core_->programmingKey()));
}

void SerialTopTavik::_setUpdrMode()
{
    core_->request(SensorRequests::updaterMode(core_->address()));
}

void SerialTopTavik::_setUpdrCheckFlash()
{
    core_->request(SensorRequests::updaterCheckFlash(core_->address()));
}

void SerialTopTavik::_setUpdrHeaderProg(uint adr)
{
    core_->request(SensorRequests::updaterHeader(core_->address(), adr));
}

void SerialTopTavik::_setUpdrDataProg(quint8* data, int size)
{
    core_->request(SensorRequests::updaterData(core_->address(), data, size));
}

void SerialTopTavik::_setUpdrStatrtProg()
{
    core_->request(SensorRequests::updaterStartProgramming(core_->address()));
}

void SerialTopTavik::_setUpdrWriteFlasg()
{
    core_->request(SensorRequests::updaterWriteFlag(core_->address()));
}

void SerialTopTavik::_setUpdrFmwrErase()
{
    core_->request(SensorRequests::updaterErase(core_->address()));
}

bool SerialTopTavik::_checkFileAndPrintInfo(QString fname)
{
    // Returns the core's result for the file unchanged.
    return core_->printFileInfo(fname);
}

void SerialTopTavik::_updateMainFirmware(QString f_name)
{
    // Starts the same update in the core as _firmwareUpdate, with the file name as given.
    core_->startUpdate(f_name);
}
