#!/usr/bin/env python3
"""Checks of the two Windows plug-in files as files, one group per run:

  format      both are 32-bit PE DLLs for the Intel 80386
  exports     the export table holds Plugin_Initialize and nothing else
  imports     they import only Windows system DLLs (the allow-lists below)
  stripped    the release file carries no symbols and no debug sections
  debug-info  the debug file carries DWARF debug information
  reports     only the debug file imports what its reports use
              (OutputDebugStringA, glGetError)
  slots       under the Microsoft C++ ABI every operation of ORVO,
              ORVO_Plugin and ORVO_OGL sits in the slot of its number
  version     the version resource, as Windows reads it, names the file and
              the project's version; the debug file says it is the debug build
  no-throw    no code of either file can throw a C++ exception into the
              engine: the plug-in's own objects of both builds refer to no
              entry of the C++ runtime that throws (operator new, the
              library's __throw_ helpers, __cxa_throw ...), and neither file
              holds the runtime's exception machinery at all (the debug
              file's symbols, the release file's link map)

Prints one line per check and a closing line "N passed, N failed"; the exit
code is non-zero on any failure.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

# What each system DLL is imported for. A host machine has all of them; it
# has no compiler runtime (libstdc++, libgcc, libssp) and no debugging C
# runtime, which the static link keeps out.
SYSTEM_DLLS = {
    "KERNEL32.DLL": "runtime start-up, heap, DisableThreadLibraryCalls",
    "MSVCRT.DLL": "the C runtime: malloc, free, vsnprintf, memcpy",
    "USER32.DLL": "GetDC on the host's window",
    "GDI32.DLL": "ChoosePixelFormat, SetPixelFormat, SwapBuffers",
    "OPENGL32.DLL": "OpenGL 1.1 and wglCreateContext, wglMakeCurrent",
}
# The stack protector seeds its canary with CryptGenRandom.
DEBUG_ONLY_DLLS = {"ADVAPI32.DLL": "the stack protector's random canary"}

# What the debug file's reports of wrong calls and OpenGL errors import;
# the release file has no reports, so none of it.
# What the debug file's reports and its assert calls import, and the
# release file does not.
REPORT_IMPORTS = [("KERNEL32.DLL", "OutputDebugStringA"), ("OPENGL32.DLL", "glGetError"),
                  ("MSVCRT.DLL", "_assert")]

EXPORT_NAME = "Plugin_Initialize"

# The operations the renderer answers itself, and its own operation after
# the interface's last.
RENDERER_OPERATIONS = [0, 1] + list(range(83, 93)) + list(range(94, 106))
RENDERER_OWN_OPERATION = (108, "Op_108")

# The MinGW headers pick their compiler support by the GNU macros and their
# CPU by __i386__, which the Microsoft target does not define. The layout
# depends only on the classes' virtual functions, not on these headers.
MINGW_HEADER_DEFINES = ["-D__GNUC__=12", "-D__GNUC_MINOR__=2", "-D__i386__", "-D_X86_"]

# A virtual call makes clang lay out the tables of ORVO_OGL and its bases.
LAYOUT_PROBE = """#include "renderer/orvo_ogl.h"
OrvoWord CallOwnOperation(ORVO_OGL* renderer) { return renderer->Op_108(0); }
"""


# Entries of the C++ runtime through which an exception is thrown, caught
# or unwound, as their symbols are named on 32-bit Windows (one underscore
# more than the C++ name). Placement new (_ZnwjPv) throws nothing and is
# allowed: the renderer object is built with it in the C runtime's memory.
THROWING_SYMBOLS = re.compile(
    r"^_?(_Zn[wa]j(?!Pv$)\w*"              # operator new and new[], nothrow ones too
    r"|__cxa_(throw|rethrow|allocate_exception|begin_catch|end_catch|call_unexpected)"
    r"|_Unwind_(RaiseException|Resume\w*|ForcedUnwind)"
    r"|__gxx_personality\w*"
    r"|_ZSt\d+__throw_\w+)$")              # std::__throw_bad_alloc and the like


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {what}")
        else:
            self.failed += 1
            print(f"FAIL {what}" + (f": {detail}" if detail else ""))
        return ok

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 and self.passed > 0 else 1


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def operations_from_list(header):
    """The (number, name) of every operation, in the order of the list."""
    with open(header) as source:
        text = source.read()
    entries = re.findall(r"\b(?:OP|LOG|SET|GET)\((\d+),\s*[^,]+?,\s*(\w+)", text)
    return [(int(number), name) for number, name in entries]


def exported_names(objdump, path):
    """The names of the export name table and the number of exported addresses."""
    text = run([objdump, "-p", path])
    names_part = text.partition("[Ordinal/Name Pointer] Table")[2].split("\n\n")[0]
    addresses_part = text.partition("Export Address Table -- Ordinal Base")[2].split("\n\n")[0]
    names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", names_part, re.MULTILINE)
    addresses = re.findall(r"^\s*\[\s*\d+\]\s+\+base", addresses_part, re.MULTILINE)
    return names, len(addresses)


def imported_dlls(objdump, path):
    return re.findall(r"DLL Name:\s*(\S+)", run([objdump, "-p", path]))


def imported_functions(objdump, path):
    """(DLL in capitals, function) of every function imported by name."""
    imports = set()
    dll = None
    for line in run([objdump, "-p", path]).splitlines():
        name = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if name:
            dll = name.group(1).upper()
            continue
        function = re.match(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)\s*$", line)
        if dll and function:
            imports.add((dll, function.group(1)))
    return imports


def section_names(objdump, path):
    return re.findall(r"^\s*\d+\s+(\S+)\s+[0-9a-f]{8}", run([objdump, "-h", path]),
                      re.MULTILINE)


def check_format(report, args):
    for path in (args.release, args.debug):
        description = run([args.file, "-b", path])
        report.check("PE32 executable (DLL)" in description and "Intel 80386" in description,
                     f"{os.path.basename(path)} is a PE32 DLL for the Intel 80386",
                     description.strip())


def check_exports(report, args):
    for path in (args.release, args.debug):
        names, addresses = exported_names(args.objdump, path)
        report.check(names == [EXPORT_NAME] and addresses == 1,
                     f"{os.path.basename(path)} exports only {EXPORT_NAME}",
                     f"names {names}, {addresses} exported address(es)")


def check_imports(report, args):
    for path, allowed in ((args.release, SYSTEM_DLLS),
                          (args.debug, {**SYSTEM_DLLS, **DEBUG_ONLY_DLLS})):
        dlls = imported_dlls(args.objdump, path)
        others = [dll for dll in dlls if dll.upper() not in allowed]
        report.check(dlls and not others,
                     f"{os.path.basename(path)} imports only system DLLs ({', '.join(dlls)})",
                     f"not allowed: {', '.join(others) or 'no imports found'}")


def check_reports(report, args):
    debug = imported_functions(args.objdump, args.debug)
    missing = [f"{dll}!{name}" for dll, name in REPORT_IMPORTS if (dll, name) not in debug]
    report.check(not missing, f"{os.path.basename(args.debug)} imports what its reports use",
                 f"missing: {', '.join(missing)}")
    release = imported_functions(args.objdump, args.release)
    present = [f"{dll}!{name}" for dll, name in REPORT_IMPORTS if (dll, name) in release]
    report.check(not present and release,
                 f"{os.path.basename(args.release)} imports nothing of the reports",
                 f"imports {', '.join(present)}" if present else "no imports found")


def check_stripped(report, args):
    debug_sections = [s for s in section_names(args.objdump, args.release)
                      if s.startswith(".debug")]
    symbols = run([args.objdump, "-t", args.release])
    report.check(not debug_sections and "no symbols" in symbols,
                 f"{os.path.basename(args.release)} is stripped",
                 f"debug sections {debug_sections}" if debug_sections else "it has symbols")


def check_debug_info(report, args):
    sections = section_names(args.objdump, args.debug)
    report.check(".debug_info" in sections and ".debug_line" in sections,
                 f"{os.path.basename(args.debug)} carries debug information",
                 f"sections {sections}")


def vftable_indices(dump, class_name):
    """slot -> (class, operation) from clang's "VFTable indices" of a class."""
    header = f"VFTable indices for '{class_name}'"
    if header not in dump:
        return None
    body = dump.partition(header)[2].partition("\n")[2].split("\n\n")[0]
    slots = {}
    for line in body.splitlines():
        match = re.match(r"^\s*(\d+) \| .*?\b(\w+)::(~?\w+)\(", line)
        if match:
            slots[int(match.group(1))] = (match.group(2), match.group(3))
    return slots


def microsoft_layout_dump(clang, probe_source, system_folders=(), include_folders=()):
    """clang's dump of the virtual tables of `probe_source` under the
    Microsoft C++ ABI of 32-bit Windows."""
    resource_dir = run([clang, "-print-resource-dir"]).strip()
    with tempfile.TemporaryDirectory() as folder:
        probe = os.path.join(folder, "layout_probe.cpp")
        with open(probe, "w") as out:
            out.write(probe_source)
        systems = [flag for path in system_folders for flag in ("-internal-isystem", path)]
        includes = [flag for path in include_folders for flag in ("-I", path)]
        return run([clang, "-cc1", "-triple", "i686-pc-windows-msvc", "-std=c++17",
                    "-fms-extensions", "-fms-compatibility", "-fdump-vtable-layouts",
                    *MINGW_HEADER_DEFINES,
                    "-internal-isystem", os.path.join(resource_dir, "include"), *systems,
                    *includes, "-x", "c++", "-emit-llvm", "-o", os.devnull, probe])


def check_slots_of(report, dump, class_name, expected):
    slots = vftable_indices(dump, class_name)
    if not report.check(slots is not None, f"clang lays out {class_name}"):
        return
    wrong = [f"slot {number}: {slots.get(number, ('', 'nothing'))[1]} instead of {name}"
             for number, name in expected
             if slots.get(number) != (class_name, name)]
    extra = sorted(set(slots) - {number for number, _ in expected})
    wrong += [f"slot {number}: unexpected {slots[number][1]}" for number in extra]
    report.check(not wrong,
                 f"{class_name}: the {len(expected)} operations it declares sit in the slots "
                 f"of their numbers", "; ".join(wrong[:10]))


def check_slots(report, args):
    operations = operations_from_list(os.path.join(args.plugin_source, "frame",
                                                   "orvo_operations.h"))
    report.check([number for number, _ in operations] == list(range(108)),
                 "the operation list numbers 0 to 107 in order")
    dump = microsoft_layout_dump(args.clang, LAYOUT_PROBE, [args.windows_include],
                                 [args.plugin_source])
    names = dict(operations)
    check_slots_of(report, dump, "ORVO", operations)
    check_slots_of(report, dump, "ORVO_Plugin", operations)
    renderer = [(number, names[number]) for number in RENDERER_OPERATIONS]
    check_slots_of(report, dump, "ORVO_OGL", renderer + [RENDERER_OWN_OPERATION])


# PE resource type of version information, and the file flag of a debug build.
RT_VERSION = 16
VS_FF_DEBUG = 0x1
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
RESOURCE_DIRECTORY_INDEX = 2
SUBDIRECTORY_BIT = 0x80000000


class PeImage:
    """The sections of a PE file, enough to follow relative addresses."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise RuntimeError("no PE signature")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise RuntimeError("not a PE32 optional header")
        directories = optional + 96
        self.resource_rva = struct.unpack_from("<I", data,
                                               directories + 8 * RESOURCE_DIRECTORY_INDEX)[0]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<8xIIII", data, table + 40 * i)
                         for i in range(sections)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise RuntimeError(f"address {rva:#x} is in no section")

    def resource(self, path):
        """The bytes of the resource of `path`, (type, name), in its first
        language; a name of None takes the type's first resource."""
        if not self.resource_rva:
            raise RuntimeError("no resource directory")
        base = self.offset(self.resource_rva)
        entry_offset = 0
        for wanted in path:
            named, numbered = struct.unpack_from("<12xHH", self.data, base + entry_offset)
            entries = [struct.unpack_from("<II", self.data, base + entry_offset + 16 + 8 * i)
                       for i in range(named + numbered)]
            matches = [target for name, target in entries if wanted is None or name == wanted]
            if not matches or not matches[0] & SUBDIRECTORY_BIT:
                raise RuntimeError(f"no resource directory {wanted}")
            entry_offset = matches[0] & ~SUBDIRECTORY_BIT
        named, numbered = struct.unpack_from("<12xHH", self.data, base + entry_offset)
        data_entry = struct.unpack_from("<II", self.data, base + entry_offset + 16)[1]
        if not named + numbered or data_entry & SUBDIRECTORY_BIT:
            raise RuntimeError("no resource data")
        rva, size = struct.unpack_from("<II", self.data, base + data_entry)
        start = self.offset(rva)
        return self.data[start:start + size]


def version_blocks(data, offset=0):
    """One block of a VS_VERSIONINFO tree: (key, value, children), the value
    as text for text blocks and as bytes otherwise."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_start:value_start + value_bytes]
    if kind == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    children = []
    child = (value_start + value_bytes + 3) & ~3
    while child < end:
        block = version_blocks(data, child)
        children.append(block)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, children


def read_version_resource(path):
    """The fixed file information and the strings of a file's version resource."""
    with open(path, "rb") as source:
        image = PeImage(source.read())
    key, fixed, children = version_blocks(image.resource((RT_VERSION, None)))
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise RuntimeError(f"no VS_VERSION_INFO block (found {key!r})")
    words = struct.unpack_from("<13I", fixed)
    if words[0] != VS_FIXEDFILEINFO_SIGNATURE:
        raise RuntimeError("VS_FIXEDFILEINFO has the wrong signature")

    def version(most, least):
        return (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)

    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, entries in tables:
                strings.update({name: value for name, value, _ in entries})
    return {"file": version(words[2], words[3]), "product": version(words[4], words[5]),
            "flags": words[7] & words[6], "strings": strings}


def check_version(report, args):
    numbers = tuple(int(part) for part in args.project_version.split(".")) + (0,)
    for path, debug in ((args.release, False), (args.debug, True)):
        name = os.path.basename(path)
        resource = read_version_resource(path)
        strings = resource["strings"]
        report.check(resource["file"] == numbers and resource["product"] == numbers,
                     f"{name}: file and product version {args.project_version}",
                     f"file {resource['file']}, product {resource['product']}")
        wrong = {key: strings.get(key) for key, wanted in (
                     ("FileVersion", args.project_version),
                     ("ProductVersion", args.project_version),
                     ("OriginalFilename", name)) if strings.get(key) != wanted}
        wrong.update({key: None for key in ("ProductName", "FileDescription")
                      if not strings.get(key)})
        report.check(not wrong, f"{name}: the version strings name the file and the version",
                     f"wrong or missing: {wrong}")
        description = strings.get("FileDescription", "")
        says_debug = "debug" in description.lower()
        report.check(says_debug == debug and bool(resource["flags"] & VS_FF_DEBUG) == debug,
                     f"{name}: " + ("says it is the debug build" if debug
                                    else "does not say it is a debug build"),
                     f"description {description!r}, flags {resource['flags']:#x}")


def object_symbols(objdump, path):
    """(undefined, defined) symbol names of an object or an image."""
    undefined, defined = set(), set()
    for line in run([objdump, "-t", path]).splitlines():
        match = re.match(r"^\[\s*\d+\]\(sec\s+(-?\d+)\).*\s(\S+)$", line)
        if not match:
            continue
        (undefined if match.group(1) == "0" else defined).add(match.group(2))
    return undefined, defined


def throwing(names):
    return sorted(name for name in names if THROWING_SYMBOLS.match(name))


def linked_symbols_of_map(path):
    """The symbol names a GNU ld link map lists as placed in the image."""
    names = set()
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            match = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)\s*$", line)
            if match:
                names.add(match.group(1))
    return names


def check_no_throw(report, args):
    for name, objects in (("orvo_ogl.orvop", args.release_objects),
                          ("orvo_ogl_d.orvop", args.debug_objects)):
        with open(objects) as listing:
            paths = [line.strip() for line in listing if line.strip().endswith(".obj")]
        calls = {}
        for path in paths:
            found = throwing(object_symbols(args.objdump, path)[0])
            if found:
                calls[os.path.basename(path)] = found
        report.check(paths and not calls,
                     f"{name}: none of its {len(paths)} objects refers to a throwing entry",
                     "; ".join(f"{obj}: {', '.join(found)}" for obj, found in calls.items())
                     or "no objects listed")
    linked = throwing(object_symbols(args.objdump, args.debug)[1])
    report.check(not linked, f"{os.path.basename(args.debug)} holds no exception machinery",
                 ", ".join(linked))
    mapped = linked_symbols_of_map(args.release_map)
    linked = throwing(mapped)
    report.check(mapped and not linked,
                 f"{os.path.basename(args.release)} holds no exception machinery (its link map)",
                 ", ".join(linked) or "no symbols in the map")


def run_check(checks, args, errors=()):
    """Runs the group `args.check` of `checks`; a failure to run it (a tool
    that fails, a file that cannot be read or parsed, or one of `errors`)
    is one failed check. Gives the exit code."""
    report = Report()
    try:
        checks[args.check](report, args)
    except (RuntimeError, OSError, struct.error, UnicodeDecodeError, *errors) as error:
        report.check(False, args.check, str(error))
    return report.finish()


CHECKS = {
    "format": check_format,
    "exports": check_exports,
    "imports": check_imports,
    "reports": check_reports,
    "stripped": check_stripped,
    "debug-info": check_debug_info,
    "slots": check_slots,
    "version": check_version,
    "no-throw": check_no_throw,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--release", required=True, help="orvo_ogl.orvop")
    parser.add_argument("--debug", required=True, help="orvo_ogl_d.orvop")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    parser.add_argument("--file", default="file")
    parser.add_argument("--clang", default="clang")
    parser.add_argument("--plugin-source", help="src/orvo_ogl of the source tree")
    parser.add_argument("--windows-include", help="the MinGW Windows headers")
    parser.add_argument("--project-version", help="the version both files must carry")
    parser.add_argument("--release-objects", help="a file listing orvo_ogl.orvop's objects")
    parser.add_argument("--debug-objects", help="a file listing orvo_ogl_d.orvop's objects")
    parser.add_argument("--release-map", help="the link map of orvo_ogl.orvop")
    args = parser.parse_args()

    return run_check(CHECKS, args)


if __name__ == "__main__":
    sys.exit(main())
