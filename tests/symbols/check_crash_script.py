#!/usr/bin/env python3
"""Checks of the crash script (scripts/crash_address.py) on real crashes:

  wine    the planted copy of the release file (planted_fault.cpp) crashes
          in orvo_planted_crash_host under Wine, with winedbg's report and
          WINEDEBUG=+seh, once at its preferred address and once loaded
          elsewhere (with +loaddll); each way a user may paste that output
          (all of it, winedbg's report, one of Wine's lines, the +seh lines,
          the Windows Event Log's form of the same fault, an address with
          the module's load address) is given to the script alone, which
          must name the planted function at the planted line of
          planted_fault.cpp; the release file itself must not crash on the
          planted image
  native  addresses of the tested orvo_ogl.so, loaded into this process,
          given with its load address, as an offset and as a backtrace
          frame, name Plugin_Initialize at its line of plugin_entry.cpp

In either, a report with no crash address, or with one in no file of the
symbols, gets its refusal and its exit code. Prints one line per check and
a closing line "N passed, N failed"; the exit code is non-zero on any
failure.
"""

import argparse
import ctypes
import os
import re
import shutil
import subprocess
import sys

# Far longer than a crash and winedbg's report take; one still running is stuck.
PROGRAM_TIMEOUT_SECONDS = 240
PLANTED_FUNCTION = "ReadPlantedHeader"
PLANTED_LINE_MARK = "// the planted fault"
NATIVE_FUNCTION = "Plugin_Initialize"
HOST_NO_CRASH = 3
# winedbg asks in a window what to do with a crashed program, which no one
# answers under Xvfb: this makes it print its report and end the program.
NO_CRASH_DIALOG = ["reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                   "/t", "REG_DWORD", "/d", "0", "/f"]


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
            print(f"FAIL {what}" + (f":\n{detail}" if detail else ""))
        return ok

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 and self.passed > 0 else 1


def line_of(source, pattern):
    with open(source, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if re.search(pattern, line):
                return number
    raise RuntimeError(f"{source} has no line matching {pattern!r}")


def lines_to_closing_brace(source, first):
    """How many lines from `first` to the "}" that closes a function."""
    with open(source, encoding="utf-8") as text:
        lines = text.read().splitlines()[first - 1:]
    return next(index for index, line in enumerate(lines, 1) if line.startswith("}"))


def crash_script(args, arguments, report_text=None):
    result = subprocess.run([sys.executable, args.script, *arguments], input=report_text or "",
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout, result.stderr


def names_place(output, function, source, lines):
    """Whether the script's first address names `function` at one of the
    `lines` of `source`, as the innermost function there."""
    answer = output.splitlines()
    if len(answer) < 2:
        return False
    innermost = re.match(r"^\s+(.*) at (.*):(\d+)\s*$", answer[1])
    return bool(innermost) and function in innermost.group(1) \
        and os.path.basename(innermost.group(2)) == os.path.basename(source) \
        and int(innermost.group(3)) in lines


def check_rows(report, args, rows, function, source, lines):
    """Each row: (what, script arguments, report text). The script must
    name `function` at one of the `lines` of `source` first."""
    where = f"{os.path.basename(source)}:{lines[0]}" + (f"-{lines[-1]}" if len(lines) > 1 else "")
    for what, arguments, text in rows:
        status, output, errors = crash_script(args, arguments, text)
        report.check(status == 0 and names_place(output, function, source, lines),
                     f"{what}: names {function} at {where}",
                     f"exit {status}\n{output}{errors}\n--- given:\n{text or ''}")


def check_refusals(report, args, symbols, module, elsewhere):
    status, output, errors = crash_script(args, ["--symbols", os.path.join(symbols, "none")],
                                          elsewhere)
    report.check(status == 2 and "none" in errors and not output,
                 "a folder of symbols that is not there is refused with exit code 2",
                 f"exit {status}\n{output}{errors}")
    status, output, errors = crash_script(args, ["--symbols", symbols],
                                          "the game stopped responding\n")
    report.check(status == 2 and "no crash address" in errors and not output,
                 "a report with no crash address is refused with exit code 2",
                 f"exit {status}\n{output}{errors}")
    status, output, errors = crash_script(args, ["--symbols", symbols], elsewhere)
    report.check(status == 1 and "none of the report's addresses" in errors and not output,
                 "a crash outside the files of the symbols is said to be so, exit code 1",
                 f"exit {status}\n{output}{errors}")
    status, output, errors = crash_script(args, ["--symbols", symbols, "--module", module,
                                                 "--offset", "0x7fffffff"])
    report.check(status == 1 and not output,
                 f"an offset beyond the end of {module} is said to lie in no file of the symbols",
                 f"exit {status}\n{output}{errors}")
    status, output, errors = crash_script(args, ["--symbols", symbols, "--module", module,
                                                 "--offset", "not-hex"])
    report.check(status == 2 and "hexadecimal" in errors, "an offset that is no number is refused",
                 f"exit {status}\n{output}{errors}")


def run_wine(args, command, environment=None, cwd=None):
    env = dict(os.environ, **(environment or {}))
    result = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd,
                            timeout=PROGRAM_TIMEOUT_SECONDS, errors="replace")
    return result.returncode, result.stdout, result.stderr


def crash_planted_copy(report, args, what, host_options, debug_channels):
    """Runs the host on the planted copy; Wine's output, or None when the
    copy did not crash with winedbg's report."""
    command = [args.runner, args.wine, args.host, *host_options, args.plugin]
    status, output, errors = run_wine(args, command, {"WINEDEBUG": debug_channels},
                                      cwd=args.work)
    pasted = output + errors
    with open(os.path.join(args.work, f"crash_output{'_'.join(host_options)}.txt"), "w") as kept:
        kept.write(pasted)
    crashed = status not in (0, HOST_NO_CRASH) and "Unhandled exception" in pasted
    report.check(crashed, f"the planted copy {what} crashes under Wine with winedbg's report",
                 f"exit {status}\n{pasted}")
    return pasted if crashed else None


def event_log_text(offset):
    """The Event Log's "Application Error" event of a fault at `offset` in
    orvo_ogl.orvop, as the Event Viewer shows it."""
    return ("Faulting application name: orvo_planted_crash_host.exe, version: 0.0.0.0, "
            "time stamp: 0x00000000\n"
            "Faulting module name: orvo_ogl.orvop, version: 1.0.0.0, time stamp: 0x00000000\n"
            "Exception code: 0xc0000005\n"
            f"Fault offset: 0x{offset:08x}\n"
            "Faulting process id: 0x104\n"
            "Faulting module path: C:\\Games\\Example\\orvo_ogl.orvop\n")


def lines_with(text, pattern):
    return "".join(line for line in text.splitlines(keepends=True) if re.search(pattern, line))


def check_wine(report, args):
    line = line_of(args.source, re.escape(PLANTED_LINE_MARK))
    symbols = os.path.dirname(args.plugin)
    given = ["--symbols", symbols]
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    status, _, errors = run_wine(args, [args.wine, *NO_CRASH_DIALOG])
    if not report.check(status == 0, "winedbg set to report without its dialog", errors):
        return

    # The release file refuses the planted image: the fault is the copy's alone.
    status, output, errors = run_wine(args, [args.runner, args.wine, args.host, args.release],
                                      cwd=args.work)
    report.check(status == HOST_NO_CRASH and "no crash" in output,
                 "the release file does not crash on the planted image",
                 f"exit {status}\n{output}{errors}")

    # Loaded at the address the file prefers, as Wine loads it.
    pasted = crash_planted_copy(report, args, "at its preferred address", [], "+seh")
    if pasted:
        winedbg = pasted[pasted.index("Unhandled exception"):]
        base, address = planted_module_addresses(winedbg)
        # The Event Viewer's "Save Selected Events..." as text writes UTF-16.
        saved = os.path.join(args.work, "event_log_utf16.txt")
        with open(saved, "w", encoding="utf-16") as text:
            text.write(event_log_text(address - base).replace("\n", "\r\n"))
        rows = [
            ("everything Wine printed", given, pasted),
            ("winedbg's report", given, winedbg),
            ("winedbg's \"Unhandled exception\" line", given,
             lines_with(pasted, r"^Unhandled exception:")),
            ("Wine's \"wine: Unhandled ... at address\" line", given,
             lines_with(pasted, r"^wine: Unhandled .* at address")),
            ("the WINEDEBUG=+seh lines", given, lines_with(pasted, r":seh:")),
            ("the Windows Event Log's form", given, event_log_text(address - base)),
            ("the Event Log's form saved as UTF-16 text", given + [saved], None),
            ("the address with the module's load address",
             given + ["--module", "orvo_ogl.orvop", "--base", f"{base:#x}", f"{address:#x}"],
             None),
            ("the fault offset",
             given + ["--module", "orvo_ogl.orvop", "--offset", f"{address - base:x}"], None),
        ]
        check_rows(report, args, rows, PLANTED_FUNCTION, args.source, [line])

        _, full, _ = crash_script(args, given, pasted)
        report.check("ORVO_OGL::Surface_Load" in full,
                     "the backtrace is named out to the plug-in's Surface_Load", full)
        print("--- the crash named by the script from everything Wine printed:")
        print(full.rstrip())
        print("---")

        host_frames = lines_with(pasted, r"in orvo_planted_crash_host").replace("=>", "  ")
        check_refusals(report, args, symbols, "orvo_ogl.orvop", host_frames)

    # Loaded elsewhere, as Windows' address space layout randomisation does.
    pasted = crash_planted_copy(report, args, "loaded elsewhere", ["--elsewhere"],
                                "+seh,+loaddll")
    if pasted:
        winedbg = pasted[pasted.index("Unhandled exception"):]
        base, address = planted_module_addresses(winedbg)
        taken = re.search(r"took ([0-9a-f]+)-", pasted)
        report.check(taken and int(taken.group(1), 16) != base,
                     f"the copy is loaded elsewhere than at its preferred address "
                     f"(at {base:#x})", pasted)
        rows = [
            ("loaded elsewhere, everything Wine printed", given, pasted),
            ("loaded elsewhere, winedbg's report", given, winedbg),
            ("loaded elsewhere, the WINEDEBUG=+seh,+loaddll lines", given,
             lines_with(pasted, r":(seh|loaddll):")),
            ("loaded elsewhere, the Windows Event Log's form", given,
             event_log_text(address - base)),
            ("loaded elsewhere, the address with the module's load address",
             given + ["--module", "orvo_ogl.orvop", "--base", f"{base:#x}", f"{address:#x}"],
             None),
        ]
        check_rows(report, args, rows, PLANTED_FUNCTION, args.source, [line])
        # Without the load address the fault lies in no file where it is
        # looked for, and nothing is named wrongly.
        status, output, errors = crash_script(args, given, lines_with(pasted, r":seh:"))
        report.check(status == 1 and not output,
                     "loaded elsewhere, the +seh lines alone name nothing",
                     f"exit {status}\n{output}{errors}")


def planted_module_addresses(winedbg):
    """The load address of orvo_ogl in winedbg's module list, and the
    address of the fault."""
    base = re.search(r"^\s*PE\s+([0-9a-f]+)-\s*[0-9a-f]+\s+\S+\s+orvo_ogl(?:\.orvop)?\s*$", winedbg,
                     re.MULTILINE)
    fault = re.search(r"Unhandled exception:.*\(0x([0-9a-f]+)\)", winedbg)
    if not base or not fault:
        raise RuntimeError(f"winedbg's report lacks the module list or the fault:\n{winedbg}")
    return int(base.group(1), 16), int(fault.group(1), 16)


class DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def check_native(report, args):
    # The function's first instruction may belong to any line of its body.
    first = line_of(args.source, r"^ORVO\* " + NATIVE_FUNCTION + r"\(")
    body = list(range(first, first + lines_to_closing_brace(args.source, first)))
    symbols = os.path.dirname(args.plugin)
    name = os.path.basename(args.plugin)
    plugin = ctypes.CDLL(args.plugin)
    address = ctypes.cast(getattr(plugin, NATIVE_FUNCTION), ctypes.c_void_p).value
    info = DlInfo()
    libdl = ctypes.CDLL(None)
    if not report.check(libdl.dladdr(ctypes.c_void_p(address), ctypes.byref(info)) != 0,
                        f"the load address of {name} is known"):
        return
    base = info.dli_fbase
    offset = address - base
    given = ["--symbols", symbols]
    rows = [
        ("the address with the load address",
         given + ["--module", name, "--base", f"{base:#x}", f"{address:#x}"], None),
        ("the offset", given + ["--module", name, "--offset", f"{offset:#x}"], None),
        # A frame's address is where the call returns to, inside the function.
        ("a backtrace frame", given,
         f"./{name}(+{offset + 4:#x}) [{address + 4:#x}]\n"),
    ]
    check_rows(report, args, rows, NATIVE_FUNCTION, args.source, body)
    check_refusals(report, args, symbols, name, "./orvo_demo(+0x1234) [0x5555555551234]\n")


CHECKS = {"wine": check_wine, "native": check_native}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--script", required=True, help="scripts/crash_address.py")
    parser.add_argument("--plugin", required=True,
                        help="the file crashed or looked into, its .debug file beside it")
    parser.add_argument("--source", required=True, help="the source of the function named")
    parser.add_argument("--work", help="the test's own folder")
    parser.add_argument("--wine")
    parser.add_argument("--runner", help="tests/wine/run_under_wine.sh")
    parser.add_argument("--host", help="orvo_planted_crash_host.exe")
    parser.add_argument("--release", help="the release orvo_ogl.orvop")
    args = parser.parse_args()

    report = Report()
    try:
        CHECKS[args.check](report, args)
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        report.check(False, args.check, str(error))
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
