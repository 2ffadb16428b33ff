#!/usr/bin/env python3
"""Holds the behaviour table (docs/behaviour.md) and the one list of the
debug file's report kinds (src/orvo_ogl/renderer/report_kinds.h) together:

  every kind's format is quoted in the column "the debug file's line" of a
  row of the table, and every format quoted there is a kind's.

A kind is an entry X(Name, "format") of the list, whose format may be
several string literals in a row. In the table's column each code span is
one format, as the code writes it.

Prints one line per check and a closing line "N passed, N failed"; the exit
code is non-zero on any failure.
"""

import argparse
import ast
import re
import sys

sys.dont_write_bytecode = True
from check_plugin_files import Report  # noqa: E402

LINE_COLUMN = "the debug file's line"

KIND = re.compile(r"\bX\(\s*(\w+)\s*,\s*((?:\"(?:[^\"\\\n]|\\.)*\"\s*)+)\)")
LITERAL = re.compile(r"\"(?:[^\"\\\n]|\\.)*\"")


def report_kinds(header):
    """{name: format} of the list, the format's literals joined."""
    with open(header, encoding="utf-8") as source:
        text = source.read()
    # Continuation lines of the macro and comments are not part of a format.
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.DOTALL)
    text = re.sub(r"//[^\n]*", " ", text).replace("\\\n", " ")
    kinds = {}
    for name, literals in KIND.findall(text):
        kinds[name] = "".join(ast.literal_eval(literal) for literal in LITERAL.findall(literals))
    return kinds


def cells(row):
    return [cell.strip() for cell in row.strip().strip("|").split("|")]


def quoted_lines(table):
    """(format, the row's case) of every code span in the column of the
    debug file's line, in every table of the page that has that column."""
    with open(table, encoding="utf-8") as source:
        rows = source.read().splitlines()
    quoted = []
    column = None
    for row in rows:
        if not row.startswith("|"):
            column = None
            continue
        fields = cells(row)
        if LINE_COLUMN in fields:
            column = fields.index(LINE_COLUMN)
            continue
        if column is None or set(row) <= set("|-: "):
            continue
        # A `|` inside a format would split the cell; no format has one.
        for line in re.findall(r"`([^`]+)`", fields[column] if column < len(fields) else ""):
            quoted.append((line, fields[0]))
    return quoted


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kinds", required=True, help="report_kinds.h")
    parser.add_argument("--table", required=True, help="docs/behaviour.md")
    args = parser.parse_args()

    report = Report()
    kinds = report_kinds(args.kinds)
    quoted = quoted_lines(args.table)
    report.check(kinds, f"{args.kinds} lists report kinds", "no X(Name, \"format\") entry found")
    report.check(quoted, f"{args.table} quotes the debug file's lines", "none found")

    in_table = {line for line, _ in quoted}
    for name, format_text in sorted(kinds.items()):
        report.check(format_text in in_table, f"the kind {name} has a row in the table",
                     f"no row quotes `{format_text}`")
    formats = set(kinds.values())
    for line, case in quoted:
        report.check(line in formats, f"the row \"{case}\" quotes a kind's format",
                     f"no kind writes `{line}`")
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
