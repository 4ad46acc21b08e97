#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, inside a time-out, in the
# build's own Wine prefix (made by tests/windows/wine_prefix.sh).
#   wine_run.sh PROGRAM [ARG...]
# WINE_RUN_TIMEOUT: seconds (default 120).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/../../build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine_run: no Wine prefix at $WINEPREFIX (make wine-prefix makes it)" >&2
  exit 125
fi
exec timeout --kill-after=10 "${WINE_RUN_TIMEOUT:-120}" wine "$@"
