// The demo's command line.
#pragma once

#include <string>

struct DemoOptions {
  int frames = 600;
  int sprites = 500;
  std::string pluginPath;      // default: the plug-in beside the demo, else the one built with it
  // Where the demo looked, when no --plugin was given and there is no
  // plug-in beside it nor where the build made it: what it says when the
  // plug-in cannot be loaded.
  std::string pluginSearch;
  std::string screenshotPath;  // default: demo_screenshot.png beside the demo
  std::string assetFolder;     // default: demo_assets beside the demo
  bool help = false;
  bool version = false;
};

// What --version prints: the program and the project's version.
extern const char kDemoVersion[];

extern const char kDemoUsage[];

// Reads argv into `options` over the defaults; false with the reason in
// `error` for an unknown option, a missing value or a number out of range.
bool ParseDemoOptions(int argc, char** argv, DemoOptions* options, std::string* error);

// The folder of the running program, so that defaults beside it do not
// depend on the current folder.
std::string ProgramFolder();
