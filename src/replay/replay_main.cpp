// orvo_replay: plays a capture file (written by the capture plug-in) through
// a renderer plug-in file on a window of its own, answering the renderer's
// engine calls from the capture. It can write chosen frames as PNG, time
// each frame over repeated plays, and play the capture through a second
// plug-in file to show where the two draw differently.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "command_line.h"
#include "host_window.h"
#include "hosted_renderer.h"
#include "plugin_library.h"
#include "replay_engine.h"
#include "replay_pictures.h"
#include "replay_player.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exit statuses.
constexpr int kDone = 0;
constexpr int kCannotRun = 1;       // no window, a plug-in file that does not load, a PNG unwritten
constexpr int kBadCommandLine = 2;
constexpr int kBadCapture = 3;      // no capture, another version, cut short, a faulty record
constexpr int kPicturesDiffer = 4;  // --compare found pixels that differ

const char kUsage[] =
    "usage: orvo_replay [options] CAPTURE_FILE\n"
    "Plays a capture written by the capture plug-in (orvo_capture) through a renderer\n"
    "plug-in file, on a window of its own, the screen size and the assets taken from the\n"
    "capture. Frames are counted from 0, by the game's Frame_End calls.\n"
    "  --plugin FILE    the renderer plug-in file to play through (default: " ORVO_REPLAY_PLUGIN_NAME
    "\n"
    "                   beside orvo_replay)\n"
    "  --first N        the first frame to show, time or compare (default 0); the frames\n"
    "                   before it are played too, unshown, since they make its surfaces\n"
    "  --last N         the last frame to play (default: the capture's last)\n"
    "  --frame N        a frame for --png and --compare; give it again for more (default:\n"
    "                   the last frame played)\n"
    "  --png DIR        write each chosen frame as DIR/frame_N.png (DIR is made if need be)\n"
    "  --loop N         play the frames from --first to --last N times and print each\n"
    "                   frame's time (minimum, median, maximum over the plays)\n"
    "  --compare FILE   play the capture again through the plug-in file FILE and write,\n"
    "                   for each chosen frame, where the two pictures differ as\n"
    "                   DIR/difference_N.png (DIR from --png, else the current folder),\n"
    "                   differing pixels in magenta, with their count\n"
    "  --quiet          leave out the renderer's log lines\n"
    "  --help           this text\n"
    "Every run prints the frame times (minimum, median, maximum) of the frames played\n"
    "from --first on. Exit status: 0 done; 1 cannot run (no window, a plug-in file that\n"
    "does not load, a file unwritten); 2 a wrong command line; 3 the capture cannot be\n"
    "played (no capture file, another version of the format, cut short, a faulty\n"
    "record); 4 --compare found pixels that differ.\n";

struct Options {
  std::string capture;
  std::string plugin;
  std::string compare;
  std::string pngFolder;
  int first = 0;
  // INT_MAX stands for no limit; RunReplay lowers it to the capture's final frame.
  int last = INT_MAX;
  std::vector<std::string> frameTexts;
  // 0 when --loop is not given: the range is still played once, but PrintTimes leaves out the
  // lines for single frames.
  int loops = 0;
  bool quiet = false;
  bool help = false;
};

// Cuts at the last slash of either kind: "bin/orvo_replay" gives "bin", and a bare name gives ".",
// the current folder.
std::string ProgramFolder(const char* argv0) {
  std::string program = argv0;
  size_t separator = program.find_last_of("/\\");
  return separator == std::string::npos ? "." : program.substr(0, separator);
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  // Set before the options are read, so that --plugin overwrites it.
  options->plugin = ProgramFolder(argv[0]) + "/" + ORVO_REPLAY_PLUGIN_NAME;
  // The capture file comes last, after the options.
  int optionCount = argc;
  // A last argument that begins with "--" is an option, and the capture stays empty. For
  // "orvo_replay --loop 5 a.cap", argc is 4: a.cap becomes the capture and the option reader sees
  // only the first 3 entries.
  if (argc > 1 && std::string(argv[argc - 1]).rfind("--", 0) != 0) {
    options->capture = argv[argc - 1];
    optionCount = argc - 1;
  }
  if (!ReadCommandLine(optionCount, argv,
                       {
                           TextOption("--plugin", &options->plugin),
                           CountOption("--first", 0, INT_MAX, &options->first),
                           CountOption("--last", 0, INT_MAX, &options->last),
                           RepeatedTextOption("--frame", &options->frameTexts),
                           TextOption("--png", &options->pngFolder),
                           CountOption("--loop", 1, 1000000, &options->loops),
                           TextOption("--compare", &options->compare),
                           SwitchOption("--quiet", &options->quiet),
                           SwitchOption("--help", &options->help),
                       },
                       error)) {
    return false;
  }
  // Tested before the capture is asked for, so --help works alone.
  if (options->help) return true;
  if (options->capture.empty()) {
    *error = "no capture file given";
    return false;
  }
  if (options->first > options->last) {
    *error = "--first comes after --last";
    return false;
  }
  return true;
}

// A first pass over the file's records, their payloads skipped: the file's
// faults of shape are found before any window opens, and the frames counted.
struct CaptureOutline {
  uint32_t frames = 0;
  bool ended = false;  // the capture's end record came
  // Means something only when ended is true.
  uint16_t endReason = 0;
};

// False, with the reason in `error`, for a file that does not open or has a fault. A missing end
// record is no failure: it only leaves `ended` false, which RunReplay turns into a note.
bool OutlineCapture(const std::string& path, CaptureOutline* outline, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  CaptureReader reader;
  // When Open fails the loop is passed over, and the file is still closed at the one fclose below.
  bool whole = reader.Open(file, error);
  CaptureRecord record;
  while (whole) {
    CaptureReader::Result result = reader.Skip(&record, error);
    // A fault and the end of the file both leave the loop, but only the fault makes the result
    // false.
    if (result == CaptureReader::kFault) whole = false;
    if (result != CaptureReader::kRecord) break;
    if (record.kind == capture_format::kFrameMarkRecord) ++outline->frames;
    if (record.kind == capture_format::kEndRecord) {
      outline->ended = true;
      outline->endReason = record.op;
    }
  }
  fclose(file);
  return whole;
}

// Takes a copy, since it sorts. An even count gives the mean of the middle two: 4, 1, 3, 2 gives
// 2.5. The values must not be empty, or middle - 1 would wrap below zero.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What one play through a plug-in file gave.
struct PassResult {
  std::map<uint32_t, ReplayPicture> pictures;     // of the chosen frames
  std::map<uint32_t, std::vector<double>> times;  // milliseconds of each play, by frame
};

// Plays the capture through `pluginPath`, frames up to `last`, reading back
// the frames of `chosen` and timing those from `first` on, the range played
// `plays` times in all.
class Pass {
 public:
  // The options and the chosen frames are held by reference and must outlive the pass. `plays`
  // counts the first play too, so it is at least 1.
  Pass(const Options& options, std::string pluginPath, uint32_t last,
       const std::set<uint32_t>& chosen, int plays)
      : options_(options), pluginPath_(std::move(pluginPath)), last_(last), chosen_(chosen),
        plays_(plays) {}

  // kDone, or the exit status with the reason in `error`.
  int Run(PassResult* result, std::string* error);

 private:
  int StartRenderer(std::string* error);
  void NoteFrameEnd(uint32_t frame, PassResult* result);

  const Options& options_;
  std::string pluginPath_;
  uint32_t last_;
  const std::set<uint32_t>& chosen_;
  int plays_;

  ReplayEngine engine_;
  std::unique_ptr<HostWindow> window_;
  std::unique_ptr<PluginLibrary> library_;
  // Null until StartRenderer gets it from library_; Run releases it once, after the last play.
  ORVO* renderer_ = nullptr;
  std::unique_ptr<ReplayPlayer> player_;
  int width_ = 0;
  int height_ = 0;
  bool readingBack_ = true;  // only the first play of the range reads back
  // When the current frame began: at the last frame mark, or at the start of a play.
  Clock::time_point frameStart_;
  // The time spent reading pictures back since the last frame mark.
  Clock::duration readBack_{};
};

// The order matters. engine_.values must hold the recorded screen size already, which is why Run
// plays the records before the first operation without a renderer. The window's handle is then put
// in engine_ before Initialize hands the engine to the plug-in.
int Pass::StartRenderer(std::string* error) {
  // The window is the game's screen, as the capture recorded it.
  auto value = [this](StateOp16 id, int fallback) {
    // A recorded size of 0 or below counts as missing: a width of 0 opens a window 800 wide.
    auto found = engine_.values.find(id);
    return found == engine_.values.end() || found->second <= 0 ? fallback : found->second;
  };
  width_ = value(STATE_WIDTH, 800);
  height_ = value(STATE_HEIGHT, 600);
  window_ = HostWindow::Open("orvo_replay", width_, height_);
  if (!window_) {
    *error = "cannot open a window (is DISPLAY set?)";
    return kCannotRun;
  }
  engine_.window = window_->Handle();
  engine_.quiet = options_.quiet;
  library_ = PluginLibrary::Load(pluginPath_, error);
  if (!library_) return kCannotRun;
  renderer_ = library_->Initialize(&engine_);
  if (!renderer_) {
    *error = pluginPath_ + ": Plugin_Initialize gave no renderer";
    return kCannotRun;
  }
  return kDone;
}

// A frame's time ends at its frame mark, its read-back left out.
void Pass::NoteFrameEnd(uint32_t frame, PassResult* result) {
  // One reading of the clock ends this frame and starts the next, so no time is lost between them.
  // A frame begun at 100 ms and marked at 120 ms, with 4 ms of read-back, counts as 16 ms.
  Clock::time_point now = Clock::now();
  if (frame >= static_cast<uint32_t>(options_.first)) {
    result->times[frame].push_back(
        std::chrono::duration<double, std::milli>(now - frameStart_ - readBack_).count());
  }
  frameStart_ = now;
  readBack_ = {};
  window_->PumpEvents();
}

// The first play streams the records from the file, starts the renderer on the way and takes the
// pictures. Later plays repeat only the kept records of the range, on the same renderer, so the
// surfaces that earlier frames made are still there.
int Pass::Run(PassResult* result, std::string* error) {
  FILE* file = fopen(options_.capture.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return kBadCapture;
  }
  // Closes the file on every return below.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  if (!reader.Open(file, error)) return kBadCapture;

  // The records of the frames from --first to --last, kept for the plays
  // after the first when timing.
  std::vector<CaptureRecord> range;
  const uint32_t first = static_cast<uint32_t>(options_.first);
  CaptureRecord record;
  frameStart_ = Clock::now();
  for (;;) {
    CaptureReader::Result next = reader.Next(&record, error);
    if (next == CaptureReader::kFault) return kBadCapture;
    if (next == CaptureReader::kEndOfFile) break;
    if (!player_ && record.kind != capture_format::kOperationRecord &&
        record.kind != capture_format::kDrawRunRecord) {
      // Answers the engine gave before the first operation (the screen size
      // Core_Setup asks for) need no renderer yet.
      QuietHost none;
      // This player lasts for one record; what must outlive it is what it leaves in engine_, where
      // StartRenderer and the later player find it.
      ReplayPlayer early(none, engine_, reader.WordSize());
      if (!early.Play(record, error)) return kBadCapture;
      continue;
    }
    // Reached first at an operation or a draw run, and true only that once: one renderer and one
    // player serve the rest of the file and all later plays.
    if (!player_) {
      if (int status = StartRenderer(error)) return status;
      player_ = std::make_unique<ReplayPlayer>(*renderer_, engine_, reader.WordSize());
      // Called from inside Play, before the renderer's Frame_End, while the picture can still be
      // read. It keeps `result`, so that must live as long as the player is playing.
      player_->beforeFrameEnd = [this, result](uint32_t frame) {
        if (!readingBack_ || !chosen_.count(frame)) return;
        Clock::time_point reading = Clock::now();
        result->pictures[frame] = ReadFrameBeforeSwap(*renderer_, width_, height_);
        readBack_ += Clock::now() - reading;
      };
    }
    // Kept before it is played, because playing a frame mark moves Frame() on. With --first 2, the
    // mark that ends frame 1 arrives while Frame() is still 1 and is left out, so the range begins
    // with frame 2's first record. A single play keeps nothing, which spares the copies.
    if (plays_ > 1 && player_->Frame() >= first) range.push_back(record);
    if (!player_->Play(record, error)) return kBadCapture;
    if (record.kind == capture_format::kFrameMarkRecord) {
      // Frame() already counts the next frame here, so the one just ended is one less.
      NoteFrameEnd(player_->Frame() - 1, result);
      // With last_ 5, the mark of frame 5 makes Frame() 6 and ends the play, its mark already kept
      // in the range.
      if (player_->Frame() > last_) break;
    }
  }
  // A capture with no operation and no draw run never started a renderer: there is nothing to
  // repeat or release, and the result stays empty.
  if (!player_) return kDone;

  // The pictures come from the first play. The player's count also runs on past the range from
  // here, so its numbers would no longer match the chosen frames.
  readingBack_ = false;
  // Begins at 1 because the play above was the first: 3 plays make two rounds here.
  for (int play = 1; play < plays_; ++play) {
    // Restarted so that the first frame is not charged with what came between the plays.
    frameStart_ = Clock::now();
    // Counted here, since the player's own count does not go back: for frames 2 to 4 it goes on
    // with 5, 6, 7 in the second play, while the times belong under 2, 3, 4.
    uint32_t frame = first;
    for (const CaptureRecord& kept : range) {
      if (!player_->Play(kept, error)) return kBadCapture;
      if (kept.kind == capture_format::kFrameMarkRecord) NoteFrameEnd(frame++, result);
    }
  }
  // The replay's one holder gives the renderer back, as a game does at its
  // end: a debug file then writes its summary of the frames.
  renderer_->Core_Release();
  return kDone;
}

}  // namespace

namespace {

int Fail(int status, const std::string& reason) {
  fprintf(stderr, "orvo_replay: %s\n", reason.c_str());
  return status;
}

// An empty folder means the current one: "", "difference" and 7 give "./difference_7.png".
std::string FramePath(const std::string& folder, const char* name, uint32_t frame) {
  return (folder.empty() ? "." : folder) + "/" + name + "_" + std::to_string(frame) + ".png";
}

std::string FileName(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// With --loop, prints a line for each timed frame, then one line over every timing of the pass.
// The number played counts timings, not frames: 3 frames over 4 plays are 12.
void PrintTimes(const Options& options, const std::string& plugin, const PassResult& result) {
  std::vector<double> all;
  for (const auto& [frame, plays] : result.times) {
    all.insert(all.end(), plays.begin(), plays.end());
    if (options.loops > 0) {
      printf("frame %u: min %.3f ms, median %.3f ms, max %.3f ms\n", frame,
             *std::min_element(plays.begin(), plays.end()), Median(plays),
             *std::max_element(plays.begin(), plays.end()));
    }
  }
  // Without a timing, the first and last frame, the extremes and the median below would not exist.
  if (all.empty()) return;
  printf("%s: frames %u to %u, %zu played: min %.3f ms, median %.3f ms, max %.3f ms a frame\n",
         FileName(plugin).c_str(), result.times.begin()->first, result.times.rbegin()->first,
         all.size(), *std::min_element(all.begin(), all.end()), Median(all),
         *std::max_element(all.begin(), all.end()));
}

// Checks the command line, then the shape of the capture, then the frame numbers against the
// frames counted, so those mistakes are answered before a window opens or a plug-in loads.
int RunReplay(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "orvo_replay: %s\n%s", error.c_str(), kUsage);
    return kBadCommandLine;
  }
  if (options.help) {
    fputs(kUsage, stdout);
    return kDone;
  }

  CaptureOutline outline;
  if (!OutlineCapture(options.capture, &outline, &error)) {
    return Fail(kBadCapture, options.capture + " " + error);
  }
  const uint32_t frames = outline.frames;
  // A capture without a whole frame can still be played, unless a first frame above 0, a chosen
  // frame, pictures or a comparison is asked for.
  const bool framesAsked = options.first > 0 || !options.frameTexts.empty() ||
                           !options.pngFolder.empty() || !options.compare.empty();
  if (frames == 0 && framesAsked) {
    return Fail(kBadCommandLine, options.capture + " holds no whole frame to show");
  }
  if (frames > 0 && static_cast<uint32_t>(options.first) >= frames) {
    return Fail(kBadCommandLine, "--first " + std::to_string(options.first) + ": " +
                                     options.capture + " has frames 0 to " +
                                     std::to_string(frames - 1));
  }
  // With 120 frames and no --last, this is 119. The test for 0 frames keeps frames - 1 from
  // wrapping round to the largest number.
  const uint32_t last = frames ? std::min(static_cast<uint32_t>(options.last), frames - 1) : 0;

  // A set, so a frame named twice is read and written once, and the frames come out in rising
  // order.
  std::set<uint32_t> chosen;
  for (const std::string& text : options.frameTexts) {
    char* end = nullptr;
    unsigned long frame = strtoul(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops at the x and is refused. strtoul turns "-1"
    // into its largest value, which is above `last` and so refused too.
    if (text.empty() || *end || frame < static_cast<unsigned long>(options.first) || frame > last) {
      return Fail(kBadCommandLine, "--frame " + text + ": a frame from " +
                                       std::to_string(options.first) + " to " +
                                       std::to_string(last) + " is needed");
    }
    chosen.insert(static_cast<uint32_t>(frame));
  }
  // Without --png or --compare the set may stay empty, and then no picture is read back.
  if (chosen.empty() && (!options.pngFolder.empty() || !options.compare.empty())) {
    chosen.insert(last);
  }

  // Each pass keeps its window and renderer to the end of the process: the
  // renderer never gives back its OpenGL context.
  PassResult played;
  // No --loop leaves loops at 0, which becomes one play.
  Pass* pass = new Pass(options, options.plugin, last, chosen, std::max(1, options.loops));
  if (int status = pass->Run(&played, &error)) {
    // The reasons for a bad capture are worded to follow the file's name; the others stand alone.
    return Fail(status, status == kBadCapture ? options.capture + " " + error : error);
  }
  // Only a note on standard error: the exit status does not change.
  if (!outline.ended) {
    fprintf(stderr, "orvo_replay: note: %s has no end record: the game ended without giving "
                    "back its renderer, or the capture was cut\n", options.capture.c_str());
  } else if (outline.endReason == capture_format::kEndedAtSizeLimit) {
    fprintf(stderr, "orvo_replay: note: %s stopped at its size limit; the game went on\n",
            options.capture.c_str());
  }

  if (!options.pngFolder.empty()) {
    std::error_code failure;
    // `failure` keeps a folder that cannot be made from throwing; the first WritePng that fails
    // then reports it.
    std::filesystem::create_directories(options.pngFolder, failure);
  }
  for (uint32_t frame : chosen) {
    if (options.pngFolder.empty()) break;
    std::string path = FramePath(options.pngFolder, "frame", frame);
    // Looked up with count first, since operator[] would add an empty picture for a frame that has
    // none.
    if (!played.pictures.count(frame) || !WritePng(path, played.pictures[frame])) {
      return Fail(kCannotRun, "cannot write " + path);
    }
    printf("frame %u: %s\n", frame, path.c_str());
  }
  PrintTimes(options, options.plugin, played);
  if (options.compare.empty()) return kDone;

  PassResult other;
  // Played once whatever --loop says, so with --loop each of its frame lines shows the same time
  // as minimum, median and maximum.
  Pass* second = new Pass(options, options.compare, last, chosen, 1);
  if (int status = second->Run(&other, &error)) {
    return Fail(status, status == kBadCapture ? options.capture + " " + error : error);
  }
  PrintTimes(options, options.compare, other);
  int status = kDone;
  for (uint32_t frame : chosen) {
    long differing = 0;
    ReplayPicture difference =
        Difference(played.pictures[frame], other.pictures[frame], &differing);
    std::string path = FramePath(options.pngFolder, "difference", frame);
    if (!WritePng(path, difference)) return Fail(kCannotRun, "cannot write " + path);
    printf("frame %u: %ld of %d pixels differ between %s and %s: %s\n", frame, differing,
           difference.width * difference.height, FileName(options.plugin).c_str(),
           FileName(options.compare).c_str(), path.c_str());
    // One differing frame decides the status, but the loop goes on, so the remaining chosen frames
    // get their difference pictures too.
    if (differing) status = kPicturesDiffer;
  }
  return status;
}

}  // namespace

// The passes are never deleted, so their windows and renderers still exist when the status is
// handed over here.
int main(int argc, char** argv) { EndProcessWithoutExitHandlers(RunReplay(argc, argv)); }
