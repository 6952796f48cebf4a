#!/usr/bin/env bash
# A shared library must export exactly its face: by default libiftrv.so's
# entry points and global-memory functions; or the names given, each under
# the version node given, or under its own when written NAME@@NODE.
# usage: check_native_exports.sh LIBRARY [EXPECTED_NAMES [VERSION_NODE]]
set -euo pipefail
library=$1
expected=${2:-"DllEntryPoint GetPicture GetPictureInfo GetPluginInfo GetPreview GlobalFree GlobalLock GlobalSize GlobalUnlock IsSupported"}
node=${3:-}
if [ -n "$node" ]; then
  # nm lists each version node itself as a symbol too.
  expected=$(for name in $expected; do
      case $name in *@@*) ;; *) name=$name@@$node ;; esac
      printf '%s\n%s\n' "$name" "${name#*@@}"
    done | sort -u | tr '\n' ' ' | sed 's/ $//')
fi
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports differ: $actual (expected $expected)" >&2
  exit 1
fi
echo "exports: $actual"
