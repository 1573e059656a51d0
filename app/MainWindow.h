#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

namespace Ui {
class MainWindow;
}
class QFileDialog;
class SerialTopTavik;
class graph_plotter;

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

    void setClock(Clock newClock);

private slots:
    void AppendLog(QString s, bool NewLine, QColor color);
    void on_pushButton_com_scan_clicked();
    void on_toolButton_connect_toggled(bool checked);
    void on_BusyChanged(bool state);
    void checkStateMeasEn();
    void checkThresholdDistLow();
    void checkSensorId();
    void on_pushButton_SelectFile_clicked();
    void on_pushButton_StartFmwrUpdater_clicked();
    void on_pushButton_SetTxMode_clicked();
    void on_pushButton_SetSensitivity_clicked();

private:
    static QStringList portNames();
    void stopClient();

    Ui::MainWindow* ui;
    SerialTopTavik* serialTop = nullptr;
    QFileDialog* fileDialog = nullptr;
    qint64 updateStartMs = 0;
    QColor colorInfo;
    graph_plotter* plotter = nullptr;
    Clock clock;
};
