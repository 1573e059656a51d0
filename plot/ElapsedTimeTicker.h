#pragma once

#include <qcustomplot.h>

// Date-time ticker for the elapsed time of a plot run. The labels show whole seconds only, so
// below a minute per tick the steps are whole seconds too: a 2.5 s step would print
// "00:00:02" under a tick at 2.5 s.
class ElapsedTimeTicker : public QCPAxisTickerDateTime {
protected:
    double getTickStep(const QCPRange& range) override;
};
