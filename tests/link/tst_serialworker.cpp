/*
 * Tests SerialWorker against a pseudo-terminal pair. PtyPair supplies a port name for openPort and
 * a peer end that the test can read, write and close. Each test makes its own PtyPair and
 * SerialWorker and attaches QSignalSpy objects to the worker's log and counter signals before the
 * call under test. It then checks the return codes, the exact log texts and the byte counts. The
 * error cases run onPortError directly, so each QSerialPort error can be tried without a real
 * device fault.
 */
#include "PtyPair.h"
#include "SerialWorker.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Only the name and baud rate are filled in; every other PortSettings field keeps its default. The
// second open in openTwiceWarnsAndKeepsSettings passes 9600 here to prove a repeated open applies
// nothing.
PortSettings settingsFor(const QString& name, int baudRate = 57600)
{
    PortSettings settings;
    settings.name = name;
    settings.baudRate = baudRate;
    return settings;
}

// Each log signal carries its message as the first argument, so this collects those texts in the
// order they were emitted. An empty spy gives an empty list.
QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}
}

class tst_SerialWorker : public QObject {
    Q_OBJECT
private slots:
    void openSucceedsOnPseudoTerminal();
    void openTwiceWarnsAndKeepsSettings();
    void openMissingPortReportsNameAndReason();
    void writeOnClosedPortFails();
    void emptyWriteCountsAsSuccess();
    void bytesFlowBothWays();
    void vanishedPeerIsReportedWithoutCrash();
    void closeOnClosedPortStillReports();
    void portErrorsAreLogged_data();
    void portErrorsAreLogged();
};

void tst_SerialWorker::openSucceedsOnPseudoTerminal()
{
    PtyPair pty;
    // A system without pseudo-terminals fails here with a clear cause rather than later inside
    // openPort.
    QVERIFY(pty.isValid());
    SerialWorker worker;
    QSignalSpy info(&worker, &SerialWorker::logInfo);
    QSignalSpy errors(&worker, &SerialWorker::logError);
    // openPort returns 0 on success; the failure cases below return other codes.
    QCOMPARE(worker.openPort(settingsFor(pty.portName())), 0);
    QVERIFY(worker.isOpen());
    QCOMPARE(texts(info), QStringList { "Serial port opened" });
    // A pseudo-terminal has no DTR line: raising it is reported as a port error, nothing else.
    for (const QString& error : texts(errors))
        QCOMPARE(error, QStringLiteral("Serial port error: UnsupportedOperationError"));
}

void tst_SerialWorker::openTwiceWarnsAndKeepsSettings()
{
    PtyPair pty;
    SerialWorker worker;
    QCOMPARE(worker.openPort(settingsFor(pty.portName(), 57600)), 0);
    QSignalSpy warnings(&worker, &SerialWorker::logWarning);
    // A second open on an already open port returns 11 and warns once. It leaves the open port as
    // it is: the check below still reads 57600, not the 9600 asked for here.
    QCOMPARE(worker.openPort(settingsFor(pty.portName(), 9600)), 11);
    QCOMPARE(texts(warnings), QStringList { "Serial port is already opened" });
    QVERIFY(worker.isOpen());
    // This relies on the worker owning its QSerialPort as a child object; if it did not, findChild
    // would return null and the dereference would crash.
    QCOMPARE(worker.findChild<QSerialPort*>()->baudRate(), 57600);
}

void tst_SerialWorker::openMissingPortReportsNameAndReason()
{
    SerialWorker worker;
    QSignalSpy errors(&worker, &SerialWorker::logError);
    // A path that does not exist returns 12. The message names the port as QSerialPort reports it,
    // without the directory, so "/dev/orvel-no-such-port" appears as "(orvel-no-such-port)".
    QCOMPARE(worker.openPort(settingsFor("/dev/orvel-no-such-port")), 12);
    QVERIFY(!worker.isOpen());
    const QString prefix = QStringLiteral("Serial port (orvel-no-such-port) open error: ");
    // filter keeps only messages that contain the prefix, so any other error the open emits does
    // not affect the count.
    const QStringList messages = texts(errors).filter(prefix);
    QCOMPARE(messages.size(), 1);
    const QString message = messages.first();
    QVERIFY2(message.size() > prefix.size(), "the system's reason follows the name");
}

void tst_SerialWorker::writeOnClosedPortFails()
{
    SerialWorker worker;
    QSignalSpy errors(&worker, &SerialWorker::logError);
    QSignalSpy txCount(&worker, &SerialWorker::increaseTxCount);
    // Writing with no open port returns -1 and logs two errors: first the port's own write error,
    // then a summary that carries the return code and the raw data, including the CR. No transmit
    // count is emitted.
    QCOMPARE(worker.sendData("t2007\r"), -1);
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.at(0).at(0).toString().startsWith("Serial port write error: "));
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Error (-1) occur while sending data: t2007\r"));
    QCOMPARE(txCount.count(), 0);
}

void tst_SerialWorker::emptyWriteCountsAsSuccess()
{
    PtyPair pty;
    SerialWorker worker;
    QCOMPARE(worker.openPort(settingsFor(pty.portName())), 0);
    QSignalSpy info(&worker, &SerialWorker::logInfo);
    QSignalSpy txCount(&worker, &SerialWorker::increaseTxCount);
    // An empty write returns 0 and still reports a transmit count of 0 and an info line, so
    // callers see it as a completed send.
    QCOMPARE(worker.sendData(QByteArray()), 0);
    QCOMPARE(txCount.count(), 1);
    QCOMPARE(txCount.at(0).at(0).toInt(), 0);
    QCOMPARE(texts(info), QStringList { "0 bytes of data successfully send" });
}

void tst_SerialWorker::bytesFlowBothWays()
{
    PtyPair pty;
    SerialWorker worker;
    QCOMPARE(worker.openPort(settingsFor(pty.portName())), 0);
    QSignalSpy rx(&worker, &SerialWorker::logRx);
    QSignalSpy rxCount(&worker, &SerialWorker::increaseRxCount);

    // sendData returns as soon as the bytes are queued; they reach the peer only once the event
    // loop runs.
    QCOMPARE(worker.sendData("C\rS8\rO\r"), 0);
    QByteArray written;
    // QTRY_VERIFY re-evaluates the whole expression while spinning the event loop, so the +=
    // collects bytes that arrive across several retries.
    QTRY_VERIFY((written += pty.read(0)).size() >= 7); // the port writes from the event loop
    QCOMPARE(written, QByteArray("C\rS8\rO\r"));

    pty.write("t40D0\r");
    QByteArray received;
    int counted = 0;
    // One write at the peer can arrive as several readyRead chunks. The loop gathers them until
    // all 6 bytes are in, or until a 2 s wait ends with no emission. Clearing the spy after each
    // pass stops a chunk from being added twice.
    while (received.size() < 6 && rx.wait(2000)) {
        for (const auto& args : rx)
            received += args.at(0).toByteArray();
        rx.clear();
    }
    // Whatever the chunking, the sum of the receive counts must equal the bytes received, 6 here.
    for (const auto& args : rxCount)
        counted += args.at(0).toInt();
    QCOMPARE(received, QByteArray("t40D0\r"));
    QCOMPARE(counted, 6);
}

void tst_SerialWorker::vanishedPeerIsReportedWithoutCrash()
{
    PtyPair pty;
    SerialWorker worker;
    QCOMPARE(worker.openPort(settingsFor(pty.portName())), 0);
    QSignalSpy errors(&worker, &SerialWorker::logError);
    // Closing the peer end makes the port fail under the worker; the error arrives asynchronously,
    // hence the wait.
    pty.closeMaster();
    QVERIFY(errors.wait(2000));
    QVERIFY2(texts(errors).join('\n').contains("Serial port error: "), qPrintable(texts(errors).join('\n')));
    QVERIFY2(!worker.isOpen(), "a port whose peer is gone must close, not report the same error forever");
    // The worker is still usable: closing and writing report, nothing crashes.
    worker.closePort();
    QCOMPARE(worker.sendData("t2007\r"), -1);
}

void tst_SerialWorker::closeOnClosedPortStillReports()
{
    SerialWorker worker;
    QSignalSpy closed(&worker, &SerialWorker::serialPortClosed);
    QSignalSpy info(&worker, &SerialWorker::logInfo);
    // closePort with no open port still emits serialPortClosed once and logs the close, so
    // listeners always get the signal.
    worker.closePort();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(texts(info), QStringList { "Serial port closed" });
}

void tst_SerialWorker::portErrorsAreLogged_data()
{
    // Columns: the QSerialPort::SerialPortError value as an int, the logError texts expected in
    // order, and whether the error must close the port.
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closesPort");

    QTest::newRow("no error is ignored") << 0 << QStringList() << false;
    // An error that closes the port logs two lines, the close notice first and then the generic
    // error line.
    QTest::newRow("resource error: device gone, port closed")
        << 9 << QStringList { "Serial port ResourceError. Serial port closed", "Serial port error: ResourceError" }
        << true;
    QTest::newRow("read error: device gone, port closed")
        << 8 << QStringList { "Serial port ReadError. Serial port closed", "Serial port error: ReadError" } << true;
    QTest::newRow("write error keeps the port open") << 7 << QStringList { "Serial port error: WriteError" } << false;
    QTest::newRow("permission error closes the port")
        << 2
        << QStringList { "Serial port PermissionError. Serial port closed", "Serial port error: PermissionError" }
        << true;
    QTest::newRow("last named error") << 13 << QStringList { "Serial port error: NotOpenError" } << false;
    // A value with no name in the worker's table is printed as its number.
    QTest::newRow("unnamed error shows its number") << 14 << QStringList { "Serial port error: 14" } << false;
}

void tst_SerialWorker::portErrorsAreLogged()
{
    QFETCH(int, error);
    QFETCH(QStringList, messages);
    QFETCH(bool, closesPort);

    PtyPair pty;
    SerialWorker worker;
    QCOMPARE(worker.openPort(settingsFor(pty.portName())), 0);
    QSignalSpy errors(&worker, &SerialWorker::logError);
    QSignalSpy connectedChanged(&worker, &SerialWorker::connectedChanged);
    // invokeMethod finds onPortError by name, so it must stay invokable through the meta-object
    // system. DirectConnection runs it synchronously, so the checks below see its effects at once.
    QVERIFY(QMetaObject::invokeMethod(&worker, "onPortError", Qt::DirectConnection,
        Q_ARG(QSerialPort::SerialPortError, QSerialPort::SerialPortError(error))));
    QCOMPARE(texts(errors), messages);
    QCOMPARE(worker.isOpen(), !closesPort);
    // Closing emits connectedChanged(false) exactly once; an error that keeps the port open emits
    // nothing.
    QCOMPARE(connectedChanged.count(), closesPort ? 1 : 0);
    if (closesPort)
        QCOMPARE(connectedChanged.at(0).at(0).toBool(), false);
}

QTEST_GUILESS_MAIN(tst_SerialWorker)
#include "tst_serialworker.moc"
