#!/usr/bin/env bash
# completion_test.sh TOOL SCRIPT PROGRAM WORK
# Sources the completion SCRIPT in a plain bash (no bash-completion), sets
# COMP_WORDS / COMP_CWORD as bash would for a line, runs the completion
# function and checks COMPREPLY. PROGRAM (the built tool) is the line's
# first word, so its --help and its items are the ones completed.
set -uo pipefail
tool=$1 script=$2 program=$3 work=$4
rm -rf "$work" && mkdir -p "$work/folder-a" "$work/folder-b" || exit 1
touch "$work/file-a.cap" "$work/file-b.json"
cat >"$work/file-b.json" <<'JSON'
{ "name": "one firmware variable", "variables": [
  { "name": "CpuSetup", "guid": "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32", "size": 16 } ] }
JSON
cd "$work" || exit 1

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: sourcing $script"; exit 1; }
failures=0
reply=()
# complete WORD...: the line's words after the program, the last one being completed.
complete_line() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _board_tools
  reply=("${COMPREPLY[@]}")
}
show() { printf '[%s] ' "$@"; }
# expect has|lacks|only|none WORD... -- CANDIDATE...
expect() {
  local mode=$1; shift
  local -a words=()
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  complete_line "${words[@]}"
  local candidate found
  local repeated
  repeated=$(printf '%s\n' "${reply[@]}" | sort | uniq -d)
  [ -z "$repeated" ] || { echo "FAIL: $(show "${words[@]}") offers more than once: $repeated"; failures=$((failures + 1)); }
  case $mode in
  none)
    [ ${#reply[@]} -eq 0 ] || { echo "FAIL: $(show "${words[@]}") offers $(show "${reply[@]}")"; failures=$((failures + 1)); }
    return ;;
  only)
    if [ "$(printf '%s\n' "${reply[@]}" | sort)" != "$(printf '%s\n' "$@" | sort)" ]; then
      echo "FAIL: $(show "${words[@]}") offers $(show "${reply[@]}"), not only $(show "$@")"; failures=$((failures + 1))
    fi
    return ;;
  esac
  for candidate in "$@"; do
    found=no
    for r in "${reply[@]}"; do [ "$r" = "$candidate" ] && found=yes; done
    if [ "$mode" = has ] && [ $found = no ]; then
      echo "FAIL: $(show "${words[@]}") does not offer [$candidate]: $(show "${reply[@]}")"; failures=$((failures + 1))
    elif [ "$mode" = lacks ] && [ $found = yes ]; then
      echo "FAIL: $(show "${words[@]}") offers [$candidate]"; failures=$((failures + 1))
    fi
  done
}

# What both tools share: global options, their values, files.
expect has --j -- --json
expect has --st -- --state
expect only --state folder- -- folder-a folder-b
expect only --state = folder- -- folder-a folder-b
expect has --board file- -- file-a.cap file-b.json
expect only --machine "" -- simulated real
expect has --ma -- --machine
expect has --record file- -- file-a.cap file-b.json

case $tool in
boardctl)
  expect has "" -- list describe get set watch firmware changes restore board
  expect lacks "" -- --json CPU\\ C\\ states
  expect has list --a -- --all
  expect has set --st -- --store --state
  expect has set "CPU C states" --r -- --raw
  expect has watch --c -- --count --csv
  # Items: escaped, after an opening quote as they are, case folded, by id.
  expect has get "CPU C" -- 'CPU\ C\ states' 'CPU\ Cache\ Ratio'
  expect only get "CPU C s" -- 'CPU\ C\ states'
  expect only get '"CPU C s' -- 'CPU C states'
  expect only get 'cpu\ c\ s' -- 'CPU\ C\ states'
  expect has describe 'Intel(R)' -- 'Intel\(R\)\ SpeedStep\(tm\)'
  # The machine's name is an option's value, not the command.
  expect has --machine real get "CPU C" -- 'CPU\ C\ states'
  expect only get 0x0301001 -- 0x03010011
  expect lacks get "" -- 0x03010011
  expect has watch "CPU C states" Sys -- 'System\ Performance'
  expect has watch 'CPU\ F' -- 'CPU\ Fan'
  expect has --json set --store "Nova" -- 'Nova\ Overclocking'
  # A set's value, an interval and a count take no item.
  expect none set "CPU C states" "" --
  expect none watch --interval "" --
  expect none --state folder-a get "CPU C states" --count "" --
  # Devices, of the board that --board names (in either form) when given.
  expect has board p -- pm1 ports
  expect only --board file-b.json board "" -- variables
  expect only --board = file-b.json board "" -- variables
  expect none --module ./no-such-module.so get "CPU" --
  # An option whose value is an item (as its help names it) takes item names:
  # a boardctl whose restore lists one such option.
  mkdir -p "$work/wrapped" && cat >"$work/wrapped/boardctl" <<WRAPPED
#!/bin/sh
"$program" "\$@"
status=\$?
[ "\$*" = "restore --help" ] && echo "  --drop ITEM                 Drop the item's entry"
exit \$status
WRAPPED
  chmod +x "$work/wrapped/boardctl"
  built=$program program=$work/wrapped/boardctl
  expect only restore --drop "CPU C s" -- 'CPU\ C\ states'
  program=$built
  ;;
romflash)
  expect has "" -- board-image make-capsule check update backup
  expect has check --c -- --caller-id --clear-nvram
  expect has update --sk -- --skip-main --skip-layout-check --skip-board-check
  expect none check --caller-id "" --
  expect only check file- -- file-a.cap file-b.json
  expect only --json update --no-progress file-a -- file-a.cap
  expect has check --library file- -- file-a.cap
  ;;
esac

[ $failures -eq 0 ] && echo "$tool completion: all checks passed"
[ $failures -eq 0 ]
