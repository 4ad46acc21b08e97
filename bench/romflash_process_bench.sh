#!/bin/sh
# Whole-process cost of `romflash check` and `romflash update` (a capsule of
# the board's own image, so the update writes nothing) against a `cp` and a
# `cmp` of the same capsule file, on one core, the commands alternating.
# Prints the median of each, their ratio, the peak resident memory and the
# median count of page faults (minor) of a romflash process.
#
#   bench/romflash_process_bench.sh BUILD_DIR [RUNS] [CORE]
#
# Two boards: none (every run starts from the profile's board) and a state
# folder that holds a stored flash image (what a board updated before keeps).
set -eu
build=${1:?usage: romflash_process_bench.sh BUILD_DIR [RUNS] [CORE]}
runs=${2:-15}
core=${3:-0}
romflash=$build/bin/romflash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/process_measure.sh
. "$(dirname "$0")/process_measure.sh"

"$romflash" board-image "$work/image.bin" >/dev/null
"$romflash" make-capsule "$work/image.bin" "$work/capsule.bin" >/dev/null
# A state folder whose flash.state holds the image: an update that wrote a
# region and wrote it back as it was stores the whole flash there.
mkdir -p "$work/state"
cp "$work/image.bin" "$work/state/flash.state"

for board in none state; do
    state=""
    [ "$board" = state ] && state="--state $work/state"
    : >"$work/base"
    : >"$work/check"
    : >"$work/update"
    : >"$work/peak.check"
    : >"$work/peak.update"
    : >"$work/faults.check"
    : >"$work/faults.update"
    i=0
    while [ "$i" -lt "$runs" ]; do
        measure taskset -c "$core" sh -c "cp '$work/capsule.bin' '$work/copy.bin' && cmp '$work/capsule.bin' '$work/copy.bin'" |
            awk "{print \$1}" >>"$work/base"
        # shellcheck disable=SC2046,SC2086
        set -- $(measure taskset -c "$core" "$romflash" $state check "$work/capsule.bin")
        echo "$1" >>"$work/check"
        echo "$2" >>"$work/peak.check"
        echo "$3" >>"$work/faults.check"
        # shellcheck disable=SC2046,SC2086
        set -- $(measure taskset -c "$core" "$romflash" $state update --no-progress "$work/capsule.bin")
        echo "$1" >>"$work/update"
        echo "$2" >>"$work/peak.update"
        echo "$3" >>"$work/faults.update"
        i=$((i + 1))
    done
    base=$(median <"$work/base")
    for command in check update; do
        t=$(median <"$work/$command")
        peak=$(sort -n "$work/peak.$command" | tail -1)
        faults=$(median <"$work/faults.$command")
        awk -v b="$base" -v t="$t" -v c="$command" -v s="$board" -v p="$peak" -v f="$faults" 'BEGIN {
            printf "%-6s state=%-5s  romflash %.3f s  cp+cmp %.3f s  ratio %.2fx  peak %.0f MiB  %d faults\n",
                   c, s, t, b, (b > 0 ? t / b : 0), p / 1024, f }'
    done
done
