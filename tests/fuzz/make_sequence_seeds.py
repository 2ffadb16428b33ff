#!/usr/bin/env python3
"""Writes the seed corpus of the sequence fuzzers (tests/fuzz/sequence_seeds):
one small file per kind of use, in the encoding of call_sequence.h. Run it
again after changing that encoding:  python3 tests/fuzz/make_sequence_seeds.py
"""
import os
import struct

(CORE_SETUP, FRAME_BEGIN, FRAME_END, FRAME_CLEAR, DRAW_LINE, DRAW_TRIANGLE, DRAW_QUAD,
 DRAW_NULL, BATCH_OPEN, BATCH_CLOSE, SET_CLIP, SET_TRANSFORM, SURFACE_CREATE, CANVAS_CREATE,
 SURFACE_LOAD_FROM_MEMORY, SURFACE_LOAD_ASSET, SURFACE_FREE, CANVAS_FREE, CANVAS_GET_SURFACE,
 SURFACE_SIZE, INERT_OPERATIONS, FAIL_NEXT_ALLOCATION) = range(22)

RAW = 0xC0  # an operand selector from here on reads the value whole


def raw_float(value):
    return bytes([RAW]) + struct.pack('<f', value)


def raw_int(value):
    return bytes([RAW]) + struct.pack('<i', value)


# Table picks by index (see the tables in call_sequence.cpp).
FLOAT_ZERO, FLOAT_ONE, FLOAT_NAN, FLOAT_INFINITY = 0, 2, 11, 13
SIZE_NEGATIVE, SIZE_ZERO, SIZE_SMALL, SIZE_PAST_LIMIT = 1, 3, 8, 10
COUNT_MINUS_ONE, COUNT_TWO, COUNT_TOO_MANY = 1, 4, 15
TYPE_QUADS, TYPE_FIVE, TYPE_ZERO = 2, 5, 6
# Id selectors: the first and second id the renderer handed out; 0; 2,
# which it never made here.
MADE_ID_0, MADE_ID_1, NO_ID, STRANGE_ID = 0, 1, 0xA1, 0xA3


def vertex(x, y):
    return raw_float(x) + raw_float(y) + bytes([FLOAT_ZERO]) + raw_int(-1) + \
        bytes([FLOAT_ZERO, FLOAT_ONE])


def quad(surface, blend=0):
    corners = [(10, 10), (50, 10), (50, 50), (10, 50)]
    return bytes([DRAW_QUAD]) + b''.join(vertex(*c) for c in corners) + \
        bytes([surface, blend])


def line(x1, y1, x2, y2):
    return bytes([DRAW_LINE]) + raw_float(x1) + raw_float(y1) + raw_float(x2) + \
        raw_float(y2) + raw_int(-1) + bytes([FLOAT_ZERO])


def tga_2x2():
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 32, 0x28)
    pixels = bytes([0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128])
    image = header + pixels
    return image + bytes(-len(image) % 4)


TGA = tga_2x2()
SETUP = bytes([CORE_SETUP])
FRAME = bytes([FRAME_BEGIN, NO_ID])  # for the window
END = bytes([FRAME_END])

SEEDS = {
    # The protocol kept: a surface, a frame of quads, lines and a batch run.
    'ordinary_frame': SETUP + bytes([SURFACE_CREATE, SIZE_SMALL, SIZE_SMALL]) + FRAME +
    bytes([FRAME_CLEAR, 0]) + quad(MADE_ID_0) + quad(MADE_ID_0) + line(0, 0, 100, 100) +
    bytes([BATCH_OPEN, TYPE_QUADS, MADE_ID_0, 0, 1, 1, 0]) + vertex(1, 2) +
    bytes([BATCH_CLOSE, COUNT_TWO]) + END,
    # Every kind of call before set-up, then set-up and a frame.
    'before_setup': FRAME + quad(STRANGE_ID) + bytes([BATCH_OPEN, TYPE_QUADS, 0, 0, 1]) +
    bytes([BATCH_CLOSE, COUNT_TWO, SET_CLIP, 0, 0, 0, 0, SURFACE_CREATE, SIZE_SMALL,
           SIZE_SMALL, CANVAS_CREATE, SIZE_SMALL, SIZE_SMALL, 0, SURFACE_SIZE, 0, STRANGE_ID]) +
    END + SETUP + FRAME + quad(NO_ID) + END,
    # Set-up twice, frames begun twice and ended twice.
    'frames_out_of_order': SETUP + SETUP + END + FRAME + quad(NO_ID) + FRAME + quad(NO_ID) + END + END,
    # Images from memory and as an asset, frees twice and of the other kind.
    'surfaces_and_canvases': SETUP +
    bytes([SURFACE_LOAD_FROM_MEMORY, 0, len(TGA) // 4]) + TGA +
    bytes([SURFACE_LOAD_ASSET, 1, len(TGA) // 4]) + TGA +
    bytes([CANVAS_CREATE, SIZE_SMALL, SIZE_SMALL, 1, CANVAS_GET_SURFACE, MADE_ID_0]) +
    FRAME + quad(MADE_ID_0) + quad(MADE_ID_1) +
    bytes([SURFACE_FREE, MADE_ID_0, SURFACE_FREE, MADE_ID_0, SURFACE_FREE, STRANGE_ID,
           CANVAS_FREE, MADE_ID_0, CANVAS_FREE, MADE_ID_0, SURFACE_SIZE, 1, MADE_ID_1]) +
    quad(MADE_ID_1) + END,
    # Values that are not numbers, negative and past every limit.
    'strange_values': SETUP + FRAME +
    bytes([SET_TRANSFORM, FLOAT_NAN, 0, 0, 0, 0, FLOAT_ONE, FLOAT_ONE]) +
    bytes([SET_TRANSFORM, 0, 0, 0, 0, FLOAT_INFINITY, FLOAT_ONE, FLOAT_ONE]) +
    bytes([SET_CLIP, 0, 0, SIZE_NEGATIVE, SIZE_NEGATIVE]) + line(float('nan'), 0, 1, 1) +
    bytes([SURFACE_CREATE, SIZE_PAST_LIMIT, SIZE_ZERO, SURFACE_CREATE, SIZE_NEGATIVE,
           SIZE_NEGATIVE, BATCH_OPEN, TYPE_FIVE, 0, 0, 1, 0, 0, BATCH_CLOSE, COUNT_TOO_MANY,
           BATCH_OPEN, TYPE_ZERO, 0, 0, 1, BATCH_CLOSE, COUNT_MINUS_ONE, DRAW_NULL, 0,
           DRAW_NULL, 1, INERT_OPERATIONS, 0, 0, 0, 0, 0]) + END,
    # Allocations that fail: set-up, then tried again; a frame without a buffer.
    'allocations_fail': bytes([FAIL_NEXT_ALLOCATION, 1]) + SETUP + SETUP +
    bytes([FAIL_NEXT_ALLOCATION, 1]) + FRAME + quad(NO_ID) + END +
    bytes([FAIL_NEXT_ALLOCATION, 0, SURFACE_CREATE, 4, 4]) + FRAME + quad(NO_ID) + END,
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sequence_seeds')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + '.bin'), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
