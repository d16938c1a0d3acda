# Sourced by the scripts that attach or detach loop devices beside running
# tests: the lock of tests/support/LoopDevice, taken on descriptor 9, under
# which every test attaches and detaches (a loop number given back is taken
# again at once by a program running beside). Waiting for it has a limit: a
# holder that never lets go must not keep the caller waiting for good; the
# caller then goes on without it and says so.
#
#   takeAttachLock   takes the lock (creates its file where missing)
#   dropAttachLock   lets it go
attachLock=/tmp/.kivapx-tests-loop-attach.lock
takeAttachLock() {
  # Not created where it exists: /tmp's protected_regular refuses that for
  # another user's file, and a lock on a descriptor opened for reading
  # excludes the others all the same.
  if [ -e "$attachLock" ]; then
    exec 9<"$attachLock" || return 0
  else
    exec 9>>"$attachLock" || return 0
  fi
  flock -w 300 9 || echo "${0##*/}: the loop-device lock $attachLock stayed taken; going on without it" >&2
}
dropAttachLock() {
  exec 9<&-
}
