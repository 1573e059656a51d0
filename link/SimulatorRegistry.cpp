/*
 * Keeps a per-user directory of small JSON entries, one per simulator process, each named by its
 * pid. registerPort() writes the current process's entry through QSaveFile, and unregisterPort()
 * removes it. runningPorts() reads every entry back, keeps those whose pid still runs the
 * simulator and whose port still resolves, and orders them by start time.
 */
#include "SimulatorRegistry.h"

#include "CanBusName.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
const QString kPortKey = QStringLiteral("port");
const QString kStartedKey = QStringLiteral("started");
const QString kEntrySuffix = QStringLiteral(".json");
const QByteArray kProgramName = "orvel-sim";

QString entryPath(qint64 pid)
{
    return SimulatorRegistry::directory() + QLatin1Char('/') + QString::number(pid) + kEntrySuffix;
}

// Alive, and still the simulator: a pid can be reused by another program after a crash.
bool isSimulatorProcess(qint64 pid)
{
    // Signal 0 sends nothing and only checks the pid; EPERM means the process exists under another
    // user, so it still counts as alive.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return true; // no procfs: trust the pid
    // comm ends with a newline, hence trimmed(); a pid now held by another program fails this
    // comparison.
    return comm.readAll().trimmed() == kProgramName;
}
}

QString SimulatorRegistry::directory()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Falls back when the variable is unset or names no directory; the uid in the path keeps users
    // apart.
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath() + QStringLiteral("/orvel-runtime-%1").arg(::getuid());
    return base + QStringLiteral("/orvel-sim");
}

QStringList SimulatorRegistry::runningPorts()
{
    struct Entry {
        qint64 started;
        QString port;
    };
    QList<Entry> entries;
    const QDir dir(directory());
    for (const QString& name : dir.entryList({ QLatin1Char('*') + kEntrySuffix }, QDir::Files)) {
        bool numeric = false;
        // Example: "1234.json" gives pid 1234; "x.json" fails the number conversion and is
        // skipped.
        const qint64 pid = name.chopped(kEntrySuffix.size()).toLongLong(&numeric);
        if (!numeric || !isSimulatorProcess(pid))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that is not a JSON object gives an empty object, so port comes out empty and the
        // entry is skipped.
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        const QString port = json.value(kPortKey).toString();
        // A simulator on a CAN bus names the bus; one on a pseudo-terminal, a path that must still exist.
        if (!port.isEmpty() && (CanBusName::parse(port) || QFileInfo::exists(port)))
            entries.append({ qint64(json.value(kStartedKey).toDouble()), port });
    }
    // A missing start time reads as 0 and sorts first; stable_sort keeps directory order for equal
    // times.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.started < b.started; });
    QStringList ports;
    for (const Entry& entry : entries)
        ports.append(entry.port);
    return ports;
}

bool SimulatorRegistry::registerPort(const QString& port, QString* error)
{
    const QString dir = directory();
    // Private to the user, like the runtime directory itself.
    if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot create the simulator registry %1").arg(dir);
        return false;
    }
    QJsonObject json;
    json.insert(kPortKey, port);
    // Stored as a double because JSON numbers are doubles; milliseconds since the epoch are well
    // below 2^53 and stay exact.
    json.insert(kStartedKey, double(QDateTime::currentMSecsSinceEpoch()));
    QSaveFile file(entryPath(QCoreApplication::applicationPid()));
    // QSaveFile writes to a temporary file and replaces the entry only on commit(), so a reader
    // never sees a half-written entry.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

void SimulatorRegistry::unregisterPort()
{
    // Removes only this process's entry; a failure, such as an entry already gone, is ignored.
    QFile::remove(entryPath(QCoreApplication::applicationPid()));
}
