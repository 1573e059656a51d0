/*
 * Posts a probe to the application object; when the main thread runs it, echoed() is queued back
 * to this object's thread. The shared Return block and its mutex let a probe outlive this object:
 * the destructor clears echo, so a late probe posts nothing.
 */
#include "MainThreadEcho.h"

#include <QCoreApplication>

MainThreadEcho::MainThreadEcho(QObject* parent)
    : QObject(parent)
    , return_(std::make_shared<Return>())
{
    return_->echo = this;
}

MainThreadEcho::~MainThreadEcho()
{
    QMutexLocker lock(&return_->mutex);
    return_->echo = nullptr;
}

void MainThreadEcho::probe()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        QMetaObject::invokeMethod(this, &MainThreadEcho::echoed, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [back = return_] {
            // Under the lock, so that the echo cannot go away between the look and the post.
            QMutexLocker lock(&back->mutex);
            if (back->echo)
                QMetaObject::invokeMethod(back->echo, &MainThreadEcho::echoed, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
