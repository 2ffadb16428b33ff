// Loads a plug-in file by path and binds its one export by name, the way
// every host engine does.
#pragma once

#include <memory>
#include <string>

#include <orvo/orvo.h>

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
