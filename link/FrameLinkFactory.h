#pragma once

#include "FrameLink.h"

#include <QString>

// Chooses the kind of connection by the port's name.
class FrameLinkFactory {
public:
    static FrameLink::Kind kindOf(const QString& portName);
    static FrameLink* create(const QString& portName, QObject* parent);
};
