#pragma once

#include <QString>
#include <QVector>

// The CAN interfaces that the installed QtSerialBus plugins report, for a port list.
class CanInterfaceList {
public:
    struct Interface {
        QString portName; // "PLUGIN:INTERFACE", as a link opens it
        QString description;
        bool isVirtual = false;
    };
    // A plugin that could not list its interfaces, e.g. because the vendor's driver library is missing.
    struct PluginError {
        QString plugin;
        QString error;
    };

    // Asks every plugin; takes as long as the slowest plugin's scan.
    static CanInterfaceList scan();

    const QVector<Interface>& interfaces() const { return interfaces_; }
    const QVector<PluginError>& errors() const { return errors_; }

private:
    QVector<Interface> interfaces_;
    QVector<PluginError> errors_;
};
