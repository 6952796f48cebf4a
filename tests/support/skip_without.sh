#!/usr/bin/env bash
# Runs a test's command when everything it needs is there, and otherwise
# says what to run first and exits 77, which CTest counts as skipped.
# usage: skip_without.sh NEED WHAT_TO_RUN [NEED WHAT_TO_RUN]... -- COMMAND...
# A NEED with a slash is a file; one without is a program looked up on PATH.
set -euo pipefail
present() {
  if [[ $1 == */* ]]; then [ -e "$1" ]; else command -v "$1" >/dev/null; fi
}
while [ "$1" != -- ]; do
  need=$1 what=$2
  shift 2
  if ! present "$need"; then
    echo "skipped: $need is missing: $what"
    exit 77
  fi
done
shift
exec "$@"
