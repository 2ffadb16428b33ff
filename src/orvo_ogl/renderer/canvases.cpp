// Canvases: render-target records pairing a power-of-two texture with its
// size. A CanvasId is the record's address. Nothing draws into a canvas; what
// it offers is its surface, usable like any other.
#include <stdlib.h>

#include "orvo_ogl.h"
#include "report.h"

namespace {

CanvasRecord* AsRecord(CanvasId canvas) { return reinterpret_cast<CanvasRecord*>(canvas); }

}  // namespace

// The texture is Surface_Create's, made by the same routine, recorded once
// as the canvas's.
CanvasId ORVO_OGL::Canvas_Create(int32_t width, int32_t height, bool) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(CanvasCreateNotSetUp, width, height);
    return 0;
  }
  // The record first, as the interface orders it: a failure to allocate it
  // then leaves no texture behind.
  auto* record = static_cast<CanvasRecord*>(malloc(sizeof(CanvasRecord)));
  if (!record) {
    ORVO_REPORT(NoMemoryForRecords, ORVO_RUNNING_OPERATION());
    return 0;
  }
  SurfaceId surface = MakeEmptyTexture(width, height, TextureMaker::Canvas);
  if (!surface) {
    ORVO_REPORT(CanvasCreateNoTexture, width, height);
    free(record);
    return 0;
  }
  *record = {NextPowerOfTwo(width), NextPowerOfTwo(height), surface, 0, canvasList};
  canvasList = record;
  return reinterpret_cast<CanvasId>(record);
}

void ORVO_OGL::Canvas_Free(CanvasId canvas) {
  ORVO_ENTRY();
  for (CanvasRecord** link = &canvasList; *link; link = &(*link)->next) {
    if (*link == AsRecord(canvas)) {
      CanvasRecord* found = *link;
      *link = found->next;
      if (found->surface != 0) DeleteTexture(found->surface);
      free(found);
      return;
    }
  }
  if (canvas != 0) {
    ORVO_REPORT(CanvasFreeNotLive, ReportHex(canvas));
  }
}

// Looked up rather than read through the value, so a stale or foreign
// handle gives 0 instead of reading freed memory.
SurfaceId ORVO_OGL::Canvas_GetSurface(CanvasId canvas) {
  ORVO_ENTRY();
  for (CanvasRecord* record = canvasList; record; record = record->next) {
    if (record == AsRecord(canvas)) return record->surface;
  }
  if (canvas != 0) {
    ORVO_REPORT(CanvasGetSurfaceNotLive, ReportHex(canvas));
  }
  return 0;
}
