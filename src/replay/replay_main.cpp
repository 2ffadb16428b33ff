// orvo_replay: plays a capture file (written by the capture plug-in) through
// a renderer plug-in file on a window of its own, answering the renderer's
// engine calls from the capture. It can write chosen frames as PNG, time
// each frame over repeated plays, and play the capture through a second
// plug-in file to show where the two draw differently.
//
// Here: what is checked before anything plays (the capture's outline, the
// plug-in files, the folder for the pictures), the passes, and what they
// gave. The command line is replay_options.h, the outline replay_outline.h,
// a pass replay_pass.h. The capture is only read.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "hosted_renderer.h"
#include "plugin_library.h"
#include "replay_diff.h"
#include "replay_dump.h"
#include "replay_figures.h"
#include "replay_info.h"
#include "replay_leaks.h"
#include "replay_marks.h"
#include "replay_options.h"
#include "replay_outline.h"
#include "replay_pass.h"
#include "replay_pictures.h"
#include "replay_steps.h"
#include "replay_trim.h"

namespace {

int Fail(int status, const std::string& reason) {
  fprintf(stderr, "orvo_replay: %s\n", reason.c_str());
  return status;
}

// Takes a copy, since it sorts. An even count gives the mean of the middle two: 4, 1, 3, 2 gives
// 2.5. The values must not be empty, or middle - 1 would wrap below zero.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// An empty folder means the current one: "", "difference" and 7 give "./difference_7.png".
std::string FramePath(const std::string& folder, const char* name, uint32_t frame) {
  return (folder.empty() ? "." : folder) + "/" + name + "_" + std::to_string(frame) + ".png";
}

std::string FileName(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

void PrintTimes(const ReplayOptions& options, const std::string& plugin,
                const PassResult& result) {
  std::vector<double> all;
  for (const auto& [frame, plays] : result.times) {
    all.insert(all.end(), plays.begin(), plays.end());
    if (options.loops > 0) {
      printf("frame %u: min %.3f ms, median %.3f ms, max %.3f ms\n", frame,
             *std::min_element(plays.begin(), plays.end()), Median(plays),
             *std::max_element(plays.begin(), plays.end()));
    }
  }
  if (all.empty()) return;
  printf("%s: frames %u to %u, %zu played: min %.3f ms, median %.3f ms, max %.3f ms a frame\n",
         FileName(plugin).c_str(), result.times.begin()->first, result.times.rbegin()->first,
         all.size(), *std::min_element(all.begin(), all.end()), Median(all),
         *std::max_element(all.begin(), all.end()));
}

// The plug-in file loaded, or null with the reason: one that does not load,
// and the capture plug-in, which would record the replay instead of drawing
// it (over the capture played, when that is its own file).
std::unique_ptr<PluginLibrary> LoadRenderer(const std::string& path, std::string* error) {
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(path, error);
  if (library && library->Exports(capture_format::kCapturePluginExport)) {
    *error = path + " is the capture plug-in, which records and does not draw: replay through "
                    "a renderer, such as the one it captured through";
    return nullptr;
  }
  return library;
}

// Whether the picture `path` can be written, its folder made if need be:
// the file is opened to add to (what it holds stays) and taken away again
// when it was not there.
bool CanWritePicture(const std::string& folder, const std::string& path, std::string* error) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  const bool there = std::filesystem::exists(path, failure);
  FILE* file = fopen(path.c_str(), "ab");
  if (!file) {
    *error = "cannot write pictures into " + folder;
    return false;
  }
  fclose(file);
  if (!there) remove(path.c_str());
  return true;
}

// The chosen frames from the --frame texts (default: the last played);
// false with the reason for one outside the frames played.
bool ChooseFrames(const ReplayOptions& options, uint32_t first, uint32_t last,
                  std::set<uint32_t>* chosen, std::string* error) {
  for (const std::string& text : options.frameTexts) {
    char* end = nullptr;
    unsigned long frame = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || frame < static_cast<unsigned long>(first) || frame > last) {
      *error = "--frame " + text + ": a frame from " + std::to_string(first) + " to " +
               std::to_string(last) + " is needed";
      return false;
    }
    chosen->insert(static_cast<uint32_t>(frame));
  }
  // No --frame: every frame of a range --first or --last gives, else the
  // last played.
  const bool ranged = options.first > 0 || options.last != ReplayOptions::kToTheEnd;
  if (chosen->empty() && (!options.pngFolder.empty() || !options.compare.empty())) {
    for (uint32_t frame = ranged ? first : last; frame < last; ++frame) chosen->insert(frame);
    chosen->insert(last);
  }
  return true;
}

// What the passes play of the capture outlined; kDone, or the status with
// the reason in `error` for frames the capture does not have whole.
int PlanPasses(const ReplayOptions& options, const CaptureOutline& outline, PassPlan* plan,
               std::string* error) {
  const uint32_t frames = outline.frames;
  if (frames == 0 && outline.cut) {
    *error = options.capture + " " + outline.cutReason + ", before its first whole frame";
    return kBadCapture;
  }
  const bool framesAsked = options.first > 0 || !options.frameTexts.empty() ||
                           !options.pngFolder.empty() || !options.compare.empty();
  if (frames == 0 && framesAsked) {
    *error = options.capture + " holds no whole frame to show";
    return kBadCapture;
  }
  // A keep-last capture's frames keep the game's numbers: its first is
  // the first without --first.
  const uint32_t base = outline.firstFrame;
  const uint32_t lastFrame = frames ? base + (frames - 1) : base;
  const uint32_t first = options.first == 0 ? base : static_cast<uint32_t>(options.first);
  const std::string has = ": " + options.capture + " has frames " + std::to_string(base) +
                          " to " + std::to_string(lastFrame);
  if (frames > 0 && (first < base || first > lastFrame)) {
    *error = "--first " + std::to_string(options.first) + has;
    return kBadCommandLine;
  }
  if (frames > 0 && options.last != ReplayOptions::kToTheEnd &&
      static_cast<uint32_t>(options.last) < base) {
    *error = "--last " + std::to_string(options.last) + has;
    return kBadCommandLine;
  }
  plan->capture = options.capture;
  plan->first = first;
  plan->last = frames ? std::min(static_cast<uint32_t>(options.last), lastFrame) : 0;
  if (!ChooseFrames(options, first, plan->last, &plan->chosen, error)) return kBadCommandLine;
  plan->toTheEnd = options.last == ReplayOptions::kToTheEnd;
  if (outline.cut) plan->end = outline.wholeEnd;
  plan->plays = std::max(1, options.loops);
  plan->windowWidth = outline.widest > 0 ? outline.widest : 800;
  plan->windowHeight = outline.tallest > 0 ? outline.tallest : 600;
  plan->quiet = options.quiet;
  return kDone;
}

// The first chosen frame's picture, written once before anything plays.
bool CanWriteFirstPicture(const ReplayOptions& options, const std::set<uint32_t>& chosen,
                          std::string* error) {
  if (chosen.empty()) return true;
  const std::string folder = options.pngFolder.empty() ? "." : options.pngFolder;
  const char* name = options.pngFolder.empty() ? "difference" : "frame";
  return CanWritePicture(folder, FramePath(folder, name, *chosen.begin()), error);
}

int WritePictures(const ReplayOptions& options, const std::set<uint32_t>& chosen,
                  PassResult& played) {
  for (uint32_t frame : chosen) {
    if (options.pngFolder.empty()) break;
    std::string path = FramePath(options.pngFolder, "frame", frame);
    if (!played.pictures.count(frame) || !WritePng(path, played.pictures[frame])) {
      return Fail(kCannotRun, "cannot write " + path);
    }
    printf("frame %u: %s\n", frame, path.c_str());
  }
  return kDone;
}

// The second pass, through the --compare file, and where its pictures
// differ from the first's; the status, from `status` on.
int Compare(const ReplayOptions& options, const PassPlan& plan, const PluginLibrary& compared,
            PassResult& played, int status) {
  PassPlan once = plan;
  once.plays = 1;
  PassResult other;
  std::string error;
  Pass* second = new Pass(once, compared, options.compare);
  if (int failed = second->Run(&other, &error)) {
    return Fail(failed, failed == kBadCapture ? options.capture + " " + error : error);
  }
  PrintTimes(options, options.compare, other);
  uint32_t firstDiffering = 0;
  for (uint32_t frame : plan.chosen) {
    long differing = 0;
    ReplayPicture difference =
        Difference(played.pictures[frame], other.pictures[frame], &differing);
    std::string path = FramePath(options.pngFolder, "difference", frame);
    if (!WritePng(path, difference)) return Fail(kCannotRun, "cannot write " + path);
    printf("frame %u: %ld of %d pixels differ between %s and %s: %s\n", frame, differing,
           difference.width * difference.height, FileName(options.plugin).c_str(),
           FileName(options.compare).c_str(), path.c_str());
    if (differing && status != kPicturesDiffer) {
      status = kPicturesDiffer;
      firstDiffering = frame;
    }
  }
  if (status == kPicturesDiffer && plan.chosen.size() > 1) {
    printf("first frame whose pixels differ: %u\n", firstDiffering);
  }
  return status;
}

// What the end of the capture says, after a play.
void NoteEnd(const std::string& capture, const CaptureOutline& outline) {
  if (outline.cut) {
    const uint32_t base = outline.firstFrame;
    const std::string whole = outline.frames == 1
                                  ? "the frame before it (" + std::to_string(base) + ") is whole"
                                  : "the " + std::to_string(outline.frames) +
                                        " frames before it (" + std::to_string(base) + " to " +
                                        std::to_string(base + outline.frames - 1) + ") are whole";
    fprintf(stderr, "orvo_replay: %s %s; %s\n", capture.c_str(), outline.cutReason.c_str(),
            whole.c_str());
  } else if (!outline.ended) {
    fprintf(stderr, "orvo_replay: note: %s has no end record: the game ended without giving "
                    "back its renderer, or the capture was cut\n", capture.c_str());
  } else if (outline.endReason == capture_format::kEndedAtSizeLimit) {
    fprintf(stderr, "orvo_replay: note: %s stopped at its size limit; the game went on\n",
            capture.c_str());
  }
}

int RunReplay(int argc, char** argv) {
  ReplayOptions options;
  std::string error;
  if (!ParseReplayOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "orvo_replay: %s\n%s", error.c_str(), kReplayUsage);
    return kBadCommandLine;
  }
  if (options.help || options.version) {
    fputs(options.help ? kReplayUsage : kReplayVersion, stdout);
    return kDone;
  }

  if (options.info || options.log || options.leaks || options.dump || !options.diff.empty()) {
    const int status = options.info    ? PrintCaptureInfo(options, stdout, &error)
                       : options.leaks ? PrintLeaks(options, stdout, &error)
                       : options.log   ? PrintCaptureLog(options, stdout, &error)
                       : options.dump  ? PrintCaptureDump(options, stdout, &error)
                                       : PrintCaptureDiff(options, stdout, &error);
    return status == kBadCapture || status == kBadCommandLine ? Fail(status, error) : status;
  }

  if (options.trim) {
    const int status = TrimCapture(options, stdout, &error);
    return status == kDone ? status : Fail(status, error);
  }

  CaptureOutline outline;
  if (!OutlineCapture(options.capture, &outline, &error)) {
    return Fail(kBadCapture, options.capture + " " + error);
  }
  if (!FramesOfBookmarks(outline.bookmarks, options.capture, &options, &error)) {
    return Fail(kBadCommandLine, error);
  }
  PassPlan plan;
  if (int status = PlanPasses(options, outline, &plan, &error)) return Fail(status, error);
  // Checked before anything plays: the plug-in files, and where the
  // pictures go.
  std::unique_ptr<PluginLibrary> renderer = LoadRenderer(options.plugin, &error);
  if (!renderer) return Fail(kCannotRun, error);
  std::unique_ptr<PluginLibrary> compared;
  if (!options.compare.empty()) {
    compared = LoadRenderer(options.compare, &error);
    if (!compared) return Fail(kCannotRun, error);
  }
  if (options.steps || options.figures) {
    const PluginLibrary& file = *renderer.release();
    if (int status = options.steps ? PlaySteps(options, plan, file, &error)
                                   : PrintFigures(options, plan, file, &error)) {
      return Fail(status, error);
    }
    NoteEnd(options.capture, outline);
    return outline.cut ? kCutShort : kDone;
  }
  if (!CanWriteFirstPicture(options, plan.chosen, &error)) return Fail(kCannotRun, error);

  // Each pass keeps its window, its renderer and its plug-in file to the
  // end of the process: the renderer never gives back its OpenGL context.
  PassResult played;
  Pass* pass = new Pass(plan, *renderer.release(), options.plugin);
  if (int status = pass->Run(&played, &error)) {
    return Fail(status, status == kBadCapture ? options.capture + " " + error : error);
  }
  NoteEnd(options.capture, outline);
  if (int status = WritePictures(options, plan.chosen, played)) return status;
  PrintTimes(options, options.plugin, played);
  const int status = outline.cut ? kCutShort : kDone;
  if (options.compare.empty()) return status;
  return Compare(options, plan, *compared.release(), played, status);
}

}  // namespace

int main(int argc, char** argv) {
  int status;
  try {
    status = RunReplay(argc, argv);
  } catch (const std::bad_alloc&) {
    status = Fail(kCannotRun, "out of memory");
  }
  EndProcessWithoutExitHandlers(status);
}
