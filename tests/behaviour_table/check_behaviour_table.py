#!/usr/bin/env python3
"""Holds the behaviour table (docs/behaviour.md) and the one list of the
debug build's report kinds (src/orvo_ogl/renderer/report_kinds.h) together:

  every kind's format is quoted in the column "the debug build's line" of a
  row of the table, and every format quoted there is a kind's;
  every GoogleTest test the column "its test" names (Suite.Name) is in the
  tests' sources (--tests).

A kind is an entry X(Name, "format") of the list, whose format may be
several string literals in a row. In the table's column each code span is
one format, as the code writes it.

Prints one line per check and a closing line "N passed, N failed"; the exit
code is non-zero on any failure.
"""

import argparse
import ast
import os
import re
import sys

# The pass and fail lines are those of the checks of the plug-in files.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugin_files"))
from check_plugin_files import Report  # noqa: E402

LINE_COLUMN = "the debug build's line"
TEST_COLUMN = "its test"
GOOGLE_TEST_NAME = re.compile(r"^([A-Z]\w*)\.([A-Z]\w*)$")
GOOGLE_TEST_DEFINITION = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")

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


def quoted_in_column(table, title):
    """(code span, the row's case) of every code span in the column `title`,
    in every table of the page that has that column."""
    with open(table, encoding="utf-8") as source:
        rows = source.read().splitlines()
    quoted = []
    column = None
    for row in rows:
        if not row.startswith("|"):
            column = None
            continue
        fields = cells(row)
        if title in fields:
            column = fields.index(title)
            continue
        if column is None or set(row) <= set("|-: "):
            continue
        # A `|` inside a format would split the cell; no format has one.
        for span in re.findall(r"`([^`]+)`", fields[column] if column < len(fields) else ""):
            quoted.append((span, fields[0]))
    return quoted


def google_tests(folder):
    """Suite.Name of every TEST, TEST_F and TEST_P under `folder`."""
    names = set()
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".cpp"):
                with open(os.path.join(root, name), encoding="utf-8") as source:
                    names |= {f"{suite}.{test}"
                              for suite, test in GOOGLE_TEST_DEFINITION.findall(source.read())}
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kinds", required=True, help="report_kinds.h")
    parser.add_argument("--table", required=True, help="docs/behaviour.md")
    parser.add_argument("--tests", required=True, help="the folder of the tests' sources")
    args = parser.parse_args()

    report = Report()
    kinds = report_kinds(args.kinds)
    quoted = quoted_in_column(args.table, LINE_COLUMN)
    report.check(kinds, f"{args.kinds} lists report kinds", "no X(Name, \"format\") entry found")
    report.check(quoted, f"{args.table} quotes the debug build's lines", "none found")

    in_table = {line for line, _ in quoted}
    for name, format_text in sorted(kinds.items()):
        report.check(format_text in in_table, f"the kind {name} has a row in the table",
                     f"no row quotes `{format_text}`")
    formats = set(kinds.values())
    for line, case in quoted:
        report.check(line in formats, f"the row \"{case}\" quotes a kind's format",
                     f"no kind writes `{line}`")

    defined = google_tests(args.tests)
    for test, case in quoted_in_column(args.table, TEST_COLUMN):
        if GOOGLE_TEST_NAME.match(test):
            report.check(test in defined, f"the row \"{case}\" names the test {test}",
                         f"no TEST({test.replace('.', ', ')}) in {args.tests}")
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
