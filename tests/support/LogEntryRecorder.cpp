/*
 * Turns the core's log entries into text lines: each entry is marked by severity and either opens
 * a line or is appended to the last one.
 */
#include "LogEntryRecorder.h"

#include "SensorClient.h"

LogEntryRecorder::LogEntryRecorder(SensorClient* client)
{
    connect(client, &SensorClient::logged, this, &LogEntryRecorder::append);
}

QString LogEntryRecorder::render(const LogEntry& entry)
{
    switch (entry.severity) {
    case LogEntry::Severity::Ok:
        return '[' + entry.text + ']';
    case LogEntry::Severity::Error:
        return '{' + entry.text + '}';
    case LogEntry::Severity::Info:
        break;
    }
    return entry.text;
}

void LogEntryRecorder::append(const LogEntry& entry)
{
    // The first entry always opens a line, even without newLine, because there is no last line to
    // extend.
    if (entry.newLine || lines_.isEmpty())
        lines_ << render(entry);
    else
        lines_.last() += render(entry);
}
