#!/usr/bin/env python3
"""Writes a package again so that the same files give the same bytes:

  reproducible_package.py --source SOURCE_FOLDER ARCHIVE...
      rewrites each .zip and .tar.gz in place: its entries in the order of
      their names, each dated at the source's time, owned by 0:0 with no
      owner names, with mode 0755 (folders and files with an execute bit)
      or 0644, and the gzip header with no file name and no time
  reproducible_package.py --source SOURCE_FOLDER --print-time
      prints the source's time, in seconds since 1970

The source's time is SOURCE_DATE_EPOCH when it is set, else the time of the
commit checked out in SOURCE_FOLDER, else (a tree without its repository)
the newest time of change of its files, build folders left out. The packer
(CPack) dates each entry at the time its file was made, names the user who
built it and lists the entries in the order the file system gives: what it
packs, this keeps; how, this replaces. It does not look inside the files.
"""

import argparse
import gzip
import os
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

EXECUTABLE_MODE = 0o755
PLAIN_MODE = 0o644
# A zip entry's date is in the format of MS-DOS, which starts in 1980.
ZIP_EARLIEST = (1980, 1, 1, 0, 0, 0)
ZIP_UNIX_SYSTEM = 3
ZIP_DOS_FOLDER_FLAG = 0x10
COMPRESSION_LEVEL = 9


def commit_time(source):
    """The checked-out commit's time, when SOURCE is the top of a repository."""
    try:
        top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, check=True).stdout.strip()
        if os.path.realpath(top) != os.path.realpath(source):
            return None  # a tree copied into another repository's folder
        seconds = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                 capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    return int(seconds) if seconds.isdigit() else None


def newest_file_time(source):
    """The newest time of change of the tree's files, its build folders aside."""
    newest = 0
    for folder, subfolders, files in os.walk(source):
        if "CMakeCache.txt" in files:
            subfolders[:] = []
            continue
        subfolders[:] = [name for name in subfolders if not name.startswith(".")]
        for name in files:
            newest = max(newest, int(os.lstat(os.path.join(folder, name)).st_mtime))
    return newest


def source_time(source):
    given = os.environ.get("SOURCE_DATE_EPOCH", "")
    if given:
        if not given.isdigit():
            sys.exit(f"reproducible_package: SOURCE_DATE_EPOCH '{given}' is not a whole "
                     "number of seconds")
        return int(given)
    from_commit = commit_time(source)
    return from_commit if from_commit is not None else newest_file_time(source)


def normal_mode(mode, is_folder):
    return EXECUTABLE_MODE if is_folder or mode & 0o111 else PLAIN_MODE


def rewrite_tar_gz(path, seconds, written):
    with tarfile.open(path, "r:gz") as old:
        members = sorted(old.getmembers(), key=lambda member: member.name)
        with open(written, "wb") as raw, \
             gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0,
                           compresslevel=COMPRESSION_LEVEL) as packed, \
             tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as new:
            for member in members:
                data = old.extractfile(member) if member.isfile() else None
                member.mtime = seconds
                member.uid = member.gid = 0
                member.uname = member.gname = ""
                member.mode = normal_mode(member.mode, member.isdir())
                member.pax_headers = {}
                new.addfile(member, data)


def rewrite_zip(path, seconds, written):
    date = max(ZIP_EARLIEST, tuple(time.gmtime(seconds)[:6]))
    with zipfile.ZipFile(path) as old, \
         zipfile.ZipFile(written, "w") as new:
        for entry in sorted(old.infolist(), key=lambda entry: entry.filename):
            is_folder = entry.is_dir()
            kind = stat.S_IFDIR if is_folder else stat.S_IFREG
            mode = normal_mode(entry.external_attr >> 16, is_folder)
            written_entry = zipfile.ZipInfo(entry.filename, date)
            written_entry.create_system = ZIP_UNIX_SYSTEM
            written_entry.external_attr = ((kind | mode) << 16) | (
                ZIP_DOS_FOLDER_FLAG if is_folder else 0)
            written_entry.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
            new.writestr(written_entry, b"" if is_folder else old.read(entry),
                         compresslevel=COMPRESSION_LEVEL)


def rewrite(path, seconds):
    if path.endswith(".tar.gz"):
        rewrite_one = rewrite_tar_gz
    elif path.endswith(".zip"):
        rewrite_one = rewrite_zip
    else:
        sys.exit(f"reproducible_package: {path} is neither a .zip nor a .tar.gz")
    folder = os.path.dirname(os.path.abspath(path))
    handle, written = tempfile.mkstemp(dir=folder, prefix=".rewritten-")
    os.close(handle)
    try:
        rewrite_one(path, seconds, written)
        os.chmod(written, os.stat(path).st_mode & 0o777)
        os.replace(written, path)
    finally:
        if os.path.exists(written):
            os.remove(written)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--print-time", action="store_true")
    parser.add_argument("archives", nargs="*")
    arguments = parser.parse_args()
    seconds = source_time(arguments.source)
    if arguments.print_time:
        print(seconds)
    for path in arguments.archives:
        rewrite(path, seconds)


if __name__ == "__main__":
    main()
