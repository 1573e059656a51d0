#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class SensorSimulator;
class SimClock;

// Puts the simulator behind a pseudo-terminal: the tool opens the slave side as its serial port.
// A slave descriptor stays open here, so the tool may open and close the port as often as it likes.
// With nobody reading, what the simulator sends is discarded instead of piling up.
class SimPtyHost : public QObject {
    Q_OBJECT
public:
    SimPtyHost(SensorSimulator* simulator, const SimClock* clock, QObject* parent = nullptr);
    ~SimPtyHost() override;

    bool open(QString* error);
    QString portName() const { return portName_; }
    void start();

    qint64 bytesDiscarded() const { return bytesDiscarded_; }

signals:
    // Violations and other news of the simulator, as they happen.
    void notice(const QString& text);

private:
    void readFromTool();
    void pump();
    void writeToTool(const QByteArray& bytes);
    void checkReader();

    SensorSimulator* simulator_;
    const SimClock* clock_;
    int master_ = -1;
    int slave_ = -1;
    QString portName_;
    QSocketNotifier* readNotifier_ = nullptr;
    QTimer dueTimer_;
    QTimer readerTimer_;
    qint64 bytesDiscarded_ = 0;
    int lastInputQueue_ = 0;
};
