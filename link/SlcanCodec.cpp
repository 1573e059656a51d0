#include "SlcanCodec.h"

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Lenient base-16 field as the adapter lines are read: white space around the digits is allowed,
// a sign is not (a garbled "t-40..." must not become a negative identifier).
bool hexField(const QByteArray& field, int* value)
{
    bool ok = false;
    *value = field.toInt(&ok, 16);
    return ok && !field.contains('-') && !field.contains('+');
}
}

QByteArray SlcanCodec::buildFrame(int id, int dlc, const QByteArray& data)
{
    QByteArray frame;
    frame.reserve(6 + 2 * dlc);
    frame.append('t');
    frame.append(QByteArray::number(id, 16).toUpper().rightJustified(3, '0'));
    frame.append(QByteArray::number(dlc, 16));
    for (int k = 0; k < dlc; ++k) {
        const auto byte = static_cast<quint8>(data.at(k));
        frame.append(kHexDigits[byte >> 4]);
        frame.append(kHexDigits[byte & 0x0F]);
    }
    frame.append(kCarriageReturn);
    return frame;
}

bool SlcanCodec::parseFrame(const QByteArray& line, CanPacket* packet)
{
    int id = 0;
    int dlc = 0;
    if (!hexField(line.mid(1, 3), &id) || !hexField(line.mid(4, 1), &dlc))
        return false;
    packet->id = id;
    packet->dlc = dlc;
    packet->data = QByteArray(qMax(dlc, 0), '\0');
    for (int k = 0; k < dlc; ++k) {
        int value = 0;
        if (hexField(line.mid(5 + 2 * k, 2), &value))
            packet->data[k] = static_cast<char>(value & 0xFF);
    }
    return true;
}

QString SlcanCodec::hexBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(c);
        text.append(QLatin1Char(kHexDigits[byte >> 4]));
        text.append(QLatin1Char(kHexDigits[byte & 0x0F]));
        text.append(QLatin1Char(' '));
    }
    return text;
}

QString SlcanCodec::byteLog(const QString& prefix, const QByteArray& bytes)
{
    // The text part stops at the first zero byte, as a C string would.
    return prefix + hexBytes(bytes) + QStringLiteral("( %1 )").arg(QString::fromUtf8(bytes.constData()));
}
