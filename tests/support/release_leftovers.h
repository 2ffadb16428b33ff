// What the renderer keeps at its last Core_Release, by design (the vertex
// buffer, in a frame or kept between frames, and the surface and canvas
// records), given back by a test, so that the leak checker reports only
// what an operation itself loses.
#pragma once

#include <stdlib.h>

#include "renderer/orvo_ogl.h"

// Taken from the renderer before its release, to be given back after it:
// for a test that releases with the records in place.
struct ReleaseLeftovers {
  Vertex* vertexBuffer;
  Vertex* keptVertexBuffer;
  SurfaceRecord* surfaceList;
  CanvasRecord* canvasList;

  void GiveBack() {
    free(vertexBuffer);
    free(keptVertexBuffer);
    while (SurfaceRecord* record = surfaceList) {
      surfaceList = record->next;
      delete record;
    }
    while (CanvasRecord* record = canvasList) {
      canvasList = record->next;
      delete record;
    }
  }
};

inline ReleaseLeftovers LeftoversOf(const ORVO_OGL* renderer) {
  return {renderer->vertexBuffer, renderer->keptVertexBuffer, renderer->surfaceList,
          renderer->canvasList};
}

// Given back before the release: the renderer is left without them.
inline void GiveBackWhatReleaseKeeps(ORVO_OGL* renderer) {
  LeftoversOf(renderer).GiveBack();
  renderer->vertexBuffer = nullptr;
  renderer->keptVertexBuffer = nullptr;
  renderer->surfaceList = nullptr;
  renderer->canvasList = nullptr;
}
