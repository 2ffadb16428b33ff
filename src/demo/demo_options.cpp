#include "demo_options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kMaxFrames = 100000000;
constexpr int kMaxSprites = 100000;

const char kDefaultScreenshot[] = "demo_screenshot.png";
const char kDefaultAssetFolder[] = "demo_assets";

}  // namespace

std::string ProgramFolder() {
  char path[4096];
#if defined(_WIN32)
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".";
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return ".";
#endif
  std::string program(path, static_cast<size_t>(length));
  size_t separator = program.find_last_of("/\\");
  return separator == std::string::npos ? "." : program.substr(0, separator);
}

namespace {

bool IsFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

// Installed, the plug-in sits beside the demo, as beside a game; in the
// build tree it is where the build made it.
std::string DefaultPluginPath(const std::string& folder) {
  std::string beside = folder + "/" + ORVO_DEMO_PLUGIN_NAME;
  return IsFile(beside) ? beside : folder + "/" + ORVO_DEMO_PLUGIN_FROM_PROGRAM;
}

}  // namespace

bool ParseCount(const char* text, int least, int most, int* count) {
  char* end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < least || value > most) {
    return false;
  }
  *count = static_cast<int>(value);
  return true;
}

namespace {

struct CountOption {
  const char* name;
  int least;
  int most;
  int DemoOptions::*field;
};

struct PathOption {
  const char* name;
  std::string DemoOptions::*field;
};

template <typename Option, size_t count>
const Option* Find(const Option (&table)[count], const std::string& name) {
  for (const Option& option : table) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

const char kDemoUsage[] =
    "usage: orvo_demo [options]\n"
    "  --frames N         frames to draw (default 600); the animation moves on by 1/60 s\n"
    "                     per frame, so frame N looks the same at any speed\n"
    "  --sprites N        bouncing sprites (default 500, at most 100000)\n"
    "  --plugin FILE      the plug-in file (default: the one beside the demo, else the one\n"
    "                     built with it)\n"
    "  --screenshot FILE  PNG of the last frame (default: demo_screenshot.png beside the demo)\n"
    "  --assets DIR       folder the demo writes its images into and the host loads them\n"
    "                     from (default: demo_assets beside the demo)\n"
    "  --version          the version of the demo and of the plug-in built with it\n"
    "  --help             this text\n";

const char kDemoVersion[] = "orvo_demo " ORVO_VERSION "\n";

bool ParseDemoOptions(int argc, char** argv, DemoOptions* options, std::string* error) {
  std::string folder = ProgramFolder();
  options->pluginPath = DefaultPluginPath(folder);
  options->screenshotPath = folder + "/" + kDefaultScreenshot;
  options->assetFolder = folder + "/" + kDefaultAssetFolder;

  const CountOption kCounts[] = {
      {"--frames", 1, kMaxFrames, &DemoOptions::frames},
      {"--sprites", 0, kMaxSprites, &DemoOptions::sprites},
  };
  const PathOption kPaths[] = {
      {"--plugin", &DemoOptions::pluginPath},
      {"--screenshot", &DemoOptions::screenshotPath},
      {"--assets", &DemoOptions::assetFolder},
  };

  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      options->help = true;
      continue;
    }
    if (option == "--version") {
      options->version = true;
      continue;
    }
    const CountOption* count = Find(kCounts, option);
    const PathOption* path = Find(kPaths, option);
    if (!count && !path) {
      *error = "unknown option " + option;
      return false;
    }
    if (i + 1 == argc) {
      *error = option + " needs a value";
      return false;
    }
    const char* value = argv[++i];
    if (path) {
      options->*path->field = value;
    } else if (!ParseCount(value, count->least, count->most, &(options->*count->field))) {
      *error = option + " takes a whole number from " + std::to_string(count->least) + " to " +
               std::to_string(count->most);
      return false;
    }
  }
  return true;
}
