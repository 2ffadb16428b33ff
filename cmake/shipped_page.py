#!/usr/bin/env python3
"""Writes a page of docs/ as the packages carry it: what it says of the
source tree left out, so that it names only what the package holds.

  shipped_page.py PAGE OUT SHIPPED_PAGE...

Of PAGE it leaves out
  - every section headed "## In the source tree", to the next "## " heading;
  - the column "its test" of every table that has one;
  - a link in parentheses, "([text](page.md))", to a page that is not among
    SHIPPED_PAGE (the names of the pages the package carries).
The rest is copied as it is.
"""

import re
import sys

SOURCE_SECTION = "## In the source tree"
TEST_COLUMN = "its test"
PAGE_LINK = re.compile(r" ?\(\[[^\]]*\]\(([\w.-]+\.md)(?:#[\w-]*)?\)\)")


def cells(row):
    return row.strip().strip("|").split("|")


def without_source_sections(lines):
    kept = []
    skipping = False
    for line in lines:
        if line.startswith("## "):
            skipping = line.rstrip() == SOURCE_SECTION
        if not skipping:
            kept.append(line)
    while kept and not kept[-1].strip():
        kept.pop()
    return kept


def without_test_column(lines):
    kept = []
    column = None
    for line in lines:
        if not line.startswith("|"):
            column = None
            kept.append(line)
            continue
        row = cells(line)
        if column is None:
            titles = [title.strip() for title in row]
            column = titles.index(TEST_COLUMN) if TEST_COLUMN in titles else -1
        if column >= 0 and column < len(row):
            del row[column]
            line = "|" + "|".join(row) + "|"
        kept.append(line)
    return kept


def main():
    page, out, shipped = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    with open(page, encoding="utf-8") as source:
        lines = source.read().splitlines()
    lines = without_test_column(without_source_sections(lines))
    text = "\n".join(lines) + "\n"
    text = PAGE_LINK.sub(lambda link: link.group(0) if link.group(1) in shipped else "", text)
    with open(out, "w", encoding="utf-8") as written:
        written.write(text)


if __name__ == "__main__":
    main()
