#pragma once

#include "ClientThread.h"
#include "LogRecorder.h"
#include "SimProcess.h"
#include "SimTrace.h"

#include <QTemporaryDir>

// The protocol client connected to a running orvel-sim through its pseudo-terminal, with the
// simulator tracing every frame into a temporary directory.
//
//     SimLink link({ "--baud", "0", "--mute" });
//     QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
//     link.client()->getTxMode();
//     ...
//     const auto requests = link.requests();   // stops the simulator, reads its trace
class SimLink {
public:
    explicit SimLink(const QStringList& simArguments, bool connectNow = true);

    bool isReady() const { return ready_; }
    // Connects the client and waits for the outcome; true when connected.
    bool connectClient();

    SerialTopTavik* client() const { return worker_.client(); }
    LogRecorder& log() { return log_; }
    SimProcess& sim() { return sim_; }
    QString dir() const { return dir_.path(); }

    // Stops the simulator and returns every frame it traced; requests() only the tool's.
    QVector<SimTraceFrame> trace();
    QVector<SimTraceFrame> requests() { return SimTrace::fromTool(trace()); }

private:
    QTemporaryDir dir_;
    SimProcess sim_;
    ClientThread worker_;
    LogRecorder log_;
    QString tracePath_;
    bool ready_ = false;
};
