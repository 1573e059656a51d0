#include "CliLog.h"

#include "CliProgress.h"
#include "ConsoleStream.h"

namespace {
const QString kSuccessColour = QStringLiteral("\x1b[30;42m");
const QString kFailureColour = QStringLiteral("\x1b[97;41m");
const QString kReset = QStringLiteral("\x1b[0m");

QString colourCode(const QColor& color)
{
    if (color.rgb() == QColor(0, 255, 0).rgb())
        return kSuccessColour;
    if (color.rgb() == QColor(255, 0, 0).rgb())
        return kFailureColour;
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

void CliLog::append(QString s, bool new_line, QColor color)
{
    if (overlay_)
        overlay_->hide();
    if (new_line) {
        if (lineOpen_)
            stream_->write(QStringLiteral("\n"));
        column_ = 0;
        write(stamp(clock_()), QString());
    }
    write(s, colourCode(color));
    lineOpen_ = true;
}

void CliLog::note(QString text)
{
    append(text, true, QColor(255, 255, 255));
}

void CliLog::finish()
{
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
    column_ += visible.size();
}
