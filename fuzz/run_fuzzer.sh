#!/usr/bin/env bash
# Runs one fuzz target: writes its seeds (made by the target's own code),
# then fuzzes for FUZZ_SECONDS (default 30) from the seeds and the corpus
# that earlier runs of this tree kept. Crash inputs land in artifacts/.
# usage: run_fuzzer.sh TARGET WORK_FOLDER [DICTIONARY]
set -euo pipefail
target=$1
work=$2
dictionary=${3:-}
seconds=${FUZZ_SECONDS:-30}
name=$(basename "$target")

seeds="$work/seeds/$name"
corpus="$work/corpus/$name"
artifacts="$work/artifacts/$name"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"
FUZZ_WRITE_SEEDS="$seeds" "$target"

options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1
  -artifact_prefix="$artifacts/")
[ -n "$dictionary" ] && options+=(-dict="$dictionary")
# Leaks are checked by the targets themselves where they matter (the board's
# accounts); the host parsers' caches are not leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
# A target that hangs (a crash handler that cannot finish) fails the run
# instead of holding it.
exec timeout --kill-after=10 $((seconds + 90)) "$target" "${options[@]}" "$corpus" "$seeds"
