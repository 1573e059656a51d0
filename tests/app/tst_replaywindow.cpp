// A recorded trace played into the main window: the same table, label, plot and packet viewer as a
// live run, on the recorded time.
#include "CandumpTrace.h"
#include "MainWindow.h"
#include "ReplayLink.h"
#include "SerialTopTavik.h"
#include "WindowWidgets.h"
#include "packs_viewer.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

#include <qcustomplot.h>

namespace {
// 2023-11-14 22:13:20 UTC: long before the test runs.
constexpr qint64 kStartUs = 1700000000000000;
constexpr qint64 kSecondUs = 1000000;
const QString kPlayed = QStringLiteral("воспроизведена до конца");

QCPGraph* graph(MainWindow& window, int index)
{
    return widget<QCustomPlot>(window, "widget_plot")->graph(index);
}

QVector<double> keysOf(QCPGraph* graph)
{
    QVector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        keys << it->key;
    return keys;
}

QString rowText(QTableWidget* table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << table->item(row, column)->text();
    return cells.join('|');
}

// "Target Info" / "Orvel Info" payload: id, snr, range in cm big-endian, speed code 0.
QByteArray target(int id, int rangeCm, int snr)
{
    QByteArray data(7, '\0');
    data[0] = char(id);
    data[1] = char(snr);
    data[2] = char(rangeCm >> 8);
    data[3] = char(rangeCm & 0xFF);
    return data;
}

// A measurement of two objects then the height, all at `timeUs`.
QByteArray cycle(qint64 timeUs, int heightCm)
{
    return CandumpTrace::formatLine(timeUs, { 0x70B, 1, QByteArray(1, '\x02') })
        + CandumpTrace::formatLine(timeUs, { 0x70C, 7, target(7, 300, 20) })
        + CandumpTrace::formatLine(timeUs, { 0x70C, 7, target(9, 900 + heightCm, 30) })
        + CandumpTrace::formatLine(timeUs, { 0x70D, 7, target(0, heightCm, 40) });
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

bool waitForEnd(MainWindow& window)
{
    auto* log = widget<QTextEdit>(window, "textEdit_log");
    return QTest::qWaitFor([log] { return log->toPlainText().contains(kPlayed); }, 60000);
}
}

class tst_ReplayWindow : public QObject {
    Q_OBJECT
private slots:
    void recordingShowsAsALiveRunOnItsOwnTime();
    void longRecordingComesInChunksPerPass();
    void missingRecordingSaysWhyOnce();

private:
    QTemporaryDir dir_;
};

// Ten cycles, then ten more past the ten minutes of a plot run: the plot holds the second run, on
// the recorded seconds from its first height, whatever the wall clock says.
void tst_ReplayWindow::recordingShowsAsALiveRunOnItsOwnTime()
{
    QByteArray log;
    for (int k = 0; k < 10; ++k)
        log += cycle(kStartUs + k * kSecondUs / 20, 100 + k);
    const qint64 secondRunUs = kStartUs + 601 * kSecondUs;
    for (int k = 0; k < 10; ++k)
        log += cycle(secondRunUs + k * kSecondUs / 4, 200 + k);
    const QString path = writeFile(dir_.filePath("yesterday.log"), log);

    MainWindow window;
    window.setClock([] { return qint64(4102444800000); }); // 2100-01-01, stopped
    window.setReplaySpeed(0);
    window.show();
    window.playRecording(path);
    QVERIFY(waitForEnd(window));

    QVector<double> heightKeys;
    QVector<double> objectKeys;
    for (int k = 0; k < 10; ++k) {
        heightKeys << k * 0.25;
        if (k > 0) // the first cycle's objects came before the height that began the run
            objectKeys << k * 0.25 << k * 0.25;
    }
    QCOMPARE(keysOf(graph(window, 0)), heightKeys);
    QCOMPARE(keysOf(graph(window, 1)), objectKeys);
    QCOMPARE(graph(window, 0)->data()->at(9)->value, 209.0);

    auto* table = widget<QTableWidget>(window, "tableWidget_Tracker");
    QCOMPARE(rowText(table, 0), QStringLiteral("0|209.00|0.0|40.0"));
    QCOMPARE(rowText(table, 2), QStringLiteral("7|300.00|0.0|20.0"));
    QCOMPARE(rowText(table, 3), QStringLiteral("9|1109.00|0.0|30.0"));
    // The recording has ended and its link closed: the last height is marked as old, as after a loss.
    QCOMPARE(widget<QLabel>(window, "label_Distance")->text(), QStringLiteral("Высота: 209(см) (устарело)"));

    auto* received = window.findChild<packs_viewer*>()->findChild<QTableWidget*>("tableWidget_PacksRx");
    QMap<QString, QString> counts;
    for (int row = 1; row < received->rowCount() && !received->item(row, 0)->text().isEmpty(); ++row)
        counts[received->item(row, 4)->text()] = received->item(row, 3)->text();
    QCOMPARE(counts,
        (QMap<QString, QString> { { "Target Status", "20" }, { "Target Info", "40" }, { "Orvel Info", "20" } }));

    const QString text = widget<QTextEdit>(window, "textEdit_log")->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Подключение-Tavik...OK")), qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Запись %1 воспроизведена до конца, кадров: 80").arg(path)), qPrintable(text));
}

// Played as fast as it goes, a long recording reaches the window a few chunks per pass of its event
// loop, so that the window keeps drawing and answering in between.
void tst_ReplayWindow::longRecordingComesInChunksPerPass()
{
    QByteArray log;
    const int cycles = 5000;
    for (int k = 0; k < cycles; ++k)
        log += cycle(kStartUs + k * kSecondUs / 20, 100 + k % 50);
    const QString path = writeFile(dir_.filePath("long.log"), log);

    MainWindow window;
    window.setReplaySpeed(0);
    window.show();
    int framesThisPass = 0;
    int mostInOnePass = 0;
    int frames = 0;
    connect(window.client(), &SerialTopTavik::rcv_Pack, this, [&] {
        ++frames;
        mostInOnePass = qMax(mostInOnePass, ++framesThisPass);
    });
    QTimer pass;
    connect(&pass, &QTimer::timeout, this, [&] { framesThisPass = 0; });
    pass.start(0);
    window.playRecording(path);
    QVERIFY(waitForEnd(window));
    QTRY_COMPARE(frames, 4 * cycles);
    QVERIFY2(mostInOnePass <= ReplayLink::kChunkFrames * ReplayLink::kChunksAhead,
        qPrintable(QStringLiteral("%1 frames in one pass").arg(mostInOnePass)));
}

// A recording that cannot be played is refused like a port: its reason once, the button released and
// nothing marked, since nothing was shown.
void tst_ReplayWindow::missingRecordingSaysWhyOnce()
{
    MainWindow window;
    window.show();
    auto* log = widget<QTextEdit>(window, "textEdit_log");
    auto* connectButton = widget<QToolButton>(window, "toolButton_connect");
    window.playRecording(dir_.filePath("no-such.log"));
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Ошибка подключения к порту")));
    QTRY_VERIFY(!connectButton->isChecked());
    QTest::qWait(100);
    const QString text = log->toPlainText();
    QVERIFY2(text.count(QStringLiteral("no-such.log")) == 1, qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Не удаётся открыть запись")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Отключение")), qPrintable(text));
    QCOMPARE(widget<QLabel>(window, "label_Distance")->text().contains(QStringLiteral("устарело")), false);
}

QTEST_MAIN(tst_ReplayWindow)
#include "tst_replaywindow.moc"
