#include "SlcanCodec.h"

#include <array>

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

constexpr quint8 kNotHex = 0xFF;
constexpr std::array<quint8, 256> kHexValues = [] {
    std::array<quint8, 256> values {};
    for (int c = 0; c < 256; ++c)
        values[c] = c >= '0' && c <= '9' ? c - '0'
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                                         : kNotHex;
    return values;
}();

quint8 hexValue(char c)
{
    return kHexValues[static_cast<quint8>(c)];
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The field as QByteArray::toInt(&ok, 16) reads it: the text ends at the first zero byte, white space
// around the digits is allowed, so is a "0x" prefix before a digit. A sign anywhere in the field is
// refused (a garbled "t-40..." must not become a negative identifier).
bool lenientHexField(const char* begin, const char* end, int* value)
{
    const char* textEnd = end;
    for (const char* c = begin; c != end; ++c) {
        if (*c == '-' || *c == '+')
            return false;
        if (*c == '\0' && textEnd == end)
            textEnd = c;
    }
    const char* c = begin;
    while (c != textEnd && isSpace(*c))
        ++c;
    if (textEnd - c > 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && hexValue(c[2]) != kNotHex)
        c += 2;
    const char* const digits = c;
    int result = 0;
    for (; c != textEnd && hexValue(*c) != kNotHex; ++c)
        result = result * 16 + hexValue(*c);
    if (c == digits)
        return false;
    while (c != textEnd && isSpace(*c))
        ++c;
    if (c != textEnd)
        return false;
    *value = result;
    return true;
}

// Field [from, from + length) of the line, cut where the line ends.
bool hexField(SlcanLine line, int from, int length, int* value)
{
    const char* const begin = line.constData() + qMin(from, line.size());
    const char* const end = line.constData() + qMin(from + length, line.size());
    int result = 0;
    const char* c = begin;
    for (; c != end && hexValue(*c) != kNotHex; ++c)
        result = result * 16 + hexValue(*c);
    if (c != end || c == begin)
        return lenientHexField(begin, end, value);
    *value = result;
    return true;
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

bool SlcanCodec::parseFrame(SlcanLine line, CanPacket* packet)
{
    int id = 0;
    int dlc = 0;
    if (!hexField(line, 1, 3, &id) || !hexField(line, 4, 1, &dlc))
        return false;
    packet->id = id;
    packet->dlc = dlc;
    packet->data.resize(dlc);
    char* const data = packet->data.data();
    for (int k = 0; k < dlc; ++k) {
        int value = 0;
        data[k] = hexField(line, 5 + 2 * k, 2, &value) ? static_cast<char>(value & 0xFF) : '\0';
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
