#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class ConsoleStream;

// The progress of several updates on standard output, one row per port. On a terminal the rows stay
// below everything else and are redrawn in place (at most every few tenths of a second), and the log
// lines of a stream sharing the terminal are written above them; elsewhere one line per change.
class ProgressBoard : public QObject {
    Q_OBJECT
public:
    enum class Mode { Off, Lines, Rows };

    ProgressBoard(ConsoleStream* out, Mode mode, int rows, QObject* parent = nullptr);

    // `text` as the row's text; in Lines mode written as a line when it changed.
    void setRow(int row, const QString& text);
    // A whole line (ending in a newline) for `stream`, written above the rows.
    void printAbove(ConsoleStream* stream, const QString& line);
    // Draws the rows as they are last, and leaves them on the screen.
    void finish();

private:
    void draw();
    void erase();

    ConsoleStream* out_;
    Mode mode_;
    QStringList rows_;
    int drawn_ = 0; // rows now on the screen, the cursor below them
    QTimer redraw_;
};
