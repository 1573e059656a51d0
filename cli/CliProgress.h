#pragma once

#include <QString>

class CliLog;
class ConsoleStream;

// The update's progress on standard output. On a terminal a bar is redrawn in place: after the
// current log line when the log shares the terminal (and erased before the log writes again), on
// a line of its own otherwise. Elsewhere one "<stage> N%" line per change, for scripts.
class CliProgress {
public:
    enum class Mode { Off, Lines, Bar };

    // `log`: the log that shares the terminal, or null.
    CliProgress(ConsoleStream* stream, Mode mode, const CliLog* log = nullptr);

    void setValue(const QString& stage, int percent);
    // Erases the bar; the next value draws it again.
    void hide();
    void finish();

    // The bar itself, `width` cells between the brackets.
    static QString bar(int percent, int width);

private:
    void drawBar();

    ConsoleStream* stream_;
    Mode mode_;
    const CliLog* log_;
    QString stage_;
    int percent_ = -1;
    int drawnLength_ = 0; // characters of the bar now on the screen
};
