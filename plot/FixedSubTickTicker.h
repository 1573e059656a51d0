#pragma once

#include <qcustomplot.h>

// Linear ticker that always draws the same number of sub-ticks between two ticks.
class FixedSubTickTicker : public QCPAxisTicker {
public:
    explicit FixedSubTickTicker(int subTickCount);

protected:
    int getSubTickCount(double tickStep) override;

private:
    const int subTickCount;
};
