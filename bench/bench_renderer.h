// The one renderer the Google Benchmark programs draw with: the native
// plug-in file loaded by path, as a host loads it, set up on a real window
// with two small textures. Made on first use and kept for the whole run,
// since a window's pixel format is set once. ORVO_BENCH_PLUGIN in the
// environment names another plug-in file, to set two builds side by side.
#pragma once

#include <memory>

#include <orvo/orvo.h>

#include "host_window.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "scene_screen.h"

struct BenchRenderer {
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<PluginLibrary> plugin;
  RecordingHost host;
  ORVO* renderer = nullptr;
  SurfaceId surfaces[2] = {};
};

// Null when there is no display or the plug-in cannot be loaded or set up.
BenchRenderer* SharedBenchRenderer();

// An 8-pixel quad at a place that depends on i, in the interface's colour
// order.
Quad SmallQuad(int i, SurfaceId surface, int32_t blend);
