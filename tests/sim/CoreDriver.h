#pragma once

#include "CanPacket.h"
#include "SensorSimulator.h"
#include "SlcanCodec.h"
#include "SlcanLineAssembler.h"

#include <QByteArray>
#include <QVector>

// Drives the simulator core on a clock of its own, as the program does on the real one.
class CoreDriver {
public:
    static constexpr qint64 kStartUs = 1700000000000000;

    explicit CoreDriver(const SimConfig& config)
        : core_(config, kStartUs)
    {
    }

    SensorSimulator& core() { return core_; }
    qint64 nowUs() const { return nowUs_; }

    void write(const QByteArray& bytes) { core_.receive(bytes, nowUs_); }
    void writeFrame(int id, const QByteArray& payload) { write(SlcanCodec::buildFrame(id, payload.size(), payload)); }

    // Lets `us` pass, stopping at every due time on the way; returns what left for the tool.
    QByteArray run(qint64 us)
    {
        const qint64 endUs = nowUs_ + us;
        QByteArray out;
        for (int steps = 0; steps < kMaxSteps; ++steps) {
            const qint64 dueUs = core_.nextDueUs();
            if (dueUs > endUs)
                break;
            nowUs_ = std::max(nowUs_, dueUs);
            out += core_.takeOutput(nowUs_);
        }
        nowUs_ = endUs;
        return out + core_.takeOutput(nowUs_);
    }

    // Opens the channel as the tool does and swallows the replies (long enough for 9600 baud).
    void openChannel()
    {
        write("C\rS8\rO\r");
        run(20000);
    }

    // Sends one request and returns the frames that came back within waitUs.
    QVector<CanPacket> request(int id, const QByteArray& payload, qint64 waitUs = 10000)
    {
        writeFrame(id, payload);
        return frames(run(waitUs));
    }

    QVector<CanPacket> request(const CanPacket& frame, qint64 waitUs = 10000)
    {
        return request(frame.id, frame.data.left(frame.dlc), waitUs);
    }

    // The frames in a stream, cut and parsed as the tool's receive side does.
    static QVector<CanPacket> frames(const QByteArray& stream)
    {
        QVector<CanPacket> packets;
        SlcanLineAssembler assembler;
        assembler.feed(stream, [&packets](SlcanLine line) {
            CanPacket packet;
            if (SlcanCodec::isDataLine(line) && SlcanCodec::parseFrame(line, &packet))
                packets.append(packet);
        });
        return packets;
    }

private:
    static constexpr int kMaxSteps = 10000000;

    SensorSimulator core_;
    qint64 nowUs_ = kStartUs;
};

// A fast, quiet core: unpaced line, no telemetry.
inline SimConfig quietConfig()
{
    SimConfig config;
    config.baud = 0;
    config.rateHz = 0;
    return config;
}
