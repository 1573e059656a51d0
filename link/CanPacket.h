#pragma once

#include <QByteArray>

// One CAN frame as it travels in an adapter text line.
struct CanPacket {
    int id = 0;
    int dlc = 0;
    QByteArray data;
};
