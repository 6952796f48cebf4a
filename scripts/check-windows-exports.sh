#!/usr/bin/env bash
# Reads the export and import tables of a Windows plug-in file and fails
# unless it is a DLL that imports from KERNEL32.dll and msvcrt.dll only and
# exports exactly the interface's names, undecorated:
# - iftrv.spi: a PE32 (i386) DLL, the six entry points at ordinals 1 to 6;
# - iftrv.sph: a PE32+ (x86-64) DLL, the six and the five wide-name ones.
#
# usage: scripts/check-windows-exports.sh build/win32/iftrv.spi | build/win64/iftrv.sph
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 1 ] || { echo "usage: scripts/check-windows-exports.sh PLUGIN" >&2; exit 2; }
plugin=$1
six="DllEntryPoint GetPluginInfo IsSupported GetPictureInfo GetPicture GetPreview"
wide="GetPluginInfoW IsSupportedW GetPictureInfoW GetPictureW GetPreviewW"
case "$plugin" in
  *.spi) objdump=i686-w64-mingw32-objdump format=pei-i386 kind=PE32 magic=010b names=$six ;;
  *.sph) objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 kind=PE32+ magic=020b names="$six $wide" ;;
  *) echo "check-windows-exports: $plugin: neither .spi nor .sph" >&2; exit 2 ;;
esac
[ -f "$plugin" ] || { echo "check-windows-exports: $plugin: no such file" >&2; exit 1; }
headers=$("$objdump" -p "$plugin") ||
  { echo "check-windows-exports: $plugin: not readable by $objdump" >&2; exit 1; }

failed=0
fail() { echo "check-windows-exports: $plugin: $*" >&2; failed=1; }

grep -q "file format $format\$" <<<"$headers" || fail "not a $format file"
[ "$(awk '/^Magic/ {print $2, $3}' <<<"$headers")" = "$magic ($kind)" ] || fail "not $kind"
grep -Eq '^[[:space:]]+DLL$' <<<"$headers" || fail "not a DLL"

imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -f | tr '\n' ' ')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "imports from $dll (only KERNEL32.dll and msvcrt.dll are allowed)" ;;
  esac
done

# "[   k] Name" under the name table gives ordinal base + k.
base=$(awk '/^Ordinal Base/ {print $3}' <<<"$headers")
table=$(awk -v base="${base:-0}" '
  /^\[Ordinal\/Name Pointer\] Table/ {names = 1; next}
  names && /^[[:space:]]*$/ {names = 0}
  names {gsub(/[][]/, " "); print $1 + base, $2}' <<<"$headers")
count=$(awk '/Export Address Table[[:space:]]+[0-9a-f]+$/ && !/Table Addresses/ {print $4; exit}' <<<"$headers")
expected_count=$(printf '%08x' "$(wc -w <<<"$names")")
[ "$count" = "$expected_count" ] || fail "export address table holds $count entries, expected $expected_count"
if [ "$format" = pei-i386 ]; then
  exports=$(sort -n <<<"$table" | tr '\n' ' ')
  expected=$(n=0; for name in $names; do n=$((n + 1)); printf '%d %s ' "$n" "$name"; done)
else
  # No ordinal is relied on in 64 bits: the names alone.
  exports=$(awk '{print $2}' <<<"$table" | sort | tr '\n' ' ')
  expected=$(tr ' ' '\n' <<<"$names" | sort | tr '\n' ' ')
fi
[ "$exports" = "$expected" ] || fail "exports '${exports% }', expected '${expected% }'"

# The toolchain's start-up (it initialises the C run-time) stays the real
# entry point; DllEntryPoint is an ordinary export.
start=$(awk '/^AddressOfEntryPoint/ {print $2}' <<<"$headers")
entry_ordinal=$(awk '$2 == "DllEntryPoint" {print $1}' <<<"$table")
entry=$(sed -n "s/.*+base\\[ *${entry_ordinal:-0}\\] *\\([0-9a-fA-F]*\\) Export RVA.*/\\1/p" <<<"$headers")
[ -n "$start" ] && [ -n "$entry" ] && [ $((16#$start)) -ne $((16#$entry)) ] ||
  fail "the module's entry point ($start) must be the run-time start-up, not DllEntryPoint ($entry)"

[ "$failed" -eq 0 ] || exit 1
echo "check-windows-exports: $plugin: $kind DLL, exports ${exports% }, imports ${imports% }"
