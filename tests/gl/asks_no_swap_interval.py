#!/usr/bin/env python3
"""Checks that a plug-in file asks for no swap interval: among the names it
imports there is no swap-interval function (wglSwapIntervalEXT,
glXSwapIntervalEXT, glXSwapIntervalMESA, glXSwapIntervalSGI) and no way to
look one up (wglGetProcAddress, glXGetProcAddress, glXGetProcAddressARB).
Whether Frame_End's swap waits for the display is then the driver's
default, or the host's own setting.

  asks_no_swap_interval.py OBJDUMP FILE

OBJDUMP is the file's own objdump (MinGW's for the Windows DLLs): `-p`
lists a PE file's imports, `-T` an ELF file's dynamic symbols.
"""

import re
import subprocess
import sys

ASKING = re.compile(r"\b(?:wgl|glX)(?:SwapInterval\w*|GetProcAddress\w*)\b")


def imported_text(objdump, path):
    with open(path, "rb") as file:
        is_elf = file.read(4) == b"\x7fELF"
    option = "-T" if is_elf else "-p"
    return subprocess.run([objdump, option, path], capture_output=True, text=True,
                          check=True).stdout


def main():
    objdump, path = sys.argv[1], sys.argv[2]
    text = imported_text(objdump, path)
    if "SwapBuffers" not in text:
        print(f"FAIL: {path} imports no SwapBuffers: not the listing of a plug-in file")
        return 1
    asking = sorted(set(ASKING.findall(text)))
    if asking:
        print(f"FAIL: {path} imports {', '.join(asking)}")
        return 1
    print(f"PASS: {path} imports no swap-interval function and no way to look one up")
    return 0


if __name__ == "__main__":
    sys.exit(main())
