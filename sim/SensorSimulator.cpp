#include "SensorSimulator.h"

#include "OrvelProtocol.h"
#include "SimTelemetry.h"
#include "SlcanCodec.h"

#include <algorithm>
#include <cmath>

using namespace OrvelProtocol;

namespace {
constexpr qint64 kMicrosPerMilli = 1000;
constexpr double kMicrosPerSecond = 1e6;

// The factory settings carry the address of the command line; a saved identifier wins over it.
SimSettings loadSettings(const SimConfig& config, QString* error)
{
    SimSettings factory;
    factory.sensorId = quint8(config.address & 0x0F);
    SimSettings saved;
    SimSettingsStore(config.statePath).load(factory, &saved, error);
    return saved;
}

// Distinct streams for the scene and the garbage, so that garbage does not change the scene.
constexpr quint32 kGarbageSeedSalt = 0x9E3779B9u;
}

SensorSimulator::SensorSimulator(const SimConfig& config, qint64 startUs)
    : config_(config)
    , startUs_(startUs)
    , adapter_(config.replies)
    , sensor_(loadSettings(config, &stateError_), SimSettingsStore(config.statePath), &report_)
    , updater_(config.eraseMs, config.eraseNever, &report_)
    , scene_(config.seed)
    , garbage_(config.seed ^ kGarbageSeedSalt)
    , faults_(config.faults, &report_)
    , line_(config.bus.isEmpty() ? config.baud : 0) // the bus carries frames as fast as they come
    , nextCycleUs_(cycleTimeUs(1))
{
    if (stateError_.isEmpty() && sensor_.address() != (config.address & 0x0F))
        report_.notice(QStringLiteral("address %1 from the state file").arg(sensor_.address()));
}

SensorSimulator::Stats SensorSimulator::stats() const
{
    Stats stats = stats_;
    stats.violations = report_.violationCount();
    stats.imagesRefused = updater_.imagesRefused();
    stats.linesDropped += assembler_.droppedLines();
    return stats;
}

void SensorSimulator::receive(const QByteArray& bytes, qint64 nowUs)
{
    advance(nowUs);
    // Cut at terminators, so that each line gets the arrival time of its own last byte.
    int begin = 0;
    while (begin < bytes.size()) {
        int end = begin;
        while (end < bytes.size() - 1 && !SlcanCodec::isTerminator(bytes.at(end)))
            ++end;
        const QByteArray piece = QByteArray::fromRawData(bytes.constData() + begin, end + 1 - begin);
        const qint64 arrivedUs = line_.receive(piece.size(), nowUs);
        const int droppedBefore = assembler_.droppedLines();
        assembler_.feed(piece, [this, arrivedUs](SlcanLine text) { queueLine(arrivedUs, text); });
        if (assembler_.droppedLines() != droppedBefore)
            queueLine(arrivedUs, SlcanLine());
        begin = end + 1;
    }
}

void SensorSimulator::queueLine(qint64 atUs, SlcanLine bytes)
{
    // A host that writes faster than the line carries loses lines, as with a real adapter.
    if (int(pendingLines_.size()) >= kMaxPendingLines) {
        ++stats_.linesDropped;
        return;
    }
    pendingLines_.push_back({ atUs, bytes.toByteArray() });
}

QByteArray SensorSimulator::takeOutput(qint64 nowUs)
{
    return take(nowUs, nullptr);
}

void SensorSimulator::receiveFrame(const CanPacket& frame, qint64 nowUs)
{
    advance(nowUs);
    handleFrame(frame, nowUs);
}

QVector<CanPacket> SensorSimulator::takeFrames(qint64 nowUs)
{
    QVector<CanPacket> frames;
    take(nowUs, &frames);
    return frames;
}

QByteArray SensorSimulator::take(qint64 nowUs, QVector<CanPacket>* frames)
{
    advance(nowUs);
    return line_.take(nowUs, [this, frames](qint64 doneUs, const CanPacket& frame) {
        ++stats_.framesToTool;
        if (frameObserver_)
            frameObserver_(doneUs, false, frame);
        if (frames)
            frames->append(frame);
    });
}

qint64 SensorSimulator::nextDueUs() const
{
    qint64 due = line_.nextReleaseUs();
    if (!pendingLines_.empty())
        due = std::min(due, pendingLines_.front().atUs);
    if (config_.rateHz > 0)
        due = std::min(due, nextCycleUs_);
    return due;
}

void SensorSimulator::advance(qint64 nowUs)
{
    for (;;) {
        const bool lineDue = !pendingLines_.empty() && pendingLines_.front().atUs <= nowUs;
        const bool cycleDue = config_.rateHz > 0 && nextCycleUs_ <= nowUs;
        if (lineDue && (!cycleDue || pendingLines_.front().atUs <= nextCycleUs_)) {
            const Line line = pendingLines_.front();
            pendingLines_.pop_front();
            handleLine(line);
        } else if (cycleDue) {
            runCycle(nextCycleUs_);
            nextCycleUs_ = cycleTimeUs(++cycleIndex_);
        } else {
            return;
        }
    }
}

void SensorSimulator::handleLine(const Line& line)
{
    if (line.bytes.isEmpty()) {
        line_.send(line.atUs, adapter_.overflowReply());
        return;
    }
    const SimAdapter::Outcome outcome = adapter_.handleLine(line.bytes);
    line_.send(line.atUs, outcome.reply);
    if (outcome.toBus)
        handleFrame(outcome.frame, line.atUs);
}

void SensorSimulator::handleFrame(const CanPacket& frame, qint64 atUs)
{
    ++stats_.framesFromTool;
    if (frameObserver_)
        frameObserver_(atUs, true, frame);
    const int kind = classOf(frame.id);
    if ((kind != kRadarConfiguration && kind != kUpdaterRequest) || addressOf(frame.id) != sensor_.address())
        return; // meant for another node on the bus
    // A dropped or muted request never reached the sensor: it changes nothing.
    if (++requestsSeen_ <= config_.dropFirst || config_.mute)
        return;
    const int updaterCode = kind == kUpdaterRequest && frame.dlc > 0 ? quint8(frame.data.at(0)) : -1;
    const SimFaultPlan::Effect effect = faults_.effectOn(updaterCode, atUs);
    if (!effect.reachesSensor)
        return;
    const int answerKind = kind == kRadarConfiguration ? kRadarBack : kUpdaterResponse;
    const QByteArray answer = answerRequest(frame, atUs);
    if (!effect.answered)
        return;
    qint64 delayMs = config_.lateMs >= 0 ? config_.lateMs : config_.answerMs;
    if (effect.lateMs >= 0)
        delayMs = effect.lateMs;
    const qint64 readyUs = atUs + delayMs * kMicrosPerMilli;
    if (effect.garbageBurst && adapter_.channelOpen())
        line_.send(readyUs, garbage_.burst(kGarbageBurstPieces));
    queueFrame({ requestId(answerKind, addressOf(frame.id)), answer.size(), answer }, readyUs);
}

QByteArray SensorSimulator::answerRequest(const CanPacket& request, qint64 atUs)
{
    if (classOf(request.id) == kRadarConfiguration)
        return sensor_.answer(request.data);
    const SimUpdater::Answer answer = updater_.answer(request.data, atUs);
    if (answer.imageAccepted) {
        ++stats_.imagesProgrammed;
        sensor_.raiseFirmwareRevision();
        if (imageSink_)
            imageSink_(updater_.programmedImage());
    }
    return answer.payload;
}

void SensorSimulator::runCycle(qint64 atUs)
{
    if (!sensor_.settings().measurementEnabled || updater_.programming() || !toolListens())
        return;
    // Like a real adapter's buffer, the line cannot hold more than it carries: drop whole cycles.
    if (line_.backlogUs(atUs) > kMaxBacklogUs) {
        ++stats_.cyclesSkipped;
        return;
    }
    const SimMeasurement measurement = scene_.measure(double(atUs - startUs_) / kMicrosPerSecond, sensor_.settings());
    for (const CanPacket& frame : SimTelemetry::frames(measurement, sensor_.address()))
        queueFrame(frame, atUs);
}

void SensorSimulator::queueFrame(const CanPacket& frame, qint64 readyUs)
{
    if (!toolListens())
        return; // the adapter hands bus frames on only while its channel is open
    if (config_.garbage && garbage_.due())
        line_.send(readyUs, garbage_.next());
    line_.send(readyUs, SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data), &frame);
}

qint64 SensorSimulator::cycleTimeUs(qint64 index) const
{
    if (config_.rateHz <= 0)
        return SimSerialLine::kNever;
    return startUs_ + qint64(std::llround(double(index) * kMicrosPerSecond / config_.rateHz));
}
