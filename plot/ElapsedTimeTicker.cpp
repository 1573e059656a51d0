/*
 * Picks whole-second tick steps below a minute and leaves longer steps to the date-time ticker.
 */
#include "ElapsedTimeTicker.h"

double ElapsedTimeTicker::getTickStep(const QCPRange& range)
{
    constexpr double secondsPerMinute = 60;
    const double idealStep = range.size() / (tickCount() + 1e-10);
    if (idealStep >= secondsPerMinute)
        return QCPAxisTickerDateTime::getTickStep(range);
    mDateStrategy = dsNone;
    return pickClosest(idealStep, { 1, 2, 5, 10, 15, 30 });
}
