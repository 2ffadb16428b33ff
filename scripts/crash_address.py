#!/usr/bin/env python3
"""Names the function, source file and line of a crash in a shipped file of
orvo_ogl, from the file's kept debug information (its <file>.debug of the
symbols package of the same release).

  crash_address.py [--symbols DIR] [REPORT]
      reads a crash report from REPORT (or standard input), as a player or a
      tester pastes it:
        - the Windows Event Log's "Application Error" text ("Faulting module
          name: orvo_ogl.orvop, ... Fault offset: 0x..."), or Windows Error
          Reporting's ("Fault Module Name", "Exception Offset");
        - Wine's crash output: winedbg's report ("Unhandled exception: ...
          in 32-bit code (0x...).", its backtrace and module list), the line
          "wine: Unhandled page fault ... at address ...", and the lines of
          WINEDEBUG=+seh (and +loaddll, whose load addresses it uses);
        - on Linux, a backtrace's "orvo_ogl.so(+0x...)" frames;
      and names every address in it that lies in a file of the symbols.
  crash_address.py [--symbols DIR] --module FILE --offset OFFSET
  crash_address.py [--symbols DIR] --module FILE --base BASE ADDRESS
      names one address, given as an offset into the module FILE (what the
      Event Log calls the fault offset) or as an address of the process with
      the address FILE was loaded at.

DIR holds the .debug files; by default the folder of this script, which is
where the symbols package has it. An address in a report that names no
module is placed by the load addresses the report lists (winedbg's module
list, +loaddll's lines), else taken as one in a file loaded at its
preferred address (where Wine loads the plug-in files unless that range is
taken). Addresses are named with
i686-w64-mingw32-addr2line for Windows files and addr2line for Linux
files (-f -i -C: functions inlined at the address are named too).

Exit code: 0 when at least one address was named, 1 when the addresses
found lie in no file of the symbols, 2 when the report holds no crash
address or the command line is wrong.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

DEBUG_SUFFIX = ".debug"
PE_TOOL = "i686-w64-mingw32-addr2line"
ELF_TOOL = "addr2line"
ELF_PAGE = 0x1000
PT_LOAD = 1
MANGLED_WITHOUT_UNDERSCORE = re.compile(r"^Z[NL]?\d*[A-Za-z_]")

HEX = r"(?:0x)?([0-9a-fA-F]+)"
# The Windows Event Log ("Faulting module name: F, ...", "Fault offset:
# 0x..."), Windows Error Reporting ("Fault Module Name", "Exception Offset").
EVENT_MODULE = re.compile(
    r"fault(?:ing)?\s*module(?!\s*path)(?:\s*name)?\s*[:=]?\s*\"?([^\s,\"<]+)", re.I)
EVENT_OFFSET = re.compile(r"(?:fault|exception)\s*offset\s*[:=]?\s*\"?" + HEX, re.I)
# winedbg: "=>0 0x6b7014b4 in orvo_ogl (+0x14b4) (0x0063fe88)", or with a
# function: "  1 0x6b7021a0 Name+0x10(...) [file:12] in orvo_ogl (0x0063fe88)".
BACKTRACE_FRAME = re.compile(
    r"^\s*(?:=>)?\s*(\d+)\s+0x([0-9a-fA-F]+)\s.*?\bin\s+([\w.+-]+)\s+(?:\(\+0x([0-9a-fA-F]+)\))?")
UNHANDLED = re.compile(r"Unhandled exception:.*\((?:0x)([0-9a-fA-F]+)\)")
UNHANDLED_WINE = re.compile(r"Unhandled .* at address\s+" + HEX)
SEH_EXCEPTION = re.compile(r":seh:dispatch_exception\s+code=\w+\s+flags=\w+\s+addr=" + HEX)
# winedbg's module list: "PE	6b700000-6b70c000	Export          orvo_ogl".
MODULE_ROW = re.compile(r"^\s*(?:PE|ELF)\s+([0-9a-fA-F]+)-\s*[0-9a-fA-F]+\s+.*?(\S+)\s*$")
LOADDLL = re.compile(r"Loaded L?\"([^\"]+)\" at " + HEX)
# glibc's backtrace_symbols: "bin/orvo_ogl.so(+0x1a2b3)" (a frame written
# "(Function+0x12)" is an offset into the function, not the file).
NATIVE_FRAME = re.compile(r"([\w.+-]+)\(\+0x([0-9a-fA-F]+)\)")


class KeptModule:
    """A .debug file: the shipped file's name, its format and the address
    range its sections are linked at."""

    def __init__(self, path):
        self.path = path
        self.name = os.path.basename(path)[:-len(DEBUG_SUFFIX)]
        self.stem = os.path.splitext(self.name)[0] if "." in self.name else self.name
        with open(path, "rb") as file:
            data = file.read()
        if data[:2] == b"MZ":
            self.format = "PE"
            self.base, self.size = pe_image_range(data)
        elif data[:4] == b"\x7fELF":
            self.format = "ELF"
            self.base, self.size = elf_image_range(data)
        else:
            raise ValueError(f"{path} is neither a PE nor an ELF file")

    def holds(self, address):
        return self.base <= address < self.base + self.size

    def answers_to(self, module):
        """Whether a report's name for a module (a path, a file name, or
        winedbg's name without the extension) names this file."""
        name = re.split(r"[\\/]", module)[-1].lower()
        return name in (self.name.lower(), self.stem.lower())


def pe_image_range(data):
    """The preferred image base and the image size from a PE header."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    optional = header + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x10B:
        base = struct.unpack_from("<I", data, optional + 28)[0]
    elif magic == 0x20B:
        base = struct.unpack_from("<Q", data, optional + 24)[0]
    else:
        raise ValueError(f"unknown PE optional header {magic:#x}")
    size = struct.unpack_from("<I", data, optional + 56)[0]
    return base, size


def elf_image_range(data):
    """The lowest page and the extent of an ELF file's loaded segments: 0
    for a shared object or a position-independent program."""
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        phoff, = struct.unpack_from(order + "Q", data, 0x20)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
    else:
        phoff, = struct.unpack_from(order + "I", data, 0x1C)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x2A)
    low, high = None, 0
    for index in range(phnum):
        entry = phoff + index * phentsize
        if wide:
            kind, _, _, vaddr, _, _, memsz = struct.unpack_from(order + "IIQQQQQ", data, entry)
        else:
            kind, _, vaddr, _, _, memsz = struct.unpack_from(order + "IIIIII", data, entry)
        if kind == PT_LOAD:
            low = vaddr if low is None else min(low, vaddr)
            high = max(high, vaddr + memsz)
    if low is None:
        raise ValueError("no loaded segment")
    low -= low % ELF_PAGE
    return low, high - low


def kept_modules(folder):
    """The .debug files of `folder`; one that cannot be read is skipped
    with a line saying why."""
    modules = []
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(DEBUG_SUFFIX):
            try:
                modules.append(KeptModule(os.path.join(folder, entry)))
            except (OSError, ValueError, IndexError, struct.error) as error:
                print(f"crash_address: {entry} skipped: {error}", file=sys.stderr)
    return modules


def report_text(data):
    """The text of a report's bytes: the Event Viewer saves its text as
    UTF-16, a terminal's paste is UTF-8; anything else passes as it can."""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        return data.decode("utf-16", errors="replace")
    if data[1:2] == b"\0" and data[3:4] == b"\0":
        return data.decode("utf-16-le", errors="replace")
    return data.decode("utf-8", errors="replace")


class Location:
    """One address of a report: an offset into a named module, or an
    address of the process, in a named module or in none. A backtrace's
    frames but the first are return addresses: the call is the instruction
    before."""

    def __init__(self, module=None, offset=None, address=None, returns=False):
        self.module = module
        self.offset = offset
        self.address = address
        self.returns = returns


def locations_in(report):
    """The crash addresses of a report, in the order they appear, and the
    load addresses of the modules it lists."""
    found = []
    loaded = {}
    modules = [match.group(1) for match in EVENT_MODULE.finditer(report)]
    offsets = [int(match.group(1), 16) for match in EVENT_OFFSET.finditer(report)]
    for module, offset in zip(modules, offsets):
        found.append(Location(module=module, offset=offset))
    for line in report.splitlines():
        frame = BACKTRACE_FRAME.match(line)
        row = MODULE_ROW.match(line)
        if frame:
            number, address, module, offset = frame.groups()
            found.append(Location(module=module, address=int(address, 16),
                                  offset=int(offset, 16) if offset else None,
                                  returns=number != "0"))
        elif row:
            loaded[row.group(2).lower()] = int(row.group(1), 16)
        for pattern in (UNHANDLED, UNHANDLED_WINE, SEH_EXCEPTION):
            match = pattern.search(line)
            if match:
                found.append(Location(address=int(match.group(1), 16)))
        load = LOADDLL.search(line)
        if load:
            loaded[re.split(r"[\\/]", load.group(1))[-1].lower()] = int(load.group(2), 16)
        for native in NATIVE_FRAME.finditer(line):
            found.append(Location(module=native.group(1), offset=int(native.group(2), 16),
                                  returns=True))
    return found, loaded


def loaded_base(module, loaded):
    for name, base in loaded.items():
        if module.answers_to(name):
            return base
    return None


def resolve(location, modules, loaded):
    """(kept module, address in its file, how the address was placed), or
    None when it lies in no kept module."""
    placed = placed_in(location, modules, loaded)
    if placed and not placed[0].holds(placed[1]):
        return None
    return placed


def placed_in(location, modules, loaded):
    """Where a location falls: by the module it names, at the offset given
    or from the module's load address; else in the module whose load
    address, or preferred address, range holds it."""
    if location.module:
        named = [module for module in modules if module.answers_to(location.module)]
        if not named:
            return None
        module = named[0]
        if location.offset is not None:
            return module, module.base + location.offset, "offset"
        base = loaded_base(module, loaded)
        if base is not None:
            return module, module.base + location.address - base, "loaded"
        return module, location.address, "preferred"
    for module in modules:
        base = loaded_base(module, loaded)
        if base is not None and base <= location.address < base + module.size:
            return module, module.base + location.address - base, "loaded"
    for module in modules:
        if module.holds(location.address):
            return module, location.address, "preferred"
    return None


def addr2line_tool(module, override):
    if override:
        return override
    return PE_TOOL if module.format == "PE" else ELF_TOOL


def name_address(module, address, tool):
    """[(function, file:line)] from the innermost inlined function out."""
    output = subprocess.run([tool, "-f", "-i", "-C", "-e", module.path, f"{address:#x}"],
                            capture_output=True, text=True, check=True).stdout
    lines = output.splitlines()
    frames = []
    # Each object that used an inline function of a header keeps its own
    # debug entry for the one copy linked: the same chain comes several times.
    for function, place in zip(lines[0::2], lines[1::2]):
        frame = (demangled(function, tool), source_path(place))
        if frame not in frames:
            frames.append(frame)
    return frames


def source_path(place):
    """The source file as the release's tree names it. The build names its
    sources from the top of the tree (./src/...) and its own folder from
    there too, and addr2line joins the two ("./build/win32/./src/..."): what
    follows the last "/./" is the file's place in the tree."""
    folder, separator, rest = place.rpartition("/./")
    return "./" + rest if separator and folder.startswith(".") else place


def demangled(function, tool):
    """The C++ name of `function`. The Windows addr2line takes the
    underscore of a C++ name for the one the 32-bit target puts in front of
    every symbol and cannot demangle what is left ("ZN8ORVO_OGL..."): put
    it back and ask c++filt, which leaves names as they are."""
    if not MANGLED_WITHOUT_UNDERSCORE.match(function):
        return function
    filt = re.sub(r"addr2line$", "c++filt", tool)
    if not shutil.which(filt):
        return function
    answer = subprocess.run([filt, "-n", "_" + function], capture_output=True, text=True)
    name = answer.stdout.strip()
    return name if answer.returncode == 0 and name and name != "_" + function else function


def describe(module, address, how, returns, frames):
    offset = address - module.base
    placed = {"offset": "", "loaded": "",
              "preferred": " (taken as loaded at its preferred address)"}[how]
    called = ", returned to from the call named" if returns else ""
    heading = f"{module.name}+{offset:#x}{placed}{called}:"
    if not frames or frames[0][0] == "??":
        return f"{heading} no function known at this address"
    text = [heading]
    for index, (function, place) in enumerate(frames):
        lead = "  " if index == 0 else "    inlined into "
        text.append(f"{lead}{function} at {place}")
    return "\n".join(text)


def parse_number(text):
    """A hexadecimal number, with or without 0x, as every report writes them."""
    return int(text, 16)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("report", nargs="?", help="a crash report; standard input without it, "
                        "or the address with --module and --base")
    parser.add_argument("--symbols", default=os.path.dirname(os.path.abspath(__file__)),
                        help="the folder of the .debug files (default: this script's)")
    parser.add_argument("--module", help="the shipped file the address lies in")
    parser.add_argument("--offset", help="the address as an offset into --module (hex)")
    parser.add_argument("--base", help="the address --module was loaded at (hex)")
    parser.add_argument("--addr2line", help="the addr2line program to use for every file")
    args = parser.parse_args()

    try:
        if args.module:
            if args.offset is not None and args.report is None:
                locations = [Location(module=args.module, offset=parse_number(args.offset))]
                loaded = {}
            elif args.base is not None and args.report is not None:
                locations = [Location(module=args.module, address=parse_number(args.report))]
                loaded = {args.module.lower(): parse_number(args.base)}
            else:
                parser.error("--module takes --offset OFFSET, or --base BASE and an ADDRESS")
        else:
            if args.offset is not None or args.base is not None:
                parser.error("--offset and --base need --module")
            if args.report:
                with open(args.report, "rb") as source:
                    report = report_text(source.read())
            else:
                report = report_text(sys.stdin.buffer.read())
            locations, loaded = locations_in(report)
    except ValueError as error:
        parser.error(f"not a hexadecimal number: {error}")
    except OSError as error:
        print(f"crash_address: {error}", file=sys.stderr)
        return 2

    if not locations:
        print("crash_address: no crash address found in the report (looked for the Event "
              "Log's fault offset, Wine's crash lines, a backtrace)", file=sys.stderr)
        return 2
    try:
        modules = kept_modules(args.symbols)
    except OSError as error:
        print(f"crash_address: {error}", file=sys.stderr)
        return 2
    if not modules:
        print(f"crash_address: no .debug file in {args.symbols}", file=sys.stderr)
        return 2

    named = set()
    answers = []
    for location in locations:
        resolved = resolve(location, modules, loaded)
        if not resolved or (resolved[0].path, resolved[1]) in named:
            continue
        module, address, how = resolved
        named.add((module.path, address))
        tool = addr2line_tool(module, args.addr2line)
        if not shutil.which(tool):
            print(f"crash_address: {tool} is not installed", file=sys.stderr)
            return 2
        try:
            frames = name_address(module, address - 1 if location.returns else address, tool)
        except subprocess.CalledProcessError as error:
            print(f"crash_address: {tool} failed on {module.path}: {error.stderr.strip()}",
                  file=sys.stderr)
            frames = []
        answers.append(describe(module, address, how, location.returns, frames))

    if not answers:
        names = ", ".join(module.name for module in modules)
        print(f"crash_address: none of the report's addresses lies in a file of the symbols "
              f"({names})", file=sys.stderr)
        return 1
    print("\n".join(answers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
