// orvo_replay's options, the default plug-in beside the program, and its
// usage and version texts.
#include "replay_options.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "command_line.h"
#include "plugin_library.h"
#include "replay_marks.h"

// Reads argv into ReplayOptions and holds the texts for --help and --version. The program's own
// folder is found first, because the default plug-in path is built from it and plug-in names are
// resolved against it. The capture path is then taken off the end of argv, the shared reader fills
// the fields and a few local texts, and those texts become frame numbers or bookmark numbers. Only
// after that come the checks between options. A bookmark leaves just its number here;
// FramesOfBookmarks supplies the frame once the capture's bookmarks are known.
const char kReplayUsage[] =
    "usage: orvo_replay [options] CAPTURE_FILE\n"
    "Plays a capture written by the capture plug-in (orvo_capture) through a renderer\n"
    "plug-in file, on a window of its own, the screen size and the assets taken from the\n"
    "capture, which is only read. Frames are counted from 0, by the game's Frame_End calls;\n"
    "those of a capture that kept the last stretch of a game keep the game's numbers.\n"
    "  --plugin FILE    the renderer plug-in file to play through (default: " ORVO_REPLAY_PLUGIN_NAME
    "\n"
    "                   beside orvo_replay); a bare file name is the one beside\n"
    "                   orvo_replay, else the one in the current folder; never the\n"
    "                   capture plug-in, which records and does not draw: it is\n"
    "                   refused, whatever its file is called\n"
    "  --first N        the first frame to show, time or compare (default: the first); the\n"
    "                   frames before it are played too, unshown, since they make its\n"
    "                   surfaces\n"
    "  --last N         the last frame to play (default: the capture's last, and then what\n"
    "                   the game did after it, such as freeing its surfaces)\n"
    "  --frame N        a frame for --png and --compare; give it again for more (default:\n"
    "                   every frame from --first to --last when either is given, else the\n"
    "                   last frame played; --compare then names the first that differs)\n"
    "                   Each N may be mark:B, the frame of bookmark B (from 1), which the\n"
    "                   player made with the bookmark key as the game ran\n"
    "  --png DIR        write each chosen frame as DIR/frame_N.png (DIR is made if need be)\n"
    "  --loop N         play the frames from --first to --last N times and print each\n"
    "                   frame's time (minimum, median, maximum over the plays)\n"
    "  --compare FILE   play the capture again through the plug-in file FILE (a bare\n"
    "                   file name found as for --plugin) and write, for each chosen\n"
    "                   frame, where the two pictures differ as DIR/difference_N.png\n"
    "                   (DIR from --png, else the current folder), differing pixels in\n"
    "                   magenta, with their count\n"
    "  --quiet          leave out the renderer's log lines\n"
    "  --info           play nothing; print what the capture tells: the player's machine\n"
    "                   (OpenGL, pixel format, system, renderer file), the frames and\n"
    "                   their times, the bookmarks and the number of log lines\n"
    "  --log            play nothing; print the engine's log lines the capture recorded,\n"
    "                   each as \"frame N: TEXT\", of the frames --first, --last and\n"
    "                   --frame choose (default: all)\n"
    "  --steps N        play up to frame N (a number or mark:B) and print each run of\n"
    "                   primitives the renderer drew in it, as its batching rule ends the\n"
    "                   runs: the cause (another texture, another blend mode, another\n"
    "                   primitive type, the run full, Batch_Open, View_SetClip,\n"
    "                   View_SetTransform, its texture freed, Frame_End), its primitives,\n"
    "                   texture and blend mode, and the frame's calls it holds (counted\n"
    "                   from 0 in the frame); with --png DIR, the frame as it stood after\n"
    "                   each run as DIR/frame_N_step_K.png (K from 1)\n"
    "  --leaks          play nothing; print the surfaces and canvases the game made and\n"
    "                   never freed, each with the call and frame that made it (and the\n"
    "                   asset's name for Surface_Load)\n"
    "  --figures        play the frames --first to --last and print, as CSV, one line a\n"
    "                   frame: its calls, primitives, runs, texture binds, the runs each\n"
    "                   cause ended, and the player's and the replay's frame time\n"
    "  --dump           play nothing; print each record as a line, \"frame F #I CALL\", of\n"
    "                   the frames --first, --last and --frame choose (default: all):\n"
    "                   the calls with their arguments and results, a draw run a line a\n"
    "                   call, the engine's answers, the frame marks and what the capture\n"
    "                   tells of the session; large payloads as their size and CRC-32\n"
    "  --dump-payloads  --dump with the large payloads (sources, assets, vertices) in hex\n"
    "  --diff OTHER     play nothing; compare the capture with the capture OTHER call by\n"
    "                   call as --dump lists them (surfaces by their names, canvases by the\n"
    "                   order they were made); print the first call that differs and the\n"
    "                   frames that differ (exit status 4). The machine, the log, the\n"
    "                   bookmarks and the marks' times are not compared\n"
    "  --trim -o OUT    play nothing; write into OUT (never a file that exists) a capture\n"
    "                   of the frames from --first to --last (mark:B too) that replays\n"
    "                   on its own as they replay in the whole capture: a key frame\n"
    "                   makes the surfaces and canvases alive at --first from their\n"
    "                   recorded bytes and the state that frame carries, then come\n"
    "                   those frames' records, log lines and bookmarks; without --last,\n"
    "                   what the game did after its last frame as well\n"
    "  --version        the replayer's version, which is the project's\n"
    "  --help           this text\n"
    "The plug-in files and the folder for the pictures are checked before anything is\n"
    "played. Every run prints the frame times (minimum, median, maximum) of the frames\n"
    "played from --first on. A capture cut short (a full disk, a game that died while\n"
    "writing) is played up to its last whole frame. Exit status: 0 done; 1 cannot run\n"
    "(no window, a plug-in file that does not load or is the capture plug-in, a folder\n"
    "or file that cannot be written); 2 a wrong command line; 3 the capture cannot be\n"
    "played (no capture file, another version of the format, no whole frame, a faulty\n"
    "record, a screen larger than 8192 x 8192); 4 --compare found pixels that differ;\n"
    "5 the capture is cut short: its whole frames were played, and where it was cut is\n"
    "said (4 comes first).\n";

// The pieces are joined at compile time, so ORVO_VERSION has to be a string literal. The line
// break is already part of the text.
const char kReplayVersion[] = "orvo_replay " ORVO_VERSION "\n";

namespace {

// The folder of the program's own file, links resolved: started through
// PATH from another folder, argv[0] holds no folder at all.
std::string ProgramFolder() {
  // A path that fills this buffer counts as not found, and the folder falls back to the current
  // one, ".".
  char path[4096];
#if defined(_WIN32)
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // The call returns 0 on failure and the buffer's size when the path was truncated, so a length
  // equal to the size is no whole path.
  if (length == 0 || length >= sizeof path) return ".";
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink gives -1 on failure, so the sign is tested before the cast to an unsigned type. A
  // completely full buffer may hold a truncated path, and readlink does not say so.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return ".";
#endif
  // Built from the length, because readlink writes no terminating zero.
  std::string program(path, static_cast<size_t>(length));
  size_t separator = program.find_last_of("/\\");
  // The separator itself is dropped, so the caller adds one: /opt/orvo/orvo_replay gives
  // /opt/orvo. For a program directly in the root the folder is empty, and the "/" added to it
  // still makes a path from the root.
  return separator == std::string::npos ? "." : program.substr(0, separator);
}

}  // namespace

// On success the options are consistent only as far as the command line can tell: frames given as
// bookmarks are still open, and the --frame and --steps texts are as typed. On failure `options`
// may be partly filled, so only `error` is of use then.
bool ParseReplayOptions(int argc, char** argv, ReplayOptions* options, std::string* error) {
  std::string folder = ProgramFolder();
  // Set before the options are read, so that --plugin overwrites it.
  options->plugin = folder + "/" + ORVO_REPLAY_PLUGIN_NAME;
  // The capture file comes last, after the options.
  int optionCount = argc;
  // rfind from position 0 can match only at the start, which makes this a prefix test. The argc
  // test keeps the program's own name from being taken as the capture. In "--png out" the last
  // word is taken as the capture, which leaves --png without its value.
  if (argc > 1 && std::string(argv[argc - 1]).rfind("--", 0) != 0) {
    options->capture = argv[argc - 1];
    // The reader sees argv without the capture path, so it meets options and their values only.
    optionCount = argc - 1;
  }
  // These three can be a number or mark:N, so they are kept as text until the reader is done;
  // empty means not given.
  std::string firstText, lastText, stepsText;
  // Each entry ties an option's name to the variable it fills, and an option not given leaves that
  // variable's default. --loop starts at 1, so a `loops` of 0 still tells that it was not given.
  // Nothing ties this list to kReplayUsage: an option added, renamed or removed here has to be
  // changed there by hand.
  if (!ReadCommandLine(optionCount, argv,
                       {
                           TextOption("--plugin", &options->plugin),
                           TextOption("--first", &firstText),
                           TextOption("--last", &lastText),
                           RepeatedTextOption("--frame", &options->frameTexts),
                           TextOption("--png", &options->pngFolder),
                           CountOption("--loop", 1, 1000000, &options->loops),
                           TextOption("--compare", &options->compare),
                           SwitchOption("--quiet", &options->quiet),
                           SwitchOption("--info", &options->info),
                           SwitchOption("--log", &options->log),
                           TextOption("--steps", &stepsText),
                           SwitchOption("--leaks", &options->leaks),
                           SwitchOption("--figures", &options->figures),
                           SwitchOption("--dump", &options->dump),
                           SwitchOption("--dump-payloads", &options->dumpPayloads),
                           TextOption("--diff", &options->diff),
                           SwitchOption("--trim", &options->trim),
                           TextOption("-o", &options->trimOutput),
                           SwitchOption("--version", &options->version),
                           SwitchOption("--help", &options->help),
                       },
                       error)) {
    return false;
  }
  // ReadFrameOption fills either the frame or the mark, never both: "--first mark:3" sets
  // firstMark to 3 and leaves `first` at 0. When both options are faulty, --first is the one
  // reported, since --last is then not read.
  if ((!firstText.empty() && !ReadFrameOption("--first", firstText, &options->first,
                                               &options->firstMark, error)) ||
      (!lastText.empty() &&
       !ReadFrameOption("--last", lastText, &options->last, &options->lastMark, error))) {
    return false;
  }
  // Neither needs a capture, so they return before the check for one. Faults found above, such as
  // a bad --first, are still reported ahead of them.
  if (options->help || options->version) return true;
  // --steps N is one frame chosen, as --frame N would choose it.
  if (!stepsText.empty()) {
    // The --steps frame goes into the same list as the --frame texts, so it has to be the only
    // entry. The test must come before the push below, or it would find --steps' own text.
    if (!options->frameTexts.empty()) {
      *error = "--steps shows one frame: give no --frame with it";
      return false;
    }
    options->steps = true;
    // Passed on as typed; a mark:B in it is turned into its frame by FramesOfBookmarks, like any
    // --frame text.
    options->frameTexts.push_back(stepsText);
  }
  // --dump-payloads alone implies --dump, so code that asks whether to dump needs to test `dump`
  // only.
  options->dump |= options->dumpPayloads;
  // Runs for the default path as well as for one given with --plugin.
  options->plugin = PluginFileFor(options->plugin, folder);
  // An empty `compare` means no second plug-in was asked for, so it must stay empty instead of
  // being resolved to a file.
  if (!options->compare.empty()) options->compare = PluginFileFor(options->compare, folder);
  // Reached when the last argument was itself an option, as in "orvo_replay --info", or when there
  // were no arguments at all.
  if (options->capture.empty()) {
    *error = "no capture file given";
    return false;
  }
  // With a mark on either side, `first` or `last` still holds its default, so comparing them would
  // prove nothing; FramesOfBookmarks does it later. Equal numbers pass and choose one frame.
  // Without --last the check cannot fail, since `last` is then kToTheEnd, the largest value
  // --first accepts.
  if (!options->firstMark && !options->lastMark && options->first > options->last) {
    *error = "--first comes after --last";
    return false;
  }
  return true;
}
