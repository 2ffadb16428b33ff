// The run a Batch_Close applies to: the renderer's rule of how long the run
// a Batch_Open handed out takes a count (docs/behaviour.md, the rows on
// Batch_Close), followed through the operations one by one. The capture
// plug-in follows it to know which of the game's vertices to write down at
// a Batch_Close, the replayer to know when to write them into the run its
// own renderer handed out; so the two agree with each other, and a test
// (tests/drawing/model_test.cpp) holds the rule to the renderer's.
//
// The rule: a Batch_Open that hands out a run opens it and makes it
// closable; one that hands out nothing changes nothing. Batch_Close of a
// closable run counts, clamped to 0 to its capacity, and can count again;
// of none, it changes nothing. A draw operation with a primitive (a line, a
// triangle or quad that is not null) before the first Batch_Close, of the
// run's type, texture and blend mode and within its capacity, lands in the
// run and leaves it closable; any other primitive ends it. A flush inside
// it (View_SetClip, View_SetTransform, its texture freed) leaves it
// closable. Frame_Begin and a Frame_End of an open frame end it. Nothing
// else touches it.
//
// "Its texture" is the texture the renderer draws with: a name that is no
// texture draws with none (0), so two such names are one state. The rule
// knows a name as a texture from the results that made it (Surface_Create,
// Surface_Load, Canvas_GetSurface) until it is freed; a name it never saw
// made counts as no texture: a replay holds nothing else, and a texture the
// game made itself with OpenGL is not in a capture.
//
// Header-only, of plain C and integers (no C++ library, no exception), so
// the capture plug-in can use it as it stands; a failed allocation leaves
// a name unknown, never a fault.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace capture_format {

// A Batch_Open run holds 4000 vertices, so many primitives of its type.
constexpr int32_t kRunVertices = 4000;
constexpr int32_t RunCapacity(int32_t type) { return type > 0 ? kRunVertices / type : 0; }

class ClosableRun {
 public:
  ClosableRun() = default;
  ClosableRun(const ClosableRun&) = delete;
  ClosableRun& operator=(const ClosableRun&) = delete;
  ~ClosableRun() { free(textures_); }

  bool Closable() const { return closable_; }
  int32_t Type() const { return type_; }
  int32_t Capacity() const { return capacity_; }
  // The texture a primitive of `surface` is drawn with: it, or 0 for a name
  // the rule does not know as a texture.
  uint32_t DrawnWith(uint32_t surface) const { return Drawn(surface); }

  // Batch_Open, with whether it handed out a run and the capacity of the
  // run in primitives: what the renderer wrote, or where the game asked for
  // none, the interface's (RunCapacity).
  void Opened(bool handedOut, int32_t type, uint32_t surface, int32_t blend, int32_t capacity) {
    if (!handedOut) return;
    closable_ = true;
    open_ = true;
    type_ = type;
    surface_ = Drawn(surface);
    blend_ = blend;
    capacity_ = capacity > 0 ? capacity : 0;
    queued_ = 0;
  }

  // Batch_Close: the vertices its count takes, 0 when no run takes it.
  uint64_t Closed(int32_t count) {
    if (!closable_) return 0;
    open_ = false;
    queued_ = count < 0 ? 0 : count > capacity_ ? capacity_ : count;
    return uint64_t{static_cast<uint32_t>(queued_)} * static_cast<uint32_t>(type_);
  }

  // Draw_Line (type 2, no texture, MIX_ALPHA), Draw_Triangle, Draw_Quad with
  // a primitive.
  void Drew(int32_t type, uint32_t surface, int32_t blend) {
    if (!closable_) return;
    if (open_ && type == type_ && queued_ < capacity_ && Drawn(surface) == surface_ &&
        blend == blend_) {
      ++queued_;
      return;
    }
    closable_ = false;
    open_ = false;
  }

  // View_SetClip, View_SetTransform: what is queued is drawn.
  void Flushed() {
    if (closable_) queued_ = 0;
  }

  // Frame_Begin, with its result; Frame_End.
  void FrameBegan(bool began) {
    if (!began) return;
    closable_ = false;
    open_ = false;
    frameOpen_ = true;
  }
  void FrameEnded() {
    if (!frameOpen_) return;
    closable_ = false;
    open_ = false;
    frameOpen_ = false;
  }

  // Surface_Create and Surface_Load, with their results. A name made anew
  // while still known (the game deleted the texture behind the renderer)
  // goes first, as the renderer forgets it.
  void SurfaceMade(uint32_t surface) {
    if (surface == 0) return;
    Gone(surface);
    Add(surface, 0);
  }
  // Canvas_GetSurface, with its result: the canvas's texture.
  void CanvasSurface(uint64_t canvas, uint32_t surface) {
    if (surface != 0 && Find(surface) < 0) Add(surface, canvas);
  }
  // Surface_Free: a canvas's texture stays the canvas's.
  void SurfaceFreed(uint32_t surface) {
    int32_t at = Find(surface);
    if (surface == 0 || (at >= 0 && textures_[at].canvas != 0)) return;
    Gone(surface);
  }
  void CanvasFreed(uint64_t canvas) {
    for (int32_t i = 0; canvas != 0 && i < count_; ++i) {
      if (textures_[i].canvas == canvas) {
        Gone(textures_[i].surface);
        return;
      }
    }
  }

 private:
  struct Texture {
    uint32_t surface;
    uint64_t canvas;  // 0 for a surface of its own
  };

  // The texture a primitive of `surface` is drawn with.
  uint32_t Drawn(uint32_t surface) const { return Find(surface) >= 0 ? surface : 0; }

  // A texture deleted: drawn first when it is the run's, which then draws
  // with none.
  void Gone(uint32_t surface) {
    if (closable_ && surface == surface_) {
      queued_ = 0;
      surface_ = 0;
    }
    int32_t at = Find(surface);
    if (at < 0) return;
    memmove(textures_ + at, textures_ + at + 1,
            sizeof(Texture) * static_cast<size_t>(count_ - at - 1));
    --count_;
  }

  // Where `surface` is or would go: the names are kept in order.
  int32_t Place(uint32_t surface) const {
    int32_t low = 0, high = count_;
    while (low < high) {
      int32_t middle = low + (high - low) / 2;
      if (textures_[middle].surface < surface) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
  int32_t Find(uint32_t surface) const {
    int32_t at = Place(surface);
    return at < count_ && textures_[at].surface == surface ? at : -1;
  }

  void Add(uint32_t surface, uint64_t canvas) {
    if (count_ == room_) {
      int32_t room = room_ ? room_ * 2 : 16;
      void* grown = realloc(textures_, sizeof(Texture) * static_cast<size_t>(room));
      if (!grown) return;
      textures_ = static_cast<Texture*>(grown);
      room_ = room;
    }
    int32_t at = Place(surface);
    memmove(textures_ + at + 1, textures_ + at, sizeof(Texture) * static_cast<size_t>(count_ - at));
    textures_[at] = {surface, canvas};
    ++count_;
  }

  bool closable_ = false;
  bool open_ = false;  // no Batch_Close yet
  bool frameOpen_ = false;
  int32_t type_ = 0;
  uint32_t surface_ = 0;
  int32_t blend_ = 0;
  int32_t capacity_ = 0;
  int32_t queued_ = 0;  // primitives: drawn into it while open, then the count
  Texture* textures_ = nullptr;
  int32_t count_ = 0;
  int32_t room_ = 0;
};

}  // namespace capture_format
