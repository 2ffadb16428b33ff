// orvo_replay --diff OTHER CAPTURE: two captures compared call by call in
// the terms of --dump (replay_dump.h), nothing played. Surfaces are
// compared by the names the renderer gave, as recorded: two runs of the
// same game through the same renderer get the same names, and a name that
// differs is a difference a developer wants to see. Canvases are compared
// by the order they were made: a canvas is an address, which differs from
// run to run and between builds. Compared: the calls with their
// arguments and results, the engine's answers, the frame marks' numbers,
// key frames and the end record. Not compared, since they differ between
// any two runs: the machine records, the log lines, the bookmarks and the
// marks' times.
//
// Frames are held side by side in order, each its records up to its mark,
// and the records after the last mark last. Said: the first call that
// differs (its frame and index, both captures' lines), and the frames that
// differ, a frame one capture has and the other lacks among them.
#pragma once

#include <stdio.h>

#include <string>

#include "replay_options.h"

// Prints the comparison of options.diff with options.capture on `out`; the
// status as --compare's: kDone the same, kPicturesDiffer they differ,
// kBadCapture with the reason in `error` for one that cannot be read,
// kCutShort for one cut short whose whole frames are the same (the
// difference comes first).
int PrintCaptureDiff(const ReplayOptions& options, FILE* out, std::string* error);
