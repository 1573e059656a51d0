#pragma once

#include <QString>

#include <optional>

// A CAN interface named as QtSerialBus opens it: "PLUGIN:INTERFACE", e.g. "socketcan:can0",
// "peakcan:usb0" or "virtualcan:tcp://127.0.0.1:35470/can0". A serial port's path never has this form.
struct CanBusName {
    QString plugin;
    QString interface;

    // Nothing when `portName` is a serial port's name.
    static std::optional<CanBusName> parse(const QString& portName);
    QString toString() const { return plugin + QLatin1Char(':') + interface; }
};
