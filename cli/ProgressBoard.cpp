/*
 * Shows one text row per item in one of several modes. In Lines mode each changed row is written
 * as a new line. In Rows mode the whole block is redrawn in place with ANSI cursor moves, and
 * changes are gathered by a 100 ms single-shot timer. printAbove() erases the block, writes its
 * line and redraws the block, so the rows stay below the messages. drawn_ records how many lines
 * are on screen, which is how far the cursor must move back up.
 */
#include "ProgressBoard.h"

#include "ConsoleStream.h"

namespace {
constexpr int kRedrawMs = 100;
const QString kEraseToEnd = QStringLiteral("\x1b[K");
}

ProgressBoard::ProgressBoard(ConsoleStream* out, Mode mode, int rows, QObject* parent)
    : QObject(parent)
    , out_(out)
    , mode_(mode)
{
    for (int k = 0; k < rows; ++k)
        rows_ << QString();
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &ProgressBoard::draw);
}

void ProgressBoard::setRow(int row, const QString& text)
{
    // Rows out of range and unchanged text are ignored, so Lines mode never prints the same row
    // twice in a row.
    if (row < 0 || row >= rows_.size() || rows_.at(row) == text)
        return;
    rows_[row] = text;
    if (mode_ == Mode::Lines)
        out_->write(text + QLatin1Char('\n'));
    else if (mode_ == Mode::Rows && !redraw_.isActive())
        redraw_.start();
}

void ProgressBoard::printAbove(ConsoleStream* stream, const QString& line)
{
    erase();
    stream->write(line);
    if (mode_ == Mode::Rows)
        draw();
}

void ProgressBoard::finish()
{
    redraw_.stop();
    if (mode_ == Mode::Rows)
        draw();
}

void ProgressBoard::draw()
{
    if (mode_ != Mode::Rows)
        return;
    // A row that wrapped could not be found again: each is cut to the width of the terminal.
    const int width = out_->columns() - 1;
    QString text;
    if (drawn_ > 0)
        text += QStringLiteral("\x1b[%1A\r").arg(drawn_);
    for (const QString& row : qAsConst(rows_))
        text += row.left(width) + kEraseToEnd + QLatin1Char('\n');
    out_->write(text);
    drawn_ = rows_.size();
}

void ProgressBoard::erase()
{
    if (mode_ != Mode::Rows || drawn_ == 0)
        return;
    // Moves up over the drawn block and clears from there to the end of the screen.
    out_->write(QStringLiteral("\x1b[%1A\r\x1b[J").arg(drawn_));
    drawn_ = 0;
}
