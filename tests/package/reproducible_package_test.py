#!/usr/bin/env python3
"""cmake/reproducible_package.py on what the two-folder build cannot vary:

  - the time it dates a package at, from SOURCE_DATE_EPOCH, the commit, or
    a tree without its repository (a table of trees);
  - packages of the same files made by another user, with another umask,
    at another time, in another order or time zone, written again, are the
    same bytes.

  reproducible_package_test.py SOURCE_FOLDER
Prints one line per case and exits non-zero when one fails.
"""

import io
import os
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

SCRIPT = os.path.join(sys.argv[1], "cmake", "reproducible_package.py")
COMMIT_TIME = 1600000000
OLD_FILE_TIME = 1500000000
NEW_FILE_TIME = 1500000100
BUILD_FILE_TIME = 1700000000
GIVEN_TIME = 1234567890
FILES = {"pkg/bin/tool": (b"\x7fELF tool", 0o775), "pkg/README.md": (b"read me\n", 0o664)}

failures = 0


def check(passed, what, detail=""):
    global failures
    print(f"{'ok' if passed else 'FAIL'}: {what}{'' if passed else ': ' + detail}")
    failures += 0 if passed else 1


def run_script(*arguments, environment=None):
    environment = dict(os.environ if environment is None else environment)
    return subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True, text=True,
                          env=environment)


def source_time(tree, given=None):
    environment = {key: value for key, value in os.environ.items()
                   if key != "SOURCE_DATE_EPOCH"}
    if given is not None:
        environment["SOURCE_DATE_EPOCH"] = given
    return run_script("--source", tree, "--print-time", environment=environment)


def write_file(path, seconds):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(path)
    os.utime(path, (seconds, seconds))


def commit_all(folder):
    environment = dict(os.environ, GIT_AUTHOR_DATE=f"@{COMMIT_TIME} +0000",
                       GIT_COMMITTER_DATE=f"@{COMMIT_TIME} +0000", GIT_AUTHOR_NAME="a",
                       GIT_AUTHOR_EMAIL="a@a", GIT_COMMITTER_NAME="a", GIT_COMMITTER_EMAIL="a@a")
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "tree"]):
        subprocess.run(["git", "-C", folder, *command], check=True, env=environment)


def tree_with_files(top):
    """Files at two times, and newer ones in a build folder and a hidden one."""
    write_file(os.path.join(top, "CMakeLists.txt"), OLD_FILE_TIME)
    write_file(os.path.join(top, "src", "a.cpp"), NEW_FILE_TIME)
    write_file(os.path.join(top, "build", "native", "CMakeCache.txt"), BUILD_FILE_TIME)
    write_file(os.path.join(top, "build", "native", "a.o"), BUILD_FILE_TIME)
    write_file(os.path.join(top, ".cache", "x"), BUILD_FILE_TIME)


def check_source_times(scratch):
    repository = os.path.join(scratch, "repository")
    tree_with_files(repository)
    commit_all(repository)
    copy = os.path.join(scratch, "copy")
    tree_with_files(copy)
    inner = os.path.join(repository, "vendored")
    tree_with_files(inner)
    # tree | SOURCE_DATE_EPOCH | time expected
    cases = [
        ("given a time", repository, str(GIVEN_TIME), GIVEN_TIME),
        ("the top of a repository", repository, None, COMMIT_TIME),
        ("a tree without its repository", copy, None, NEW_FILE_TIME),
        ("a tree copied into another repository's folder", inner, None, NEW_FILE_TIME),
    ]
    for what, tree, given, expected in cases:
        answer = source_time(tree, given)
        check(answer.returncode == 0 and answer.stdout.strip() == str(expected),
              f"source time of {what}: {expected}",
              f"exit {answer.returncode}, {answer.stdout.strip()!r} {answer.stderr.strip()!r}")
    answer = source_time(repository, "yesterday")
    check(answer.returncode != 0 and "SOURCE_DATE_EPOCH" in answer.stderr,
          "a SOURCE_DATE_EPOCH that is no number is refused",
          f"exit {answer.returncode}, {answer.stdout.strip()!r}")


def made_tar(path, order, owner, seconds, umask):
    with tarfile.open(path, "w:gz") as archive:
        for name in order:
            data, mode = FILES[name]
            entry = tarfile.TarInfo(name)
            entry.size, entry.mode, entry.mtime = len(data), mode & ~umask, seconds
            entry.uid = entry.gid = owner[0]
            entry.uname = entry.gname = owner[1]
            archive.addfile(entry, io.BytesIO(data))


def made_zip(path, order, seconds, umask):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in order:
            data, mode = FILES[name]
            entry = zipfile.ZipInfo(name, tuple(time.localtime(seconds)[:6]))
            entry.external_attr = (0o100000 | (mode & ~umask)) << 16
            entry.extra = b"UT\x05\x00\x01" + seconds.to_bytes(4, "little")
            archive.writestr(entry, data)


def rewritten(path, zone):
    environment = dict(os.environ, SOURCE_DATE_EPOCH=str(GIVEN_TIME), TZ=zone)
    answer = run_script("--source", os.path.dirname(path), path, environment=environment)
    if answer.returncode != 0:
        return answer.stderr.encode()
    with open(path, "rb") as file:
        return file.read()


def check_same_bytes(scratch):
    names = sorted(FILES)
    # order | owner | time made | umask | time zone of the rewrite
    builds = [(names, (0, "root"), 1799000000, 0o022, "UTC"),
              (names[::-1], (1000, "builder"), 1799900000, 0o002, "Asia/Tokyo")]
    tars, zips = [], []
    for number, (order, owner, seconds, umask, zone) in enumerate(builds):
        tar_path = os.path.join(scratch, f"{number}.tar.gz")
        made_tar(tar_path, order, owner, seconds, umask)
        tars.append(rewritten(tar_path, zone))
        zip_path = os.path.join(scratch, f"{number}.zip")
        made_zip(zip_path, order, seconds, umask)
        zips.append(rewritten(zip_path, zone))
    check(tars[0] == tars[1], "tarballs of the same files by two users at two times are the same")
    check(zips[0] == zips[1], "zips of the same files in two orders and time zones are the same")
    with tarfile.open(fileobj=io.BytesIO(tars[1])) as archive:
        fields = [(entry.name, oct(entry.mode), entry.mtime, entry.uid, entry.uname)
                  for entry in archive.getmembers()]
    expected = [("pkg/README.md", "0o644", GIVEN_TIME, 0, ""),
                ("pkg/bin/tool", "0o755", GIVEN_TIME, 0, "")]
    check(fields == expected, "the tarball's entries: in name order, dated, no owner",
          f"{fields}")
    check(tars[1][4:8] == b"\0\0\0\0" and not tars[1][3] & 0x08,
          "the gzip header holds no time and no file name")


with tempfile.TemporaryDirectory() as scratch_folder:
    check_source_times(scratch_folder)
    check_same_bytes(scratch_folder)
print(f"{failures} failed")
sys.exit(1 if failures else 0)
