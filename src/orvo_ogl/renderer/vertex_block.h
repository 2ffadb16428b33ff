// The batcher's vertex block: one block of VERTEX_BUFFER_BYTES that the
// frames hand on to each other, the run queued in it from its start, the
// run a Batch_Open handed out, and how far it may be non-zero. It knows
// nothing of OpenGL: the batcher draws from it and tells it when it has.
//
// What always holds:
// - a block is in hand (set-up's, or a frame's), or kept between frames
//   after Frame_End, or there is none; never both in hand and kept;
// - only a block in hand takes primitives or runs;
// - the queued run is primCount primitives, laid one after the other from
//   the start of the block;
// - every byte from dirtyBytes on is zero, so a clear of the bytes below it
//   leaves the whole block zero at the cost of the bytes written;
// - a run is open from OpenRun to CloseRun or the next clear.
//
// Every operation is inline: the clearing memset must be compiled in the
// batcher's file, whose Windows build takes a faster string instruction
// for it (src/orvo_ogl/CMakeLists.txt).
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../frame/orvo.h"

// The block: room for 12000 vertices, of which one run uses at most
// BATCH_MAX_VERTICES.
constexpr int32_t VERTEX_BUFFER_BYTES = 288000;
constexpr int32_t BATCH_MAX_VERTICES = 4000;

class VertexBlock {
 public:
  // Where the block is.
  bool InHand() const { return vertexBuffer_ != nullptr; }
  Vertex* vertexBuffer() const { return vertexBuffer_; }
  Vertex* keptVertexBuffer() const { return keptVertexBuffer_; }

  // What is queued and open.
  int32_t primCount() const { return primCount_; }
  bool RunOpen() const { return runOpen_; }
  int32_t OpenCapacity() const { return openCapacity_; }

  // Set-up and Frame_Begin: a clean block in hand, with nothing queued or
  // open. The block in hand, or the one the last frame kept, is used again
  // with the bytes it was written in cleared: a fresh block every frame
  // costs an allocation and, under Wine's heap, a mapping of its own whose
  // every page is faulted in again. Only without either is one allocated,
  // uninitialised, so that all of it counts as written; false when that
  // allocation fails.
  bool TakeClean() {
    if (!vertexBuffer_) {
      vertexBuffer_ = keptVertexBuffer_;
      keptVertexBuffer_ = nullptr;
    }
    if (vertexBuffer_) {
      Clear();
    } else {
      vertexBuffer_ = static_cast<Vertex*>(malloc(VERTEX_BUFFER_BYTES));
      dirtyBytes_ = VERTEX_BUFFER_BYTES;
      EndRuns();
    }
    return vertexBuffer_ != nullptr;
  }

  // One primitive of `type` vertices behind the queued ones; the caller
  // keeps the run within BATCH_MAX_VERTICES.
  void Append(const Vertex* vertices, int32_t type) {
    memcpy(vertexBuffer_ + primCount_ * type, vertices, sizeof(Vertex) * type);
    ++primCount_;
    Written(primCount_ * type);
  }

  // Batch_Open, on a block with nothing queued: the application may write
  // `capacity` primitives of `type` vertices from the start, and no
  // further; a fresh block may still be dirty beyond that.
  void OpenRun(int32_t type, int32_t capacity) {
    runOpen_ = true;
    openCapacity_ = capacity;
    Written(capacity * type);
  }

  // Batch_Close of the open run: `count` primitives queued, 0 to its
  // capacity.
  void CloseRun(int32_t count) {
    primCount_ = count;
    runOpen_ = false;
    openCapacity_ = 0;
  }

  // The queued run has been drawn, its colours converted in place.
  void RunDrawn() { primCount_ = 0; }

  // After a flush: the bytes written cleared, so the whole block is zero;
  // nothing queued or open.
  void Clear() {
    memset(vertexBuffer_, 0, static_cast<size_t>(dirtyBytes_));
    dirtyBytes_ = 0;
    EndRuns();
  }

  // Frame_End, once the last run is drawn: kept, uncleared, for the next
  // frame's TakeClean, which clears what this one wrote; until then no
  // block is in hand, so nothing can be queued between frames.
  void HandOn() {
    keptVertexBuffer_ = vertexBuffer_;
    vertexBuffer_ = nullptr;
    EndRuns();
  }

 private:
  void Written(int32_t vertexCount) {
    int32_t bytes = vertexCount * static_cast<int32_t>(sizeof(Vertex));
    if (bytes > dirtyBytes_) dirtyBytes_ = bytes;
  }

  void EndRuns() {
    primCount_ = 0;
    runOpen_ = false;
    openCapacity_ = 0;
  }

  Vertex* vertexBuffer_ = nullptr;
  Vertex* keptVertexBuffer_ = nullptr;
  int32_t primCount_ = 0;
  // From OpenRun to CloseRun or the next clear; the capacity Batch_Open
  // reported, within which Batch_Close keeps its count.
  bool runOpen_ = false;
  int32_t openCapacity_ = 0;
  // How many bytes from the start of the block may be non-zero.
  int32_t dirtyBytes_ = 0;
};
