#!/usr/bin/env bash
# installed_package_test.sh CPACK_CONFIG WORK PACKAGE VERSION DEB_ARCH WIDTH TOOL=COMMAND...
# Makes the tree's Debian package, unpacks it into WORK/root with dpkg -x and
# checks what it holds and that its tools run from there: with every library
# loaded from the unpacked tree, none from the build tree, and again after the
# root has been moved (the tools find their libraries from their own place).
set -uo pipefail
config=$1 work=$2 package=$3 version=$4 debArch=$5 width=$6
shift 6
declare -A commands
for pair in "$@"; do commands[${pair%%=*}]=${pair#*=}; done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run NAME COMMAND...: runs it in WORK/run, output in WORK/NAME.out/.err; fails on a non-zero exit.
run() {
  local name=$1; shift
  (cd "$work/run" && "$@") >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  if [ $status -ne 0 ]; then
    fail "$name: $* ended with $status"; sed 's/^/  /' "$work/$name.err" | head -20
  fi
  return $status
}

rm -rf "$work" && mkdir -p "$work/run" || exit 1
if ! cpack --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
deb=$work/out/${package}_${version}_${debArch}.deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

for field in Package:$package Version:$version Architecture:$debArch; do
  got=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$got" = "${field#*:}" ] || fail "control field ${field%%:*} is '$got', not '${field#*:}'"
done
dpkg-deb -f "$deb" Depends | grep -q 'libssl3' || fail "Depends lacks libssl3"

root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
private=usr/lib/boardctl/$width

bits=32
[ "$width" = x86_64 ] && bits=64
expected=("$private/bin/romflash" "$private/lib/libromwriter$bits.so"
          "$private/sim/libHwacc.so" "$private/sim/libkernel32.so" "$private/sim/libsimboard.so"
          "$private/linux/libkernel32.so" "$private/linux/libHwacc.so" "$private/linux/hwacc-board.conf"
          "usr/share/doc/$package/README.md")
[ -n "${commands[boardctl]:-}" ] && expected+=("$private/bin/boardctl" "$private/bin/boardctl-serve" "$private/lib/libboardctl32.so"
                                               "$private/lib/libItemhub.so")
for tool in "${!commands[@]}"; do
  command=${commands[$tool]}
  expected+=("usr/share/man/man1/$command.1.gz" "usr/share/bash-completion/completions/$command")
  link=$(readlink "$root/usr/bin/$command") || fail "usr/bin/$command is not a link"
  [ "$link" = "../lib/boardctl/$width/bin/$tool" ] || fail "usr/bin/$command links to '$link'"
  page=$(gzip -dc "$root/usr/share/man/man1/$command.1.gz" 2>/dev/null)
  grep -q "^\.TH ${command^^} \"1\"" <<<"$page" || fail "$command.1: no .TH ${command^^} \"1\" header"
  grep -q '^\.SH COMMANDS' <<<"$page" || fail "$command.1: no COMMANDS section"
  grep -q '^\.SH OPTIONS' <<<"$page" || fail "$command.1: no OPTIONS section"
done
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# No file outside /usr, no library on the system's library path.
unexpected=$(cd "$root" && find . -type f ! -path './usr/lib/boardctl/*' ! -path './usr/share/*')
[ -z "$unexpected" ] || fail "files outside the private folder and usr/share: $unexpected"

# Search paths: none (the product's libraries name their dependencies by
# soname only) but the simulated board's own $ORIGIN.
while IFS= read -r elf; do
  paths=$(readelf -d "$elf" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$paths" ] || [ "$paths" = '$ORIGIN' ] || fail "${elf#$root/} has the search path '$paths'"
done < <(find "$root/$private" -type f)

# check_loaded NAME ROOT LIBRARY...: every project library the run loaded
# came from under ROOT, the ones named among them.
check_loaded() {
  local name=$1 under=$2 library
  shift 2
  local loaded
  loaded=$(sed -n 's/.*file=\(.*\) \[[0-9]*\];  generating link map.*/\1/p' "$work/$name.err" | grep -E 'lib(Hwacc|kernel32|simboard|Itemhub|boardctl32|romwriter(32|64))\.so' | sort -u)
  [ -n "$loaded" ] || fail "$name: no project library seen loading"
  while IFS= read -r file; do
    [ -z "$file" ] || [[ $file == "$under"/* ]] || fail "$name loaded $file, outside $under"
  done <<<"$loaded"
  for library in "$@"; do
    grep -q "^$under/.*/$library\$" <<<"$loaded" || fail "$name did not load $library from $under"
  done
}

# runs ROOT TAG: the tools' main paths from ROOT's /usr/bin links.
runs() {
  local at=$1 tag=$2
  local state=$work/run/state-$tag
  local romflash=$at/usr/bin/${commands[romflash]}
  if [ -n "${commands[boardctl]:-}" ]; then
    if run "$tag-list" env LD_DEBUG=files "$at/usr/bin/boardctl" --state "$state" list; then
      check_loaded "$tag-list" "$at" libsimboard.so libHwacc.so libkernel32.so libItemhub.so libboardctl32.so
      grep -q 'CPU C states' "$work/$tag-list.out" || fail "$tag: boardctl list does not show 'CPU C states'"
    fi
    run "$tag-get" "$at/usr/bin/boardctl" --json get "CPU C states"
    # serve runs in boardctl-serve, started from boardctl's own folder.
    timeout -s TERM 3 "$at/usr/bin/boardctl" --state "$state" serve --port 0 >"$work/$tag-serve.out" 2>&1
    grep -q 'listening on http://127.0.0.1:' "$work/$tag-serve.out" ||
      fail "$tag: boardctl serve did not start: $(cat "$work/$tag-serve.out")"
  fi
  run "$tag-image" "$romflash" --state "$state" board-image board-$tag.bin &&
    run "$tag-capsule" "$romflash" make-capsule board-$tag.bin board-$tag.cap &&
    run "$tag-check" env LD_DEBUG=files "$romflash" --state "$state" check board-$tag.cap &&
    check_loaded "$tag-check" "$at" libsimboard.so libHwacc.so libkernel32.so "libromwriter$bits.so"
}
# The installed completion, for each installed command by the name it is run by.
for tool in "${!commands[@]}"; do
  command=${commands[$tool]}
  [ "$tool" = boardctl ] && wanted=restore || wanted=make-capsule
  offered=$(bash --norc --noprofile -c 'source "$1" && COMP_WORDS=("$2" "") COMP_CWORD=1 && _board_tools &&
              printf "%s\n" "${COMPREPLY[@]}"' completion "$root/usr/share/bash-completion/completions/$command" \
              "$root/usr/bin/$command" 2>&1)
  grep -qx "$wanted" <<<"$offered" || fail "the installed completion of $command does not offer $wanted: $offered"
done

runs "$root" installed
mv "$root" "$work/moved" && runs "$work/moved" moved

[ $failures -eq 0 ] && echo "package $package ${version} ${debArch}: all checks passed"
[ $failures -eq 0 ]
