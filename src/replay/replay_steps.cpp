/*
 * Plays a capture up to one chosen frame and lists the runs drawn in it, with a picture after each
 * when a folder is given. A RunFollower, handed to the pass through its plan, calls back at each
 * drawn run, and the callback gathers the steps. The picture for Frame_End's run is written after
 * the pass, from its result, and the list is printed last.
 */
#include "replay_steps.h"

#include <stdio.h>

#include <filesystem>
#include <vector>

#include "replay_pictures.h"
#include "replay_runs.h"

// Texture names are the capture's, as the game gave them and --dump shows
// them.

namespace {

// The calls as numbers and ranges: "4-9, 12".
std::string CallsInWords(const std::vector<uint32_t>& calls) {
  std::string text;
  // For 4 to 9 and 12, last moves from index 0 to 5, giving "4-9", and i resumes at 6 for "12".
  for (size_t i = 0; i < calls.size();) {
    size_t last = i;
    while (last + 1 < calls.size() && calls[last + 1] == calls[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(calls[i]);
    if (last > i) text += "-" + std::to_string(calls[last]);
    i = last + 1;
  }
  return text;
}

std::string StepPath(const std::string& folder, uint32_t frame, size_t step) {
  return folder + "/frame_" + std::to_string(frame) + "_step_" + std::to_string(step) + ".png";
}

}  // namespace

const char* RunEndWords(RunEnd cause) {
  switch (cause) {
#define RUN_END_WORDS(name, text, remedy) \
  case RunEnd::name:                      \
    return text;
    ORVO_RUN_ENDS(RUN_END_WORDS)
#undef RUN_END_WORDS
    case RunEnd::None:
      break;
  }
  return "none";
}

std::string PrimitivesInWords(int32_t type, long long count) {
  const char* name = type == PRIM_LINES       ? "line"
                     : type == PRIM_TRIANGLES ? "triangle"
                     : type == PRIM_QUADS     ? "quad"
                                              : nullptr;
  // A captured Batch_Open can carry another type: 2 of type 5 reads "2 primitives of 5 vertices".
  if (!name) {
    return std::to_string(count) + " primitive" + (count == 1 ? "" : "s") + " of " +
           std::to_string(type) + " vertices";
  }
  return std::to_string(count) + " " + name + (count == 1 ? "" : "s");
}

int PlaySteps(const ReplayOptions& options, PassPlan plan, const PluginLibrary& renderer,
              std::string* error) {
  // The plan must have a chosen frame; the first is shown and any others are ignored.
  const uint32_t shown = *plan.chosen.begin();
  plan.last = shown;
  plan.toTheEnd = false;
  plan.plays = 1;
  const bool pictures = !options.pngFolder.empty();
  if (pictures) {
    std::error_code failure;
    std::filesystem::create_directories(options.pngFolder, failure);
    // This check decides, not the error code: a folder that already exists is fine.
    if (!std::filesystem::is_directory(options.pngFolder, failure)) {
      *error = "cannot write pictures into " + options.pngFolder;
      return kCannotRun;
    }
  }

  struct Step {
    DrawnRun run;
    std::string picture;
  };
  std::vector<Step> steps;
  std::string unwritten;
  RunFollower follower;
  plan.runs = &follower;
  // Kept to the end of the process, as every pass is.
  Pass* pass = new Pass(plan, renderer, options.plugin);
  // Set after the pass is made, since it uses it, but before Run, which sets off the calls.
  follower.runDrawn = [&](const DrawnRun& run) {
    if (pass->PlayingFrame() != shown) return;
    steps.push_back({run, ""});
    // The follower speaks in the replay's texture names, so the stored copy gets the capture's.
    steps.back().run.surface = pass->CapturedSurface(run.surface);
    if (!pictures) return;
    // The step is already in the list, so its size numbers files from 1, as the printed list does.
    steps.back().picture = StepPath(options.pngFolder, shown, steps.size());
    // Frame_End's run is in the picture read at its swap.
    if (run.cause == RunEnd::FrameEnd) return;
    // A failed write does not stop the pass; the first path that failed is kept for the error.
    if (!WritePng(steps.back().picture, pass->ReadDrawnSoFar()) && unwritten.empty()) {
      unwritten = steps.back().picture;
    }
  };
  PassResult played;
  if (int status = pass->Run(&played, error)) {
    // The player's reasons lack a subject, as in "has a faulty record", so the capture's name goes
    // before them.
    if (status == kBadCapture) *error = options.capture + " " + *error;
    return status;
  }
  for (const Step& step : steps) {
    if (step.run.cause != RunEnd::FrameEnd || step.picture.empty()) continue;
    if (!WritePng(step.picture, played.pictures[shown]) && unwritten.empty()) {
      unwritten = step.picture;
    }
  }
  if (!unwritten.empty()) {
    *error = "cannot write " + unwritten;
    return kCannotRun;
  }
  printf("frame %u: %zu run%s drawn\n", shown, steps.size(), steps.size() == 1 ? "" : "s");
  for (size_t i = 0; i < steps.size(); ++i) {
    const DrawnRun& run = steps[i].run;
    printf("step %zu: %s: %s, texture %u, blend %d, calls %s%s%s\n", i + 1,
           RunEndWords(run.cause), PrimitivesInWords(run.type, run.primitives).c_str(),
           run.surface, run.blend, CallsInWords(run.calls).c_str(),
           steps[i].picture.empty() ? "" : ": ", steps[i].picture.c_str());
  }
  return kDone;
}
