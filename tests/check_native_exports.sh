#!/usr/bin/env bash
# A shared library must export exactly its face: by default libiftrv.so's
# entry points and global-memory functions; or the names given, each with
# the version node given.
# usage: check_native_exports.sh LIBRARY [EXPECTED_NAMES [VERSION_NODE]]
set -euo pipefail
library=$1
expected=${2:-"DllEntryPoint GetPicture GetPictureInfo GetPluginInfo GetPreview GlobalFree GlobalLock GlobalSize GlobalUnlock IsSupported"}
node=${3:-}
if [ -n "$node" ]; then
  expected="$node $(for name in $expected; do printf '%s@@%s ' "$name" "$node"; done)"
  expected=${expected% }
fi
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports differ: $actual" >&2
  exit 1
fi
echo "exports: $actual"
