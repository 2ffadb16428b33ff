// The demo's options, their defaults beside the program, and its usage and
// version texts. The reading itself is the hosts' shared one (command_line.h).
#include "demo_options.h"

#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "command_line.h"
#include "plugin_library.h"

namespace {

// Upper limits given to CountOption in ParseDemoOptions. The usage text repeats the sprite limit
// by hand, so the two must change together.
constexpr int kMaxFrames = 100000000;
constexpr int kMaxSprites = 100000;

const char kDefaultScreenshot[] = "demo_screenshot.png";
const char kDefaultAssetFolder[] = "demo_assets";

}  // namespace

// Cuts the running program's full path at its last separator: /opt/demo/orvo_demo gives /opt/demo.
// The result has no trailing separator, so callers add their own; a program in the root gives an
// empty string, which still joins correctly.
std::string ProgramFolder() {
  char path[4096];
#if defined(_WIN32)
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".";
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path without reporting it, so a completely filled buffer counts as
  // failure. The sign is tested before the cast, which would turn -1 into a huge size.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return ".";
#endif
  // The length is passed because readlink writes no terminating zero.
  std::string program(path, static_cast<size_t>(length));
  size_t separator = program.find_last_of("/\\");
  return separator == std::string::npos ? "." : program.substr(0, separator);
}

namespace {

// Tests by opening for reading, so a file that exists but cannot be read counts as missing.
bool IsFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

// Installed, the plug-in sits beside the demo, as beside a game; in the
// build tree it is where the build made it. `search` says where it looked
// when the plug-in is in neither place.
std::string DefaultPluginPath(const std::string& folder, std::string* search) {
  std::string beside = folder + "/" + ORVO_DEMO_PLUGIN_NAME;
  if (IsFile(beside)) return beside;
  std::string built = folder + "/" + ORVO_DEMO_PLUGIN_FROM_PROGRAM;
  if (IsFile(built)) return built;
  *search = "no " ORVO_DEMO_PLUGIN_NAME " beside the demo, in " + folder +
            ", nor where the build made it, " + built +
            ": put the plug-in beside the demo, or name it with --plugin FILE";
  // Returned although it could not be opened: the failure then shows up at loading, where RunDemo
  // prints the search text ahead of the loader's error. A missing plug-in therefore does not stop
  // --help or --version.
  return built;
}

}  // namespace

const char kDemoUsage[] =
    "usage: orvo_demo [options]\n"
    "  --frames N         frames to draw (default 600); the animation moves on by 1/60 s\n"
    "                     per frame, so frame N looks the same at any speed\n"
    "  --sprites N        bouncing sprites (default 500, at most 100000)\n"
    "  --plugin FILE      the plug-in file (default: the one beside the demo, else the one\n"
    "                     built with it); a bare file name is the one beside the demo,\n"
    "                     else the one in the current folder\n"
    "  --screenshot FILE  PNG of the last frame (default: demo_screenshot.png beside the demo)\n"
    "  --assets DIR       folder the demo writes its images into and the host loads them\n"
    "                     from (default: demo_assets beside the demo)\n"
    "  --version          the demo's version, which is the project's: the plug-in files\n"
    "                     built with it carry the same\n"
    "  --help             this text\n";

// Joined by the compiler from adjacent literals, so ORVO_VERSION must expand to a string literal.
const char kDemoVersion[] = "orvo_demo " ORVO_VERSION "\n";

bool ParseDemoOptions(int argc, char** argv, DemoOptions* options, std::string* error) {
  std::string folder = ProgramFolder();
  options->pluginPath = DefaultPluginPath(folder, &options->pluginSearch);
  options->screenshotPath = folder + "/" + kDefaultScreenshot;
  options->assetFolder = folder + "/" + kDefaultAssetFolder;
  // Kept so that a path changed by --plugin can be recognised after the reading.
  const std::string defaultPlugin = options->pluginPath;
  // At least one frame is required because RunDemo takes the screenshot from the last one; with
  // zero sprites the drawing loop simply does nothing.
  bool read = ReadCommandLine(argc, argv,
                         {
                             CountOption("--frames", 1, kMaxFrames, &options->frames),
                             CountOption("--sprites", 0, kMaxSprites, &options->sprites),
                             TextOption("--plugin", &options->pluginPath),
                             TextOption("--screenshot", &options->screenshotPath),
                             TextOption("--assets", &options->assetFolder),
                             SwitchOption("--version", &options->version),
                             SwitchOption("--help", &options->help),
                         },
                         error);
  // The search text describes only the default path; left in place, it would hide the real reason
  // a named plug-in failed to load.
  if (options->pluginPath != defaultPlugin) {
    options->pluginSearch.clear();
    options->pluginPath = PluginFileFor(options->pluginPath, folder);
  }
  return read;
}
