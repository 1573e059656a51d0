#pragma once

#include "CanPacket.h"
#include "SlcanLine.h"

#include <QByteArray>
#include <QString>

// The adapter's ASCII line format: one CAN frame per line ended by CR.
class SlcanCodec {
public:
    static constexpr char kCarriageReturn = '\r';
    static constexpr char kBell = '\a';

    // "tIIIL" followed by dlc byte pairs and CR; exactly dlc bytes of data are formatted.
    static QByteArray buildFrame(int id, int dlc, const QByteArray& data);

    // Extracts identifier, length and data from one complete t-line (terminator included), reading
    // the line where it lies. Returns false when the identifier or the length field does not parse.
    // packet->data is resized, not replaced, so a packet reused for every line keeps its buffer.
    static bool parseFrame(SlcanLine line, CanPacket* packet);

    // True for a line the receive side hands on: a t-line longer than 5 bytes.
    static bool isDataLine(SlcanLine line) { return line.size() > 5 && line.at(0) == 't'; }

    static bool isTerminator(char c) { return c == kCarriageReturn || c == kBell; }

    // "<prefix>XX XX ... ( text )" as written in the byte logs.
    static QString byteLog(const QString& prefix, const QByteArray& bytes);

    // "XX XX ... " without prefix or text.
    static QString hexBytes(const QByteArray& bytes);
};
