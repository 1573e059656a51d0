#pragma once

#include <QMutex>
#include <QObject>

#include <memory>

// Echoes a probe once the application's main thread has got through everything posted to it
// before: the consumers of a link's frames (the window, the output of orvelctl) run there, so a
// sender in another thread that waits for echoes runs only as far ahead of them as it has probes
// out. Lives in the sender's thread; without an application the echo comes at that thread's next
// pass.
class MainThreadEcho : public QObject {
    Q_OBJECT
public:
    explicit MainThreadEcho(QObject* parent = nullptr);
    // Echoes still under way go nowhere.
    ~MainThreadEcho() override;

    void probe();

signals:
    void echoed();

private:
    // Where the main thread sends an echo back; shared with the probes under way, which may outlive
    // this object.
    struct Return {
        QMutex mutex;
        MainThreadEcho* echo;
    };

    std::shared_ptr<Return> return_;
};
