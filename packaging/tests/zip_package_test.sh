#!/usr/bin/env bash
# zip_package_test.sh CPACK_CONFIG WORK ZIP_NAME BUILT_BIN WINE_RUN FILE...
# Makes the Windows tree's zip, unpacks it, checks that it holds exactly
# FILE... in one folder, each module the same bytes as built (the PE
# checksum and marker kept), and runs the tools from the unpacked folder
# under Wine: a board image, a capsule made of it, its validation, and with
# boardctl.exe the item list.
set -uo pipefail
config=$1 work=$2 zipName=$3 built=$4 wineRun=$5
shift 5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/unpacked" || exit 1
if ! cpack --config "$config" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
zip=$work/out/$zipName.zip
[ -f "$zip" ] || { ls "$work/out"; echo "FAIL: no $zip"; exit 1; }
(cd "$work/unpacked" && cmake -E tar xf "$zip") || { echo "FAIL: unpacking $zip"; exit 1; }
folder=$work/unpacked/$zipName

held=$(cd "$folder" && find . -type f | sed 's#^\./##' | sort)
wanted=$(printf '%s\n' "$@" | sort)
[ "$held" = "$wanted" ] || fail "the zip holds [$(echo $held)], not [$(echo $wanted)]"
for file in "$@"; do
  case $file in
  *.dll | *.exe) cmp -s "$built/$file" "$folder/$file" || fail "$file differs from the built one" ;;
  esac
done

cd "$work" || exit 1
run() {
  local name=$1; shift
  "$wineRun" "$@" >"$work/$name.out" 2>"$work/$name.err" || { fail "$name: $* ended with $?"; head -5 "$work/$name.err"; }
}
run image "$folder/romflash.exe" board-image board.bin
run capsule "$folder/romflash.exe" make-capsule board.bin board.cap
run check "$folder/romflash.exe" check board.cap
grep -q '^check: 0x00000000 success' "$work/check.out" || fail "check did not succeed: $(head -2 "$work/check.out")"
if [ -f "$folder/boardctl.exe" ]; then
  run list "$folder/boardctl.exe" list
  grep -q 'CPU C states' "$work/list.out" || fail "boardctl.exe list does not show 'CPU C states'"
fi

[ $failures -eq 0 ] && echo "zip $zipName: all checks passed"
[ $failures -eq 0 ]
