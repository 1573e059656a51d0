/*
 * Runs SerialTopTavik in a worker thread against a pseudo-terminal pair and checks its port
 * handling. The tests cover initialisation in the worker thread, connect and disconnect with their
 * log lines and connectedChanged states, the adapter set-up bytes written ahead of the first
 * request, and the splitting of raw port bytes into packets. The client is driven through calls on
 * worker.client() and observed through QueuedSpy, LogRecorder and the far end of the PtyPair.
 * Results arrive asynchronously, so checks poll with the QTRY_ macros or wait for a log line.
 */
#include "ClientThread.h"
#include "LogRecorder.h"
#include "PtyPair.h"

#include "QueuedSpy.h"
#include <QtTest>

namespace {
// Bytes the client must write to the port on connect, before any request frame.
const QByteArray kAdapterSetup("C\rS8\rO\r");

QList<bool> states(const QueuedSpy& spy)
{
    // Collects the first argument of each recorded emission as a bool, in order, so a
    // connectedChanged history compares as one list.
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}
}

class tst_SerialTopTavik : public QObject {
    Q_OBJECT
private slots:
    void initRunsInWorkerThread();
    void connectBeforeThreadStartsRunsAfterInit();
    void connectWritesAdapterSetupFirst();
    void connectToMissingPortFails();
    void connectTwiceReportsFailureAndRepeatsState();
    void disconnectLogsAndCloses();
    void disconnectWhileDisconnected();
    void receivedLinesBecomePackets();
    void receiveByteLogs();
    void setupStringIsLoggedWhenTxLogOn();
};

void tst_SerialTopTavik::initRunsInWorkerThread()
{
    // start() is called explicitly below, after both observers are attached, so the initialisation
    // message is not missed.
    ClientThread worker(false);
    QThread* initThread = nullptr;
    // Qt::DirectConnection runs the lambda in whichever thread emits logInfo, so initThread
    // records the emitting thread and not the receiver's.
    QObject::connect(worker.client(), &SerialTopTavik::logInfo, worker.client(),
        [&](const QString&) { initThread = QThread::currentThread(); }, Qt::DirectConnection);
    QueuedSpy info(worker.client(), &SerialTopTavik::logInfo);
    worker.start();
    QTRY_COMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("Serial port initialized"));
    QCOMPARE(initThread, worker.thread());
}

void tst_SerialTopTavik::connectBeforeThreadStartsRunsAfterInit()
{
    PtyPair pty;
    ClientThread worker(false);
    QueuedSpy info(worker.client(), &SerialTopTavik::logInfo);
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    // ConnectToPort is called before the worker starts; the order of the info messages shows that
    // the port opens only after initialisation.
    worker.client()->ConnectToPort(pty.portName(), 57600);
    worker.start();
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(states(connected), QList<bool> { true });
    QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("Serial port initialized"));
    QCOMPARE(info.at(1).at(0).toString(), QStringLiteral("Serial port opened"));
}

void tst_SerialTopTavik::connectWritesAdapterSetupFirst()
{
    PtyPair pty;
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    // Issued right after ConnectToPort; the request frame must still reach the port after the
    // set-up bytes.
    worker.client()->getTxMode();
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(states(connected), QList<bool> { true });
    QTRY_VERIFY(!log.lines().isEmpty());
    QCOMPARE(log.lines().first(), QStringLiteral("Подключение-Tavik...OK"));
    // The set-up commands come before the first request frame, in one piece.
    const QByteArray written = pty.read(3000, kAdapterSetup.size() + 20);
    QCOMPARE(written, kAdapterSetup + "t200705000000000000\r");
    // An answer written into the pty; the client decodes it and appends the OK mark to the read
    // line.
    pty.write("t4002851\r");
    QVERIFY(log.waitForLine("Чтение режима излучения... [ОК]"));
}

void tst_SerialTopTavik::connectToMissingPortFails()
{
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy errors(worker.client(), &SerialTopTavik::logError);
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    // A path that does not exist: connectedChanged reports false once, and one log line carries
    // the failure text.
    worker.client()->ConnectToPort("/dev/orvel-no-such-port", 57600);
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(states(connected), QList<bool> { false });
    QTRY_COMPARE(log.lines(), QStringList { "Подключение-Tavik...Ошибка подключения к порту" });
    QVERIFY(!errors.isEmpty()); // the reason goes out on logError
}

void tst_SerialTopTavik::connectTwiceReportsFailureAndRepeatsState()
{
    PtyPair pty;
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy warnings(worker.client(), &SerialTopTavik::logWarning);
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    // Connecting again while the port is open fails with one warning and a failure log line, yet
    // connectedChanged is emitted with true a second time.
    worker.client()->ConnectToPort(pty.portName(), 57600);
    QTRY_COMPARE(connected.count(), 2);
    QCOMPARE(states(connected), (QList<bool> { true, true }));
    QTRY_COMPARE(log.lines(),
        (QStringList { "Подключение-Tavik...OK", "Подключение-Tavik...Ошибка подключения к порту" }));
    QCOMPARE(warnings.count(), 1);
}

void tst_SerialTopTavik::disconnectLogsAndCloses()
{
    PtyPair pty;
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy info(worker.client(), &SerialTopTavik::logInfo);
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    worker.client()->DisconnectFromPort();
    QTRY_COMPARE(connected.count(), 2);
    QCOMPARE(states(connected), (QList<bool> { true, false }));
    QTRY_COMPARE(log.lines(), (QStringList { "Подключение-Tavik...OK", "Отключение-Tavik..." }));
    // The last info message is the close notice.
    QCOMPARE(info.last().at(0).toString(), QStringLiteral("Serial port closed"));
    // A closed port lets the next connect succeed again.
    worker.client()->ConnectToPort(pty.portName(), 57600);
    QTRY_COMPARE(connected.count(), 3);
    QCOMPARE(states(connected).last(), true);
}

void tst_SerialTopTavik::disconnectWhileDisconnected()
{
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy closed(worker.client(), &SerialTopTavik::logInfo);
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    // A disconnect with no port open still emits connectedChanged(false) and writes the disconnect
    // log line.
    worker.client()->DisconnectFromPort();
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(states(connected), QList<bool> { false });
    QTRY_COMPARE(log.lines(), QStringList { "Отключение-Tavik..." });
}

void tst_SerialTopTavik::receivedLinesBecomePackets()
{
    PtyPair pty;
    ClientThread worker;
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    QueuedSpy packets(worker.client(), &SerialTopTavik::rcv_Pack);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    QTRY_COMPARE(connected.count(), 1);
    // Adapter replies, noise and a frame split by the port into two chunks.
    pty.write("\rz\r\aT12345678100\rt70D7");
    // The 50 ms pause lets the first chunk arrive on its own, so the client must keep the
    // unfinished line until the rest arrives.
    QTest::qWait(50);
    pty.write("0102012C000401\rt12\r");
    QTRY_COMPARE(packets.count(), 1);
    // A further wait confirms that no second packet comes from the noise or from the trailing
    // short line.
    QTest::qWait(50);
    QCOMPARE(packets.count(), 1);
    // The arguments are the id, the data length, the data bytes and a text label.
    QCOMPARE(packets.at(0).at(0).toInt(), 0x70D);
    QCOMPARE(packets.at(0).at(1).toInt(), 7);
    QCOMPARE(packets.at(0).at(2).toByteArray(), QByteArray::fromHex("0102012C000401"));
    QCOMPARE(packets.at(0).at(3).toString(), QStringLiteral("Orvel Info"));
}

void tst_SerialTopTavik::receiveByteLogs()
{
    PtyPair pty;
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    QueuedSpy packets(worker.client(), &SerialTopTavik::rcv_Pack);
    // With this setting the log holds both the raw bytes and the packet line, three lines counting
    // the connect line.
    worker.client()->SetLogRxByteEn(2);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    QTRY_COMPARE(connected.count(), 1);
    pty.write("t40D0\r");
    QTRY_COMPARE(packets.count(), 1);
    QTRY_COMPARE(log.lines().size(), 3);
    QTRY_COMPARE(log.lines().at(1), QStringLiteral("RxByte:74 34 30 44 30 0D ( t40D0\r )"));
    QTRY_COMPARE(log.lines().at(2), QStringLiteral("PACK_RX->>>>:74 34 30 44 30 0D ( t40D0\r )"));
}

void tst_SerialTopTavik::setupStringIsLoggedWhenTxLogOn()
{
    PtyPair pty;
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
    // With TX byte logging on, the set-up string itself appears as the log line after the connect
    // line.
    worker.client()->SetLogTxByteEn(1);
    worker.client()->ConnectToPort(pty.portName(), 57600);
    QTRY_COMPARE(connected.count(), 1);
    QTRY_COMPARE(log.lines(), (QStringList { "Подключение-Tavik...OK", QString::fromLatin1(kAdapterSetup) }));
}

QTEST_GUILESS_MAIN(tst_SerialTopTavik)
#include "tst_serialtoptavik.moc"
