// The capture plug-in is checked in the renderer's place by the renderer's
// own checks. As it starts a capture it says in its engine's log which file
// it records to (docs/capture-format.md): a line no renderer writes, which
// checks that count the host's calls and lines set aside.
#pragma once

#include <string>

#include "plugin_library.h"
#include "recording_host.h"

// Plugin_Initialize for `host`, with the capture's start line, when there
// is one, taken back out of what the host recorded.
inline ORVO* InitializeForTheChecks(const PluginLibrary& library, RecordingHost* host) {
  ORVO* object = library.Initialize(host);
  constexpr int kCoreLog = 5;
  const std::string start = "ORVO capture: recording to ";
  if (!host->calls.empty() && host->calls.back().op == kCoreLog && !host->logLines.empty() &&
      host->logLines.back().compare(0, start.size(), start) == 0) {
    host->calls.pop_back();
    host->logLines.pop_back();
  }
  return object;
}
