#!/usr/bin/env python3
"""Writes the benchmark figures page from the tables of plain_gl_compare.

    benchmark_figures.py DIR > docs/benchmarks.md

DIR holds machine.txt (lines "name: value") and one CSV per build, driver and
run, named BUILD-DRIVER-RUN.csv (native-llvmpipe-1.csv, windows-noop-2.csv).
It formats what was measured and judges nothing.
"""
import csv
import os
import sys

BUILDS = [("native", "native"), ("windows", "Wine")]
DRIVERS = ["llvmpipe", "noop"]
RUNS = ["1", "2"]
SPRITES = 100000


def read_tables(folder):
    tables = {}
    for build, _ in BUILDS:
        for driver in DRIVERS:
            for run in RUNS:
                path = os.path.join(folder, f"{build}-{driver}-{run}.csv")
                if os.path.exists(path):
                    with open(path, newline="") as f:
                        tables[(build, driver, run)] = {r["scene"]: r for r in csv.DictReader(f)}
    return tables


def read_machine(folder):
    facts = []
    with open(os.path.join(folder, "machine.txt")) as f:
        for line in f:
            name, _, value = line.partition(":")
            if value.strip():
                facts.append((name.strip(), value.strip()))
    return facts


def columns(tables):
    return [(b, d, f"{label} {d}") for b, label in BUILDS for d in DRIVERS
            if any((b, d, r) in tables for r in RUNS)]


def scenes(tables):
    names = []
    for table in tables.values():
        for name in table:
            if name not in names:
                names.append(name)
    return names


def runs_of(tables, build, driver, scene, field, scale=1.0, digits=2):
    values = []
    for run in RUNS:
        row = tables.get((build, driver, run), {}).get(scene)
        values.append(f"{float(row[field]) * scale:.{digits}f}" if row and row.get(field) else "")
    return " / ".join(v for v in values if v)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main(folder):
    tables = read_tables(folder)
    if not tables:
        sys.exit(f"no tables in {folder}")
    cols = columns(tables)
    names = scenes(tables)
    out = ["# Benchmark figures", "",
           "Written by `scripts/bench.sh --figures`; measured, not edited by hand. The machine is",
           "shared, so every figure is noisy: the two sides take turns within each round, and each",
           "cell gives two runs (first / second), taken in turn with the other columns.", ""]
    out += [f"- {name}: {value}" for name, value in read_machine(folder)]
    out += ["", "## The plug-in's frame beside the plain OpenGL 1.1 loop", "",
            "Median frame through the plug-in divided by the plain loop's median frame, the swap",
            "included. llvmpipe rasterizes; on the noop driver (`GALLIUM_NOOP=1`) OpenGL's front",
            "end runs and nothing is drawn, so a frame costs what it costs the CPU.", ""]
    out.append(table(["Scene"] + [c[2] for c in cols],
                     [[f"`{s}`"] + [runs_of(tables, b, d, s, "ratio") for b, d, _ in cols]
                      for s in names]))
    batch1 = [s for s in names if s.startswith("batch1-")]
    if batch1:
        out += ["", "## One-quad Batch_Open runs beside the same quads by Draw_Quad", ""]
        out.append(table(["Scene"] + [c[2] for c in cols],
                         [[f"`{s}`"] + [runs_of(tables, b, d, s, "batch_to_draw_quad")
                                         for b, d, _ in cols] for s in batch1]))
    hundred = [s for s in names if s.startswith(f"quads-{SPRITES}-") and s.endswith("-1tex")]
    if hundred:
        out += ["", f"## Nanoseconds a quad at {SPRITES:,} sprites".replace(",", " "), "",
                "The whole frame divided by the sprites: through the plug-in's `Draw_Quad`, the",
                "plain loop, and the floor, a bare loop that only copies each quad's 96 bytes into",
                "a run's array.", ""]
        ns = 1e6 / SPRITES
        rows = []
        for s in hundred:
            for b, d, label in cols:
                rows.append([f"`{s}`", label] +
                            [runs_of(tables, b, d, s, f, ns, 1)
                             for f in ("plugin_ms", "plain_ms", "copy_ms")])
        out.append(table(["Scene", "build and driver", "plug-in", "plain loop", "bare copy"], rows))
    out += image_section(folder)
    print("\n".join(out))


def image_section(folder):
    """The tables of image_load_bench, as it printed them, when the sitting has them."""
    out = []
    for build, file in (("native", "images-native.txt"), ("Windows, under Wine", "images-windows.txt")):
        path = os.path.join(folder, file)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as text:
            lines = [line.rstrip() for line in text
                     if line.strip() and not line.startswith(("OGL Driver", "Description", "Version", "Mode"))]
        if not out:
            out += ["", "## Surface_Load of one 1024 x 1024 picture", "",
                    "`image_load_bench` (llvmpipe): `Surface_Load` and `Surface_Free` of a DXT5 and a",
                    "DXT1 DDS, a Radiance HDR and a PNG of the same picture (one DXT holds exactly,",
                    "which leaves PNG as much to do as a photograph), beside the adapter's decoding",
                    "alone and one upload of the decoded pixels; natively also beside Debian's SOIL",
                    "decoding the same files (and the same upload). Medians, in ms."]
        out += ["", f"{build}:", "", "```"] + lines + ["```"]
    return out


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
