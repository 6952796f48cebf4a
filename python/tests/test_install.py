"""cmake --install: the package where the prefix's Python finds it, and the prefix's libtrv.so.1 found by it."""

import os
import subprocess
import sys

import pytest

from trv_test_support import SAMPLES

BUILD_DIR = os.environ["TRV_BUILD_DIR"]
PYTHON_VERSION = "%d.%d" % sys.version_info[:2]


def _install(destdir, prefix):
    environment = dict(os.environ, DESTDIR=str(destdir))
    subprocess.run([os.environ["TRV_CMAKE"], "--install", BUILD_DIR, "--prefix", prefix], env=environment,
                   check=True, stdout=subprocess.DEVNULL)


@pytest.mark.parametrize("prefix, site_dir", [
    ("/usr", "lib/python3/dist-packages"),
    ("/usr/local", "lib/python%s/dist-packages" % PYTHON_VERSION),
    ("/opt/archive/", "lib/python%s/dist-packages" % PYTHON_VERSION),
], ids=["usr", "usr_local", "opt_with_a_trailing_slash"])
def test_the_package_goes_to_the_prefix_dist_packages_with_the_prefix_library(tmp_path, prefix, site_dir):
    _install(tmp_path, prefix)
    package = tmp_path / prefix.strip("/") / site_dir / "pillow_trv"
    assert sorted(path.name for path in package.iterdir()) == ["__init__.py", "_libtrv.py", "libtrv_path.txt"]
    library = (package / "libtrv_path.txt").read_text().strip()
    assert library.startswith(prefix.rstrip("/") + "/lib") and library.endswith("/libtrv.so.1")
    assert (tmp_path / library.lstrip("/")).is_file()


def test_the_installed_package_opens_a_picture_with_nothing_but_its_prefix(tmp_path):
    # Installed under DESTDIR, so that nothing lands outside the test's
    # folder, then reached by the prefix's own path.
    prefix = tmp_path / "prefix"
    _install(tmp_path / "root", str(prefix))
    prefix.symlink_to(tmp_path / "root" / str(prefix).lstrip("/"))
    site_dir = prefix / "lib" / ("python" + PYTHON_VERSION) / "dist-packages"
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    environment["PYTHONPATH"] = str(site_dir)
    script = ("import pillow_trv, sys\n"
              "from PIL import Image\n"
              "image = Image.open(sys.argv[1])\n"
              "print(pillow_trv.__file__, pillow_trv._libtrv._library._name, image.format, image.size, sep='\\n')\n")
    run = subprocess.run([sys.executable, "-c", script, str(SAMPLES / "gradients_400.trv")], env=environment,
                         cwd=tmp_path, check=True, capture_output=True, text=True)
    package_file, library, image_format, size = run.stdout.splitlines()  # the paths may hold spaces
    assert package_file == str(site_dir / "pillow_trv" / "__init__.py")
    assert library.startswith(str(prefix)) and library.endswith("libtrv.so.1")
    assert (image_format, size) == ("TRV", "(640, 400)")
