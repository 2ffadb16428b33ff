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
// - the run OpenRun hands out is zero where the application may write: the
//   whole block is. Only then is it cleared (and when a flush comes inside
//   that run, below): what the draw operations append they write whole, so
//   what lies under it need not be zero. Every run's capacity lies within
//   the first BATCH_MAX_VERTICES, all of which a run hands out counts as
//   written, so no later run's capacity holds a byte of an earlier one;
// - a run is open from OpenRun to its first CloseRun or the end of the
//   queued run, and takes a CloseRun (is closable) from OpenRun until
//   anything else is appended to the block: a draw operation behind its
//   closed count, another OpenRun, Take or HandOn. A flush inside it (the
//   view changes, its texture freed) draws what is queued and leaves it
//   open and closable, its room cleared as a flush of the whole block
//   would: what the application writes after the flush is what it holds;
// - the first rawPrims of the queued primitives have their colours in
//   0xAARRGGBB, as the application wrote them through Batch_Open (and as a
//   draw operation appends into an open run); all behind them are in
//   OpenGL's byte order already.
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
  int32_t rawPrims() const { return rawPrims_; }
  bool RunOpen() const { return runOpen_; }
  bool RunClosable() const { return closable_; }
  int32_t OpenCapacity() const { return openCapacity_; }

  // Set-up and Frame_Begin: a block in hand, with nothing queued or open.
  // The block in hand, or the one the last frame kept, is used again, what
  // it was written in still to be cleared by the next OpenRun: a fresh
  // block every frame costs an allocation and, under Wine's heap, a mapping
  // of its own whose every page is faulted in again. Only without either is
  // one allocated, uninitialised, so that all of it counts as written; false
  // when that allocation fails.
  bool Take() {
    if (!vertexBuffer_) {
      vertexBuffer_ = keptVertexBuffer_;
      keptVertexBuffer_ = nullptr;
    }
    if (!vertexBuffer_) {
      vertexBuffer_ = static_cast<Vertex*>(malloc(VERTEX_BUFFER_BYTES));
      dirtyBytes_ = VERTEX_BUFFER_BYTES;
    }
    EndRuns();
    return vertexBuffer_ != nullptr;
  }

  // Room for one primitive of kType vertices behind the queued ones, for
  // the caller to write whole; the caller keeps the run within
  // BATCH_MAX_VERTICES. It writes the colours in OpenGL's byte order when
  // ConvertsOnAppend says so.
  template <int32_t kType>
  Vertex* Append() {
    Vertex* slot = vertexBuffer_ + primCount_ * kType;
    ++primCount_;
    Written(primCount_ * kType);
    if (runOpen_) {
      rawPrims_ = primCount_;
    } else {
      closable_ = false;
    }
    return slot;
  }
  bool ConvertsOnAppend() const { return !runOpen_; }

  // Batch_Open, on a block with nothing queued: the bytes written cleared,
  // so the whole block is zero; the application may write `capacity`
  // primitives of `type` vertices from the start, and no further.
  void OpenRun(int32_t capacity) {
    ClearWritten();
    runOpen_ = true;
    closable_ = true;
    openCapacity_ = capacity;
  }

  // Batch_Close of the closable run, once or again: `count` primitives
  // queued, 0 to its capacity, with the colours the application gave them.
  void CloseRun(int32_t count) {
    primCount_ = count;
    rawPrims_ = count;
    runOpen_ = false;
  }

  // The run Batch_Open handed out takes no count any more: something else
  // is to be appended.
  void EndOpenRun() {
    runOpen_ = false;
    closable_ = false;
  }

  // The queued run has been drawn, its raw colours converted in place, or
  // has ended with nothing to draw; nothing is queued. A closable run stays
  // so, its room cleared; otherwise nothing is open, and what the run wrote
  // stays until the next OpenRun.
  void RunDrawn() {
    if (!closable_) {
      EndRuns();
      return;
    }
    ClearWritten();
    primCount_ = 0;
    rawPrims_ = 0;
  }

  // Frame_End, once the last run is drawn: kept for the next frame's Take;
  // until then no block is in hand, so nothing can be queued between
  // frames.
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

  // Clears the bytes written; what a run may then be handed counts as
  // written, whatever its type.
  void ClearWritten() {
    memset(vertexBuffer_, 0, static_cast<size_t>(dirtyBytes_));
    dirtyBytes_ = 0;
    Written(BATCH_MAX_VERTICES);
  }

  void EndRuns() {
    primCount_ = 0;
    rawPrims_ = 0;
    runOpen_ = false;
    closable_ = false;
    openCapacity_ = 0;
  }

  Vertex* vertexBuffer_ = nullptr;
  Vertex* keptVertexBuffer_ = nullptr;
  int32_t primCount_ = 0;
  int32_t rawPrims_ = 0;
  // From OpenRun to CloseRun or the next clear; closable from OpenRun to
  // the next append behind it, OpenRun, Take or HandOn; the capacity
  // Batch_Open reported, within which Batch_Close keeps its count.
  bool runOpen_ = false;
  bool closable_ = false;
  int32_t openCapacity_ = 0;
  // How many bytes from the start of the block may be non-zero.
  int32_t dirtyBytes_ = 0;
};
