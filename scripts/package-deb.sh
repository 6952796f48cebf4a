#!/usr/bin/env bash
# Builds the Debian packages into build/deb/ and checks them with lintian.
# dpkg-buildpackage runs on a copy of the tree's files (tracked and new, not
# ignored), so that its packages land in build/deb/ and the tree stays clean.
# JOBS sets the build's parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(iftrv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -S Version)
released=$(sed -n '/^## [0-9.]*$/{s/^## //p;q}' CHANGELOG.md)
if [ "$version" != "$packaged" ] || [ "$version" != "$released" ]; then
  echo "package-deb: the project is at $version, debian/changelog at $packaged, CHANGELOG.md at $released:" \
    "say in both what $version brings" >&2
  exit 1
fi

out=build/deb
source=$out/iftrv-$version
rm -rf "$out"
mkdir -p "$source"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$source"
(cd "$source" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -b -us -uc)
rm -rf "$source"

# Every warning is either mended or overridden with its reason.
lintian --fail-on error,warning "$out"/iftrv_"$version"_*.changes
ls "$out"/*.deb
