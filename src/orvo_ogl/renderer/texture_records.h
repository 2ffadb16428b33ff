// The renderer's one record of the textures it made and has not deleted:
// each name with what made it (Surface_Create, Surface_Load, a canvas) and,
// for a loaded surface, its SurfaceRecord of surfaceList with the image's
// size.
// Kept sorted by name and looked up by halving, since a primitive whose
// surface is not the bound one is looked up at every change of texture.
//
// Room for one more texture is made before each texture exists, so that
// recording it cannot fail once OpenGL holds the texture. The records of
// the two lists stay the lists' own; this one only points at them.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "orvo_ogl.h"

enum class TextureMaker : uint8_t { SurfaceCreate, SurfaceLoad, Canvas };

struct MadeTexture {
  SurfaceId name;
  TextureMaker maker;
  // The SurfaceRecord of a loaded surface; otherwise null.
  const SurfaceRecord* loaded;
};

class TextureRecords {
 public:
  static constexpr size_t kFirstRoom = 16;

  // May fail (the allocator's failure passes to the caller): called before
  // the texture is made, so that nothing is left behind. The room grows by
  // doubling, as the array's own growth would.
  void MakeRoom() {
    if (made_.size() < made_.capacity()) return;
    made_.reserve(std::max(kFirstRoom, 2 * made_.size()));
  }

  // Within the room MakeRoom made: no allocation.
  void Add(SurfaceId name, TextureMaker maker) {
    made_.insert(LowerBound(name), MadeTexture{name, maker, nullptr});
  }

  // What made a texture that Surface_Create made for another operation.
  void MadeBy(SurfaceId name, TextureMaker maker, const SurfaceRecord* loaded = nullptr) {
    if (MadeTexture* texture = At(name)) {
      texture->maker = maker;
      texture->loaded = loaded;
    }
  }

  void Remove(SurfaceId name) {
    if (MadeTexture* texture = At(name)) made_.erase(made_.begin() + (texture - made_.data()));
  }

  // How many of the live textures `maker` made.
  size_t CountMadeBy(TextureMaker maker) const {
    return static_cast<size_t>(
        std::count_if(made_.begin(), made_.end(),
                      [maker](const MadeTexture& texture) { return texture.maker == maker; }));
  }

  // Null for a name the renderer did not make, or deleted.
  const MadeTexture* Find(SurfaceId name) const {
    return const_cast<TextureRecords*>(this)->At(name);
  }

 private:
  std::vector<MadeTexture>::iterator LowerBound(SurfaceId name) {
    return std::lower_bound(
        made_.begin(), made_.end(), name,
        [](const MadeTexture& texture, SurfaceId sought) { return texture.name < sought; });
  }

  MadeTexture* At(SurfaceId name) {
    auto at = LowerBound(name);
    return at != made_.end() && at->name == name ? &*at : nullptr;
  }

  std::vector<MadeTexture> made_;
};
