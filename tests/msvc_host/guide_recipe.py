#!/usr/bin/env python3
"""The host guide's recipe for a host built with Microsoft's conventions
without the Windows SDK, taken from the page as a reader copies it: the
code blocks of its section "Hosts built with Microsoft's compiler".

  guide_recipe.py defs GUIDE FOLDER
      writes each .def block of the section (a block whose first line is
      "LIBRARY name.dll") into FOLDER as name.def, and fails unless the
      section has one for each DLL the guide's commands link (the test host
      of this folder makes its import libraries from them).

  guide_recipe.py host GUIDE --work DIR --include ORVO_H... --host-source CPP
                       --plugin FILE --runner "RUNNER"
      lays out DIR as the Windows package is laid out (include/orvo/,
      docs/, bin/ with FILE as orvo_ogl.orvop), saves the .def blocks in
      it, runs the section's sh block there with bash, then runs
      bin/minimal_host_msvc.exe through RUNNER (tests/wine/run_under_wine.sh
      and wine). Passes when the program exits with 0 and says it drew.

Nothing is added to the page's commands: what fails here fails a reader.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys

SECTION = "## Hosts built with Microsoft's compiler"
FENCE = re.compile(r"^```(\w*)\s*$")
LIBRARY = re.compile(r"^LIBRARY\s+(\w+)\.dll\s*$", re.IGNORECASE)
# The DLLs the section's commands make import libraries for.
LINKED_DLLS = ("kernel32", "user32", "gdi32", "opengl32", "msvcrt")
PROGRAM = os.path.join("bin", "minimal_host_msvc.exe")
DREW = "frames drawn, the quad shown"
# Far longer than the build and the program need; still running then is stuck.
TIMEOUT_SECONDS = 240


def section_lines(guide):
    with open(guide, encoding="utf-8") as page:
        lines = page.read().splitlines()
    if SECTION not in lines:
        raise SystemExit(f"{guide} has no section '{SECTION}'")
    start = lines.index(SECTION) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def code_blocks(lines):
    """(info string, text) of each fenced block, in the page's order."""
    blocks = []
    info, body = None, []
    for line in lines:
        fence = FENCE.match(line)
        if fence and info is None:
            info, body = fence.group(1), []
        elif line.strip() == "```" and info is not None:
            blocks.append((info, "\n".join(body) + "\n"))
            info = None
        elif info is not None:
            body.append(line)
    return blocks


def def_files(blocks):
    files = {}
    for _, text in blocks:
        library = LIBRARY.match(text.splitlines()[0]) if text.strip() else None
        if library:
            files[library.group(1).lower() + ".def"] = text
    missing = [dll for dll in LINKED_DLLS if dll + ".def" not in files]
    if missing:
        raise SystemExit(f"the guide's section has no .def block for {', '.join(missing)}")
    return files


def write_defs(blocks, folder):
    os.makedirs(folder, exist_ok=True)
    for name, text in def_files(blocks).items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as written:
            written.write(text)


def shell_commands(blocks):
    commands = [text for info, text in blocks if info == "sh"]
    if len(commands) != 1:
        raise SystemExit(f"the guide's section has {len(commands)} sh blocks, not one")
    return commands[0]


def lay_out_package(work, headers, host_source, plugin):
    shutil.rmtree(work, ignore_errors=True)
    for folder in ("include/orvo", "docs", "bin"):
        os.makedirs(os.path.join(work, folder))
    for header in headers:
        shutil.copy(header, os.path.join(work, "include", "orvo"))
    shutil.copy(host_source, os.path.join(work, "docs", "minimal_host_msvc.cpp"))
    shutil.copy(plugin, os.path.join(work, "bin", "orvo_ogl.orvop"))


def run(command, cwd, shell_text=None):
    result = subprocess.run(command, cwd=cwd, input=shell_text, capture_output=True, text=True,
                            timeout=TIMEOUT_SECONDS)
    return result.returncode, result.stdout + result.stderr


def build_and_run(args, blocks):
    lay_out_package(args.work, args.include, args.host_source, args.plugin)
    write_defs(blocks, args.work)
    commands = shell_commands(blocks)
    print(f"the guide's commands, in {args.work}:\n{commands}")
    status, output = run(["bash", "-e"], args.work, commands)
    print(output, end="")
    if status != 0:
        print(f"FAIL: the guide's commands failed ({status})")
        return 1
    if not os.path.exists(os.path.join(args.work, PROGRAM)):
        print(f"FAIL: the guide's commands made no {PROGRAM}")
        return 1
    status, output = run(shlex.split(args.runner) + [PROGRAM], args.work)
    print(output, end="")
    if status != 0 or DREW not in output:
        print(f"FAIL: {PROGRAM} exited with {status} and did not say '{DREW}'")
        return 1
    print(f"PASS: the guide's host, built from the page, drew with {os.path.basename(args.plugin)}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["defs", "host"])
    parser.add_argument("guide")
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--work")
    parser.add_argument("--include", nargs="+")
    parser.add_argument("--host-source")
    parser.add_argument("--plugin")
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    blocks = code_blocks(section_lines(args.guide))
    if args.what == "defs":
        write_defs(blocks, args.folder)
        return 0
    return build_and_run(args, blocks)


if __name__ == "__main__":
    sys.exit(main())
