/*
 * Gathers every port that --port can open from three sources in a fixed order: serial ports
 * reported by QSerialPortInfo, running simulators, then the CAN interfaces. The CAN scan's plugin
 * errors are kept beside the entries. text() and json() render the same list, one for people and
 * one for scripts.
 */
#include "PortListing.h"

#include "SimulatorRegistry.h"

#include <QJsonArray>
#include <QSerialPortInfo>

#include <algorithm>

PortListing PortListing::scan()
{
    PortListing listing;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        listing.entries_.append({ port.systemLocation(), QStringLiteral("serial"), port.description() });
    for (const QString& port : SimulatorRegistry::runningPorts())
        listing.entries_.append({ port, QStringLiteral("simulator"), QStringLiteral("orvel-sim") });
    const CanInterfaceList can = CanInterfaceList::scan();
    for (const CanInterfaceList::Interface& interface : can.interfaces())
        listing.entries_.append({ interface.portName, QStringLiteral("can"), interface.description });
    listing.pluginErrors_ = can.errors();
    return listing;
}

QString PortListing::text() const
{
    // The widest port name sets the first column, so every kind starts at the same position, two
    // spaces after the longest port.
    int portWidth = 0;
    for (const Entry& entry : entries_)
        portWidth = std::max(portWidth, int(entry.port.size()));
    QString out;
    for (const Entry& entry : entries_) {
        // The kind is padded to 11 columns: with "can0" the widest port, "can0" takes 6 columns
        // and "can" takes 11 before the description.
        const QString line = entry.port.leftJustified(portWidth + 2) + entry.kind.leftJustified(11) + entry.description;
        // Trimming drops the padding left at the end of a line whose description is empty.
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out;
}

QJsonObject PortListing::json() const
{
    QJsonArray ports;
    for (const Entry& entry : entries_)
        ports.append(QJsonObject {
            { QStringLiteral("port"), entry.port },
            { QStringLiteral("kind"), entry.kind },
            { QStringLiteral("description"), entry.description },
        });
    QJsonArray errors;
    for (const CanInterfaceList::PluginError& error : pluginErrors_)
        errors.append(QJsonObject { { QStringLiteral("plugin"), error.plugin }, { QStringLiteral("error"), error.error } });
    // plugin_errors is always present, as an empty array when every plugin loaded.
    return { { QStringLiteral("ports"), ports }, { QStringLiteral("plugin_errors"), errors } };
}
