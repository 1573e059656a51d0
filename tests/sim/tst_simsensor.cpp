/*
 * Checks how the simulated sensor keeps its settings. Write requests and a save request go through
 * SimSensor::answer, and the tests compare the raw answer bytes. A new SimSensor built from what
 * loaded() reads back from the JSON file plays the restarted sensor. The rest of the file feeds
 * SimSettingsStore::load broken or partial files and checks what it reports and what it leaves
 * behind. All files sit in the fixture's temporary directory, and each test uses its own file
 * name.
 */
#include "OrvelProtocol.h"
#include "SimSensor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace OrvelProtocol;

class tst_SimSensor : public QObject {
    Q_OBJECT
private slots:
    void savedSettingsSurviveUnsavedDoNot();
    void identifierWriteMovesAddress();
    void newFirmwareKeptWithoutSavingSettings();
    void failedSaveIsRefused();
    void brokenStateFile_data();
    void brokenStateFile();
    void missingKeysKeepDefaults();

private:
    QTemporaryDir dir_;
};

namespace {
// Builds a configuration request: the code byte, three parameter bytes, then zeros. The result
// takes the first kConfigDlc bytes of a seven-byte array.
QByteArray request(quint8 code, quint8 p0 = 0, quint8 p1 = 0, quint8 p2 = 0)
{
    const char bytes[] = { char(code), char(p0), char(p1), char(p2), 0, 0, 0 };
    return QByteArray(bytes, kConfigDlc);
}

// Reads the file starting from default settings. A failed load only prints the error as a warning
// and returns the settings as load left them.
SimSettings loaded(const QString& path)
{
    SimSettings settings;
    QString error;
    if (!SimSettingsStore(path).load(SimSettings(), &settings, &error))
        qWarning("%s", qPrintable(error));
    return settings;
}

// Truncates and rewrites the file. A failing QVERIFY here returns only from this helper, so the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}
}

void tst_SimSensor::savedSettingsSurviveUnsavedDoNot()
{
    const QString path = dir_.filePath("saved.json");
    SimReport report;
    {
        SimSensor sensor(SimSettings(), SimSettingsStore(path), &report);
        // Threshold 1000 is sent as the little-endian bytes E8 03 00, which the restarted sensor
        // must give back as 84 E8 03 00.
        sensor.answer(request(kCodeThreshold | kAnswerFlag, 0xE8, 0x03, 0x00));
        sensor.answer(request(kCodeSensitivity | kAnswerFlag, 0xFF));
        // The second answer byte 01 means the save was written; failedSaveIsRefused expects 00
        // when the store cannot write.
        QCOMPARE(sensor.answer(request(kCodeSave, 0x01)), QByteArray::fromHex("FF010000"));
        // Changed after the save: lost with the restart.
        sensor.answer(request(kCodeMeasEnable | kAnswerFlag, 0));
        sensor.answer(request(kCodeTxMode | kAnswerFlag, 0));
    }
    // Starts from the file alone. Threshold and sensitivity come back as saved, while measurement
    // enable and transmit mode read 01 again rather than the unsaved 0.
    SimSensor restarted(loaded(path), SimSettingsStore(path), &report);
    QCOMPARE(restarted.answer(request(kCodeThreshold)), QByteArray::fromHex("84E80300"));
    QCOMPARE(restarted.answer(request(kCodeSensitivity)), QByteArray::fromHex("86FF0000"));
    QCOMPARE(restarted.answer(request(kCodeMeasEnable)), QByteArray::fromHex("83010000"));
    QCOMPARE(restarted.answer(request(kCodeTxMode)), QByteArray::fromHex("85010000"));
    QCOMPARE(report.violationCount(), 0);
}

void tst_SimSensor::identifierWriteMovesAddress()
{
    SimReport report;
    SimSensor sensor(SimSettings(), SimSettingsStore(), &report);
    QCOMPARE(sensor.address(), 0);
    // The tool sends the value AND 0x0F; a sensor sees only the low bits anyway.
    QCOMPARE(sensor.answer(request(kCodeSensorId | kAnswerFlag, 0x1A)), QByteArray::fromHex("8100000A"));
    QCOMPARE(sensor.address(), 10);
    QCOMPARE(sensor.savedSettings().sensorId, quint8(0));
}

void tst_SimSensor::newFirmwareKeptWithoutSavingSettings()
{
    const QString path = dir_.filePath("firmware.json");
    SimReport report;
    SimSensor sensor(SimSettings(), SimSettingsStore(path), &report);
    sensor.answer(request(kCodeThreshold | kAnswerFlag, 0x10, 0x27, 0x00)); // not saved
    const QByteArray before = sensor.answer(request(kCodeFirmwareRevision));
    sensor.raiseFirmwareRevision();
    const QByteArray after = sensor.answer(request(kCodeFirmwareRevision));
    // Raising the revision changes only the fourth answer byte, by one; the quint8 cast keeps the
    // comparison valid if that byte wraps from FF to 00.
    QCOMPARE(after.left(3), before.left(3));
    QCOMPARE(quint8(after.at(3)), quint8(before.at(3) + 1));

    // The file already holds the raised revision without any save request. The unsaved threshold
    // of 10000 (bytes 10 27 00) must not be there: the file's threshold has to equal the default.
    const SimSettings flash = loaded(path);
    QCOMPARE(flash.firmwareRevision, sensor.settings().firmwareRevision);
    QCOMPARE(flash.threshold, SimSettings().threshold);
}

void tst_SimSensor::failedSaveIsRefused()
{
    SimReport report;
    // The store's directory does not exist, so the save cannot be written. The answer carries 00,
    // and exactly one notice must name the path.
    SimSensor sensor(SimSettings(), SimSettingsStore(dir_.filePath("no-such-dir/state.json")), &report);
    QCOMPARE(sensor.answer(request(kCodeSave, 0x01)), QByteArray::fromHex("FF000000"));
    const QStringList notices = report.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains("no-such-dir"), qPrintable(notices.first()));
}

void tst_SimSensor::brokenStateFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mentioned");
    // The expected text is empty for unparsable JSON, and every string contains the empty string,
    // so only the path has to appear in the error.
    QTest::newRow("not JSON") << QByteArray("{ threshold: 5") << QString();
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]") << QString("not a JSON object");
    QTest::newRow("flag as number") << QByteArray(R"({"measurementEnabled": 1})") << QString("measurementEnabled");
    // 16777216 is 2^24, one past the largest value that three threshold bytes can carry.
    QTest::newRow("threshold beyond 24 bits") << QByteArray(R"({"threshold": 16777216})") << QString("threshold");
    QTest::newRow("negative sensitivity") << QByteArray(R"({"sensitivity": -1})") << QString("sensitivity");
    // An address of 16 needs a fifth bit, but a sensor keeps only four.
    QTest::newRow("address 16") << QByteArray(R"({"sensorId": 16})") << QString("sensorId");
    QTest::newRow("fractional mode") << QByteArray(R"({"txMode": 0.5})") << QString("txMode");
    QTest::newRow("revision of two parts")
        << QByteArray(R"({"firmwareRevision": [1, 2]})") << QString("firmwareRevision");
}

void tst_SimSensor::brokenStateFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, mentioned);
    const QString path = dir_.filePath("broken.json");
    writeFile(path, content);
    SimSettings settings;
    // Starting from a non-default threshold proves that load resets the output to the defaults it
    // was given on failure, rather than leaving it untouched.
    settings.threshold = 1234;
    QString error;
    QVERIFY(!SimSettingsStore(path).load(SimSettings(), &settings, &error));
    QVERIFY2(error.contains(path) && error.contains(mentioned), qPrintable(error));
    QCOMPARE(settings, SimSettings()); // the defaults, nothing half-read
}

void tst_SimSensor::missingKeysKeepDefaults()
{
    const QString path = dir_.filePath("partial.json");
    writeFile(path, R"({"sensitivity": 7})");
    // The sensorId of 9 shows that keys missing from the file take the defaults passed to load,
    // not the struct's own.
    SimSettings defaults;
    defaults.sensorId = 9;
    SimSettings settings;
    QString error;
    QVERIFY2(SimSettingsStore(path).load(defaults, &settings, &error), qPrintable(error));
    QCOMPARE(settings.sensitivity, quint8(7));
    QCOMPARE(settings.sensorId, quint8(9));
}

QTEST_GUILESS_MAIN(tst_SimSensor)
#include "tst_simsensor.moc"
