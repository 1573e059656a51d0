#include "FrameLinkFactory.h"

#include "CanBusLink.h"
#include "CanBusName.h"
#include "SlcanSerialLink.h"

FrameLink::Kind FrameLinkFactory::kindOf(const QString& portName)
{
    return CanBusName::parse(portName) ? FrameLink::Kind::CanBus : FrameLink::Kind::SerialAdapter;
}

FrameLink* FrameLinkFactory::create(const QString& portName, QObject* parent)
{
    return createWithCanBitrate(portName, parent, CanBusLink::kDefaultBitrate);
}

FrameLink* FrameLinkFactory::createWithCanBitrate(const QString& portName, QObject* parent, int canBitrate)
{
    switch (kindOf(portName)) {
    case FrameLink::Kind::CanBus:
        return new CanBusLink(canBitrate, parent);
    case FrameLink::Kind::SerialAdapter:
        break;
    }
    return new SlcanSerialLink(parent);
}
