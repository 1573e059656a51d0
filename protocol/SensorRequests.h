#pragma once

#include "PendingRequest.h"

#include <QCoreApplication>

// Every request of the tool as it goes on the line: the frame for the sensor's address, the answer
// class it waits for, and what the log shows. Configuration requests get a success mark; updater
// requests leave the verdict to the update.
class SensorRequests {
    Q_DECLARE_TR_FUNCTIONS(SensorRequests)
public:
    static constexpr int kAnswerTimeoutMs = 1000;

    static PendingRequest readFirmwareRevision(int address);
    static PendingRequest readMeasEnable(int address);
    static PendingRequest readThreshold(int address);
    static PendingRequest readDiagnostic(int address);
    static PendingRequest readTxMode(int address);
    static PendingRequest readSensitivity(int address);
    static PendingRequest writeMeasEnable(int address, bool enabled);
    static PendingRequest writeTxMode(int address, int mode);
    // Large values are capped at 255; a negative one goes out as its low byte.
    static PendingRequest writeSensitivity(int address, int value);
    // Bits 24 to 31 of the value never reach the sensor.
    static PendingRequest writeThreshold(int address, int value);
    static PendingRequest writeSensorId(int address, int newAddress);
    static PendingRequest saveSettings(int address);

    // The bus scan's requests: asked once, answered only by the address asked (see PendingRequest).
    static PendingRequest probeFirmwareRevision(int address, int answerMs);
    static PendingRequest probeDiagnostic(int address, int answerMs);

    static PendingRequest updaterStatus(int address);
    static PendingRequest updaterKey(int address, const QByteArray& key);
    static PendingRequest updaterMode(int address);
    static PendingRequest updaterCheckFlash(int address);
    static PendingRequest updaterHeader(int address, quint32 offset);
    static PendingRequest updaterData(int address, const quint8* data, int size);
    static PendingRequest updaterStartProgramming(int address);
    static PendingRequest updaterWriteFlag(int address);
    static PendingRequest updaterErase(int address);

private:
    static PendingRequest configuration(int address, quint8 code, quint32 parameter, const QString& message);
    static PendingRequest probe(PendingRequest request, int answerMs);
    static PendingRequest updater(const CanPacket& frame, const QString& message = QString());
};
