// orvo_replay --steps N: frame N built run by run. The capture is played up
// to frame N's end through the renderer, whose runs are followed as its
// batching rule draws them (replay_runs.h); each run of frame N is listed
// with why it ended (the renderer's list of causes, run_end.h), its
// primitives, texture and blend mode and the frame's calls it holds, and,
// with --png, the frame as it stood once that run was drawn is written as
// DIR/frame_N_step_K.png.
//
// Each picture is read from the back buffer right after the call in which
// the renderer drew the run, so it holds that run and every one before it
// and nothing queued after; the run Frame_End draws is read at the swap, as
// --png reads a frame, so the last step's picture is the frame's. Nothing
// is called on the renderer that the capture did not call.
#pragma once

#include <string>

#include "plugin_library.h"
#include "replay_options.h"
#include "replay_pass.h"

// Plays `plan` (its one chosen frame the frame shown) and prints the runs
// on standard output; kDone, or the status with the reason in `error`.
int PlaySteps(const ReplayOptions& options, PassPlan plan, const PluginLibrary& renderer,
              std::string* error);

// The words of the run-end list for `cause`.
const char* RunEndWords(RunEnd cause);
// A run's primitives in words: "3 quads", "1 line".
std::string PrimitivesInWords(int32_t type, long long count);
