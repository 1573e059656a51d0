#pragma once

#include <QObject>

// Echoes a probe once the application's main thread has got through everything posted to it
// before: the consumers of a link's frames (the window, the output of orvelctl) run there, so a
// sender in another thread that waits for echoes runs only as far ahead of them as it has probes
// out. Without an application the echo comes through the thread that made it, at its next pass.
class MainThreadEcho : public QObject {
    Q_OBJECT
public:
    MainThreadEcho();

    // From the thread that made it.
    void probe();

signals:
    void echoed();
};
