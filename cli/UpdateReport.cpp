/*
 * Tracks the stage and percentage of a firmware update while it runs, and at the end combines them
 * with the update's result into an exit code, an error text and JSON fields. enterStage resets the
 * percentage, so setProgress values apply to the stage entered last. verdict reads whatever stage
 * and percentage were recorded last, so it also describes a run that stopped with no result.
 */
#include "UpdateReport.h"

#include "ExitCode.h"
#include "ToolVersion.h"

#include <QJsonArray>

namespace {
QString name(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::CheckingFile:
        return QStringLiteral("checking the image");
    case UpdateStage::Unlocking:
        return QStringLiteral("unlocking the updater");
    case UpdateStage::Erasing:
        return QStringLiteral("erasing");
    case UpdateStage::Programming:
        return QStringLiteral("programming");
    case UpdateStage::Finalising:
        return QStringLiteral("writing the firmware flag");
    }
    // Reached only for a value outside the enum.
    return QString();
}
}

void UpdateReport::enterStage(UpdateStage stage)
{
    stage_ = stage;
    // Each stage counts from zero, so a percentage left over from erasing never shows as
    // programming progress.
    progress_ = 0;
}

QString UpdateReport::stageName() const
{
    return stage_ ? name(*stage_) : QStringLiteral("starting");
}

bool UpdateReport::counting() const
{
    return stage_ == UpdateStage::Erasing || stage_ == UpdateStage::Programming;
}

UpdateReport::Verdict UpdateReport::verdict(const std::optional<UpdateResult>& result) const
{
    Verdict verdict;
    // Which build flashed the sensor, or tried to.
    verdict.json.insert(QStringLiteral("tool_version"), ToolVersion::text());
    // Tool version, stage and restarts are written for successful and failed runs alike.
    verdict.json.insert(QStringLiteral("stage"), stageName());
    QJsonArray restarts;
    if (result) {
        for (const UpdateResult::BlockRestarts& block : result->restarts)
            restarts.append(QJsonObject { { QStringLiteral("offset"), qint64(block.offset) },
                { QStringLiteral("count"), block.count } });
    }
    verdict.json.insert(QStringLiteral("restarts"), restarts);
    // A successful run has no error text and keeps exit code 0.
    if (result && result->succeeded())
        return verdict;

    const bool interrupted = result && result->outcome == UpdateResult::Outcome::Aborted;
    verdict.json.insert(QStringLiteral("interrupted"), interrupted);
    QString where = stageName();
    // A percentage is shown only while erasing or programming; for example, "programming at 42%".
    if (counting()) {
        verdict.json.insert(QStringLiteral("progress"), progress_);
        where += QStringLiteral(" at %1%").arg(progress_);
    }
    // A missing result counts as a general failure, never as a bad image.
    verdict.exitCode = result && result->imageRejected() ? ExitCode::kBadImage : ExitCode::kFailure;
    if (!result)
        verdict.error = QStringLiteral("the protocol client stopped responding while %1").arg(where);
    else if (interrupted)
        verdict.error = QStringLiteral("update interrupted while %1").arg(where);
    else if (result->failure == UpdateResult::Failure::LinkLost)
        verdict.error = QStringLiteral("update failed while %1: the connection to the port was lost").arg(where);
    else
        verdict.error = QStringLiteral("update failed while %1: %2").arg(where, result->reason);
    return verdict;
}
