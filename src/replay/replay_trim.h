// orvo_replay --trim --first A --last B -o OUT: a capture of frames A to B
// that replays on its own, drawing what those frames drew in a replay of
// the whole capture. It holds the header, the machine records, a key frame
// (capture_format/key_frame.h, as a keep-last capture's segments begin)
// with what frame A needs, made from its recorded bytes, then the records
// of frames A to B with their log lines and bookmarks, and an end record.
// What frame A does not need stays out: a surface freed before it leaves
// no record, nor its asset.
//
// Without --last the trim goes to the capture's end: what the game did
// after its last frame comes too, and the capture's own end record (none
// for a cut capture, whose whole frames are trimmed). Nothing is played
// and no plug-in is loaded; the capture is only read, and OUT is never a
// file that was there.
#pragma once

#include <stdio.h>

#include <string>

#include "replay_options.h"

// A replay status (replay_options.h), with the reason in `error`: kDone
// with one line of what was written on `out`; kBadCommandLine for no OUT,
// OUT the capture itself or frames it does not have; kCannotRun for an OUT
// that exists or cannot be written (nothing of it is left); kBadCapture
// for a capture that cannot be played.
int TrimCapture(const ReplayOptions& options, FILE* out, std::string* error);
