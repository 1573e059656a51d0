#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class CliProgress;
class ConsoleStream;

// The protocol client's log pane on standard error: a new line starts with the time stamp
// "HH:mm:ss.zzz: ", an appended segment continues the current line, and on a terminal the green and
// red marks keep their colours as ANSI backgrounds.
class CliLog : public QObject {
    Q_OBJECT
public:
    explicit CliLog(ConsoleStream* stream, QObject* parent = nullptr);

    // A progress bar drawn after the current line, erased before anything is written here.
    void setOverlay(CliProgress* overlay) { overlay_ = overlay; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Visible characters on the current line so far.
    int column() const { return column_; }
    // Ends the current line.
    void finish();

    static QString stamp(const QDateTime& time);

public slots:
    void append(QString s, bool new_line, QColor color);
    // A line of the tool's own, such as the serial port's reason for a failure.
    void note(QString text);

private:
    void write(const QString& visible, const QString& colourCode);

    ConsoleStream* stream_;
    CliProgress* overlay_ = nullptr;
    std::function<QDateTime()> clock_;
    bool lineOpen_ = false;
    int column_ = 0;
};
