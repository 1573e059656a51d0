#pragma once

#include "UpdateResult.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVector>

class SensorClient;
struct LogEntry;

// The protocol client as the window sees it: slots that may be called from any thread and queue
// their work into the client's own thread, and signals with the values and coloured log lines.
// The work itself is the protocol core's (SensorClient); this class only marshals and maps.
class SerialTopTavik : public QObject {
    Q_OBJECT
public:
    SerialTopTavik();
    ~SerialTopTavik() override;

    // Asks a running firmware update to stop at its next step check, after the transaction in
    // flight; callable from any thread. A plain member rather than a slot, so that the meta-object
    // keeps its documented method order.
    void abortUpdate();

    // The core with its typed outcomes; it lives in this object's thread.
    SensorClient* core() const { return core_; }
signals:
    void logInfo(QString message);
    void logWarning(QString message);
    void logError(QString message);
    void logTx(QByteArray data);
    void logRcvdData(QByteArray data);
    void increaseTxCount(int count);
    void increaseRxCount(int count);
    void appendLog(QString s, bool new_line, QColor color);
    void connectedChanged(bool state);
    // The targets of one measurement, copied: the client goes on rewriting its own store.
    void rcvObjs(QVector<int> id, QVector<float> r, QVector<float> v, QVector<float> snr, int size);
    void rcvSels(int id, float r, float v, float snr);
    void rcvNewMeas();
    void _ack_Received();
    void rcv_Pack(int id, int dlc, QByteArray data, QString s_comment);
    void trm_Pack(int id, int dlc, QByteArray data, QString s_comment);
    void rcv_RadarIdentificator(int id);
    void rcv_FirmwareRevision(QString s_fmwr);
    void rcv_StateMeasEn(bool state);
    void rcv_ThlDistance(int value);
    void rcv_ResultDiagnostic(bool state);
    void rcv_TxMode(int mode);
    void rcv_Sensitivity(int val);
    void busyChanged(bool state);
    void progressChanged(int value);
    // The typed side of an update: the stage it has reached, and how it ended (right after its
    // busyChanged(false)).
    void updateStageChanged(UpdateStage stage);
    void updateFinished(UpdateResult result);

public slots:
    void ConnectToPort(QString name_port, int baudrate);
    void DisconnectFromPort();
    void firmwareUpdate(QString f_name);
    void SetLogRxByteEn(int state);
    void SetLogTxByteEn(int state);
    void Init();
    void CheckSensorId(int value);
    void getFirmwareRevision();
    void getStateMeasEn();
    void getThresholdDistLow();
    void getResultDiagnostis();
    void getALlSettings();
    void getTxMode();
    void getSensitivity();
    void setStateMeasEn(bool state);
    void setTxMode(int mode);
    void setSensitivity(int value);
    void setThresholdDistLow(int value);
    void setSensorId(int value);
    void saveSettings();
    void testCMD();

private slots:
    void _logRx(QByteArray data);
    void _connectToPort(QString name_port, int baudrate);
    void _disconnectFromPort();
    void _firmwareUpdate(QString f_name);
    void _getFirmwareRevision();
    void _getStateMeasEn();
    void _getThresholdDistLow();
    void _getResultDiagnostis();
    void _getALlSettings();
    void _getTxMode();
    void _getSensitivity();
    void _setStateMeasEn(bool state);
    void _setTxMode(int mode);
    void _setSensitivity(int value);
    void _setThresholdDistLow(int value);
    void _setSensorId(int value);
    void _saveSettings();
    void _getUpdrSatus();
    void _setUpdrKey();
    void _setUpdrMode();
    void _setUpdrCheckFlash();
    void _setUpdrHeaderProg(uint adr);
    void _setUpdrDataProg(quint8* data, int size);
    void _setUpdrStatrtProg();
    void _setUpdrWriteFlasg();
    void _setUpdrFmwrErase();
    bool _checkFileAndPrintInfo(QString fname);
    void _updateMainFirmware(QString f_name);

private:
    void log(const LogEntry& entry);
    void mapCoreSignals();
    // Runs `work` in this object's thread: at once from there, queued from any other.
    template <typename Work>
    void inOwnThread(Work work)
    {
        QMetaObject::invokeMethod(this, std::move(work), Qt::AutoConnection);
    }

    SensorClient* core_;
    QColor colorInfo;
    QColor colorOk;
    QColor colorError;
};
