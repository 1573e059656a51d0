#include "ClientThread.h"

#include "QueuedSpy.h"

ClientThread::ClientThread(bool startNow)
    : client_(new SerialTopTavik())
{
    client_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::started, client_, &SerialTopTavik::Init);
    if (startNow)
        start();
}

ClientThread::~ClientThread()
{
    thread_.quit();
    thread_.wait();
    delete client_;
}

void ClientThread::start()
{
    // Init runs first in the thread; waiting for it keeps the plain setters from racing with it.
    QueuedSpy initialized(client_, &SerialTopTavik::logInfo);
    thread_.start();
    initialized.wait(5000);
}
