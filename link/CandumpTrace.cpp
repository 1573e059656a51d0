/*
 * Writes frames as candump lines under the interface name "slcan0", flushing after each one.
 * Frames written before a successful open are dropped.
 */
#include "CandumpTrace.h"

namespace {
const QByteArray kInterface = "slcan0";
constexpr qint64 kMicrosPerSecond = 1000000;
}

QByteArray CandumpTrace::formatLine(qint64 timeUs, const CanPacket& frame)
{
    QByteArray line;
    line.reserve(48);
    line += '(' + QByteArray::number(timeUs / kMicrosPerSecond) + '.'
        + QByteArray::number(timeUs % kMicrosPerSecond).rightJustified(6, '0') + ") ";
    // The identifier is upper-case hex padded to three digits: 0x10 gives "010".
    line += kInterface + ' ' + QByteArray::number(frame.id, 16).toUpper().rightJustified(3, '0') + '#';
    // left(dlc) drops any data beyond the length code.
    line += frame.data.left(frame.dlc).toHex().toUpper() + '\n';
    return line;
}

bool CandumpTrace::open(const QString& path, QString* error)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        *error = QStringLiteral("cannot write trace file %1: %2").arg(path, file_.errorString());
        return false;
    }
    return true;
}

void CandumpTrace::write(qint64 timeUs, const CanPacket& frame)
{
    if (file_.isOpen()) {
        file_.write(formatLine(timeUs, frame));
        file_.flush(); // readable while the simulator runs
    }
}
