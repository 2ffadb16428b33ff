#!/usr/bin/env python3
"""Two builds of the tree in two folders, the second days later, give the
same bytes: every file scripts/package.sh leaves in build/packages/ (the
packages, their checksums, the symbols) and every entry of each package.

  reproducible_build.py --source SOURCE_FOLDER --work WORK_FOLDER [--jobs N]

Copies the tree as it is (the checked-out commit with the changes not yet
committed) into two folders of WORK_FOLDER whose paths differ in length,
runs scripts/package.sh -j N (by default one job a core) in the first and,
under faketime, days later in the second, then compares. A difference is named: the file, and in
a package the entry, with the first offset at which the two differ, or the
field of the entry (time, owner, mode, order) that differs. Each file is
also searched for the folder it was built in. Prints the SHA-256 of every
file and entry that is the same; exits non-zero on any difference.
SOURCE_DATE_EPOCH is left out of the builds' environment, so that the
packages take the commit's time as a build from a clone does.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

# A second build on another day, at another hour: nine days and five hours
# later (faketime reads "+9d 5h" as nine hours).
LATER = "+221h"
# Folder names of different lengths, so that a path left in a file moves
# everything after it.
FOLDERS = ("a", "second-build-elsewhere")
TREE = "orvo_ogl"
PACKAGES = os.path.join("build", "packages")
# The end of a build's log that a failed build shows.
LOG_TAIL_LINES = 30


def run_git(source, *arguments):
    return subprocess.run(["git", "-C", source, *arguments], capture_output=True,
                          check=True).stdout


def is_repository_top(source):
    try:
        top = run_git(source, "rev-parse", "--show-toplevel").decode().strip()
    except (OSError, subprocess.CalledProcessError):
        return False
    return os.path.realpath(top) == os.path.realpath(source)


def null_separated(output):
    return [name.decode() for name in output.split(b"\0") if name]


def copy_tree(source, destination):
    """A clone of the checked-out commit with the tree's changes on it, or,
    with no repository, a copy of the files (build folders left out)."""
    if not is_repository_top(source):
        def build_folders(folder, names):
            if "CMakeCache.txt" in names:
                return names
            return ["build"] if os.path.samefile(folder, source) else []
        shutil.copytree(source, destination, ignore=build_folders)
        return
    commit = run_git(source, "rev-parse", "HEAD").decode().strip()
    subprocess.run(["git", "clone", "--quiet", "--shared", "--no-checkout", source, destination],
                   check=True)
    run_git(destination, "checkout", "--quiet", "--detach", commit)
    changed = null_separated(run_git(source, "ls-files", "-z", "--modified", "--others",
                                     "--exclude-standard"))
    for name in changed:
        if os.path.isfile(os.path.join(source, name)):
            os.makedirs(os.path.dirname(os.path.join(destination, name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(destination, name))
    for name in null_separated(run_git(source, "ls-files", "-z", "--deleted")):
        if os.path.exists(os.path.join(destination, name)):
            os.remove(os.path.join(destination, name))


def build_packages(tree, jobs, log, later):
    command = ["bash", "scripts/package.sh", "-j", str(jobs)]
    if later:
        command = ["faketime", "-f", later] + command
    environment = {key: value for key, value in os.environ.items()
                   if key != "SOURCE_DATE_EPOCH"}
    start = time.monotonic()
    with open(log, "wb") as output:
        status = subprocess.run(command, cwd=tree, stdout=output, stderr=subprocess.STDOUT,
                                env=environment).returncode
    seconds = time.monotonic() - start
    if status != 0:
        with open(log, errors="replace") as output:
            tail = output.readlines()[-LOG_TAIL_LINES:]
        print(f"FAIL: scripts/package.sh in {tree} exited {status}; the end of {log}:")
        print("".join(tail), end="")
        sys.exit(1)
    print(f"built in {tree} in {seconds:.0f} s{' under faketime ' + later if later else ''}")


def files_under(folder):
    found = []
    for top, _, names in os.walk(folder):
        for name in names:
            found.append(os.path.relpath(os.path.join(top, name), folder))
    return sorted(found)


def first_difference(one, other):
    for offset, (a, b) in enumerate(zip(one, other)):
        if a != b:
            return offset
    return min(len(one), len(other))


def tar_entries(path):
    """Each entry's name, fields and bytes, in the archive's order."""
    entries = []
    with tarfile.open(path, "r:gz") as archive:
        for member in archive.getmembers():
            data = archive.extractfile(member).read() if member.isfile() else b""
            fields = {"type": member.type, "mode": oct(member.mode), "time": member.mtime,
                      "owner": (member.uid, member.gid, member.uname, member.gname),
                      "link": member.linkname}
            entries.append((member.name, fields, data))
    return entries


def zip_entries(path):
    entries = []
    with zipfile.ZipFile(path) as archive:
        for entry in archive.infolist():
            fields = {"time": entry.date_time, "attributes": hex(entry.external_attr),
                      "system": entry.create_system, "extra": entry.extra.hex(),
                      "compression": entry.compress_type}
            entries.append((entry.filename, fields, archive.read(entry)))
    return entries


def archive_entries(path):
    if path.endswith(".tar.gz"):
        return tar_entries(path)
    if path.endswith(".zip"):
        return zip_entries(path)
    return None


def compare_entries(name, one, other, say):
    """Names each entry of the package NAME that differs between the builds."""
    names_one = [entry[0] for entry in one]
    names_other = [entry[0] for entry in other]
    for missing in sorted(set(names_one) ^ set(names_other)):
        say(f"{name}: entry {missing} is in only one build")
    if names_one != names_other and set(names_one) == set(names_other):
        say(f"{name}: the entries are in another order")
    by_name = {entry[0]: entry for entry in other}
    for entry_name, fields, data in one:
        if entry_name not in by_name:
            continue
        _, other_fields, other_data = by_name[entry_name]
        for field in fields:
            if fields[field] != other_fields[field]:
                say(f"{name}: {entry_name}: its {field} differs "
                    f"({fields[field]} against {other_fields[field]})")
        if data != other_data:
            say(f"{name}: {entry_name}: the bytes differ from offset "
                f"{first_difference(data, other_data)} (sizes {len(data)} and "
                f"{len(other_data)})")


def count_folder(data, folders):
    return sum(data.count(folder.encode()) for folder in folders)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    # One a core, as scripts/test.sh builds.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    arguments = parser.parse_args()
    start = time.monotonic()

    if not shutil.which("faketime"):
        sys.exit("FAIL: no faketime for the second build (scripts/setup.sh installs it)")
    work = os.path.abspath(arguments.work)
    shutil.rmtree(work, ignore_errors=True)
    trees = [os.path.join(work, folder, TREE) for folder in FOLDERS]
    for tree, later in zip(trees, (None, LATER)):
        copy_tree(os.path.abspath(arguments.source), tree)
        build_packages(tree, arguments.jobs, tree + ".log", later)

    differences = []
    say = differences.append
    outputs = [os.path.join(tree, PACKAGES) for tree in trees]
    listed = [files_under(output) for output in outputs]
    for name in sorted(set(listed[0]) ^ set(listed[1])):
        say(f"{name}: made by only one build")
    sums = []
    for name in sorted(set(listed[0]) & set(listed[1])):
        contents = []
        for output in outputs:
            with open(os.path.join(output, name), "rb") as file:
                contents.append(file.read())
        entries = [archive_entries(os.path.join(output, name)) for output in outputs]
        shipped = [(name, contents[0])]
        if entries[0] is not None:
            shipped += [(f"{name}: {entry}", data) for entry, _, data in entries[0]
                        if data]
        for what, data in shipped:
            count = count_folder(data, trees)
            if count:
                say(f"{what}: holds the building folder's path {count} times")
        if contents[0] != contents[1]:
            say(f"{name}: the bytes differ from offset "
                f"{first_difference(*contents)} (sizes {len(contents[0])} and "
                f"{len(contents[1])})")
            if entries[0] is not None:
                compare_entries(name, *entries, say)
            continue
        sums += [(hashlib.sha256(data).hexdigest(), what) for what, data in shipped]

    for line in differences:
        print(f"FAIL: {line}")
    print("the same in both builds:")
    for digest, what in sums:
        print(f"  {digest}  {what}")
    print(f"{len(differences)} differences; {time.monotonic() - start:.0f} s in all")
    if differences:
        print(f"both builds stay in {work}")
        sys.exit(1)
    # The builds take some hundred megabytes; what they made stays.
    for tree in trees:
        builds = os.path.join(tree, "build")
        for folder in os.listdir(builds):
            if folder != os.path.basename(PACKAGES):
                shutil.rmtree(os.path.join(builds, folder), ignore_errors=True)


if __name__ == "__main__":
    main()
