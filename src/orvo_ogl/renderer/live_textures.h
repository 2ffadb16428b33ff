// The renderer's record of the texture names it made and has not deleted:
// a sorted array, looked up by halving at every change of texture. Room for
// one more name is made before each texture exists, so recording it cannot
// fail once OpenGL holds the texture.
#pragma once

#include <algorithm>
#include <vector>

#include "orvo_ogl.h"

struct LiveTextures {
  // May fail (the allocator's failure passes to the caller): called before
  // the texture is made, so that nothing is left behind. The room grows by
  // doubling, as the array's own growth would.
  void MakeRoom() {
    if (names.size() < names.capacity()) return;
    names.reserve(std::max<size_t>(kFirstRoom, 2 * names.size()));
  }

  // Within the room MakeRoom made: no allocation.
  void Insert(SurfaceId name) {
    names.insert(std::lower_bound(names.begin(), names.end(), name), name);
  }

  void Erase(SurfaceId name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name) names.erase(at);
  }

  bool Contains(SurfaceId name) const {
    return std::binary_search(names.begin(), names.end(), name);
  }

  static constexpr size_t kFirstRoom = 16;
  std::vector<SurfaceId> names;
};
