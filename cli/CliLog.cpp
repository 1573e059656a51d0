/*
 * Writes log entries to a console stream, opening each new line with a stamp such as
 * "14:03:07.250: " and colouring Ok and Error text when the stream takes colours. Once
 * setWholeLines gives a sink, entries instead collect into one pending line with the stamp and
 * prefix, and each line reaches the sink whole, newline included, when the next line starts or
 * finish is called. Without a sink, text goes straight to the stream after any overlay is hidden,
 * and finish closes the open line.
 */
#include "CliLog.h"

#include "CliProgress.h"
#include "ConsoleStream.h"

namespace {
const QString kSuccessColour = QStringLiteral("\x1b[30;42m");
const QString kFailureColour = QStringLiteral("\x1b[97;41m");
const QString kReset = QStringLiteral("\x1b[0m");

QString colourCode(LogEntry::Severity severity)
{
    switch (severity) {
    case LogEntry::Severity::Ok:
        return kSuccessColour;
    case LogEntry::Severity::Error:
        return kFailureColour;
    case LogEntry::Severity::Info:
        break;
    }
    // Info entries get no colour code and are written plain.
    return QString();
}
}

CliLog::CliLog(ConsoleStream* stream, QObject* parent)
    : QObject(parent)
    , stream_(stream)
    , clock_([] { return QDateTime::currentDateTime(); })
{
}

QString CliLog::stamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(": ");
}

void CliLog::setWholeLines(const QString& prefix, std::function<void(const QString& line)> sink)
{
    prefix_ = prefix;
    lineSink_ = std::move(sink);
}

void CliLog::append(const LogEntry& entry)
{
    if (lineSink_) {
        if (entry.newLine) {
            // Only a line that holds text is sent, so the first entry sends nothing.
            endWholeLine();
            pendingLine_ = stamp(clock_()) + prefix_;
        }
        const QString colour = colourCode(entry.severity);
        pendingLine_ += stream_->colours() && !colour.isEmpty() ? colour + entry.text + kReset : entry.text;
        lineOpen_ = true;
        return;
    }
    if (overlay_)
        overlay_->hide();
    if (entry.newLine) {
        // The previous line is ended only here, when the next one begins, so entries without
        // newLine keep adding to it.
        if (lineOpen_)
            stream_->write(QStringLiteral("\n"));
        column_ = 0;
        write(stamp(clock_()), QString());
    }
    write(entry.text, colourCode(entry.severity));
    lineOpen_ = true;
}

void CliLog::note(const QString& text)
{
    append(LogEntry::line(text));
}

void CliLog::endWholeLine()
{
    if (lineOpen_)
        lineSink_(pendingLine_ + QLatin1Char('\n'));
    pendingLine_.clear();
    lineOpen_ = false;
}

void CliLog::finish()
{
    if (lineSink_) {
        endWholeLine();
        return;
    }
    if (overlay_)
        overlay_->hide();
    if (lineOpen_)
        stream_->write(QStringLiteral("\n"));
    lineOpen_ = false;
    column_ = 0;
}

void CliLog::write(const QString& visible, const QString& colourCode)
{
    if (stream_->colours() && !colourCode.isEmpty())
        stream_->write(colourCode + visible + kReset);
    else
        stream_->write(visible);
    // Only visible characters count, never the colour codes around them.
    column_ += visible.size();
}
