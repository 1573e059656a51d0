/*
 * Checks the exact bytes CliLog and CliProgress write into a PipeCapture: stamped log lines with
 * optional colour, progress as plain lines, and a bar drawn after the current log line. In the bar
 * tests both share one stream; the progress holds the log and the log holds the progress as its
 * overlay, so each can erase or redraw around the other's text. A fixed clock keeps every stamp
 * the same.
 */
#include "CliLog.h"
#include "CliProgress.h"
#include "PipeCapture.h"

#include <QtTest>

using LogEntries = QVector<LogEntry>;
Q_DECLARE_METATYPE(LogEntries)

namespace {
const QDateTime kTime(QDate(2026, 1, 2), QTime(14, 3, 7, 45));
// The stamp is the fixed clock's time to the millisecond, then a colon and a space, and it leads
// every entry that starts a line.
const QByteArray kStamp = "14:03:07.045: ";
// Standard ANSI sequences: black on green for ok marks, bright white on red for errors, a reset
// after each coloured piece, and erase to the end of the line.
const QByteArray kGreen = "\x1b[30;42m";
const QByteArray kRed = "\x1b[97;41m";
const QByteArray kReset = "\x1b[0m";
const QByteArray kEraseToEnd = "\x1b[K";

using Severity = LogEntry::Severity;
}

class tst_CliLog : public QObject {
    Q_OBJECT

private slots:
    void writesLines_data();
    void writesLines();
    void progressBarText_data();
    void progressBarText();
    void progressLinesOnlyOnChange();
    void barFollowsTheLogLineAndMakesWayForIt();
    void barShrinksOrStaysAwayWhenTheLineIsLong_data();
    void barShrinksOrStaysAwayWhenTheLineIsLong();
    void barOnItsOwnLineWithoutALog();
};

void tst_CliLog::writesLines_data()
{
    QTest::addColumn<LogEntries>("entries");
    QTest::addColumn<bool>("colours");
    QTest::addColumn<QByteArray>("expected");

    const LogEntries request = { LogEntry::line(QStringLiteral("Чтение версии ПО... ")),
        LogEntry::append(QStringLiteral("ОК"), Severity::Ok) };
    QTest::newRow("mark on the request's line, plain")
        << request << false << kStamp + QByteArray("Чтение версии ПО... ОК\n");
    QTest::newRow("mark on the request's line, coloured")
        << request << true << kStamp + QByteArray("Чтение версии ПО... ") + kGreen + "ОК" + kReset + "\n";

    const LogEntries mute = { LogEntry::line(QStringLiteral("Чтение версии ПО... ")),
        LogEntry::line(QStringLiteral("Нет ответа от устройства!"), Severity::Error),
        LogEntry::line(QStringLiteral("Отключение-Tavik...")) };
    QTest::newRow("failure line, coloured") << mute << true
                                            << kStamp + "Чтение версии ПО... \n" + kStamp + kRed
            + "Нет ответа от устройства!" + kReset + "\n" + kStamp + "Отключение-Tavik...\n";
    QTest::newRow("failure mark, coloured")
        << LogEntries { LogEntry::line(QStringLiteral("Программирование... ")),
               LogEntry::append(QStringLiteral("ошибка! Обновление прервано"), Severity::Error) }
        << true << kStamp + "Программирование... " + kRed + "ошибка! Обновление прервано" + kReset + "\n";
    QTest::newRow("information is never coloured")
        << LogEntries { LogEntry::line(QStringLiteral("Подключение-Tavik...")), LogEntry::append(QStringLiteral("OK")) }
        << true << kStamp + "Подключение-Tavik...OK\n";
    // An append with nothing before it carries no stamp, and finish still ends the line.
    QTest::newRow("append before any line has no stamp")
        << LogEntries { LogEntry::append(QStringLiteral("x")), LogEntry::append(QStringLiteral("y"), Severity::Error) }
        << false << QByteArray("xy\n");
    // finish adds a newline only when something was written.
    QTest::newRow("nothing logged, nothing written") << LogEntries() << true << QByteArray();
}

void tst_CliLog::writesLines()
{
    QFETCH(LogEntries, entries);
    QFETCH(bool, colours);
    QFETCH(QByteArray, expected);
    PipeCapture err;
    // The third argument is the width in columns; both flags follow the row's colours value.
    err.stream()->setTerminal(colours, colours, 80);
    CliLog log(err.stream());
    log.setClock([] { return kTime; });
    for (const LogEntry& entry : entries)
        log.append(entry);
    log.finish();
    QCOMPARE(err.take(), expected);
}

void tst_CliLog::progressBarText_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << 0 << "[....................]   0%";
    // 42% of 20 cells is 8.4, drawn as 8 filled cells; the figure is right-aligned in three
    // places.
    QTest::newRow("partly") << 42 << "[########............]  42%";
    QTest::newRow("full") << 100 << "[####################] 100%";
    QTest::newRow("below 0 clamps") << -5 << "[....................]   0%";
    QTest::newRow("above 100 clamps") << 150 << "[####################] 100%";
}

void tst_CliLog::progressBarText()
{
    QFETCH(int, percent);
    QFETCH(QString, expected);
    QCOMPARE(CliProgress::bar(percent, 20), expected);
}

void tst_CliLog::progressLinesOnlyOnChange()
{
    PipeCapture out;
    CliProgress progress(out.stream(), CliProgress::Mode::Lines);
    // Lines mode prints only when the label or the value changes: these six calls give three
    // lines, and the new label below prints even at an unchanged 100.
    for (int value : { 0, 0, 1, 1, 1, 100 })
        progress.setValue(QStringLiteral("erasing"), value);
    progress.setValue(QStringLiteral("programming"), 100);
    progress.setValue(QStringLiteral("programming"), 0);
    progress.finish();
    QCOMPARE(out.take(), QByteArray("erasing 0%\nerasing 1%\nerasing 100%\nprogramming 100%\nprogramming 0%\n"));
}

void tst_CliLog::barFollowsTheLogLineAndMakesWayForIt()
{
    PipeCapture terminal;
    // Colour is off here, which is why the ok mark below comes out without the green codes.
    terminal.stream()->setTerminal(true, false, 100);
    CliLog log(terminal.stream());
    log.setClock([] { return kTime; });
    CliProgress progress(terminal.stream(), CliProgress::Mode::Bar, &log);
    log.setOverlay(&progress);

    log.append(LogEntry::line(QStringLiteral("Cтирание текущего ПО... ")));
    progress.setValue(QStringLiteral("erasing"), 50);
    progress.setValue(QStringLiteral("erasing"), 50); // unchanged: not redrawn
    log.append(LogEntry::append(QStringLiteral("ОК"), Severity::Ok));
    progress.setValue(QStringLiteral("erasing"), 100);
    log.finish();

    // Each bar is 28 characters: a space, the 22-character bracketed bar and a figure padded to
    // five.
    const QByteArray bar50 = " [##########..........]  50%";
    const QByteArray bar100 = " [####################] 100%";
    // After each bar the cursor moves back 28 columns to the end of the log text; the bar is
    // erased before ОК is appended and again at finish, before the newline.
    const QByteArray back = "\x1b[28D";
    QCOMPARE(terminal.take(),
        kStamp + "Cтирание текущего ПО... " + bar50 + back + kEraseToEnd + "ОК" + bar100 + back + kEraseToEnd + "\n");
}

void tst_CliLog::barShrinksOrStaysAwayWhenTheLineIsLong_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("expected");
    // The line is 14 + 24 = 38 characters long.
    QTest::newRow("room for the bar") << 67 << QByteArray(" [##########..........]  50%\x1b[28D");
    // At 66 the bar would fill every column, so only the five-character figure is drawn, ending at
    // column 43.
    QTest::newRow("room for the figure only") << 66 << QByteArray("  50%\x1b[5D");
    // At 43 even the figure would reach the last column, so nothing is drawn.
    QTest::newRow("no room at all") << 43 << QByteArray();
}

void tst_CliLog::barShrinksOrStaysAwayWhenTheLineIsLong()
{
    QFETCH(int, columns);
    QFETCH(QByteArray, expected);
    PipeCapture terminal;
    terminal.stream()->setTerminal(true, false, columns);
    CliLog log(terminal.stream());
    log.setClock([] { return kTime; });
    CliProgress progress(terminal.stream(), CliProgress::Mode::Bar, &log);
    log.append(LogEntry::line(QStringLiteral("Cтирание текущего ПО... ")));
    // column counts characters, not UTF-8 bytes, since the Cyrillic text takes more than 24 bytes.
    QCOMPARE(log.column(), 38);
    // Discards the log line so only what the progress draws is compared.
    terminal.take();
    progress.setValue(QStringLiteral("erasing"), 50);
    QCOMPARE(terminal.take(), expected);
}

void tst_CliLog::barOnItsOwnLineWithoutALog()
{
    PipeCapture out;
    out.stream()->setTerminal(true, false, 80);
    CliProgress progress(out.stream(), CliProgress::Mode::Bar);
    progress.setValue(QStringLiteral("programming"), 0);
    progress.setValue(QStringLiteral("programming"), 100);
    progress.hide(); // only a bar after a log line is erased
    progress.finish();
    // Without a log the bar starts at the line's beginning with its label; each redraw returns
    // there with a carriage return and erases leftovers, and finish ends it with a newline.
    QCOMPARE(out.take(),
        QByteArray("\rprogramming [....................]   0%\x1b[K\rprogramming [####################] 100%\x1b[K\n"));
}

QTEST_GUILESS_MAIN(tst_CliLog)
#include "tst_clilog.moc"
