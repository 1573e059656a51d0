#pragma once

#include <QByteArray>

// Identifiers, codes and fixed values of the sensor's CAN protocol, shared by the tool and the simulator.
namespace OrvelProtocol {

// Bits 4 to 7 of every identifier carry the sensor address; kinds are told apart by the rest.
constexpr int kClassMask = 0x70F;
constexpr int kAddressMask = 0xF0;

constexpr int kUpdaterRequest = 0x100;
constexpr int kRadarConfiguration = 0x200;
constexpr int kUpdaterResponse = 0x300;
constexpr int kRadarBack = 0x400;
constexpr int kRadarStatus = 0x60A;
constexpr int kTargetStatus = 0x70B;
constexpr int kTargetInfo = 0x70C;
constexpr int kOrvelInfo = 0x70D;

constexpr int kAnswerFlag = 0x80;
constexpr int kCodeMask = 0x7F;

// Only the low 4 bits of the address count; a negative one is not shifted as a negative number.
inline int requestId(int kind, int sensorAddress) { return kind | ((sensorAddress & 0x0F) << 4); }
inline int addressOf(int id) { return (id & kAddressMask) >> 4; }
inline int classOf(int id) { return id & kClassMask; }

// Configuration command codes (byte 0 of a "Radar Configuration" payload; writes carry bit 7).
enum ConfigCode : quint8 {
    kCodeSensorId = 0x01,
    kCodeFirmwareRevision = 0x02,
    kCodeMeasEnable = 0x03,
    kCodeThreshold = 0x04,
    kCodeTxMode = 0x05,
    kCodeSensitivity = 0x06,
    kCodeDiagnostic = 0x7E,
    kCodeSave = 0xFF,
};
constexpr int kConfigDlc = 7;

// Updater command codes (byte 0 of an "Updater Request" payload).
enum UpdaterCode : quint8 {
    kUpdrStatus = 0x03,
    kUpdrMode = 0x81,
    kUpdrCheckFlash = 0x82,
    kUpdrHeader = 0x84,
    kUpdrData = 0x85,
    kUpdrStartProg = 0x86,
    kUpdrWriteFlag = 0x87,
    kUpdrErase = 0x88,
};

// The key that unlocks the programming mode of the simulator's updater, and the tool's default.
// A real sensor's key comes from its documentation: orvelctl --key, orvel-tool --key or the
// window's settings file.
inline QByteArray programmingKey() { return QByteArray::fromHex("A55AC33C96"); }

constexpr int kBlockSize = 120;
constexpr int kChunkSize = 6;

}
