#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

// Why a port could not be opened, in words an operator can act on: the port is missing, another
// program holds it, or the user lacks the permission (with the group to join on Linux). The
// verdict is a pure function of what the file system says about the port and who the user is, so
// that every case can be tried without owning such a port.
class ConnectFailureReason {
    Q_DECLARE_TR_FUNCTIONS(ConnectFailureReason)
public:
    enum class Kind { NoPortChosen, Missing, NoPermission, Busy, NotADevice };

    // What stat() and the group database say about the port's device file.
    struct PortStatus {
        bool exists = false;
        bool characterDevice = false;
        uint mode = 0; // permission bits
        uint ownerId = 0;
        uint groupId = 0;
        QString groupName;
        QStringList groupMembers; // as the group database lists them
        QString ownerName;
    };

    // The user the tool runs as, with the groups of this session.
    struct User {
        uint id = 0;
        QString name;
        QVector<uint> groups;
    };

    struct Verdict {
        Kind kind;
        QString text;
    };

    static Verdict judge(const QString& portName, const PortStatus& port, const User& user);

    // The device file a serial port's name stands for: "ttyUSB0" is "/dev/ttyUSB0".
    static QString devicePath(const QString& portName);
    static PortStatus statusOf(const QString& path);
    static User currentUser();

    // The line the window writes after a failed connect to `portName`. A CAN interface has no device
    // file to look at: `linkMessage`, what its link reported, is the reason then. Empty for a recording,
    // whose reason the client logs itself.
    static QString explain(const QString& portName, const QString& linkMessage);
};
