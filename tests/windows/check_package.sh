#!/usr/bin/env bash
# Builds the Windows downloads with scripts/package-windows.sh and checks
# them. The installer: its .sha256 file, and the files it installs into
# Program Files\iftrv, the built ones byte for byte. The zip:
# exactly iftrv.spi, iftrv.sph, the web viewer's site under viewer/, the
# thumbnail handler and the WIC decoders with their per-user install
# scripts under thumbnails/, README.txt and
# LICENSE.txt; the DLLs and the site inside are the built ones, byte for
# byte; the texts and scripts are plain ASCII with CRLF line ends, the
# scripts do what they should, and README.txt names what it explains; the checksum file beside the zip
# matches it.
#
# usage: tests/windows/check_package.sh OUTPUT_FOLDER SCRATCH_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out=$1
scratch=$2

failed=0
fail() { echo "check-package: $zip: $*" >&2; failed=1; }

downloads=$(bash scripts/package-windows.sh "$out" | sed -n 's/^Windows download: //p')
zip=$(echo "$downloads" | grep '\.zip$')
msi=$(echo "$downloads" | grep '\.msi$')
[ -f "$zip" ] && [ -f "$msi" ] || { echo "check-package: no zip or no installer in $out" >&2; exit 1; }
(cd "$out" && sha256sum --check --quiet "${zip##*/}.sha256") || fail "does not match its .sha256 file"
(cd "$out" && sha256sum --check --quiet "${msi##*/}.sha256") || fail "${msi##*/} does not match its .sha256 file"

site=$(sed -n 's/^TRV_WEB_SITE_DIR:PATH=//p' "$root/build/web-build/CMakeCache.txt")
expected=$( (printf '%s\n' LICENSE.txt README.txt iftrv.spi iftrv.sph \
    thumbnails/trvthumb.dll thumbnails/trvwic.dll thumbnails/32-bit/trvwic.dll thumbnails/install.cmd \
    thumbnails/uninstall.cmd
  cd "$site" && find . -type f | sed 's|^\./|viewer/|') | LC_ALL=C sort | tr '\n' ' ')
entries=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
[ "$entries" = "$expected" ] || fail "holds '${entries% }', expected '${expected% }'"

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$scratch" && cmake -E tar xf "$zip")
cmp -s "$scratch/iftrv.spi" "$root/build/win32/iftrv.spi" || fail "its iftrv.spi differs from the built one"
cmp -s "$scratch/iftrv.sph" "$root/build/win64/iftrv.sph" || fail "its iftrv.sph differs from the built one"
diff -r -q "$scratch/viewer" "$site" >/dev/null || fail "its viewer/ differs from the site in $site"
for pair in trvthumb.dll:win64/trvthumb.dll trvwic.dll:win64/trvwic.dll 32-bit/trvwic.dll:win32/trvwic.dll; do
  cmp -s "$scratch/thumbnails/${pair%%:*}" "$root/build/${pair#*:}" ||
    fail "its thumbnails/${pair%%:*} differs from the built one"
done
bash "$root/windows/tests/check_scripts.sh" "$scratch/thumbnails" || fail "its thumbnail scripts are wrong"

cr=$'\r'
for text in README.txt LICENSE.txt thumbnails/install.cmd thumbnails/uninstall.cmd; do
  file=$scratch/$text
  [ -s "$file" ] || { fail "$text is missing or empty"; continue; }
  LC_ALL=C grep -q "[^ -~$cr]" "$file" && fail "$text holds bytes other than printable ASCII, CR and LF"
  LC_ALL=C grep -q "[^$cr]\$\|^\$" "$file" && fail "$text has a line that does not end in CR LF"
  LC_ALL=C grep -q "$cr." "$file" && fail "$text has a CR inside a line"
  [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "$text does not end with a line end"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/win32/CMakeCache.txt")
for phrase in iftrv.spi iftrv.sph .TRV .TR4 '(32 bit)' index.html thumbnails install.cmd uninstall.cmd \
  'administrator' "iftrv-$version-x64.msi" 'Settings, Apps' trvwic.dll; do
  grep -q -F -- "$phrase" "$scratch/README.txt" || fail "README.txt does not say '$phrase'"
done
grep -q -F "@" "$scratch/README.txt" && fail "README.txt holds a placeholder left unfilled"
grep -q -F "iftrv $version" "$scratch/README.txt" || fail "README.txt does not give the version $version"
grep -q '^Copyright ' "$scratch/LICENSE.txt" || fail "LICENSE.txt has no copyright line"

# The installer holds the same files, laid out as Program Files\iftrv.
rm -rf "$scratch/msi"
mkdir -p "$scratch/msi"
msiextract -C "$scratch/msi" "$msi" >/dev/null || fail "msiextract cannot read ${msi##*/}"
installed=$(cd "$scratch/msi/iftrv" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected=$( (printf '%s\n' LICENSE.txt README.txt iftrv.spi iftrv.sph trvwic.dll 32-bit/trvwic.dll trvthumb.dll
  cd "$site" && find . -type f | sed 's|^\./|viewer/|') | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || fail "${msi##*/} installs '${installed% }', expected '${expected% }'"
for pair in trvwic.dll:win64/trvwic.dll 32-bit/trvwic.dll:win32/trvwic.dll trvthumb.dll:win64/trvthumb.dll \
  iftrv.spi:win32/iftrv.spi iftrv.sph:win64/iftrv.sph; do
  cmp -s "$scratch/msi/iftrv/${pair%%:*}" "$root/build/${pair#*:}" || fail "${msi##*/}'s ${pair%%:*} is not the built one"
done
cmp -s "$scratch/msi/iftrv/README.txt" "$scratch/README.txt" || fail "${msi##*/}'s README.txt is not the zip's"

[ "$failed" -eq 0 ] || exit 1
echo "check-package: ${msi##*/} holds what it installs, as built;"
echo "check-package: $zip: both plug-ins and the thumbnail handler as built, the site as viewer/, texts and scripts in ASCII with CRLF line ends"
