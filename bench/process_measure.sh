# shellcheck shell=sh disable=SC2154
# Shared by the whole-process benches (sourced): the figures of one command
# run, and the median of a column of numbers. Needs $work, a scratch folder.

# The elapsed seconds, peak kilobytes and minor page faults of one command,
# as "seconds kb faults"; its output is thrown away, its exit code ignored.
measure() {
    start=$(date +%s%N)
    /usr/bin/time -f '%M %R' -o "$work/time" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$(((end - start) / 1000))e-6 $(cat "$work/time")"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
