#!/usr/bin/env python3
"""Capture files made by hand for the replayer's tests, each one the shape
of a case a game can leave (docs/capture-format.md), with the pictures its
frames must give where it has any:
    make_captures.py FOLDER [--large]
writes into FOLDER
    frames.orvocap                 5 frames of 160 x 120, each cleared to its own
                                   colour under a white box at the top-left
                                   corner (frames_N.png);
    frames_cut_in_a_frame.orvocap  the same cut inside frame 3, as a failing
                                   write leaves it: frames 0 to 2 are whole;
    frames_cut_in_an_upload.orvocap
                                   frames 0 to 3, then a Surface_Load whose
                                   image is cut short;
    cut_before_a_frame.orvocap     an upload cut short before any frame;
    resized.orvocap                3 frames of a game whose screen is resized:
                                   200 x 150, 320 x 240, 120 x 90 (resized_N.png);
    refused_surface.orvocap        a quad drawn with an image that the game's
                                   renderer took and a replay's refuses, made
                                   before another that it takes: the quad is
                                   drawn untextured, white (refused_surface.png);
    freed_after_the_last_frame.orvocap
                                   one frame of two quads, its surface and
                                   its canvas freed after it, as a game ends;
    screen_WxH.orvocap             one frame on a screen of W x H;
    marks_without_frame_end.orvocap
                                   frame marks with no Frame_End before them;
    no_frame.orvocap               a surface made and freed, and no frame;
    bookmarked.orvocap             the 5 frames of frames.orvocap with bookmark 1
                                   in frame 1 and bookmark 2 in frame 3;
    bookmark_faulty.orvocap        a frame with a bookmark record of 4 bytes;
    told.orvocap                   frames.orvocap's frames, with what a capture tells
                                   besides: the machine, log lines by frame, a
                                   bookmark, frame marks 16, 16, 53 and 16 ms apart;
    told_faulty_note.orvocap       the same with a log line whose record does not
                                   hold its text;
    steps.orvocap                  frame 1 drawn in runs ended by each cause of the
                                   renderer's run-end list, the frame as it stands
                                   after each run (steps_K.png); a surface, a named
                                   asset and a canvas it never frees;
    surface_create_faulty.orvocap  a Surface_Create whose record does not hold
                                   its values;
    listed.orvocap, listed_4.orvocap
                                   every kind of record and every recorded
                                   operation, in 8-byte and in 4-byte words: the
                                   same calls as a native and a Windows capture
                                   write them; listed_changed.orvocap the same
                                   with one argument changed, listed_extra.orvocap
                                   with a frame more, listed_faulty.orvocap with a
                                   Frame_Clear of 3 bytes, listed_faulty_run.orvocap
                                   with a draw run whose second entry marks a word
                                   past the quad;
    lifetimes.orvocap              6 frames for the trim: an asset loaded by name
                                   and freed in frame 1 (its bytes hold
                                   GONE-ASSET), a surface drawn in frames 0 to 3
                                   and freed in frame 3, a canvas drawn in frame 1
                                   and shown from frame 2, the depth test off as
                                   the frames begin (from two quads before the
                                   first) and MIX_COLOR_ADD's texture mode left by
                                   each frame's last quad for the next one's;
    lifetimes_faulty.orvocap       the same with a Surface_Free of 2 bytes in frame 0;
and with --large
    large.orvocap                  a frame cleared green (large_0.png) after
                                   2.25 GiB of uploads the renderer refuses,
                                   written as a sparse file.
Standard library only; the numbers are little-endian, as in the file."""
import os
import struct
import sys
import zlib

OPERATION, ENGINE_ANSWER, FRAME_MARK, END, DRAW_RUN = 1, 2, 3, 4, 5
MACHINE, LOG, BOOKMARK = 6, 7, 8
ABSENT = 0xFFFFFFFF
STATE_GET_VALUE, ASSET_LOAD = 16, 18
STATE_WIDTH, STATE_HEIGHT = 17, 18
MIX_ALPHA = 2
WHITE = 0xFFFFFFFF
BOX = (20, 10)  # the white box at each frame's top-left corner


def record(kind, op, payload=b""):
    return struct.pack("<IHH", len(payload), kind, op) + payload


class Capture:
    """Records in the order a game's calls make them; word size 8 unless
    given."""

    def __init__(self, mark_times=None, word=8):
        self.word = "<Q" if word == 8 else "<I"
        self.parts = [b"ORVOCAPT" + struct.pack("<II", 1, word)]
        self.frames = 0
        self.mark_times = mark_times  # microseconds of each frame mark, else 1 ms apart

    def add(self, *records):
        self.parts.extend(records)

    def size(self):
        return sum(len(part) for part in self.parts)

    def bytes(self):
        return b"".join(self.parts)

    def screen(self, width, height):
        self.add(record(ENGINE_ANSWER, STATE_GET_VALUE, struct.pack("<Ii", STATE_WIDTH, width)),
                 record(ENGINE_ANSWER, STATE_GET_VALUE, struct.pack("<Ii", STATE_HEIGHT, height)))

    def setup(self, width, height):
        self.screen(width, height)
        self.add(record(OPERATION, 1, b"\x01"))

    def frame_begin(self, width, height):
        self.screen(width, height)
        self.add(record(OPERATION, 83, struct.pack(self.word, 0) + b"\x01"))

    def clear(self, colour):
        self.add(record(OPERATION, 85, struct.pack("<I", colour)))

    def quad(self, x, y, width, height, surface=0, colour=WHITE, blend=MIX_ALPHA, z=0.0):
        self.add(record(OPERATION, 88, b"\x01" + self.quad_bytes(x, y, width, height, surface,
                                                                  colour, blend, z)))

    @staticmethod
    def quad_bytes(x, y, width, height, surface, colour, blend, z=0.0):
        corners = [(x, y), (x + width, y), (x + width, y + height), (x, y + height)]
        uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
        vertices = b"".join(struct.pack("<fffIff", cx, cy, z, colour, u, v)
                            for (cx, cy), (u, v) in zip(corners, uv))
        return vertices + struct.pack("<Ii", surface, blend)

    def draw_run(self, boxes):
        """Draw_Quad calls in a row as one draw-run record, white and untextured."""
        entries, before = [], [0] * 26
        for x, y, width, height in boxes:
            words = list(struct.unpack("<26I", self.quad_bytes(x, y, width, height, 0, WHITE,
                                                                MIX_ALPHA)))
            mask = sum(1 << i for i in range(26) if words[i] != before[i])
            entries.append(struct.pack("<I", mask) +
                           b"".join(struct.pack("<I", words[i]) for i in range(26) if mask >> i & 1))
            before = words
        self.add(record(DRAW_RUN, 88, b"".join(entries)))

    def bookmark(self, number):
        """The player's bookmark of the frame being drawn, before its Frame_End."""
        self.add(record(BOOKMARK, 0, struct.pack("<II", number, self.frames)))

    def frame_end(self, mark=True):
        self.add(record(OPERATION, 84))
        if mark:
            self.mark()

    def mark(self):
        time = self.mark_times[self.frames] if self.mark_times else 1000 * self.frames
        self.add(record(FRAME_MARK, 0, struct.pack("<IQ", self.frames, time)))
        self.frames += 1

    def surface_load(self, image, result):
        self.add(record(OPERATION, 100, b"\x01" + struct.pack("<I", len(image)) + image +
                        struct.pack("<I?I", len(image), False, result)))

    def surface_create(self, width, height, result):
        self.add(record(OPERATION, 99, struct.pack("<iiI", width, height, result)))

    def surface_free(self, surface):
        self.add(record(OPERATION, 101, struct.pack("<I", surface)))

    def asset_load(self, name, image, result):
        """A Surface_Load of the asset `name`, with the engine's answer."""
        self.add(record(ENGINE_ANSWER, ASSET_LOAD,
                        text(name) + b"\x01" + struct.pack("<I", len(image)) + image),
                 record(OPERATION, 100, b"\x01" + text(name + "\0") +
                        struct.pack("<I?I", 0, False, result)))

    def canvas_surface(self, canvas, result):
        self.add(record(OPERATION, 98, struct.pack("<QI", canvas, result)))

    def canvas_create(self, width, height, result):
        self.add(record(OPERATION, 96, struct.pack("<ii?", width, height, False) +
                        struct.pack(self.word, result)))

    def canvas_free(self, canvas):
        self.add(record(OPERATION, 97, struct.pack(self.word, canvas)))

    def log(self, frame, line):
        self.add(record(LOG, 0, struct.pack("<I", frame) + text(line)))

    def release(self):
        self.add(record(OPERATION, 0), record(END, 0))


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def rgb(colour):
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)


def boxed_picture(width, height, colour):
    """A frame cleared to `colour` under the white box."""
    return png(width, height, lambda x, y: (255, 255, 255) if x < BOX[0] and y < BOX[1]
               else rgb(colour))


def boxed_frame(capture, width, height, colour):
    capture.frame_begin(width, height)
    capture.clear(colour)
    capture.quad(0, 0, *BOX)
    capture.frame_end()


FRAME_COLOURS = [0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0x20C0C0]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def frames(folder):
    capture = Capture()
    capture.setup(160, 120)
    cuts = {}
    for number, colour in enumerate(FRAME_COLOURS):
        if number == 3:
            cuts["in_a_frame"] = capture.size() + 60  # inside the frame's clear or box
        boxed_frame(capture, 160, 120, colour)
        write(folder, "frames_%d.png" % number, boxed_picture(160, 120, colour))
        if number == 3:
            upload = Capture()
            upload.parts = []
            upload.surface_load(b"\x89PNG" + bytes(100000), 1)
            cuts["in_an_upload"] = (capture.size(), upload.bytes()[:50000])
    capture.release()
    whole = capture.bytes()
    write(folder, "frames.orvocap", whole)
    write(folder, "frames_cut_in_a_frame.orvocap", whole[:cuts["in_a_frame"]])
    at, upload = cuts["in_an_upload"]
    write(folder, "frames_cut_in_an_upload.orvocap", whole[:at] + upload)

    early = Capture()
    early.setup(160, 120)
    early.surface_load(b"\x89PNG" + bytes(1000), 1)
    write(folder, "cut_before_a_frame.orvocap", early.bytes()[:-500])


def resized(folder):
    capture = Capture()
    capture.setup(200, 150)
    for number, (width, height, colour) in enumerate(
            [(200, 150, 0xC02020), (320, 240, 0x2020C0), (120, 90, 0x20C020)]):
        boxed_frame(capture, width, height, colour)
        write(folder, "resized_%d.png" % number, boxed_picture(width, height, colour))
    capture.release()
    write(folder, "resized.orvocap", capture.bytes())


def refused_surface(folder):
    red_image = png(2, 2, lambda x, y: (255, 0, 0))
    capture = Capture()
    capture.setup(160, 120)
    # The game's renderer took both; a replay's refuses the first (no image
    # it knows) and gives the second the first name it hands out.
    capture.surface_load(b"no image a renderer knows", 1)
    capture.surface_load(red_image, 2)
    capture.frame_begin(160, 120)
    capture.clear(0x000000)
    capture.quad(40, 30, 40, 30, surface=1)
    capture.frame_end()
    capture.release()
    write(folder, "refused_surface.orvocap", capture.bytes())
    write(folder, "refused_surface.png",
          png(160, 120, lambda x, y: (255, 255, 255) if 40 <= x < 80 and 30 <= y < 60
              else (0, 0, 0)))


def freed_after_the_last_frame(folder):
    capture = Capture()
    capture.setup(160, 120)
    capture.surface_create(8, 8, 1)
    capture.canvas_create(16, 16, 0x5000)
    capture.frame_begin(160, 120)
    capture.clear(0x000000)
    capture.quad(0, 0, 10, 10)
    capture.quad(20, 0, 10, 10)
    capture.frame_end()
    capture.surface_free(1)
    capture.canvas_free(0x5000)
    capture.release()
    write(folder, "freed_after_the_last_frame.orvocap", capture.bytes())


def screens(folder):
    for width, height in [(100000, 100000), (32768, 32768), (65536, 16384), (8193, 16),
                          (16, 8193), (8192, 16)]:
        capture = Capture()
        capture.setup(width, height)
        capture.frame_begin(width, height)
        capture.clear(0x000000)
        capture.frame_end()
        capture.release()
        write(folder, "screen_%dx%d.orvocap" % (width, height), capture.bytes())


def without_frame_ends(folder):
    capture = Capture()
    capture.setup(160, 120)
    for _ in range(2):
        capture.frame_begin(160, 120)
        capture.clear(0x000000)
        capture.mark()
    capture.release()
    write(folder, "marks_without_frame_end.orvocap", capture.bytes())

    capture = Capture()
    capture.setup(160, 120)
    capture.surface_create(8, 8, 1)
    capture.surface_free(1)
    capture.release()
    write(folder, "no_frame.orvocap", capture.bytes())


def bookmarked(folder):
    capture = Capture()
    capture.setup(160, 120)
    bookmarks = {1: 1, 3: 2}  # frame: bookmark number
    for number, colour in enumerate(FRAME_COLOURS):
        capture.frame_begin(160, 120)
        capture.clear(colour)
        capture.quad(0, 0, *BOX)
        if number in bookmarks:
            capture.bookmark(bookmarks[number])
        capture.frame_end()
    capture.release()
    write(folder, "bookmarked.orvocap", capture.bytes())

    faulty = Capture()
    faulty.setup(160, 120)
    faulty.frame_begin(160, 120)
    faulty.clear(0x000000)
    faulty.add(record(BOOKMARK, 0, struct.pack("<I", 1)))
    faulty.frame_end()
    faulty.release()
    write(folder, "bookmark_faulty.orvocap", faulty.bytes())


# What told.orvocap says of its machine, as the capture plug-in writes it
# (MachineItem of capture_format.h).
TOLD_MACHINE = [
    (1, text("Vendor Inc.")),
    (2, text("Renderer 9000")),
    (3, text("1.1 Test")),
    (4, text("GL_EXT_a GL_EXT_b GL_EXT_c")),
    (5, struct.pack("<IIIIIIB", 5, 6, 5, 0, 16, 0, 1)),
    (6, text("Windows 10.0 build 19045") + text("9.0 on Linux 6.1")),
    (7, text("orvo_ogl.orvop") + text("1.0.0.0") + struct.pack("<Q", 1234) + bytes(range(32))),
    (8, text("1.0.0")),
    (9, text("2027-01-04T12:00:00Z")),
    (10, struct.pack("<iiii", 160, 120, 1024, 768)),
]


def told(folder):
    def make(faulty_note):
        capture = Capture(mark_times=[5000, 21000, 37000, 90000, 106000])
        capture.log(0, "ORVO capture: recording to told.orvocap")
        capture.setup(160, 120)
        capture.log(0, "Mode: 160 x 120\n")
        for item, payload in TOLD_MACHINE:
            capture.add(record(MACHINE, item, payload))
        for number, colour in enumerate(FRAME_COLOURS):
            capture.log(number, "line of frame %d" % number)
            if number == 2:
                capture.add(record(BOOKMARK, 0, struct.pack("<II", 1, 2)))
                if faulty_note:
                    capture.add(record(LOG, 0, struct.pack("<II", 2, 100) + b"cut"))
            boxed_frame(capture, 160, 120, colour)
        capture.log(5, "orvo_ogl: Core_Release: 5 frames drawn")
        capture.release()
        return capture.bytes()

    write(folder, "told.orvocap", make(False))
    write(folder, "told_faulty_note.orvocap", make(True))


def quad_words(x, colour, surface, blend):
    corners = [(x, 0), (x + 8, 0), (x + 8, 8), (x, 8)]
    return b"".join(struct.pack("<fffIff", cx, cy, 0.5, colour, 0.25, 0.75)
                    for cx, cy in corners) + struct.pack("<Ii", surface, blend)


def draw_run(op, calls):
    """A draw run's entries: each call's words that differ from the call
    before, after the mask that marks them."""
    entries, before = b"", [0] * (len(calls[0]) // 4)
    for call in calls:
        words = list(struct.unpack("<%dI" % (len(call) // 4), call))
        mask = sum(1 << i for i, (a, b) in enumerate(zip(words, before)) if a != b)
        entries += struct.pack("<I", mask) + b"".join(
            struct.pack("<I", word) for i, word in enumerate(words) if mask >> i & 1)
        before = words
    return record(5, op, entries)


def listed(folder):
    """Every kind of record and every operation a capture records, for the
    listing; `word` is the writing build's word size."""
    def make(word, clear_colour=0x00102030, faulty=False, extra=False):
        c = Capture(word=word)
        c.frames = 7  # a kept capture's, from its key frame's first
        w = c.word
        c.add(record(9, 0, struct.pack("<II", 1, 7)))
        c.log(7, "ORVO capture: recording to listed.orvocap")
        c.setup(160, 120)
        for item, payload in TOLD_MACHINE:
            c.add(record(MACHINE, item, payload))
        c.add(record(10, 0))
        c.add(record(ENGINE_ANSWER, ASSET_LOAD, text("hero.png") + struct.pack("<?I", True, 5) +
                     b"\x89PNG\x00"))
        c.add(record(OPERATION, 100, b"\x01" + text("hero.png") + struct.pack("<I?I", 0, True, 1)))
        c.surface_load(b"\x89PNG\x01\x02", 2)
        c.add(record(OPERATION, 100, b"\x00" + struct.pack("<I?I", 16, False, 0)))
        c.surface_create(64, 32, 3)
        c.canvas_create(32, 16, 0x1234)
        c.add(record(OPERATION, 98, struct.pack(w, 0x1234) + struct.pack("<I", 4)))
        for op in (102, 103):
            c.add(record(OPERATION, op, struct.pack("<I?i", 3, op == 102, 64 if op == 102 else 32)))
        c.add(record(OPERATION, 104, struct.pack("<I?iiii?", 3, True, 0, 0, 4, 4, True)))
        c.add(record(OPERATION, 105, struct.pack("<I", 3)))
        c.add(record(OPERATION, 94, struct.pack(w, 7)), record(OPERATION, 95, struct.pack(w, 9)))
        c.frame_begin(160, 120)
        if faulty:
            c.add(record(OPERATION, 85, b"\x30\x20\x10"))
        else:
            c.clear(clear_colour)
        c.add(record(OPERATION, 86, struct.pack("<ffffIf", 1, 2, 3.5, -4, 0xFF00FF00, 0.125)))
        triangle = b"".join(struct.pack("<fffIff", x, y, 0, 0xFFFFFFFF, 0, 0)
                            for x, y in [(0, 0), (10, 0), (0, 10)])
        c.add(record(OPERATION, 87, b"\x01" + triangle + struct.pack("<Ii", 0, 0)))
        c.add(record(OPERATION, 87, b"\x00"))
        c.bookmark(1)
        c.add(record(BOOKMARK, 0, struct.pack("<II", 1, 0)))  # a number given twice
        c.add(draw_run(88, [quad_words(x, 0x80FFFFFF, 1, MIX_ALPHA | 4) for x in (0, 10, 20)]))
        c.add(record(OPERATION, 89, struct.pack("<iIi?i?", 4, 2, 1 | 8, True, 4000, True)))
        c.add(record(OPERATION, 90, struct.pack("<iI", 1, 4) + quad_words(40, 0xFF0000FF, 2, 0)[:96]))
        c.add(record(OPERATION, 89, struct.pack("<iIi??", 3, 0, 0, False, False)))
        c.add(record(OPERATION, 90, struct.pack("<iI", 0, 0)))
        c.add(record(OPERATION, 91, struct.pack("<iiii", 0, 0, 80, 60)))
        c.add(record(OPERATION, 92, struct.pack("<7f", 1, 2, 0, 0, 90, 2, 0.5)))
        c.log(7, "a line\twith a \"quote\"")
        c.frame_end()
        c.frame_begin(160, 120)
        c.add(record(OPERATION, 83, struct.pack(w, 0x1234) + b"\x00"))
        c.frame_end()
        if extra:
            boxed_frame(c, 160, 120, 0x000000)
        c.surface_free(1)
        c.canvas_free(0x1234)
        c.release()
        return c.bytes()

    write(folder, "listed.orvocap", make(8))
    write(folder, "listed_4.orvocap", make(4))
    write(folder, "listed_changed.orvocap", make(8, clear_colour=0x00102031))
    write(folder, "listed_faulty.orvocap", make(8, faulty=True))
    write(folder, "listed_extra.orvocap", make(8, extra=True))

    run = Capture()
    run.setup(160, 120)
    run.frame_begin(160, 120)
    entries = draw_run(88, [quad_words(0, WHITE, 0, MIX_ALPHA)])
    run.add(struct.pack("<IHH", len(entries) - 8 + 8, 5, 88) + entries[8:] +
            struct.pack("<II", 1 << 26, 0))
    write(folder, "listed_faulty_run.orvocap", run.bytes())


def batch_close_count_past_its_bytes(folder):
    """A Batch_Close whose vertex count times 24 bytes wraps to 8 in 32 bits."""
    capture = Capture()
    capture.setup(160, 120)
    capture.frame_begin(160, 120)
    capture.add(record(OPERATION, 89, struct.pack("<iIi?i?", 4, 0, MIX_ALPHA, True, 1000, True)))
    capture.add(record(OPERATION, 90, struct.pack("<iI", 1, 0x0AAAAAAB) + bytes(8)))
    capture.frame_end()
    capture.release()
    write(folder, "batch_close_count_past_its_bytes.orvocap", capture.bytes())


def steps(folder):
    """Frame 1 of steps.orvocap: one run ended by each cause, in the order of
    the expected listing; frame 0 leaves texture 1 bound to the next."""
    red = png(2, 2, lambda x, y: (255, 0, 0))
    green = png(2, 2, lambda x, y: (0, 255, 0))
    capture = Capture()
    capture.setup(160, 120)
    capture.surface_load(red, 1)
    capture.add(record(ENGINE_ANSWER, ASSET_LOAD, text("hero.png") + struct.pack("<?I", True, len(red)) + red))
    capture.add(record(OPERATION, 100, b"\x01" + text("hero.png\0") + struct.pack("<I?I", 0, False, 3)))
    capture.canvas_create(16, 16, 0x7000)
    capture.frame_begin(160, 120)
    capture.clear(0x000000)
    capture.quad(0, 0, 10, 10, surface=1)
    capture.frame_end()

    capture.surface_load(green, 2)
    # The frame's calls, from 0 at the Surface_Load above.
    capture.frame_begin(160, 120)                 # 1
    capture.bookmark(1)
    capture.clear(0x000000)                       # 2
    capture.quad(0, 0, 10, 10)                    # 3: ended by another texture
    capture.quad(20, 0, 10, 10, surface=1)        # 4: by another blend mode
    capture.quad(40, 0, 10, 10, surface=1, blend=0)  # 5: by another primitive type
    capture.add(record(OPERATION, 86, struct.pack("<ffffIf", 60, 5.5, 70, 5.5, WHITE, 0)))  # 6
    capture.add(record(OPERATION, 91, struct.pack("<iiii", 0, 0, 0, 0)))  # 7: View_SetClip
    capture.quad(0, 20, 10, 10)                   # 8
    capture.add(record(OPERATION, 92, struct.pack("<7f", 0, 0, 0, 0, 0, 1, 1)))  # 9
    capture.quad(20, 20, 10, 10, surface=2)       # 10
    capture.surface_free(2)                       # 11: its texture freed
    capture.quad(40, 20, 10, 10)                  # 12
    blue = 0xFF0000FF
    capture.add(record(OPERATION, 89, struct.pack("<iIi?i?", 4, 0, MIX_ALPHA, True, 1000, True)))  # 13
    corners = [(60, 20), (70, 20), (70, 30), (60, 30)]
    capture.add(record(OPERATION, 90, struct.pack("<iI", 1, 4) + b"".join(
        struct.pack("<fffIff", x, y, 0.0, blue, 0.0, 0.0) for x, y in corners)))  # 14
    # 15-1013, with 14 the run full, and 1014: one draw-run record, the run
    # ending inside it.
    capture.draw_run([(0, 40, 10, 10)] * 999 + [(20, 40, 10, 10)])
    capture.frame_end()                           # 1015: Frame_End
    capture.release()
    write(folder, "steps.orvocap", capture.bytes())

    faulty = Capture()
    faulty.setup(160, 120)
    faulty.add(record(OPERATION, 99, struct.pack("<i", 8)))
    faulty.release()
    write(folder, "surface_create_faulty.orvocap", faulty.bytes())

    boxes = [[(0, 0, 10, 10, (255, 255, 255))], [(20, 0, 10, 10, (255, 0, 0))],
             [(40, 0, 10, 10, (255, 0, 0))], [(60, 5, 10, 1, (255, 255, 255))],
             [(0, 20, 10, 10, (255, 255, 255))], [(20, 20, 10, 10, (0, 255, 0))],
             [(40, 20, 10, 10, (255, 255, 255))],
             [(60, 20, 10, 10, (0, 0, 255)), (0, 40, 10, 10, (255, 255, 255))],
             [(20, 40, 10, 10, (255, 255, 255))]]
    drawn = []
    for step, added in enumerate(boxes, 1):
        drawn += added

        def pixel(x, y, drawn=list(drawn)):
            for bx, by, bw, bh, colour in reversed(drawn):
                if bx <= x < bx + bw and by <= y < by + bh:
                    return colour
            return (0, 0, 0)
        write(folder, "steps_%d.png" % step, png(160, 120, pixel))
def lifetimes(folder):
    MIX_COLOR_ADD, MIX_DEPTH = 1, 4
    gone = png(4, 4, lambda x, y: (200, 40, 40))
    gone = gone[:33] + struct.pack(">I", 10) + b"tEXtGONE-ASSET" + b"\0" * 4 + gone[33:]
    kept = png(4, 4, lambda x, y: (40, 200, 40) if (x + y) % 2 else (120, 120, 120))
    canvas = 0x7000
    capture = Capture()
    capture.setup(160, 120)
    capture.asset_load("gone.png", gone, 1)
    capture.surface_load(kept, 2)
    capture.canvas_create(32, 32, canvas)
    capture.canvas_surface(canvas, 3)
    # Before the first frame: the depth test on and off again, as frames begin.
    capture.quad(0, 0, 1, 1, blend=MIX_ALPHA | MIX_DEPTH)
    capture.quad(0, 0, 1, 1)
    for number in range(6):
        if number == 1:
            capture.add(record(OPERATION, 83, struct.pack("<Q?", canvas, True)))
            capture.clear(0x203040)
            capture.quad(4, 4, 20, 20, colour=0xFFFFFF00)
            capture.surface_free(1)
            capture.frame_end()
            continue
        capture.frame_begin(160, 120)
        capture.clear(0x102030)
        if number == 0:
            capture.quad(10, 10, 30, 30, surface=1)
            faulty_at = len(capture.parts)
        if number <= 3:
            capture.quad(50, 10, 30, 30, surface=2, colour=0xFF604020)
        if number >= 2:
            capture.quad(90, 10, 30, 30, surface=3)
        # Two overlapping quads in each order: the depth test decides.
        capture.quad(10, 60, 40, 40, colour=0xFFFF0000, z=0.5)
        capture.quad(30, 70, 40, 40, colour=0xFF00FF00, z=-0.5)
        capture.quad(90, 60, 40, 40, colour=0xFF0000FF, z=-0.5)
        capture.quad(110, 70, 40, 40, colour=0xFFFFFF00, z=0.5)
        # The texture mode the next frame's textured quads are drawn with.
        capture.quad(140, 0, 10, 10, surface=2 if number <= 3 else 0,
                     blend=MIX_ALPHA | (MIX_COLOR_ADD if number % 2 == 0 else 0))
        if number == 3:
            capture.surface_free(2)
        capture.frame_end()
    capture.canvas_free(canvas)
    capture.release()
    write(folder, "lifetimes.orvocap", capture.bytes())
    capture.parts.insert(faulty_at, record(OPERATION, 101, b"\x01\x00"))
    write(folder, "lifetimes_faulty.orvocap", capture.bytes())


def large(folder):
    """Uploads of zeros, a name's answer and its Surface_Load each, past
    2 GiB; the zeros are a hole of the sparse file."""
    asset = 64 << 20
    uploads = 36
    path = os.path.join(folder, "large.orvocap")
    with open(path, "wb") as out:
        start = Capture()
        start.setup(64, 48)
        out.write(start.bytes())
        name = b"zeros"
        for _ in range(uploads):
            payload_size = 4 + len(name) + 1 + 4 + asset
            out.write(struct.pack("<IHH", payload_size, ENGINE_ANSWER, ASSET_LOAD))
            out.write(struct.pack("<I", len(name)) + name + struct.pack("<?I", True, asset))
            out.seek(asset, os.SEEK_CUR)
            load = b"\x01" + struct.pack("<I", len(name)) + name + struct.pack("<I?I", 0, False, 0)
            out.write(record(OPERATION, 100, load))
        end = Capture()
        end.parts = []
        end.frame_begin(64, 48)
        end.clear(0x00C000)
        end.frame_end()
        end.release()
        out.write(end.bytes())
    write(folder, "large_0.png", png(64, 48, lambda x, y: (0, 0xC0, 0)))


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--large"):
        sys.exit("usage: make_captures.py FOLDER [--large]")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for make in (frames, resized, refused_surface, freed_after_the_last_frame, screens,
                 without_frame_ends, batch_close_count_past_its_bytes, bookmarked, told,
                 steps, listed, lifetimes):
        make(folder)
    if len(sys.argv) == 3:
        large(folder)


if __name__ == "__main__":
    main()
