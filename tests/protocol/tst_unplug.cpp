// The port vanishing under the client, as when the adapter is unplugged: the simulator program is
// stopped or killed, which closes its pseudo-terminal. The client must say so, stop using the dead
// port (no error storm, no resends into nowhere), end what waits for it, and connect again later.
#include "SimLink.h"
#include "TestImage.h"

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

// Values of one of the client's signals (its first argument), collected in the test's thread in the
// order of emission: queued to the test's thread, so that reading them never races the worker.
template <typename T> class Collected : public QObject {
public:
    template <typename Signal> Collected(SerialTopTavik* client, Signal signal)
    {
        connect(client, signal, this, [this](T value) { values << value; });
    }
    QList<T> values;
};

// The worker's last word on a lost port: "Serial port error: X" after "Serial port X. Serial port closed".
bool lossReported(const QStringList& errors)
{
    static const QRegularExpression closedBy(QStringLiteral("^Serial port (\\w+)\\. Serial port closed$"));
    QString error;
    for (const QString& line : errors) {
        const QRegularExpressionMatch match = closedBy.match(line);
        if (match.hasMatch())
            error = match.captured(1);
        else if (!error.isEmpty() && line == QStringLiteral("Serial port error: ") + error)
            return true;
    }
    return false;
}

// Once the loss is reported the port is closed, so nothing more can come from it; a port left open
// on a dead peer reports an error on every wake-up of the thread, hundreds of thousands a second.
bool portFellSilent(const Collected<QString>& errors)
{
    const int before = errors.values.size();
    QTest::qWait(300);
    return errors.values.size() == before;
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
    Collected<int> heights(link.client(), &SerialTopTavik::rcvSels);
    Collected<bool> connected(link.client(), &SerialTopTavik::connectedChanged);
    Collected<QString> errors(link.client(), &SerialTopTavik::logError);
    QTRY_VERIFY_WITH_TIMEOUT(!heights.values.isEmpty(), 5000);

    const QString port = link.sim().portName();
    unplug(link.sim(), signal);
    QVERIFY(link.log().waitForLine(kDisconnecting));
    QCOMPARE(link.log().lines(), (QStringList { kConnected, lost(port), kDisconnecting }));
    QTRY_COMPARE(connected.values, QList<bool> { false });
    QTRY_VERIFY2(lossReported(errors.values), qPrintable(errors.values.join('\n')));
    QVERIFY2(portFellSilent(errors), qPrintable(QString::number(errors.values.size())));

    // The simulator comes back on another port, and the operator connects to it.
    SimProcess again;
    const QString newPort = again.start({ "--baud", "0", "--rate", "50" });
    QVERIFY2(!newPort.isEmpty(), qPrintable(again.stderrText()));
    heights.values.clear();
    link.client()->ConnectToPort(newPort, 57600);
    QTRY_VERIFY_WITH_TIMEOUT(!heights.values.isEmpty(), 5000);
    QCOMPARE(link.log().lines(), (QStringList { kConnected, lost(port), kDisconnecting, kConnected }));
    QCOMPARE(connected.values, (QList<bool> { false, true }));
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
    Collected<bool> connected(link.client(), &SerialTopTavik::connectedChanged);
    Collected<int> mode(link.client(), &SerialTopTavik::rcv_TxMode);
    link.client()->ConnectToPort(portLink, 57600);
    QTRY_COMPARE_WITH_TIMEOUT(connected.values, QList<bool> { true }, 5000);

    link.client()->getTxMode();
    QVERIFY(link.log().waitForLine(kTxModeRead));
    link.client()->getSensitivity(); // waits in the queue behind the unanswered read
    QVERIFY(link.log().waitForLine(kQueued));
    unplug(link.sim(), signal);
    QVERIFY(link.log().waitForLine(kDisconnecting));

    SimProcess again;
    QVERIFY2(!again.start(kQuietSensor + QStringList { "--link", portLink }).isEmpty(), qPrintable(again.stderrText()));
    link.client()->ConnectToPort(portLink, 57600);
    QTRY_COMPARE(connected.values, (QList<bool> { true, false, true }));
    // The read that was waiting ended with the loss: it neither resends nor holds up the next one,
    // and the queued read was dropped with the link instead of going to the new device.
    link.client()->getTxMode();
    QVERIFY(link.log().waitForLine(kTxModeRead + "[ОК]"));
    QCOMPARE(mode.values.size(), 1);
    QCOMPARE(link.log().lines(),
        (QStringList {
            kConnected, kTxModeRead, kQueued, lost(portLink), kDisconnecting, kConnected, kTxModeRead + "[ОК]" }));
}

void tst_Unplug::lossDuringFirmwareUpdate()
{
    SimLink link({ "--baud", "0", "--rate", "0", "--erase-ms", "300" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    // Large enough that programming is still running when the port goes.
    const QString image = writeFile(link.dir() + "/image.bin", TestImage::valid(24000));
    QVERIFY(!image.isEmpty());
    Collected<bool> busy(link.client(), &SerialTopTavik::busyChanged);
    Collected<int> progress(link.client(), &SerialTopTavik::progressChanged);
    link.client()->firmwareUpdate(image);
    QVERIFY(link.log().waitForLine("Программирование... "));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.values.isEmpty() && progress.values.last() >= 5, 10000);

    const QString port = link.sim().portName();
    unplug(link.sim(), SIGKILL);
    // The chunk in flight ends with the loss and the run stops at its step check.
    const QString failedStep = kDisconnecting + "{ошибка! Нет ответа от устройства!}";
    QVERIFY(link.log().waitForLine(failedStep, 5000));
    QCOMPARE(link.log().lines().mid(link.log().lines().size() - 3),
        (QStringList { "Программирование... ", lost(port), failedStep }));
    QTRY_COMPARE(busy.values, (QList<bool> { true, false }));

    // Back on another port, the same image goes through from the start.
    SimProcess again;
    const QString sensorImage = link.dir() + "/received.bin";
    const QString newPort
        = again.start({ "--baud", "0", "--rate", "0", "--erase-ms", "300", "--image-out", sensorImage });
    QVERIFY2(!newPort.isEmpty(), qPrintable(again.stderrText()));
    Collected<bool> connected(link.client(), &SerialTopTavik::connectedChanged);
    link.client()->ConnectToPort(newPort, 57600);
    QTRY_COMPARE_WITH_TIMEOUT(connected.values, QList<bool> { true }, 5000);
    link.log().clear();
    link.client()->firmwareUpdate(image);
    QVERIFY(link.log().waitForLine("Запись флага прошивки...", 60000));
    QTRY_COMPARE(busy.values, (QList<bool> { true, false, true, false }));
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
