/*
 * Checks UpdateReport's verdict table. Each row replays entered stages and their last progress
 * into a fresh report, then asks for the verdict on an UpdateResult, or on none when the protocol
 * client stopped responding. The verdict's exit code, English error line and JSON object are
 * compared with the row. The expected JSON comes from fields(), which always carries tool_version,
 * stage and restarts, and adds interrupted and progress only where a row gives them.
 */
#include "ExitCode.h"
#include "ToolVersion.h"
#include "UpdateReport.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// A stage entered, then the progress it reported last (-1: none).
struct Step {
    UpdateStage stage;
    int progress;
};
using Steps = QVector<Step>;
using MaybeResult = std::optional<UpdateResult>;

// Several rows reuse this device message as the result's reason, and their expected error repeats
// it word for word, except under LinkLost.
const QString kNoAnswer = QStringLiteral("Нет ответа от устройства!");

// Builds a finished result with restarts left at UpdateResult's default; rows that need restarts
// set them on the returned optional afterwards.
MaybeResult ended(
    UpdateResult::Outcome outcome, UpdateStage stage, UpdateResult::Failure failure, const QString& reason = QString())
{
    UpdateResult result;
    result.outcome = outcome;
    result.stage = stage;
    result.failure = failure;
    result.reason = reason;
    return result;
}

// nullopt leaves "interrupted" out, as in the success rows, while failures pass false and aborts
// pass true. A negative progress leaves "progress" out, matching stages that reported none.
QJsonObject fields(const QString& stage, std::optional<bool> interrupted = std::nullopt, int progress = -1,
    const QJsonArray& restarts = QJsonArray())
{
    QJsonObject json { { QStringLiteral("tool_version"), ToolVersion::text() }, { QStringLiteral("stage"), stage },
        { QStringLiteral("restarts"), restarts } };
    if (interrupted)
        json.insert(QStringLiteral("interrupted"), *interrupted);
    if (progress >= 0)
        json.insert(QStringLiteral("progress"), progress);
    return json;
}

// kErased and kProgrammed report 100, yet the complete run expects no progress: progress belongs
// to the stage entered last, and Finalising reports none.
const Step kChecking { UpdateStage::CheckingFile, -1 };
const Step kUnlocking { UpdateStage::Unlocking, -1 };
const Step kErased { UpdateStage::Erasing, 100 };
const Step kProgrammed { UpdateStage::Programming, 100 };
const Step kFinalising { UpdateStage::Finalising, -1 };
}

// QTest columns of these types need them registered as metatypes.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(MaybeResult)

class tst_UpdateReport : public QObject {
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
};

void tst_UpdateReport::verdict_data()
{
    using Outcome = UpdateResult::Outcome;
    using Failure = UpdateResult::Failure;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<MaybeResult>("result");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("json");

    QTest::newRow("complete run") << Steps { kChecking, kUnlocking, kErased, kProgrammed, kFinalising }
                                  << ended(Outcome::Succeeded, UpdateStage::Finalising, Failure::None)
                                  << ExitCode::kSuccess << QString() << fields("writing the firmware flag");
    MaybeResult restarted = ended(Outcome::Succeeded, UpdateStage::Finalising, Failure::None);
    // Each {offset, count} pair becomes an object with "offset" and "count" in the JSON array, in
    // the same order.
    restarted->restarts = { { 120, 1 }, { 480, 2 } };
    QTest::newRow("blocks restarted on the way") << Steps { kChecking, kUnlocking, kErased, kProgrammed, kFinalising }
                                                 << restarted << ExitCode::kSuccess << QString()
                                                 << fields("writing the firmware flag", std::nullopt, -1,
                                                        QJsonArray { QJsonObject { { "offset", 120 }, { "count", 1 } },
                                                            QJsonObject { { "offset", 480 }, { "count", 2 } } });
    MaybeResult ambiguous = ended(Outcome::Failed, UpdateStage::Programming, Failure::BlockAmbiguous,
        QStringLiteral("Блок со смещением 240 не записан: ответы неоднозначны после 3 перезапусков"));
    ambiguous->restarts = { { 240, 3 } };
    // A failure appends the result's reason after "while <stage> at N%: ".
    QTest::newRow("a block still ambiguous after its restarts")
        << Steps { kChecking, kUnlocking, kErased, { UpdateStage::Programming, 33 } } << ambiguous
        << ExitCode::kFailure << "update failed while programming at 33%: " + ambiguous->reason
        << fields("programming", false, 33, QJsonArray { QJsonObject { { "offset", 240 }, { "count", 3 } } });
    // LinkLost replaces the result's reason: kNoAnswer is passed, yet the expected message names
    // the lost connection instead.
    QTest::newRow("port lost while programming")
        << Steps { kChecking, kUnlocking, kErased, { UpdateStage::Programming, 31 } }
        << ended(Outcome::Failed, UpdateStage::Programming, Failure::LinkLost, kNoAnswer) << ExitCode::kFailure
        << "update failed while programming at 31%: the connection to the port was lost"
        << fields("programming", false, 31);
    // CheckingFile reports no progress, so the message has no "at N%". This is the only row that
    // expects kBadImage.
    QTest::newRow("missing image") << Steps { kChecking }
                                   << ended(Outcome::Failed, UpdateStage::CheckingFile, Failure::FileMissing,
                                          QStringLiteral("Ошибка! Указанный файл не существует"))
                                   << ExitCode::kBadImage
                                   << "update failed while checking the image: Ошибка! Указанный файл не существует"
                                   << fields("checking the image", false);
    QTest::newRow("mute sensor while unlocking")
        << Steps { kChecking, kUnlocking }
        << ended(Outcome::Failed, UpdateStage::Unlocking, Failure::NoAnswer, kNoAnswer) << ExitCode::kFailure
        << "update failed while unlocking the updater: " + kNoAnswer << fields("unlocking the updater", false);
    QTest::newRow("erase timeout") << Steps { kChecking, kUnlocking, kErased }
                                   << ended(Outcome::Failed, UpdateStage::Erasing, Failure::EraseTimeout,
                                          QStringLiteral("Ошибка стирания Flash. Timeout"))
                                   << ExitCode::kFailure
                                   << "update failed while erasing at 100%: Ошибка стирания Flash. Timeout"
                                   << fields("erasing", false, 100);
    QTest::newRow("no answer to the flag write")
        << Steps { kChecking, kUnlocking, kErased, kProgrammed, kFinalising }
        << ended(Outcome::Failed, UpdateStage::Finalising, Failure::NoAnswer, kNoAnswer) << ExitCode::kFailure
        << "update failed while writing the firmware flag: " + kNoAnswer << fields("writing the firmware flag", false);
    // An abort names the stage and progress but not the result's reason, and sets interrupted to
    // true.
    QTest::newRow("interrupted while programming")
        << Steps { kChecking, kUnlocking, kErased, { UpdateStage::Programming, 42 } }
        << ended(Outcome::Aborted, UpdateStage::Programming, Failure::None, QStringLiteral("Обновление прервано"))
        << ExitCode::kFailure << "update interrupted while programming at 42%" << fields("programming", true, 42);
    QTest::newRow("interrupted while unlocking")
        << Steps { kChecking, kUnlocking }
        << ended(Outcome::Aborted, UpdateStage::Unlocking, Failure::None, QStringLiteral("Обновление прервано"))
        << ExitCode::kFailure << "update interrupted while unlocking the updater"
        << fields("unlocking the updater", true);
    // Entering programming without any progress still reports 0%, not the 100 left behind by
    // erasing.
    QTest::newRow("stalled: the programming count starts again at 0")
        << Steps { kChecking, kUnlocking, kErased, { UpdateStage::Programming, -1 } } << MaybeResult()
        << ExitCode::kFailure << "the protocol client stopped responding while programming at 0%"
        << fields("programming", false, 0);
    // With no stage entered, the stage reads "starting".
    QTest::newRow("stalled before the first stage")
        << Steps() << MaybeResult() << ExitCode::kFailure << "the protocol client stopped responding while starting"
        << fields("starting", false);
}

void tst_UpdateReport::verdict()
{
    QFETCH(Steps, steps);
    QFETCH(MaybeResult, result);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QJsonObject, json);
    UpdateReport report;
    // enterStage comes before setProgress, because the expected values treat a progress as
    // belonging to the stage current when it is set.
    for (const Step& step : steps) {
        report.enterStage(step.stage);
        if (step.progress >= 0)
            report.setProgress(step.progress);
    }
    const UpdateReport::Verdict verdict = report.verdict(result);
    QCOMPARE(verdict.exitCode, exitCode);
    QCOMPARE(verdict.error, error);
    QCOMPARE(verdict.json, json);
}

QTEST_GUILESS_MAIN(tst_UpdateReport)
#include "tst_updatereport.moc"
