"""The package with a libtrv.so.1 of its own, built by CMake from this checkout's sources."""

import os
import pathlib
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70.1 has it from wheel
    from wheel.bdist_wheel import bdist_wheel

CHECKOUT = pathlib.Path(__file__).resolve().parent.parent
BUILD_DIR = CHECKOUT / "build" / "python"
LIBRARY_BUILD_DIR = BUILD_DIR / "libtrv"
LIBRARY_NAME = "libtrv.so.1"


def _project_version():
    try:
        top_level = (CHECKOUT / "CMakeLists.txt").read_text(encoding="utf-8")
    except OSError:
        raise SystemExit(f"pillow_trv is built from a checkout of iftrv: {CHECKOUT}/CMakeLists.txt is missing")
    return re.search(r"project\(iftrv VERSION ([0-9.]+)", top_level).group(1)


def _build_library():
    if not shutil.which("cmake"):
        raise SystemExit("building pillow_trv's libtrv.so.1 needs cmake and a C++ compiler "
                         "(apt-get install cmake build-essential)")
    # The C++ run-time goes into the library, so that of the system the
    # package needs only the C library, which the wheel's tag names.
    subprocess.run(["cmake", "-S", str(CHECKOUT), "-B", str(LIBRARY_BUILD_DIR), "-DCMAKE_BUILD_TYPE=Release",
                    "-DIFTRV_LIBRARY_ONLY=ON", "-DCMAKE_SHARED_LINKER_FLAGS=-static-libstdc++ -static-libgcc"],
                   check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
    subprocess.run(["cmake", "--build", str(LIBRARY_BUILD_DIR), "--target", "trv_shared", "--parallel", jobs],
                   check=True, stdout=subprocess.DEVNULL)
    return LIBRARY_BUILD_DIR / LIBRARY_NAME


class BuildWithLibrary(build_py):
    """The package's files, and beside them the library, which the package loads before any other."""

    def run(self):
        super().run()
        library = pathlib.Path(self.build_lib) / "pillow_trv" / LIBRARY_NAME
        shutil.copyfile(_build_library(), library)


class NativeDistribution(Distribution):
    """Installed where native code goes, for it carries a native library."""

    def has_ext_modules(self):
        return True


def _glibc_needed(library):
    """The newest version of the GNU C library that the library's symbols ask for, as (2, N)."""
    symbols = subprocess.run(["objdump", "-T", str(library)], check=True, capture_output=True, text=True).stdout
    return max(tuple(int(part) for part in version.split(".")) for version in re.findall(r"GLIBC_([0-9.]+)", symbols))


class AnyPythonWheel(bdist_wheel):
    """A wheel for any Python 3, which reaches the library through ctypes, on machines of this kind
    with at least the GNU C library the library needs (manylinux_2_N_ARCH)."""

    def get_tag(self):
        machine = super().get_tag()[2]
        if machine.startswith("linux_"):
            major, minor = _glibc_needed(LIBRARY_BUILD_DIR / LIBRARY_NAME)[:2]
            machine = f"manylinux_{major}_{minor}_{machine[len('linux_'):]}"
        return "py3", "none", machine


# setuptools' own work in the checkout's build folder, not in python/.
BUILD_DIR.mkdir(parents=True, exist_ok=True)
setup(
    version=_project_version(),
    distclass=NativeDistribution,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": AnyPythonWheel},
    options={"build": {"build_base": str(BUILD_DIR / "setuptools")}, "egg_info": {"egg_base": str(BUILD_DIR)}},
)
