#include "CanInterfaceScan.h"

#include "CanInterfaceList.h"

#include <QCanBus>
#include <QThread>

#include <memory>

CanInterfaceScan::CanInterfaceScan(Lister lister)
    : lister_(std::move(lister))
{
}

void CanInterfaceScan::start()
{
    if (running_)
        return;
    running_ = true;
    // Created here, so that no two threads race to create it.
    QCanBus::instance();
    auto names = std::make_shared<QStringList>();
    // The thread is left to end on its own: one stuck in a driver must not stop the window closing.
    QThread* thread = QThread::create([lister = lister_, names] { *names = lister(); });
    connect(thread, &QThread::finished, this, [this, names] {
        running_ = false;
        emit found(*names);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QStringList CanInterfaceScan::pluginInterfaces()
{
    const CanInterfaceList list = CanInterfaceList::scan();
    QStringList names;
    for (const CanInterfaceList::Interface& interface : list.interfaces())
        names << interface.portName;
    return names;
}
