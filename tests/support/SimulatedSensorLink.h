#pragma once

#include "FrameLink.h"
#include "SensorSimulator.h"
#include "SlcanLineAssembler.h"

#include <QVector>

#include <memory>

class OneShotTimer;
class VirtualClock;

// The simulator core that orvel-sim runs, behind a frame link and on a virtual clock: a frame the
// tool sends reaches the simulated adapter as its text line at the clock's now, and what the
// simulator puts on the line comes back when it is due, cut and parsed as the serial link does.
// No port and no real waiting, so a test can let a 30-second erase pass at once.
class SimulatedSensorLink : public FrameLink {
    Q_OBJECT
public:
    // A frame as the simulator saw it: from the tool onto the bus, or from the bus to the tool.
    struct SimFrame {
        qint64 timeUs = 0; // on the clock's scale: the clock's milliseconds times 1000
        bool fromTool = false;
        CanPacket frame;
    };

    // A frame the tool handed to the link, whether or not it got anywhere.
    struct SentFrame {
        qint64 timeMs = 0;
        CanPacket frame;
    };

    SimulatedSensorLink(VirtualClock& clock, const SimConfig& config, QObject* parent = nullptr);
    ~SimulatedSensorLink() override;

    Kind kind() const override { return Kind::SerialAdapter; }
    bool open(const QString& portName, int baudRate) override;
    void activate() override;
    void close() override;
    void send(const CanPacket& frame) override;
    void receive(const QByteArray& bytes) override;
    bool isOpen() const override { return open_; }
    QString portName() const override { return portName_; }

    // The adapter is pulled out: the link closes under the tool and says so. Opening it again
    // finds the same simulator, as after plugging the adapter back in.
    void unplug();
    // While set, the frames the tool sends are lost before they reach the adapter: to the tool the
    // sensor has gone mute. What the simulator has already sent still arrives.
    void setSentFramesLost(bool lost) { sentFramesLost_ = lost; }

    SensorSimulator& simulator() { return simulator_; }
    const QVector<SimFrame>& simFrames() const { return simFrames_; }
    const QVector<SentFrame>& sentFrames() const { return sentFrames_; }

private:
    qint64 nowUs() const;
    void writeToAdapter(const QByteArray& bytes);
    // Sets the output timer to the simulator's next due time.
    void scheduleOutput();
    void takeOutput();

    VirtualClock& clock_;
    SensorSimulator simulator_;
    std::unique_ptr<OneShotTimer> outputTimer_;
    SlcanLineAssembler lines_;
    QString portName_;
    bool open_ = false;
    bool sentFramesLost_ = false;
    QVector<SimFrame> simFrames_;
    QVector<SentFrame> sentFrames_;
};
