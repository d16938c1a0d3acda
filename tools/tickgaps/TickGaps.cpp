/*
 * Stamps times from a clock that system time changes cannot set back, finds the widest tick gap
 * around a stretch by binary search, and condenses the gaps of many runs into three figures.
 */
#include "tools/tickgaps/TickGaps.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace TickGaps
{

double nowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double largestGap(const std::vector<double>& ticks, double start, double end)
{
    // With ticks 0, 20, 90, 110 and the stretch 30 to 80, both searches stop at 90; widening
    // leaves 20 and 90, a gap of 70.
    const auto first = std::lower_bound(ticks.begin(), ticks.end(), start);
    const auto afterEnd = std::upper_bound(first, ticks.end(), end);
    // One tick on either side of the stretch.
    const auto from = first == ticks.begin() ? first : first - 1;
    const auto to = afterEnd == ticks.end() ? afterEnd : afterEnd + 1;
    double largest = 0;
    for (auto tick = from; tick != to && tick + 1 != to; ++tick)
        largest = std::max(largest, *(tick + 1) - *tick);
    return largest;
}

Summary summarise(std::vector<double> gaps)
{
    Summary summary;
    if (gaps.empty())
        return summary;
    std::sort(gaps.begin(), gaps.end());
    const size_t count = gaps.size();
    // For 15 gaps 14.25 rounds up to rank 15, so the percentile equals the worst.
    const auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(count)));
    summary.worst = gaps.back();
    summary.percentile95 = gaps[std::max<size_t>(rank, 1) - 1];
    summary.median = count % 2 ? gaps[count / 2] : (gaps[count / 2 - 1] + gaps[count / 2]) / 2;
    return summary;
}

} // namespace TickGaps
