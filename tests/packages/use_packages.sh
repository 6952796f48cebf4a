#!/usr/bin/env bash
# Inside a clean Debian system (check_packages.sh): installs the packages,
# uses them as a user would (no variable of ours set), purges them and looks
# for anything of them left. Each check says ok or FAILED and the run goes on;
# the last line counts them.
# usage: use_packages.sh DEBS_DIR NATIVE_BUILD_DIR VERSION
set -uo pipefail
debs=("$1"/*.deb)
build=$2
version=$3
samples=/src/samples
work=$(mktemp -d)
cd "$work" || exit 1
passed=0
failed=0

# check WHAT COMMAND...: COMMAND's exit status decides; its output is shown
# when it fails.
check() {
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    [ -z "$output" ] || sed 's/^/  | /' <<<"$output"
    failed=$((failed + 1))
  fi
}

# expect WANTED COMMAND...: COMMAND prints WANTED.
expect() {
  local wanted=$1 got
  shift
  got=$("$@" 2>&1)
  [ "$got" = "$wanted" ] || { echo "wanted: $wanted"; echo "got:    $got"; return 1; }
}

packages=(libtrv1 libtrv-dev trvtool trv-pixbuf-loader trv-qt5-image-plugin trv-qt6-image-plugin python3-pillow-trv)
apt=(apt-get -y -q -o APT::Sandbox::User=root)

check "${#packages[@]} packages built" [ ${#debs[@]} -eq ${#packages[@]} ]
check "the package lists are fetched" "${apt[@]}" update
check "apt-get install ./*.deb installs them with what they need" "${apt[@]}" install --no-install-recommends "${debs[@]}"

pixbuf=$(ls -d /usr/lib/*/gdk-pixbuf-2.0 2>/dev/null | head -1)
loader_cache=$pixbuf/2.10.0/loaders.cache
check "gdk-pixbuf-query-loaders lists the loader" bash -c "'$pixbuf/gdk-pixbuf-query-loaders' | grep -q '\"image/x-derez-trv\"'"
check "the system's loader cache lists the loader" grep -q libpixbufloader-trv.so "$loader_cache"
check "the MIME database has image/x-derez-trv" [ -e /usr/share/mime/image/x-derez-trv.xml ]

# The desktop's thumbnailer entry as a file manager runs it: 640 x 400 in shape.
thumbnail_from() {
  local command=$1 words
  command=${command//%i/$samples/test_card_200.trv}
  command=${command//%o/$work/thumbnail.png}
  rm -f "$work/thumbnail.png"
  read -r -a words <<<"$command"
  "${words[@]}" && file "$work/thumbnail.png" | grep 'PNG image data, 128 x 80,'
}
entry=$(sed -n 's/^Exec=//p' /usr/share/thumbnailers/derez-trv.thumbnailer)
check "the thumbnailer entry makes a 128 x 80 thumbnail" thumbnail_from "${entry//%s/128}"

for major in 5 6; do
  check "a Qt $major program reads the picture through the package's plug-in" \
    expect "trv 640 x 400" env QT_QPA_PLATFORM=offscreen "$build/qt${major}_read_picture" "$samples/test_card_200.trv"
done

check "Debian's python3 opens a picture with the package's pillow_trv" \
  expect "/usr/lib/python3/dist-packages/pillow_trv/__init__.py TRV (640, 400)" \
  python3 -c 'import sys, pillow_trv; from PIL import Image
image = Image.open(sys.argv[1]); image.load(); print(pillow_trv.__file__, image.format, image.size)' \
  "$samples/gradients_400.trv"

check "trvtool is /usr/bin/trvtool" expect /usr/bin/trvtool command -v trvtool
check "trvtool --version says $version" expect "trvtool $version" trvtool --version
check "trvtool converts a picture" bash -c "trvtool convert -o '$work/converted.png' '$samples/test_card_200.trv' >/dev/null &&
  file '$work/converted.png' | grep -q 'PNG image data, 640 x 400, 4-bit colormap'"
check "man finds trvtool's page" expect /usr/share/man/man1/trvtool.1.gz man -w trvtool
check "pkg-config trv gives $version" expect "$version" pkg-config --modversion trv

# gdk-pixbuf's own thumbnailer, which a desktop has, through the system's
# loader cache: installed only now, so that it brought nothing the packages
# needed before.
check "gdk-pixbuf's thumbnailer is installed" "${apt[@]}" install --no-install-recommends libgdk-pixbuf2.0-bin
check "gdk-pixbuf's thumbnailer makes a 128 x 80 thumbnail" thumbnail_from "gdk-pixbuf-thumbnailer -s 128 %i %o"

# Purged, they leave nothing: no file of theirs, no entry in the loader
# cache, no MIME type.
files=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { print substr($6, 2) }')
check "apt-get purge removes them" "${apt[@]}" purge "${packages[@]}"
left_behind() {
  local file left=""
  for file in $files; do
    if [ -e "$file" ] || [ -L "$file" ]; then left+=" $file"; fi
  done
  [ -z "$left" ] || { echo "left:$left"; return 1; }
}
check "no file of theirs is left" left_behind
check "the loader cache no longer lists the loader" bash -c "! grep -q libpixbufloader-trv.so '$loader_cache'"
check "the MIME database no longer has image/x-derez-trv" [ ! -e /usr/share/mime/image/x-derez-trv.xml ]

rm -rf "$work"
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
