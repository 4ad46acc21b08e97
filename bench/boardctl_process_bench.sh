#!/bin/sh
# Whole-process cost of `boardctl get` of a stored setting and of
# `boardctl list` against `boardctl --help`, on one core, the three commands
# alternating. Prints the median of each, its ratio to `--help` and the peak
# resident memory.
#
#   bench/boardctl_process_bench.sh BUILD_DIR [RUNS] [CORE]
set -eu
build=${1:?usage: boardctl_process_bench.sh BUILD_DIR [RUNS] [CORE]}
runs=${2:-60}
core=${3:-0}
boardctl=$build/bin/boardctl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/process_measure.sh
. "$(dirname "$0")/process_measure.sh"

for command in help get list; do
    : >"$work/$command"
    : >"$work/peak.$command"
done
i=0
while [ "$i" -lt "$runs" ]; do
    for command in help get list; do
        case $command in
        help) set -- "$boardctl" --help ;;
        get) set -- "$boardctl" get "CPU C states" ;;
        list) set -- "$boardctl" list ;;
        esac
        # shellcheck disable=SC2046
        set -- $(measure taskset -c "$core" "$@")
        echo "$1" >>"$work/$command"
        echo "$2" >>"$work/peak.$command"
    done
    i=$((i + 1))
done
base=$(median <"$work/help")
for command in help get list; do
    t=$(median <"$work/$command")
    peak=$(sort -n "$work/peak.$command" | tail -1)
    awk -v b="$base" -v t="$t" -v c="$command" -v p="$peak" 'BEGIN {
        printf "%-5s %7.2f ms  ratio to --help %.2fx  peak %.1f MiB\n", c, t * 1000, (b > 0 ? t / b : 0), p / 1024 }'
done
