#include "FrameLinkFactory.h"

#include "SlcanSerialLink.h"

FrameLink::Kind FrameLinkFactory::kindOf(const QString&)
{
    return FrameLink::Kind::SerialAdapter;
}

FrameLink* FrameLinkFactory::create(const QString& portName, QObject* parent)
{
    switch (kindOf(portName)) {
    case FrameLink::Kind::SerialAdapter:
        break;
    }
    return new SlcanSerialLink(parent);
}
