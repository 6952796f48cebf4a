#!/usr/bin/env bash
# Reads the export and import tables of the Windows plug-in and fails unless
# it is a 32-bit DLL that exports exactly the six entry points, undecorated,
# at ordinals 1 to 6, and imports from KERNEL32.dll and msvcrt.dll only.
#
# usage: scripts/check-win32-exports.sh [build/win32/iftrv.spi]
set -euo pipefail
cd "$(dirname "$0")/.."

plugin=${1:-build/win32/iftrv.spi}
objdump=i686-w64-mingw32-objdump
[ -f "$plugin" ] || { echo "check-win32-exports: $plugin: no such file" >&2; exit 1; }
headers=$("$objdump" -p "$plugin") || { echo "check-win32-exports: $plugin: not readable by $objdump" >&2; exit 1; }

failed=0
fail() { echo "check-win32-exports: $plugin: $*" >&2; failed=1; }

grep -q 'file format pei-i386' <<<"$headers" || fail "not an i386 PE file"
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fail "not PE32"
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
exports=$(awk -v base="${base:-0}" '
  /^\[Ordinal\/Name Pointer\] Table/ {names = 1; next}
  names && /^[[:space:]]*$/ {names = 0}
  names {gsub(/[][]/, " "); print $1 + base, $2}' <<<"$headers" | sort -n | tr '\n' ' ')
expected="1 DllEntryPoint 2 GetPluginInfo 3 IsSupported 4 GetPictureInfo 5 GetPicture 6 GetPreview "
[ "$exports" = "$expected" ] || fail "exports '${exports}', expected '${expected}'"
count=$(awk '/Export Address Table[[:space:]]+[0-9a-f]+$/ && !/Table Addresses/ {print $4; exit}' <<<"$headers")
[ "$count" = "00000006" ] || fail "export address table holds $count entries, expected 6"

# The toolchain's start-up (it initialises the C run-time) stays the real
# entry point; DllEntryPoint is an ordinary export.
start=$(awk '/^AddressOfEntryPoint/ {print $2}' <<<"$headers")
first=$(sed -n 's/.*+base\[ *1\] *\([0-9a-fA-F]*\) Export RVA.*/\1/p' <<<"$headers")
[ -n "$start" ] && [ -n "$first" ] && [ $((16#$start)) -ne $((16#$first)) ] ||
  fail "the module's entry point ($start) must be the run-time start-up, not DllEntryPoint ($first)"

[ "$failed" -eq 0 ] || exit 1
echo "check-win32-exports: $plugin: PE32 DLL, exports ${exports% }, imports ${imports% }"
