#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Lists the CAN interfaces of the installed QtSerialBus plugins, as PLUGIN:INTERFACE port names, in a
// thread of its own: a vendor driver that is slow to answer, or never does, holds up neither the
// window nor the rest of its port list. A plugin that cannot list its interfaces adds none.
class CanInterfaceScan : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QStringList()>;

    explicit CanInterfaceScan(Lister lister = pluginInterfaces);

    // Starts a scan unless one is still running, whose names will do as well.
    void start();

    // Every interface every installed plugin reports.
    static QStringList pluginInterfaces();

signals:
    void found(QStringList portNames);

private:
    Lister lister_;
    bool running_ = false;
};
