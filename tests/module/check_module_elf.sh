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

# Nothing may run at load but the module's own constructor (and the
# toolchain's frame_dummy): a dynamic initialiser would run after the
# registration chains. Every .init_array entry must be one of those two.
symtab=$(readelf -s -W "$lib")
init=$(readelf -x .init_array "$lib" 2>/dev/null | sed -n 's/^ *0x[0-9a-f]* \(\([0-9a-f]\{8\} \)*\).*/\1/p' | tr ' ' '\n' | sed '/^$/d')
for word in $init; do
  # Little-endian 32-bit entry -> address.
  address=$(printf '%08x' "0x${word:6:2}${word:4:2}${word:2:2}${word:0:2}")
  name=$(awk -v a="$address" '$2 == a && $4 == "FUNC" {print $8}' <<<"$symtab" | head -n 1)
  case "$name" in
    frame_dummy|*ModuleAttach*) ;;
    *) complain ".init_array runs $name (at 0x$address), not only the module constructor" ;;
  esac
done
[ -n "$init" ] || complain "no .init_array entry: the module constructor is missing"

[ $fail -eq 0 ] && echo "module ELF shape: ok"
exit $fail
