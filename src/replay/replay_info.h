// orvo_replay's two modes that read a capture and play nothing: --info,
// what the capture tells of the game's session (the player's machine, the
// frames and their times, the bookmarks, how many log lines), and --log,
// the engine's log lines as the capture recorded them, by frame. Both read
// the file once, with the reader every mode shares, open no window and
// load no plug-in file. A capture made before the capture recorded the
// machine and the log says so and prints what it has.
#pragma once

#include <stdio.h>

#include <string>

#include "replay_options.h"

// Prints the --info text of `options.capture` on `out`; the exit status
// (kBadCapture with the reason in `error` for a file that is no capture or
// has a faulty record, kCutShort after the text for one cut short).
int PrintCaptureInfo(const ReplayOptions& options, FILE* out, std::string* error);

// Prints the log lines of the frames --first, --last and --frame choose
// (all by default), one a line: "frame N: TEXT". The same statuses.
int PrintCaptureLog(const ReplayOptions& options, FILE* out, std::string* error);
