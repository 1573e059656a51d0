#pragma once

#include "LogEntryRecorder.h"
#include "SensorClient.h"
#include "SimulatedSensorLink.h"
#include "VirtualClock.h"

// The protocol core connected to the simulated sensor, all in virtual time, with the log recorded:
//
//     VirtualSensor sensor(config);
//     sensor.client().request(SensorRequests::readTxMode(0));
//     sensor.clock().advance(4000);
//     QCOMPARE(sensor.log(), (QStringList { "Подключение-Tavik...OK", ... }));
//     QCOMPARE(sensor.requests().size(), 4);   // what the simulator got from the tool
class VirtualSensor {
public:
    static const QString kPortName;

    // Connected to the port at virtual time 0 unless `connect` is false.
    explicit VirtualSensor(const SimConfig& config = quietSensor(), bool connect = true);
    VirtualSensor(const VirtualSensor&) = delete;
    VirtualSensor& operator=(const VirtualSensor&) = delete;

    // Unpaced line, no telemetry: answers come exactly after the sensor's answer time.
    static SimConfig quietSensor();
    // The same with `change` applied, e.g. quietSensorWith([](SimConfig& c) { c.mute = true; }).
    template <typename Change> static SimConfig quietSensorWith(Change change)
    {
        SimConfig config = quietSensor();
        change(config);
        return config;
    }

    VirtualClock& clock() { return clock_; }
    SensorClient& client() { return client_; }
    SimulatedSensorLink& link() { return *link_; }
    SensorSimulator& simulator() { return link_->simulator(); }
    QStringList log() const { return log_.lines(); }
    void clearLog() { log_.clear(); }

    // The frames the simulator got from the tool, of one kind (0x100, 0x200) or all.
    QVector<SimulatedSensorLink::SimFrame> requests(int kind = 0) const;

private:
    SimConfig config_;
    VirtualClock clock_;
    SensorClient client_;
    SimulatedSensorLink* link_ = nullptr;
    LogEntryRecorder log_;
};
