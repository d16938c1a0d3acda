#pragma once

#include <vector>

// The gaps between the controller's timer ticks over a stretch of time, for
// the tick benchmarks.
namespace TickGaps
{

double nowMilliseconds();

// The largest gap between two recorded ticks (milliseconds, in order) that
// touches [start, end]: it runs from the last tick before the stretch to the
// first one after it, so a tick held back across an edge counts in full and
// the stretch's own edges, which are no ticks, count nothing. 0 without two
// such ticks.
double largestGap(const std::vector<double>& ticks, double start, double end);

// What the benchmarks print of the largest gaps of their runs.
struct Summary
{
    double worst = 0;
    // The 95th percentile by nearest rank: always one of the runs.
    double percentile95 = 0;
    double median = 0;
};
Summary summarise(std::vector<double> gaps);

} // namespace TickGaps
