/*
 * Ties one simulated sensor together. takeRequest filters frames by class and current address,
 * applies dropFirst, mute and the fault plan, routes configuration payloads to SimSensor and
 * updater payloads to SimUpdater, and builds the answer frame with its ready time. Telemetry is
 * scheduled separately: nextCycleUs says when a cycle is due, runCycle measures the SimScene at
 * that time and turns it into frames, and skipCycle advances the schedule without measuring.
 */
#include "SimNode.h"

#include "OrvelProtocol.h"
#include "SimSerialLine.h"
#include "SimTelemetry.h"

#include <cmath>

using namespace OrvelProtocol;

namespace {
constexpr qint64 kMicrosPerMilli = 1000;
constexpr double kMicrosPerSecond = 1e6;

// Distinct scenes for the sensors of one bus, each still repeatable.
constexpr quint32 kSceneSeedStep = 7919;

// With one address the store gets an empty key. With several, each sensor gets its own entry,
// named by its start address in decimal.
SimSettingsStore storeFor(const SimConfig& config, int index)
{
    const bool shared = config.addresses.size() > 1;
    return SimSettingsStore(config.statePath, shared ? QString::number(config.addresses.at(index)) : QString());
}

// The factory settings carry the address of the command line; a saved identifier wins over it.
SimSettings loadSettings(const SimConfig& config, int index, QString* error)
{
    SimSettings factory;
    // Only the low four bits become the id: address 0x13 starts as id 3.
    factory.sensorId = quint8(config.addresses.at(index) & 0x0F);
    SimSettings saved;
    storeFor(config, index).load(factory, &saved, error);
    return saved;
}
}

// stateError_ is declared before sensor_, so it already exists when loadSettings writes into it
// during sensor_'s construction. The phase spreads the sensors evenly over one period: at 10 Hz
// with 4 addresses, index 2 runs 2·1e6/10/4 = 50,000 us behind index 0.
SimNode::SimNode(const SimConfig& config, int index, qint64 startUs, SimReport* report)
    : config_(config)
    , startUs_(startUs)
    , phaseUs_(config.rateHz > 0
              ? qint64(std::llround(double(index) * kMicrosPerSecond / config.rateHz / double(config.addresses.size())))
              : 0)
    , sensor_(loadSettings(config, index, &stateError_), storeFor(config, index), report)
    , updater_(config.eraseMs, config.eraseNever, report)
    , scene_(config.seed + quint32(index) * kSceneSeedStep)
    , faults_(config.faults, report)
    , nextCycleUs_(cycleTimeUs(1))
{
    updater_.setRefusesImages(config.refuseImage);
    // The start address is compared as its low four bits, the same way the factory id was derived.
    const int started = config.addresses.at(index) & 0x0F;
    // Reported only after a load without error, when the saved id overrides the one from the
    // command line.
    if (stateError_.isEmpty() && sensor_.address() != started)
        report->notice(QStringLiteral("address %1 from the state file").arg(sensor_.address()));
}

std::optional<SimNode::Answer> SimNode::takeRequest(const CanPacket& frame, qint64 atUs)
{
    const int kind = classOf(frame.id);
    // Compared with the current id, so after an id change the sensor listens on the new address.
    // Only frames that pass this test count toward dropFirst: dropFirst 2 ignores the first two.
    // Muted requests are counted too, and none of them reaches the fault plan.
    if ((kind != kRadarConfiguration && kind != kUpdaterRequest) || addressOf(frame.id) != sensor_.address())
        return std::nullopt;
    // A dropped or muted request never reached the sensor: it changes nothing.
    if (++requestsSeen_ <= config_.dropFirst || config_.mute)
        return std::nullopt;
    // An updater request without payload is passed as -1, like a configuration request, so it
    // matches no fault target.
    const int updaterCode = kind == kUpdaterRequest && frame.dlc > 0 ? quint8(frame.data.at(0)) : -1;
    const SimFaultPlan::Effect effect = faults_.effectOn(updaterCode, atUs);
    if (!effect.reachesSensor)
        return std::nullopt;
    Answer answer;
    QByteArray payload;
    if (kind == kRadarConfiguration) {
        payload = sensor_.answer(frame.data);
    } else {
        const SimUpdater::Answer updater = updater_.answer(frame.data, atUs);
        payload = updater.payload;
        answer.imageAccepted = updater.imageAccepted;
        // The revision is raised only when the updater reports an accepted image.
        if (updater.imageAccepted)
            sensor_.raiseFirmwareRevision();
    }
    // The sensor has already acted on the request; this only tells the caller whether its answer
    // is lost.
    answer.answered = effect.answered;
    // A fault's delay overrides the configured late time, which overrides answerMs. For example,
    // answerMs 5, lateMs -1 and a fault of 300 give 300 ms.
    qint64 delayMs = config_.lateMs >= 0 ? config_.lateMs : config_.answerMs;
    if (effect.lateMs >= 0)
        delayMs = effect.lateMs;
    const int answerKind = kind == kRadarConfiguration ? kRadarBack : kUpdaterResponse;
    // The answer uses the address the request was sent to, so an id change is answered from the
    // old address.
    answer.frame = { requestId(answerKind, addressOf(frame.id)), payload.size(), payload };
    answer.readyUs = atUs + delayMs * kMicrosPerMilli;
    answer.garbageBurst = effect.garbageBurst;
    return answer;
}

bool SimNode::measuring() const
{
    return sensor_.settings().measurementEnabled && !updater_.programming();
}

QVector<CanPacket> SimNode::runCycle()
{
    // The clock moves to the next cycle first. The scene is measured at the time this cycle was
    // due, not at the current time.
    const qint64 atUs = nextCycleUs_;
    nextCycleUs_ = cycleTimeUs(++cycleIndex_);
    const SimMeasurement measurement = scene_.measure(double(atUs - startUs_) / kMicrosPerSecond, sensor_.settings());
    return SimTelemetry::frames(measurement, sensor_.address());
}

void SimNode::skipCycle()
{
    // Advances the schedule exactly like runCycle, but draws nothing from the scene.
    nextCycleUs_ = cycleTimeUs(++cycleIndex_);
}

qint64 SimNode::cycleTimeUs(qint64 index) const
{
    // A rate of 0 or less means no telemetry at all.
    if (config_.rateHz <= 0)
        return SimSerialLine::kNever;
    // Each time is computed from its index rather than by adding periods, so rounding cannot
    // drift. At 3 Hz, cycle 3 lands exactly 1,000,000 us after start plus phase.
    return startUs_ + phaseUs_ + qint64(std::llround(double(index) * kMicrosPerSecond / config_.rateHz));
}
