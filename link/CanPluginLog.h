#pragma once

// Qt's CAN plugins write their routine (the virtual bus: every server start and client) and their
// failures (a vendor library that is missing) to standard error. The links and the port list report
// every failure they meet themselves, with the plugin's reason; this keeps the plugins' own lines
// off the terminal.
class CanPluginLog {
public:
    // Once per process; later calls do nothing.
    static void quiet();
};
