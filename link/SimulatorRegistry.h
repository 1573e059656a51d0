#pragma once

#include <QString>
#include <QStringList>

// Running orvel-sim processes announce their ports here (a pseudo-terminal's path, or a CAN bus
// "PLUGIN:INTERFACE"), so that the port scan can offer them next to the real serial ports. One small JSON file per process in the user's runtime directory;
// entries of processes that are gone are ignored.
class SimulatorRegistry {
public:
    // The ports of the simulators running now, in start order.
    static QStringList runningPorts();

    // Called by the simulator for its own process.
    static bool registerPort(const QString& port, QString* error);
    static void unregisterPort();

    // $XDG_RUNTIME_DIR/orvel-sim, or a per-user directory under the temporary directory without it.
    static QString directory();
};
