#!/usr/bin/env bash
# Checks the outside shape of the plug-in: i386 ELF, dependencies named by
# soname only with no search path, exactly main/mainA/mainW exported, and
# no relocation that would send the module's own calls through an export.
# Usage: check_module_elf.sh LIBRARY [EXTRA_ALLOWED_NEEDED...]
set -u
lib=$1; shift
allowed=(libHwacc.so libItemhub.so libkernel32.so libc.so.6 "$@")
fail=0
complain() { echo "FAIL: $*"; fail=1; }

header=$(readelf -h "$lib") || { echo "FAIL: cannot read $lib"; exit 1; }
grep -q 'Class:[[:space:]]*ELF32' <<<"$header" || complain "not a 32-bit ELF object"
grep -q 'Machine:[[:space:]]*Intel 80386' <<<"$header" || complain "not built for i386"

dynamic=$(readelf -d "$lib")
for soname in libHwacc.so libItemhub.so libkernel32.so; do
  grep -q "(NEEDED).*\[$soname\]" <<<"$dynamic" || complain "does not need $soname"
done
while read -r needed; do
  ok=0
  for a in "${allowed[@]}"; do [[ "$needed" == "$a" ]] && ok=1; done
  [ $ok -eq 1 ] || complain "unexpected dependency $needed"
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" && complain "carries a library search path"

# Defined dynamic symbols with default visibility (columns of readelf -W).
exports=$(readelf --dyn-syms -W "$lib" | awk '$5 != "LOCAL" && $6 == "DEFAULT" && $7 != "UND" && $8 != "" {print $8}' | sed 's/@.*//' | sort -u | tr '\n' ' ')
[ "$exports" == "main mainA mainW " ] || complain "exports are '$exports', expected 'main mainA mainW '"

relocs=$(readelf -r -W "$lib" | awk '{print $5}' | grep -xE 'main|mainA|mainW')
[ -z "$relocs" ] || complain "relocations refer to the exports: $relocs"

[ $fail -eq 0 ] && echo "module ELF shape: ok"
exit $fail
