// Request round trip against the unpaced simulator over a pseudo-terminal: the tool's whole path
// (queued call, transaction, port, decoding, signal back) against a floor measured in the same run,
// a plain poll/read/write exchange of the same frame with the same simulator.
#include "ClientThread.h"
#include "RatioReporter.h"
#include "SimProcess.h"
#include "SlcanCodec.h"

#include "FirmwareImage.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SystemClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include "QueuedSpy.h"
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
const QStringList kUnpacedSensor { "--baud", "0", "--rate", "0", "--answer-ms", "0" };
// Built once, outside every timed loop, so the floor writes the same ready bytes each iteration
// without paying for encoding.
const QByteArray kTxModeRead = SlcanCodec::buildFrame(0x200, 7, QByteArray::fromHex("05000000000000"));

// Opens the simulator's terminal in raw mode and reads it by hand; a line split over reads, or
// several lines in one read, are kept in pending_ until a terminator ends them.
class RawPort {
public:
    // If the open fails, fd_ is -1, the terminal calls below fail on it, and isOpen reports false.
    explicit RawPort(const QString& name)
        : fd_(::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
    {
        termios tio {};
        tcgetattr(fd_, &tio);
        // Raw mode leaves the '\r' terminators untranslated, so waitForLine can find them.
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~RawPort() { ::close(fd_); }
    bool isOpen() const { return fd_ >= 0; }

    void write(const QByteArray& bytes) { (void)!::write(fd_, bytes.constData(), size_t(bytes.size())); }

    // Reads until a line that begins with `prefix` has ended.
    bool waitForLine(char prefix)
    {
        for (;;) {
            // Each complete line is removed whether or not it matches, so other replies are
            // skipped; for example, pending "x\rt…\r" drops "x\r" and returns true on the t line,
            // keeping any bytes after it.
            const int end = pending_.indexOf('\r');
            if (end >= 0) {
                const bool found = pending_.startsWith(prefix);
                pending_.remove(0, end + 1);
                if (found)
                    return true;
                continue;
            }
            pollfd pfd { fd_, POLLIN, 0 };
            // A silent port for 2 s, or a poll error, gives false, so the benchmark is skipped
            // instead of hanging.
            if (poll(&pfd, 1, 2000) <= 0)
                return false;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // Zero means the other end closed the terminal.
            if (n <= 0)
                return false;
            pending_.append(buffer, int(n));
        }
    }

private:
    int fd_;
    QByteArray pending_;
};

void BM_FloorPlainPollReadWrite(benchmark::State& state)
{
    SimProcess sim;
    // The port name comes from the simulator; an empty name on a failed start makes the open fail.
    RawPort port(sim.start(kUnpacedSensor));
    if (!port.isOpen()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // Sent once, before timing starts; the replies to these commands are skipped later because
    // they do not begin with 't'.
    port.write("C\rS8\rO\r");
    for (auto _ : state) {
        port.write(kTxModeRead);
        // Any line that begins with 't' counts as the answer. The loop breaks so that the
        // iterations done so far are still counted.
        if (!port.waitForLine('t')) {
            state.SkipWithError("no answer");
            break;
        }
    }
    // kIsRate divides the iteration count by the elapsed time, giving transactions per second.
    state.counters["transactions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

bool connectTo(SerialTopTavik* client, const QString& portName)
{
    // The spy exists before the connect call, so an early signal is still caught. The isEmpty test
    // covers a signal that came before wait, and it stops first() from running on an empty spy.
    QueuedSpy connected(client, &SerialTopTavik::connectedChanged);
    client->ConnectToPort(portName, 57600);
    return (connected.wait(5000) || !connected.isEmpty()) && connected.first().first().toBool();
}

void BM_ToolTransaction(benchmark::State& state)
{
    SimProcess sim;
    ClientThread worker;
    SerialTopTavik* client = worker.client();
    if (!connectTo(client, sim.start(kUnpacedSensor))) {
        state.SkipWithError("not connected");
        return;
    }
    QEventLoop loop;
    // Each loop.exec returns only when the answer signal quits the loop.
    QObject::connect(client, &SerialTopTavik::rcv_TxMode, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        client->getTxMode();
        loop.exec();
    }
    state.counters["transactions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One transaction of the protocol core in the bench's own thread: engine, link, port and decoding,
// without the window's thread hops.
void BM_CoreTransaction(benchmark::State& state)
{
    SimProcess sim;
    const QString port = sim.start(kUnpacedSensor);
    SensorClient core(SystemClock::instance());
    core.init();
    core.connectToPort(port, 57600);
    if (!core.isConnected()) {
        state.SkipWithError("not connected");
        return;
    }
    QEventLoop loop;
    for (auto _ : state) {
        // Reset on each iteration, so a failed answer is never hidden by an earlier success.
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
}

// A 64 KiB image: 546 blocks of 22 transactions, plus the unlocking, erase and flag requests.
void BM_FirmwareUpdate64K(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("image.bin");
    QFile image(imagePath);
    image.open(QIODevice::WriteOnly);
    // The body is 8 bytes short, so with its checksum the image totals 64 KiB.
    image.write(FirmwareImage::withChecksum(QByteArray(64 * 1024 - 8, '\x3C')));
    image.close();

    SimProcess sim;
    ClientThread worker;
    SerialTopTavik* client = worker.client();
    // With no erase wait, the time goes to transactions.
    if (!connectTo(client, sim.start(kUnpacedSensor + QStringList { "--erase-ms", "0" }))) {
        state.SkipWithError("not connected");
        return;
    }
    int transactions = 0;
    // A direct connection runs the counter in the emitting thread and counts each trm_Pack across
    // all iterations.
    QObject::connect(client, &SerialTopTavik::trm_Pack, client, [&] { ++transactions; }, Qt::DirectConnection);
    QEventLoop loop;
    // Busy turning false marks the end of one update and ends that iteration.
    QObject::connect(client, &SerialTopTavik::busyChanged, &loop, [&](bool busy) {
        if (!busy)
            loop.quit();
    });
    for (auto _ : state) {
        client->firmwareUpdate(imagePath);
        loop.exec();
    }
    // All three counters use the total of all iterations. For example, 24000 transactions in 20 s
    // over 2 iterations give 1200/s, 12000 per update, and about 0.00083 s each.
    state.counters["transactions/s"] = benchmark::Counter(double(transactions), benchmark::Counter::kIsRate);
    state.counters["transactions"] = double(transactions) / double(state.iterations());
    state.counters["seconds_per_unit"]
        = benchmark::Counter(double(transactions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// MinTime lets the library choose the iteration count and adds "min_time:2.000" to the run's name,
// as main's pairs spell it.
BENCHMARK(BM_FloorPlainPollReadWrite)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CoreTransaction)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ToolTransaction)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FirmwareUpdate64K)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each pair names full run names, suffixes included, and puts the floor second.
    RatioReporter reporter(RatioReporter::Pairs { { "BM_CoreTransaction/min_time:2.000/real_time",
                                                      "BM_FloorPlainPollReadWrite/min_time:2.000/real_time" },
        { "BM_ToolTransaction/min_time:2.000/real_time", "BM_FloorPlainPollReadWrite/min_time:2.000/real_time" },
        { "BM_FirmwareUpdate64K/iterations:2/real_time", "BM_FloorPlainPollReadWrite/min_time:2.000/real_time" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
