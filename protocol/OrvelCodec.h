#pragma once

#include "CanPacket.h"
#include "OrvelProtocol.h"

#include <QMetaType>
#include <QString>
#include <QVector>

#include <variant>

// The sensor's CAN protocol as pure functions: every request built as a frame, every received frame
// decoded to a typed value. No state, no QObject; reading a field allocates nothing.
namespace OrvelCodec {

enum class PacketKind {
    Unlisted,
    UpdaterRequest,
    RadarConfiguration,
    UpdaterResponse,
    RadarBack,
    RadarStatus,
    TargetStatus,
    TargetInfo,
    OrvelInfo,
};

PacketKind kindOf(int id);
// The packet viewer's comment for a kind; a null string for an unlisted identifier.
QString packetName(PacketKind kind);

// ---- requests (the address's low 4 bits go into identifier bits 4..7) ----

// A "Radar Configuration" request: code, the parameter's low 24 bits little-endian, zero padding; DLC 7.
CanPacket configRequest(int address, quint8 code, quint32 parameter = 0);
// An "Updater Request" command: code, one argument byte, zero padding; DLC 7.
CanPacket updaterCommand(int address, quint8 code, quint8 argument);
CanPacket updaterKey(int address, const QByteArray& key);
// Header of a programming block: its byte offset in the image, little-endian; DLC 5.
CanPacket updaterHeader(int address, quint32 offset);
// One chunk of image data after the data command byte; DLC size + 1.
CanPacket updaterData(int address, const quint8* data, int size);

// ---- received frames ----

struct TargetReport {
    int id = 0;
    float range = 0; // cm
    float speed = 0;
    float snr = 0;
};

// "Target Status": the number of "Target Info" frames that follow.
struct TargetCount {
    int count = 0;
};
// "Target Info": one target of the measurement.
struct TargetInfo {
    TargetReport target;
};
// "Orvel Info": the selected target, whose range is the measured height.
struct SelectedTarget {
    TargetReport target;
};
// A "Radar Back" answer with its response code (bit 7 stripped) and the value of that setting:
// sensor identifier, measurement enable (0/1), threshold, transmit mode (0/1), sensitivity,
// diagnostic result (0/1). Unknown codes (the answer to a save) carry value 0.
struct SettingAnswer {
    int code = 0;
    int value = 0;
};
// A "Radar Back" answer to the firmware revision read: three signed bytes.
struct RevisionAnswer {
    int major = 0;
    int minor = 0;
    int build = 0;
};
// An "Updater Responce" to the status request.
struct UpdaterStatus {
    bool ready = false;
};

// std::monostate: a frame that carries nothing to decode (unlisted, "Radar Status", a "Radar Back"
// or "Updater Responce" without the answer flag, an updater answer other than the status).
using Decoded = std::variant<std::monostate, TargetCount, TargetInfo, SelectedTarget, SettingAnswer, RevisionAnswer,
    UpdaterStatus>;

Decoded decode(const CanPacket& frame);

// An "Updater Responce" that refuses the request of `code`: the code with bit 7 set, then 0.
bool updaterRefused(const CanPacket& answer, quint8 code);

// The firmware's name as the tool shows it, "Orvel-1M_1.2.0". `format` takes major, minor and build;
// the window passes it through its translation.
constexpr char kFirmwareNameFormat[] = QT_TRANSLATE_NOOP("SerialTopTavik", "Orvel-1M_%1.%2.%3");
QString firmwareName(const RevisionAnswer& revision, const QString& format = QLatin1String(kFirmwareNameFormat));

}

Q_DECLARE_METATYPE(OrvelCodec::PacketKind)
Q_DECLARE_METATYPE(OrvelCodec::TargetReport)
Q_DECLARE_METATYPE(OrvelCodec::SettingAnswer)
Q_DECLARE_METATYPE(OrvelCodec::RevisionAnswer)
