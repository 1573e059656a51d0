/*
 * Parses candump trace lines into frames with a microsecond time, an id and the data bytes. It
 * then filters frames by packet class, or by whether the tool sent them. read() stops at the first
 * line that does not parse.
 */
#include "SimTrace.h"

#include "OrvelProtocol.h"

#include <QFile>
#include <QRegularExpression>

int SimTraceFrame::kind() const
{
    return OrvelProtocol::classOf(id);
}

bool SimTraceFrame::fromTool() const
{
    // A frame counts as the tool's only when its class is one of the two request kinds.
    return kind() == OrvelProtocol::kUpdaterRequest || kind() == OrvelProtocol::kRadarConfiguration;
}

bool SimTrace::parseLine(const QByteArray& line, SimTraceFrame* frame)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\((\\d+)\\.(\\d{6})\\) (\\S+) ([0-9A-F]{3})#((?:[0-9A-F]{2}){0,8})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line.trimmed()));
    if (!match.hasMatch())
        return false;
    // For "(12.000345) x 210#0200": timeUs is 12 * 1000000 + 345 = 12000345, id is 0x210 and data
    // is the two bytes 02 00.
    frame->timeUs = match.captured(1).toLongLong() * 1000000 + match.captured(2).toLongLong();
    frame->id = match.captured(4).toInt(nullptr, 16);
    frame->data = QByteArray::fromHex(match.captured(5).toLatin1());
    return true;
}

bool SimTrace::read(const QString& path, QVector<SimTraceFrame>* frames, QString* error)
{
    // Cleared first, so after a failed parse the list holds the frames of the lines before the bad
    // one, and after a failed open it is empty.
    frames->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // number counts lines from 1, only for the error message.
    for (int number = 1; !file.atEnd(); ++number) {
        const QByteArray line = file.readLine();
        SimTraceFrame frame;
        if (!parseLine(line, &frame)) {
            if (error)
                *error = QStringLiteral("%1:%2 is no candump line: %3")
                             .arg(path)
                             .arg(number)
                             .arg(QString::fromLatin1(line));
            return false;
        }
        frames->append(frame);
    }
    return true;
}

QVector<SimTraceFrame> SimTrace::ofKind(const QVector<SimTraceFrame>& frames, int kind)
{
    QVector<SimTraceFrame> selected;
    for (const SimTraceFrame& frame : frames) {
        if (frame.kind() == kind)
            selected.append(frame);
    }
    return selected;
}

QVector<SimTraceFrame> SimTrace::fromTool(const QVector<SimTraceFrame>& frames, bool fromTool)
{
    QVector<SimTraceFrame> selected;
    for (const SimTraceFrame& frame : frames) {
        if (frame.fromTool() == fromTool)
            selected.append(frame);
    }
    return selected;
}
