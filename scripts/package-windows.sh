#!/usr/bin/env bash
# Builds the Windows downloads in build/windows: the installer,
# iftrv-VERSION-x64.msi (made by msitools' wixl from windows/installer/),
# and the zip for those without administrator rights,
# iftrv-VERSION-windows.zip, each with its SHA-256 sum beside it in a
# .sha256 file, and prints their paths and sums. Both hold the plug-in for
# 32-bit viewers (win32 preset), the one for 64-bit viewers (win64 preset),
# the WIC decoders of both machines and Explorer's thumbnail handler (in the
# zip with their per-user install scripts as thumbnails/), the web viewer's
# site (web preset) as viewer/, and README.txt and LICENSE.txt as Windows
# text files. Presets not yet built are built first.
#
# The zip is reproducible: the entries in name order, each dated with the
# commit's time (in UTC), with fixed attributes and nothing of the machine
# that made it, so that two builds of one commit give the same zip and the
# same sum. The installer is not: wixl stamps each package with its time
# and a new package code, as Windows Installer wants of every package.
#
# usage: scripts/package-windows.sh [OUTPUT_FOLDER]   (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
web_build=$root/build/web-build

for preset in win32 win64 web; do
  build=$root/build/$preset
  [ "$preset" = web ] && build=$web_build
  # One build of a tree at a time: the Wine tests build the Windows trees too.
  (
    flock 9
    [ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >&2
  ) 9>"$root/build/$preset.lock"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/win32/CMakeCache.txt")
site=$(sed -n 's/^TRV_WEB_SITE_DIR:PATH=//p' "$web_build/CMakeCache.txt")
[ -n "$version" ] && [ -f "$site/index.html" ] ||
  { echo "package-windows: no version in build/win32 or no site in ${site:-the web build}" >&2; exit 1; }

# The zip's parts, each copied to its place in the staging folder.
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
part() { mkdir -p "$(dirname "$stage/$2")"; cp -R "$1" "$stage/$2"; }
text() { mkdir -p "$(dirname "$stage/$2")"; sed -e "s/@PROJECT_VERSION@/$version/g" -e 's/$/\r/' "$1" >"$stage/$2"; }
part "$root/build/win32/iftrv.spi" iftrv.spi
part "$root/build/win64/iftrv.sph" iftrv.sph
part "$site" viewer
part "$root/build/win64/trvthumb.dll" thumbnails/trvthumb.dll
part "$root/build/win64/trvwic.dll" thumbnails/trvwic.dll
part "$root/build/win32/trvwic.dll" thumbnails/32-bit/trvwic.dll
text "$root/windows/install.cmd" thumbnails/install.cmd
text "$root/windows/uninstall.cmd" thumbnails/uninstall.cmd
text "$root/windows/README.txt.in" README.txt
text "$root/LICENSE" LICENSE.txt

zip=$out/iftrv-$version-windows.zip
commit_time=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
python3 - "$stage" "$zip" "${SOURCE_DATE_EPOCH:-${commit_time:-315532800}}" <<'EOF'
import os, sys, time, zipfile
stage, zip_path, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
# Zip times are local times of 1980 to 2107, two seconds apart; the UTC
# time stands for them, so the zone of the machine does not count.
date = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
names = []
for folder, folders, files in os.walk(stage):
    folders.sort()
    for name in files:
        names.append(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, '/'))
with zipfile.ZipFile(zip_path + '.part', 'w') as archive:
    for name in sorted(names):
        entry = zipfile.ZipInfo(name, date)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 0          # made on "MS-DOS": no Unix owner or mode
        entry.external_attr = 0x20       # the archive attribute, as Windows sets it
        with open(os.path.join(stage, name), 'rb') as source:
            archive.writestr(entry, source.read(), compresslevel=9)
os.replace(zip_path + '.part', zip_path)
EOF
(cd "$out" && sha256sum "${zip##*/}" >"${zip##*/}.sha256")

# The installer's files, laid out as they are installed into
# Program Files\iftrv; the web viewer's components listed by wixl-heat.
msi_stage=$out/msi-stage
rm -rf "$msi_stage"
mkdir -p "$msi_stage/32-bit"
cp "$root/build/win64/trvwic.dll" "$root/build/win64/trvthumb.dll" "$root/build/win32/iftrv.spi" \
  "$root/build/win64/iftrv.sph" "$stage/README.txt" "$stage/LICENSE.txt" "$msi_stage/"
cp "$root/build/win32/trvwic.dll" "$msi_stage/32-bit/"
cp -R "$site" "$msi_stage/viewer"
msi=$out/iftrv-$version-x64.msi
bash "$root/scripts/build-msi.sh" "$msi_stage" "$version" "$msi"
(cd "$out" && sha256sum "${msi##*/}" >"${msi##*/}.sha256")

for download in "$msi" "$zip"; do
  echo "Windows download: $download"
  echo "SHA-256: $(cut -d ' ' -f 1 "$download.sha256") (in $download.sha256)"
done
