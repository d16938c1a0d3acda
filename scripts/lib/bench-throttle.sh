# Sourced by benchmarks that need a device of a known speed: holds the I/O
# of this shell and its children to a rate on one block device through the
# block-I/O cgroup, so that a loop device over a file in memory stands in for
# a card or a stick read and written at that rate.
#
#   bench_throttle DEVICE BYTES_PER_SECOND   moves this shell into a cgroup
#                                   of its own that holds reads and writes of
#                                   DEVICE to the rate; sets bench_throttled
#                                   to a line saying which hierarchy does it
#   bench_unthrottle                moves the shell back where it was and removes the cgroup
#
# The cgroup v1 blkio controller (blkio.throttle.read_bps_device and
# write_bps_device) where it is mounted, else io.max of cgroup v2 in a child
# of the v2 hierarchy.
bench_throttle_group=""
bench_throttle_parent=""

bench_throttle() {
  local device=$1 rate=$2 numbers v1=/sys/fs/cgroup/blkio v2
  numbers=$(lsblk -dno MAJ:MIN "$device" | tr -d ' ')
  if [ -w "$v1/blkio.throttle.read_bps_device" ]; then
    bench_throttle_parent=$v1$(sed -n 's/^[0-9]*:blkio:\(.*\)$/\1/p' "/proc/$BASHPID/cgroup")
    bench_throttle_group=$v1/kiv-bench-$$
    mkdir "$bench_throttle_group"
    echo "$numbers $rate" >"$bench_throttle_group/blkio.throttle.read_bps_device"
    echo "$numbers $rate" >"$bench_throttle_group/blkio.throttle.write_bps_device"
    bench_throttled="cgroup v1 blkio.throttle.{read,write}_bps_device $numbers $rate"
  else
    v2=$(findmnt -n -t cgroup2 -o TARGET | head -n 1)
    if [ -z "$v2" ] || ! grep -qw io "$v2/cgroup.controllers"; then
      echo "bench: neither the cgroup v1 blkio controller nor cgroup v2's io controller is here" >&2
      return 1
    fi
    bench_throttle_parent=$v2$(sed -n 's/^0::\(.*\)$/\1/p' "/proc/$BASHPID/cgroup")
    bench_throttle_group=$v2/kiv-bench-$$
    grep -qw io "$v2/cgroup.subtree_control" || echo +io >"$v2/cgroup.subtree_control"
    mkdir "$bench_throttle_group"
    echo "$numbers rbps=$rate wbps=$rate" >"$bench_throttle_group/io.max"
    bench_throttled="cgroup v2 io.max in $bench_throttle_group: $numbers rbps=$rate wbps=$rate"
  fi
  echo $BASHPID >"$bench_throttle_group/cgroup.procs"
}

bench_unthrottle() {
  [ -n "$bench_throttle_group" ] || return 0
  echo $BASHPID >"$bench_throttle_parent/cgroup.procs" 2>/dev/null
  rmdir "$bench_throttle_group" 2>/dev/null
  bench_throttle_group=""
}
