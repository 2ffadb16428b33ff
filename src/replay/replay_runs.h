// Where the replay's renderer draws a run, and why: the batcher's state
// (the run's primitive type, texture and blend mode, what is queued and the
// run a Batch_Open handed out) followed through the calls the player makes,
// each run's end decided by the renderer's own rule and list of causes
// (orvo_ogl/renderer/run_end.h, included as it stands: the replayer and the
// renderer compile the one WhyRunEnds). The flushes besides it are the
// renderer's as its batcher and view do them: Batch_Open, View_SetClip,
// View_SetTransform, the run's texture deleted, Frame_End; Frame_Begin drops
// what is queued unseen. A test (tests/drawing/model_test.cpp) holds the
// follower to the renderer's draws after every operation.
//
// The player tells it each call after making it, with the names the replay's
// renderer gave and the texture the renderer draws with (ClosableRun's
// knowledge of which names are textures); a run is told to `runDrawn` at
// once, so the back buffer then holds it and every run before it. No
// OpenGL here, and no renderer: a renderer of another rule is followed as
// this one would draw. Header-only, so that the drawing tests compile it
// beside the renderer.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "orvo_ogl/renderer/run_end.h"

// A run the renderer drew.
struct DrawnRun {
  RunEnd cause;
  int32_t type;  // vertices per primitive
  uint32_t surface;
  int32_t blend;
  int32_t primitives;
  // The frame's calls (counted from 0, each entry of a draw-run record one)
  // that put primitives into it, a Batch_Open and its Batch_Close included.
  std::vector<uint32_t> calls;
};

// What a frame's calls did to the batcher.
struct FrameRunCounts {
  long long calls = 0;
  long long primitives = 0;
  long long runs = 0;
  long long binds = 0;
  long long endedBy[RUN_END_KINDS] = {};
};

class RunFollower {
 public:
  // Each run as it is drawn, after the call that drew it.
  std::function<void(const DrawnRun&)> runDrawn;
  // Each frame's counts, at its frame mark.
  std::function<void(const FrameRunCounts&)> frameCounted;

  // Every call the player makes, before the ones below that it also is.
  void Call() {
    ++call_;
    ++counts_.calls;
  }

  // Core_Setup, with its result: the batch defaults (ResetBatchState), the
  // default blend mode MIX_ALPHA.
  void SetUp(bool done) {
    if (!done || phase_ != Phase::NotSetUp) return;
    phase_ = Phase::BeforeFirstFrame;
    type_ = PRIM_QUADS;
    blend_ = MIX_ALPHA;
    bound_ = 0;
    DropQueued();
  }

  // Frame_Begin, with its result: what is queued is dropped, undrawn, and
  // the blend mode set to the default; type and texture stay.
  void FrameBegan(bool began) {
    if (!began) return;
    phase_ = Phase::InFrame;
    blend_ = MIX_ALPHA;
    DropQueued();
  }

  void FrameEnded() {
    if (phase_ != Phase::InFrame) return;
    Flushed(RunEnd::FrameEnd);
    phase_ = Phase::BetweenFrames;
    DropQueued();
  }

  // The frame mark: the frame's counts are told, and start again.
  void FrameMarked() {
    if (frameCounted) frameCounted(counts_);
    counts_ = {};
    call_ = UINT32_MAX;
  }

  // A primitive drawn (a line, or a triangle or quad that is not null),
  // with the texture the renderer draws it with.
  void Drew(int32_t type, uint32_t drawnSurface, int32_t blend) {
    if (!Queues()) return;
    RunEnd end = WhyRunEnds({type_, bound_, blend_}, queued_, {type, drawnSurface, blend});
    if (end != RunEnd::None) StartRun(end, type, drawnSurface, blend);
    ++queued_;
    if (!open_) closable_ = false;
    calls_.push_back(call_);
  }

  // Batch_Open, with whether it handed out a run: it ends the queued run
  // even of the same state.
  void BatchOpened(bool handedOut, int32_t type, uint32_t drawnSurface, int32_t blend) {
    if (!handedOut || !Queues() || type <= 0) return;
    StartRun(RunEnd::BatchOpen, type, drawnSurface, blend);
    open_ = true;
    closable_ = true;
    capacity_ = BATCH_MAX_VERTICES / type;
    calls_.push_back(call_);
  }

  // Batch_Close: the count, kept within the run's capacity, is what is queued.
  void BatchClosed(int32_t count) {
    if (!closable_) return;
    queued_ = count < 0 ? 0 : count > capacity_ ? capacity_ : count;
    open_ = false;
    calls_.push_back(call_);
  }

  void Clipped() { Flushed(RunEnd::Clip); }
  void Transformed() { Flushed(RunEnd::Transform); }

  // The texture the queued run is drawn with.
  uint32_t Bound() const { return bound_; }

  // A texture the renderer knew is deleted (freed, or its name made anew):
  // the queued run drawn with it is drawn first.
  void TextureGone(uint32_t surface) {
    if (surface == 0 || surface != bound_) return;
    if (queued_ != 0) Flushed(RunEnd::TextureFreed);
    bound_ = 0;
  }

 private:
  enum class Phase : uint8_t { NotSetUp, BeforeFirstFrame, InFrame, BetweenFrames };
  bool Queues() const { return phase_ == Phase::BeforeFirstFrame || phase_ == Phase::InFrame; }

  // The queued run is drawn, if it holds anything; a closable run stays
  // open to its Batch_Close (VertexBlock::RunDrawn).
  void Flushed(RunEnd cause) {
    if (!Queues()) return;
    if (queued_ > 0) {
      DrawnRun run{cause, type_, bound_, blend_, queued_, std::move(calls_)};
      ++counts_.runs;
      counts_.primitives += queued_;
      ++counts_.endedBy[static_cast<int>(cause)];
      if (runDrawn) runDrawn(run);
    }
    calls_.clear();
    queued_ = 0;
    if (!closable_) {
      open_ = false;
      capacity_ = 0;
    }
  }

  // The order of the renderer's StartRun: whatever Batch_Open handed out
  // takes no count any more, the queued run is drawn, then the new state.
  void StartRun(RunEnd cause, int32_t type, uint32_t surface, int32_t blend) {
    open_ = false;
    closable_ = false;
    Flushed(cause);
    type_ = type;
    blend_ = blend;
    if (surface != bound_) ++counts_.binds;
    bound_ = surface;
  }

  void DropQueued() {
    queued_ = 0;
    open_ = false;
    closable_ = false;
    capacity_ = 0;
    calls_.clear();
  }

  Phase phase_ = Phase::NotSetUp;
  int32_t type_ = 0;
  uint32_t bound_ = 0;
  int32_t blend_ = 0;
  int32_t queued_ = 0;
  bool open_ = false;      // Batch_Open handed it out, no Batch_Close yet
  bool closable_ = false;  // takes a Batch_Close
  int32_t capacity_ = 0;
  std::vector<uint32_t> calls_;  // of the queued run
  uint32_t call_ = UINT32_MAX;   // the frame's call being made
  FrameRunCounts counts_;
};
