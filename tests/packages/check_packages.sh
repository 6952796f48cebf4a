#!/usr/bin/env bash
# Builds and lints the Debian packages, installs them on this machine with
# apt-get, uses them as a user would (no variable of ours set, outside the
# tree), then purges them and checks that nothing of them is left. Every
# package the install brought in is purged again on any exit, so that the
# machine is left as it was found, also when a check fails half way.
# Needs root. usage: check_packages.sh NATIVE_BUILD_DIR (for the Qt programs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
samples=$(pwd)/samples
version=$(sed -n 's/^project(iftrv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=(libtrv1 libtrv-dev trvtool trv-pixbuf-loader trv-qt5-image-plugin trv-qt6-image-plugin python3-pillow-trv)
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package test: $*" >&2
  exit 1
}
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 ~ /^.i/ { print $2 }' | sort
}

[ "$(id -u)" -eq 0 ] || fail "run as root: it installs the packages with apt-get and purges them"
bash scripts/package-deb.sh
debs=("$(pwd)"/build/deb/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "${#debs[@]} packages built, not ${#packages[@]}"

# One run at a time on this machine: another checkout's run waits here
# rather than finding or purging this one's packages.
exec 9>/run/lock/iftrv-package-test.lock
flock -w 1800 9 || fail "another package test has held /run/lock/iftrv-package-test.lock for 30 minutes"

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.i'; then
    fail "$package is installed already; this test installs and purges its own build only"
  fi
done

# A Qt program finds no trv plug-in before the install: the one it finds
# afterwards is the package's.
for major in 5 6; do
  if env -u QT_PLUGIN_PATH "$build/qt${major}_read_picture" "$samples/test_card_200.trv" 2>/dev/null; then
    fail "Qt $major reads the picture before the packages are installed"
  fi
done

before=$(mktemp)
work=$(mktemp -d)
installed_packages >"$before"
# What the install brought, taken right after it (or at the exit that cut
# it short), so that a package someone else installs meanwhile stays.
came=""
what_came() {
  comm -13 "$before" <(installed_packages) | tr '\n' ' '
}
purge_what_came() {
  [ -n "$came" ] || came=$(what_came)
  if [ -n "$came" ]; then
    echo "== purging: $came"
    # shellcheck disable=SC2086
    "${apt[@]}" purge $came >/dev/null
  fi
}
trap 'purge_what_came; rm -rf "$before" "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "== apt-get install ./build/deb/*.deb"
"${apt[@]}" install --no-install-recommends "${debs[@]}" >/dev/null
came=$(what_came)
cd "$work"
unset QT_PLUGIN_PATH GDK_PIXBUF_MODULE_FILE PYTHONPATH LD_LIBRARY_PATH PKG_CONFIG_PATH XDG_DATA_DIRS

query_loaders=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
loader_cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
"$query_loaders" | grep -q '"image/x-derez-trv"' || fail "gdk-pixbuf-query-loaders does not list the trv loader"
grep -q libpixbufloader-trv.so "$loader_cache" || fail "the loader cache $loader_cache does not list the trv loader"

# The desktop's thumbnailer entry as a file manager runs it, and gdk-pixbuf's
# own thumbnailer through the system's loader cache: 640 x 400 in shape.
entry=/usr/share/thumbnailers/derez-trv.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$entry")
thumbnailer_commands=(
  "${exec_line//%s/128}"
  "gdk-pixbuf-thumbnailer -s 128 %i %o"
)
for command in "${thumbnailer_commands[@]}"; do
  command=${command//%i/$samples/test_card_200.trv}
  command=${command//%o/$work/thumbnail.png}
  rm -f thumbnail.png
  read -r -a words <<<"$command"
  "${words[@]}" || fail "$command failed"
  file thumbnail.png | grep -q 'PNG image data, 128 x 80,' || fail "$command made: $(file thumbnail.png)"
done

for major in 5 6; do
  read_back=$(QT_QPA_PLATFORM=offscreen "$build/qt${major}_read_picture" "$samples/test_card_200.trv")
  [ "$read_back" = "trv 640 x 400" ] || fail "Qt $major read: $read_back"
done

python_read=$(/usr/bin/python3 -c 'import sys, pillow_trv; from PIL import Image
image = Image.open(sys.argv[1]); image.load(); print(pillow_trv.__file__, image.format, image.size)' \
  "$samples/gradients_400.trv")
[ "$python_read" = "/usr/lib/python3/dist-packages/pillow_trv/__init__.py TRV (640, 400)" ] ||
  fail "python3 read: $python_read"

[ "$(command -v trvtool)" = /usr/bin/trvtool ] || fail "trvtool is $(command -v trvtool)"
trvtool --version | grep -qF "$version" || fail "trvtool --version: $(trvtool --version)"
[ "$(man -w trvtool)" = /usr/share/man/man1/trvtool.1.gz ] || fail "man -w trvtool: $(man -w trvtool)"
[ "$(pkg-config --modversion trv)" = "$version" ] || fail "pkg-config --modversion trv: $(pkg-config --modversion trv)"
echo "== the installed packages work"

# Purged, they leave nothing: no file of theirs, no entry in the loader
# cache, no MIME type.
files=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { print substr($6, 2) }')
purge_what_came
trap 'rm -rf "$before" "$work"' EXIT
left=""
for file in $files; do
  if [ -e "$file" ] || [ -L "$file" ]; then left+=" $file"; fi
done
[ -z "$left" ] || fail "left after purging:$left"
if grep -q libpixbufloader-trv.so "$loader_cache"; then fail "the loader cache still lists the trv loader"; fi
[ ! -e /usr/share/mime/image/x-derez-trv.xml ] || fail "the MIME database still has image/x-derez-trv"
echo "== purged: nothing left"
