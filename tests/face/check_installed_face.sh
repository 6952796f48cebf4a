#!/usr/bin/env bash
# Installs the library face into a scratch prefix and builds a C program
# against it as an outside user would: pkg-config trv, -ltrv, the C compiler.
# usage: check_installed_face.sh BUILD_DIR C_COMPILER SOURCE.c SAMPLE EXPECTED_VERSION
set -euo pipefail
build=$1 cc=$2 source=$3 sample=$4 version=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component libtrv >/dev/null
pc=$(dirname "$(find "$prefix" -name trv.pc)")
export PKG_CONFIG_PATH=$pc
[ "$(pkg-config --modversion trv)" = "$version" ] || { echo "trv.pc says $(pkg-config --modversion trv)" >&2; exit 1; }
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$prefix/decode_sample" "$source" $(pkg-config --cflags --libs trv)
libdir=$(pkg-config --variable=libdir trv)
out=$(LD_LIBRARY_PATH=$libdir "$prefix/decode_sample" "$sample")
echo "$out"
case "$out" in
  "$version 640 x "*) ;;
  *) echo "unexpected output" >&2; exit 1 ;;
esac
# The program found the installed library, not the build tree's.
# (grep reads ldd's whole answer: with -q in a pipe it may stop early, and
# ldd's SIGPIPE would fail the pipeline under pipefail.)
grep -q "$libdir/libtrv.so.1" <<<"$(LD_LIBRARY_PATH=$libdir ldd "$prefix/decode_sample")" || { echo "not linked to $libdir/libtrv.so.1" >&2; exit 1; }
