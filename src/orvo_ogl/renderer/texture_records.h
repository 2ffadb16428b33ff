// The renderer's one record of the textures it made and has not deleted:
// each name once, with what made it (Surface_Create, Surface_Load, a
// canvas). The sizes stay in the records of the lists that hold them
// (surfaceList, canvasList); this one points at neither.
// Kept sorted by name and looked up by halving, since a primitive whose
// surface is not the bound one is looked up at every change of texture.
//
// Its array is the C runtime's (malloc, realloc), like every block the
// renderer takes: an allocation that fails is a value here, never an
// exception that could leave an operation. Room for one more texture is
// made before each texture exists, so that recording it cannot fail once
// OpenGL holds the texture.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../frame/orvo.h"

enum class TextureMaker : uint8_t { SurfaceCreate, SurfaceLoad, Canvas };

struct MadeTexture {
  SurfaceId name;
  TextureMaker maker;
};

class TextureRecords {
 public:
  static constexpr size_t kFirstRoom = 16;

  TextureRecords() = default;
  ~TextureRecords() { free(made_); }
  TextureRecords(const TextureRecords&) = delete;
  TextureRecords& operator=(const TextureRecords&) = delete;

  // Room for one more record; false when the memory is not there, and then
  // nothing changed. The room grows by doubling.
  bool MakeRoom() {
    if (count_ < room_) return true;
    size_t room = room_ == 0 ? kFirstRoom : 2 * room_;
    if (room > SIZE_MAX / sizeof(MadeTexture)) return false;
    void* grown = realloc(made_, room * sizeof(MadeTexture));
    if (!grown) return false;
    made_ = static_cast<MadeTexture*>(grown);
    room_ = room;
    return true;
  }

  // Within the room MakeRoom made: no allocation. A name held already (one
  // OpenGL handed out again after it was deleted behind the renderer) has
  // its record replaced, so each name has one.
  void Add(SurfaceId name, TextureMaker maker) {
    size_t at = LowerBound(name);
    if (at == count_ || made_[at].name != name) {
      memmove(made_ + at + 1, made_ + at, (count_ - at) * sizeof(MadeTexture));
      ++count_;
    }
    made_[at] = MadeTexture{name, maker};
  }

  void Remove(SurfaceId name) {
    size_t at = LowerBound(name);
    if (at == count_ || made_[at].name != name) return;
    memmove(made_ + at, made_ + at + 1, (count_ - at - 1) * sizeof(MadeTexture));
    --count_;
  }

  // How many of the live textures `maker` made.
  size_t CountMadeBy(TextureMaker maker) const {
    size_t count = 0;
    for (size_t i = 0; i < count_; ++i) count += made_[i].maker == maker;
    return count;
  }

  // Null for a name the renderer did not make, or deleted.
  const MadeTexture* Find(SurfaceId name) const {
    size_t at = LowerBound(name);
    return at != count_ && made_[at].name == name ? made_ + at : nullptr;
  }

 private:
  // The first record whose name is not below `name`.
  size_t LowerBound(SurfaceId name) const {
    size_t low = 0, high = count_;
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      if (made_[middle].name < name) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  MadeTexture* made_ = nullptr;
  size_t count_ = 0;
  size_t room_ = 0;
};
