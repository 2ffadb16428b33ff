"""The capture plug-in's section of docs/benchmarks.md.

  capture_figures.py --write FOLDER PAGE   writes the section from the CSV files
                                           of a sitting of `bench.sh --capture-figures`
                                           into PAGE, in place of the one there
  capture_figures.py --keep OLD NEW        carries OLD's section over into NEW, which
                                           `bench.sh --figures` has just written

A CSV is named SYSTEM-DRIVER-SIDE-RUN-GROUP.csv (native or windows; llvmpipe or
noop; plain, captured or kept, the keep-last mode; 1, 2, 3; the group of scenes).
For each scene the median frame of each side is taken over its runs, and the
ratio of each captured side to the plain one given.
"""
import csv
import statistics
import sys
from pathlib import Path

BEGIN = "<!-- capture plug-in figures: scripts/bench.sh --capture-figures -->"
END = "<!-- end of the capture plug-in figures -->"
COLUMNS = [("native", "llvmpipe"), ("native", "noop"), ("windows", "llvmpipe"), ("windows", "noop")]
HEADINGS = ["native llvmpipe", "native noop", "Wine llvmpipe", "Wine noop"]


def frame_times(folder):
    """{(system, driver, side): {scene: [plugin_ms of each run]}}"""
    times = {}
    for path in sorted(Path(folder).glob("*-*-*-*-*.csv")):
        system, driver, side, _run, _group = path.stem.split("-")
        with path.open() as file:
            for row in csv.DictReader(file):
                times.setdefault((system, driver, side), {}).setdefault(row["scene"], []).append(
                    float(row["plugin_ms"]))
    return times


def section(folder):
    times = frame_times(folder)
    facts = (Path(folder) / "machine.txt").read_text().splitlines()
    scenes = sorted({scene for runs in times.values() for scene in runs})
    lines = [BEGIN, "## The capture plug-in's cost", "",
             "Median frame through the capture plug-in in front of the plug-in divided by the",
             "median frame through the plug-in alone, each over three runs taken in turn, the",
             "swap included; in brackets the frame's milliseconds without and with the capture.",
             "Every frame is written to the capture file (in the build folder) and the frames",
             "are not held to any rate, so on the noop driver the capture writes what thousands",
             "of frames a second make, more than a gigabyte a second: more than a disk takes once",
             "the system's cache of written pages is full, after which a frame lasts as long as",
             "the disk takes to write it. Each group of scenes is therefore a run of its own,",
             "after a sync, and the figures show what the capture costs, not the disk. The rows",
             "marked keep-last are the capture in its keep-last mode, `ORVO_CAPTURE_KEEP=256`,",
             "which writes each byte to two files and re-writes the key frame at each segment.",
             ""]
    lines += ["- " + fact for fact in facts if not fact.startswith("runs:")]
    lines += ["- runs: plain_gl_compare --rounds 4, the scenes of 10 000 primitives", ""]
    lines.append("| Scene | " + " | ".join(HEADINGS) + " |")
    lines.append("|---|" + "---|" * len(HEADINGS))
    for scene in scenes:
        for side, label in (("captured", ""), ("kept", ", keep-last 256 MiB")):
            if not any(scene in times.get((system, driver, side), {}) for system, driver in COLUMNS):
                continue
            cells = []
            for system, driver in COLUMNS:
                plain = times.get((system, driver, "plain"), {}).get(scene)
                captured = times.get((system, driver, side), {}).get(scene)
                if not plain or not captured:
                    cells.append("-")
                    continue
                without, with_capture = statistics.median(plain), statistics.median(captured)
                cells.append(f"{with_capture / without:.2f} ({without:.2f} / {with_capture:.2f} ms)")
            lines.append(f"| `{scene}`{label} | " + " | ".join(cells) + " |")
    lines.append(END)
    return "\n".join(lines) + "\n"


def without_section(text):
    if BEGIN not in text:
        return text
    head, rest = text.split(BEGIN, 1)
    tail = rest.split(END, 1)[1] if END in rest else ""
    return head.rstrip("\n") + "\n" + tail.lstrip("\n")


def old_section(text):
    if BEGIN not in text or END not in text:
        return ""
    return BEGIN + text.split(BEGIN, 1)[1].split(END, 1)[0] + END + "\n"


def main(arguments):
    if len(arguments) != 3 or arguments[0] not in ("--write", "--keep"):
        sys.exit(__doc__)
    mode, source, page = arguments
    page_path = Path(page) if mode == "--write" else Path(page)
    if mode == "--write":
        new = section(source)
        text = without_section(page_path.read_text())
    else:
        new = old_section(Path(source).read_text())
        text = without_section(page_path.read_text())
    if new:
        text = text.rstrip("\n") + "\n\n" + new
    page_path.write_text(text)


if __name__ == "__main__":
    main(sys.argv[1:])
