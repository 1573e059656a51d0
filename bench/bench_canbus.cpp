// The CAN bus link on Qt's virtual bus against the unpaced simulator orvel-sim --bus: a transaction
// of the tool against a floor measured in the same run, a raw QCanBusDevice exchanging the same
// frame with the same simulator; and a 64 KiB update on the bus against the same update through
// the unpaced serial simulator.
#include "CanBusName.h"
#include "CanPluginLog.h"
#include "ClientThread.h"
#include "FirmwareImage.h"
#include "QueuedSpy.h"
#include "RatioReporter.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SimProcess.h"
#include "SystemClock.h"
#include "VirtualCanBus.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
const QStringList kUnpacedSensor { "--rate", "0", "--answer-ms", "0" };
constexpr int kAnswerLimitMs = 2000;

// orvel-sim on a virtual bus of its own; empty when it did not start.
QString startOnBus(SimProcess* sim, const QStringList& arguments = {})
{
    const QString bus = VirtualCanBus::freshName();
    return sim->start(kUnpacedSensor + arguments + QStringList { "--bus", bus }) == bus ? bus : QString();
}

// A plain device on the bus, connected.
std::unique_ptr<QCanBusDevice> rawDevice(const QString& bus)
{
    const std::optional<CanBusName> name = CanBusName::parse(bus);
    std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(name->plugin, name->interface));
    if (!device || !device->connectDevice())
        return nullptr;
    QEventLoop loop;
    QObject::connect(device.get(), &QCanBusDevice::stateChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
    if (device->state() != QCanBusDevice::ConnectedState)
        loop.exec();
    return device->state() == QCanBusDevice::ConnectedState ? std::move(device) : nullptr;
}

void BM_FloorRawDevicePingPong(benchmark::State& state)
{
    SimProcess sim;
    const std::unique_ptr<QCanBusDevice> device = rawDevice(startOnBus(&sim));
    if (!device) {
        state.SkipWithError("no bus");
        return;
    }
    const CanPacket request = SensorRequests::readTxMode(0).frame;
    const QCanBusFrame frame(quint32(request.id), request.data.left(request.dlc));
    QEventLoop loop;
    bool answered = false;
    QObject::connect(device.get(), &QCanBusDevice::framesReceived, &loop, [&] {
        for (const QCanBusFrame& received : device->readAllFrames())
            answered = answered || received.frameId() == 0x400;
        if (answered)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        answered = false;
        limit.start(kAnswerLimitMs);
        device->writeFrame(frame);
        loop.exec();
        if (!answered) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.counters["transactions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One transaction of the protocol core in the bench's own thread: engine, link, device and decoding.
void BM_CoreTransaction(benchmark::State& state)
{
    SimProcess sim;
    const QString bus = startOnBus(&sim);
    SensorClient core(SystemClock::instance());
    core.init();
    core.connectToPort(bus, 57600);
    if (bus.isEmpty() || !core.isConnected()) {
        state.SkipWithError("not connected");
        return;
    }
    QEventLoop loop;
    for (auto _ : state) {
        bool answered = false;
        core.request(SensorRequests::readTxMode(0), [&](const RequestResult& result) {
            answered = result.acknowledged();
            loop.quit();
        });
        loop.exec();
        if (!answered) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.counters["transactions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

bool connectTo(SerialTopTavik* client, const QString& portName)
{
    QueuedSpy connected(client, &SerialTopTavik::connectedChanged);
    client->ConnectToPort(portName, 57600);
    return (connected.wait(5000) || !connected.isEmpty()) && connected.first().first().toBool();
}

// The window's whole path: the facade's queued call into the client's thread and its signal back.
void BM_ToolTransaction(benchmark::State& state)
{
    SimProcess sim;
    ClientThread worker;
    SerialTopTavik* client = worker.client();
    if (!connectTo(client, startOnBus(&sim))) {
        state.SkipWithError("not connected");
        return;
    }
    QEventLoop loop;
    QObject::connect(client, &SerialTopTavik::rcv_TxMode, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        client->getTxMode();
        loop.exec();
    }
    state.counters["transactions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A 64 KiB image through the window's path: 546 blocks of 22 transactions, plus the unlocking,
// erase and flag requests. `onBus`: on the virtual bus, otherwise through the unpaced serial simulator.
void runUpdate64K(benchmark::State& state, bool onBus)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("image.bin");
    QFile image(imagePath);
    image.open(QIODevice::WriteOnly);
    image.write(FirmwareImage::withChecksum(QByteArray(64 * 1024 - 8, '\x3C')));
    image.close();

    SimProcess sim;
    const QStringList fastErase { "--erase-ms", "0" };
    const QString port = onBus ? startOnBus(&sim, fastErase)
                               : sim.start(kUnpacedSensor + fastErase + QStringList { "--baud", "0" });
    ClientThread worker;
    SerialTopTavik* client = worker.client();
    if (!connectTo(client, port)) {
        state.SkipWithError("not connected");
        return;
    }
    int transactions = 0;
    QObject::connect(client, &SerialTopTavik::trm_Pack, client, [&] { ++transactions; }, Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(client, &SerialTopTavik::busyChanged, &loop, [&](bool busy) {
        if (!busy)
            loop.quit();
    });
    for (auto _ : state) {
        client->firmwareUpdate(imagePath);
        loop.exec();
    }
    state.counters["transactions/s"] = benchmark::Counter(double(transactions), benchmark::Counter::kIsRate);
    state.counters["transactions"] = double(transactions) / double(state.iterations());
    state.counters["seconds_per_unit"]
        = benchmark::Counter(double(transactions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SerialUpdate64K(benchmark::State& state)
{
    runUpdate64K(state, false);
}

void BM_BusUpdate64K(benchmark::State& state)
{
    runUpdate64K(state, true);
}
}

BENCHMARK(BM_FloorRawDevicePingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CoreTransaction)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ToolTransaction)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialUpdate64K)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BusUpdate64K)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CanPluginLog::quiet(); // the raw device opens before any link would quiet the plugins
    // The virtual bus's server object belongs to the thread that first opened a device (this one);
    // opening from the window's worker thread makes Qt warn that it cannot parent a socket there,
    // which is harmless: the simulator hosts the bus.
    benchmark::Initialize(&argc, argv);
    const std::string floor = "BM_FloorRawDevicePingPong/min_time:2.000/real_time";
    RatioReporter reporter(RatioReporter::Pairs {
        { "BM_CoreTransaction/min_time:2.000/real_time", floor },
        { "BM_ToolTransaction/min_time:2.000/real_time", floor },
        { "BM_BusUpdate64K/iterations:2/real_time", "BM_SerialUpdate64K/iterations:2/real_time" },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
