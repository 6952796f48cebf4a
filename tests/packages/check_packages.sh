#!/usr/bin/env bash
# Builds and lints the Debian packages, then installs them with apt-get into
# a clean Debian system of the machine's own release (a fresh copy of a
# debootstrap base kept in build/chroots/), uses them there as a user would,
# purges them and checks that nothing of them is left. Only the packages'
# own dependencies are in that system, so a missing one shows, and the
# machine itself is left as it was: whatever is installed on it, and
# whatever ends the run.
# Needs root. usage: check_packages.sh NATIVE_BUILD_DIR (for the Qt programs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "package test: run as root: it makes a Debian system with debootstrap" >&2; exit 1; }
source tests/packages/chroot.sh

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
version=$(sed -n 's/^project(iftrv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
case $build/ in
  "$(pwd)"/*) ;;
  *) echo "package test: $build is not inside this checkout, which the test system sees as /src" >&2; exit 1 ;;
esac

bash scripts/package-deb.sh
# The tools the checks use, which a user has: nothing the packages need.
make_base "$release" file man-db pkg-config
run=$(fresh_copy "$release")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/tmp/debs"
cp build/deb/*.deb "$run/tmp/debs/"
in_chroot "$run" "bash /src/tests/packages/use_packages.sh /tmp/debs /src${build#"$(pwd)"} $version"
