/*
 * Starts the simulator with its trace file in a temporary directory, connects the client to its
 * port when asked, and later stops the simulator to read the trace back.
 */
#include "SimLink.h"

#include "QueuedSpy.h"
#include <QTest>

SimLink::SimLink(const QStringList& simArguments, bool connectNow)
    : log_(worker_.client())
    , tracePath_(dir_.filePath("trace.log"))
{
    const QString port = sim_.start(simArguments + QStringList { "--trace", tracePath_ });
    ready_ = !port.isEmpty() && (!connectNow || connectClient());
}

bool SimLink::connectClient()
{
    // The spy exists before ConnectToPort is called, so an emission during the call is not missed;
    // the first emitted value decides the result.
    QueuedSpy connected(client(), &SerialTopTavik::connectedChanged);
    client()->ConnectToPort(sim_.portName(), 57600);
    return QTest::qWaitFor([&] { return !connected.isEmpty(); }, 5000) && connected.first().first().toBool();
}

QVector<SimTraceFrame> SimLink::trace()
{
    sim_.stop();
    QVector<SimTraceFrame> frames;
    SimTrace::read(tracePath_, &frames);
    return frames;
}
