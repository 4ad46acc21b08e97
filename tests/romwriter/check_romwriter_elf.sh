#!/usr/bin/env bash
# Checks the outside shape of an update library: the ELF class of its
# width, dependencies libHwacc.so and libkernel32.so (and the C library)
# named by soname with no search path, exactly the four functions and the
# data block exported, and no code that runs at load or unload.
# Usage: check_romwriter_elf.sh LIBRARY 32|64
set -u
lib=$1
width=$2
fail=0
complain() { echo "FAIL: $*"; fail=1; }

header=$(readelf -h "$lib") || { echo "FAIL: cannot read $lib"; exit 1; }
if [ "$width" = 64 ]; then
  grep -q 'Class:[[:space:]]*ELF64' <<<"$header" || complain "not a 64-bit ELF object"
  grep -q 'Machine:[[:space:]]*Advanced Micro Devices X86-64' <<<"$header" || complain "not built for x86-64"
else
  grep -q 'Class:[[:space:]]*ELF32' <<<"$header" || complain "not a 32-bit ELF object"
  grep -q 'Machine:[[:space:]]*Intel 80386' <<<"$header" || complain "not built for i386"
fi

dynamic=$(readelf -d "$lib")
for soname in libHwacc.so libkernel32.so; do
  grep -q "(NEEDED).*\[$soname\]" <<<"$dynamic" || complain "does not need $soname"
done
while read -r needed; do
  case "$needed" in
    libHwacc.so|libkernel32.so|libc.so.6) ;;
    *) complain "unexpected dependency $needed" ;;
  esac
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" && complain "carries a library search path"
grep -qE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)' <<<"$dynamic" &&
  complain "has code that runs at load or unload: $(grep -oE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)' <<<"$dynamic" | tr '\n' ' ')"

functions="UPDX_check_bios_image UPDX_check_bios_sw_version UPDX_get_bios_image UPDX_update_bios_firmware "
data="UPDX_A_S5_Pkg UPDX_Model_String UPDX_block_count UPDX_boot_block_version UPDX_caller_id UPDX_customer \
UPDX_date UPDX_flash_size UPDX_hardware_compatible_version UPDX_logo UPDX_major_version UPDX_mb UPDX_message \
UPDX_minor_version UPDX_pmbase UPDX_product UPDX_systemflag "
syms=$(readelf --dyn-syms -W "$lib" | awk '$5 != "LOCAL" && $6 == "DEFAULT" && $7 != "UND" && $8 != ""')
got_functions=$(awk '$4 == "FUNC" {print $8}' <<<"$syms" | sed 's/@.*//' | LC_ALL=C sort -u | tr '\n' ' ')
got_data=$(awk '$4 == "OBJECT" {print $8}' <<<"$syms" | sed 's/@.*//' | LC_ALL=C sort -u | tr '\n' ' ')
others=$(awk '$4 != "FUNC" && $4 != "OBJECT" {print $8}' <<<"$syms" | tr '\n' ' ')
[ "$got_functions" == "$functions" ] || complain "exported functions are '$got_functions', expected '$functions'"
[ "$got_data" == "$data" ] || complain "exported data are '$got_data', expected '$data'"
[ -z "$others" ] || complain "other exports: $others"

[ $fail -eq 0 ] && echo "update library ELF shape: ok"
exit $fail
