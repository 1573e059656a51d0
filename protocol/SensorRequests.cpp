/*
 * Builds each request the tool sends to a sensor as a PendingRequest: the CAN frame from
 * OrvelCodec, the answer kind it waits for, the log message, a success text and an answer timeout.
 * Configuration reads and writes go through configuration(), which waits for kRadarBack with
 * kAnswerTimeoutMs to answer; reads send parameter 0, and writes set kAnswerFlag in the code. The
 * bus-scan probes reuse the same frames and change only the timeout and the probe mark. Updater
 * requests wait for kUpdaterResponse and carry an empty success text.
 */
#include "SensorRequests.h"

#include "OrvelCodec.h"

using namespace OrvelProtocol;

PendingRequest SensorRequests::configuration(int address, quint8 code, quint32 parameter, const QString& message)
{
    // Unlike updater(), this fills in a success text, so only configuration requests carry one.
    return PendingRequest { OrvelCodec::configRequest(address, code, parameter), kRadarBack, message, tr("ОК"),
        kAnswerTimeoutMs };
}

PendingRequest SensorRequests::updater(const CanPacket& frame, const QString& message)
{
    return PendingRequest { frame, kUpdaterResponse, message, QString(), kAnswerTimeoutMs };
}

PendingRequest SensorRequests::readFirmwareRevision(int address)
{
    return configuration(address, kCodeFirmwareRevision, 0, tr("Чтение версии ПО... "));
}

PendingRequest SensorRequests::readMeasEnable(int address)
{
    return configuration(address, kCodeMeasEnable, 0, tr("Чтение признака разрешения измерения... "));
}

PendingRequest SensorRequests::readThreshold(int address)
{
    return configuration(address, kCodeThreshold, 0, tr("Чтение порога миниммальной дальности... "));
}

PendingRequest SensorRequests::readDiagnostic(int address)
{
    return configuration(address, kCodeDiagnostic, 0, tr("Чтение результата диагностики... "));
}

PendingRequest SensorRequests::readTxMode(int address)
{
    return configuration(address, kCodeTxMode, 0, tr("Чтение режима излучения... "));
}

PendingRequest SensorRequests::readSensitivity(int address)
{
    return configuration(address, kCodeSensitivity, 0, tr("Чтение уровня чувствительности... "));
}

PendingRequest SensorRequests::writeMeasEnable(int address, bool enabled)
{
    // A false flag sends parameter 0, the same as the read, so only kAnswerFlag in the code tells
    // the write frame from the read frame.
    return configuration(
        address, kAnswerFlag | kCodeMeasEnable, enabled ? 1 : 0, tr("Запись признака разрешения измерения... "));
}

PendingRequest SensorRequests::writeTxMode(int address, int mode)
{
    // Any non-zero mode goes out as 1, so mode 5 and mode -1 both send parameter 1.
    return configuration(address, kAnswerFlag | kCodeTxMode, mode != 0 ? 1 : 0, tr("Запись режима излучения... "));
}

PendingRequest SensorRequests::writeSensitivity(int address, int value)
{
    // The cap turns 300 into 255, but -1 passes the test and quint8 makes it 255 as well, while -2
    // becomes 254.
    return configuration(address, kAnswerFlag | kCodeSensitivity, quint8(value <= 255 ? value : 255),
        tr("Запись уровня чувствительности... "));
}

PendingRequest SensorRequests::writeThreshold(int address, int value)
{
    // Only the low 24 bits survive the mask: 0x12345678 is sent as 0x345678, and -1 as 0xFFFFFF.
    return configuration(address, kAnswerFlag | kCodeThreshold, quint32(value) & 0xFFFFFF,
        tr("Запись порога миниммальной дальности... "));
}

PendingRequest SensorRequests::writeSensorId(int address, int newAddress)
{
    // The frame goes to the current address and carries only the low four bits of the new one, so
    // 18 is written as 2.
    return configuration(address, kAnswerFlag | kCodeSensorId, quint32(newAddress) & 0x0F, tr("Запись идентификатора... "));
}

PendingRequest SensorRequests::saveSettings(int address)
{
    // Saving sends the plain code with parameter 0x01 and no kAnswerFlag.
    return configuration(address, kCodeSave, 0x01, tr("Сохранение настроек вл Flash... "));
}

PendingRequest SensorRequests::probe(PendingRequest request, int answerMs)
{
    // The wrapped request keeps its frame, answer kind and messages; only the timeout and the
    // probe mark change, so a scan can wait less than kAnswerTimeoutMs.
    request.timeoutMs = answerMs;
    request.probe = true;
    return request;
}

PendingRequest SensorRequests::probeFirmwareRevision(int address, int answerMs)
{
    // The message shows only the low four bits of the address, so address 0x13 is logged as 3.
    return probe(
        configuration(address, kCodeFirmwareRevision, 0, tr("Адрес %1: чтение версии ПО... ").arg(address & 0x0F)),
        answerMs);
}

PendingRequest SensorRequests::probeDiagnostic(int address, int answerMs)
{
    return probe(configuration(address, kCodeDiagnostic, 0,
                     tr("Адрес %1: чтение результата диагностики... ").arg(address & 0x0F)),
        answerMs);
}

PendingRequest SensorRequests::updaterStatus(int address)
{
    // Status, header, data and start-programming requests log no message of their own; they take
    // updater()'s empty default.
    return updater(OrvelCodec::updaterCommand(address, kUpdrStatus, 0));
}

PendingRequest SensorRequests::updaterKey(int address, const QByteArray& key)
{
    return updater(OrvelCodec::updaterKey(address, key), tr("Запись ключа для программирования... "));
}

PendingRequest SensorRequests::updaterMode(int address)
{
    // Mode, flash check, start, flag and erase commands send parameter 1; only the status query
    // sends 0.
    return updater(OrvelCodec::updaterCommand(address, kUpdrMode, 1), tr("Перевод радара в режим программирования... "));
}

PendingRequest SensorRequests::updaterCheckFlash(int address)
{
    return updater(
        OrvelCodec::updaterCommand(address, kUpdrCheckFlash, 1), tr("Проверка доступа и ID микросхемы FLASH... "));
}

PendingRequest SensorRequests::updaterHeader(int address, quint32 offset)
{
    return updater(OrvelCodec::updaterHeader(address, offset));
}

PendingRequest SensorRequests::updaterData(int address, const quint8* data, int size)
{
    // data and size are passed to OrvelCodec as they are; no bound on size is checked here.
    return updater(OrvelCodec::updaterData(address, data, size));
}

PendingRequest SensorRequests::updaterStartProgramming(int address)
{
    return updater(OrvelCodec::updaterCommand(address, kUpdrStartProg, 1));
}

PendingRequest SensorRequests::updaterWriteFlag(int address)
{
    return updater(OrvelCodec::updaterCommand(address, kUpdrWriteFlag, 1), tr("Запись флага прошивки..."));
}

PendingRequest SensorRequests::updaterErase(int address)
{
    return updater(OrvelCodec::updaterCommand(address, kUpdrErase, 1), tr("Cтирание текущего ПО... "));
}
