#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal dialog of kind T from inside the event loop it runs in, so that a test can
// go through code that asks the operator without blocking. Gives up after `timeoutMs`.
template <typename T> void answerModal(std::function<void(T*)> answer, int timeoutMs = 10000)
{
    auto* poll = new QTimer;
    const int attempts = timeoutMs / 10;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, attempts, tries = 0]() mutable {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && ++tries < attempts)
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog)
            answer(dialog);
    });
    poll->start();
}
