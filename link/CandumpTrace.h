#pragma once

#include "CanPacket.h"

#include <QFile>
#include <QString>

// A frame log in the can-utils candump format, "(1700000000.123456) slcan0 210#02000000000000",
// readable by canplayer, log2asc and the like.
class CandumpTrace {
public:
    static QByteArray formatLine(qint64 timeUs, const CanPacket& frame);

    bool open(const QString& path, QString* error);
    void write(qint64 timeUs, const CanPacket& frame);
    void close() { file_.close(); }

private:
    QFile file_;
};
