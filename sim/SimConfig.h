#pragma once

#include "SimFault.h"

#include <QString>
#include <QVector>

// How the simulated adapter answers what it accepts; real adapters differ in this.
enum class SimReplyMode {
    Lawicel, // CR for a command, "z\r" for a sent frame, BEL for an error
    Cr, // a bare CR for every accepted command and frame, BEL for an error
    Silent, // nothing at all
};

// Everything the simulator can be told from its command line.
struct SimConfig {
    QVector<int> addresses { 0 }; // one sensor per address, each 0..15, none twice
    int answerMs = 2;
    QString statePath; // empty: settings live in memory only
    double rateHz = 20.0; // telemetry cycles per second, 0 for none
    int eraseMs = 1500;
    QString imageOutPath;
    int baud = 57600; // 0: an unpaced line
    SimReplyMode replies = SimReplyMode::Lawicel;
    quint32 seed = 1; // scene and garbage are pseudo-random but repeatable

    // Faults for tests.
    bool mute = false;
    int lateMs = -1; // -1: answers come after answerMs
    int dropFirst = 0;
    bool eraseNever = false;
    bool refuseImage = false; // the updater takes no image at the firmware flag
    bool garbage = false;
    QVector<SimFault> faults; // each aimed at one request

    QString tracePath;
    QString linkPath;
    QString bus; // "PLUGIN:INTERFACE": the sensor alone on a CAN bus, without adapter or serial line
};
