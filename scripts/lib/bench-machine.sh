# Sourced by the rescan benchmarks: checks root and the pair count, builds a
# release target, and attaches four loop devices of the benchmark's own (GPT
# with three partitions, ext4 mounted, FAT, blank). Whatever it attached and
# mounted goes again when the script ends, also on failure or interruption.
#
#   bench_start NAME PAIRS TARGET [MORE...]   builds the targets; sets pairs,
#                                    driver (the first target's binary), work
#                                    (a temporary folder) and loops
#   bench_attach_blank COUNT         attaches COUNT more blank loop devices
bench_start() {
  local name=$1 target=$3
  pairs=$2
  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: needs root (it attaches loop devices)" >&2
    exit 1
  fi
  if ! [[ "$pairs" =~ ^[0-9]+$ ]] || [ "$pairs" -lt 1 ]; then
    echo "usage: scripts/$name [PAIRS]" >&2
    exit 2
  fi

  scripts/install-deps

  local build=build/release
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "${@:3}" --parallel 4 >/dev/null
  driver=$(find "$build/tools" -type f -name "$target" -perm -u+x | head -n 1)

  work=$(mktemp -d "/tmp/$name.XXXXXX")
  loops=()
  bench_mounted=""
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM

  truncate -s 64M "$work/gpt.img" "$work/ext4.img" "$work/fat.img" "$work/blank.img"
  printf 'label: gpt\n,16M\n,16M\n,\n' | sfdisk -q "$work/gpt.img"
  mkfs.ext4 -q -F "$work/ext4.img"
  mkfs.vfat "$work/fat.img" >/dev/null
  bench_attach --partscan "$work/gpt.img"
  bench_attach "$work/ext4.img"
  local ext4=${loops[-1]}
  bench_attach "$work/fat.img"
  bench_attach "$work/blank.img"
  mkdir "$work/mnt"
  mount "$ext4" "$work/mnt"
  bench_mounted=$work/mnt
  udevadm settle 2>/dev/null || true
}

bench_attach() { # [losetup options...] image
  loops+=("$(losetup --find --show "$@")")
}

bench_attach_blank() { # count
  local index
  for ((index = 0; index < $1; ++index)); do
    truncate -s 8M "$work/blank$index.img"
    bench_attach "$work/blank$index.img"
  done
  udevadm settle 2>/dev/null || true
}

bench_cleanup() {
  set +e
  [ -n "$bench_mounted" ] && umount "$bench_mounted"
  for loop in "${loops[@]}"; do losetup -d "$loop"; done
  rm -rf "$work"
}
