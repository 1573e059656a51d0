/*
 * Maps a port name to a link kind and builds the matching link. A replay name is tested before the
 * CAN bus parse, so "replay:..." never reaches it, and anything neither accepts falls back to the
 * serial adapter. The given parent owns the returned object.
 */
#include "FrameLinkFactory.h"

#include "CanBusLink.h"
#include "CanBusName.h"
#include "ReplayLink.h"
#include "SlcanSerialLink.h"

FrameLink::Kind FrameLinkFactory::kindOf(const QString& portName)
{
    if (ReplayLink::isReplayName(portName))
        return FrameLink::Kind::Replay;
    return CanBusName::parse(portName) ? FrameLink::Kind::CanBus : FrameLink::Kind::SerialAdapter;
}

FrameLink* FrameLinkFactory::create(const QString& portName, QObject* parent)
{
    return create(portName, parent, Options());
}

FrameLink* FrameLinkFactory::create(const QString& portName, QObject* parent, const Options& options)
{
    switch (kindOf(portName)) {
    case FrameLink::Kind::Replay:
        return new ReplayLink(options.replaySpeed, parent);
    case FrameLink::Kind::CanBus:
        // A bitrate of 0 or below picks CanBusLink's default.
        return new CanBusLink(options.canBitrate > 0 ? options.canBitrate : CanBusLink::kDefaultBitrate, parent);
    case FrameLink::Kind::SerialAdapter:
        break;
    }
    return new SlcanSerialLink(parent);
}
