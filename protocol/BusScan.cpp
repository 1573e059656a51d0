/*
 * Scans the bus for sensors in two passes of requests sent through the issue_ callback. First each
 * address from 0 to kAddressCount − 1 is asked in turn for its firmware revision. After the last
 * address, a kLateAnswersMs timer lets slow answers arrive; then the sensors are sorted and each
 * one is asked for its diagnostic state. Sensors are collected by takeFrame from the frames
 * themselves, not from the request results, which only steer the sequence and the log. finish
 * reports the result and resets the state, so start may be called again.
 */
#include "BusScan.h"

#include "OrvelProtocol.h"
#include "SensorRequests.h"

#include <algorithm>

using namespace OrvelProtocol;

BusScan::BusScan(Clock& clock, Issue issue, QObject* parent)
    : QObject(parent)
    , issue_(std::move(issue))
    , timer_(clock.createTimer())
{
}

BusScan::~BusScan() = default;

bool BusScan::start()
{
    // A scan already in progress is not restarted, and the caller gets false.
    if (running_)
        return false;
    running_ = true;
    abortRequested_ = false;
    sensors_.clear();
    probeRevision(0);
    return true;
}

void BusScan::probeRevision(int address)
{
    asking_ = address;
    issue_(SensorRequests::probeFirmwareRevision(address, kAnswerMs),
        [this](const RequestResult& result) { revisionProbed(result); });
}

void BusScan::revisionProbed(const RequestResult& result)
{
    const int asked = asking_;
    // Cleared first, so a revision answer that comes after this wait is marked late.
    asking_ = -1;
    // A later answer still counts (see takeFrame), so this says only what the wait saw.
    if (result.outcome == RequestResult::Outcome::NoAnswer)
        log(LogEntry::append(tr("нет ответа за %1 мс").arg(kAnswerMs)));
    if (!goOn(result))
        return;
    // Addresses are probed one at a time: the next request is issued only after this one has
    // ended.
    if (asked + 1 < kAddressCount) {
        probeRevision(asked + 1);
        return;
    }
    // No request is issued during this wait; answers arriving in it are still collected by
    // takeFrame.
    timer_->start(kLateAnswersMs, [this] {
        sortSensors();
        probeDiagnostic(0);
    });
}

void BusScan::probeDiagnostic(int index)
{
    if (abortRequested_) {
        finish(ScanResult::Outcome::Aborted);
        return;
    }
    // Also ends at once as Completed when no sensor was found.
    if (index == sensors_.size()) {
        finish(ScanResult::Outcome::Completed);
        return;
    }
    // The sensor is known to be there: it gets the normal answer time, still without resends.
    issue_(SensorRequests::probeDiagnostic(sensors_.at(index).address, SensorRequests::kAnswerTimeoutMs),
        [this, index](const RequestResult& result) {
            if (result.outcome == RequestResult::Outcome::NoAnswer)
                log(LogEntry::append(tr("нет ответа"), LogEntry::Severity::Error));
            if (goOn(result))
                probeDiagnostic(index + 1);
        });
}

// A Cancelled result ends the scan as LinkLost and an abort request ends it as Aborted; in both
// cases the caller must stop.
bool BusScan::goOn(const RequestResult& result)
{
    if (result.outcome == RequestResult::Outcome::Cancelled) {
        finish(ScanResult::Outcome::LinkLost);
        return false;
    }
    if (abortRequested_) {
        finish(ScanResult::Outcome::Aborted);
        return false;
    }
    return true;
}

void BusScan::takeFrame(const CanPacket& frame)
{
    // Frames are taken only while a scan runs and only with class kRadarBack.
    if (!running_ || classOf(frame.id) != kRadarBack)
        return;
    const int address = addressOf(frame.id);
    const OrvelCodec::Decoded answer = OrvelCodec::decode(frame);
    if (const auto* revision = std::get_if<OrvelCodec::RevisionAnswer>(&answer)) {
        // One entry per address: repeated revision answers are ignored.
        if (sensorAt(address))
            return;
        ScanResult::Sensor sensor;
        sensor.address = address;
        sensor.revision = *revision;
        // Late means the answer did not come from the address being asked, which includes every
        // answer after the wait for that address ended.
        sensor.late = address != asking_;
        sensors_.append(sensor);
    } else if (const auto* setting = std::get_if<OrvelCodec::SettingAnswer>(&answer)) {
        ScanResult::Sensor* sensor = sensorAt(address);
        // Diagnostic answers update only sensors already found, and any nonzero value counts as
        // OK.
        if (sensor && setting->code == kCodeDiagnostic)
            sensor->diagnosticOk = setting->value != 0;
    }
}

ScanResult::Sensor* BusScan::sensorAt(int address)
{
    for (ScanResult::Sensor& sensor : sensors_) {
        // The returned pointer stays valid only until sensors_ changes through an append or a
        // sort.
        if (sensor.address == address)
            return &sensor;
    }
    return nullptr;
}

void BusScan::sortSensors()
{
    std::sort(sensors_.begin(), sensors_.end(),
        [](const ScanResult::Sensor& a, const ScanResult::Sensor& b) { return a.address < b.address; });
}

void BusScan::finish(ScanResult::Outcome outcome)
{
    timer_->stop();
    running_ = false;
    abortRequested_ = false;
    asking_ = -1;
    // Sorted again because revision answers can still be appended during the diagnostic pass.
    sortSensors();
    ScanResult result;
    result.outcome = outcome;
    result.sensors = sensors_;
    emit finished(result);
}
