#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds its README's C
# program (its first C block) against it as its users would: with
# pkg-config, shared (rpath and LD_LIBRARY_PATH) and --static into a static
# executable, and by the README's CMake project (its first CMake block).
# usage: check_installed_face.sh BUILD_DIR C_COMPILER README SAMPLE EXPECTED_VERSION
set -euo pipefail
build=$1 cc=$2 readme=$3 sample=$4 version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component libtrv >/dev/null
readme_block() {
  awk -v fence="\`\`\`$1" '$0 == fence { inside = 1; next } inside && $0 == "```" { exit } inside' "$readme"
}
readme_block c >"$work/show.c"
readme_block cmake >"$work/CMakeLists.txt"
[ -s "$work/show.c" ] && [ -s "$work/CMakeLists.txt" ] || { echo "no C or CMake block in $readme" >&2; exit 1; }

pc=$(dirname "$(find "$prefix" -name trv.pc)")
export PKG_CONFIG_PATH=$pc
[ "$(pkg-config --modversion trv)" = "$version" ] || { echo "trv.pc says $(pkg-config --modversion trv)" >&2; exit 1; }
libdir=$(pkg-config --variable=libdir trv)

fail() {
  echo "$1" >&2
  exit 1
}
# Runs a built program on the sample; it must say what the picture holds.
check_runs() {
  local out
  out=$("$@" "$sample") || fail "$* failed"
  echo "$out"
  case "$out" in
    "$sample: 640 x 200, pixels 2 x as tall as wide, "*" stream bytes, top left #"??????) ;;
    *) fail "unexpected output from $*" ;;
  esac
}
# ldd's whole answer (grep -q in a pipe may stop early, and ldd's SIGPIPE
# would fail the pipeline under pipefail); a static program has none.
libraries_of() {
  ldd "$1" 2>&1 || true
}

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$work/show" "$work/show.c" $(pkg-config --cflags --libs trv)
check_runs env LD_LIBRARY_PATH="$libdir" "$work/show"
grep -q "$libdir/libtrv.so.1" <<<"$(LD_LIBRARY_PATH=$libdir libraries_of "$work/show")" ||
  fail "not linked to $libdir/libtrv.so.1"
# shellcheck disable=SC2046
"$cc" -std=c99 -o "$work/show-rpath" "$work/show.c" $(pkg-config --cflags --libs trv) -Wl,-rpath,"$libdir"
check_runs env -u LD_LIBRARY_PATH "$work/show-rpath"

# libtrv.a alone, with what trv.pc says static linking needs.
# shellcheck disable=SC2046
"$cc" -std=c99 -static -o "$work/show-static" "$work/show.c" $(pkg-config --static --cflags --libs trv)
check_runs env -u LD_LIBRARY_PATH "$work/show-static"
if grep -q libtrv <<<"$(libraries_of "$work/show-static")"; then fail "the static program needs libtrv"; fi

cmake -S "$work" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_runs env -u LD_LIBRARY_PATH "$work/cmake-build/show"
grep -q "$libdir/libtrv.so.1" <<<"$(libraries_of "$work/cmake-build/show")" || fail "CMake's program is not linked to $libdir"
