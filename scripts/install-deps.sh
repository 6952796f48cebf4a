#!/usr/bin/env bash
# Installs the Debian packages that one part of the work needs, only those
# missing:
#   native   the Linux build (cmake --preset native) and the Debian packages
#            (scripts/package-deb.sh)
#   windows  the Windows plug-ins, thumbnail handler, zip and installer
#            (presets win32 and win64, scripts/package-windows.sh)
#   web      the web viewer (preset web)
#   tests    what only the tests need besides: clang's sanitizers, Wine with
#            its 32-bit half and its preloaders, Chromium, debootstrap for
#            the package test
#   all      every part: what scripts/test.sh needs
# usage: install-deps.sh PART...   (scripts/main.sh: native windows web)
# shellcheck disable=SC2034 # each list is read by its name, PART_packages
set -euo pipefail

native_packages=(
  build-essential cmake ninja-build pkg-config git file
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libspng-dev libdeflate-dev
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info libglib2.0-bin
  python3-pil python3-pytest
  python3-pip python3-setuptools python3-wheel python3-build python3-venv
  qtbase5-dev qt6-base-dev
  debhelper dpkg-dev lintian man-db
)
windows_packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  msitools wixl
)
# Debian's emscripten; libdeflate-dev names the libdeflate whose source
# package the build fetches and unpacks (dpkg-dev). A newer node (with its
# own npm) may be installed outside Debian, and Debian's npm conflicts with it.
web_packages=(emscripten libdeflate-dev dpkg-dev)
command -v node >/dev/null || web_packages+=(nodejs)
# Wine's preloaders take the fixed addresses of a Windows process before
# anything else is mapped; without them (Debian only suggests them) the heap,
# placed at random, now and then covers one and the process does not start
# (about one start in 7,000 here).
tests_packages=(clang libclang-rt-14-dev valgrind chromium wine wine32:i386 wine64
  wine32-preloader:i386 wine64-preloader debootstrap)
command -v npm >/dev/null || tests_packages+=(npm)

usage() {
  echo "usage: install-deps.sh PART... (native, windows, web, tests, all)" >&2
  exit 2
}
[ $# -gt 0 ] || usage
wanted=()
for part in "$@"; do
  case $part in
    native | windows | web | tests) wanted+=("$part") ;;
    all) wanted+=(native windows web tests) ;;
    *) usage ;;
  esac
done

missing=()
for part in "${wanted[@]}"; do
  declare -n part_packages="${part}_packages"
  for package in "${part_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
    fi
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
