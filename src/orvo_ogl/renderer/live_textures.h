// The renderer's record of the texture names it made and has not deleted:
// a set with a lookup of constant time on average, since a primitive whose
// surface is not the bound one is looked up at every change of texture.
#pragma once

#include <unordered_set>

#include "orvo_ogl.h"

struct LiveTextures {
  std::unordered_set<SurfaceId> names;
};
