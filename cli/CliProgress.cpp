/*
 * Shows an update's progress either as one "<stage> N%" line per change or as a bar redrawn in
 * place. setValue stores the stage and percent and picks the output. drawBar either rewrites its
 * own line after a carriage return or, when a log shares the terminal, writes after the log's
 * cursor and steps back. hide erases that bar and finish ends it. drawnLength_ tells whether a bar
 * is on screen.
 */
#include "CliProgress.h"

#include "CliLog.h"
#include "ConsoleStream.h"

namespace {
constexpr int kBarCells = 20;
const QString kEraseToEnd = QStringLiteral("\x1b[K");
}

CliProgress::CliProgress(ConsoleStream* stream, Mode mode, const CliLog* log)
    : stream_(stream)
    , mode_(mode)
    , log_(log)
{
}

QString CliProgress::bar(int percent, int width)
{
    const int value = qBound(0, percent, 100);
    // Integer division rounds down: 55% of 20 cells fills 11 '#' and 9 '.', giving
    // "[###########.........]  55%", with the number padded to three places.
    const int filled = value * width / 100;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'))
        + QStringLiteral("] %1%").arg(value, 3);
}

void CliProgress::setValue(const QString& stage, int percent)
{
    const bool changed = percent != percent_ || stage != stage_;
    stage_ = stage;
    percent_ = percent;
    // In Bar mode an unchanged value still draws when nothing is on screen, as after hide() has
    // erased the bar.
    if (mode_ == Mode::Lines && changed)
        stream_->write(QStringLiteral("%1 %2%\n").arg(stage).arg(percent));
    else if (mode_ == Mode::Bar && (changed || drawnLength_ == 0))
        drawBar();
}

void CliProgress::drawBar()
{
    if (!log_) {
        const QString text = QStringLiteral("%1 %2").arg(stage_, bar(percent_, kBarCells));
        stream_->write(QLatin1Char('\r') + text + kEraseToEnd);
        drawnLength_ = text.size();
        return;
    }
    // After the log's current line, as long as it fits: a wrapped bar could not be erased.
    const int room = stream_->columns() - log_->column() - 1;
    QString text = QLatin1Char(' ') + bar(percent_, kBarCells);
    // When the full bar does not fit, only the padded percentage is shown; when even that does not
    // fit, nothing is drawn.
    if (text.size() > room)
        text = QStringLiteral(" %1%").arg(qBound(0, percent_, 100), 3);
    if (text.size() > room)
        return;
    hide();
    // The escape moves the cursor back over the text, so the log goes on writing where its line
    // ended and erase-to-end can remove the bar.
    stream_->write(text + QStringLiteral("\x1b[%1D").arg(text.size()));
    drawnLength_ = text.size();
}

void CliProgress::hide()
{
    if (mode_ != Mode::Bar || !log_ || drawnLength_ == 0)
        return;
    stream_->write(kEraseToEnd);
    drawnLength_ = 0;
}

void CliProgress::finish()
{
    if (mode_ != Mode::Bar)
        return;
    // With a shared log the bar is erased; on its own line the line is ended, so that later output
    // starts on a fresh line.
    if (log_)
        hide();
    else if (drawnLength_ > 0)
        stream_->write(QStringLiteral("\n"));
    drawnLength_ = 0;
}
