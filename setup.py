"""The Python package movmeta, built with the project's CMake.

    pip install --no-build-isolation .          # from the repository's root
    python3 -m build --wheel --no-isolation     # the wheel alone, in dist/

The build step configures the project without its tests, tool and
benchmarks, builds the package's target (python/CMakeLists.txt: the filter,
halvet, the read library and movmeta._nodes for this interpreter) and copies
what it laid out into the package. The wheel is tagged for this interpreter
and platform. Nothing is downloaded: the build needs CMake, a C++ compiler
and nlohmann-json (scripts/setup-deps.sh), and setuptools; the wheel package
is used when installed, and a wheel is written here without it otherwise
(a fresh virtual environment has setuptools and pip only).
Environment: MOVMETA_JOBS, the compile jobs (default: every core).
"""

import base64
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

from setuptools import Command, Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version of CMakeLists.txt's project(), written once there."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(movmeta VERSION (\d+\.\d+\.\d+)\b", f.read(), re.M)[1]


def build_jobs():
    jobs = os.environ.get("MOVMETA_JOBS", "")
    return jobs if jobs.isdigit() and int(jobs) > 0 else str(os.cpu_count() or 1)


class CMakeBuild(build_ext):
    """Builds the package's native parts with CMake, into the build's own
    folder, and copies them into the package being built."""

    def run(self):
        source = ROOT
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DMOVMETA_TESTS=OFF", "-DMOVMETA_HOST=OFF", "-DMOVMETA_BENCH=OFF", "-DMOVMETA_FUZZ=OFF",
                     # The libraries' run paths those of an install ($ORIGIN: the
                     # filter finds halvet beside it), none into this build folder.
                     "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
                     # movmeta._nodes for the interpreter that builds the wheel.
                     f"-DMOVMETA_PYTHON={sys.executable}"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        try:
            subprocess.run(configure, check=True)
            subprocess.run(["cmake", "--build", build, "--target", "movmeta_python", "-j", build_jobs()], check=True)
        except FileNotFoundError:
            sys.exit("movmeta: CMake is needed to build the package's libraries (scripts/setup-deps.sh installs "
                     "what the build needs)")
        except subprocess.CalledProcessError as e:
            sys.exit(f"movmeta: the build of the package's libraries failed ({e}); see its output above")
        # What the build made beside the modules (which build_py copies): the
        # files the build wrote, the libraries they name and movmeta._nodes
        # of this interpreter, when Python's headers were there.
        laid_out = os.path.join(build, "python", "movmeta")
        libraries = {}
        with open(os.path.join(laid_out, "_libraries.py"), encoding="utf-8") as f:
            exec(f.read(), libraries)
        made = ["_version.py", "_libraries.py"] + [libraries[k] for k in ("read_library", "halvet", "filter")]
        nodes = "_nodes" + sysconfig.get_config_var("EXT_SUFFIX")
        if os.path.exists(os.path.join(laid_out, nodes)):
            made.append(nodes)
        package = os.path.join(os.path.abspath(self.build_lib), "movmeta")
        os.makedirs(package, exist_ok=True)
        for name in made:
            shutil.copy2(os.path.join(laid_out, name), os.path.join(package, name))

    def get_outputs(self):
        return []  # what run() copies is in the package's folder: install takes it from there


def wheel_tag():
    """interpreter-abi-platform of this interpreter (cp311-cp311-linux_x86_64)."""
    name = {"cpython": "cp", "pypy": "pp"}.get(sys.implementation.name, sys.implementation.name)
    interpreter = f"{name}{sys.version_info[0]}{sys.version_info[1]}"
    if name == "cp":
        abi = interpreter + getattr(sys, "abiflags", "")
    else:
        abi = re.sub(r"[-.]", "_", sysconfig.get_config_var("SOABI") or "none")
    return f"{interpreter}-{abi}-{re.sub(r'[-.]', '_', sysconfig.get_platform())}"


class PlainWheel(Command):
    """bdist_wheel where neither setuptools (before 70.1) nor an installed
    wheel package has one: the built package, its metadata (egg2dist, which
    setuptools' dist_info calls too), WHEEL and RECORD, zipped."""

    description = "a wheel of the built package for this interpreter and platform"
    user_options = [("dist-dir=", "d", "where the wheel goes"), ("bdist-dir=", "b", "unused")]

    def initialize_options(self):
        self.dist_dir = None
        self.bdist_dir = None

    def finalize_options(self):
        self.dist_dir = self.dist_dir or "dist"

    @staticmethod
    def egg2dist(egg_info, dist_info):
        """The .dist-info of an .egg-info: METADATA from PKG-INFO, with the
        extras of requires.txt when PKG-INFO lacks them."""
        os.makedirs(dist_info, exist_ok=True)
        with open(os.path.join(egg_info, "PKG-INFO"), encoding="utf-8") as f:
            metadata = f.read()
        head, _, body = metadata.partition("\n\n")
        requires = os.path.join(egg_info, "requires.txt")
        if "Requires-Dist:" not in head and os.path.exists(requires):
            lines, extra = [], None
            with open(requires, encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if line.startswith("[") and line.endswith("]"):
                        extra = line[1:-1]
                        if f"Provides-Extra: {extra}" not in head:
                            lines.append(f"Provides-Extra: {extra}")
                    elif line:
                        lines.append(f'Requires-Dist: {line}; extra == "{extra}"' if extra else f"Requires-Dist: {line}")
            head = "\n".join([head.rstrip("\n")] + lines)
        with open(os.path.join(dist_info, "METADATA"), "w", encoding="utf-8") as f:
            f.write(head.rstrip("\n") + "\n\n" + body if body else head.rstrip("\n") + "\n")
        top = os.path.join(egg_info, "top_level.txt")
        if os.path.exists(top):
            shutil.copyfile(top, os.path.join(dist_info, "top_level.txt"))

    def run(self):
        self.run_command("build")
        build_lib = self.get_finalized_command("build").build_lib
        self.run_command("egg_info")
        egg_info = self.get_finalized_command("egg_info").egg_info
        name, version, tag = "movmeta", self.distribution.get_version(), wheel_tag()
        dist_info = f"{name}-{version}.dist-info"
        staging = os.path.join(self.get_finalized_command("build").build_base, "wheel")
        shutil.rmtree(staging, ignore_errors=True)
        shutil.copytree(build_lib, staging)
        self.egg2dist(egg_info, os.path.join(staging, dist_info))
        for licence in getattr(self.distribution.metadata, "license_files", None) or ():
            shutil.copyfile(licence, os.path.join(staging, dist_info, os.path.basename(licence)))
        with open(os.path.join(staging, dist_info, "WHEEL"), "w", encoding="utf-8") as f:
            f.write(f"Wheel-Version: 1.0\nGenerator: movmeta setup.py\nRoot-Is-Purelib: false\nTag: {tag}\n")
        files = []
        for folder, dirs, names in os.walk(staging):
            dirs.sort()
            files += [os.path.relpath(os.path.join(folder, n), staging).replace(os.sep, "/") for n in sorted(names)
                      if not n.endswith(".pyc")]
        record = io.StringIO()
        writer = csv.writer(record, lineterminator="\n")
        for path in files:
            with open(os.path.join(staging, path), "rb") as f:
                data = f.read()
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
            writer.writerow((path, f"sha256={digest}", len(data)))
        writer.writerow((f"{dist_info}/RECORD", "", ""))
        os.makedirs(self.dist_dir, exist_ok=True)
        wheel = os.path.join(self.dist_dir, f"{name}-{version}-{tag}.whl")
        with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as z:
            for path in files:
                z.write(os.path.join(staging, path), path)
            z.writestr(f"{dist_info}/RECORD", record.getvalue())
        print(f"movmeta: wrote {wheel}")


def bdist_wheel_command():
    try:
        from setuptools.command.bdist_wheel import bdist_wheel  # setuptools 70.1 and later
        return bdist_wheel
    except ImportError:
        pass
    try:
        from wheel.bdist_wheel import bdist_wheel
        return bdist_wheel
    except ImportError:
        return PlainWheel


setup(
    name="movmeta",
    version=project_version(),
    description="The metadata of QuickTime, MPEG-4 and MPEG-7 files, through the movmeta filter",
    license_files=["LICENSE"],
    python_requires=">=3.9",
    extras_require={"dask": ["dask", "distributed", "pandas"]},
    package_dir={"": "python"},
    packages=["movmeta"],
    package_data={"movmeta": ["py.typed"]},
    # The package's native parts: CMakeBuild builds them all; the entry
    # makes the distribution one of this platform.
    ext_modules=[Extension("movmeta._nodes", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "bdist_wheel": bdist_wheel_command()},
    zip_safe=False,
)
