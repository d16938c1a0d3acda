# Sourced by the benchmark scripts that set our command against a peer's:
# one clock for both sides and one way of printing what the pairs say.
#
#   bench_timed OUT COMMAND...   runs COMMAND with its standard output in OUT
#                                and sets tookUs to the wall-clock microseconds
#                                of the whole command, process start and exit
#                                included; returns the command's status
#   bench_ratio "A..." "B..."    prints "median [low, high]": the median of the
#                                per-pair ratios A/B and its bootstrap 95 %
#                                interval (scripts/lib/bench-stats.py)
#   bench_verdict TEXT TARGET    "met" when the median that begins TEXT (as
#                                bench_ratio prints it) is at least TARGET,
#                                else "NOT met"
#   bench_median VALUES...       the median of the values
#   bench_speed BYTES US         bytes per second
# Plain shell and awk but for the bootstrap: a Python start can cost more
# than some of the runs it would measure.
bench_timed() {
  local out=$1 start status=0
  shift
  start=${EPOCHREALTIME/./}
  "$@" >"$out" || status=$?
  tookUs=$((${EPOCHREALTIME/./} - start))
  return $status
}

bench_ratio() {
  local median low high
  read -r median low high <<<"$(python3 scripts/lib/bench-stats.py ratio "$1" "$2")"
  printf '%s [%s, %s]' "$median" "$low" "$high"
}

bench_verdict() {
  if awk -v v="${1%% *}" -v t="$2" 'BEGIN { exit !(v >= t) }'; then echo met; else echo "NOT met"; fi
}

bench_median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.10g\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_speed() {
  awk -v b="$1" -v t="$2" 'BEGIN { printf "%.10g\n", b / t * 1e6 }'
}
