#pragma once

#include <QByteArray>
#include <QMetaType>

// One CAN frame as it travels in an adapter text line.
struct CanPacket {
    int id = 0;
    int dlc = 0;
    QByteArray data;
};

Q_DECLARE_METATYPE(CanPacket)
