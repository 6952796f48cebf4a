"""The wheel and pip install ./python: built from the checkout, installed in a fresh virtual
environment and used from outside the tree, with nothing but the environment on any path."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest

from trv_test_support import SAMPLES

CHECKOUT = pathlib.Path(os.environ["TRV_SOURCE_DIR"])
VERSION = os.environ["TRV_VERSION"]
TESTS = pathlib.Path(__file__).parent
ARCH = sysconfig.get_platform().split("-", 1)[1].replace("-", "_")
# What the GNU C library's own packages hold, which every such system has.
GNU_C_LIBRARY = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "ld-linux-x86-64.so.2"}

# Where the package and its library come from, and every library mapped by
# the name libtrv: a second copy would be one found outside the package.
# A line of the maps ends with the path after five fields; the path may
# hold spaces.
WHERE_FROM = """
import sys
import pillow_trv
from PIL import Image
with Image.open(sys.argv[1]) as image:
    image.load()
mapped = {line.split(None, 5)[5].rstrip("\\n") for line in open("/proc/self/maps") if "libtrv" in line}
print(pillow_trv.__file__, pillow_trv.__version__, *sorted(mapped), sep="\\n")
"""


def _user_environment(**extra):
    # A user's shell: no Python or pip settings of this machine, no library path.
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("PYTHON", "PIP_", "LD_"))}
    return dict(environment, PYTHONDONTWRITEBYTECODE="1", **extra)


def _run(command, **options):
    return subprocess.run([str(part) for part in command], env=options.pop("env", _user_environment()),
                          check=True, capture_output=True, text=True, **options)


def _fresh_environment(folder):
    _run([sys.executable, "-m", "venv", "--system-site-packages", folder])
    return folder / "bin" / "python"


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    outdir = tmp_path_factory.mktemp("wheel")
    _run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir", outdir, CHECKOUT / "python"])
    [built] = outdir.glob("*.whl")
    return built


@pytest.fixture(scope="module")
def wheel_environment(tmp_path_factory, wheel):
    python = _fresh_environment(tmp_path_factory.mktemp("wheel_environment"))
    _run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", wheel])
    return python


@pytest.fixture(scope="module")
def checkout_environment(tmp_path_factory):
    python = _fresh_environment(tmp_path_factory.mktemp("checkout_environment"))
    _run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--no-build-isolation", CHECKOUT / "python"])
    return python


def _glibc_version(text):
    return tuple(int(part) for part in text.split("."))


def test_the_wheel_is_for_any_python_3_and_carries_its_library_needing_only_the_c_library(wheel, tmp_path):
    name = re.fullmatch(rf"pillow_trv-{re.escape(VERSION)}-py3-none-manylinux_(\d+)_(\d+)_{ARCH}\.whl", wheel.name)
    assert name, wheel.name
    with zipfile.ZipFile(wheel) as archive:
        packaged = sorted(name for name in archive.namelist() if name.startswith("pillow_trv/"))
        library = pathlib.Path(archive.extract("pillow_trv/libtrv.so.1", tmp_path))
    assert packaged == ["pillow_trv/__init__.py", "pillow_trv/_libtrv.py", "pillow_trv/libtrv.so.1"]
    # Of the system, the library needs the C library alone, at most the
    # version the tag names.
    headers = _run(["objdump", "-p", library]).stdout
    assert set(re.findall(r"NEEDED\s+(\S+)", headers)) <= GNU_C_LIBRARY, headers
    symbols = _run(["objdump", "-T", library]).stdout
    needed = max(_glibc_version(version) for version in re.findall(r"GLIBC_([0-9.]+)", symbols))
    assert needed <= (int(name[1]), int(name[2]))


def test_the_wheel_describes_itself(wheel):
    with zipfile.ZipFile(wheel) as archive:
        metadata = archive.read(f"pillow_trv-{VERSION}.dist-info/METADATA").decode("utf-8")
    headers, _, description = metadata.partition("\n\n")
    assert "Summary: Derez(4bit) pictures (*.trv, *.tr4) in Pillow" in headers.splitlines()
    assert "Description-Content-Type: text/markdown" in headers.splitlines()
    assert description.startswith("# pillow_trv: Derez(4bit) pictures in Pillow\n")


def _installed_package(python):
    return python.parent.parent / "lib" / ("python%d.%d" % sys.version_info[:2]) / "site-packages" / "pillow_trv"


# installed by, and whether another libtrv.so.1 is on LD_LIBRARY_PATH
INSTALLS = [("wheel_environment", False), ("wheel_environment", True), ("checkout_environment", False)]


@pytest.mark.parametrize("installed, other_library", INSTALLS,
                         ids=["wheel", "wheel_with_another_library_on_the_path", "pip_install_checkout"])
def test_the_installed_package_opens_a_picture_with_its_own_library_alone(request, tmp_path, installed,
                                                                          other_library):
    python = request.getfixturevalue(installed)
    package = _installed_package(python)
    environment = _user_environment()
    if other_library:
        (tmp_path / "lib").mkdir()
        shutil.copyfile(package / "libtrv.so.1", tmp_path / "lib" / "libtrv.so.1")
        environment["LD_LIBRARY_PATH"] = str(tmp_path / "lib")
    run = _run([python, "-c", WHERE_FROM, SAMPLES / "mandelbrot_400.trv"], cwd=tmp_path, env=environment)
    assert run.stdout.splitlines() == [str(package / "__init__.py"), VERSION, str(package / "libtrv.so.1")]


def test_the_open_and_save_suites_pass_with_the_wheel_installed(wheel_environment, tmp_path):
    environment = _user_environment(TRV_SAMPLES=str(SAMPLES), TRV_VERSION=VERSION)
    suites = subprocess.run([wheel_environment, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                             "--basetemp", tmp_path / "pytest", TESTS / "test_open.py", TESTS / "test_save.py"],
                            env=environment, cwd=tmp_path, capture_output=True, text=True)
    assert suites.returncode == 0, suites.stdout + suites.stderr
