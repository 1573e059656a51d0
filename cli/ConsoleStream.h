#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>

// Standard output or standard error, written unbuffered so that the two keep their order on a
// terminal. Knows whether it is a terminal and whether it shares one with another stream.
class ConsoleStream {
public:
    explicit ConsoleStream(int fd);

    bool isTerminal() const { return terminal_; }
    // Colour only on a terminal and only when NO_COLOR is not set.
    bool colours() const { return colours_; }
    bool sameTerminalAs(const ConsoleStream& other) const;
    int columns() const;
    // Once a write failed (a closed pipe), every later one is skipped.
    bool failed() const { return failed_; }
    // True when the failure was a reader that went away (a closed pipe).
    bool readerGone() const { return failed_ && errno_ == EPIPE; }

    void write(const QString& text) { writeBytes(text.toUtf8()); }
    void writeBytes(const QByteArray& bytes);
    // Held back and written a block at a time, or at flush(): for many small results going to a
    // file or a pipe, where their order against the other stream does not show.
    void hold(const QByteArray& bytes);
    void flush();

    // For tests: pretend to be a terminal of the given width, or not.
    void setTerminal(bool terminal, bool colours, int columns);

private:
    int fd_;
    bool terminal_ = false;
    bool colours_ = false;
    int columnsOverride_ = 0;
    bool failed_ = false;
    int errno_ = 0;
    QByteArray held_;
};
