#!/usr/bin/env bash
# Builds the Windows download with scripts/package-win32.sh and checks it:
# exactly iftrv.spi, README.txt and LICENSE.txt; the plug-in inside is the
# built one, byte for byte; both texts are plain ASCII with CRLF line ends;
# the checksum file beside the zip matches it.
#
# usage: tests/windows/check_package.sh ZIP SCRATCH_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
zip=$1
scratch=$2

failed=0
fail() { echo "check-package: $zip: $*" >&2; failed=1; }

bash scripts/package-win32.sh
[ -f "$zip" ] || { echo "check-package: $zip: no such file" >&2; exit 1; }
(cd "$(dirname "$zip")" && sha256sum --check --quiet "${zip##*/}.sha256") || fail "does not match its .sha256 file"

entries=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$entries" = "LICENSE.txt README.txt iftrv.spi " ] ||
  fail "holds '${entries% }', expected 'LICENSE.txt README.txt iftrv.spi'"

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$scratch" && cmake -E tar xf "$zip")
cmp -s "$scratch/iftrv.spi" "$(dirname "$zip")/iftrv.spi" || fail "its iftrv.spi differs from the built one"

cr=$'\r'
for text in README.txt LICENSE.txt; do
  file=$scratch/$text
  [ -s "$file" ] || { fail "$text is missing or empty"; continue; }
  LC_ALL=C grep -q "[^ -~$cr]" "$file" && fail "$text holds bytes other than printable ASCII, CR and LF"
  LC_ALL=C grep -q "[^$cr]\$\|^\$" "$file" && fail "$text has a line that does not end in CR LF"
  LC_ALL=C grep -q "$cr." "$file" && fail "$text has a CR inside a line"
  [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "$text does not end with a line end"
done
grep -q 'iftrv\.spi' "$scratch/README.txt" && grep -q '\.TRV' "$scratch/README.txt" &&
  grep -q '\.TR4' "$scratch/README.txt" || fail "README.txt does not name iftrv.spi, .TRV and .TR4"
grep -q '^Copyright ' "$scratch/LICENSE.txt" || fail "LICENSE.txt has no copyright line"

[ "$failed" -eq 0 ] || exit 1
echo "check-package: $zip: iftrv.spi as built, README.txt and LICENSE.txt in ASCII with CRLF line ends"
