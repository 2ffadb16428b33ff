// The capture plug-in's two objects.
//
// CaptureRenderer is what the game gets from Plugin_Initialize: every one of
// the 108 operations goes to the real renderer with the same arguments and
// its result comes back unchanged; on the way, the operations the renderer
// answers are written to the capture file with their arguments, the records
// they point to and their results (capture_format.h).
//
// CaptureEngine is what the real renderer gets as its engine: every
// operation goes to the game's engine; the answers a replay needs (the
// screen size, the bytes of each asset) are written down as they pass, and
// so is every log line (capture_log_record.h).
//
// Both are forwarding bases (ORVO_Plugin) whose `host` is the next object
// along: the real renderer for CaptureRenderer, the game's engine for
// CaptureEngine. The log is formatted and handed on as the finished text,
// as the base's forwarder does.
#pragma once

#include <stdint.h>

#include "capture_file.h"
#include "capture_hotkey.h"
#include "capture_log_record.h"
#include "capture_format/closable_run.h"
#include "frame/orvo_plugin.h"
#include "keep_last.h"

class CaptureEngine final : public ORVO_Plugin {
 public:
  OrvoWord Core_Log(const char* format, ...) override;
  int32_t State_GetValue(StateOp16 id) override;
  void* Asset_Load(const char* name, uint32_t* size) override;

  CaptureFile* file = nullptr;
  CaptureLogRecorder log;
  // The screen as the engine last answered it (0 before it has).
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  KeepLast* keep = nullptr;
};

class CaptureRenderer final : public ORVO_Plugin {
 public:
#define CAPTURE_DECLARE(number, result, name, params, args) result name params override;
#define CAPTURE_SKIP_LOG(number, result, name)
  ORVO_OPERATIONS(CAPTURE_DECLARE, CAPTURE_SKIP_LOG, CAPTURE_DECLARE, CAPTURE_DECLARE)
#undef CAPTURE_DECLARE
#undef CAPTURE_SKIP_LOG

  // The renderer's own slot after the interface's last: a game that calls
  // it reaches the renderer's, as it would without the capture.
  virtual OrvoWord Op_108(OrvoWord a);

  CaptureEngine engine;
  CaptureFile file;
  // The keep-last mode's half on the game's thread (ORVO_CAPTURE_KEEP).
  KeepLast keep;
  // The run a Batch_Close applies to, and the vertex buffer the last
  // Batch_Open that handed one out gave, with the vertices it holds: read
  // at each Batch_Close that counts it.
  capture_format::ClosableRun run;
  const Vertex* runVertices = nullptr;
  uint64_t runRoom = 0;
  uint32_t framesEnded = 0;
  BookmarkKey bookmarkKey;
  uint32_t bookmarks = 0;  // made so far
  uint64_t startMicroseconds = 0;
  bool machineRecorded = false;
};
