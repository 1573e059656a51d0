#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// What the window remembers between runs, in its settings file: the port last connected to, the
// sensor's address, the last firmware folder, the window's and the packet viewer's geometry, and the
// updater's key. An entry that cannot be used gives its default; a file that cannot be read gives
// the defaults of all.
class WindowSettings {
    Q_DECLARE_TR_FUNCTIONS(WindowSettings)
public:
    enum class State { Read, Missing, Unreadable, Damaged, EntriesUnusable };

    // Reads `settings` now; the setters write to it. `settings` outlives this object.
    explicit WindowSettings(QSettings* settings);

    State state() const { return state_; }
    // For the log: why defaults were taken. Empty when everything was read.
    QString problem() const;

    QString port() const { return port_; } // empty: none
    int address() const { return address_; }
    QString firmwareFolder() const { return firmwareFolder_; } // empty: none
    QByteArray windowGeometry() const { return windowGeometry_; } // empty: none
    QByteArray packetViewerGeometry() const { return packetViewerGeometry_; } // empty: none

    // An empty value removes the entry.
    void setPort(const QString& port);
    void setAddress(int address);
    void setFirmwareFolder(const QString& folder);
    void setWindowGeometry(const QByteArray& geometry);
    void setPacketViewerGeometry(const QByteArray& geometry);
    void setProgrammingKey(const QByteArray& key);

private:
    static constexpr int kMaxAddress = 15;

    void read();
    void write(const QString& name, const QVariant& value);
    QString text(const QString& name);
    QByteArray bytes(const QString& name);

    QSettings* settings_;
    State state_ = State::Read;
    QStringList unusable_;
    QString port_;
    int address_ = 0;
    QString firmwareFolder_;
    QByteArray windowGeometry_;
    QByteArray packetViewerGeometry_;
};
