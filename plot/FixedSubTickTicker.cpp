/*
 * Axis ticker whose sub-tick count is fixed at construction, whatever the step.
 */
#include "FixedSubTickTicker.h"

FixedSubTickTicker::FixedSubTickTicker(int subTickCount)
    : subTickCount(subTickCount)
{
}

int FixedSubTickTicker::getSubTickCount(double)
{
    return subTickCount;
}
