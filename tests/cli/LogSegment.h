/*
 * Records one appendLog call as text, a new-line flag and a colour; the vector is registered as a
 * metatype so it can serve as a QTest column.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVector>

// One appendLog call of the protocol client, for test tables.
struct LogSegment {
    QString s;
    bool newLine;
    QColor color;

    // Each factory fixes the colour: white for plain text, green for an ok mark, red for errors.
    static LogSegment line(const QString& s) { return { s, true, QColor(255, 255, 255) }; }
    static LogSegment append(const QString& s) { return { s, false, QColor(255, 255, 255) }; }
    static LogSegment ok(const QString& s) { return { s, false, QColor(0, 255, 0) }; }
    static LogSegment errorLine(const QString& s) { return { s, true, QColor(255, 0, 0) }; }
    static LogSegment errorMark(const QString& s) { return { s, false, QColor(255, 0, 0) }; }
};
using LogSegments = QVector<LogSegment>;
Q_DECLARE_METATYPE(LogSegments)
