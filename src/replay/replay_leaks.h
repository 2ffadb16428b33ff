// orvo_replay --leaks: the surfaces and canvases a capture's game made and
// never freed, each with the call and frame that made it and, for a
// Surface_Load, the asset's name (or its size, for an image given from
// memory). The capture is read, nothing played: a leak is the game's, and
// the results the capture recorded name what its renderer gave, so the list
// needs no window and no plug-in file, and is the same on any machine.
//
// Calls are counted as --steps counts them: from 0 in each frame (the
// frame's calls after the frame mark before it), each entry of a draw-run
// record one; a keep-last capture's key frame is read where a replay plays
// it (before the first frame mark) and passed over elsewhere.
#pragma once

#include <stdio.h>

#include <string>

#include "replay_options.h"

// Prints the list on `out`: the exit status (kBadCapture with the reason in
// `error`, kCutShort after the list of what was made before a cut).
int PrintLeaks(const ReplayOptions& options, FILE* out, std::string* error);
