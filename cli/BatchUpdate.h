#pragma once

#include "CliCommand.h"
#include "FlashOutcome.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <vector>

class ConsoleStream;
class PortFlasher;
class ProgressBoard;

// `orvelctl update` of several sensors: one protocol client per port, each in a thread of its own,
// all ports at once, the addresses of a port one after another. A port's thread keeps the others
// going while its own link blocks in a system call (a CAN interface connecting, a serial port
// draining on close); the main thread only coordinates and draws. Ends with one row (or JSON object)
// per sensor; exit 0 only when every sensor was updated.
class BatchUpdate : public QObject {
    Q_OBJECT
public:
    BatchUpdate(const CliCommand& command, ConsoleStream* out, ConsoleStream* err, QObject* parent = nullptr);
    ~BatchUpdate() override;

    int run();
    // Ctrl-C: every run stops after its transaction in flight; addresses not begun are not started.
    void interrupt();

private:
    void logLine(const QString& line);
    void showProgress(int port, const QString& what, int percent);
    void take(int port, const FlashOutcome& outcome);

    CliCommand command_;
    ConsoleStream* out_;
    ConsoleStream* err_;
    std::unique_ptr<ProgressBoard> board_;
    bool barsShown_ = false;
    bool logAboveBoard_ = false;
    std::vector<std::unique_ptr<PortFlasher>> flashers_;
    // Per port, in the order of the command line; each in the order of its addresses.
    QVector<QVector<FlashOutcome>> outcomes_;
    bool interrupted_ = false;
};
