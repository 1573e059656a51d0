#pragma once

#include "CanPacket.h"
#include "SimAdapter.h"
#include "SimConfig.h"
#include "SimGarbage.h"
#include "SimNode.h"
#include "SimReport.h"
#include "SimSerialLine.h"
#include "SlcanLineAssembler.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The adapter and the sensors behind it (one per address of config.addresses), as the tool sees
// them through the serial line; or, with config.bus set, the sensors alone on a CAN bus.
// No I/O of its own: bytes go in with receive(), come out of takeOutput() (on a bus, frames go in
// with receiveFrame() and come out of takeFrames()), and the caller supplies the time (microseconds
// on any steady scale; the trace shows them as seconds since the epoch).
// Call takeOutput() or takeFrames() again at nextDueUs() to keep telemetry, answers and pacing on time.
class SensorSimulator {
public:
    struct Stats {
        int framesFromTool = 0; // t-frames the adapter put on the bus
        int framesToTool = 0; // frames whose line has left for the tool
        int violations = 0;
        int imagesProgrammed = 0;
        int imagesRefused = 0;
        int cyclesSkipped = 0; // telemetry cycles left out because the line was still busy
        int linesDropped = 0; // host lines lost to an overfull input queue or an over-long line
    };
    // fromTool: a frame from the tool to the bus; otherwise a frame from the bus that reached the tool.
    using FrameObserver = std::function<void(qint64 timeUs, bool fromTool, const CanPacket& frame)>;
    // `sensor`: the sensor's index in config.addresses.
    using ImageSink = std::function<void(int sensor, const QByteArray& image)>;

    // Loads the saved settings from config.statePath; see stateError().
    SensorSimulator(const SimConfig& config, qint64 startUs);

    // Empty, or why the state file could not be loaded (factory settings are used then).
    QString stateError() const { return stateError_; }

    void receive(const QByteArray& bytes, qint64 nowUs);
    QByteArray takeOutput(qint64 nowUs);
    // On a bus: a frame that reached the sensor at nowUs, and the frames it has put on the bus since.
    void receiveFrame(const CanPacket& frame, qint64 nowUs);
    QVector<CanPacket> takeFrames(qint64 nowUs);
    // When something will next happen (a line arrives, a cycle is due, a byte leaves).
    qint64 nextDueUs() const;

    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }
    // Called with every image that a flag write accepted.
    void setImageSink(ImageSink sink) { imageSink_ = std::move(sink); }

    // `sensor`: the index in config.addresses.
    int sensorCount() const { return int(nodes_.size()); }
    const SimSettings& settings(int sensor = 0) const { return nodes_.at(size_t(sensor))->settings(); }
    const SimSettings& savedSettings(int sensor = 0) const { return nodes_.at(size_t(sensor))->savedSettings(); }
    bool channelOpen() const { return adapter_.channelOpen(); }
    const QByteArray& programmedImage(int sensor = 0) const { return nodes_.at(size_t(sensor))->programmedImage(); }
    bool updaterReady(qint64 nowUs, int sensor = 0) const { return nodes_.at(size_t(sensor))->updaterReady(nowUs); }
    Stats stats() const;
    const QStringList& recentViolations() const { return report_.recentViolations(); }
    // Violations and other news for the operator since the last call.
    QStringList takeNotices() { return report_.takeNotices(); }

private:
    struct Line {
        qint64 atUs;
        QByteArray bytes; // empty: the adapter's buffer overflowed
    };

    static constexpr int kMaxPendingLines = 256;
    static constexpr qint64 kMaxBacklogUs = 100000;
    static constexpr int kGarbageBurstPieces = 24;

    bool onBus() const { return !config_.bus.isEmpty(); }
    // Frames of the bus reach the tool: on a bus always, behind the adapter while its channel is open.
    bool toolListens() const { return onBus() || adapter_.channelOpen(); }
    QByteArray take(qint64 nowUs, QVector<CanPacket>* frames);
    void advance(qint64 nowUs);
    void handleLine(const Line& line);
    void handleFrame(const CanPacket& frame, qint64 atUs);
    void answer(int sensor, const SimNode::Answer& answer);
    // The sensor whose telemetry cycle is due first, or null.
    SimNode* nextCycleNode() const;
    void runCycle(SimNode* node);
    void queueFrame(const CanPacket& frame, qint64 readyUs);
    void queueLine(qint64 atUs, SlcanLine bytes);

    SimConfig config_;
    QString stateError_;
    SimReport report_;
    SimAdapter adapter_;
    std::vector<std::unique_ptr<SimNode>> nodes_;
    SimGarbage garbage_;
    SimSerialLine line_;
    SlcanLineAssembler assembler_;
    std::deque<Line> pendingLines_;
    Stats stats_;
    FrameObserver frameObserver_;
    ImageSink imageSink_;
};
