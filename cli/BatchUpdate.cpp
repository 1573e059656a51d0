/*
 * Updates several sensors at once from one command: the image is checked a single time, then one
 * PortFlasher per port runs while a local event loop waits for all of them to report finished.
 * Each flasher's progress and per-sensor results come back as signals tagged with the port's
 * index, which selects that port's row on the progress board and its list in outcomes_. When every
 * flasher is done, the collected outcomes become JSON lines or one table, and the exit code
 * depends on whether any sensor was left not updated.
 */
#include "BatchUpdate.h"

#include "CliOutput.h"
#include "CliProgress.h"
#include "ConsoleStream.h"
#include "ExitCode.h"
#include "ImageTool.h"
#include "PortFlasher.h"
#include "ProgressBoard.h"

#include <QEventLoop>

namespace {
constexpr int kBarCells = 20;
}

BatchUpdate::BatchUpdate(const CliCommand& command, ConsoleStream* out, ConsoleStream* err, QObject* parent)
    : QObject(parent)
    , command_(command)
    , out_(out)
    , err_(err)
{
}

BatchUpdate::~BatchUpdate() = default;

int BatchUpdate::run()
{
    // The same image for every sensor: one that would be refused is refused before any port opens.
    const ImageTool::Outcome image = ImageTool::check(command_.image);
    // A refused image ends the run before any PortFlasher is made, so no port is opened.
    if (image.exitCode != ExitCode::kSuccess) {
        err_->write(QStringLiteral("orvelctl: %1\n").arg(image.text));
        if (command_.json)
            out_->writeBytes(CliOutput::jsonLine({ { QStringLiteral("ok"), false },
                { QStringLiteral("image"), command_.image }, { QStringLiteral("error"), image.text } }));
        return image.exitCode;
    }

    // JSON output gets no board; a terminal gets rows redrawn in place; anything else gets plain
    // lines.
    const ProgressBoard::Mode mode = command_.json ? ProgressBoard::Mode::Off
        : out_->isTerminal()                       ? ProgressBoard::Mode::Rows
                                                   : ProgressBoard::Mode::Lines;
    board_ = std::make_unique<ProgressBoard>(out_, mode, command_.ports.size());
    barsShown_ = mode == ProgressBoard::Mode::Rows;
    // Log lines need the board's help only when its rows and the error stream share one terminal.
    logAboveBoard_ = mode == ProgressBoard::Mode::Rows && out_->sameTerminalAs(*err_);
    outcomes_.resize(command_.ports.size());

    QEventLoop loop;
    int running = command_.ports.size();
    for (int k = 0; k < command_.ports.size(); ++k) {
        // Every signal is connected before any flasher starts, so no early progress or finished
        // signal is lost.
        auto flasher = std::make_unique<PortFlasher>(
            command_, command_.ports.at(k), err_, [this](const QString& line) { logLine(line); });
        connect(flasher.get(), &PortFlasher::progressed, this,
            [this, k](const QString& what, int percent) { showProgress(k, what, percent); });
        connect(flasher.get(), &PortFlasher::sensorDone, this,
            [this, k](const FlashOutcome& outcome) { take(k, outcome); });
        connect(flasher.get(), &PortFlasher::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
        flashers_.push_back(std::move(flasher));
    }
    for (const auto& flasher : flashers_)
        flasher->start();
    // An interrupt that came before the flashers existed reached none of them; repeating it passes
    // it on.
    if (interrupted_)
        interrupt();
    // With no ports, running is already 0 and nothing would ever quit the loop, so exec is
    // skipped.
    if (running > 0)
        loop.exec();
    board_->finish();

    QVector<FlashOutcome> all;
    for (const QVector<FlashOutcome>& port : qAsConst(outcomes_))
        all += port;
    // With no outcomes at all, failed stays 0 and the run ends as a success.
    int failed = 0;
    for (const FlashOutcome& outcome : qAsConst(all)) {
        failed += outcome.updated ? 0 : 1;
        if (command_.json)
            out_->writeBytes(CliOutput::jsonLine(outcome.json));
    }
    if (!command_.json)
        out_->write(CliOutput::flashTable(all));
    if (failed == 0)
        return ExitCode::kSuccess;
    err_->write(QStringLiteral("orvelctl: %1 of %2 sensors were not updated\n").arg(failed).arg(all.size()));
    return ExitCode::kFailure;
}

void BatchUpdate::interrupt()
{
    interrupted_ = true;
    for (const auto& flasher : flashers_)
        flasher->interrupt();
}

void BatchUpdate::logLine(const QString& line)
{
    if (logAboveBoard_)
        board_->printAbove(err_, line);
    else
        err_->write(line);
}

void BatchUpdate::showProgress(int port, const QString& what, int percent)
{
    // A negative percent shows only the text; otherwise, for 50 percent, rows mode adds a 20-cell
    // bar and lines mode adds " 50%".
    QString text = command_.ports.at(port) + QStringLiteral("  ") + what;
    if (percent >= 0)
        text += barsShown_ ? QLatin1Char(' ') + CliProgress::bar(percent, kBarCells)
                           : QStringLiteral(" %1%").arg(percent);
    board_->setRow(port, text);
}

void BatchUpdate::take(int port, const FlashOutcome& outcome)
{
    // The port's row is overwritten with the finished sensor's address and result, replacing its
    // progress text.
    outcomes_[port].append(outcome);
    board_->setRow(
        port, QStringLiteral("%1  address %2  %3").arg(command_.ports.at(port)).arg(outcome.address).arg(outcome.text));
}
