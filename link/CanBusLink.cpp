/*
 * Carries CAN frames between the sensor protocol and a Qt CAN bus plugin device. open parses
 * PLUGIN:INTERFACE, creates and configures the device, then waits for it to connect. Received data
 * frames are filtered to the sensor's kind and handed on as CanPackets, with their slcan text for
 * the byte logs. Every loss (a state change, a connection error, bus-off or the interface watch)
 * goes through lose, which releases the device once and emits linkLost. releaseDevice clears
 * connected_ first, so later signals from a departing device are ignored.
 */
#include "CanBusLink.h"

#include "CanBusName.h"
#include "CanPluginLog.h"
#include "SlcanCodec.h"

#include <QCanBus>
#include <QEventLoop>
#include <QPointer>
#include <QVariant>
#include <QTimer>

#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Half a second between checks that a network interface is still up.
constexpr int kInterfaceCheckMs = 500;

// What a plugin lets the link do with its devices.
struct PluginTraits {
    enum class Bitrate {
        Settable, // through QCanBusDevice::BitRateKey before connecting
        System, // the network interface's own, set with ip link
        None, // a bus without timing
    };
    Bitrate bitrate = Bitrate::Settable;
    // A network interface of the system: it passes error frames on request and can go down or away
    // without the socket saying so.
    bool networkInterface = false;
};

// An unknown plugin gets the defaults: a settable bitrate and no interface watch.
PluginTraits traitsOf(const QString& plugin)
{
    if (plugin == QLatin1String("socketcan"))
        return { PluginTraits::Bitrate::System, true };
    if (plugin == QLatin1String("virtualcan"))
        return { PluginTraits::Bitrate::None, false };
    return {};
}

bool isUp(const QString& interfaceName)
{
    // Any datagram socket serves as a handle for the interface flags ioctl.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return true; // cannot tell: the socket's own errors will have to do
    ifreq request {};
    // Copying at most IFNAMSIZ-1 bytes into the zeroed request keeps the name terminated; a longer
    // name is cut short.
    std::strncpy(request.ifr_name, interfaceName.toLocal8Bit().constData(), IFNAMSIZ - 1);
    // A failing ioctl, for instance for an interface that no longer exists, counts as down.
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    ::close(fd);
    return up;
}

QString errorFlagsText(QCanBusFrame::FrameErrors errors)
{
    static const struct {
        QCanBusFrame::FrameError flag;
        const char* text;
    } names[] = {
        { QCanBusFrame::TransmissionTimeoutError, "transmission timeout" },
        { QCanBusFrame::LostArbitrationError, "lost arbitration" },
        { QCanBusFrame::ControllerError, "controller problem" },
        { QCanBusFrame::ProtocolViolationError, "protocol violation" },
        { QCanBusFrame::TransceiverError, "transceiver problem" },
        { QCanBusFrame::MissingAcknowledgmentError, "no acknowledgement" },
        { QCanBusFrame::BusOffError, "bus off" },
        { QCanBusFrame::BusError, "bus error" },
        { QCanBusFrame::ControllerRestartError, "controller restarted" },
    };
    QStringList parts;
    for (const auto& name : names) {
        if (errors.testFlag(name.flag))
            parts << QString::fromLatin1(name.text);
    }
    // For example, a transmission timeout together with bus-off gives "transmission timeout, bus
    // off"; with no known flag, the text is "unknown error".
    return parts.isEmpty() ? QStringLiteral("unknown error") : parts.join(QStringLiteral(", "));
}
}

CanBusLink::CanBusLink(int bitrate, QObject* parent)
    : FrameLink(parent)
    , bitrate_(bitrate)
    , interfaceWatch_(new QTimer(this))
{
    CanPluginLog::quiet();
    interfaceWatch_->setInterval(kInterfaceCheckMs);
    // The watch runs only after opening a network interface, and releaseDevice stops it.
    connect(interfaceWatch_, &QTimer::timeout, this, [this] {
        if (!isUp(interfaceName_))
            lose(tr("the network interface %1 went down or away").arg(interfaceName_));
    });
}

CanBusLink::~CanBusLink()
{
    releaseDevice();
}

bool CanBusLink::open(const QString& portName, int)
{
    // One device per link: a second open is refused and leaves the first alone.
    if (device_) {
        emit logWarning(tr("CAN interface %1 is already open").arg(portName_));
        return false;
    }
    // Stored before the checks, because configure and the later messages name the port through
    // this field.
    portName_ = portName;
    const std::optional<CanBusName> name = CanBusName::parse(portName);
    if (!name) {
        emit logError(tr("\"%1\" is no CAN interface: PLUGIN:INTERFACE, e.g. socketcan:can0").arg(portName));
        return false;
    }
    QCanBus* bus = QCanBus::instance();
    const QStringList plugins = bus->plugins();
    if (!plugins.contains(name->plugin)) {
        emit logError(tr("no CAN plugin \"%1\" is installed; there are: %2")
                          .arg(name->plugin, plugins.join(QStringLiteral(", "))));
        return false;
    }
    QString error;
    QCanBusDevice* device = bus->createDevice(name->plugin, name->interface, &error);
    if (!device) {
        emit logError(tr("CAN plugin %1 cannot open %2: %3").arg(name->plugin, name->interface, error));
        return false;
    }
    // A plugin may refuse the name at once (virtualcan: no such channel) and still connect later.
    if (device->error() != QCanBusDevice::NoError) {
        emit logError(tr("cannot open the CAN interface %1: %2").arg(portName, device->errorString()));
        // Not yet given a parent, so it is deleted here directly.
        delete device;
        return false;
    }
    device->setParent(this); // gone with the link, even when its deferred deletion never runs
    device_ = device;
    // The device's signals are connected before it connects; connected_ is still false then, so
    // state changes during connecting are not taken for a loss.
    configure(device, *name);
    // On failure, connectDevice has already released the device and logged the reason.
    if (!connectDevice())
        return false;
    connected_ = true;
    lines_.reset();
    if (traitsOf(name->plugin).networkInterface) {
        interfaceName_ = name->interface;
        interfaceWatch_->start();
    }
    emit logInfo(tr("CAN interface %1 connected").arg(portName_));
    return true;
}

void CanBusLink::configure(QCanBusDevice* device, const CanBusName& name)
{
    const PluginTraits traits = traitsOf(name.plugin);
    switch (traits.bitrate) {
    case PluginTraits::Bitrate::Settable:
        device->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(bitrate_));
        break;
    case PluginTraits::Bitrate::System:
        // For socketcan:can0 with 500000 asked, the hint reads: ip link set can0 up type can
        // bitrate 500000.
        emit logWarning(tr("the bitrate of %1 belongs to the system and is not set from here (%2 bit/s asked); "
                           "set it with: ip link set %3 up type can bitrate %2")
                            .arg(portName_)
                            .arg(bitrate_)
                            .arg(name.interface));
        break;
    case PluginTraits::Bitrate::None:
        break;
    }
    // Error frames are asked for so that bus problems, bus-off above all, reach receiveFrames.
    if (traits.networkInterface)
        device->setConfigurationParameter(
            QCanBusDevice::ErrorFilterKey, QVariant::fromValue(QCanBusFrame::FrameErrors(QCanBusFrame::AnyError)));
    // The lambda reads device_ when the signal fires; releaseDevice disconnects these connections
    // in the same step that clears it.
    connect(device, &QCanBusDevice::framesReceived, this, [this] { receiveFrames(device_->readAllFrames()); });
    connect(device, &QCanBusDevice::stateChanged, this, &CanBusLink::onStateChanged);
    connect(device, &QCanBusDevice::errorOccurred, this, &CanBusLink::onDeviceError);
}

bool CanBusLink::connectDevice()
{
    // The QPointer becomes null if the device is destroyed during the wait, and the destroyed
    // connection below then ends the loop.
    QPointer<QCanBusDevice> device = device_;
    bool timedOut = false;
    // A device that connects at once skips the wait; the check below reads its state either way.
    if (device->connectDevice() && device->state() == QCanBusDevice::ConnectingState) {
        // The virtual bus connects over TCP: wait for it here, so that open() answers with the outcome.
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        // Any state change ends the wait, not just a successful one; the check below decides the
        // outcome.
        connect(device, &QCanBusDevice::stateChanged, &loop, &QEventLoop::quit);
        connect(device, &QObject::destroyed, &loop, &QEventLoop::quit);
        timeout.start(kConnectTimeoutMs);
        loop.exec();
    }
    // The device == device_ test fails when the link released this device during the wait, and
    // perhaps opened another.
    if (device && device == device_ && device->state() == QCanBusDevice::ConnectedState)
        return true;
    // The reason is the device's own error text if it has one, else the timeout, else that the
    // device went away.
    QString reason = tr("closed while connecting");
    if (device && !device->errorString().isEmpty())
        reason = device->errorString();
    else if (timedOut)
        reason = tr("no connection within %1 s").arg(kConnectTimeoutMs / 1000);
    // Only the link's current device is released, so a device opened during the wait stays.
    if (device == device_)
        releaseDevice();
    emit logError(tr("cannot open the CAN interface %1: %2").arg(portName_, reason));
    return false;
}

void CanBusLink::close()
{
    releaseDevice();
}

void CanBusLink::releaseDevice()
{
    // Cleared first, so signals raised while disconnecting find the link not connected and cause
    // no second loss.
    connected_ = false;
    interfaceWatch_->stop();
    if (!device_)
        return;
    QCanBusDevice* device = device_;
    device_ = nullptr;
    // Cut before disconnectDevice, whose state change would otherwise reach onStateChanged.
    device->disconnect(this);
    if (device->state() != QCanBusDevice::UnconnectedState)
        device->disconnectDevice();
    // Not at once: the device may be the sender of the signal that closes the link.
    device->deleteLater();
}

bool CanBusLink::isOpen() const
{
    return connected_;
}

void CanBusLink::send(const CanPacket& frame)
{
    // The frame is logged as slcan text even when it then cannot be sent.
    if (logSent_)
        emit bytesLogged(ByteLog::SentFrame, SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data));
    if (!connected_) {
        emit logError(tr("CAN interface %1 is not open: frame not sent").arg(portName_));
        return;
    }
    // writing_ lets onDeviceError tell a WriteError raised inside writeFrame, which send reports
    // itself, from any other error.
    writing_ = true;
    // Only the first dlc bytes of the data go out.
    const bool written = device_->writeFrame(QCanBusFrame(quint32(frame.id), frame.data.left(frame.dlc)));
    writing_ = false;
    if (!written) {
        const QString reason = device_->errorString();
        emit logError(reason.isEmpty() ? tr("CAN interface %1: frame not sent").arg(portName_)
                                       : tr("CAN interface %1: frame not sent: %2").arg(portName_, reason));
    }
}

// The slcan text path: bytes are gathered into lines, and only data lines that parse are handed
// on; every other line is dropped without a message.
void CanBusLink::receive(const QByteArray& bytes)
{
    if (logReceived_)
        emit bytesLogged(ByteLog::ReceivedChunk, bytes);
    lines_.feed(bytes, [this](SlcanLine line) {
        CanPacket frame;
        if (SlcanCodec::isDataLine(line) && SlcanCodec::parseFrame(line, &frame))
            handOn(frame, line.toByteArray());
    });
    // receiveEnded follows each chunk, after all of its frames.
    emit receiveEnded();
}

void CanBusLink::receiveFrames(const QVector<QCanBusFrame>& frames)
{
    // Data frames of the sensor's kind: standard identifiers, at most 8 bytes, none of our own.
    QVector<CanPacket> packets;
    packets.reserve(frames.size());
    QCanBusFrame lastError;
    QCanBusFrame::FrameErrors errors;
    int errorCount = 0;
    // Remote, extended, echoed and over-long frames are dropped without any count or message.
    for (const QCanBusFrame& frame : frames) {
        if (frame.frameType() == QCanBusFrame::ErrorFrame) {
            lastError = frame;
            errors |= frame.error();
            ++errorCount;
        } else if (frame.frameType() == QCanBusFrame::DataFrame && !frame.hasExtendedFrameFormat()
            && !frame.hasLocalEcho() && frame.payload().size() <= 8) {
            packets.append({ int(frame.frameId()), int(frame.payload().size()), frame.payload() });
        }
    }
    QVector<QByteArray> lines;
    // Each packet's slcan text is built once and used for both the chunk log and its line log.
    if (logReceived_ && !packets.isEmpty()) {
        QByteArray chunk;
        for (const CanPacket& packet : qAsConst(packets)) {
            lines << SlcanCodec::buildFrame(packet.id, packet.dlc, packet.data);
            chunk += lines.last();
        }
        emit bytesLogged(ByteLog::ReceivedChunk, chunk);
    }
    // Frames go out before the errors are reported and before a bus-off loss, so data that arrived
    // with an error frame still reaches the receiver.
    for (int k = 0; k < packets.size(); ++k)
        handOn(packets.at(k), logReceived_ ? lines.at(k) : QByteArray());
    if (errorCount > 0)
        reportErrorFrames(lastError, errors, errorCount);
    emit receiveEnded();
    // If an earlier step already closed the link, lose returns at once.
    if (errors.testFlag(QCanBusFrame::BusOffError))
        lose(tr("%1 is bus-off: the controller left the bus after too many errors; check the wiring, the "
                "termination and the bitrate")
                 .arg(portName_));
}

void CanBusLink::handOn(const CanPacket& frame, const QByteArray& line)
{
    // line is empty when logging is off, and is not used then.
    if (logReceived_)
        emit bytesLogged(ByteLog::ReceivedLine, line);
    emit frameReceived(frame);
}

void CanBusLink::reportErrorFrames(const QCanBusFrame& last, QCanBusFrame::FrameErrors errors, int count)
{
    // device_ may be null if a receiver of the frames above closed the link; the error flags are
    // then named instead.
    QString text = device_ ? device_->interpretErrorFrame(last) : QString();
    if (text.isEmpty())
        text = errorFlagsText(errors);
    // For example, three frames give: 3 CAN error frames on socketcan:can0: bus error.
    emit logError(count == 1 ? tr("CAN error frame on %1: %2").arg(portName_, text)
                             : tr("%1 CAN error frames on %2: %3").arg(count).arg(portName_, text));
}

void CanBusLink::onStateChanged(QCanBusDevice::CanBusDeviceState state)
{
    // connected_ is false both while connecting and after the link was released, and neither case
    // is a loss.
    if (state == QCanBusDevice::UnconnectedState && connected_) {
        const QString reason = device_->errorString();
        lose(reason.isEmpty() ? tr("the CAN interface %1 was disconnected").arg(portName_)
                              : tr("the CAN interface %1 was disconnected: %2").arg(portName_, reason));
    }
}

void CanBusLink::onDeviceError(QCanBusDevice::CanBusError error)
{
    if (!connected_)
        return; // while connecting, the reason goes into the open's message
    const QString reason = device_->errorString();
    // A connection error ends the link; other errors are only logged.
    if (error == QCanBusDevice::ConnectionError)
        lose(tr("the CAN interface %1 failed: %2").arg(portName_, reason));
    else if (!(writing_ && error == QCanBusDevice::WriteError)) // send() reports its own failure
        emit logError(tr("CAN interface %1: %2").arg(portName_, reason));
}

void CanBusLink::lose(const QString& reason)
{
    // Only the first loss is reported: releaseDevice clears connected_, so any repeat returns
    // here.
    if (!connected_)
        return;
    // The device is released before the signals, so receivers of linkLost already see a closed
    // link.
    releaseDevice();
    emit logError(reason);
    emit linkLost();
}
