/*
 * Runs the client against the sensor simulator behind SimLink and checks three things for each
 * operation: the lines it logs, the values its signals carry, and the exact request frames the
 * simulator recorded. ReceivedValues turns the signals into comparable text. readAllSettings
 * starts a full read and waits for that read's last log line. frameText renders a recorded frame
 * in the id#hex form the expected strings use. Each test builds a fresh link, checks isReady
 * before touching the client, and connects its recorder before sending so that no answer is
 * missed.
 */
#include "SimLink.h"

#include "QueuedSpy.h"
#include <QtTest>

namespace {
// The value signals of the client as "name=value", in arrival order.
class ReceivedValues : public QObject {
public:
    // Connects one lambda per signal, and each lambda appends in arrival order, so the list can be
    // compared against an ordered expectation. Only these seven signals are recorded; any other
    // signal the client emits is ignored.
    explicit ReceivedValues(SerialTopTavik* c)
    {
        connect(c, &SerialTopTavik::rcv_FirmwareRevision, this, [this](QString v) { add("revision", v); });
        connect(c, &SerialTopTavik::rcv_StateMeasEn, this, [this](bool v) { add("measEn", v ? "on" : "off"); });
        connect(c, &SerialTopTavik::rcv_ThlDistance, this, [this](int v) { add("threshold", QString::number(v)); });
        connect(c, &SerialTopTavik::rcv_ResultDiagnostic, this, [this](bool v) { add("diag", v ? "ok" : "bad"); });
        connect(c, &SerialTopTavik::rcv_TxMode, this, [this](int v) { add("txMode", QString::number(v)); });
        connect(c, &SerialTopTavik::rcv_Sensitivity, this, [this](int v) { add("sensitivity", QString::number(v)); });
        connect(c, &SerialTopTavik::rcv_RadarIdentificator, this, [this](int v) { add("id", QString::number(v)); });
    }
    // Grows for the life of the recorder. Tests compare it through QTRY_COMPARE, which retries, so
    // values that arrive after the awaited log line still count.
    QStringList values;

private:
    void add(const QString& name, const QString& value) { values << name + '=' + value; }
};

// The log lines of one full read, in request order. readAllSettings waits for the last of them,
// and getAllSettings compares the whole list, so any change to the order or count of reads must be
// mirrored here.
const QStringList kAllSettingsLog {
    "Чтение версии ПО... [ОК]",
    "Чтение признака разрешения измерения... [ОК]",
    "Чтение порога миниммальной дальности... [ОК]",
    "Чтение результата диагностики... [ОК]",
    "Чтение режима излучения... [ОК]",
    "Чтение уровня чувствительности... [ОК]",
};

// Pads the id to three hex digits and appends the data as lower-case hex. For example, id 0x200
// with data 86 ff and five zero bytes gives 200#86ff0000000000, and id 0x10 would give 010#.
QString frameText(const SimTraceFrame& frame)
{
    return QStringLiteral("%1#%2").arg(frame.id, 3, 16, QChar('0')).arg(QString::fromLatin1(frame.data.toHex()));
}

// Returns false when the final line of kAllSettingsLog does not appear in time; the earlier lines
// are not checked here.
bool readAllSettings(SimLink& link)
{
    link.client()->getALlSettings();
    return link.log().waitForLine(kAllSettingsLog.last());
}
}

class tst_Configuration : public QObject {
    Q_OBJECT
private slots:
    void getAllSettings();
    void requests_data();
    void requests();
    void savedSettingsSurviveARestart();
    void testCommandSendsTheProgrammingKey();
};

void tst_Configuration::getAllSettings()
{
    SimLink link({ "--baud", "0", "--rate", "0" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    ReceivedValues received(link.client());
    QVERIFY(readAllSettings(link));
    // mid(1) skips the log's first line, which is not part of the read.
    QCOMPARE(link.log().lines().mid(1), kAllSettingsLog);
    // No identifier read is in this sequence, so no id= entry is expected. Nothing is set first,
    // so these are the values the simulator starts with.
    QTRY_COMPARE(received.values,
        (QStringList { "revision=Orvel-1M_1.2.0", "measEn=on", "threshold=50", "diag=ok", "txMode=1", "sensitivity=5" }));
}

void tst_Configuration::requests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("answer");

    // Each row gives the client method, its int argument, the single expected frame, the log line
    // that marks completion, and the decoded answer, which is empty when none is decoded.
    // Threshold 1000 is 0x0003E8, so it goes out as e8 03 00 after the code byte. 0x12345678 keeps
    // 78 56 34, which is read back as 0x345678 = 3430008. Sensitivity goes out as ff in both of
    // its rows, and the answer byte reads back signed as -1.
    QTest::newRow("sensitivity 300 is capped at 255") << "setSensitivity" << 300 << "200#86ff0000000000"
                                                      << "Запись уровня чувствительности... [ОК]" << "sensitivity=-1";
    QTest::newRow("sensitivity -1 goes out as its low byte") << "setSensitivity" << -1 << "200#86ff0000000000"
                                                             << "Запись уровня чувствительности... [ОК]"
                                                             << "sensitivity=-1";
    QTest::newRow("threshold 1000 little-endian") << "setThresholdDistLow" << 1000 << "200#84e80300000000"
                                                  << "Запись порога миниммальной дальности... [ОК]"
                                                  << "threshold=1000";
    QTest::newRow("threshold keeps 24 bits") << "setThresholdDistLow" << 0x12345678 << "200#84785634000000"
                                             << "Запись порога миниммальной дальности... [ОК]"
                                             << "threshold=3430008";
    QTest::newRow("tx mode 2 is sent as 1") << "setTxMode" << 2 << "200#85010000000000"
                                            << "Запись режима излучения... [ОК]" << "txMode=1";
    QTest::newRow("measurement off") << "setStateMeasEn" << 0 << "200#83000000000000"
                                     << "Запись признака разрешения измерения... [ОК]" << "measEn=off";
    // 26 is 0x1A, and its low four bits, 0xA, give 10 both in the frame and in the answer.
    QTest::newRow("sensor id 26 keeps the low 4 bits") << "setSensorId" << 26 << "200#810a0000000000"
                                                       << "Запись идентификатора... [ОК]" << "id=10";
    QTest::newRow("save") << "saveSettings" << 0 << "200#ff010000000000" << "Сохранение настроек вл Flash... [ОК]"
                          << "";
    // The address lands in bits 4-7 of the identifier: 19 & 0x0F = 3 gives 0x200 + 0x30 = 0x230,
    // and 17 gives 0x210.
    QTest::newRow("address 19 gives identifier 0x230") << "addressedRead" << 19 << "230#05000000000000"
                                                       << "Чтение режима излучения... [ОК]" << "txMode=1";
    QTest::newRow("address 17 gives identifier 0x210") << "addressedRead" << 17 << "210#05000000000000"
                                                       << "Чтение режима излучения... [ОК]" << "txMode=1";
}

void tst_Configuration::requests()
{
    QFETCH(QString, operation);
    QFETCH(int, argument);
    QFETCH(QString, frame);
    QFETCH(QString, logLine);
    QFETCH(QString, answer);

    // For addressed reads the simulator is started with the low four bits of the argument as its
    // address, so it matches the identifier the client derives from the same number. Every other
    // row uses address 0.
    const bool addressed = operation == "addressedRead";
    SimLink link({ "--baud", "0", "--rate", "0", "--address", QString::number(addressed ? argument & 0x0F : 0) });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    ReceivedValues received(link.client());
    SerialTopTavik* client = link.client();
    if (addressed) {
        // CheckSensorId must not send a frame of its own: the single request expected below is the
        // tx-mode read, carrying the identifier derived from the address.
        client->CheckSensorId(argument);
        client->getTxMode();
    } else if (operation == "saveSettings") {
        client->saveSettings();
    } else if (operation == "setStateMeasEn") {
        // setStateMeasEn takes a bool, so it cannot go through the int invocation below.
        client->setStateMeasEn(argument != 0);
    } else {
        // Calls the method by name with one int argument. This needs the method to be a slot or
        // invokable; otherwise invokeMethod returns false and the row fails.
        QVERIFY(QMetaObject::invokeMethod(client, operation.toLatin1().constData(), Q_ARG(int, argument)));
    }
    QVERIFY(link.log().waitForLine(logLine));
    // saveSettings has no decoded answer, so only its log line and its frame are checked.
    if (!answer.isEmpty())
        QTRY_COMPARE(received.values, QStringList { answer });
    const auto requests = link.requests();
    // Exactly one request per operation is expected, so a resend or an extra read would fail here.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(frameText(requests.first()), frame);
}

void tst_Configuration::savedSettingsSurviveARestart()
{
    // Both simulator runs are given the same state file, and that file is what carries the saved
    // settings across the restart.
    QTemporaryDir stateDir;
    const QStringList sensor { "--baud", "0", "--rate", "0", "--state", stateDir.filePath("sensor.json") };
    {
        SimLink link(sensor);
        QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
        link.client()->setSensitivity(7);
        link.client()->setThresholdDistLow(1000);
        link.client()->setTxMode(0);
        link.client()->setStateMeasEn(false);
        link.client()->saveSettings();
        QVERIFY(link.log().waitForLine("Сохранение настроек вл Flash... [ОК]"));
        link.client()->setSensitivity(3); // not saved: lost with the restart
        // Waiting for this write makes sure the unsaved value reached the simulator before it
        // stops, so its absence after the restart shows it was not persisted.
        QVERIFY(link.log().waitForLine("Запись уровня чувствительности... [ОК]"));
    }
    SimLink restarted(sensor);
    QVERIFY2(restarted.isReady(), qPrintable(restarted.sim().stderrText()));
    ReceivedValues received(restarted.client());
    QVERIFY(readAllSettings(restarted));
    // Every value set before saveSettings comes back, and sensitivity is 7, not the unsaved 3.
    QTRY_COMPARE(received.values,
        (QStringList { "revision=Orvel-1M_1.2.0", "measEn=off", "threshold=1000", "diag=ok", "txMode=0", "sensitivity=7" }));
}

void tst_Configuration::testCommandSendsTheProgrammingKey()
{
    SimLink link({ "--baud", "0", "--rate", "0" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    // Records rcv_Pack with its arguments; the argument at index 3 is the packet's name string.
    QueuedSpy packets(link.client(), &SerialTopTavik::rcv_Pack);
    link.client()->testCMD();
    QTRY_COMPARE(packets.count(), 1);
    QCOMPARE(packets.first().at(3).toString(), QStringLiteral("Updater Responce"));
    // The key write logs only its message, with no result mark after it.
    QCOMPARE(link.log().lines().mid(1), QStringList { "Запись ключа для программирования... " });
    const auto requests = link.requests();
    QCOMPARE(requests.size(), 1);
    // The one request the key write sends is the fixed frame with id 0x100 and five data bytes.
    QCOMPARE(frameText(requests.first()), QStringLiteral("100#a55ac33c96"));
}

QTEST_GUILESS_MAIN(tst_Configuration)
#include "tst_configuration.moc"
