// The replayer's pictures: a frame read back from the renderer's OpenGL
// context, written as PNG, and the difference of two.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <orvo/orvo.h>

// 8-bit RGBA pixels, rows top first.
struct ReplayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The back buffer's bottom-left `width` x `height` pixels, which a frame
// of that screen size draws to on a window as large or larger: read at the
// renderer's swap (replay_swaps.h), or after a Frame_End that did not swap.
ReplayPicture ReadBackBuffer(int width, int height);

// The frame being drawn, read from the back buffer before Frame_End swaps
// it, for a plug-in file whose swaps cannot be watched: View_SetClip(0, 0,
// 0, 0) has the renderer draw what it queued first (which its figures then
// count); Frame_Begin switches clipping off anyway, so no later frame
// differs.
ReplayPicture ReadFrameBeforeSwap(ORVO& renderer, int width, int height);

// Writes `picture` as a PNG file without its alpha; false on failure.
bool WritePng(const std::string& path, const ReplayPicture& picture);

// A picture of where `a` and `b` differ: differing pixels in full magenta,
// the others a dim grey of a's brightness; the count of differing pixels
// in `differing`. The pictures must be of one size.
ReplayPicture Difference(const ReplayPicture& a, const ReplayPicture& b, long* differing);
