#pragma once

#include "LogEntry.h"

#include <QObject>
#include <QStringList>

class SensorClient;

// Rebuilds the operator's log lines from the core's log entries, rendered as LogRecorder renders
// the window's: success marks as "[text]", failures as "{text}", the rest as it is.
class LogEntryRecorder : public QObject {
    Q_OBJECT
public:
    explicit LogEntryRecorder(SensorClient* client);

    const QStringList& lines() const { return lines_; }
    void clear() { lines_.clear(); }

    static QString render(const LogEntry& entry);

private:
    void append(const LogEntry& entry);

    QStringList lines_;
};
