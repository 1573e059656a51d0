#pragma once

#include <QString>

// A virtual CAN bus of the test's own: Qt's virtualcan plugin on a loopback TCP port that was free
// when asked, so that tests running side by side (ctest -j) never share a bus. The first process to
// open the name hosts the bus; start the simulator on it first, so that the bus goes with it.
class VirtualCanBus {
public:
    // "virtualcan:tcp://127.0.0.1:PORT/can0" on a new port every call.
    static QString freshName();
};
