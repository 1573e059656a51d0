#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One line of an orvel-sim trace (--trace FILE, the can-utils candump log format):
// "(1700000000.123456) slcan0 210#02000000000000".
struct SimTraceFrame {
    qint64 timeUs = 0;
    int id = 0;
    QByteArray data;

    // The packet kind, address bits masked: 0x100, 0x200, 0x300, 0x400, 0x70B, ...
    int kind() const;
    // Requests come from the tool (updater 0x1x0, configuration 0x2x0); all else is the sensor's.
    bool fromTool() const;
};

// Reads the trace file, so that a test can see exactly which frames the simulator got and sent.
//
//     QVector<SimTraceFrame> frames;
//     QVERIFY(SimTrace::read(tracePath, &frames));
//     const auto requests = SimTrace::ofKind(frames, 0x200);
class SimTrace {
public:
    // False, with the line number in `error`, when a line is not a candump log line.
    static bool read(const QString& path, QVector<SimTraceFrame>* frames, QString* error = nullptr);
    static bool parseLine(const QByteArray& line, SimTraceFrame* frame);

    static QVector<SimTraceFrame> ofKind(const QVector<SimTraceFrame>& frames, int kind);
    static QVector<SimTraceFrame> fromTool(const QVector<SimTraceFrame>& frames, bool fromTool = true);
};
