#pragma once

#include "CanInterfaceList.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

// What `orvelctl ports` lists: every port that --port opens, serial ports first, then the running
// simulators, then the CAN interfaces of every installed QtSerialBus plugin.
class PortListing {
public:
    struct Entry {
        QString port;
        QString kind; // "serial", "simulator" or "can"
        QString description;
    };

    static PortListing scan();

    const QVector<Entry>& entries() const { return entries_; }
    const QVector<CanInterfaceList::PluginError>& pluginErrors() const { return pluginErrors_; }

    // One port a line: the port, its kind and its description in aligned columns.
    QString text() const;
    // {"ports": [{"port", "kind", "description"}...], "plugin_errors": [{"plugin", "error"}...]}
    QJsonObject json() const;

private:
    QVector<Entry> entries_;
    QVector<CanInterfaceList::PluginError> pluginErrors_;
};
