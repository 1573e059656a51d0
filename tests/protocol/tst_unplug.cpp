// The port vanishing under the client, as when the adapter is unplugged: the simulator program is
// stopped or killed, which closes its pseudo-terminal. The client must say so, stop using the dead
// port (no error storm, no resends into nowhere), end what waits for it, and connect again later.
#include "FirmwareImage.h"
#include "SimLink.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {
const QString kConnected = QStringLiteral("Подключение-Tavik...OK");
const QString kDisconnecting = QStringLiteral("Отключение-Tavik...");
const QString kTxModeRead = QStringLiteral("Чтение режима излучения... ");
const QString kQueued = QStringLiteral("Запрос добавлен");
const QStringList kQuietSensor { "--baud", "0", "--rate", "0" };

// The loss as the log shows it, with the port named as Qt names it (without "/dev/").
QString lost(const QString& port)
{
    return QStringLiteral("{Связь с портом %1 потеряна}").arg(QString(port).remove(QRegularExpression("^/dev/")));
}

// Stops the simulator the way the data row says; either way its side of the terminal closes.
void unplug(SimProcess& sim, int signal)
{
    if (signal != SIGTERM)
        ::kill(pid_t(sim.pid()), signal);
    sim.stop();
}

QList<bool> states(const QSignalSpy& spy)
{
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}

// Once the loss is reported the port is closed, so nothing more can come from it; a port left open
// on a dead peer reports an error on every wake-up of the thread, hundreds of thousands a second.
bool portFellSilent(const QSignalSpy& errors)
{
    const int before = errors.count();
    QTest::qWait(300);
    return errors.count() == before;
}

QByteArray validImage(int size)
{
    QByteArray body(size - 8, '\0');
    QRandomGenerator random { quint32(size) };
    for (char& byte : body)
        byte = char(random.bounded(256));
    return FirmwareImage::withChecksum(body);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void addStopRows()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("simulator stopped") << int(SIGTERM);
    QTest::newRow("simulator killed") << int(SIGKILL);
}
}

class tst_Unplug : public QObject {
    Q_OBJECT
private slots:
    void lossDuringTelemetry_data();
    void lossDuringTelemetry();
    void lossDuringRequest_data();
    void lossDuringRequest();
    void lossDuringFirmwareUpdate();
};

void tst_Unplug::lossDuringTelemetry_data()
{
    addStopRows();
}

void tst_Unplug::lossDuringTelemetry()
{
    QFETCH(int, signal);
    SimLink link({ "--baud", "0", "--rate", "50" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    QSignalSpy heights(link.client(), &SerialTopTavik::rcvSels);
    QSignalSpy connected(link.client(), &SerialTopTavik::connectedChanged);
    QSignalSpy errors(link.client(), &SerialTopTavik::logError);
    QVERIFY(heights.wait(5000));

    const QString port = link.sim().portName();
    unplug(link.sim(), signal);
    QVERIFY(link.log().waitForLine(kDisconnecting));
    QCOMPARE(link.log().lines(), (QStringList { kConnected, lost(port), kDisconnecting }));
    QCOMPARE(states(connected), QList<bool> { false });
    QVERIFY2(portFellSilent(errors), qPrintable(QString::number(errors.count())));

    // The simulator comes back on another port, and the operator connects to it.
    SimProcess again;
    const QString newPort = again.start({ "--baud", "0", "--rate", "50" });
    QVERIFY2(!newPort.isEmpty(), qPrintable(again.stderrText()));
    heights.clear();
    link.client()->ConnectToPort(newPort, 57600);
    QVERIFY(heights.wait(5000));
    QCOMPARE(link.log().lines(), (QStringList { kConnected, lost(port), kDisconnecting, kConnected }));
    QCOMPARE(states(connected), (QList<bool> { false, true }));
}

void tst_Unplug::lossDuringRequest_data()
{
    addStopRows();
}

void tst_Unplug::lossDuringRequest()
{
    // The operator's port is a fixed name (--link) that the simulator takes again when it comes back.
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString portLink = dir.filePath("ttyORVEL");
    SimLink link(kQuietSensor + QStringList { "--mute", "--link", portLink }, false);
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    QSignalSpy connected(link.client(), &SerialTopTavik::connectedChanged);
    QSignalSpy mode(link.client(), &SerialTopTavik::rcv_TxMode);
    link.client()->ConnectToPort(portLink, 57600);
    QVERIFY(connected.wait(5000));

    link.client()->getTxMode();
    QVERIFY(link.log().waitForLine(kTxModeRead));
    link.client()->getSensitivity(); // waits in the queue behind the unanswered read
    QVERIFY(link.log().waitForLine(kQueued));
    unplug(link.sim(), signal);
    QVERIFY(link.log().waitForLine(kDisconnecting));

    SimProcess again;
    QVERIFY2(!again.start(kQuietSensor + QStringList { "--link", portLink }).isEmpty(), qPrintable(again.stderrText()));
    link.client()->ConnectToPort(portLink, 57600);
    QTRY_COMPARE(states(connected), (QList<bool> { true, false, true }));
    // The read that was waiting ended with the loss: it neither resends nor holds up the next one,
    // and the queued read was dropped with the link instead of going to the new device.
    link.client()->getTxMode();
    QVERIFY(link.log().waitForLine(kTxModeRead + "[ОК]"));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(link.log().lines(),
        (QStringList {
            kConnected, kTxModeRead, kQueued, lost(portLink), kDisconnecting, kConnected, kTxModeRead + "[ОК]" }));
}

void tst_Unplug::lossDuringFirmwareUpdate()
{
    SimLink link({ "--baud", "0", "--rate", "0", "--erase-ms", "300" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    // Large enough that programming is still running when the port goes.
    const QString image = writeFile(link.dir() + "/image.bin", validImage(24000));
    QVERIFY(!image.isEmpty());
    QSignalSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QSignalSpy progress(link.client(), &SerialTopTavik::progressChanged);
    link.client()->firmwareUpdate(image);
    QVERIFY(link.log().waitForLine("Программирование... "));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() >= 5, 10000);

    const QString port = link.sim().portName();
    unplug(link.sim(), SIGKILL);
    // The chunk in flight ends with the loss and the run stops at its step check.
    const QString failedStep = kDisconnecting + "{ошибка! Нет ответа от устройства!}";
    QVERIFY(link.log().waitForLine(failedStep, 5000));
    QCOMPARE(link.log().lines().mid(link.log().lines().size() - 3),
        (QStringList { "Программирование... ", lost(port), failedStep }));
    QTRY_COMPARE(busy.count(), 2);
    QCOMPARE(busy.last().at(0).toBool(), false);

    // Back on another port, the same image goes through from the start.
    SimProcess again;
    const QString sensorImage = link.dir() + "/received.bin";
    const QString newPort
        = again.start({ "--baud", "0", "--rate", "0", "--erase-ms", "300", "--image-out", sensorImage });
    QVERIFY2(!newPort.isEmpty(), qPrintable(again.stderrText()));
    QSignalSpy connected(link.client(), &SerialTopTavik::connectedChanged);
    link.client()->ConnectToPort(newPort, 57600);
    QVERIFY(connected.wait(5000));
    link.log().clear();
    link.client()->firmwareUpdate(image);
    QVERIFY(link.log().waitForLine("Запись флага прошивки...", 60000));
    QTRY_COMPARE(busy.count(), 4);
    QVERIFY(!link.log().lines().join('\n').contains("ошибка"));
    QVERIFY(again.stop());
    QFile received(sensorImage);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QFile sent(image);
    QVERIFY(sent.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), sent.readAll());
}

QTEST_GUILESS_MAIN(tst_Unplug)
#include "tst_unplug.moc"
