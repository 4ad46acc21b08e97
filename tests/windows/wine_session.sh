#!/usr/bin/env bash
# Runs a command with the build's Wine prefix ready and one Wine server
# kept up for all of it (each program run then starts in a fraction of a
# second), and ends the server afterwards, whatever the command's outcome.
#   wine_session.sh COMMAND [ARG...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/../../build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "wine_session: Wine is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
# The prefix is made once, after both Wine packages are in place.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine_session: making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  timeout --kill-after=10 300 wineboot -i >/dev/null 2>&1 || { echo "wine_session: wineboot failed" >&2; exit 1; }
  timeout 60 wineserver -w || true
fi
wineserver -p
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine's own services start with the first program and live as long as the
# server; started here, they hold no test's output open (a test runner
# would wait for them to close it).
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$@"
