#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

// Records a signal's arguments like QSignalSpy, but in the thread of the spy: a signal emitted in
// the client's worker thread is delivered queued, so the test never reads a list that another
// thread is writing. Arguments arrive in emission order, after the events posted before them.
class QueuedSpy : public QObject, public QList<QList<QVariant>> {
public:
    template <typename Sender, typename Signal>
    QueuedSpy(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, [this](auto... args) { append(QList<QVariant> { QVariant::fromValue(args)... }); });
    }

    // Waits for one more emission than there is now.
    bool wait(int timeoutMs = 5000)
    {
        const int before = count();
        return QTest::qWaitFor([&] { return count() > before; }, timeoutMs);
    }
};
