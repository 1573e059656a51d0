// The update of the widgets for a busy bus: one for all the requests of a pass of the event loop,
// and never two within one frame of the display.
#include "DeferredUpdate.h"

#include <QtTest>

class tst_DeferredUpdate : public QObject {
    Q_OBJECT

private slots:
    void requestsOfAPassMakeOneUpdate();
    void updateRightAfterAnotherWaitsForTheFrame();
};

void tst_DeferredUpdate::requestsOfAPassMakeOneUpdate()
{
    int updates = 0;
    DeferredUpdate update([&updates] { ++updates; });
    for (int request = 0; request < 100; ++request)
        update.request();
    QCOMPARE(updates, 0);
    QCoreApplication::processEvents();
    QCOMPARE(updates, 1);
    QTest::qWait(3 * DeferredUpdate::kMinIntervalMs);
    QCOMPARE(updates, 1);
}

void tst_DeferredUpdate::updateRightAfterAnotherWaitsForTheFrame()
{
    int updates = 0;
    QElapsedTimer sinceFirst;
    DeferredUpdate update([&] {
        if (++updates == 1)
            sinceFirst.start();
    });
    update.request();
    QCoreApplication::processEvents();
    QCOMPARE(updates, 1);

    update.request();
    update.request();
    QTRY_COMPARE(updates, 2);
    // The timer counts from just before the first update ran, the test from just after.
    QVERIFY2(sinceFirst.nsecsElapsed() >= (DeferredUpdate::kMinIntervalMs - 1) * 1000000LL,
        qPrintable(QStringLiteral("second update %1 ns after the first").arg(sinceFirst.nsecsElapsed())));
    QTest::qWait(3 * DeferredUpdate::kMinIntervalMs);
    QCOMPARE(updates, 2);
}

QTEST_MAIN(tst_DeferredUpdate)
#include "tst_deferredupdate.moc"
