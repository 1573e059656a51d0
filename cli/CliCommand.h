#pragma once

#include "InterfaceLanguage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One setting to write, with a value already checked against what the sensor accepts.
struct CliSetting {
    enum class Name { MeasEn, MinDist, TxMode, Sensitivity, SensorId };
    Name name = Name::MeasEn;
    int value = 0;
};

// What one run of orvelctl is asked to do, as read from its command line.
struct CliCommand {
    enum class Kind { Help, Info, Get, Set, Save, Update, Monitor, ImageCheck, ImageMake, Ports, Scan, Version };
    enum class MonitorFormat { Table, Csv, Candump };

    Kind kind = Kind::Help;
    QString port; // the first of `ports`
    QStringList ports; // update: several ports, flashed in parallel
    int canBitrate = 0; // 0: the CAN link's own, 1 Mbit/s
    int address = 0; // the first of `addresses`
    QVector<int> addresses { 0 }; // update: several sensors on each port, flashed in turn
    bool json = false;
    QVector<CliSetting> settings; // set, in the order given
    QString image; // update, image check
    QString rawPath; // image make
    QString outPath; // image make
    qint64 monitorMs = -1; // -1: until interrupted
    double replaySpeed = 1.0; // a recording: 1 as recorded, 0 as fast as it is taken
    MonitorFormat format = MonitorFormat::Table;
    QByteArray programmingKey; // empty: the core's default, the simulator's key
    std::optional<InterfaceLanguage::Language> language; // of the client's log; nothing: the system's

    // More than one sensor to flash: each gets its own row and report.
    bool isBatch() const { return ports.size() * addresses.size() > 1; }

    bool needsSensor() const
    {
        return kind != Kind::Help && kind != Kind::ImageCheck && kind != Kind::ImageMake && kind != Kind::Ports
            && kind != Kind::Version;
    }
};
