#pragma once

#include "CanInterfaceScan.h"
#include "DeferredUpdate.h"
#include "ObjectRowTexts.h"
#include "UpdateExitGuard.h"

#include <QColor>
#include <QMainWindow>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}
class LabelMark;
class QFileDialog;
class QTableWidgetItem;
class SerialTopTavik;
class WindowSettings;
class StaleReadings;
struct UpdateResult;
class graph_plotter;
class packs_viewer;

// The operator's window: settings, firmware update and telemetry of one sensor, and the log pane.
// Every command goes to the protocol client, which runs in a worker thread of its own.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Wall-clock milliseconds since the epoch, for the window and its plot; replaceable so that
    // durations are testable without waiting.
    using Clock = std::function<qint64()>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The key the firmware update unlocks the sensor's updater with.
    void setProgrammingKey(const QByteArray& key);

    void setClock(Clock newClock);

    // Takes what `settings` remembers (port, address, firmware folder, geometries), says in the log
    // when the file gave defaults, and writes the window's state back when the window goes.
    // `settings` outlives the window.
    void useSettings(WindowSettings* settings);
    // How fast recordings play, "replay:PATH" typed or given to playRecording(): 1 as recorded,
    // 0 as fast as the window takes them.
    void setReplaySpeed(double speed);
    // Plays a recorded trace as if its port had been typed and connected.
    void playRecording(const QString& path);

    // The protocol client the window drives; it lives in the window's worker thread.
    SerialTopTavik* client() const { return serialTop; }

protected:
    // Asks first while a firmware update runs.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void AppendLog(QString s, bool NewLine, QColor color);
    void on_pushButton_com_scan_clicked();
    void on_toolButton_connect_toggled(bool checked);
    void on_BusyChanged(bool state);
    void on_rcvObjs(QVector<int> id, QVector<float> r, QVector<float> v, QVector<float> snr, int size);
    void on_rcvSels(int id, float r, float v, float snr);
    void on_rcvNewMeas();
    void checkStateMeasEn();
    void checkThresholdDistLow();
    void checkSensorId();
    void on_checkBox_dispObjs_clicked(bool checked);
    void on_pushButton_SelectFile_clicked();
    void on_pushButton_StartFmwrUpdater_clicked();
    void on_pushButton_SetTxMode_clicked();
    void on_pushButton_SetSensitivity_clicked();

private:
    // The cells of one row of the telemetry table, owned by the table.
    struct TrackerRow {
        QTableWidgetItem* id;
        QTableWidgetItem* r;
        QTableWidgetItem* v;
        QTableWidgetItem* snr;
    };

    // A selected target taken, not yet shown.
    struct Selected {
        int id;
        float r;
        float v;
        float snr;
    };

    static QStringList portNames();
    // The time of the telemetry being taken: a recording's own, else the clock's.
    qint64 telemetryMs() const;
    void addCanInterfaces(const QStringList& names);
    void showRemembered();
    void remember();
    void stopClient();
    void initTrackerTable();

    // Telemetry from the client is taken as it arrives, the plot's points with it, and shown with
    // the rest of the pass; the slots show at once.
    void takeObjects(const QVector<int>& id, const QVector<float>& r, const QVector<float>& v,
        const QVector<float>& snr, int size);
    void takeSelected(int id, float r, float v, float snr);
    void takeNewMeas();
    void showTelemetry();
    void showObjectLists();
    void showSelected(const Selected& selected);
    // Before a log line, so that the operator never reads of something ahead of what came before it.
    void showPendingTelemetry();
    static void writeRow(const TrackerRow& row, const ObjectRowTexts::Row& texts);

    // What the window adds to tell the operator how things stand: the link's state on the connect
    // button, why a connect failed, old readings marked, how an update ended; and keyboard reach.
    void setUpOperatorAids();
    void followConnection(bool connected);
    void reportUpdateOutcome(const UpdateResult& result);

    Ui::MainWindow* ui;
    SerialTopTavik* serialTop = nullptr;
    packs_viewer* packsViewer = nullptr;
    QFileDialog* fileDialog = nullptr;
    qint64 updateStartMs = 0;
    QColor colorInfo;
    QVector<TrackerRow> trackerRows;
    graph_plotter* plotter = nullptr;
    bool plotStarted = false;
    quint64 plotStartMs = 0;
    int maxObjects = 16;
    int trackerRowCount = 18;
    Clock clock;
    // The recorded time of the latest telemetry from a recording, in ms since the epoch.
    std::optional<qint64> recordedMs;
    QVector<ObjectRowTexts::ObjectList> pendingObjectLists;
    std::optional<Selected> pendingSelected;
    DeferredUpdate telemetryUpdate { [this] { showTelemetry(); } };
    CanInterfaceScan canScan;
    WindowSettings* settings = nullptr;
    QString connectedPort; // the port of the last connect request
    QString firmwareFolder; // of the last firmware file selected
    bool packsViewerShown = false;
    // One entry per connect (the port's name) or disconnect asked for and not yet answered by
    // connectedChanged.
    QQueue<std::optional<QString>> connectionRequests;
    // What the link reported while a connect was being answered.
    QString linkError;
    std::unique_ptr<StaleReadings> staleReadings;
    std::unique_ptr<LabelMark> revisionMark;
    UpdateExitGuard exitGuard;
};
