/*
 * Records the client's appendLog text as lines, marking green and red text with brackets, and lets
 * a test wait for a line or a line count.
 */
#include "LogRecorder.h"

#include "SerialTopTavik.h"

#include <QtTest>

LogRecorder::LogRecorder(SerialTopTavik* client)
{
    connect(client, &SerialTopTavik::appendLog, this, &LogRecorder::append);
}

QString LogRecorder::render(const QString& text, const QColor& color)
{
    // Only exact pure green and pure red get marks; any other colour returns the text unmarked.
    if (color == QColor(0, 255, 0))
        return '[' + text + ']';
    if (color == QColor(255, 0, 0))
        return '{' + text + '}';
    return text;
}

void LogRecorder::append(QString s, bool newLine, QColor color)
{
    if (newLine || lines_.isEmpty())
        lines_ << render(s, color);
    else
        lines_.last() += render(s, color);
}

bool LogRecorder::waitForLine(const QString& line, int timeoutMs)
{
    // qWaitFor processes events while polling, so queued appendLog signals still arrive during the
    // wait; it returns false on timeout.
    return QTest::qWaitFor([&] { return lines_.contains(line); }, timeoutMs);
}

bool LogRecorder::waitForCount(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return lines_.size() >= count; }, timeoutMs);
}
