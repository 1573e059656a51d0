#include "MainThreadEcho.h"

#include <QCoreApplication>

MainThreadEcho::MainThreadEcho()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
}

void MainThreadEcho::probe()
{
    QMetaObject::invokeMethod(this, &MainThreadEcho::echoed, Qt::QueuedConnection);
}
