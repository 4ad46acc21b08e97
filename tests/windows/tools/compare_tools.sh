#!/usr/bin/env bash
# Runs the same boardctl and romflash commands with the Linux tools and,
# under Wine, with the Windows tools of one width, each against its own
# simulated board state, and compares exit codes and standard output (line
# ends aside: Windows writes CR LF).
#   compare_tools.sh LINUX_BIN WINDOWS_BIN WIDTH WORK_DIR
set -uo pipefail
linux_bin=$1 windows_bin=$2 width=$3 work=$4
wine_run="$(cd "$(dirname "$0")/.." && pwd)/wine_run.sh"
rm -rf "$work" && mkdir -p "$work/linux" "$work/windows"
failures=0

# One command on both systems; DIR in an argument stands for the system's
# own folder under WORK_DIR, and is written as DIR again in the output.
compare() {
  local tool=$1; shift
  local linux_args=("${@//DIR/$work/linux}") windows_args=("${@//DIR/$work/windows}")
  "$linux_bin/$tool" "${linux_args[@]}" >"$work/linux.out" 2>"$work/linux.err"; local linux_status=$?
  "$wine_run" "$windows_bin/$tool.exe" "${windows_args[@]}" >"$work/windows.out" 2>"$work/windows.err"
  local windows_status=$?
  sed "s#$work/linux#DIR#g" "$work/linux.out" >"$work/linux.txt"
  tr -d '\r' <"$work/windows.out" | sed "s#$work/windows#DIR#g" >"$work/windows.txt"
  if [ "$linux_status" != "$windows_status" ] || ! cmp -s "$work/linux.txt" "$work/windows.txt"; then
    echo "DIFFER: $tool $* (exit $linux_status on Linux, $windows_status on Windows)"
    diff -u "$work/linux.txt" "$work/windows.txt" | head -20
    head -5 "$work/windows.err"
    failures=$((failures + 1))
  else
    echo "equal: $tool $* (exit $linux_status, $(wc -l <"$work/linux.txt") lines)"
  fi
}

# The same file on both systems.
same_file() {
  if cmp -s "$work/linux/$1" "$work/windows/$1"; then echo "equal: file $1"; else
    echo "DIFFER: file $1"; failures=$((failures + 1)); fi
}

# The package draws no power here: under Wine the module sleeps and counts
# ticks on the system's clock, which the board's virtual clock does not
# follow, so a drawn power would read 0 there.
printf '{"extends": "default", "packagePower": {"packageWatts": 0}}' >"$work/idle_package.json"
if [ "$width" = 32 ]; then
  compare boardctl --board "$work/idle_package.json" --json list --all
  compare boardctl --state DIR/state set "Intel(R) SpeedStep(tm)" 0 --store
  compare boardctl --state DIR/state get "Intel(R) SpeedStep(tm)"
  compare boardctl --state DIR/state --json firmware CpuSetup
  compare boardctl --trace get 0x0B070061
  compare boardctl get 0x7FFFFFFF
fi
compare romflash --state DIR/flash board-image DIR/board.bin
same_file board.bin
# One byte of region 5 changed: the update writes that region.
for system in linux windows; do
  python3 - "$work/$system/board.bin" <<'PY' 2>/dev/null || printf '\x5a' | dd of="$work/$system/board.bin" bs=1 seek=$((0x14C0100)) conv=notrunc status=none
import sys
path = sys.argv[1]
with open(path, 'r+b') as f:
    f.seek(0x14C0100); b = f.read(1); f.seek(0x14C0100); f.write(bytes([b[0] ^ 0x5A]))
PY
done
compare romflash make-capsule DIR/board.bin DIR/board.cap
same_file board.cap
compare romflash --state DIR/flash check --no-progress DIR/board.cap
compare romflash --json --state DIR/flash update DIR/board.cap
compare romflash --state DIR/flash board-image DIR/after.bin
same_file after.bin
compare romflash check DIR/missing.cap
exit $((failures > 0))
