#!/usr/bin/env python3
"""Checks of the package of a build, one group per run, in a folder of the
test's own (--work):

  make          builds the package with CPack and unpacks a copy of it
  contents      its files are those the README lists for it, its checksum
                file passes `sha256sum -c`, the guide shows its minimal host
                as it is, and its plug-in files are, byte for byte, the ones
                the other tests ran (--built)
  host          a host compiled with only the unpacked include folder loads
                each packaged plug-in file and draws a frame (on Windows the
                guide's minimal host too)
  demo          the packaged demo states the project's version and runs
                from the unpacked folder with the plug-in beside it
  msvc-headers  the packaged headers compile for the Microsoft C++ ABI and
                put every operation in the slot of its number there

Wine programs run through --runner (tests/wine/run_under_wine.sh and wine).
Prints one line per check and a closing line "N passed, N failed"; the exit
code is non-zero on any failure.
"""

import argparse
import filecmp
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The file checks are imported from the source tree, which stays as it is.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "files"))
from check_plugin_files import (check_slots_of, microsoft_layout_dump,  # noqa: E402
                                operations_from_list, run_check)

# Far longer than any program of these checks needs; one still running is stuck.
PROGRAM_TIMEOUT_SECONDS = 240

# The section of the README that lists the packages' files, and the value of
# its last column that puts a file in both packages.
README_SECTION = "## Packages"
IN_BOTH = "both"

HOST_SOURCE = os.path.join(HERE, "header_only_host.cpp")
GUIDE = "docs/host-guide.md"
GUIDE_HOST = "docs/minimal_host.cpp"

# A call of the interface's last operation makes clang lay out ORVO.
MSVC_PROBE = """#include <orvo/orvo.h>
OrvoWord CallLastOperation(ORVO* engine) { return engine->Op_107(0); }
"""


def run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True,
                            timeout=PROGRAM_TIMEOUT_SECONDS)
    return result.returncode, result.stdout + result.stderr


def must_run(command, cwd=None):
    status, output = run(command, cwd)
    if status != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({status}):\n{output}")
    return output


def archive_in(folder):
    names = [name for name in os.listdir(folder)
             if name.endswith(".zip") or name.endswith(".tar.gz")]
    if len(names) != 1:
        raise RuntimeError(f"{folder} holds {names or 'no package'}, not one package")
    return os.path.join(folder, names[0])


def package_root(archive):
    """The folder the package unpacks into: its name without the extension."""
    name = os.path.basename(archive)
    return name[:-len(".zip")] if name.endswith(".zip") else name[:-len(".tar.gz")]


def archive_files(archive):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as package:
            return sorted(info.filename for info in package.infolist() if not info.is_dir())
    with tarfile.open(archive) as package:
        return sorted(member.name for member in package.getmembers() if member.isfile())


def folders(args):
    made = os.path.join(args.work, "made")
    return made, os.path.join(args.work, "unpacked")


def unpacked_root(args):
    made, unpacked = folders(args)
    return os.path.join(unpacked, package_root(archive_in(made)))


def check_make(report, args):
    made, unpacked = folders(args)
    for folder in (made, unpacked):
        shutil.rmtree(folder, ignore_errors=True)
    must_run([args.cpack, "--config", args.cpack_config, "-B", made])
    archive = archive_in(made)
    shutil.unpack_archive(archive, unpacked)
    report.check(os.path.isdir(unpacked_root(args)),
                 f"{os.path.basename(archive)} made and unpacked")


def readme_section(readme):
    with open(readme, encoding="utf-8") as source:
        text = source.read()
    return text.partition(README_SECTION + "\n")[2].split("\n## ")[0]


def readme_files(readme, system):
    """The files the README's package table lists for `system`."""
    section = readme_section(readme)
    files = []
    for row in re.findall(r"^\|\s*`([^`]+)`\s*\|.*\|\s*([\w-]+)\s*\|\s*$", section, re.MULTILINE):
        path, where = row
        if where in (IN_BOTH, system):
            files.append(path)
    return sorted(files)


def check_contents(report, args):
    made, _ = folders(args)
    archive = archive_in(made)
    root = package_root(archive)
    system = args.system
    packed = archive_files(archive)
    outside = [name for name in packed if not name.startswith(root + "/")]
    in_readme = readme_files(args.readme, system)
    inside = sorted(name[len(root) + 1:] for name in packed if name.startswith(root + "/"))
    missing = sorted(set(in_readme) - set(inside))
    unlisted = sorted(set(inside) - set(in_readme))
    report.check(in_readme and not outside and not missing and not unlisted,
                 f"{os.path.basename(archive)} holds {root}/ with the README's {len(in_readme)} "
                 f"files for {system}",
                 f"outside {outside}, missing {missing}, not in the README {unlisted}")

    report.check(f"`{os.path.basename(archive)}`" in readme_section(args.readme),
                 f"the README names {os.path.basename(archive)}")

    status, output = run(["sha256sum", "-c", os.path.basename(archive) + ".sha256"], cwd=made)
    report.check(status == 0, f"{os.path.basename(archive)}.sha256 passes sha256sum -c",
                 output.strip())

    guide = os.path.join(unpacked_root(args), GUIDE)
    with open(guide, encoding="utf-8") as text, \
            open(os.path.join(unpacked_root(args), GUIDE_HOST), encoding="utf-8") as host:
        report.check(f"```cpp\n{host.read()}```" in text.read(),
                     f"{GUIDE} shows {GUIDE_HOST} as it is")

    for built in args.built:
        packaged = os.path.join(unpacked_root(args), "bin", os.path.basename(built))
        report.check(os.path.isfile(packaged) and filecmp.cmp(built, packaged, shallow=False),
                     f"bin/{os.path.basename(built)} is the tested {built}")


def listed(value):
    """The words of a command or an option list given as one argument."""
    return shlex.split(value) if value else []


def runner(args):
    return listed(args.runner)


def check_host(report, args):
    root = unpacked_root(args)
    windows = bool(args.runner)
    binary = os.path.join(args.work, "header_only_host" + (".exe" if windows else ""))
    include = ["-I", os.path.join(root, "include")]
    must_run([args.compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", *include, HOST_SOURCE,
              "-o", binary, *listed(args.link)])
    bin_folder = os.path.join(root, "bin")
    for plugin in args.plugin:
        # Under Wine a name relative to the current folder works on any drive.
        path = plugin if windows else os.path.join(bin_folder, plugin)
        status, output = run([*runner(args), binary, path], cwd=bin_folder)
        report.check(status == 0, f"a host built from the package's headers draws a frame "
                                  f"with bin/{plugin}", output.strip())

    if windows:
        # The guide's host loads orvo_ogl.orvop from beside itself.
        folder = os.path.join(args.work, "guide_host")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        shutil.copy(os.path.join(bin_folder, "orvo_ogl.orvop"), folder)
        program = os.path.join(folder, "minimal_host.exe")
        must_run([args.compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", *include,
                  os.path.join(root, GUIDE_HOST), "-o", program, *listed(args.link)])
        status, output = run([*runner(args), program], cwd=folder)
        report.check(status == 0 and "Mode: " in output and "frames drawn" in output,
                     f"the guide's {GUIDE_HOST}, built from the package, draws its frames",
                     output.strip())


def check_demo(report, args):
    bin_folder = os.path.join(unpacked_root(args), "bin")
    demo = os.path.join(bin_folder, args.demo)
    status, output = run([*runner(args), demo, "--version"], cwd=bin_folder)
    report.check(status == 0 and output.strip() == f"orvo_demo {args.project_version}",
                 f"{args.demo} --version states {args.project_version}", output.strip())

    # Relative paths: Wine takes them as they are. No --plugin: the demo
    # finds the one beside it.
    folder = os.path.join(args.work, "demo_run")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    status, output = run([*runner(args), os.path.relpath(demo, folder), "--frames", "2",
                          "--screenshot", "screenshot.png", "--assets", "assets"], cwd=folder)
    report.check(status == 0 and os.path.isfile(os.path.join(folder, "screenshot.png")),
                 f"{args.demo} runs from the unpacked package with its plug-in beside it",
                 output.strip())


def check_msvc_headers(report, args):
    include = os.path.join(unpacked_root(args), "include")
    with tempfile.TemporaryDirectory() as folder:
        probe = os.path.join(folder, "msvc_probe.cpp")
        with open(probe, "w") as out:
            out.write(MSVC_PROBE)
        status, output = run([args.clang, "--target=i686-pc-windows-msvc", "-fsyntax-only",
                              "-std=c++17", "-Wall", "-Werror", "-I", include, probe])
    report.check(status == 0, "the packaged headers compile for i686-pc-windows-msvc",
                 output.strip())
    operations = operations_from_list(os.path.join(include, "orvo", "orvo_operations.h"))
    report.check([number for number, _ in operations] == list(range(108)),
                 "the packaged operation list numbers 0 to 107 in order")
    dump = microsoft_layout_dump(args.clang, MSVC_PROBE, include_folders=[include])
    check_slots_of(report, dump, "ORVO", operations)


CHECKS = {
    "make": check_make,
    "contents": check_contents,
    "host": check_host,
    "demo": check_demo,
    "msvc-headers": check_msvc_headers,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--work", required=True, help="the test's own folder")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--cpack-config", help="CPackConfig.cmake of the build")
    parser.add_argument("--readme", help="README.md of the source tree")
    parser.add_argument("--system", help="the package's system: win32, linux-x86_64")
    parser.add_argument("--built", nargs="*", default=[], help="the plug-in files tested")
    parser.add_argument("--compiler", help="the C++ compiler a host is built with")
    parser.add_argument("--link", help="a host's link options, in one argument")
    parser.add_argument("--plugin", nargs="*", default=[], help="packaged plug-in file names")
    parser.add_argument("--demo", default="orvo_demo", help="the demo's file name")
    parser.add_argument("--runner", help="the command that runs a Windows program, in one argument")
    parser.add_argument("--project-version")
    parser.add_argument("--clang", default="clang")
    args = parser.parse_args()

    return run_check(CHECKS, args,
                     (subprocess.TimeoutExpired, tarfile.TarError, zipfile.BadZipFile))


if __name__ == "__main__":
    sys.exit(main())
