/*
 * Runs the orvelctl program end to end through ctl and its variants, mostly against an orvel-sim
 * simulator that SimProcess starts on a port. startSim always adds --trace. After stopping the
 * simulator, the tests read that trace back with SimTrace to check which CAN frames went out, in
 * what order and to which id. The checks cover usage errors and exit codes, standard output versus
 * standard error, settings reads and writes across a simulator restart, firmware updates including
 * refused images and interruption, and the monitor formats. Each test gets a fresh temporary
 * directory for its trace, state and image files.
 */
#include "CtlProcess.h"
#include "ExitCode.h"
#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "SimSettingsStore.h"
#include "SimTrace.h"

#include <QtTest>

using namespace OrvelProtocol;

class tst_Orvelctl : public QObject {
    Q_OBJECT

private slots:
    void init();

    void wrongUsage_data();
    void wrongUsage();
    void helpGoesToStandardOutput();
    void refusedValueSendsNothing();
    void missingPort_data();
    void missingPort();
    void muteSensor();

    void infoAndGetShowTheSensorsValues();
    void setThenSaveSurvivesARestart();
    void sensorIdChangeIsFollowed();

    void imageCommandsWithoutASensor();
    void updateLeavesTheExactImage();
    void updateAsJson();
    void updateRefusesBadImages_data();
    void updateRefusesBadImages();
    void interruptedUpdateStopsAfterTheTransactionInFlight();
    void terminalShowsProgressBarAndColouredMarks();

    void monitorCandumpIsTheSimulatorsStream();
    void monitorCsvCarriesTheHeights();
    void monitorEndsWithSuccessOnCtrlC();

private:
    // Adds --trace so that every test can inspect the frames afterwards; an empty port means the
    // simulator failed, and its standard error is logged to show why.
    QString startSim(QStringList arguments);
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Writes the body with its checksum words appended and returns the file's path, or an empty
    // string if the file cannot be opened or written.
    QString makeImage(const QString& name, const QByteArray& body);

    QScopedPointer<QTemporaryDir> dir_;
    // Shared across tests: a simulator left running by one test is stopped by the next init.
    SimProcess sim_;
};

void tst_Orvelctl::init()
{
    // Stops the simulator before reset deletes the previous directory, which holds its trace and
    // state files.
    sim_.stop();
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
}

QString tst_Orvelctl::startSim(QStringList arguments)
{
    arguments << QStringLiteral("--trace") << path(QStringLiteral("trace.log"));
    const QString port = sim_.start(arguments);
    if (port.isEmpty())
        qWarning("orvel-sim did not start: %s", qPrintable(sim_.stderrText()));
    return port;
}

QString tst_Orvelctl::makeImage(const QString& name, const QByteArray& body)
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(FirmwareImage::withChecksum(body)) < 0)
        return QString();
    return file.fileName();
}

void tst_Orvelctl::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << QStringList() << "no command given";
    QTest::newRow("unknown command") << QStringList({ "--port", "/dev/null", "reboot" }) << "unknown command";
    QTest::newRow("no port") << QStringList({ "get" }) << "needs --port";
    // min-dist accepts 20 to 20000, so 19 is just outside the range.
    QTest::newRow("value out of range") << QStringList({ "--port", "/dev/null", "set", "min-dist", "19" })
                                        << "min-dist wants a whole number from 20 to 20000";
    QTest::newRow("json on save") << QStringList({ "--port", "/dev/null", "save", "--json" }) << "--json goes with";
}

void tst_Orvelctl::wrongUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const CtlRun run = ctl(arguments);
    // Usage errors exit with kUsage and name the reason after an "orvelctl: " prefix. The usage
    // text follows on standard error, and nothing is printed on standard output.
    QVERIFY2(run.exitCode == ExitCode::kUsage, qPrintable(failure(run)));
    QVERIFY2(run.err.startsWith(QStringLiteral("orvelctl: ")) && run.err.contains(reason), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("usage: orvelctl")));
    QVERIFY(run.out.isEmpty());
}

void tst_Orvelctl::helpGoesToStandardOutput()
{
    const CtlRun run = ctl({ QStringLiteral("--help") });
    // Help that is asked for counts as a success and goes to standard output, unlike the usage
    // text printed with an error.
    QCOMPARE(run.exitCode, ExitCode::kSuccess);
    QVERIFY(run.out.startsWith("usage: orvelctl"));
    QVERIFY(run.out.contains("Exit codes:"));
    QVERIFY(run.err.isEmpty());
}

void tst_Orvelctl::refusedValueSendsNothing()
{
    const QString port = startSim({ "--rate", "0", "--baud", "0" });
    QVERIFY(!port.isEmpty());
    // The first pair is fine; the second is not, so neither may go out.
    const CtlRun run = ctl({ "--port", port, "set", "meas-en", "off", "sensitivity", "10" });
    QVERIFY2(run.exitCode == ExitCode::kUsage, qPrintable(failure(run)));
    QVERIFY(sim_.stop());
    // An empty list of tool requests in the trace shows that every pair is checked before the
    // first frame is sent.
    QVERIFY(SimTrace::fromTool(readTrace(path("trace.log"))).isEmpty());
}

void tst_Orvelctl::missingPort_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("json") << true;
}

void tst_Orvelctl::missingPort()
{
    QFETCH(bool, json);
    QStringList arguments { "--port", path("no-such-tty"), "info" };
    if (json)
        arguments << QStringLiteral("--json");
    const CtlRun run = ctl(arguments);
    // A port that cannot be opened exits with kPortError and logs both the connection stage line
    // and the English message naming the port.
    QVERIFY2(run.exitCode == ExitCode::kPortError, qPrintable(failure(run)));
    QVERIFY2(run.err.contains(QStringLiteral("Подключение-Tavik...Ошибка подключения к порту")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("orvelctl: cannot open the port %1: ").arg(path("no-such-tty"))),
        qPrintable(run.err));
    // With --json, standard output still holds one object reporting ok false and the error;
    // without it, standard output stays empty.
    if (json) {
        QCOMPARE(run.outLines().size(), 1);
        QCOMPARE(run.json().value("ok"), QJsonValue(false));
        QVERIFY(run.json().value("error").toString().contains(QStringLiteral("cannot open the port")));
    } else {
        QVERIFY(run.out.isEmpty());
    }
}

void tst_Orvelctl::muteSensor()
{
    // With --mute the request gets no answer; the log shows three resends before the tool gives
    // up, and the exit code is kFailure.
    const QString port = startSim({ "--rate", "0", "--baud", "0", "--mute" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "info", "--json" });
    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    QVERIFY(run.err.contains(QStringLiteral("Повторная отправка (3 из 3)...")));
    QVERIFY(run.err.contains(QStringLiteral("Нет ответа от устройства!")));
    QVERIFY2(run.err.contains(QStringLiteral("orvelctl: firmware revision: no answer from the sensor at address 0")),
        qPrintable(run.err));
    QCOMPARE(run.outLines().size(), 1);
    QCOMPARE(run.json().value("ok"), QJsonValue(false));
    QVERIFY(!run.json().contains(QStringLiteral("diagnostic_ok")));
    // Given up after the first request: the diagnostic is never asked for.
    QVERIFY(sim_.stop());
    const auto requests = SimTrace::fromTool(readTrace(path("trace.log")));
    // One first send plus three resends gives four requests, all for the firmware revision, which
    // is the first step of info.
    QCOMPARE(requests.size(), 4);
    for (const SimTraceFrame& request : requests)
        QCOMPARE(quint8(request.data.at(0)), quint8(kCodeFirmwareRevision));
}

void tst_Orvelctl::infoAndGetShowTheSensorsValues()
{
    SimSettings preset;
    // Revision 3, 100, 7 is shown as Orvel-1M_3.100.7, threshold as min_dist_cm, and txMode 0 as
    // cw.
    preset.firmwareRevision = { { 3, 100, 7 } };
    preset.measurementEnabled = false;
    preset.threshold = 12345;
    preset.txMode = 0;
    preset.sensitivity = 8;
    preset.diagnosticOk = false;
    QString error;
    // The state is saved before the simulator starts, so it comes up with these values through
    // --state.
    QVERIFY2(SimSettingsStore(path("state.json")).save(preset, &error), qPrintable(error));
    const QString port = startSim({ "--rate", "0", "--baud", "0", "--state", path("state.json") });
    QVERIFY(!port.isEmpty());

    const CtlRun info = ctl({ "--port", port, "info" });
    QVERIFY2(info.exitCode == ExitCode::kSuccess, qPrintable(failure(info)));
    // info prints only firmware and diagnostic on standard output; the stage log goes to standard
    // error with a time stamp on each line.
    QCOMPARE(info.outLines(), QStringList({ "firmware     Orvel-1M_3.100.7", "diagnostic   failed" }));
    QVERIFY(info.err.contains(QStringLiteral("Чтение версии ПО... ОК\n")));
    QVERIFY(info.err.contains(QStringLiteral("Чтение результата диагностики... ОК\n")));
    // Log lines carry the time stamp.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Подключение-Tavik\\.\\.\\.OK$"),
        QRegularExpression::MultilineOption)
                .match(info.err)
                .hasMatch());

    const CtlRun get = ctl({ "--port", port, "get", "--json" });
    QVERIFY2(get.exitCode == ExitCode::kSuccess, qPrintable(failure(get)));
    // get --json gives a single line carrying ok alongside every setting.
    QCOMPARE(get.outLines().size(), 1);
    const QJsonObject json = get.json();
    QCOMPARE(json.value("ok"), QJsonValue(true));
    QCOMPARE(json.value("firmware").toString(), QStringLiteral("Orvel-1M_3.100.7"));
    QCOMPARE(json.value("meas_en"), QJsonValue(false));
    QCOMPARE(json.value("min_dist_cm").toInt(), 12345);
    QCOMPARE(json.value("diagnostic_ok"), QJsonValue(false));
    QCOMPARE(json.value("tx_mode").toString(), QStringLiteral("cw"));
    QCOMPARE(json.value("sensitivity").toInt(), 8);
}

void tst_Orvelctl::setThenSaveSurvivesARestart()
{
    QString port = startSim({ "--rate", "0", "--baud", "0", "--state", path("state.json") });
    QVERIFY(!port.isEmpty());
    // A name may appear twice: each pair is sent and echoed in order, so tx-mode is written first
    // as cw and then as fmcw.
    const CtlRun set = ctl({ "--port", port, "set", "meas-en", "off", "min-dist", "20000", "tx-mode", "cw",
        "sensitivity", "1", "tx-mode", "fmcw" });
    QVERIFY2(set.exitCode == ExitCode::kSuccess, qPrintable(failure(set)));
    QCOMPARE(set.outLines(),
        QStringList({ "meas-en off", "min-dist 20000", "tx-mode cw", "sensitivity 1", "tx-mode fmcw" }));
    const CtlRun save = ctl({ "--port", port, "save" });
    QVERIFY2(save.exitCode == ExitCode::kSuccess, qPrintable(failure(save)));
    QCOMPARE(save.outLines(), QStringList({ "saved" }));
    QVERIFY(save.err.contains(QStringLiteral("Сохранение настроек вл Flash... ОК")));
    QVERIFY(sim_.stop());

    // The writes went out in the order given, and nothing else.
    QVector<quint8> codes;
    for (const SimTraceFrame& request : SimTrace::fromTool(readTrace(path("trace.log"))))
        codes << quint8(request.data.at(0));
    // One write code per pair, in argument order: 0x83 meas-en, 0x84 min-dist, 0x85 tx-mode, 0x86
    // sensitivity, then the save.
    QCOMPARE(codes, QVector<quint8>({ 0x83, 0x84, 0x85, 0x86, 0x85, kCodeSave }));

    // A new simulator on the same state file must come back with the saved values.
    port = startSim({ "--rate", "0", "--baud", "0", "--state", path("state.json") });
    QVERIFY(!port.isEmpty());
    const CtlRun get = ctl({ "--port", port, "get" });
    QVERIFY2(get.exitCode == ExitCode::kSuccess, qPrintable(failure(get)));
    const QStringList lines = get.outLines();
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.mid(1, 1) + lines.mid(2, 1) + lines.mid(4, 2),
        QStringList({ "meas-en      off", "min-dist     20000", "tx-mode      fmcw", "sensitivity  1" }));
}

void tst_Orvelctl::sensorIdChangeIsFollowed()
{
    const QString port = startSim({ "--rate", "0", "--baud", "0", "--address", "3" });
    QVERIFY(!port.isEmpty());
    // sensor-id is written to the sensor at address 3; the sensitivity write that follows must
    // already go to address 9.
    const CtlRun set = ctl({ "--port", port, "--address", "3", "set", "sensor-id", "9", "sensitivity", "2" });
    QVERIFY2(set.exitCode == ExitCode::kSuccess, qPrintable(failure(set)));
    const CtlRun info = ctl({ "--port", port, "--address", "9", "info" });
    QVERIFY2(info.exitCode == ExitCode::kSuccess, qPrintable(failure(info)));
    QVERIFY(sim_.stop());
    const auto requests = SimTrace::fromTool(readTrace(path("trace.log")));
    // Four requests: the two writes from set and the two reads from info. The ids 0x230 and 0x290
    // are the ones this run uses for addresses 3 and 9.
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests.at(0).id, 0x230);
    // The first data byte is the write code, 0x81 for sensor-id and 0x86 for sensitivity, followed
    // by the value.
    QCOMPARE(requests.at(0).data, QByteArray::fromHex("81090000000000"));
    QCOMPARE(requests.at(1).id, 0x290);
    QCOMPARE(requests.at(1).data, QByteArray::fromHex("86020000000000"));
    QCOMPARE(requests.at(2).id, 0x290);
}

void tst_Orvelctl::imageCommandsWithoutASensor()
{
    QFile raw(path("body.raw"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(randomBody(1000));
    raw.close();
    // The image subcommands need no --port, and no simulator is running here.
    const CtlRun make = ctl({ "image", "make", path("body.raw"), path("fw.bin") });
    QVERIFY2(make.exitCode == ExitCode::kSuccess, qPrintable(failure(make)));
    QCOMPARE(FirmwareImage::check(readFile(path("fw.bin"))), FirmwareImage::Verdict::Valid);
    // The body is copied unchanged to the front of the image.
    QCOMPARE(readFile(path("fw.bin")).left(1000), readFile(path("body.raw")));
    const CtlRun check = ctl({ "image", "check", path("fw.bin") });
    QVERIFY2(check.exitCode == ExitCode::kSuccess, qPrintable(failure(check)));
    QCOMPARE(check.out, make.out);

    const CtlRun badMake = ctl({ "image", "make", path("fw.bin") + "-missing", path("x.bin") });
    // A missing input to make is treated as a bad image, like a missing file given to check.
    QCOMPARE(badMake.exitCode, ExitCode::kBadImage);
    QByteArray broken = readFile(path("fw.bin"));
    // Flipping the lowest bit of byte 500, inside the 1000-byte body, must break the checksum
    // match.
    broken[500] = char(broken.at(500) ^ 0x01);
    QFile brokenFile(path("broken.bin"));
    QVERIFY(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write(broken);
    brokenFile.close();
    const CtlRun badCheck = ctl({ "image", "check", path("broken.bin") });
    QCOMPARE(badCheck.exitCode, ExitCode::kBadImage);
    QVERIFY2(badCheck.err.contains(QStringLiteral("do not match")), qPrintable(badCheck.err));
    // A failed check reports on standard error only.
    QVERIFY(badCheck.out.isEmpty());
}

void tst_Orvelctl::updateLeavesTheExactImage()
{
    // 1008 bytes: eight full blocks and a short one that ends inside a chunk.
    const QString image = makeImage(QStringLiteral("fw.bin"), randomBody(1000));
    // --image-out makes the simulator write what it flashed, which is compared byte for byte with
    // the image file, checksum words included.
    const QString port
        = startSim({ "--rate", "5", "--baud", "0", "--erase-ms", "300", "--image-out", path("flashed.bin") });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "update", image });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QCOMPARE(readFile(path("flashed.bin")), readFile(image));

    // Stage lines with their marks, in order, on standard error.
    int at = 0;
    for (const char* line :
        { "Проверка данных файла... OK", "Чтение версии ПО... ОК", "Запись ключа для программирования... ОК",
            "Перевод радара в режим программирования... ОК", "Проверка доступа и ID микросхемы FLASH... ОК",
            "Cтирание текущего ПО... ОК", "Программирование... ОК", "Запись флага прошивки..." }) {
        // Searching from the previous match makes the order, not just the presence, of the stage
        // lines part of the check.
        at = run.err.indexOf(QString::fromUtf8(line), at);
        QVERIFY2(at >= 0, line);
    }
    // Progress lines on standard output, rising within each stage, then the result.
    const QStringList lines = run.outLines();
    QCOMPARE(lines.last(), QStringLiteral("firmware updated from %1").arg(image));
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("programming 100%"));
    const QRegularExpression progressLine(QStringLiteral("^(erasing|programming) (\\d+)%$"));
    QString stage;
    int last = -1;
    // Every line except the final result must be a progress line. Within a stage the percentages
    // rise strictly, and a change of stage may only go to programming.
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        const QRegularExpressionMatch match = progressLine.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        if (match.captured(1) != stage) {
            QVERIFY2(stage.isEmpty() || match.captured(1) == QLatin1String("programming"), qPrintable(line));
            stage = match.captured(1);
            last = -1;
        }
        QVERIFY2(match.captured(2).toInt() > last, qPrintable(line));
        last = match.captured(2).toInt();
    }
    QCOMPARE(stage, QStringLiteral("programming"));
}

void tst_Orvelctl::updateAsJson()
{
    const QString image = makeImage(QStringLiteral("fw.bin"), randomBody(240));
    const QString port
        = startSim({ "--rate", "0", "--baud", "0", "--erase-ms", "100", "--image-out", path("flashed.bin") });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "update", image, "--json" });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QCOMPARE(run.outLines().size(), 1);
    const QJsonObject json = run.json();
    QCOMPARE(json.value("ok"), QJsonValue(true));
    QCOMPARE(json.value("image").toString(), image);
    // stage names the last stage reached, so a successful update reports the flag write.
    QCOMPARE(json.value("stage").toString(), QStringLiteral("writing the firmware flag"));
    // The build that flashed the sensor, as the same program names itself.
    const QString version = QString::fromUtf8(ctl({ "--version" }).out).trimmed().section(QLatin1Char(' '), 1);
    QVERIFY(!version.isEmpty());
    // The expected version is the second space-separated word of the --version output.
    QCOMPARE(json.value("tool_version").toString(), version);
    QCOMPARE(readFile(path("flashed.bin")), readFile(image));
}

void tst_Orvelctl::updateRefusesBadImages_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QByteArray badSum = FirmwareImage::withChecksum(QByteArray(120, '\x42'));
    // Changing the first body byte keeps the length valid but breaks the checksum.
    badSum[0] = '\x43';
    QTest::newRow("checksum") << badSum << "Некорректная контрольная сумма файла";
    // 130 is not a multiple of four.
    QTest::newRow("length") << QByteArray(130, '\x42') << "Некорректный файл";
    // Empty content means no file is written, so the path does not exist.
    QTest::newRow("missing") << QByteArray() << "Ошибка! Указанный файл не существует";
}

void tst_Orvelctl::updateRefusesBadImages()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    if (!content.isEmpty()) {
        QFile file(path("fw.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString port = startSim({ "--rate", "0", "--baud", "0" });
    QVERIFY(!port.isEmpty());
    // The image is checked before any frame is sent: exit kBadImage, stage "checking the image" in
    // the JSON, and no tool requests in the trace.
    const CtlRun run = ctl({ "--port", port, "update", path("fw.bin"), "--json" });
    QVERIFY2(run.exitCode == ExitCode::kBadImage, qPrintable(failure(run)));
    QVERIFY2(run.err.contains(QStringLiteral("orvelctl: update failed while checking the image: ") + reason),
        qPrintable(run.err));
    QCOMPARE(run.json().value("ok"), QJsonValue(false));
    QCOMPARE(run.json().value("stage").toString(), QStringLiteral("checking the image"));
    QVERIFY(sim_.stop());
    QVERIFY(SimTrace::fromTool(readTrace(path("trace.log"))).isEmpty());
}

void tst_Orvelctl::interruptedUpdateStopsAfterTheTransactionInFlight()
{
    // At 57600 baud, 12000 bytes take many seconds to program: time enough to interrupt.
    const QString image = makeImage(QStringLiteral("fw.bin"), randomBody(12000));
    const QString port = startSim({ "--rate", "0", "--erase-ms", "100", "--image-out", path("flashed.bin") });
    QVERIFY(!port.isEmpty());
    // The run is stopped during programming; it must end with kFailure and report a percentage
    // below 100.
    const CtlRun run = ctlInterrupted({ "--port", port, "update", image }, "programming 1");
    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    QVERIFY2(run.err.contains(QStringLiteral("ошибка! Обновление прервано")), qPrintable(run.err));
    const QRegularExpression reported(QStringLiteral("orvelctl: update interrupted while programming at (\\d+)%\n"));
    const QRegularExpressionMatch match = reported.match(run.err);
    QVERIFY2(match.hasMatch(), qPrintable(run.err));
    QVERIFY(match.captured(1).toInt() < 100);
    QVERIFY(!run.out.contains("firmware updated"));
    QVERIFY(sim_.stop());
    // The simulator writes no image file for an update that did not finish.
    QVERIFY(!QFile::exists(path("flashed.bin")));

    // Every request that went out was answered, and the last one was not the flag write.
    const QVector<SimTraceFrame> frames = readTrace(path("trace.log"));
    const auto requests = SimTrace::ofKind(frames, kUpdaterRequest);
    // More than 30 updater requests show that the interrupt came well into programming, not at its
    // start.
    QVERIFY(requests.size() > 30);
    QCOMPARE(SimTrace::ofKind(frames, kUpdaterResponse).size(), requests.size());
    QCOMPARE(frames.last().kind(), kUpdaterResponse);
    for (const SimTraceFrame& request : requests)
        QVERIFY(quint8(request.data.at(0)) != kUpdrWriteFlag);
}

void tst_Orvelctl::terminalShowsProgressBarAndColouredMarks()
{
    const QString image = makeImage(QStringLiteral("fw.bin"), randomBody(600));
    const QString port = startSim({ "--rate", "0", "--baud", "0", "--erase-ms", "300" });
    QVERIFY(!port.isEmpty());
    // A pseudo-terminal makes the tool write in its terminal style, with ANSI colours and a
    // redrawn bar, instead of progress lines.
    PtyPair terminal;
    QVERIFY(terminal.isValid());
    const auto [exitCode, screen] = ctlOnTerminal(terminal, { "--port", port, "update", image });
    QCOMPARE(exitCode, ExitCode::kSuccess);
    // ESC[30;42m sets black text on a green background, and ESC[0m resets it after the stage mark.
    QVERIFY2(screen.contains("Чтение версии ПО... \x1b[30;42mОК\x1b[0m"), screen.constData());
    // The bar follows the stage line and is erased before the stage's mark is written.
    QVERIFY2(screen.contains("] 100%\x1b[28D\x1b[K\x1b[30;42mОК\x1b[0m"), screen.constData());
    QVERIFY(screen.contains("firmware updated from"));
    // On a terminal the plain progress lines give way to the bar; ESC[28D moves 28 columns back
    // and ESC[K clears to the end of the line.
    QVERIFY(!screen.contains("programming 100%\n"));
}

void tst_Orvelctl::monitorCandumpIsTheSimulatorsStream()
{
    const QString port = startSim({ "--rate", "20", "--baud", "0" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "monitor", "--format", "candump", "--seconds", "1.5" });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QVERIFY(sim_.stop());

    QVector<SimTraceFrame> printed;
    qint64 lastUs = 0;
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        SimTraceFrame frame;
        QVERIFY2(SimTrace::parseLine(line, &frame), line.constData());
        // Each line must be a candump line on slcan0, and its time stamp must be no earlier than
        // the one before it.
        QVERIFY(line.contains(") slcan0 "));
        QVERIFY(frame.timeUs >= lastUs);
        lastUs = frame.timeUs;
        printed << frame;
    }
    QVERIFY2(printed.size() > 20, qPrintable(failure(run)));
    // What the sensor sent, in the same order, from the first frame on.
    const auto sent = SimTrace::fromTool(readTrace(path("trace.log")), false);
    QVERIFY(sent.size() >= printed.size());
    for (int k = 0; k < printed.size(); ++k) {
        QCOMPARE(printed.at(k).id, sent.at(k).id);
        QCOMPARE(printed.at(k).data, sent.at(k).data);
    }
}

void tst_Orvelctl::monitorCsvCarriesTheHeights()
{
    const QString port = startSim({ "--rate", "20", "--baud", "0" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "monitor", "--format", "csv", "--seconds", "1.5" });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QVERIFY(sim_.stop());

    const QStringList lines = run.outLines();
    // The CSV starts with its header, followed by rows of six fields whose kind is height, object
    // or no-objects.
    QCOMPARE(lines.first(), QStringLiteral("time,kind,id,range_cm,speed,snr"));
    QStringList heights;
    int objects = 0;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(QLatin1Char(','));
        QCOMPARE(fields.size(), 6);
        if (fields.at(1) == QLatin1String("height"))
            heights << fields.at(3);
        else if (fields.at(1) == QLatin1String("object"))
            ++objects;
        else
            QCOMPARE(fields.at(1), QStringLiteral("no-objects"));
    }
    QVERIFY2(heights.size() > 10, qPrintable(failure(run)));
    QVERIFY(objects > 0);
    // The ranges of the sensor's "Orvel Info" frames, big-endian bytes 2 and 3.
    const auto selected = SimTrace::ofKind(readTrace(path("trace.log")), kOrvelInfo);
    QVERIFY(selected.size() >= heights.size());
    for (int k = 0; k < heights.size(); ++k) {
        const QByteArray& data = selected.at(k).data;
        // E.g. bytes 0x01 and 0x2C give 1 * 256 + 44 = 300, which must match the range field of
        // the height row with the same index.
        QCOMPARE(heights.at(k), QString::number(quint8(data.at(2)) * 256 + quint8(data.at(3))));
    }
}

void tst_Orvelctl::monitorEndsWithSuccessOnCtrlC()
{
    const QString port = startSim({ "--rate", "20", "--baud", "0" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctlInterrupted({ "--port", port, "monitor" }, " height ");
    // An interrupt during monitor is a normal end: the exit code is kSuccess, and the disconnect
    // stage is still logged.
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    // The default format is the table, whose header starts the output.
    QVERIFY(run.out.startsWith("time          kind"));
    QVERIFY(run.err.contains(QStringLiteral("Отключение-Tavik...")));
}

QTEST_GUILESS_MAIN(tst_Orvelctl)
#include "tst_orvelctl.moc"
