// The start of every unit test of the renderer: the recording OpenGL, the
// fake platform and the failing allocator back to their defaults, and a
// renderer made through the export for `host`, which is given the fake
// platform's window.
#pragma once

#include "call_trace.h"
#include "failing_malloc.h"
#include "fake_platform.h"
#include "frame/plugin_entry.h"
#include "recording_gl.h"
#include "recording_host.h"

inline ORVO* StartRecordedRenderer(RecordingHost& host) {
  recording_gl::Reset();
  fake_platform::Reset();
  failing_malloc::Reset();
  host.window = reinterpret_cast<OrvoWord>(fake_platform::Window());
  return Plugin_Initialize(&host);
}
