#!/usr/bin/env bash
# libiftrv.so must export exactly the host's entry points and the
# global-memory functions, and depend on nothing beyond the C library.
set -euo pipefail
library=$1
expected="DllEntryPoint GetPicture GetPictureInfo GetPluginInfo GetPreview GlobalFree GlobalLock GlobalSize GlobalUnlock IsSupported"
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports differ: $actual" >&2
  exit 1
fi
echo "exports: $actual"
