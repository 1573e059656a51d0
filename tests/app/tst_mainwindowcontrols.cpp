// The main window's controls against the simulator behind a real pseudo-terminal: each action, the
// exact frames the simulator received, and the sensor's answers as the widgets show them.
#include "MainWindow.h"
#include "SimProcess.h"
#include "SimTrace.h"
#include "WindowWidgets.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace {

using Action = std::function<void(MainWindow&)>;

struct WidgetValue {
    QString widget;
    QByteArray property;
    QVariant value;
};

// The sensor's settings at the start of every case; each differs from the form's start values.
const QJsonObject sensorState {
    { "measurementEnabled", true },
    { "threshold", 350 },
    { "txMode", 1 },
    { "sensitivity", 7 },
    { "sensorId", 0 },
    { "diagnosticOk", true },
    { "firmwareRevision", QJsonArray { 2, 3, 4 } },
};

// Returns an action that only clicks the named button; the name is captured by value, so the
// action outlives the caller's string.
Action click(const QString& button)
{
    return [button](MainWindow& window) { widget<QAbstractButton>(window, button)->click(); };
}

// Sets the spin box first so that the button's handler reads the new value when it builds its
// request.
Action setThenClick(const QString& spinBox, int value, const QString& button)
{
    return [=](MainWindow& window) {
        widget<QSpinBox>(window, spinBox)->setValue(value);
        widget<QAbstractButton>(window, button)->click();
    };
}

// Always works on the measurement checkbox, ticking or clearing it before the button sends its
// state.
Action checkThenClick(bool checked, const QString& button)
{
    return [=](MainWindow& window) {
        widget<QCheckBox>(window, "checkBox_MeasEn")->setChecked(checked);
        widget<QAbstractButton>(window, button)->click();
    };
}

// Index 1 sends a zero-padded data byte 01 and index 0 sends 00, as the SetTxMode rows expect.
Action selectModeThenClick(int index)
{
    return [=](MainWindow& window) {
        widget<QComboBox>(window, "comboBox_TxMode")->setCurrentIndex(index);
        widget<QAbstractButton>(window, "pushButton_SetTxMode")->click();
    };
}

// Turns the traced frames kept by SimTrace::fromTool into text such as "200#02000000000000". The
// id is written in uppercase hex, left-padded with zeros to three digits, and the data bytes
// follow in uppercase hex. rightJustified does not truncate, so a four-digit id would stay four
// digits.
QStringList framesFromTool(const QString& tracePath)
{
    QVector<SimTraceFrame> frames;
    SimTrace::read(tracePath, &frames);
    QStringList texts;
    for (const SimTraceFrame& frame : SimTrace::fromTool(frames))
        texts << QString::number(frame.id, 16).toUpper().rightJustified(3, '0') + '#'
                + QString::fromLatin1(frame.data.toHex().toUpper());
    return texts;
}

// An empty log still yields one empty string, so callers can take last() before the first log line
// appears.
QStringList logLines(MainWindow& window)
{
    return widget<QTextEdit>(window, "textEdit_log")->toPlainText().split('\n');
}

// Success marks in the log. A mark lands on the log's last line, which is not always its request's.
int acknowledgedRequests(MainWindow& window)
{
    // Counts every mark in the whole log, so the total is compared with the number of requests and
    // not matched line by line.
    return widget<QTextEdit>(window, "textEdit_log")->toPlainText().count(QStringLiteral("ОК"));
}

// Reads the combo box item by item, in its order, so callers can check both the order and any
// repeats.
QStringList listedPorts(MainWindow& window)
{
    auto* ports = widget<QComboBox>(window, "comboBox_com_list");
    QStringList names;
    for (int i = 0; i < ports->count(); ++i)
        names << ports->itemText(i);
    return names;
}

// Succeeds only if the file opens and every byte is written. The file closes when it goes out of
// scope, before the simulator or the window reads it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Lets QTest carry these types through QVariant, so addColumn and QFETCH accept the action and the
// expected widget values.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(QList<WidgetValue>)

class tst_MainWindowControls : public QObject {
    Q_OBJECT

private:
    // Starts the simulator with `state`, picks its port from the scanned list and connects.
    static void connectToSimulator(
        MainWindow& window, SimProcess& sim, const QTemporaryDir& dir, const QJsonObject& state, QStringList extra = {})
    {
        // The state file sits in the case's temporary directory, so each case starts the simulator
        // from its own settings.
        const QString statePath = dir.filePath("state.json");
        QVERIFY(writeFile(statePath, QJsonDocument(state).toJson()));
        // An empty port name means the simulator did not come up, and its stderr goes into the
        // failure message. Any extra arguments are appended after the common ones.
        const QString port = sim.start(
            QStringList { "--rate", "0", "--baud", "0", "--state", statePath, "--trace", dir.filePath("trace.log") }
            + extra);
        QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));

        // The scan runs after the simulator is up, so the list can contain its port.
        widget<QPushButton>(window, "pushButton_com_scan")->click();
        auto* ports = widget<QComboBox>(window, "comboBox_com_list");
        const int index = ports->findText(port);
        QVERIFY2(index >= 0, "the scan does not list the running simulator");
        ports->setCurrentIndex(index);
        widget<QToolButton>(window, "toolButton_connect")->click();
        // QVERIFY failures above return only from this helper, so every caller checks
        // QTest::currentTestFailed() before it goes on. Here the helper waits up to ten seconds
        // for the connection line.
        QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last().endsWith(QStringLiteral(": Подключение-Tavik...OK")), 10000);
    }

private slots:
    void controls_data();
    void controls();
    void portScanListsRunningSimulatorOnce();
    void firmwareUpdateButton();
    void closingDuringUpdateStopsQuietly();
};

// Each row gives a starting sensor state, an action, the exact frames the simulator must receive
// in order, and the widget properties that must end up showing the answers.
void tst_MainWindowControls::controls_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QList<WidgetValue>>("shown");

    // Copies the common state and overrides one key, so a row differs from the other rows in
    // exactly one setting.
    auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject state = sensorState;
        state.insert(QLatin1String(key), value);
        return state;
    };
    // An empty list makes controls() skip the widget checks, for rows whose request only writes to
    // the sensor.
    const QList<WidgetValue> nothing;

    QTest::newRow("pushButton_GetFmwrRevision")
        << sensorState << click("pushButton_GetFmwrRevision") << QStringList { "200#02000000000000" }
        << QList<WidgetValue> { { "label_FirmwareRevision", "text", "Orvel-1M_2.3.4" } };
    QTest::newRow("pushButton_SetMeasEn checked")
        << with("measurementEnabled", false) << checkThenClick(true, "pushButton_SetMeasEn")
        << QStringList { "200#83010000000000" } << nothing;
    QTest::newRow("pushButton_SetMeasEn unchecked") << sensorState << checkThenClick(false, "pushButton_SetMeasEn")
                                                    << QStringList { "200#83000000000000" } << nothing;
    QTest::newRow("pushButton_GetMeasEn")
        << sensorState << click("pushButton_GetMeasEn") << QStringList { "200#03000000000000" }
        << QList<WidgetValue> { { "checkBox_MeasEn", "checked", true } };
    // 1000 is 0x03E8, which the frame carries low byte first as E803.
    QTest::newRow("pushButton_SetMinDist")
        << sensorState << setThenClick("SpinBox_MinDist", 1000, "pushButton_SetMinDist")
        << QStringList { "200#84E80300000000" } << nothing;
    // 20000 is 0x4E20, which travels as 204E, again low byte first.
    QTest::newRow("pushButton_SetMinDist at most")
        << sensorState << setThenClick("SpinBox_MinDist", 20000, "pushButton_SetMinDist")
        << QStringList { "200#84204E00000000" } << nothing;
    QTest::newRow("pushButton_GetMinDist")
        << sensorState << click("pushButton_GetMinDist") << QStringList { "200#04000000000000" }
        << QList<WidgetValue> { { "SpinBox_MinDist", "value", 350 } };
    // The sensor reports 10, but the expected spin box value is 20. With 30000 in the next row, it
    // is 20000, so out-of-range answers are expected to be shown at the nearest bound.
    QTest::newRow("pushButton_GetMinDist below the range")
        << with("threshold", 10) << click("pushButton_GetMinDist") << QStringList { "200#04000000000000" }
        << QList<WidgetValue> { { "SpinBox_MinDist", "value", 20 } };
    QTest::newRow("pushButton_GetMinDist above the range")
        << with("threshold", 30000) << click("pushButton_GetMinDist") << QStringList { "200#04000000000000" }
        << QList<WidgetValue> { { "SpinBox_MinDist", "value", 20000 } };
    QTest::newRow("pushButton_SetSensorId")
        << sensorState << setThenClick("spinBox_SensorID", 10, "pushButton_SetSensorId")
        << QStringList { "200#810A0000000000" } << nothing;
    QTest::newRow("pushButton_Diagnostics")
        << sensorState << click("pushButton_Diagnostics") << QStringList { "200#7E000000000000" }
        << QList<WidgetValue> { { "checkBox_ResultDiag", "checked", true } };
    QTest::newRow("pushButton_SetTxMode FMCW")
        << with("txMode", 0) << selectModeThenClick(1) << QStringList { "200#85010000000000" } << nothing;
    QTest::newRow("pushButton_SetTxMode CW")
        << sensorState << selectModeThenClick(0) << QStringList { "200#85000000000000" } << nothing;
    QTest::newRow("pushButton_GetTxMode")
        << sensorState << click("pushButton_GetTxMode") << QStringList { "200#05000000000000" }
        << QList<WidgetValue> { { "comboBox_TxMode", "currentIndex", 1 } };
    QTest::newRow("pushButton_SetSensitivity")
        << sensorState << setThenClick("spinBox_Sensitivity", 9, "pushButton_SetSensitivity")
        << QStringList { "200#86090000000000" } << nothing;
    QTest::newRow("pushButton_GetSensitivity")
        << sensorState << click("pushButton_GetSensitivity") << QStringList { "200#06000000000000" }
        << QList<WidgetValue> { { "spinBox_Sensitivity", "value", 7 } };
    // An answer of 12 is expected to be shown as 9, the top of the sensitivity range.
    QTest::newRow("pushButton_GetSensitivity above the range")
        << with("sensitivity", 12) << click("pushButton_GetSensitivity") << QStringList { "200#06000000000000" }
        << QList<WidgetValue> { { "spinBox_Sensitivity", "value", 9 } };
    // The answer byte is signed: 255 arrives as -1.
    QTest::newRow("pushButton_GetSensitivity below the range")
        << with("sensitivity", 255) << click("pushButton_GetSensitivity") << QStringList { "200#06000000000000" }
        << QList<WidgetValue> { { "spinBox_Sensitivity", "value", 1 } };
    QTest::newRow("pushButton_SaveSettings")
        << sensorState << click("pushButton_SaveSettings") << QStringList { "200#FF010000000000" } << nothing;
    // One click is expected to send six requests in this fixed order and to fill every widget from
    // the answers.
    QTest::newRow("pushButton_GetAllSettings")
        << sensorState << click("pushButton_GetAllSettings")
        << QStringList { "200#02000000000000", "200#03000000000000", "200#04000000000000", "200#7E000000000000",
               "200#05000000000000", "200#06000000000000" }
        << QList<WidgetValue> { { "label_FirmwareRevision", "text", "Orvel-1M_2.3.4" },
               { "checkBox_MeasEn", "checked", true }, { "SpinBox_MinDist", "value", 350 },
               { "checkBox_ResultDiag", "checked", true }, { "comboBox_TxMode", "currentIndex", 1 },
               { "spinBox_Sensitivity", "value", 7 } };
    // Requests go to the address chosen in the connection panel, with no button of its own.
    QTest::newRow("spinBox_SensorIDReq") << with("sensorId", 5)
                                         << setThenClick("spinBox_SensorIDReq", 5, "pushButton_GetSensitivity")
                                         << QStringList { "250#06000000000000" }
                                         << QList<WidgetValue> { { "spinBox_Sensitivity", "value", 7 } };
    // A new identifier written into the sensor goes to its old address; requests follow it only
    // once the operator changes the address of the connection panel.
    QTest::newRow("pushButton_SetSensorId, then spinBox_SensorIDReq")
        << sensorState << Action([](MainWindow& window) {
               setThenClick("spinBox_SensorID", 3, "pushButton_SetSensorId")(window);
               setThenClick("spinBox_SensorIDReq", 3, "pushButton_GetTxMode")(window);
           })
        << QStringList { "200#81030000000000", "230#05000000000000" }
        << QList<WidgetValue> { { "spinBox_SensorID", "value", 3 }, { "comboBox_TxMode", "currentIndex", 1 } };
}

// Runs one row: connect, act, wait for the frames, then the widgets, then the acknowledgements.
void tst_MainWindowControls::controls()
{
    QFETCH(QJsonObject, state);
    QFETCH(Action, action);
    QFETCH(QStringList, frames);
    QFETCH(QList<WidgetValue>, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimProcess sim;
    MainWindow window;
    connectToSimulator(window, sim, dir, state);
    // The connection helper cannot end this test on its own failure, so this check stops the case.
    if (QTest::currentTestFailed())
        return;
    const QString trace = dir.filePath("trace.log");
    // Nothing may have been sent by the tool before the action, so every frame that follows
    // belongs to it.
    QCOMPARE(framesFromTool(trace), QStringList());

    action(window);

    // Waits until the whole expected sequence has arrived, since frames can lag behind the click.
    QTRY_COMPARE_WITH_TIMEOUT(framesFromTool(trace), frames, 10000);
    // Each property gets its own wait, because answers can reach the widgets one at a time.
    for (const WidgetValue& value : shown)
        QTRY_COMPARE_WITH_TIMEOUT(widget<QWidget>(window, value.widget)->property(value.property), value.value, 5000);
    // Every request answered, and nothing sent after them.
    QTRY_VERIFY2_WITH_TIMEOUT(
        acknowledgedRequests(window) == frames.size(), qPrintable(logLines(window).join('\n')), 10000);
    // Compared once more after every acknowledgement, so a frame sent late or a repeated request
    // fails the case.
    QCOMPARE(framesFromTool(trace), frames);
    QVERIFY(sim.stop());
}

// Checks both the list built when the window is constructed and the list after repeated scans.
void tst_MainWindowControls::portScanListsRunningSimulatorOnce()
{
    SimProcess sim;
    const QString port = sim.start({ "--rate", "0", "--baud", "0" });
    QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));
    MainWindow window;
    // The window is built after the simulator starts and before any click, so its first list must
    // already contain the port.
    QVERIFY(listedPorts(window).contains(port));

    auto* scan = widget<QPushButton>(window, "pushButton_com_scan");
    scan->click();
    // The second scan catches a list that grows with each scan instead of being rebuilt.
    scan->click();
    // Other simulators may come and go meanwhile; the system's ports come first, ours once after them.
    QStringList listed = listedPorts(window);
    QStringList system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system << info.portName();
    // The system ports must open the list in the same order as QSerialPortInfo reports them.
    QCOMPARE(listed.mid(0, system.size()), system);
    QCOMPARE(listed.count(port), 1);
    QVERIFY(listed.indexOf(port) >= system.size());
    // removeDuplicates returns how many entries it dropped, so zero means no name appears twice
    // anywhere in the list.
    QCOMPARE(listed.removeDuplicates(), 0);
    QVERIFY(sim.stop());
}

// Programs a small image through the update button and compares what the simulator wrote with the
// file's bytes.
void tst_MainWindowControls::firmwareUpdateButton()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Twelve bytes: "abcd" and its two checksum words.
    const QByteArray image = QByteArray("abcd") + QByteArray::fromHex("5121114341E0BE21");
    const QString imagePath = dir.filePath("orvel.bin");
    QVERIFY(writeFile(imagePath, image));
    const QString written = dir.filePath("programmed.bin");
    SimProcess sim;
    MainWindow window;
    // The simulator is asked to finish erasing after 50 ms and to save what it is programmed with
    // into the file named by written.
    connectToSimulator(window, sim, dir, sensorState, { "--erase-ms", "50", "--image-out", written });
    if (QTest::currentTestFailed())
        return;

    widget<QLineEdit>(window, "lineEdit_FileName")->setText(imagePath);
    widget<QPushButton>(window, "pushButton_StartFmwrUpdater")->click();

    // Waits for the result line, up to a minute for the whole update.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last().contains(QStringLiteral(": Результат: ")), 60000);
    const QStringList lines = logLines(window);
    QVERIFY(lines.last().endsWith(QStringLiteral(": Результат: ПО обновлено. Версию ПО прочитайте заново, когда "
                                                 "датчик перезапустится")));
    // The last four log lines are checked from the end backwards, so they must come in this order
    // with nothing between them.
    QVERIFY(lines.at(lines.size() - 2).contains(QStringLiteral(": Время выполнения ")));
    QVERIFY(lines.at(lines.size() - 3).endsWith(QStringLiteral(": Обновление ПО завершено")));
    QVERIFY2(lines.at(lines.size() - 4).endsWith(QStringLiteral(": Запись флага прошивки...")),
        qPrintable(lines.join('\n')));
    QCOMPARE(widget<QProgressBar>(window, "progressBar_StausUpdater")->value(), 100);
    QFile programmed(written);
    QVERIFY(programmed.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows that the whole image, including its last eight bytes, reached
    // the simulator.
    QCOMPARE(programmed.readAll(), image);
    QVERIFY(sim.stop());
}

namespace {
// Lives at file scope because a Qt message handler is a plain function pointer and cannot capture
// state.
QStringList capturedWarnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Keeps warnings and anything more severe, and ignores debug and info messages.
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings << message;
}
}

// The operator closes the window while the sensor erases its flash for ever: the update stops, the
// port is released and nothing complains.
void tst_MainWindowControls::closingDuringUpdateStopsQuietly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString imagePath = dir.filePath("orvel.bin");
    QVERIFY(writeFile(imagePath, QByteArray("abcd") + QByteArray::fromHex("5121114341E0BE21")));
    SimProcess sim;
    QString port;
    {
        // The window lives only in this block, so closing it means destroying it at the closing
        // brace.
        MainWindow window;
        connectToSimulator(window, sim, dir, sensorState, { "--erase-never" });
        if (QTest::currentTestFailed())
            return;
        // The port name is saved before the window goes away, so the port can be reopened
        // afterwards.
        port = sim.portName();
        widget<QLineEdit>(window, "lineEdit_FileName")->setText(imagePath);
        widget<QPushButton>(window, "pushButton_StartFmwrUpdater")->click();
        // Waits until the update has reached the erase step, which this simulator never finishes.
        QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last().contains(QStringLiteral(": Cтирание текущего ПО... ")), 20000);
        capturedWarnings.clear();
        // Installed last, so only messages from destroying the window during the erase are
        // captured.
        qInstallMessageHandler(captureWarnings);
    }
    // Passing null restores Qt's default handler before the result is checked.
    qInstallMessageHandler(nullptr);
    QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join(QLatin1Char('\n'))));

    // The simulator's port can be opened again only once the window's side has closed it.
    QSerialPort again(port);
    // Opening the port succeeds only if the window's side released it when the window was
    // destroyed.
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
    again.close();
    QVERIFY(sim.stop());
}

// Generates main() for this class; the .moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(tst_MainWindowControls)
#include "tst_mainwindowcontrols.moc"
