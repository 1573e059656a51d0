/*
 * Checks UpdateStages, which reads the update tool's log as it is printed and tracks stage,
 * success, rejected image, interruption and failure text. The log arrives one segment at a time:
 * text, a new-line flag and a color. The helpers give the log's parts in the order a run prints
 * them: the opening lines, the file check and the unlock sequence. Each row joins these parts and
 * stops where its run ends. A second test checks that progress set in one stage does not carry
 * into the next.
 */
#include "LogSegment.h"
#include "UpdateStages.h"

#include <QtTest>

using Stage = UpdateStages::Stage;
Q_DECLARE_METATYPE(UpdateStages::Stage)

namespace {
LogSegments opening(const QString& file = QStringLiteral("fw.bin"))
{
    // opening() alone already puts the run in CheckingFile, as the missing-file row shows.
    return { LogSegment::line(QString(59, QLatin1Char('*'))), LogSegment::line(QStringLiteral("Обновление ПО")),
        LogSegment::line(QStringLiteral("Файл прошивки \"%1\"").arg(file)) };
}

LogSegments fileInfo()
{
    return { LogSegment::line(QStringLiteral("Размер 1008 байт")),
        LogSegment::line(QStringLiteral("Изменен Sat Dec 12 16:25:49 2026")),
        LogSegment::line(QStringLiteral("Проверка данных файла... ")) };
}

LogSegments unlocked()
{
    // The first ok answers the file-check line that fileInfo() ends with, and each step line after
    // it is followed by its own ok.
    return { LogSegment::ok(QStringLiteral("OK")), LogSegment::line(QStringLiteral("Чтение версии ПО... ")),
        LogSegment::ok(QStringLiteral("ОК")), LogSegment::line(QStringLiteral("Запись ключа для программирования... ")),
        LogSegment::ok(QStringLiteral("ОК")),
        LogSegment::line(QStringLiteral("Перевод радара в режим программирования... ")),
        LogSegment::ok(QStringLiteral("ОК")),
        LogSegment::line(QStringLiteral("Проверка доступа и ID микросхемы FLASH... ")),
        LogSegment::ok(QStringLiteral("ОК")) };
}

const LogSegment kErase = LogSegment::line(QStringLiteral("Cтирание текущего ПО... "));
const LogSegment kProgramming = LogSegment::line(QStringLiteral("Программирование... "));
const LogSegment kFlag = LogSegment::line(QStringLiteral("Запись флага прошивки..."));
const LogSegment kOk = LogSegment::ok(QStringLiteral("ОК"));
const QString kNoAnswer = QStringLiteral("Нет ответа от устройства!");
}

class tst_UpdateStages : public QObject {
    Q_OBJECT

private slots:
    void followsTheRun_data();
    void followsTheRun();
    void progressBelongsToTheStage();
};

void tst_UpdateStages::followsTheRun_data()
{
    QTest::addColumn<LogSegments>("log");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("imageRejected");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("failure");

    // The run counts as succeeded once the flag line is seen, even with no ok after it.
    QTest::newRow("complete run") << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, kOk, kProgramming, kOk, kFlag }
                                  << Stage::Finalising << true << false << false << QString();
    QTest::newRow("missing file") << opening()
            + LogSegments { LogSegment::append(QStringLiteral("Ошибка! Указанный файл не существует")) }
                                  << Stage::CheckingFile << false << true << false
                                  << "Ошибка! Указанный файл не существует";
    // The failure text is the errorMark text without its leading "ошибка! ", and the erase-timeout
    // row expects the same.
    QTest::newRow("bad checksum") << opening() + fileInfo()
            + LogSegments { LogSegment::errorMark(QStringLiteral("ошибка! Некорректная контрольная сумма файла")) }
                                  << Stage::CheckingFile << false << true << false
                                  << "Некорректная контрольная сумма файла";
    // The errorLine and the errorMark both carry kNoAnswer; the expected failure is that text
    // once, with the mark's prefix dropped, and the stage stays at Unlocking.
    QTest::newRow("mute sensor at the version read") << opening() + fileInfo()
            + LogSegments { LogSegment::ok(QStringLiteral("OK")),
                  LogSegment::line(QStringLiteral("Чтение версии ПО... ")),
                  LogSegment::line(QStringLiteral("Повторная отправка (1 из 3)...")),
                  LogSegment::line(QStringLiteral("Чтение версии ПО... ")), LogSegment::errorLine(kNoAnswer),
                  LogSegment::line(QStringLiteral("Отключение-Tavik...")),
                  LogSegment::errorMark(QStringLiteral("ошибка! ") + kNoAnswer) }
                                                     << Stage::Unlocking << false << false << false << kNoAnswer;
    QTest::newRow("erase timeout") << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, LogSegment::errorMark(QStringLiteral("ошибка! Ошибка стирания Flash. Timeout")) }
                                   << Stage::Erasing << false << false << false << "Ошибка стирания Flash. Timeout";
    // The file-check line that follows a resend also appears in fileInfo(), but here it must not
    // move the stage back from Programming.
    QTest::newRow("a resend does not move the stage back")
        << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, kOk, kProgramming,
                  LogSegment::line(QStringLiteral("Повторная отправка (1 из 3)...")),
                  LogSegment::line(QStringLiteral("Проверка данных файла... ")) }
        << Stage::Programming << false << false << false << QString();
    QTest::newRow("interrupted while programming")
        << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, kOk, kProgramming,
                  LogSegment::errorMark(QStringLiteral("ошибка! Обновление прервано")) }
        << Stage::Programming << false << false << true << "Обновление прервано";
    // Succeeded and failed both hold here, because the flag line came before the interruption.
    QTest::newRow("interrupt after the acknowledged flag write came too late")
        << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, kOk, kProgramming, kOk, kFlag,
                  LogSegment::errorMark(QStringLiteral("ошибка! Обновление прервано")) }
        << Stage::Finalising << true << false << true << "Обновление прервано";
    QTest::newRow("no answer to the flag write") << opening() + fileInfo() + unlocked()
            + LogSegments { kErase, kOk, kProgramming, kOk, kFlag, LogSegment::errorLine(kNoAnswer),
                  LogSegment::errorMark(QStringLiteral("ошибка! ") + kNoAnswer) }
                                                 << Stage::Finalising << false << false << false << kNoAnswer;
    // An empty log leaves the stage NotStarted, with every flag false and no failure.
    QTest::newRow("nothing logged") << LogSegments() << Stage::NotStarted << false << false << false << QString();
}

void tst_UpdateStages::followsTheRun()
{
    QFETCH(LogSegments, log);
    QFETCH(Stage, stage);
    QFETCH(bool, succeeded);
    QFETCH(bool, imageRejected);
    QFETCH(bool, interrupted);
    QFETCH(QString, failure);
    UpdateStages stages;
    // Segments are fed in order, as the tool would print them, and only the state after the last
    // one is checked.
    for (const LogSegment& segment : log)
        stages.feed(segment.s, segment.newLine, segment.color);
    QCOMPARE(stages.stage(), stage);
    QCOMPARE(stages.succeeded(), succeeded);
    QCOMPARE(stages.imageRejected(), imageRejected);
    QCOMPARE(stages.interrupted(), interrupted);
    QCOMPARE(stages.failure(), failure);
    // In every row, failed() must agree with whether a failure text exists.
    QCOMPARE(stages.failed(), !failure.isEmpty());
}

void tst_UpdateStages::progressBelongsToTheStage()
{
    UpdateStages stages;
    for (const LogSegment& segment : opening() + fileInfo() + unlocked() + LogSegments { kErase })
        stages.feed(segment.s, segment.newLine, segment.color);
    // setProgress is tied to the current stage, which is Erasing here.
    stages.setProgress(7);
    QCOMPARE(stages.progress(), 7);
    stages.feed(kOk.s, kOk.newLine, kOk.color);
    stages.feed(kProgramming.s, kProgramming.newLine, kProgramming.color);
    QCOMPARE(stages.stage(), Stage::Programming);
    // Entering Programming resets the progress from Erasing's 7 to 0.
    QCOMPARE(stages.progress(), 0);
    // name() gives the same "programming" text that the report's expected JSON uses for this
    // stage.
    QCOMPARE(UpdateStages::name(stages.stage()), QStringLiteral("programming"));
}

QTEST_GUILESS_MAIN(tst_UpdateStages)
#include "tst_updatestages.moc"
