/*
 * Checks the candump-style trace: formatLine turns a time in microseconds and a frame into
 * "(seconds.micros) slcan0 ID#DATA", and open and write put such lines in a file. The rows pin
 * six-digit microseconds, three-digit upper-case identifiers and upper-case data, including an
 * empty payload.
 */
#include "CandumpTrace.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_CandumpTrace : public QObject {
    Q_OBJECT
private slots:
    void formatLine_data();
    void formatLine();
    void writesFile();
    void unwritablePath();
};

void tst_CandumpTrace::formatLine_data()
{
    QTest::addColumn<qint64>("timeUs");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("line");
    // 1700000000123456 us splits into 1700000000 seconds and 123456 microseconds; 0x210 is written
    // as 210 and the seven data bytes as 14 hex digits.
    QTest::newRow("request") << qint64(1700000000123456) << 0x210 << QByteArray::fromHex("02000000000000")
                             << QByteArray("(1700000000.123456) slcan0 210#02000000000000\n");
    QTest::newRow("microseconds padded") << qint64(1700000000000007) << 0x4F0 << QByteArray::fromHex("82010200")
                                         << QByteArray("(1700000000.000007) slcan0 4F0#82010200\n");
    QTest::newRow("upper-case digits") << qint64(1000000) << 0x70d << QByteArray::fromHex("abcdef")
                                       << QByteArray("(1.000000) slcan0 70D#ABCDEF\n");
    QTest::newRow("no data") << qint64(0) << 0x40D << QByteArray() << QByteArray("(0.000000) slcan0 40D#\n");
    QTest::newRow("small identifier padded")
        << qint64(5) << 0x5 << QByteArray::fromHex("01") << QByteArray("(0.000005) slcan0 005#01\n");
}

void tst_CandumpTrace::formatLine()
{
    QFETCH(qint64, timeUs);
    QFETCH(int, id);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, line);
    // The frame is identifier, length taken from the data's size, and data, so the "no data" row
    // writes a zero-length frame.
    QCOMPARE(CandumpTrace::formatLine(timeUs, { id, data.size(), data }), line);
}

void tst_CandumpTrace::writesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.log");
    CandumpTrace trace;
    QString error;
    QVERIFY2(trace.open(path, &error), qPrintable(error));
    trace.write(1700000000000001, { 0x200, 7, QByteArray::fromHex("02000000000000") });
    trace.write(1700000000002001, { 0x400, 4, QByteArray::fromHex("82010200") });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Readable while the trace is still open, as a running simulator leaves it.
    QCOMPARE(file.readAll(),
        QByteArray("(1700000000.000001) slcan0 200#02000000000000\n(1700000000.002001) slcan0 400#82010200\n"));
}

void tst_CandumpTrace::unwritablePath()
{
    CandumpTrace trace;
    QString error;
    // A directory that does not exist makes open fail, and the error text has to name the path.
    QVERIFY(!trace.open("/nonexistent-dir/trace.log", &error));
    QVERIFY2(error.contains("/nonexistent-dir/trace.log"), qPrintable(error));
    trace.write(0, { 0x200, 0, QByteArray() }); // harmless
}

QTEST_GUILESS_MAIN(tst_CandumpTrace)
#include "tst_candumptrace.moc"
