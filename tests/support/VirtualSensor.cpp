/*
 * Builds a SensorClient on its own virtual clock; its link factory creates a SimulatedSensorLink
 * and keeps a pointer to it for the accessors and requests().
 */
#include "VirtualSensor.h"

#include "OrvelProtocol.h"

const QString VirtualSensor::kPortName = QStringLiteral("vsim0");

VirtualSensor::VirtualSensor(const SimConfig& config, bool connect)
    : config_(config)
    , client_(clock_)
    , log_(&client_)
{
    client_.setLinkFactory([this](const QString&, QObject* parent) {
        // The link gets the parent the client passes, and only a raw pointer is kept; it stays
        // null until the client asks for a link.
        link_ = new SimulatedSensorLink(clock_, config_, parent);
        return link_;
    });
    client_.init();
    if (connect)
        client_.connectToPort(kPortName, 57600);
}

SimConfig VirtualSensor::quietSensor()
{
    SimConfig config;
    config.baud = 0;
    config.rateHz = 0;
    return config;
}

QVector<SimulatedSensorLink::SimFrame> VirtualSensor::requests(int kind) const
{
    QVector<SimulatedSensorLink::SimFrame> frames;
    for (const SimulatedSensorLink::SimFrame& seen : link_->simFrames()) {
        // A kind of 0 selects every frame from the tool.
        if (seen.fromTool && (kind == 0 || OrvelProtocol::classOf(seen.frame.id) == kind))
            frames.append(seen);
    }
    return frames;
}
