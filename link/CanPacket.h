#pragma once

#include <QByteArray>
#include <QMetaType>

#include <optional>

// One CAN frame as it travels in an adapter text line.
struct CanPacket {
    int id = 0;
    int dlc = 0;
    QByteArray data;
    // When a recorded trace says the frame passed, in microseconds since 1970; none for a frame
    // that is passing now.
    std::optional<qint64> recordedUs = std::nullopt;
};

Q_DECLARE_METATYPE(CanPacket)
