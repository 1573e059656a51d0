/*
 * Builds the protocol's request frames and decodes received ones. kindOf maps an identifier's
 * class to a PacketKind, and decode dispatches on that kind to a per-class decoder that yields one
 * alternative of Decoded, or an empty one for frames it does not read. Payload bytes are read
 * through byteAt, so a short frame decodes with zeros instead of failing.
 */
#include "OrvelCodec.h"

using namespace OrvelProtocol;

namespace OrvelCodec {

namespace {
    // Byte k of a payload; bytes the sender left out read as 0.
    quint8 byteAt(const QByteArray& data, int k)
    {
        return k < data.size() ? static_cast<quint8>(data.constData()[k]) : 0;
    }

    CanPacket request(int kind, int address, QByteArray payload)
    {
        // The DLC is the payload's own length, so each builder's payload size sets the frame
        // length.
        return CanPacket { requestId(kind, address), int(payload.size()), std::move(payload) };
    }

    TargetReport decodeTarget(const QByteArray& data)
    {
        // 11-bit speed code, two's complement except that 1024 stays positive.
        int speedCode = (byteAt(data, 5) & 0x07) * 256 + byteAt(data, 6);
        // Codes 1025 to 2047 become negative, so 2047 gives -1, or -0.05, while 1024 stays 51.2.
        // Bytes 2 and 3 form a value with the high byte first, and byte 4 is not read.
        if (speedCode > 1024)
            speedCode -= 2048;
        return { byteAt(data, 0), float(byteAt(data, 2) * 256 + byteAt(data, 3)), float(speedCode * 0.05),
            float(byteAt(data, 1)) };
    }

    // The value of the answered setting; p0 is byte 1 of the answer.
    int settingValue(int code, quint8 p0, quint8 p1, quint8 p2)
    {
        switch (code) {
        case kCodeSensorId:
            // Taken as a signed byte, 0xFF reads -1.
            return qint8(p2);
        case kCodeMeasEnable:
        case kCodeTxMode:
        case kCodeDiagnostic:
            return p0 != 0 ? 1 : 0;
        case kCodeThreshold:
            // The value is 24 bits little-endian, so 0x10 0x27 0x00 gives 10000.
            return p0 + p1 * 256 + p2 * 65536;
        case kCodeSensitivity:
            return qint8(p0);
        default:
            return 0;
        }
    }

    Decoded decodeRadarBack(const QByteArray& data)
    {
        const quint8 head = byteAt(data, 0);
        if (!(head & kAnswerFlag))
            return {};
        const int code = head & kCodeMask;
        const quint8 p0 = byteAt(data, 1);
        const quint8 p1 = byteAt(data, 2);
        const quint8 p2 = byteAt(data, 3);
        if (code == kCodeFirmwareRevision)
            return RevisionAnswer { qint8(p0), qint8(p1), qint8(p2) };
        // An unknown code still yields a SettingAnswer, with value 0.
        return SettingAnswer { code, settingValue(code, p0, p1, p2) };
    }

    Decoded decodeUpdaterResponse(const QByteArray& data)
    {
        const quint8 head = byteAt(data, 0);
        // Only the status answer is read, and every other updater response decodes as empty.
        if (!(head & kAnswerFlag) || (head & kCodeMask) != kUpdrStatus)
            return {};
        return UpdaterStatus { byteAt(data, 1) != 0 };
    }
}

PacketKind kindOf(int id)
{
    switch (classOf(id)) {
    case kUpdaterRequest:
        return PacketKind::UpdaterRequest;
    case kRadarConfiguration:
        return PacketKind::RadarConfiguration;
    case kUpdaterResponse:
        return PacketKind::UpdaterResponse;
    case kRadarBack:
        return PacketKind::RadarBack;
    case kRadarStatus:
        return PacketKind::RadarStatus;
    case kTargetStatus:
        return PacketKind::TargetStatus;
    case kTargetInfo:
        return PacketKind::TargetInfo;
    case kOrvelInfo:
        return PacketKind::OrvelInfo;
    default:
        return PacketKind::Unlisted;
    }
}

QString packetName(PacketKind kind)
{
    switch (kind) {
    case PacketKind::UpdaterRequest:
        return QStringLiteral("Updater Request");
    case PacketKind::RadarConfiguration:
        return QStringLiteral("Radar Configuration");
    case PacketKind::UpdaterResponse:
        return QStringLiteral("Updater Responce");
    case PacketKind::RadarBack:
        return QStringLiteral("Radar Back");
    case PacketKind::RadarStatus:
        return QStringLiteral("Radar Status");
    case PacketKind::TargetStatus:
        return QStringLiteral("Target Status");
    case PacketKind::TargetInfo:
        return QStringLiteral("Target Info");
    case PacketKind::OrvelInfo:
        return QStringLiteral("Orvel Info");
    case PacketKind::Unlisted:
        break;
    }
    // Unlisted has no name and gives an empty string.
    return QString();
}

CanPacket configRequest(int address, quint8 code, quint32 parameter)
{
    // The payload is zero-filled to kConfigDlc bytes. Only the low three bytes of parameter are
    // sent, little-endian, so bits 24 to 31 are dropped.
    QByteArray payload(kConfigDlc, '\0');
    payload[0] = char(code);
    payload[1] = char(parameter & 0xFF);
    payload[2] = char((parameter >> 8) & 0xFF);
    payload[3] = char((parameter >> 16) & 0xFF);
    return request(kRadarConfiguration, address, std::move(payload));
}

CanPacket updaterCommand(int address, quint8 code, quint8 argument)
{
    QByteArray payload(kConfigDlc, '\0');
    payload[0] = char(code);
    payload[1] = char(argument);
    return request(kUpdaterRequest, address, std::move(payload));
}

CanPacket updaterKey(int address, const QByteArray& key)
{
    // The key is sent unchanged, and its length sets the frame's DLC.
    return request(kUpdaterRequest, address, key);
}

CanPacket updaterHeader(int address, quint32 offset)
{
    QByteArray payload(5, '\0');
    payload[0] = char(kUpdrHeader);
    // The offset goes out little-endian in bytes 1 to 4, so 0x1234 becomes 34 12 00 00.
    for (int k = 0; k < 4; ++k)
        payload[1 + k] = char((offset >> (8 * k)) & 0xFF);
    return request(kUpdaterRequest, address, std::move(payload));
}

CanPacket updaterData(int address, const quint8* data, int size)
{
    size = qMax(size, 0); // a negative size must not read up to some zero byte
    QByteArray payload;
    payload.reserve(size + 1);
    payload.append(char(kUpdrData));
    // The frame is the data code followed by size bytes, so size 0 sends the code alone.
    payload.append(reinterpret_cast<const char*>(data), size);
    return request(kUpdaterRequest, address, std::move(payload));
}

Decoded decode(const CanPacket& frame)
{
    switch (kindOf(frame.id)) {
    case PacketKind::UpdaterResponse:
        return decodeUpdaterResponse(frame.data);
    case PacketKind::RadarBack:
        return decodeRadarBack(frame.data);
    case PacketKind::TargetStatus:
        return TargetCount { byteAt(frame.data, 0) };
    case PacketKind::TargetInfo:
        return TargetInfo { decodeTarget(frame.data) };
    case PacketKind::OrvelInfo:
        return SelectedTarget { decodeTarget(frame.data) };
    default:
        return {};
    }
}

bool updaterRefused(const CanPacket& answer, quint8 code)
{
    // Only an explicit 0 in byte 1 counts as a refusal. A short frame, another class or another
    // code does not.
    return classOf(answer.id) == kUpdaterResponse && answer.dlc >= 2 && byteAt(answer.data, 0) == (code | kAnswerFlag)
        && byteAt(answer.data, 1) == 0;
}

QString firmwareName(const RevisionAnswer& revision, const QString& format)
{
    // The placeholders are filled in order with major, minor and build, so "%1.%2.%3" with 1, 4
    // and 12 gives "1.4.12".
    return format.arg(revision.major).arg(revision.minor).arg(revision.build);
}

}
