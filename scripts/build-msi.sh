#!/usr/bin/env bash
# Makes the Windows installer from a folder laid out as Program Files\iftrv
# (trvwic.dll, 32-bit\trvwic.dll, trvthumb.dll, iftrv.spi, iftrv.sph,
# viewer\, README.txt, LICENSE.txt) with msitools' wixl and
# windows/installer/iftrv.wxs. scripts/package-windows.sh calls it with the
# project's version; the installer's tests call it with a later one, to
# install an upgrade over it.
#
# usage: scripts/build-msi.sh STAGE_FOLDER VERSION MSI_FILE
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/build-msi.sh STAGE_FOLDER VERSION MSI_FILE" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd)
version=$2
msi=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
command -v wixl >/dev/null || { echo "build-msi: wixl is not installed (bash scripts/install-deps.sh windows)" >&2; exit 1; }

# The web viewer's files, one component each, listed by wixl-heat.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$stage" && find ./viewer -type f | LC_ALL=C sort |
  wixl-heat --var var.StageDir --directory-ref INSTALLFOLDER --component-group Viewer --win64 -p ./) >"$work/viewer.wxs"
# One product code per version: a newer version's replaces an older one's.
product_code=$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.UUID("2F855E32-8865-4C98-93DC-585A717E61EC"), "iftrv " + sys.argv[1])).upper())' "$version")
# The installed files' size, rounded up to kilobytes.
size_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int((bytes + 1023) / 1024) }')
# wixl takes the files' paths relative to where it runs.
(cd "$stage" && wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" -D StageDir=. -D Win64=yes \
  -D SizeKb="$size_kb" \
  -I "$root/windows/installer" -o "$work/iftrv.msi" "$root/windows/installer/iftrv.wxs" "$work/viewer.wxs")
# The components of values that may belong to another program get their
# conditions, written beside each in the .wxs, which wixl cannot carry.
python3 - "$root/windows/installer/iftrv.wxs" <<'EOF_CONDITIONS' >"$work/conditions"
import re, sys
for condition, component in re.findall(r'<!-- Condition: (.*?) -->\s*<Component Id="(\w+)"', open(sys.argv[1]).read()):
    print(component + '\t' + condition.replace("'", "''"))
EOF_CONDITIONS
[ "$(wc -l <"$work/conditions")" -eq 4 ] || { echo "build-msi: expected 4 component conditions in iftrv.wxs" >&2; exit 1; }
while IFS=$'\t' read -r component condition; do
  msibuild "$work/iftrv.msi" -q "UPDATE \`Component\` SET \`Condition\` = '$condition' WHERE \`Component\` = '$component'"
done <"$work/conditions"
mv "$work/iftrv.msi" "$msi"
