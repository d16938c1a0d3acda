# Sourced by scripts/test: virtual displays for the GUI test programs, one
# program per display at a time, so that several run side by side; on one
# display they would take their turns and leave the processors idle. CTest
# allots them from a resource file (resource "displays", id the display's
# number). The servers end with the run.
kiv_display_servers=()

# start_test_displays COUNT SPEC_FILE: starts COUNT servers, writes the
# resource file and exports DISPLAY as the first of them (for the tests that
# use a display without an allotment). Returns 1 with a message when one does
# not start.
start_test_displays() {
  local count=$1 spec=$2 i numbers=() number_file number
  number_file=$(mktemp)
  for ((i = 0; i < count; i++)); do
    : >"$number_file"
    # -displayfd picks a free number and writes it once the server is ready.
    # -noreset: by default the server resets when its last client leaves and
    # refuses the clients that connect meanwhile, which then fail to open it.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    kiv_display_servers+=($!)
    number=
    for _ in $(seq 200); do
      number=$(head -n 1 "$number_file")
      [ -z "$number" ] || break
      kill -0 "${kiv_display_servers[-1]}" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$number" ]; then
      rm -f "$number_file"
      echo "Xvfb did not start" >&2
      return 1
    fi
    numbers+=("$number")
  done
  rm -f "$number_file"
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
    for i in "${!numbers[@]}"; do
      [ "$i" -eq 0 ] || printf ', '
      printf '{"id": "%s", "slots": 1}' "${numbers[$i]}"
    done
    printf ']}]}\n'
  } >"$spec"
  export DISPLAY=":${numbers[0]}"
  echo "virtual displays for the GUI tests: ${numbers[*]/#/:}"
}

stop_test_displays() {
  local pid
  for pid in "${kiv_display_servers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${kiv_display_servers[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  kiv_display_servers=()
}
