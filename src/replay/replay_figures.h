// orvo_replay --figures: per frame, as CSV for tools, what the frame asked
// of the renderer and what it cost: its calls, primitives, the runs they
// were drawn in with the runs each cause ended (the renderer's own rule and
// list, followed as --steps follows it: replay_runs.h), its texture binds,
// the player's frame time (from the frame marks the capture recorded) and
// the replay's. The frames from --first to --last are printed; those
// before --first are played unprinted, since they make its surfaces.
//
// One header line, then one line a frame:
//   frame,calls,primitives,runs,texture_binds,ended_Texture,...,ended_FrameEnd,player_ms,replay_ms
// the ended_ columns in the order of the run-end list (run_end.h). The
// player's time of a frame is from the frame mark before it to its own, so
// the capture's first frame has none (the field is empty).
#pragma once

#include <string>

#include "plugin_library.h"
#include "replay_options.h"
#include "replay_pass.h"

// Plays `plan` and prints the figures on standard output; kDone, or the
// status with the reason in `error`.
int PrintFigures(const ReplayOptions& options, PassPlan plan, const PluginLibrary& renderer,
                 std::string* error);
