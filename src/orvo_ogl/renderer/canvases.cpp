// Canvases: render-target records pairing a power-of-two texture with its
// size. A CanvasId is the record's address. Nothing draws into a canvas; what
// it offers is its surface, usable like any other.
#include "live_textures.h"
#include "orvo_ogl.h"
#include "report.h"

namespace {

CanvasRecord* AsRecord(CanvasId canvas) { return reinterpret_cast<CanvasRecord*>(canvas); }

}  // namespace

CanvasId ORVO_OGL::Canvas_Create(int32_t width, int32_t height, bool) {
  if (!deviceReady) {
    ORVO_REPORT("Canvas_Create(%d, %d): before a successful Core_Setup; returned 0", width, height);
    return 0;
  }
  // The record first, as the interface orders it: a failure to allocate it
  // then leaves no texture behind.
  CanvasRecord* record = new CanvasRecord{0, 0, 0, 0, nullptr};
  SurfaceId surface = Surface_Create(width, height);
  if (!surface) {
    ORVO_REPORT("Canvas_Create(%d, %d): Surface_Create made no texture; returned 0",
                static_cast<int>(width), static_cast<int>(height));
    delete record;
    return 0;
  }
  *record = {NextPowerOfTwo(width), NextPowerOfTwo(height), surface, 0, canvasList};
  canvasList = record;
  return reinterpret_cast<CanvasId>(record);
}

void ORVO_OGL::Canvas_Free(CanvasId canvas) {
  for (CanvasRecord** link = &canvasList; *link; link = &(*link)->next) {
    if (*link == AsRecord(canvas)) {
      CanvasRecord* found = *link;
      *link = found->next;
      if (found->surface != 0) DeleteTexture(found->surface);
      delete found;
      return;
    }
  }
  if (canvas != 0) {
    ORVO_REPORT("Canvas_Free(0x%llX): not a live canvas; nothing freed", ReportHex(canvas));
  }
}

// Looked up rather than read through the value, so a stale or foreign
// handle gives 0 instead of reading freed memory.
SurfaceId ORVO_OGL::Canvas_GetSurface(CanvasId canvas) {
  for (CanvasRecord* record = canvasList; record; record = record->next) {
    if (record == AsRecord(canvas)) return record->surface;
  }
  if (canvas != 0) {
    ORVO_REPORT("Canvas_GetSurface(0x%llX): not a live canvas; returned 0", ReportHex(canvas));
  }
  return 0;
}
