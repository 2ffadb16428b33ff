// Loads a plug-in file by path and binds its one export by name, the way
// every host engine does.
#pragma once

#include <memory>
#include <string>

#include <orvo/orvo.h>

// The plug-in file a user means by `name` on a command line: a bare file
// name (no folder in it) is the file of that name beside the program when
// there is one, else the one in the current folder, as a user who keeps the
// plug-in files together expects; a name with a folder, and a bare name found
// in neither place, goes to the loader as it is (which then looks for it as
// the system looks for any library).
std::string PluginFileFor(const std::string& name, const std::string& programFolder);

class PluginLibrary {
 public:
  using InitializeFunction = ORVO* (*)(ORVO* host);

  // Null with a reason in `error` when the file cannot be loaded or has no
  // Plugin_Initialize.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);

  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Plugin_Initialize of the plug-in: its renderer object for `host`.
  ORVO* Initialize(ORVO* host) const { return initialize_(host); }

  // Whether the file exports `name` besides Plugin_Initialize.
  bool Exports(const char* name) const;
  // The system's handle of the loaded file (an HMODULE on Windows).
  void* Module() const { return module_; }

 private:
  PluginLibrary(void* module, InitializeFunction initialize)
      : module_(module), initialize_(initialize) {}

  void* module_;
  InitializeFunction initialize_;
};
