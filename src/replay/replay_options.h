// orvo_replay's command line, its usage and version texts, and its exit
// statuses. The reading itself is the hosts' shared one (command_line.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Exit statuses.
enum ReplayStatus {
  kDone = 0,
  kCannotRun = 1,       // no window, a plug-in file that does not load or is the capture
                        // plug-in, a folder or PNG that cannot be written, no memory
  kBadCommandLine = 2,
  kBadCapture = 3,      // no capture, another version, no whole frame, a faulty record
  kPicturesDiffer = 4,  // --compare found pixels that differ
  kCutShort = 5,        // the whole frames before the cut were played
};

struct ReplayOptions {
  std::string capture;
  std::string plugin;  // default: the renderer beside the program's own file
  std::string compare;
  std::string pngFolder;
  int first = 0;
  int last = kToTheEnd;
  // --first and --last given as mark:N: the bookmark, whose frame comes from
  // the capture (replay_marks.h); 0 for none.
  uint32_t firstMark = 0;
  uint32_t lastMark = 0;
  std::vector<std::string> frameTexts;  // numbers or mark:N
  int loops = 0;
  bool quiet = false;
  bool info = false;  // --info: what the capture tells, nothing played (replay_info.h)
  bool log = false;   // --log: the log lines it recorded, by frame
  bool steps = false;    // --steps N: frame N run by run (replay_steps.h), N in frameTexts
  bool leaks = false;    // --leaks: the surfaces and canvases never freed (replay_leaks.h)
  bool figures = false;  // --figures: per-frame figures as CSV (replay_figures.h)
  bool dump = false;  // --dump: every record as text (replay_dump.h)
  bool dumpPayloads = false;  // --dump-payloads: with the large payloads in hex
  std::string diff;   // --diff OTHER: the capture compared with OTHER (replay_diff.h)
  bool trim = false;  // --trim: frames --first to --last into -o (replay_trim.h)
  std::string trimOutput;
  bool help = false;
  bool version = false;

  // --last not given: the capture is played to its end, past its last frame.
  static constexpr int kToTheEnd = 0x7FFFFFFF;
};

extern const char kReplayUsage[];
// What --version prints: the program and the project's version.
extern const char kReplayVersion[];

// Reads argv into `options` over the defaults; false with the reason in
// `error` for an unknown option, a missing value, a number out of range, no
// capture file or a --first after --last.
bool ParseReplayOptions(int argc, char** argv, ReplayOptions* options, std::string* error);
