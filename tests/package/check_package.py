#!/usr/bin/env python3
"""Checks of the package of a build, one group per run, in a folder of the
test's own (--work):

  make          builds the package with CPack and unpacks a copy of it
  contents      its files are those docs/packages.md lists for it, its
                checksum file passes `sha256sum -c`, its licence and notices
                are the tree's, the notices name every file of its bin/,
                its headers' comments name nothing it lacks,
                its README names only files that ship (its commands apart,
                which name what they make and which the readme check runs),
                its pages name nothing of the source tree and link only to what
                ships, the guide links both minimal hosts with the commands
                that build them, and its plug-in files are, byte for byte,
                the ones the other tests ran (--built)
  binaries      the shipped programs and plug-in files are stripped, the
                debug files apart, which keep their debug information in
                place, and each plug-in file exports Plugin_Initialize alone
  host          a host compiled with only the unpacked include folder loads
                each packaged plug-in file and draws a frame; the guide's
                minimal host of the package's system, built from the package
                with the guide's command, draws and finds its pixels (on
                Windows with either plug-in file under the release's name)
  snippet       the repository README's loading code compiles against the
                package's headers with -Wall -Wextra (Windows only)
  demo          the packaged demo states the project's version and runs
                from the unpacked folder with the plug-in beside it
  msvc-headers  the packaged headers compile for the Microsoft C++ ABI and
                put every operation in the slot of its number there
  readme        every command of the package's README runs as written, in
                order, from the folder the README says (its own), in a fresh
                copy of the unpacked package (below)
  symbols       the symbols package made beside the package, of its name
                with "-symbols", passes its checksum and holds the .debug
                file of every file in the package's bin/ with the crash
                script and its README; each shipped file's debug link names
                its .debug file with that file's checksum (natively the two
                share the build id too), each .debug file carries the
                lines of the file's own sources, and the crash script run from
                the unpacked symbols alone names each plug-in file's export

The commands of a README are the lines of its code blocks marked for the
package's shell (--commands): ```sh natively, run by sh, and ```bat on
Windows, run by `wine cmd /c` as a command prompt runs them; blank lines and
comments (# in sh, rem or :: in bat) apart. Blocks marked otherwise (```text,
```cpp) are shown, not run; a block marked with nothing is a fault of the
page, since nobody could tell whether it is to be run.

Wine programs run through --runner (tests/wine/run_under_wine.sh and wine).
Prints one line per check and a closing line "N passed, N failed"; the exit
code is non-zero on any failure.
"""

import argparse
import filecmp
import zlib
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
sys.path.insert(0, os.path.join(HERE, "..", "plugin_files"))
from check_plugin_files import (check_slots_of, exported_names,  # noqa: E402
                                microsoft_layout_dump, operations_from_list, run_check,
                                section_names)

# Far longer than any program of these checks needs; one still running is stuck.
PROGRAM_TIMEOUT_SECONDS = 240
# Far longer than any command of a README takes (the slowest, a demo of 60
# frames under Wine, takes seconds); one still running is stuck.
README_COMMAND_TIMEOUT_SECONDS = 120

# The section of docs/packages.md that lists the packages' files, and the
# value of its last column that puts a file in both packages.
FILE_LIST_SECTION = "## Packages"
IN_BOTH = "both"

HOST_SOURCE = os.path.join(HERE, "header_only_host.cpp")
GUIDE = "docs/host-guide.md"
WINDOWS_HOST = "docs/minimal_host.cpp"
NATIVE_HOST = "docs/minimal_host_x11.cpp"
# The guide's command for the native minimal host, run in the unpacked
# folder (the checks add -Werror to its warnings).
NATIVE_HOST_COMMAND = ["g++", "-std=c++17", "-I", "include", NATIVE_HOST, "-o", "minimal_host",
                       "-ldl", "-lX11"]
# The guide's command for the Windows minimal host; the checks build it with
# this build's compiler into a folder of their own.
WINDOWS_HOST_COMMAND = ["i686-w64-mingw32-g++", "-std=c++17", "-I", "include", WINDOWS_HOST,
                        "-o", "bin/minimal_host.exe", "-static", "-lgdi32"]
WARNINGS = ["-Wall", "-Wextra", "-Werror"]

# Files that ship as they are in the source tree, with a phrase each must
# hold.
LEGAL_FILES = {
    "LICENSE.txt": "Permission is granted to anyone to use this software for any purpose",
    "THIRD_PARTY_NOTICES.txt": "stb_image",
}
# Folders of the source tree, which no package holds.
SOURCE_TREE = re.compile(r"\b(?:scripts|tests|src|build|bench|cmake)/")
# What else a page in a package may not speak of: the source tree's presets
# and its tests, by the names CTest and GoogleTest give them.
SOURCE_TREE_WORDS = re.compile(r"\b(?:native-asan|native-soil|presets?\b)"
                               r"|`(?:wine|files|demo|soak|bench|package)\.[\w.-]+`"
                               r"|`[A-Z]\w+Test\.[A-Z]\w*`")
# What a shipped header's comments may not speak of besides: the parts of
# the source tree a host developer does not get (its tests and test hosts,
# fuzzers, benchmarks, the soak, the reference host, the plug-in's own
# classes such as its forwarding base).
HEADER_TREE_WORDS = re.compile(r"\b(?:test hosts?|tests|fuzz\w*|benchmarks?|soak|reference host"
                               r"|forwarding base|presets?)\b", re.IGNORECASE)
# A file a comment names.
COMMENT_FILE = re.compile(r"\b[\w-]+\.(?:h|cpp|md|txt|so|orvop|exe|py|sh|cmake)\b")
# A link to another file of the package, anchors apart.
PAGE_LINK = re.compile(r"\]\(([^)#:\s]+)(?:#[^)]*)?\)")
# What a package README names as a file: a path, or a name with one of the
# shipped files' extensions. Names a reader makes (./minimal_host) are not
# in the package.
NAMED_PATH = re.compile(r"(?<![\w./-])(?!\./)[\w.+-]*(?:/[\w.+-]*)+")
NAMED_FILE = re.compile(r"(?<![\w./-])[\w-]+\.(?:md|cpp|h|txt|so|orvop|exe)(?![\w.])")
README_SNIPPET_SECTION = "## How a host loads it"
# A fenced code block of a page: its mark (the word after the fence) and its
# lines.
FENCED_BLOCK = re.compile(r"^```([^\n]*)\n(.*?)^```[ \t]*$", re.MULTILINE | re.DOTALL)
# What a package's README says of the folder its commands run from.
README_FOLDER_SENTENCE = "from the folder that holds this README"
# The comments of each shell a README's commands are written for.
COMMENT_LINE = {"sh": re.compile(r"^#"), "bat": re.compile(r"^(?:rem(?:\s|$)|::)", re.IGNORECASE)}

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


SYMBOLS_SUFFIX = "-symbols"
SYMBOLS_SCRIPT = "crash_address.py"
SYMBOLS_README = "README.md"
DEBUG_LINK = ".gnu_debuglink"
BUILD_ID = ".note.gnu.build-id"
EXPORT = "Plugin_Initialize"
# A source of each shipped file's own, which its line table must name: the
# static runtime's objects bring line tables of their own, which a file
# compiled without debug information still carries.
OWN_SOURCE = {
    "orvo_ogl": "plugin_entry.cpp",
    "orvo_ogl_d": "plugin_entry.cpp",
    "orvo_capture": "capture_plugin.cpp",
    "orvo_demo": "demo_main.cpp",
    "orvo_replay": "replay_main.cpp",
}


def is_archive(name):
    return name.endswith(".zip") or name.endswith(".tar.gz")


def archive_in(folder):
    """The package CPack made in `folder`; its symbols package lies beside it."""
    names = [name for name in os.listdir(folder)
             if is_archive(name) and not package_root(name).endswith(SYMBOLS_SUFFIX)]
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


def markdown_section(path, title):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    return text.partition(title + "\n")[2].split("\n## ")[0]


def listed_files(file_list, system):
    """The files the package table of docs/packages.md lists for `system`."""
    section = markdown_section(file_list, FILE_LIST_SECTION)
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
    in_list = listed_files(args.file_list, system)
    inside = sorted(name[len(root) + 1:] for name in packed if name.startswith(root + "/"))
    missing = sorted(set(in_list) - set(inside))
    unlisted = sorted(set(inside) - set(in_list))
    report.check(in_list and not outside and not missing and not unlisted,
                 f"{os.path.basename(archive)} holds {root}/ with the {len(in_list)} "
                 f"files docs/packages.md lists for {system}",
                 f"outside {outside}, missing {missing}, not listed {unlisted}")

    report.check(f"`{os.path.basename(archive)}`" in markdown_section(args.file_list,
                                                                      FILE_LIST_SECTION),
                 f"docs/packages.md names {os.path.basename(archive)}")

    status, output = run(["sha256sum", "-c", os.path.basename(archive) + ".sha256"], cwd=made)
    report.check(status == 0, f"{os.path.basename(archive)}.sha256 passes sha256sum -c",
                 output.strip())

    check_legal_files(report, args)
    check_notices_name(report, unpacked_root(args), inside)
    check_readme_names(report, inside, os.path.join(unpacked_root(args), "README.md"))

    check_pages(report, unpacked_root(args), inside)
    check_header_comments(report, unpacked_root(args), inside)
    with open(os.path.join(unpacked_root(args), GUIDE), encoding="utf-8") as text:
        guide = text.read()
    for host_source, command in ((WINDOWS_HOST, WINDOWS_HOST_COMMAND),
                                 (NATIVE_HOST, NATIVE_HOST_COMMAND)):
        link = f"]({os.path.basename(host_source)})"
        report.check(link in guide and " ".join(command) in guide,
                     f"{GUIDE} links {host_source} and shows the command that builds it")

    for built in args.built:
        packaged = os.path.join(unpacked_root(args), "bin", os.path.basename(built))
        report.check(os.path.isfile(packaged) and filecmp.cmp(built, packaged, shallow=False),
                     f"bin/{os.path.basename(built)} is the tested {built}")


def check_legal_files(report, args):
    for name, phrase in LEGAL_FILES.items():
        packaged = os.path.join(unpacked_root(args), name)
        tree = os.path.join(args.source, name)
        same = os.path.isfile(packaged) and filecmp.cmp(tree, packaged, shallow=False)
        with open(tree, encoding="utf-8") as text:
            holds = phrase in text.read()
        report.check(same and holds, f"{name} ships as the tree has it, with \"{phrase}\"")


def check_notices_name(report, root, inside):
    """The notices say, of every program and plug-in file the package has,
    what code is built into it."""
    with open(os.path.join(root, "THIRD_PARTY_NOTICES.txt"), encoding="utf-8") as text:
        notices = text.read()
    shipped = sorted(os.path.basename(name) for name in inside if name.startswith("bin/"))
    unnamed = [name for name in shipped
               if not re.search(r"(?<![\w.])" + re.escape(name) + r"(?!\w|\.\w)", notices)]
    report.check(shipped and not unnamed,
                 f"THIRD_PARTY_NOTICES.txt names each of the {len(shipped)} files of bin/",
                 f"it does not name {unnamed}")


def check_pages(report, root, inside):
    """Every page the package carries names nothing of the source tree, and
    every link of one to another file lands on a file of the package."""
    for page in (name for name in inside if name.endswith(".md")):
        with open(os.path.join(root, page), encoding="utf-8") as text:
            words = text.read()
        named = sorted(set(SOURCE_TREE.findall(words) + SOURCE_TREE_WORDS.findall(words)))
        report.check(not named, f"{page} names nothing of the source tree", f"it names {named}")
        folder = os.path.dirname(page)
        broken = sorted(target for target in PAGE_LINK.findall(words)
                        if os.path.normpath(os.path.join(folder, target)) not in inside)
        report.check(not broken, f"{page} links only to files of the package",
                     f"not in the package: {broken}")


def header_comments(source):
    """The text of a C++ source's comments, line and block ones."""
    return "\n".join(match.group(1) if match.group(1) is not None else match.group(2)
                     for match in re.finditer(r"//([^\n]*)|/\*(.*?)\*/", source, re.DOTALL))


def check_header_comments(report, root, inside):
    """What a host developer reads in the shipped headers names only what
    the package holds."""
    basenames = {os.path.basename(name) for name in inside}
    for header in (name for name in inside if name.startswith("include/")):
        with open(os.path.join(root, header), encoding="utf-8") as text:
            comments = " ".join(header_comments(text.read()).split())
        named = set(SOURCE_TREE.findall(comments)) | set(HEADER_TREE_WORDS.findall(comments))
        named |= {name for name in COMMENT_FILE.findall(comments) if name not in basenames}
        report.check(not named, f"the comments of {header} speak of nothing the package lacks",
                     f"they name {sorted(named)}")


def check_readme_names(report, inside, readme):
    """The package's README names no folder of the source tree, and every
    file or folder it names in code spans is in the package."""
    with open(readme, encoding="utf-8") as text:
        page = text.read()
    tree_words = sorted(set(SOURCE_TREE.findall(page)))
    # The commands of its code blocks name what they make too: the readme
    # check runs them.
    page = FENCED_BLOCK.sub("", page)
    report.check(not tree_words, "the package's README names nothing of the source tree",
                 f"it names {tree_words}")
    folders_inside = {os.path.dirname(name) for name in inside}
    folders_inside |= {folder.split("/")[0] for folder in folders_inside}
    basenames = {os.path.basename(name) for name in inside}
    missing = set()
    for span in re.findall(r"`([^`]+)`", page):
        for path in NAMED_PATH.findall(span):
            path = path.rstrip("/")
            if path not in inside and path not in folders_inside:
                missing.add(path)
        for name in NAMED_FILE.findall(span):
            if name not in basenames:
                missing.add(name)
    report.check(not missing, "every file the package's README names ships in it",
                 f"not in the package: {sorted(missing)}")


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
        check_windows_minimal_host(report, args, root)
    else:
        check_native_minimal_host(report, args, root)


def minimal_host_drew(status, output):
    return status == 0 and "Mode: " in output and "the quad shown" in output


def check_windows_minimal_host(report, args, root):
    """The guide's host loads orvo_ogl.orvop from beside itself; the debug
    file goes in its place under that name."""
    folder = os.path.join(args.work, "guide_host")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    program = os.path.join(folder, "minimal_host.exe")
    # The guide's command with this build's compiler, writing the program
    # into the folder where the plug-in files take turns beside it.
    command = [args.compiler, *WINDOWS_HOST_COMMAND[1:2], *WARNINGS, *WINDOWS_HOST_COMMAND[2:]]
    command[command.index("-o") + 1] = program
    must_run(command, cwd=root)
    for plugin in args.plugin:
        shutil.copy(os.path.join(root, "bin", plugin), os.path.join(folder, "orvo_ogl.orvop"))
        status, output = run([*runner(args), program], cwd=folder)
        report.check(minimal_host_drew(status, output),
                     f"the guide's {WINDOWS_HOST}, built from the package, shows its frames "
                     f"with bin/{plugin} as orvo_ogl.orvop", output.strip())


def check_native_minimal_host(report, args, root):
    """Built in the unpacked folder with the guide's command; run with the
    plug-in's path, then from beside the plug-in with none."""
    must_run(NATIVE_HOST_COMMAND[:2] + WARNINGS + NATIVE_HOST_COMMAND[2:], cwd=root)
    program = os.path.join(root, "minimal_host")
    status, output = run([program, "bin/orvo_ogl.so"], cwd=root)
    report.check(minimal_host_drew(status, output),
                 f"the guide's {NATIVE_HOST}, built from the package, shows its frames with "
                 f"bin/orvo_ogl.so", output.strip())
    beside = os.path.join(root, "bin", "minimal_host")
    shutil.move(program, beside)
    status, output = run([beside], cwd=args.work)
    report.check(minimal_host_drew(status, output),
                 f"{NATIVE_HOST} finds the orvo_ogl.so beside it", output.strip())
    status, output = run([beside, "no_such_plugin.so"], cwd=root)
    report.check(status != 0 and "minimal_host: " in output,
                 f"{NATIVE_HOST} fails with a message when the plug-in cannot be loaded",
                 output.strip())
    os.remove(beside)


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

    # Taken out of the package alone, it says where it looked for the
    # plug-in and, on Windows, what the loader's error means.
    alone = os.path.join(args.work, "demo_alone")
    shutil.rmtree(alone, ignore_errors=True)
    os.makedirs(alone)
    shutil.copy(demo, alone)
    status, output = run([*runner(args), os.path.join(".", args.demo), "--frames", "1",
                          "--assets", "assets"], cwd=alone)
    meaning = not runner(args) or re.search(r"Windows error 126: \w", output)
    report.check(status == 1 and "beside the demo" in output and "--plugin FILE" in output
                 and meaning,
                 f"{args.demo} alone says where it looked for the plug-in", output.strip())


def readme_commands(page, shell):
    """The commands of a README for `shell`, in the order they stand, and
    the number of its code blocks marked with nothing."""
    commands, unmarked = [], 0
    for mark, body in FENCED_BLOCK.findall(page):
        mark = mark.strip()
        if not mark:
            unmarked += 1
        if mark != shell:
            continue
        for line in body.splitlines():
            line = line.strip()
            if line and not COMMENT_LINE[shell].match(line):
                commands.append(line)
    return commands, unmarked


def readme_command_line(shell, command, args):
    """The program run for one command of the README, as its shell runs it."""
    if shell == "sh":
        return ["sh", "-c", command]
    # Through the command prompt, so that what runs is the line as a reader
    # types it, backslashes, quoting and all.
    return [*runner(args), "cmd", "/c", command]


def check_readme(report, args):
    """Each command of the package's README, in a fresh copy of the unpacked
    package, from its folder (the one that holds the README, as the README
    says), in order: a command that reads what an earlier one made (a
    capture file) finds it."""
    with open(os.path.join(unpacked_root(args), "README.md"), encoding="utf-8") as text:
        page = text.read()
    report.check(README_FOLDER_SENTENCE in " ".join(page.split()),
                 f"the package's README says its commands run \"{README_FOLDER_SENTENCE}\"")
    commands, unmarked = readme_commands(page, args.commands)
    report.check(not unmarked, "every code block of the package's README is marked",
                 f"{unmarked} blocks are marked with nothing")
    report.check(commands, f"the package's README has ```{args.commands} commands")

    copy = os.path.join(args.work, "readme_run")
    shutil.rmtree(copy, ignore_errors=True)
    folder = os.path.join(copy, package_root(archive_in(folders(args)[0])))
    shutil.copytree(unpacked_root(args), folder, symlinks=True)
    for command in commands:
        # Its two outputs in one, in the order it wrote them, as a reader
        # sees them.
        try:
            result = subprocess.run(readme_command_line(args.commands, command, args), cwd=folder,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, errors="replace",
                                    timeout=README_COMMAND_TIMEOUT_SECONDS)
            status, output = result.returncode, result.stdout.strip()
        except subprocess.TimeoutExpired:
            status, output = None, f"still running after {README_COMMAND_TIMEOUT_SECONDS} s"
        if status == 0:
            # What it printed, shortened, for the log of the run.
            print("\n".join("     | " + line for line in output.splitlines()[-4:]))
        report.check(status == 0, f"README command `{command}` runs in {os.path.basename(folder)}",
                     f"status {status}, output:\n{output}")


def symbol_table(objdump, path):
    """The entries of a file's symbol table; none when it is stripped."""
    table = must_run([objdump, "-t", path]).partition("SYMBOL TABLE:")[2]
    return [line for line in table.splitlines() if line.strip() and line.strip() != "no symbols"]


def native_exports(objdump, path):
    """The names a shared object defines in its dynamic symbol table."""
    names = []
    for line in must_run([objdump, "-T", path]).splitlines():
        fields = line.split()
        if len(fields) >= 7 and fields[1] == "g" and "*UND*" not in fields:
            names.append(fields[-1])
    return names


def check_binaries(report, args):
    bin_folder = os.path.join(unpacked_root(args), "bin")
    for name in args.stripped:
        path = os.path.join(bin_folder, name)
        debug = [section for section in section_names(args.objdump, path)
                 if section.startswith((".debug", ".zdebug"))]
        symbols = symbol_table(args.objdump, path)
        report.check(not debug and not symbols, f"bin/{name} is stripped",
                     f"debug sections {debug}, {len(symbols)} symbols")
    # The debug files keep theirs in place, for the debugger.
    for name in args.kept_debug:
        path = os.path.join(bin_folder, name)
        debug = [section for section in section_names(args.objdump, path)
                 if section in (".debug_info", ".debug_line")]
        report.check(len(debug) == 2, f"bin/{name} keeps its debug information",
                     f"its debug sections of functions and lines: {debug}")
    for name in args.plugin:
        path = os.path.join(bin_folder, name)
        if name.endswith(".so"):
            names = native_exports(args.objdump, path)
        else:
            names, addresses = exported_names(args.objdump, path)
            names = names if addresses == 1 else names + [f"{addresses} addresses"]
        report.check(names == ["Plugin_Initialize"], f"bin/{name} exports Plugin_Initialize alone",
                     f"it exports {names}")


def check_snippet(report, args):
    """The loading code of the repository's README, whole as it stands
    there, against the package's headers."""
    section = markdown_section(args.readme, README_SNIPPET_SECTION)
    snippet = section.partition("```cpp\n")[2].partition("```")[0]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "readme_snippet.cpp")
        with open(source, "w") as out:
            out.write(snippet)
        status, output = run([args.compiler, "-std=c++17", *WARNINGS, "-fsyntax-only",
                              "-I", os.path.join(unpacked_root(args), "include"), source])
    report.check(snippet and status == 0,
                 "the README's loading code compiles with -Wall -Wextra", output.strip())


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


def symbols_archive(args):
    made, _ = folders(args)
    package = archive_in(made)
    root = package_root(package)
    return os.path.join(made, root + SYMBOLS_SUFFIX + package[len(os.path.join(made, root)):])


def dumped_section(objdump, path, section):
    """The bytes of a section of a file, or None when it has none."""
    objcopy = re.sub(r"objdump$", "objcopy", objdump)
    with tempfile.TemporaryDirectory() as folder:
        dumped = os.path.join(folder, "section")
        status, _ = run([objcopy, "--dump-section", f"{section}={dumped}", path,
                         os.path.join(folder, "copy")])
        if status != 0 or not os.path.isfile(dumped):
            return None
        with open(dumped, "rb") as data:
            return data.read()


def debug_link(objdump, path):
    """(file name, CRC-32) of a file's debug link, or None."""
    data = dumped_section(objdump, path, DEBUG_LINK)
    if not data or b"\0" not in data or len(data) < 4:
        return None
    return data.split(b"\0")[0].decode(), int.from_bytes(data[-4:], "little")


def export_offset(objdump, path):
    """The offset of Plugin_Initialize into its file's image."""
    text = must_run([objdump, "-p", path] if path.endswith(".orvop") else [objdump, "-T", path])
    if path.endswith(".orvop"):
        match = re.search(r"^\s*\[\s*0\]\s+\+base\[\s*1\]\s+([0-9a-f]+)\s+Export RVA", text,
                          re.MULTILINE)
    else:
        match = re.search(r"^([0-9a-f]+)\s.*\s" + EXPORT + r"\s*$", text, re.MULTILINE)
    if not match:
        raise RuntimeError(f"{path}: no address of {EXPORT} found")
    return int(match.group(1), 16)


def check_symbols(report, args):
    archive = symbols_archive(args)
    name = os.path.basename(archive)
    if not report.check(os.path.isfile(archive), f"{name} is made beside the package"):
        return
    made, _ = folders(args)
    status, output = run(["sha256sum", "-c", name + ".sha256"], cwd=made)
    report.check(status == 0, f"{name}.sha256 passes sha256sum -c", output.strip())

    root = package_root(archive)
    unpacked = os.path.join(args.work, "symbols")
    shutil.rmtree(unpacked, ignore_errors=True)
    shutil.unpack_archive(archive, unpacked)
    symbols = os.path.join(unpacked, root)
    bin_folder = os.path.join(unpacked_root(args), "bin")
    shipped = sorted(os.listdir(bin_folder))
    wanted = sorted([f"{file}.debug" for file in shipped] + [SYMBOLS_SCRIPT, SYMBOLS_README])
    packed = sorted(entry[len(root) + 1:] for entry in archive_files(archive))
    report.check(packed == wanted and all(entry.startswith(root + "/")
                                          for entry in archive_files(archive)),
                 f"{name} holds {root}/ with the .debug file of each of the {len(shipped)} "
                 f"files of bin/, {SYMBOLS_SCRIPT} and {SYMBOLS_README}",
                 f"holds {packed}, wanted {wanted}")

    for file in shipped:
        path = os.path.join(bin_folder, file)
        kept = os.path.join(symbols, file + ".debug")
        if not os.path.isfile(kept):
            continue
        with open(kept, "rb") as data:
            checksum = zlib.crc32(data.read())
        link = debug_link(args.objdump, path)
        report.check(link == (file + ".debug", checksum),
                     f"bin/{file} links {file}.debug of the symbols by name and checksum",
                     f"its link: {link}, the file's checksum {checksum:#010x}")
        if not file.endswith((".orvop", ".exe")):
            build_id = dumped_section(args.objdump, path, BUILD_ID)
            report.check(build_id and build_id == dumped_section(args.objdump, kept, BUILD_ID),
                         f"bin/{file} and {file}.debug share the build id")
        # The files of its line table: its symbol table names sources too.
        lines = must_run([args.objdump, "--dwarf=rawline", kept])
        source = OWN_SOURCE.get(file.split(".")[0])
        report.check(source is not None and re.search(rf"\b{re.escape(source)}\b", lines),
                     f"{file}.debug carries the lines of {source}",
                     "its line table does not name it" if source else "no source known for it")

    for plugin in args.plugin:
        offset = export_offset(args.objdump, os.path.join(bin_folder, plugin))
        status, output = run([sys.executable, os.path.join(symbols, SYMBOLS_SCRIPT),
                              "--module", plugin, "--offset", f"{offset:#x}"], cwd=args.work)
        report.check(status == 0 and EXPORT in output and "plugin_entry.cpp:" in output,
                     f"the symbols' {SYMBOLS_SCRIPT} names {EXPORT} of bin/{plugin}",
                     output.strip())


CHECKS = {
    "make": check_make,
    "contents": check_contents,
    "host": check_host,
    "binaries": check_binaries,
    "snippet": check_snippet,
    "demo": check_demo,
    "msvc-headers": check_msvc_headers,
    "readme": check_readme,
    "symbols": check_symbols,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--work", required=True, help="the test's own folder")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--cpack-config", help="CPackConfig.cmake of the build")
    parser.add_argument("--readme", help="README.md of the source tree")
    parser.add_argument("--file-list", help="docs/packages.md of the source tree")
    parser.add_argument("--source", help="the source tree")
    parser.add_argument("--objdump", default="objdump", help="objdump for the package's system")
    parser.add_argument("--stripped", nargs="*", default=[],
                        help="the packaged files in bin/ that must be stripped")
    parser.add_argument("--system", help="the package's system: win32, linux-x86_64")
    parser.add_argument("--built", nargs="*", default=[], help="the plug-in files tested")
    parser.add_argument("--compiler", help="the C++ compiler a host is built with")
    parser.add_argument("--link", help="a host's link options, in one argument")
    parser.add_argument("--plugin", nargs="*", default=[], help="packaged plug-in file names")
    parser.add_argument("--demo", default="orvo_demo", help="the demo's file name")
    parser.add_argument("--runner", help="the command that runs a Windows program, in one argument")
    parser.add_argument("--project-version")
    parser.add_argument("--clang", default="clang")
    parser.add_argument("--commands", choices=sorted(COMMENT_LINE),
                        help="the shell of the README's commands: sh, bat")
    parser.add_argument("--kept-debug", nargs="*", default=[],
                        help="the packaged files in bin/ that keep their debug information")
    args = parser.parse_args()

    return run_check(CHECKS, args,
                     (subprocess.TimeoutExpired, tarfile.TarError, zipfile.BadZipFile))


if __name__ == "__main__":
    sys.exit(main())
