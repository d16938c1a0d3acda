# Sourced by scripts/test: each phase of a run is timed, and the table of
# phases is printed when the run ends, however it ends.
kiv_phase_names=()
kiv_phase_seconds=()
kiv_phase_started=
kiv_phase_name=

phase() {
  phase_end
  kiv_phase_name=$1
  kiv_phase_started=$(date +%s.%N)
  echo "== $kiv_phase_name"
}

phase_end() {
  [ -n "$kiv_phase_name" ] || return 0
  local now
  now=$(date +%s.%N)
  kiv_phase_names+=("$kiv_phase_name")
  kiv_phase_seconds+=("$(awk -v a="$kiv_phase_started" -v b="$now" 'BEGIN { printf "%.0f", b - a }')")
  kiv_phase_name=
}

phase_report() {
  phase_end
  local i total=0
  echo "Phases (seconds):"
  for i in "${!kiv_phase_names[@]}"; do
    printf '  %-44s %6s\n' "${kiv_phase_names[$i]}" "${kiv_phase_seconds[$i]}"
    total=$((total + kiv_phase_seconds[i]))
  done
  printf '  %-44s %6s\n' "total" "$total"
}
