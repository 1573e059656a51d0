#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class CanBusLink;
class SensorSimulator;
class SimClock;
struct CanPacket;

// Puts the simulated sensor straight on a CAN bus through QtSerialBus ("PLUGIN:INTERFACE"): frames
// from the bus reach the sensor, its answers and telemetry go onto the bus. No adapter in between.
class SimBusHost : public QObject {
    Q_OBJECT
public:
    SimBusHost(SensorSimulator* simulator, const SimClock* clock, QObject* parent = nullptr);
    ~SimBusHost() override;

    // Connects to the bus; false with the reason in `error`.
    bool open(const QString& busName, QString* error);
    void start();

signals:
    // Violations and other news of the simulator and the bus, as they happen.
    void notice(const QString& text);
    // The bus went away under the simulator.
    void lost();

private:
    void receiveFrame(const CanPacket& frame);
    void pump();

    SensorSimulator* simulator_;
    const SimClock* clock_;
    CanBusLink* link_;
    QTimer dueTimer_;
};
