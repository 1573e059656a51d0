// The scan for CAN interfaces runs beside the window: a driver that takes its time holds up nothing,
// and one that never answers does not keep the window from closing.
#include "CanInterfaceScan.h"

#include <QtTest>

#include <QSemaphore>

#include <atomic>
#include <memory>

namespace {
// A driver that answers when the test lets it.
struct SlowDriver {
    QSemaphore answer;
    std::atomic<int> asked { 0 };

    CanInterfaceScan::Lister lister()
    {
        return [this] {
            ++asked;
            // Long enough to tell a scan that waited for it from one that did not.
            return answer.tryAcquire(1, 5000) ? QStringList { "slowcan:can0", "slowcan:can1" }
                                              : QStringList { "waited-for" };
        };
    }
};
}

class tst_CanInterfaceScan : public QObject {
    Q_OBJECT

private slots:
    void slowDriverHoldsUpNothing();
    void scanStuckInDriverLetsScanGo();
};

void tst_CanInterfaceScan::slowDriverHoldsUpNothing()
{
    SlowDriver driver;
    CanInterfaceScan scan(driver.lister());
    QSignalSpy found(&scan, &CanInterfaceScan::found);
    scan.start();
    QTRY_COMPARE(driver.asked.load(), 1);
    // Asked again while the first scan is still running: that one's names will do.
    scan.start();
    QCoreApplication::processEvents();
    QVERIFY(found.isEmpty());

    driver.answer.release();
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.first().first().toStringList(), (QStringList { "slowcan:can0", "slowcan:can1" }));
    QCOMPARE(driver.asked.load(), 1);

    scan.start();
    driver.answer.release();
    QTRY_COMPARE(found.size(), 2);
    QCOMPARE(driver.asked.load(), 2);
}

void tst_CanInterfaceScan::scanStuckInDriverLetsScanGo()
{
    auto driver = std::make_shared<SlowDriver>();
    auto scan = std::make_unique<CanInterfaceScan>([driver] { return driver->lister()(); });
    scan->start();
    QTRY_COMPARE(driver->asked.load(), 1);
    scan.reset();
    // The driver answers after all; nobody is left to hear it, and nothing breaks.
    driver->answer.release();
    QTRY_COMPARE(driver->answer.available(), 0);
    QTest::qWait(50);
}

QTEST_MAIN(tst_CanInterfaceScan)
#include "tst_caninterfacescan.moc"
