#pragma once

#include "FrameLink.h"
#include "SlcanLineAssembler.h"

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QVector>

struct CanBusName;
class QTimer;

// A CAN interface opened through QtSerialBus by its name "PLUGIN:INTERFACE": SocketCAN, PEAK,
// Vector, the virtual bus over TCP and whatever else is installed. Frames go to the device as they
// are; the byte logs show each one in the serial adapter's text form, so that both kinds of link
// read alike.
class CanBusLink : public FrameLink {
    Q_OBJECT
public:
    // As the serial adapter's set-up gives it.
    static constexpr int kDefaultBitrate = 1000000;
    // A device that connects in the background (the virtual bus) must be connected by then.
    static constexpr int kConnectTimeoutMs = 3000;

    explicit CanBusLink(int bitrate = kDefaultBitrate, QObject* parent = nullptr);
    ~CanBusLink() override;

    Kind kind() const override { return Kind::CanBus; }
    // `baudRate` is a serial line's; the bus runs at the bitrate given on construction.
    bool open(const QString& portName, int baudRate) override;
    void activate() override { }
    void close() override;
    void send(const CanPacket& frame) override;
    // Frames in the adapter's text form, as the byte logs show them.
    void receive(const QByteArray& bytes) override;
    bool isOpen() const override;
    QString portName() const override { return portName_; }

    // One delivery of the device: data frames are handed on, error frames are reported, and a
    // bus-off closes the link.
    void receiveFrames(const QVector<QCanBusFrame>& frames);

private:
    void configure(QCanBusDevice* device, const CanBusName& name);
    bool connectDevice();
    void onStateChanged(QCanBusDevice::CanBusDeviceState state);
    void onDeviceError(QCanBusDevice::CanBusError error);
    void reportErrorFrames(const QCanBusFrame& last, QCanBusFrame::FrameErrors errors, int count);
    void handOn(const CanPacket& frame, const QByteArray& line);
    // The connection is gone under the link: closed, reported, linkLost.
    void lose(const QString& reason);
    void releaseDevice();

    int bitrate_;
    QCanBusDevice* device_ = nullptr;
    bool connected_ = false;
    bool writing_ = false;
    QString portName_;
    SlcanLineAssembler lines_;
    // A system's network interface is watched: it can go down or away without the socket saying so.
    QTimer* interfaceWatch_;
    QString interfaceName_;
};
