#pragma once

#include "LogEntry.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class CliProgress;
class ConsoleStream;

// The protocol core's log on standard error: a new line starts with the time stamp
// "HH:mm:ss.zzz: ", an appended segment continues the current line, and on a terminal success and
// failure keep the window's green and red as ANSI backgrounds.
class CliLog : public QObject {
    Q_OBJECT
public:
    explicit CliLog(ConsoleStream* stream, QObject* parent = nullptr);

    // A progress bar drawn after the current line, erased before anything is written here.
    void setOverlay(CliProgress* overlay) { overlay_ = overlay; }
    // Whole lines only, each with `prefix` after its time stamp, handed to `sink` once they have
    // ended: several logs can then share one stream without cutting into each other's lines.
    void setWholeLines(const QString& prefix, std::function<void(const QString& line)> sink);
    void setPrefix(const QString& prefix) { prefix_ = prefix; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Visible characters on the current line so far.
    int column() const { return column_; }
    // Ends the current line.
    void finish();

    static QString stamp(const QDateTime& time);

public slots:
    void append(const LogEntry& entry);
    // A line of the tool's own, such as a protocol core that would not stop.
    void note(const QString& text);

private:
    void write(const QString& visible, const QString& colourCode);
    void endWholeLine();

    ConsoleStream* stream_;
    CliProgress* overlay_ = nullptr;
    std::function<QDateTime()> clock_;
    bool lineOpen_ = false;
    int column_ = 0;
    QString prefix_;
    std::function<void(const QString&)> lineSink_;
    QString pendingLine_;
};
