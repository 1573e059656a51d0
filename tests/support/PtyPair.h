#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair: the code under test opens the port by name, the test holds the master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master_ >= 0; }
    QString portName() const { return portName_; }

    void write(const QByteArray& bytes);
    // Reads what is available within timeoutMs, waiting until at least `atLeast` bytes came.
    QByteArray read(int timeoutMs, int atLeast = 1);
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    QString portName_;
};
