// A first pass over a capture file's records, before any window opens: the
// faults of the file are found, its whole frames counted, where a cut
// capture's whole part ends, and the screen sizes it answered, which are
// bounded, and the player's bookmarks. Only the engine answers of the
// screen size and the bookmarks are read; the other payloads are skipped.
// No OpenGL.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

// The largest screen a replay reads back, on each side: far above the
// screens of games (8K is 7680 x 4320), and a frame of it as RGBA (256 MiB)
// fits a 32-bit process. Said in the usage text and on the page.
constexpr int32_t kLargestScreenSide = 8192;

struct CaptureOutline {
  // Whole frames: each a Frame_End and the frame mark after it.
  uint32_t frames = 0;
  // The number of the first: a keep-last capture's frames keep the game's
  // numbers, given by the key frame it starts with.
  uint32_t firstFrame = 0;
  // The file ends inside a record: where and why, in `cutReason`; the
  // capture's whole part, to play, ends after its last frame mark, at
  // `wholeEnd`.
  bool cut = false;
  std::string cutReason;
  uint64_t wholeEnd = 0;
  bool ended = false;  // the capture's end record came
  uint16_t endReason = 0;
  // The largest width and height the capture answered (0 for none).
  int32_t widest = 0;
  int32_t tallest = 0;
  // The player's bookmarks: by number, the frame each marks (a number
  // given twice keeps its first).
  std::map<uint32_t, uint32_t> bookmarks;
};

// False with the reason in `error` for a capture that cannot be played: no
// such file, no capture, a faulty record, a frame mark with no Frame_End
// before it, a screen side above kLargestScreenSide. A cut is no fault:
// the outline says where it is.
bool OutlineCapture(const std::string& path, CaptureOutline* outline, std::string* error);
