#!/usr/bin/env bash
# Checks the outside shape of a Windows module file: machine and optional
# header kind, exports by name only and exactly the expected ones, the entry
# point, the imported DLLs and functions exactly, no TLS directory, no
# static constructors or destructors, no link time stamp, and (for the
# update libraries) the DOS-stub marker with a correct PE checksum.
# Usage: check_pe_shape.sh OBJDUMP NM PE_STAMP DLL FORMAT ENTRY EXPORTS IMPORTS [MARKER]
#   FORMAT   pe32 (i386) or pe32+ (x86-64)
#   ENTRY    0 for no entry routine, or the symbol the entry point must be
#   EXPORTS  space-separated export names, each optionally NAME=SYMBOL for
#            the symbol the export must lead to
#   IMPORTS  space-separated DLL:function pairs, every import of the file
#   MARKER   the text pe_stamp finds at 0x50 of the DOS stub
# TREE_PATHS (environment): folders whose names must not be in the file, as
# they are or with / and - as _ (as tools make symbol names of paths), so
# that builds of the same sources elsewhere give the same bytes.
set -u
objdump=$1 nm=$2 pe_stamp=$3 dll=$4 format=$5 entry=$6 exports=$7 imports=$8 marker=${9:-}
fail=0
complain() { echo "FAIL: $*"; fail=1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' '; }
# Little-endian unsigned value of N bytes at offset O of the file.
field() { od -An -tu"$2" -j "$1" -N "$2" "$dll" | tr -d ' '; }

headers=$("$objdump" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
# The module ships stripped: its symbols come from the link map named by
# SYMBOL_MAP, as nm would print them (address, type, name).
[ -z "$("$nm" "$dll" 2>/dev/null)" ] || complain "the module carries a symbol table"
[ -n "${SYMBOL_MAP:-}" ] && [ -r "$SYMBOL_MAP" ] || { echo "FAIL: no link map in SYMBOL_MAP"; exit 1; }
# The map names a symbol of a 32-bit module without its leading underscore;
# names that the linker script assigns (NAME = .) stand as they are.
prefix=; [ "$format" = pe32 ] && prefix=_
symbols=$(awk -v prefix="$prefix" '$1 ~ /^0x[0-9a-f]+$/ && $2 ~ /^[_A-Za-z$]/ {
  sub(/^0x/, "", $1); print $1, "T", ($3 == "=" ? "" : prefix) $2 }' "$SYMBOL_MAP")

# Machine in the file header, optional header kind.
pe=$(field 60 4)
machine=$(printf '0x%04x' "$(field $((pe + 4)) 2)")
if [ "$format" = pe32+ ]; then
  want_machine=0x8664 want_magic='020b	(PE32+)' pointer=8
else
  want_machine=0x014c want_magic='010b	(PE32)' pointer=4
fi
[ "$machine" = "$want_machine" ] || complain "machine is $machine, expected $want_machine"
grep -q "^Magic[[:space:]]*$want_magic" <<<"$headers" || complain "optional header is not $format"
grep -q "^Characteristics.*" <<<"$headers" && ! grep -q '^	DLL$' <<<"$headers" && complain "not marked as a DLL"
grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' <<<"$headers" || complain "the file header carries a time stamp"

image_base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
address_of() { awk -v s="$1" '$3 == s {print $1}' <<<"$symbols" | head -n 1; }
rva_of() {
  local address; address=$(address_of "$1")
  [ -n "$address" ] && printf '%x' $((0x$address - 0x$image_base))
}

# Entry point.
entry_rva=$(awk '$1 == "AddressOfEntryPoint" {print $2}' <<<"$headers")
if [ "$entry" = 0 ]; then
  [ $((0x$entry_rva)) -eq 0 ] || complain "entry point is 0x$entry_rva, expected none (0)"
else
  want=$(rva_of "$entry")
  [ -n "$want" ] || complain "no symbol $entry"
  [ -n "$want" ] && [ $((0x$entry_rva)) -eq $((0x$want)) ] || complain "entry point 0x$entry_rva is not $entry (0x$want)"
fi

# Exports: every entry of the address table has a name, the names are the
# expected ones, and a mapped name leads to its symbol.
in_table=$(awk '/Export Address Table[[:space:]]+[0-9a-f]+$/ {print $NF; exit}' <<<"$headers")
named=$(awk '/\[Name Pointer\/Ordinal\] Table[[:space:]]+[0-9a-f]+$/ {print $NF; exit}' <<<"$headers")
[ -n "$in_table" ] && [ "$in_table" = "$named" ] || complain "export address table has ${in_table:-no} entries, ${named:-no} names: ordinal-only exports"
export_names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[/ {print $NF}' | sorted)
want_names=$(for e in $exports; do echo "${e%%=*}"; done | sorted)
[ "$export_names" = "$want_names" ] || complain "exports are '$export_names', expected '$want_names'"
grep -q 'Forwarder RVA' <<<"$headers" && complain "forwarded exports"
for e in $exports; do
  [[ "$e" == *=* ]] || continue
  name=${e%%=*} symbol=${e#*=}
  ordinal=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk -v n="$name" '/^\t\[/ && $NF == n {gsub(/[^0-9]/, "", $2); print $2}')
  got=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$headers" | awk -v o="$ordinal" '/^\t\[/ && $2 == o"]" {print $5}')
  want=$(rva_of "$symbol")
  [ -n "$got" ] && [ -n "$want" ] && [ $((0x$got)) -eq $((0x$want)) ] || complain "export $name leads to 0x$got, not $symbol (0x$want)"
done

# Imports, DLL by DLL.
got_imports=$(awk '/DLL Name:/ {dll = $3} dll != "" && /^\t[0-9a-f]+\t/ {print dll ":" $NF}' <<<"$headers" | sorted)
want_imports=$(echo "$imports" | sorted)
[ "$got_imports" = "$want_imports" ] || complain "imports are '$got_imports', expected '$want_imports'"

# No TLS directory, no .tls section.
tls=$(awk '$1 == "Entry" && $2 == "9" {print $3 $4}' <<<"$headers")
[ "$tls" = "0000000000000000" ] || [ "$tls" = "000000000000000000000000" ] || complain "has a TLS directory ($tls)"
"$objdump" -h "$dll" | grep -qE '^ *[0-9]+ \.tls' && complain "has a .tls section"

# The constructor and destructor lists hold only their two end words: no
# static constructor or destructor, which nothing would run.
for list in CTOR DTOR; do
  start=$(address_of "___${list}_LIST__") end=
  [ "$list" = CTOR ] && end=$(address_of ___DTOR_LIST__)
  [ -n "$start" ] || { complain "no ___${list}_LIST__ symbol (stripped?)"; continue; }
  if [ "$list" = CTOR ]; then
    [ $((0x$end - 0x$start)) -eq $((2 * pointer)) ] || complain "static constructors present ($(((0x$end - 0x$start) / pointer - 2)))"
  else
    words=$("$objdump" -s --start-address=0x$start --stop-address=$(printf '0x%x' $((0x$start + 2 * pointer))) "$dll" | awk '/^ [0-9a-f]+ / {print $2 $3 $4 $5}' | tr -d ' ' | head -c $((4 * pointer)))
    [ "$words" = "$(printf 'f%.0s' $(seq $((2 * pointer))))$(printf '0%.0s' $(seq $((2 * pointer))))" ] || complain "static destructors present (list starts $words)"
  fi
done

for path in ${TREE_PATHS:-}; do
  mangled=$(tr '/-' '__' <<<"$path")
  grep -qaF -e "$path" -e "$mangled" "$dll" && complain "names the folder $path"
done

# DOS-stub marker and PE checksum, and that the verification tells a
# changed file from a stamped one.
if [ -n "$marker" ]; then
  "$pe_stamp" verify "$dll" "$marker" || complain "marker or checksum"
  copy=$(mktemp); trap 'rm -f "$copy"' EXIT
  cp "$dll" "$copy"
  printf 'X' | dd of="$copy" bs=1 seek=$(( $(stat -c %s "$dll") / 2 )) conv=notrunc status=none
  "$pe_stamp" verify "$copy" "$marker" 2>/dev/null && complain "pe_stamp verify accepts a changed file"
  "$pe_stamp" stamp "$copy" "$marker" && "$pe_stamp" verify "$copy" "$marker" || complain "stamping again does not give a verified file"
  cp "$dll" "$copy"
  printf 'Z' | dd of="$copy" bs=1 seek=$((0x50 + ${#marker})) conv=notrunc status=none
  "$pe_stamp" stamp "$copy" "$marker" 2>/dev/null
  "$pe_stamp" verify "$copy" "$marker" 2>/dev/null && complain "pe_stamp verify accepts a stub text changed behind the marker"
fi

[ $fail -eq 0 ] && echo "PE shape of $(basename "$dll"): ok"
exit $fail
