// Frames given on orvo_replay's command line by the player's bookmarks:
// `mark:N` for --first, --last and --frame is the frame of bookmark N, which
// the capture's bookmark records give (docs/capture-format.md). Reading the
// text is here, and so is turning a bookmark into its frame once the
// capture's outline has read its bookmarks; nothing here reads the file.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "replay_options.h"

// What a frame's text is: a bookmark ("mark:" and a whole number from 1),
// a text that starts as one and is none ("mark:0", "mark:x"), or no
// bookmark at all (a frame number, or anything else).
enum class MarkText { kMark, kFaultyMark, kNoMark };
MarkText ReadMarkText(const std::string& text, uint32_t* number);

// The value of --first or --last: a frame number from 0 to
// ReplayOptions::kToTheEnd into `frame`, or a bookmark into `mark`; false
// with the reason for any other.
bool ReadFrameOption(const char* name, const std::string& text, int* frame, uint32_t* mark,
                     std::string* error);

// The frames of the bookmarks that options->firstMark, lastMark and the
// --frame texts name, from `bookmarks` (number to frame) of the capture
// `capture`, into options->first, last and those texts; false with the
// reason (one line) for a bookmark the capture does not have, a faulty
// one, and a --first after --last.
bool FramesOfBookmarks(const std::map<uint32_t, uint32_t>& bookmarks, const std::string& capture,
                       ReplayOptions* options, std::string* error);
