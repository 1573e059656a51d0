#pragma once

#include "SerialTopTavik.h"

#include <QThread>

// The protocol client in its own worker thread, as the window runs it; stopped and joined on destruction.
class ClientThread {
public:
    explicit ClientThread(bool startNow = true);
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    // Starts the thread and returns once the client's Init has run.
    void start();
    SerialTopTavik* client() const { return client_; }
    QThread* thread() { return &thread_; }

private:
    QThread thread_;
    SerialTopTavik* client_;
};
