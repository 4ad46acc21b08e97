#!/bin/sh
# Records the shipped traces again on the simulated board of a built tree,
# with the output of each recording run beside it:
#   tests/traces/record_traces.sh build/i386
#   tests/traces/record_traces.sh build/x86_64     (the validation run only)
# Run it after a change that alters what the deliverables do on the board,
# and read the difference of the traces before committing them.
set -eu
tree=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
width=$(basename "$tree")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

record() { # NAME TOOL ARGS...
    name=$1 tool=$2
    shift 2
    "$tree/bin/$tool" "$@" --record "$here/$name.trace" >"$here/$name.out"
}

if [ "$width" = i386 ]; then
    record list boardctl list
    record stored_set boardctl set "Intel(R) SpeedStep(tm)" 0 --store
fi
"$tree/bin/romflash" board-image "$work/board.bin" >/dev/null
"$tree/bin/romflash" make-capsule "$work/board.bin" "$work/board.cap" >/dev/null
record "check_$width" romflash check "$work/board.cap" --no-progress
