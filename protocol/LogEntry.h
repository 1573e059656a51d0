#pragma once

#include <QMetaType>
#include <QString>

// One piece of the operator's log as the protocol core reports it; the presentation (colours,
// time stamps, a terminal's escape codes) belongs to whoever shows it.
struct LogEntry {
    enum class Severity { Info, Ok, Error };

    Severity severity = Severity::Info;
    QString text;
    // A new line (the window stamps it with the time), or appended to the current one.
    bool newLine = true;

    static LogEntry line(const QString& text, Severity severity = Severity::Info) { return { severity, text, true }; }
    static LogEntry append(const QString& text, Severity severity = Severity::Info) { return { severity, text, false }; }
};

Q_DECLARE_METATYPE(LogEntry)
