#include "SerialTopTavik.h"

#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "SerialWorker.h"
#include "SlcanCodec.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace OrvelProtocol;

namespace {
constexpr int kAnswerTimeoutMs = 1000;
constexpr int kEraseWaitLimitMs = 30000;
constexpr int kErasePollMs = 100;
constexpr int kFlashCheckPauseMs = 50;

// Byte k of a payload; bytes the sender left out read as 0.
quint8 byteAt(const QByteArray& data, int k)
{
    return k < data.size() ? static_cast<quint8>(data.at(k)) : 0;
}

struct TargetReport {
    int id;
    float range;
    float speed;
    float snr;
};

TargetReport decodeTarget(const QByteArray& data)
{
    // 11-bit speed code, two's complement except that 1024 stays positive.
    int speedCode = (byteAt(data, 5) & 0x07) * 256 + byteAt(data, 6);
    if (speedCode > 1024)
        speedCode -= 2048;
    return { byteAt(data, 0), float(byteAt(data, 2) * 256 + byteAt(data, 3)), float(speedCode * 0.05),
        float(byteAt(data, 1)) };
}

QString packetName(int packetClass)
{
    switch (packetClass) {
    case kUpdaterRequest:
        return QStringLiteral("Updater Request");
    case kRadarConfiguration:
        return QStringLiteral("Radar Configuration");
    case kUpdaterResponse:
        return QStringLiteral("Updater Responce");
    case kRadarBack:
        return QStringLiteral("Radar Back");
    case kRadarStatus:
        return QStringLiteral("Radar Status");
    case kTargetStatus:
        return QStringLiteral("Target Status");
    case kTargetInfo:
        return QStringLiteral("Target Info");
    case kOrvelInfo:
        return QStringLiteral("Orvel Info");
    default:
        return QString();
    }
}
}

SerialTopTavik::SerialTopTavik()
    : QObject(nullptr)
{
    qRegisterMetaType<QVector<int>>();
    qRegisterMetaType<QVector<float>>();
}

SerialTopTavik::~SerialTopTavik()
{
    delete worker;
}

// ---- public slots: queue the private twin into the worker thread ----

void SerialTopTavik::ConnectToPort(QString name_port, int baudrate)
{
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

void SerialTopTavik::SetLogRxByteEn(int state)
{
    logRxBytes = state != 0;
}

void SerialTopTavik::SetLogTxByteEn(int state)
{
    logTxBytes = state != 0;
}

void SerialTopTavik::CheckSensorId(int value)
{
    sensorId = value;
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

// ---- life cycle and the link ----

void SerialTopTavik::Init()
{
    logRxBytes = false;
    logTxBytes = false;
    connected = false;
    colorInfo = QColor(255, 255, 255, 255);
    colorOk = QColor(0, 255, 0, 255);
    colorError = QColor(255, 0, 0, 255);
    worker = new SerialWorker();
    connect(worker, &SerialWorker::logInfo, this, &SerialTopTavik::logInfo);
    connect(worker, &SerialWorker::logWarning, this, &SerialTopTavik::logWarning);
    connect(worker, &SerialWorker::logError, this, &SerialTopTavik::logError);
    connect(worker, &SerialWorker::logTx, this, &SerialTopTavik::logTx);
    connect(worker, &SerialWorker::logRx, this, &SerialTopTavik::_logRx);
    connect(worker, &SerialWorker::increaseRxCount, this, &SerialTopTavik::increaseRxCount);
    connect(worker, &SerialWorker::increaseTxCount, this, &SerialTopTavik::increaseTxCount);
    connect(worker, &SerialWorker::connectedChanged, this, &SerialTopTavik::portLost);
    emit logInfo(tr("Serial port initialized"));
    retryCount = 0;
    retryLimit = 3;
    ackReceived = true;
    ackTimedOut = false;
}

void SerialTopTavik::_connectToPort(QString name_port, int baudrate)
{
    log(tr("Подключение-Tavik..."), true, colorInfo);
    PortSettings settings;
    settings.name = name_port;
    settings.baudRate = baudrate;
    if (worker->openPort(settings) != 0) {
        log(tr("Ошибка подключения к порту"), false, colorInfo);
    } else {
        connected = true;
        rxBuffer.reset(); // a line cut off by the last disconnect must not merge with new data
        log(QStringLiteral("OK"), false, colorInfo);
        const QByteArray setup("C\rS8\rO\r");
        worker->sendData(setup);
        if (logTxBytes)
            log(QString::fromLatin1(setup), true, colorInfo);
    }
    emit connectedChanged(connected);
}

void SerialTopTavik::_disconnectFromPort()
{
    log(tr("Отключение-Tavik..."), true, colorInfo);
    connected = false;
    worker->closePort();
    emit connectedChanged(false);
}

// The worker closed the port on an error (adapter unplugged, device gone): the operator is told, the
// requests waiting for the line are dropped, and the link is closed so that a connect works again.
// A request waiting for its answer ends at once, without resends.
void SerialTopTavik::portLost()
{
    if (!connected)
        return;
    log(tr("Связь с портом %1 потеряна").arg(worker->portName()), true, colorError);
    requestQueue.clear();
    _disconnectFromPort();
}

// ---- receive side ----

void SerialTopTavik::_logRx(QByteArray data)
{
    if (logRxBytes)
        log(SlcanCodec::byteLog(QStringLiteral("RxByte:"), data), true, colorInfo);
    rxBuffer.feed(data, [this](const QByteArray& line) {
        if (SlcanCodec::isDataLine(line))
            processPacket(line);
    });
}

void SerialTopTavik::processPacket(const QByteArray& line)
{
    if (logRxBytes)
        log(SlcanCodec::byteLog(QStringLiteral("PACK_RX->>>>:"), line), true, colorInfo);
    CanPacket packet;
    if (SlcanCodec::parseFrame(line, &packet))
        dispatchPacket(packet);
}

void SerialTopTavik::dispatchPacket(const CanPacket& packet)
{
    const int packetClass = classOf(packet.id);
    if (packetClass == classOf(expectedAckId)) {
        ackReceived = true;
        emit _ack_Received();
    }
    const QByteArray& data = packet.data;
    switch (packetClass) {
    case kUpdaterResponse:
        if ((byteAt(data, 0) & kAnswerFlag) && (byteAt(data, 0) & kCodeMask) == kUpdrStatus)
            updaterReady = byteAt(data, 1) != 0;
        break;
    case kRadarBack:
        if (byteAt(data, 0) & kAnswerFlag)
            decodeRadarBack(byteAt(data, 0) & kCodeMask, data.mid(1));
        break;
    case kTargetStatus:
        targetCount = 0;
        targetExpected = byteAt(data, 0);
        if (targetExpected == 0)
            emit rcvNewMeas();
        break;
    case kTargetInfo:
        storeTarget(data);
        break;
    case kOrvelInfo: {
        const TargetReport target = decodeTarget(data);
        emit rcvSels(target.id, target.range, target.speed, target.snr);
        break;
    }
    default:
        break;
    }
    emit rcv_Pack(packet.id, packet.dlc, packet.data, packetName(packetClass));
}

void SerialTopTavik::storeTarget(const QByteArray& data)
{
    // Targets beyond the store (no "Target Status" for a long time) are ignored.
    if (targetCount >= kMaxTargets)
        return;
    const TargetReport target = decodeTarget(data);
    const int n = targetCount;
    targetIds[n] = target.id;
    targetRanges[n] = target.range;
    targetSpeeds[n] = target.speed;
    targetSnrs[n] = target.snr;
    targetCount = n + 1;
    if (targetCount == targetExpected) {
        emit rcvObjs(QVector<int>(targetIds, targetIds + targetCount),
            QVector<float>(targetRanges, targetRanges + targetCount),
            QVector<float>(targetSpeeds, targetSpeeds + targetCount),
            QVector<float>(targetSnrs, targetSnrs + targetCount), targetCount);
    }
}

void SerialTopTavik::decodeRadarBack(int code, const QByteArray& params)
{
    const quint8 p0 = byteAt(params, 0);
    const quint8 p1 = byteAt(params, 1);
    const quint8 p2 = byteAt(params, 2);
    switch (code) {
    case kCodeSensorId:
        emit rcv_RadarIdentificator(qint8(p2));
        break;
    case kCodeFirmwareRevision:
        emit rcv_FirmwareRevision(tr("Orvel-1M_%1.%2.%3").arg(qint8(p0)).arg(qint8(p1)).arg(qint8(p2)));
        break;
    case kCodeMeasEnable:
        emit rcv_StateMeasEn(p0 != 0);
        break;
    case kCodeThreshold:
        emit rcv_ThlDistance(p0 + p1 * 256 + p2 * 65536);
        break;
    case kCodeTxMode:
        emit rcv_TxMode(p0 != 0 ? 1 : 0);
        break;
    case kCodeSensitivity:
        emit rcv_Sensitivity(qint8(p0));
        break;
    case kCodeDiagnostic:
        emit rcv_ResultDiagnostic(p0 != 0);
        break;
    default:
        break;
    }
}

// ---- transactions ----

void SerialTopTavik::_sendRequest(QByteArray packet, int ackId, QString message, QString okMessage, int timeoutMs)
{
    if (!ackReceived && !ackTimedOut) {
        // Another transaction waits further up the stack: take a place in the queue.
        if (connected) {
            requestQueue.append(PendingRequest { packet, ackId, message, okMessage, timeoutMs });
            log(tr("Запрос добавлен"), true, colorInfo);
        }
        return;
    }
    QEventLoop loop;
    QTimer timer;
    expectedAckId = ackId;
    if (!message.isEmpty())
        log(message, true, colorInfo);
    if (logTxBytes)
        log(SlcanCodec::byteLog(QStringLiteral("TxByte: "), packet), true, colorInfo);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SerialTopTavik::_ack_Received, &loop, &QEventLoop::quit);
    // After portLost (connected earlier): no answer can come over a port that is gone.
    connect(worker, &SerialWorker::connectedChanged, &loop, &QEventLoop::quit);
    ackReceived = false;
    ackTimedOut = false;
    timer.setSingleShot(true);
    timer.start(timeoutMs);
    worker->sendData(packet);
    loop.exec();

    if (ackReceived) {
        retryCount = 0;
        if (!okMessage.isEmpty())
            log(okMessage, false, colorOk);
    } else {
        ackTimedOut = true;
        if (retryCount < retryLimit) {
            if (connected) {
                ++retryCount;
                log(tr("Повторная отправка (%1 из %2)...").arg(retryCount).arg(retryLimit), true, colorInfo);
                ackReceived = true;
                requestQueue.prepend(PendingRequest { packet, ackId, message, okMessage, timeoutMs });
            }
        } else if (connected) {
            retryCount = 0;
            log(tr("Нет ответа от устройства!"), true, colorError);
            connected = false;
            requestQueue.clear();
            _disconnectFromPort();
            emit connectedChanged(false);
            return;
        }
    }
    if (!requestQueue.isEmpty()) {
        const PendingRequest next = requestQueue.takeFirst();
        _sendRequest(next.packet, next.ackId, next.message, next.okMessage, next.timeoutMs);
    }
}

// ---- configuration requests ----

void SerialTopTavik::sendConfigRequest(quint8 code, quint32 parameter, const QString& message)
{
    QByteArray payload(kConfigDlc, '\0');
    payload[0] = char(code);
    payload[1] = char(parameter & 0xFF);
    payload[2] = char((parameter >> 8) & 0xFF);
    payload[3] = char((parameter >> 16) & 0xFF);
    const int id = requestId(kRadarConfiguration, sensorId);
    emit trm_Pack(id, kConfigDlc, payload, packetName(kRadarConfiguration));
    _sendRequest(SlcanCodec::buildFrame(id, kConfigDlc, payload), kRadarBack, message, tr("ОК"), kAnswerTimeoutMs);
}

void SerialTopTavik::_getFirmwareRevision()
{
    sendConfigRequest(kCodeFirmwareRevision, 0, tr("Чтение версии ПО... "));
}

void SerialTopTavik::_getStateMeasEn()
{
    sendConfigRequest(kCodeMeasEnable, 0, tr("Чтение признака разрешения измерения... "));
}

void SerialTopTavik::_getThresholdDistLow()
{
    sendConfigRequest(kCodeThreshold, 0, tr("Чтение порога миниммальной дальности... "));
}

void SerialTopTavik::_getResultDiagnostis()
{
    sendConfigRequest(kCodeDiagnostic, 0, tr("Чтение результата диагностики... "));
}

void SerialTopTavik::_getALlSettings()
{
    _getFirmwareRevision();
    _getStateMeasEn();
    _getThresholdDistLow();
    _getResultDiagnostis();
    _getTxMode();
    _getSensitivity();
}

void SerialTopTavik::_getTxMode()
{
    sendConfigRequest(kCodeTxMode, 0, tr("Чтение режима излучения... "));
}

void SerialTopTavik::_getSensitivity()
{
    sendConfigRequest(kCodeSensitivity, 0, tr("Чтение уровня чувствительности... "));
}

void SerialTopTavik::_setStateMeasEn(bool state)
{
    sendConfigRequest(kAnswerFlag | kCodeMeasEnable, state ? 1 : 0, tr("Запись признака разрешения измерения... "));
}

void SerialTopTavik::_setTxMode(int mode)
{
    sendConfigRequest(kAnswerFlag | kCodeTxMode, mode != 0 ? 1 : 0, tr("Запись режима излучения... "));
}

void SerialTopTavik::_setSensitivity(int value)
{
    // Large values are capped at 255; a negative one goes out as its low byte.
    sendConfigRequest(kAnswerFlag | kCodeSensitivity, quint8(value <= 255 ? value : 255),
        tr("Запись уровня чувствительности... "));
}

void SerialTopTavik::_setThresholdDistLow(int value)
{
    sendConfigRequest(kAnswerFlag | kCodeThreshold, quint32(value) & 0xFFFFFF,
        tr("Запись порога миниммальной дальности... "));
}

void SerialTopTavik::_setSensorId(int value)
{
    sendConfigRequest(kAnswerFlag | kCodeSensorId, quint32(value) & 0x0F, tr("Запись идентификатора... "));
}

void SerialTopTavik::_saveSettings()
{
    sendConfigRequest(kCodeSave, 0x01, tr("Сохранение настроек вл Flash... "));
}

// ---- updater requests ----

void SerialTopTavik::sendUpdaterRequest(const QByteArray& payload, const QString& message)
{
    const int id = requestId(kUpdaterRequest, sensorId);
    emit trm_Pack(id, payload.size(), payload, packetName(kUpdaterRequest));
    _sendRequest(SlcanCodec::buildFrame(id, payload.size(), payload), kUpdaterResponse, message, QString(),
        kAnswerTimeoutMs);
}

namespace {
// Command byte, a 0x01 argument and zero padding to 7 bytes.
QByteArray updaterCommand(quint8 code, quint8 argument)
{
    QByteArray payload(kConfigDlc, '\0');
    payload[0] = char(code);
    payload[1] = char(argument);
    return payload;
}
}

void SerialTopTavik::_getUpdrSatus()
{
    sendUpdaterRequest(updaterCommand(kUpdrStatus, 0), QString());
}

void SerialTopTavik::_setUpdrKey()
{
    sendUpdaterRequest(programmingKey(), tr("Запись ключа для программирования... "));
}

void SerialTopTavik::_setUpdrMode()
{
    sendUpdaterRequest(updaterCommand(kUpdrMode, 1), tr("Перевод радара в режим программирования... "));
}

void SerialTopTavik::_setUpdrCheckFlash()
{
    sendUpdaterRequest(updaterCommand(kUpdrCheckFlash, 1), tr("Проверка доступа и ID микросхемы FLASH... "));
}

void SerialTopTavik::_setUpdrHeaderProg(uint adr)
{
    QByteArray payload(5, '\0');
    payload[0] = char(kUpdrHeader);
    for (int k = 0; k < 4; ++k)
        payload[1 + k] = char((adr >> (8 * k)) & 0xFF);
    sendUpdaterRequest(payload, QString());
}

void SerialTopTavik::_setUpdrDataProg(quint8* data, int size)
{
    QByteArray payload;
    payload.append(char(kUpdrData));
    payload.append(reinterpret_cast<const char*>(data), size);
    sendUpdaterRequest(payload, QString());
}

void SerialTopTavik::_setUpdrStatrtProg()
{
    sendUpdaterRequest(updaterCommand(kUpdrStartProg, 1), QString());
}

void SerialTopTavik::_setUpdrWriteFlasg()
{
    sendUpdaterRequest(updaterCommand(kUpdrWriteFlag, 1), tr("Запись флага прошивки..."));
}

void SerialTopTavik::_setUpdrFmwrErase()
{
    sendUpdaterRequest(updaterCommand(kUpdrErase, 1), tr("Cтирание текущего ПО... "));
}

// ---- firmware image and update ----

bool SerialTopTavik::_checkFileAndPrintInfo(QString fname)
{
    const QFileInfo info(fname);
    log(tr("Файл прошивки \"%1\"").arg(fname), true, colorInfo);
    if (!info.exists()) {
        log(tr("Ошибка! Указанный файл не существует"), false, colorInfo);
        return false;
    }
    log(tr("Размер %1 байт").arg(info.size()), true, colorInfo);
    log(tr("Изменен %1").arg(info.lastModified().toString(Qt::TextDate)), true, colorInfo);
    return true;
}

void SerialTopTavik::_checkStep(bool ok, const QString& message, bool printOk)
{
    // An abort asked for meanwhile turns the next passed step into the end of the run.
    const bool aborted = ok && updateAbortRequested;
    if (ok && !aborted) {
        if (printOk)
            log(tr("ОК"), false, colorOk);
        return;
    }
    log(tr("ошибка! %1").arg(aborted ? tr("Обновление прервано") : message), false, colorError);
    throw 0;
}

void SerialTopTavik::_checkFirmwareImage(QFile& file)
{
    QString message;
    switch (FirmwareImage::check(file)) {
    case FirmwareImage::Verdict::Valid:
        return;
    case FirmwareImage::Verdict::BadLength:
        message = tr("Некорректный файл");
        break;
    case FirmwareImage::Verdict::TooLarge:
        message = tr("Размер файла превышает максимально допустимый");
        break;
    case FirmwareImage::Verdict::BadChecksum:
        message = tr("Некорректная контрольная сумма файла");
        break;
    case FirmwareImage::Verdict::ReadError:
        message = tr("Ошибка чтения файла: %1").arg(file.errorString());
        break;
    }
    _checkStep(false, message, false);
}

void SerialTopTavik::pause(int ms)
{
    QEventLoop loop;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.setSingleShot(true);
    timer.start(ms);
    loop.exec();
}

void SerialTopTavik::abortUpdate()
{
    QMetaObject::invokeMethod(this, [this] { updateAbortRequested = true; }, Qt::AutoConnection);
}

void SerialTopTavik::_firmwareUpdate(QString f_name)
{
    emit busyChanged(true);
    updateAbortRequested = false;
    log(QString(59, QLatin1Char('*')), true, colorInfo);
    log(tr("Обновление ПО"), true, colorInfo);
    if (_checkFileAndPrintInfo(f_name)) {
        try {
            _updateMainFirmware(f_name);
        } catch (...) {
            // The failed step has already written its line.
        }
    }
    emit busyChanged(false);
}

void SerialTopTavik::_updateMainFirmware(QString f_name)
{
    const QString noAnswer = tr("Нет ответа от устройства!");
    log(tr("Проверка данных файла... "), true, colorInfo);
    // Unbuffered, so that a file changed under the tool shows at the next chunk, not 16 KiB later.
    QFile file(f_name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        _checkStep(false, tr("Невозможно открыть указанный файл для чтения"), true);
    // The size that was checked is the size programmed; a file that shrinks later is caught below.
    const qint64 imageSize = file.size();
    _checkFirmwareImage(file);
    log(QStringLiteral("OK"), false, colorOk);

    _getFirmwareRevision();
    _checkStep(ackReceived, noAnswer, false);
    _setUpdrKey();
    _checkStep(ackReceived, noAnswer, true);
    _setUpdrMode();
    _checkStep(ackReceived, noAnswer, true);
    _setUpdrCheckFlash();
    _checkStep(ackReceived, noAnswer, false);
    pause(kFlashCheckPauseMs);
    _getUpdrSatus();
    _checkStep(ackReceived, noAnswer, false);
    _checkStep(updaterReady, tr("Ошибка чтения ID Flash"), true);
    updaterReady = false;

    _setUpdrFmwrErase();
    _getUpdrSatus();
    _checkStep(ackReceived, noAnswer, false);
    emit progressChanged(0);
    int waitedMs = 0;
    while (!updaterReady) {
        pause(kErasePollMs);
        waitedMs += kErasePollMs;
        emit progressChanged(waitedMs / (kEraseWaitLimitMs / 100));
        _getUpdrSatus();
        _checkStep(ackReceived, noAnswer, false);
        if (waitedMs == kEraseWaitLimitMs)
            break;
    }
    emit progressChanged(100);
    _checkStep(updaterReady, tr("Ошибка стирания Flash. Timeout"), true);

    log(tr("Программирование... "), true, colorInfo);
    file.seek(0);
    emit progressChanged(0);
    quint32 blockAddress = 0;
    qint64 sent = 0;
    quint8 chunk[kChunkSize];
    while (sent != imageSize) {
        _setUpdrHeaderProg(blockAddress);
        _checkStep(ackReceived, noAnswer, false);
        int blockBytes = 0;
        qint64 n = 0;
        do {
            // Never read past the checked size: a file that grew adds nothing to the image.
            n = file.read(reinterpret_cast<char*>(chunk), qMin<qint64>(kChunkSize, imageSize - sent));
            if (n < 0)
                _checkStep(false, tr("Ошибка чтения файла прошивки: %1").arg(file.errorString()), false);
            if (n < kChunkSize && sent + n != imageSize)
                _checkStep(false, tr("Файл прошивки изменился во время программирования"), false);
            blockAddress += quint32(n);
            sent += n;
            blockBytes += int(n);
            _setUpdrDataProg(chunk, int(n));
            _checkStep(ackReceived, noAnswer, false);
        } while (n == kChunkSize && blockBytes < kBlockSize);
        _setUpdrStatrtProg();
        _checkStep(ackReceived, noAnswer, false);
        emit progressChanged(int(sent * 100 / imageSize));
    }
    log(tr("ОК"), false, colorOk);
    emit progressChanged(100);
    _setUpdrWriteFlasg();
    _checkStep(ackReceived, noAnswer, false);
}
