// What the renderer keeps at its last Core_Release, by design (the vertex
// block, in hand or kept between frames, and the surface and canvas
// records), given back by a test just before that release, so that the
// leak checker reports only what an operation itself loses. The renderer
// must make no call between the two.
#pragma once

#include <stdlib.h>

#include "renderer/orvo_ogl.h"

inline void GiveBackWhatReleaseKeeps(ORVO_OGL* renderer) {
  free(renderer->block.vertexBuffer());
  free(renderer->block.keptVertexBuffer());
  while (SurfaceRecord* record = renderer->surfaceList) {
    renderer->surfaceList = record->next;
    free(record);
  }
  while (CanvasRecord* record = renderer->canvasList) {
    renderer->canvasList = record->next;
    free(record);
  }
}
