#!/usr/bin/env python3
"""Small statistics for the benchmark scripts.

  bench-stats.py ratio OURS THEIRS [SEED]
      OURS and THEIRS are whitespace-separated values of the same pairs, in
      pair order: speeds, or times given peer first for a speed ratio. Prints
      "median low high": the median of the per-pair ratios OURS/THEIRS and its
      bootstrap 95 % interval (10000 resamples of the pairs, a fixed seed so
      that a rerun on the same numbers prints the same interval).

  bench-stats.py gaps VALUES
      Prints "worst p95 median" of the values (milliseconds of the largest
      tick gap of each run): the 95th percentile by nearest rank, so that it
      is always one of the measured runs.
"""

import math
import random
import statistics
import sys


def numbers(text):
    return [float(value) for value in text.split()]


def nearest_rank(sorted_values, fraction):
    rank = max(1, math.ceil(fraction * len(sorted_values)))
    return sorted_values[rank - 1]


def ratio(ours_text, theirs_text, seed):
    ours, theirs = numbers(ours_text), numbers(theirs_text)
    if len(ours) != len(theirs) or not ours:
        sys.exit("bench-stats: ratio needs the same number of values on both sides")
    if any(value <= 0 for value in theirs):
        sys.exit("bench-stats: a peer value of zero or less has no ratio")
    ratios = [a / b for a, b in zip(ours, theirs)]
    generator = random.Random(seed)
    medians = sorted(
        statistics.median(generator.choices(ratios, k=len(ratios))) for _ in range(10000))
    print(f"{statistics.median(ratios):.4f} {nearest_rank(medians, 0.025):.4f} "
          f"{nearest_rank(medians, 0.975):.4f}")


def gaps(values_text):
    values = sorted(numbers(values_text))
    if not values:
        sys.exit("bench-stats: gaps needs values")
    print(f"{values[-1]:.1f} {nearest_rank(values, 0.95):.1f} {statistics.median(values):.1f}")


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "ratio":
        ratio(arguments[1], arguments[2], int(arguments[3]) if len(arguments) > 3 else 1)
    elif len(arguments) == 2 and arguments[0] == "gaps":
        gaps(arguments[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
