#include "SimLink.h"
#include "TestImage.h"

#include "QueuedSpy.h"
#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>

namespace {
const QString kNoAnswer = QStringLiteral("ошибка! Нет ответа от устройства!");

QString writeImage(const SimLink& link, const QByteArray& image)
{
    const QString path = link.dir() + "/image.bin";
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(image);
    return path;
}

// The programming stage as the sensor saw it: "H<offset>" per header, "D<dlc>" per data request,
// "S" per start request; runs of equal data requests are written "D7x20".
QString programmingSequence(const QVector<SimTraceFrame>& frames)
{
    QStringList items;
    for (const SimTraceFrame& frame : SimTrace::ofKind(frames, 0x100)) {
        switch (quint8(frame.data.at(0))) {
        case 0x84:
            items << QStringLiteral("H%1").arg(qFromLittleEndian<quint32>(frame.data.constData() + 1));
            break;
        case 0x85:
            items << QStringLiteral("D%1").arg(frame.data.size());
            break;
        case 0x86:
            items << "S";
            break;
        }
    }
    QStringList runs;
    for (int k = 0; k < items.size();) {
        int n = 1;
        while (k + n < items.size() && items[k + n] == items[k] && items[k].startsWith('D'))
            ++n;
        runs << (n > 1 ? QStringLiteral("%1x%2").arg(items[k]).arg(n) : items[k]);
        k += n;
    }
    return runs.join(' ');
}

QList<int> values(const QueuedSpy& spy)
{
    QList<int> out;
    for (const auto& args : spy)
        out << args.at(0).toInt();
    return out;
}

// Lines of the update's log after the file information.
QStringList stages(const QStringList& lines)
{
    const int start = lines.indexOf(QRegularExpression("^Проверка данных файла.*"));
    return lines.mid(qMax(start, 0));
}

// Runs `action` once in the client's thread, right when the programming stage reports `percent`:
// the moment is exact, since the update goes on only after the action. True once it has run.
class AtProgrammingProgress {
public:
    AtProgrammingProgress(SerialTopTavik* client, int percent, std::function<void()> action)
    {
        QObject::connect(client, &SerialTopTavik::progressChanged, client, [=](int value) {
            // The erase stage ends with 100; the programming stage counts from 0 after it.
            if (value == 100)
                programming_ = true;
            else if (programming_ && value >= percent && !done_.exchange(true))
                action();
        });
    }
    bool done() const { return done_; }

private:
    bool programming_ = false; // touched in the client's thread only
    std::atomic<bool> done_ { false };
};

const QStringList kSensor { "--baud", "0", "--rate", "0", "--answer-ms", "0", "--erase-ms", "300" };
}

class tst_FirmwareUpdate : public QObject {
    Q_OBJECT
private slots:
    void programsTheImage();
    void blocksAndChunks_data();
    void blocksAndChunks();
    void sensorGoesMuteMidUpdate();
    void startedWhileAnotherTransactionWaits();
    void fileShrinksDuringProgramming();
    void abortStopsAfterTheTransactionInFlight();
    void eraseThatNeverEnds();
};

void tst_FirmwareUpdate::programsTheImage()
{
    SimLink link(kSensor + QStringList { "--image-out", QDir::tempPath() + "/orvel-test-image-out.bin" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QByteArray image = TestImage::valid(64 * 1024);
    const QString path = writeImage(link, image);
    const QString imageOut = QDir::tempPath() + "/orvel-test-image-out.bin";
    QFile::remove(imageOut);

    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QueuedSpy progress(link.client(), &SerialTopTavik::progressChanged);
    QueuedSpy revision(link.client(), &SerialTopTavik::rcv_FirmwareRevision);
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 60000);
    QTRY_COMPARE(stages(link.log().lines()),
        (QStringList { "Проверка данных файла... [OK]", "Чтение версии ПО... [ОК]",
            "Запись ключа для программирования... [ОК]", "Перевод радара в режим программирования... [ОК]",
            "Проверка доступа и ID микросхемы FLASH... [ОК]", "Cтирание текущего ПО... [ОК]",
            "Программирование... [ОК]", "Запись флага прошивки..." }));
    QCOMPARE(link.log().lines().mid(1, 2), (QStringList { QString(59, '*'), "Обновление ПО" }));

    // Progress: the erase wait from 0, then the programming from 0 up to 100, never backwards.
    const QList<int> steps = values(progress);
    const int programmingStart = steps.lastIndexOf(0);
    QVERIFY(programmingStart > 0);
    const QList<int> programming = steps.mid(programmingStart);
    QVERIFY(std::is_sorted(programming.begin(), programming.end()));
    QCOMPARE(programming.last(), 100);
    QVERIFY(programming.size() > 50);

    link.client()->getFirmwareRevision();
    QTRY_COMPARE(revision.count(), 2);
    QCOMPARE(revision.at(0).at(0).toString(), QStringLiteral("Orvel-1M_1.2.0"));
    QCOMPARE(revision.at(1).at(0).toString(), QStringLiteral("Orvel-1M_1.2.1"));
    QVERIFY(link.sim().stop());
    QFile programmed(imageOut);
    QVERIFY(programmed.open(QIODevice::ReadOnly));
    QCOMPARE(programmed.readAll(), image);
    QVERIFY2(link.sim().stderrText().contains("protocol violations: 0,"), qPrintable(link.sim().stderrText()));
}

void tst_FirmwareUpdate::blocksAndChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("240 bytes: two whole blocks") << 240 << "H0 D7x20 S H120 D7x20 S" << QList<int> { 0, 50, 100, 100 };
    QTest::newRow("132 bytes: an empty chunk ends the block")
        << 132 << "H0 D7x20 S H120 D7x2 D1 S" << QList<int> { 0, 90, 100, 100 };
    QTest::newRow("128 bytes: a short chunk ends the block")
        << 128 << "H0 D7x20 S H120 D7 D3 S" << QList<int> { 0, 93, 100, 100 };
    QTest::newRow("8 bytes: checksum words only") << 8 << "H0 D7 D3 S" << QList<int> { 0, 100, 100 };
}

void tst_FirmwareUpdate::blocksAndChunks()
{
    QFETCH(int, size);
    QFETCH(QString, sequence);
    QFETCH(QList<int>, progress);
    SimLink link(kSensor);
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(size));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QueuedSpy progressSpy(link.client(), &SerialTopTavik::progressChanged);
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 20000);
    QTRY_COMPARE(stages(link.log().lines()).last(), QStringLiteral("Запись флага прошивки..."));
    const QList<int> steps = values(progressSpy);
    QCOMPARE(steps.mid(steps.lastIndexOf(0)), progress);
    QCOMPARE(programmingSequence(link.trace()), sequence);
}

void tst_FirmwareUpdate::sensorGoesMuteMidUpdate()
{
    SimLink link(kSensor);
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(64 * 1024));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QueuedSpy connected(link.client(), &SerialTopTavik::connectedChanged);
    const qint64 simulator = link.sim().pid();
    // The sensor stops answering; the port stays.
    AtProgrammingProgress freeze(link.client(), 10, [simulator] { ::kill(pid_t(simulator), SIGSTOP); });
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 30000);
    ::kill(pid_t(link.sim().pid()), SIGCONT);
    // A programming request has no message of its own: only the engine's lines follow.
    QTRY_COMPARE(stages(link.log().lines()).mid(6).join('\n'),
        (QStringList { "Программирование... ", "Повторная отправка (1 из 3)...", "Повторная отправка (2 из 3)...",
            "Повторная отправка (3 из 3)...", "{Нет ответа от устройства!}", "Отключение-Tavik...{" + kNoAnswer + "}" }).join('\n'));
    QCOMPARE(values(connected), (QList<int> { 0, 0 }));
}

void tst_FirmwareUpdate::startedWhileAnotherTransactionWaits()
{
    // The first request is lost, so the read below waits while the update starts.
    SimLink link(kSensor + QStringList { "--drop-first", "1" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(240));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    link.client()->getTxMode();
    QVERIFY(link.log().waitForLine("Чтение режима излучения... "));
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE(busy.count(), 2);
    QTRY_COMPARE(stages(link.log().lines()),
        (QStringList { "Проверка данных файла... [OK]", "Запрос добавлен{" + kNoAnswer + "}" }));
    // The queued revision read goes out once the waiting read has ended.
    QVERIFY(link.log().waitForLine("Чтение версии ПО... [ОК]", 5000));
    const auto requests = link.requests();
    QCOMPARE(SimTrace::ofKind(requests, 0x100).size(), 0);
}

void tst_FirmwareUpdate::fileShrinksDuringProgramming()
{
    SimLink link(kSensor);
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(64 * 1024));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    AtProgrammingProgress cut(link.client(), 5, [path] { QFile::resize(path, 1000); });
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 30000);
    QVERIFY(cut.done());
    QTRY_COMPARE(stages(link.log().lines()).last(),
        QStringLiteral("Программирование... {ошибка! Файл прошивки изменился во время программирования}"));
    // The sensor is never told that the image is complete.
    const auto updater = SimTrace::ofKind(link.requests(), 0x100);
    QVERIFY(std::none_of(updater.begin(), updater.end(), [](const SimTraceFrame& f) { return quint8(f.data.at(0)) == 0x87; }));
}

void tst_FirmwareUpdate::abortStopsAfterTheTransactionInFlight()
{
    SimLink link(kSensor);
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(64 * 1024));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    SerialTopTavik* client = link.client();
    AtProgrammingProgress abort(client, 20, [client] { client->abortUpdate(); });
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 30000);
    QTRY_COMPARE(stages(link.log().lines()).last(), QStringLiteral("Программирование... {ошибка! Обновление прервано}"));
    // Every request that went out was answered, and the image was never declared complete.
    const auto trace = link.trace();
    QCOMPARE(SimTrace::ofKind(trace, 0x300).size(), SimTrace::ofKind(trace, 0x100).size());
    const auto updater = SimTrace::ofKind(trace, 0x100);
    QVERIFY(std::none_of(updater.begin(), updater.end(), [](const SimTraceFrame& f) { return quint8(f.data.at(0)) == 0x87; }));
}

void tst_FirmwareUpdate::eraseThatNeverEnds()
{
    SimLink link({ "--baud", "0", "--rate", "0", "--erase-never" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QString path = writeImage(link, TestImage::valid(240));
    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QueuedSpy progress(link.client(), &SerialTopTavik::progressChanged);
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 90000);
    QTRY_COMPARE(stages(link.log().lines()).last(),
        QStringLiteral("Cтирание текущего ПО... {ошибка! Ошибка стирания Flash. Timeout}"));
    const QList<int> steps = values(progress);
    QCOMPARE(steps.size(), 302); // 0, one per poll up to 100, then 100 again
    QCOMPARE(steps.at(1), 0);
    QCOMPARE(steps.at(300), 100);
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QCOMPARE(SimTrace::ofKind(link.requests(), 0x100).size(), 306); // key, mode, flash check, status, erase, status, 300 polls
}

QTEST_GUILESS_MAIN(tst_FirmwareUpdate)
#include "tst_firmwareupdate.moc"
