/*
 * Checks the fixed output formats of CliOutput: aligned name-value text and JSON objects for
 * sensor settings, CSV and table rows for telemetry, and candump lines for CAN frames. Settings
 * tests build SensorReadings in which only the fields that are set count, so an unset field is
 * left out of every format. Telemetry and candump tests are data-driven around one microsecond
 * time stamp. The candump lines are read back through SimTrace::parseLine, so the writer and the
 * parser must agree.
 */
#include "CanPacket.h"
#include "CliOutput.h"
#include "SimTrace.h"

#include <QtTest>

namespace {
// Sets every field so that all six settings lines appear; txMode 0 is printed as cw, and the
// negative sensitivity checks that signed values pass through unchanged.
SensorReadings fullReadings()
{
    SensorReadings r;
    r.firmware = QStringLiteral("Orvel-1M_1.2.-128");
    r.measEn = false;
    r.minDistCm = 16777215;
    r.diagnosticOk = false;
    r.txMode = 0;
    r.sensitivity = -1;
    return r;
}

// Microseconds since the epoch; CSV and candump print it as seconds with six decimals,
// 1700000000.123456, and the table shows it as local time from 1700000000123 ms.
constexpr qint64 kTimeUs = 1700000000123456;
}

class tst_CliOutput : public QObject {
    Q_OBJECT

private slots:
    void settingsInTheSensorsOrder();
    void infoShowsFirmwareAndDiagnosticOnly();
    void absentValuesAreLeftOut();
    void settingsAsJson();
    void telemetryRows_data();
    void telemetryRows();
    void candumpLines_data();
    void candumpLines();
};

void tst_CliOutput::settingsInTheSensorsOrder()
{
    // Each name is padded to 13 columns before its value, e.g. "sensitivity" (11 letters) plus two
    // spaces; false prints as off for meas-en and as failed for diagnostic.
    QCOMPARE(CliOutput::settingsText(fullReadings(), CliOutput::Fields::All),
        QStringLiteral("firmware     Orvel-1M_1.2.-128\n"
                       "meas-en      off\n"
                       "min-dist     16777215\n"
                       "diagnostic   failed\n"
                       "tx-mode      cw\n"
                       "sensitivity  -1\n"));
}

void tst_CliOutput::infoShowsFirmwareAndDiagnosticOnly()
{
    SensorReadings r = fullReadings();
    r.diagnosticOk = true;
    QCOMPARE(CliOutput::settingsText(r, CliOutput::Fields::Info),
        QStringLiteral("firmware     Orvel-1M_1.2.-128\ndiagnostic   ok\n"));
    const QJsonObject json = CliOutput::settingsJson(r, CliOutput::Fields::Info);
    // QJsonObject::keys() is sorted, so this also proves that Info adds no keys beyond these two.
    QCOMPARE(json.keys(), QStringList({ "diagnostic_ok", "firmware" }));
}

void tst_CliOutput::absentValuesAreLeftOut()
{
    SensorReadings r;
    r.measEn = true;
    r.txMode = 1;
    QCOMPARE(
        CliOutput::settingsText(r, CliOutput::Fields::All), QStringLiteral("meas-en      on\ntx-mode      fmcw\n"));
    // Readings with nothing set give an empty string, not a lone newline.
    QCOMPARE(CliOutput::settingsText(SensorReadings(), CliOutput::Fields::All), QString());
}

void tst_CliOutput::settingsAsJson()
{
    const QByteArray line = CliOutput::jsonLine(CliOutput::settingsJson(fullReadings(), CliOutput::Fields::All));
    QVERIFY(line.endsWith('\n'));
    // Exactly one newline, at the end, so the object is written compactly on a single line that
    // line-based readers can split on.
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json.value("firmware").toString(), QStringLiteral("Orvel-1M_1.2.-128"));
    QCOMPARE(json.value("meas_en"), QJsonValue(false));
    QCOMPARE(json.value("min_dist_cm").toInt(), 16777215);
    QCOMPARE(json.value("diagnostic_ok"), QJsonValue(false));
    QCOMPARE(json.value("tx_mode").toString(), QStringLiteral("cw"));
    QCOMPARE(json.value("sensitivity").toInt(), -1);
}

void tst_CliOutput::telemetryRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hasValues");
    QTest::addColumn<int>("id");
    QTest::addColumn<float>("range");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("snr");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("tableTail");

    QTest::newRow("height") << "height" << true << 3 << 300.0f << 51.2f << 17.0f
                            << "1700000000.123456,height,3,300,51.20,17"
                            << "  height       3      300   51.20   17";
    QTest::newRow("object moving away") << "object" << true << 255 << 65535.0f << -51.15f << 255.0f
                                        << "1700000000.123456,object,255,65535,-51.15,255"
                                        << "  object     255    65535  -51.15  255";
    QTest::newRow("smallest speed step") << "object" << true << 0 << 0.0f << -0.05f << 0.0f
                                         << "1700000000.123456,object,0,0,-0.05,0"
                                         << "  object       0        0   -0.05    0";
    // With hasValues false the numbers are ignored: CSV leaves the four value fields empty and the
    // table prints dashes in their columns.
    QTest::newRow("measurement without objects")
        << "no-objects" << false << 0 << 0.0f << 0.0f << 0.0f << "1700000000.123456,no-objects,,,,"
        << "  no-objects   -        -       -    -";
}

void tst_CliOutput::telemetryRows()
{
    QFETCH(QString, kind);
    QFETCH(bool, hasValues);
    QFETCH(int, id);
    QFETCH(float, range);
    QFETCH(float, speed);
    QFETCH(float, snr);
    QFETCH(QString, csv);
    QFETCH(QString, tableTail);
    const CliOutput::TelemetryRow row { kind, hasValues, id, range, speed, snr };

    QCOMPARE(QString::fromUtf8(CliOutput::csvRow(kTimeUs, row)), csv + QLatin1Char('\n'));
    // Every row, the empty one included, has as many commas as the header, so CSV readers always
    // see six columns.
    QCOMPARE(CliOutput::csvRow(kTimeUs, row).count(','), CliOutput::csvHeader().count(QLatin1Char(',')));

    // Built in the test with the local time zone from milliseconds, which is how the table row
    // must render the stamp.
    const QString time = QDateTime::fromMSecsSinceEpoch(kTimeUs / 1000).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString table = CliOutput::tableRow(kTimeUs, row);
    QCOMPARE(table, time + tableTail + QLatin1Char('\n'));
    // Columns line up with the header.
    QCOMPARE(table.size(), CliOutput::tableHeader().size());
}

void tst_CliOutput::candumpLines_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("configuration request") << 0x210 << QByteArray::fromHex("02000000000000")
                                           << QByteArray("(1700000000.123456) slcan0 210#02000000000000\n");
    // Ids are printed as three upper-case hex digits, zero-padded (0x0A gives 00A), and data as
    // upper-case hex; empty data leaves nothing after '#'.
    QTest::newRow("short id padded") << 0x0A << QByteArray::fromHex("ff")
                                     << QByteArray("(1700000000.123456) slcan0 00A#FF\n");
    QTest::newRow("no data") << 0x70B << QByteArray() << QByteArray("(1700000000.123456) slcan0 70B#\n");
}

void tst_CliOutput::candumpLines()
{
    QFETCH(int, id);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, line);
    const QByteArray written = CliOutput::candumpLine(kTimeUs, CanPacket { id, data.size(), data });
    QCOMPARE(written, line);
    SimTraceFrame frame;
    // trimmed() drops the trailing newline before parsing; the parse must recover exactly the
    // time, id and bytes that were written.
    QVERIFY(SimTrace::parseLine(written.trimmed(), &frame));
    QCOMPARE(frame.timeUs, kTimeUs);
    QCOMPARE(frame.id, id);
    QCOMPARE(frame.data, data);
}

QTEST_GUILESS_MAIN(tst_CliOutput)
#include "tst_clioutput.moc"
