#!/usr/bin/env bash
# pillow_trv on the next Debian release's Pillow: the wheel, built here,
# installed in a virtual environment of a clean Debian 13 system (a fresh
# copy of a debootstrap base kept in build/chroots/) over that system's
# python3-pil, and the open and save suites run there.
# Needs root. With TRV_JUNIT set, the suites' results are written there.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "newer Pillow test: run as root: it makes a Debian system with debootstrap" >&2; exit 1; }
source tests/packages/chroot.sh

release=trixie
version=$(sed -n 's/^project(iftrv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
wheels=$chroots/wheel
rm -rf "$wheels"
/usr/bin/python3 -m build --no-isolation --wheel --outdir "$wheels" python >"$chroots/wheel.log" 2>&1 ||
  { tail -n 20 "$chroots/wheel.log" >&2; exit 1; }
make_base "$release" python3-pil python3-pytest python3-venv
run=$(fresh_copy "$release")
trap 'rm -rf "$run"' EXIT
cp "$wheels"/*.whl "$run/tmp/"
status=0
in_chroot "$run" "
  set -e
  python3 -m venv --system-site-packages /tmp/env
  /tmp/env/bin/pip install -q --no-index --no-cache-dir /tmp/*.whl
  cd /tmp
  /tmp/env/bin/python -c 'import sys, PIL; print(\"Debian\", open(\"/etc/debian_version\").read().strip() + \", Python\", sys.version.split()[0] + \", Pillow\", PIL.__version__)'
  TRV_SAMPLES=/src/samples TRV_VERSION=$version PYTHONPATH=/src/python/tests PYTHONDONTWRITEBYTECODE=1 \
    /tmp/env/bin/python -m pytest -p no:cacheprovider -q --junitxml=/tmp/results.xml \
      /src/python/tests/test_open.py /src/python/tests/test_save.py
" || status=$?
[ -z "${TRV_JUNIT:-}" ] || cp "$run/tmp/results.xml" "$TRV_JUNIT"
exit $status
