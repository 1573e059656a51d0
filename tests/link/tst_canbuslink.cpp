// The CAN bus link against the simulator program on Qt's virtual CAN bus: the same protocol core as
// on the serial adapter, frames straight on the bus.
#include "CanBusLink.h"
#include "CanBusName.h"
#include "FrameLinkFactory.h"
#include "LogEntryRecorder.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SimProcess.h"
#include "SlcanCodec.h"
#include "SystemClock.h"
#include "TestImage.h"
#include "VirtualCanBus.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// Lets FrameLink::Kind be a QTest data column read with QFETCH; ByteLog is declared so QSignalSpy
// can hold it and value<FrameLink::ByteLog>() can read it back.
Q_DECLARE_METATYPE(FrameLink::Kind)
Q_DECLARE_METATYPE(FrameLink::ByteLog)

namespace {
// These are compared verbatim with the recorder's lines: kConnected opens a session,
// kConnectFailed is the only line of a failed open, kDisconnecting ends a session, and kTxModeRead
// is written by the readTxMode request.
const QString kConnected = QStringLiteral("Подключение-Tavik...OK");
const QString kConnectFailed = QStringLiteral("Подключение-Tavik...Ошибка подключения к порту");
const QString kDisconnecting = QStringLiteral("Отключение-Tavik...");
const QString kTxModeRead = QStringLiteral("Чтение режима излучения... ");

// The protocol core on the test's thread, and what it said.
class Core : public QObject {
public:
    // Each signal is appended rather than overwritten, so a test can compare whole sequences such
    // as connectedChanged true then false; progress keeps only the latest percentage.
    Core()
        : client(SystemClock::instance())
    {
        client.init();
        connect(&client, &SensorClient::logError, this, [this](const QString& text) { errors << text; });
        connect(&client, &SensorClient::connectedChanged, this, [this](bool on) { connected << on; });
        connect(&client, &SensorClient::requestEnded, this, [this](const RequestResult& r) { results << r; });
        connect(&client, &SensorClient::updateFinished, this, [this](const UpdateResult& r) { updates << r; });
        connect(&client, &SensorClient::updateProgress, this, [this](int percent) { progress = percent; });
    }

    // Clears connected first so only this attempt is seen, and returns true only when
    // connectedChanged(true) was the single signal emitted before connectToPort returned, since no
    // event loop runs between the call and the check.
    bool connectTo(const QString& bus)
    {
        connected.clear();
        client.connectToPort(bus, 57600);
        return connected == QList<bool> { true };
    }

    SensorClient client;
    // Declared after client, and members are built in declaration order, so the client already
    // exists when the recorder is given its address.
    LogEntryRecorder log { &client };
    QStringList errors;
    QList<bool> connected;
    QList<RequestResult> results;
    QList<UpdateResult> updates;
    int progress = -1;
};

// The expected log line for a lost link and, below, the matching logError text, both formatted
// with the bus name as passed to connectTo.
QString lost(const QString& bus)
{
    return QStringLiteral("{Связь с портом %1 потеряна}").arg(bus);
}

QString disconnected(const QString& bus)
{
    return QStringLiteral("the CAN interface %1 was disconnected").arg(bus);
}

void addStopRows()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("simulator stopped") << int(SIGTERM);
    QTest::newRow("simulator killed") << int(SIGKILL);
}

// Only a signal other than SIGTERM is first sent by kill to the simulator's process id, so the
// SIGKILL row ends it abruptly before sim.stop() runs.
void stop(SimProcess& sim, int signal)
{
    if (signal != SIGTERM)
        ::kill(pid_t(sim.pid()), signal);
    sim.stop();
}

// The bytes of a byte log line: the hexadecimal pairs between its prefix and the text.
QByteArray bytesOf(const QString& line)
{
    // section(':', 1) keeps everything after the first colon and section('(', 0, 0) everything
    // before the first parenthesis; fromHex skips characters that are not hex digits, so "prefix:
    // 7430 (text)" gives the bytes 0x74 0x30.
    return QByteArray::fromHex(line.section(':', 1).section('(', 0, 0).toLatin1());
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns the path only when the file opened and every byte was written, otherwise an empty
    // string, which callers check with isEmpty.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class tst_CanBusLink : public QObject {
    Q_OBJECT
private slots:
    void portNames_data();
    void portNames();
    void openFailures_data();
    void openFailures();
    void framesShowInTheAdaptersTextForm();
    void lossDuringRequest_data();
    void lossDuringRequest();
    void lossDuringUpdateThenTheImageGoesThrough();
    void errorFramesAndBusOff();
    void textFormIsReadAsTheAdaptersLines();
};

// The serial rows cover colons inside device paths, a drive letter and names missing one half; the
// CAN rows show that the plugin ends at the first colon and the interface keeps the rest, colons
// and slashes included.
void tst_CanBusLink::portNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FrameLink::Kind>("kind");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("interface");
    const auto serial = FrameLink::Kind::SerialAdapter;
    const auto can = FrameLink::Kind::CanBus;
    QTest::newRow("serial path") << "/dev/ttyUSB0" << serial << "" << "";
    QTest::newRow("serial path with a colon") << "/dev/serial/by-id/usb-FTDI:A1" << serial << "" << "";
    QTest::newRow("windows port") << "COM3" << serial << "" << "";
    QTest::newRow("windows drive") << "C:\\ports\\com3" << serial << "" << "";
    QTest::newRow("no plugin") << ":can0" << serial << "" << "";
    QTest::newRow("no interface") << "socketcan:" << serial << "" << "";
    QTest::newRow("empty") << "" << serial << "" << "";
    QTest::newRow("socketcan") << "socketcan:can0" << can << "socketcan" << "can0";
    QTest::newRow("peak usb") << "peakcan:usb0" << can << "peakcan" << "usb0";
    QTest::newRow("virtual bus on a TCP port") << "virtualcan:tcp://127.0.0.1:35470/can0" << can << "virtualcan"
                                               << "tcp://127.0.0.1:35470/can0";
}

void tst_CanBusLink::portNames()
{
    QFETCH(QString, name);
    QFETCH(FrameLink::Kind, kind);
    QFETCH(QString, plugin);
    QFETCH(QString, interface);
    QCOMPARE(FrameLinkFactory::kindOf(name), kind);
    QScopedPointer<FrameLink> link(FrameLinkFactory::create(name, nullptr));
    QCOMPARE(link->kind(), kind);
    // parse yields a value only for CAN names, and toString must rebuild exactly the original
    // name, so the split loses nothing.
    const std::optional<CanBusName> parsed = CanBusName::parse(name);
    QCOMPARE(parsed.has_value(), kind == FrameLink::Kind::CanBus);
    if (parsed) {
        QCOMPARE(parsed->plugin, plugin);
        QCOMPARE(parsed->interface, interface);
        QCOMPARE(parsed->toString(), name);
    }
}

// Each error is a prefix of the last logged error; whatever follows comes from Qt's plugin or the
// system and can differ between machines.
void tst_CanBusLink::openFailures_data()
{
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing plugin") << "nosuchplugin:can0"
                                    << "no CAN plugin \"nosuchplugin\" is installed; there are: ";
    QTest::newRow("missing virtual channel") << "virtualcan:can7"
                                             << "cannot open the CAN interface virtualcan:can7: Invalid interface 'can7'.";
    // Nothing answers at a documentation address: the virtual bus would wait for ever.
    QTest::newRow("unreachable virtual bus")
        << "virtualcan:tcp://192.0.2.1:35468/can0"
        << "cannot open the CAN interface virtualcan:tcp://192.0.2.1:35468/can0: no connection within 3 s";
    // Here without CAN sockets or without the interface: the system's reason either way.
    QTest::newRow("missing socketcan interface") << "socketcan:orvelnone9"
                                                 << "cannot open the CAN interface socketcan:orvelnone9: ";
}

void tst_CanBusLink::openFailures()
{
    QFETCH(QString, bus);
    QFETCH(QString, error);
    Core core;
    QVERIFY(!core.connectTo(bus));
    QCOMPARE(core.connected, QList<bool> { false });
    QCOMPARE(core.log.lines(), QStringList { kConnectFailed });
    QVERIFY2(!core.errors.isEmpty() && core.errors.last().startsWith(error), qPrintable(core.errors.join('\n')));
    // When the expected prefix ends in ": ", the actual message must be longer, so a reason really
    // follows the colon.
    QVERIFY(core.errors.last().size() > error.size() || !error.endsWith(QLatin1String(": ")));
}

// start returns the bus name the simulator uses, so a mismatch fails the test before the core
// connects.
void tst_CanBusLink::framesShowInTheAdaptersTextForm()
{
    const QString bus = VirtualCanBus::freshName();
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "50" }), bus);
    Core core;
    // Turns byte logging on, so the recorder receives the TxByte, RxByte and PACK_RX lines
    // examined after the disconnect.
    core.client.setByteLogs(true, true);
    QVector<CanPacket> received;
    connect(&core.client, &SensorClient::frameReceived, this, [&received](const CanPacket& frame) { received << frame; });
    QVERIFY2(core.connectTo(bus), qPrintable(core.errors.join('\n')));
    core.client.request(SensorRequests::readTxMode(0));
    QTRY_COMPARE(core.results.size(), 1);
    QVERIFY(core.results.first().acknowledged());
    QTRY_VERIFY(received.size() > 20);
    core.client.disconnectFromPort();

    const QStringList lines = core.log.lines();
    QCOMPARE(lines.first(), kConnected);
    QCOMPARE(lines.last(), kDisconnecting);
    // The request as the serial adapter would have carried it, and its answer among what came.
    const CanPacket request = SensorRequests::readTxMode(0).frame;
    // The frame is turned into the serial adapter's text with SlcanCodec::buildFrame, so this
    // passes only if the CAN link logs the same TxByte line the adapter would.
    QVERIFY(lines.contains(SlcanCodec::byteLog("TxByte: ", SlcanCodec::buildFrame(request.id, request.dlc, request.data))));
    const CanPacket answer = core.results.first().answer;
    // The answer's line carries the request's success mark, as on the serial adapter.
    QVERIFY(lines.contains(
        SlcanCodec::byteLog("PACK_RX->>>>:", SlcanCodec::buildFrame(answer.id, answer.dlc, answer.data)) + "[ОК]"));
    // A received chunk is one delivery of the bus: the lines that follow it, end to end.
    int chunks = 0;
    int framesLogged = 0;
    // Each RxByte line is followed by one PACK_RX line per frame of that delivery, and joining
    // their bytes must rebuild the RxByte line: two frames whose text is A and B give an RxByte
    // line of A followed by B.
    for (int k = 0; k < lines.size(); ++k) {
        if (!lines.at(k).startsWith("RxByte:"))
            continue;
        ++chunks;
        QByteArray joined;
        for (int next = k + 1; next < lines.size() && lines.at(next).startsWith("PACK_RX->>>>:"); ++next) {
            joined += bytesOf(lines.at(next));
            ++framesLogged;
        }
        QCOMPARE(lines.at(k), SlcanCodec::byteLog("RxByte:", joined));
    }
    QVERIFY(chunks > 0);
    // The count of PACK_RX lines that follow RxByte lines must equal the frames the client
    // reported, so no frame is logged outside a delivery.
    QCOMPARE(framesLogged, received.size());
}

void tst_CanBusLink::lossDuringRequest_data()
{
    addStopRows();
}

// The request must still be open when the simulator stops, since its expected outcome is Cancelled
// rather than an answer; the first run has --mute and the restart does not.
void tst_CanBusLink::lossDuringRequest()
{
    QFETCH(int, signal);
    const QString bus = VirtualCanBus::freshName();
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0", "--mute" }), bus);
    Core core;
    QVERIFY2(core.connectTo(bus), qPrintable(core.errors.join('\n')));
    core.client.request(SensorRequests::readTxMode(0));
    stop(sim, signal);
    QTRY_COMPARE(core.results.size(), 1);
    QCOMPARE(core.results.first().outcome, RequestResult::Outcome::Cancelled);
    // The loss itself writes both the lost line and kDisconnecting, because the test never calls
    // disconnectFromPort.
    QCOMPARE(core.log.lines(), (QStringList { kConnected, kTxModeRead, lost(bus), kDisconnecting }));
    QCOMPARE(core.connected, (QList<bool> { true, false }));
    QCOMPARE(core.errors.last(), disconnected(bus));
    QVERIFY(!core.client.isConnected());

    // The bus comes back with the simulator, and the operator connects again.
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0" }), bus);
    QVERIFY2(core.connectTo(bus), qPrintable(core.errors.join('\n')));
    core.client.request(SensorRequests::readTxMode(0));
    QTRY_COMPARE(core.results.size(), 2);
    QVERIFY(core.results.last().acknowledged());
}

// The update's steps follow each other through the event loop; QTRY_ would sleep between them.
void tst_CanBusLink::lossDuringUpdateThenTheImageGoesThrough()
{
    QTemporaryDir dir;
    const QString image = writeFile(dir.filePath("image.bin"), TestImage::valid(24000));
    QVERIFY(!image.isEmpty());
    const QString bus = VirtualCanBus::freshName();
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0", "--erase-ms", "100" }), bus);
    Core core;
    QSignalSpy progress(&core.client, &SensorClient::updateProgress);
    QSignalSpy finished(&core.client, &SensorClient::updateFinished);
    QVERIFY2(core.connectTo(bus), qPrintable(core.errors.join('\n')));
    QVERIFY(core.client.startUpdate(image));
    // Core's lambda was connected in its constructor before this spy, and Qt calls slots in
    // connection order, so core.progress is current whenever wait returns; each wait allows 20 s
    // for the next emission.
    while (core.progress < 5)
        QVERIFY(progress.wait(20000));
    stop(sim, SIGKILL);
    QVERIFY(finished.wait(5000));
    QCOMPARE(core.updates.first().failure, UpdateResult::Failure::LinkLost);
    QVERIFY(core.log.lines().contains(lost(bus)));
    QCOMPARE(core.errors.last(), disconnected(bus));

    const QString flashed = dir.filePath("flashed.bin");
    // --image-out names the file that, once the simulator has stopped, must equal the image byte
    // for byte.
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0", "--erase-ms", "100", "--image-out", flashed }), bus);
    QVERIFY2(core.connectTo(bus), qPrintable(core.errors.join('\n')));
    QVERIFY(core.client.startUpdate(image));
    QVERIFY(finished.wait(60000));
    QCOMPARE(core.updates.last().outcome, UpdateResult::Outcome::Succeeded);
    QVERIFY(sim.stop());
    QCOMPARE(readFile(flashed), readFile(image));
}

// Error frames come from a controller; the virtual bus has none, so they are handed to the link as
// its device would deliver them, on a connection that is otherwise real.
void tst_CanBusLink::errorFramesAndBusOff()
{
    const QString bus = VirtualCanBus::freshName();
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0" }), bus);
    CanBusLink link;
    QSignalSpy errors(&link, &FrameLink::logError);
    QSignalSpy lostSpy(&link, &FrameLink::linkLost);
    QSignalSpy ended(&link, &FrameLink::receiveEnded);
    qRegisterMetaType<CanPacket>();
    QSignalSpy frames(&link, &FrameLink::frameReceived);
    QVERIFY(link.open(bus, 0));

    QCanBusFrame arbitration(QCanBusFrame::ErrorFrame);
    arbitration.setError(QCanBusFrame::LostArbitrationError | QCanBusFrame::ControllerError);
    QCanBusFrame data(0x40B, QByteArray::fromHex("0300000000000000"));
    // One delivery of error, data, error: both error frames are summed into a single message
    // naming their kinds, the data frame between them still arrives, and the batch ends with one
    // receiveEnded.
    link.receiveFrames({ arbitration, data, arbitration });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.takeFirst().first().toString(),
        QStringLiteral("2 CAN error frames on %1: lost arbitration, controller problem").arg(bus));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(frames.size(), 1); // the data frame between them
    QCOMPARE(frames.first().first().value<CanPacket>().id, 0x40B);
    // Lost arbitration and a controller problem leave the link open and raise no linkLost.
    QVERIFY(link.isOpen());
    QVERIFY(lostSpy.isEmpty());

    QCanBusFrame busOff(QCanBusFrame::ErrorFrame);
    busOff.setError(QCanBusFrame::BusOffError);
    // A bus-off frame gives two messages, the frame's own description and then a bus-off notice,
    // followed by one linkLost and a closed link.
    link.receiveFrames({ busOff });
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).first().toString(), QStringLiteral("CAN error frame on %1: bus off").arg(bus));
    QVERIFY(errors.at(1).first().toString().startsWith(QStringLiteral("%1 is bus-off: ").arg(bus)));
    QCOMPARE(lostSpy.size(), 1);
    QVERIFY(!link.isOpen());

    QVERIFY(link.open(bus, 0));
    QVERIFY(link.isOpen());
}

// Bytes handed to the link are frames in the adapter's text form, cut into lines across deliveries.
void tst_CanBusLink::textFormIsReadAsTheAdaptersLines()
{
    CanBusLink link;
    link.setByteLogs(true, false);
    qRegisterMetaType<CanPacket>();
    qRegisterMetaType<FrameLink::ByteLog>();
    QSignalSpy frames(&link, &FrameLink::frameReceived);
    QSignalSpy logs(&link, &FrameLink::bytesLogged);
    QSignalSpy ended(&link, &FrameLink::receiveEnded);
    // The first delivery ends mid-line. The second completes "t400485010000" and adds a T line and
    // a z line, and only the t line becomes a frame: id 0x400, length 4, data 85 01 00 00.
    link.receive("t4004850100");
    link.receive("00\rT123456781AA\rz\r");
    QCOMPARE(ended.size(), 2);
    QCOMPARE(frames.size(), 1);
    const CanPacket frame = frames.first().first().value<CanPacket>();
    QCOMPARE(frame.id, 0x400);
    QCOMPARE(frame.data.left(frame.dlc), QByteArray::fromHex("85010000"));
    QCOMPARE(logs.size(), 3); // each delivery, then the data line
    // The third log holds the reassembled line with its carriage return, marked ReceivedLine.
    QCOMPARE(logs.at(2).at(0).value<FrameLink::ByteLog>(), FrameLink::ByteLog::ReceivedLine);
    QCOMPARE(logs.at(2).at(1).toByteArray(), QByteArray("t400485010000\r"));
}

QTEST_GUILESS_MAIN(tst_CanBusLink)
#include "tst_canbuslink.moc"
