#!/usr/bin/env bash
# Runs one scenario with the Linux runner and, under Wine, with the Windows
# runner, and compares the two transcripts byte for byte.
#   compare_transcripts.sh LINUX_RUNNER WINDOWS_RUNNER SCENARIO OUT_PREFIX
set -uo pipefail
linux_runner=$1 windows_runner=$2 scenario=$3 out=$4
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -x "$linux_runner" ]; then
  echo "no Linux runner at $linux_runner: build the Linux tree of this width first" >&2
  exit 1
fi
"$linux_runner" "$scenario" >"$out.linux.txt" || { echo "the Linux run failed" >&2; exit 1; }
"$here/../windows/wine_run.sh" "$windows_runner" "$scenario" >"$out.windows.txt" \
  || { echo "the Windows run failed (status $?)" >&2; exit 1; }
if ! cmp -s "$out.linux.txt" "$out.windows.txt"; then
  echo "the transcripts differ ($out.linux.txt, $out.windows.txt):" >&2
  diff -u "$out.linux.txt" "$out.windows.txt" | head -40 >&2
  exit 1
fi
echo "$scenario: $(wc -l <"$out.linux.txt") lines, equal"
