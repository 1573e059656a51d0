/*
 * Builds the port list by asking each installed QtSerialBus plugin for its devices, naming every
 * device "PLUGIN:INTERFACE" as a link opens it.
 */
#include "CanInterfaceList.h"

#include "CanBusName.h"
#include "CanPluginLog.h"

#include <QCanBus>

CanInterfaceList CanInterfaceList::scan()
{
    CanPluginLog::quiet(); // the errors are in the list
    CanInterfaceList list;
    QCanBus* bus = QCanBus::instance();
    const QStringList plugins = bus->plugins();
    for (const QString& plugin : plugins) {
        QString error;
        const QList<QCanBusDeviceInfo> devices = bus->availableDevices(plugin, &error);
        // A plugin can report an error and still return devices; both are kept.
        if (!error.isEmpty())
            list.errors_.append({ plugin, error });
        for (const QCanBusDeviceInfo& device : devices)
            list.interfaces_.append({ CanBusName { plugin, device.name() }.toString(), device.description(),
                device.isVirtual() });
    }
    return list;
}
