// Plays the records of a capture onto a renderer, one at a time: each
// operation record becomes the same call with the same arguments, engine
// answers are handed to the replay's engine for the call that asks for
// them, and frame marks count the frames.
//
// Surfaces and canvases get other names in a replay than they had in the
// game (a canvas is an address), so the names the capture's results gave
// are mapped to the replay's own wherever they come back as arguments; a
// name the capture never saw made (a texture of the game's own) is passed
// as it was, and a surface that the replay's renderer refused (an image its
// decoder does not take) is 0: the game's name may be one the replay's
// renderer gave to another surface.
//
// A keep-last capture's key frame (capture_format.h) is played where it
// comes before the first frame mark, its first frame's number then the
// number of the frames that follow; anywhere else it is passed over.
//
// Core_Release is not played: the replay keeps its one renderer to the end.
// No OpenGL here, and nothing of the file itself: the player takes records
// whatever their bytes and refuses a faulty one with its reason.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>

#include "capture_format/capture_reader.h"
#include "capture_format/closable_run.h"
#include <orvo/orvo.h>
#include "replay_engine.h"
#include "replay_runs.h"

class ReplayPlayer {
 public:
  ReplayPlayer(ORVO& renderer, ReplayEngine& engine, uint32_t wordSize)
      : renderer_(renderer), engine_(engine), wordSize_(wordSize) {}

  // Plays one record; false with the reason in `error` for a record whose
  // payload does not hold what its kind and operation need.
  bool Play(const CaptureRecord& record, std::string* error);

  // Called just before the Frame_End of each frame is played, with the
  // frame's number: the frame is then complete but for its queued run.
  std::function<void(uint32_t frame)> beforeFrameEnd;
  // Told every call, for where the renderer draws its runs (replay_runs.h);
  // null for none.
  RunFollower* runs = nullptr;

  // Frames ended so far (frame marks played): the number of the frame
  // being played.
  uint32_t Frame() const { return frame_; }
  // The capture's name of a surface the replay's renderer made (the
  // name itself for one it did not).
  SurfaceId CapturedSurface(SurfaceId replayed) const;
  // Whether the capture's end record came, and why it ended.
  bool Ended() const { return ended_; }
  uint16_t EndReason() const { return endReason_; }

 private:
  bool PlayOperation(uint16_t op, PayloadReader& in);
  bool PlayEngineAnswer(uint16_t op, PayloadReader& in);
  bool PlayDrawRun(uint16_t op, PayloadReader& in);

  // The replay's renderer made a texture: the run's rule knows it.
  SurfaceId Followed(SurfaceId made);
  void NoteGone(uint32_t bound);
  SurfaceId Followed(CanvasId canvas, SurfaceId surface);
  SurfaceId Surface(SurfaceId captured) const;
  CanvasId Canvas(uint64_t captured) const;
  void NoteSurface(SurfaceId captured, SurfaceId replayed);

  ORVO& renderer_;
  ReplayEngine& engine_;
  uint32_t wordSize_;
  std::map<SurfaceId, SurfaceId> surfaces_;  // the capture's names to the replay's
  std::map<uint64_t, CanvasId> canvases_;
  // The run a Batch_Close applies to in the replay's renderer, as the
  // capture followed it in the game's, and the vertex buffer the last
  // Batch_Open that handed one out gave, with the vertices it holds.
  capture_format::ClosableRun run_;
  Vertex* runVertices_ = nullptr;
  uint64_t runRoom_ = 0;
  uint32_t frame_ = 0;
  bool marksPlayed_ = false;
  bool passingKeyFrame_ = false;
  bool ended_ = false;
  uint16_t endReason_ = 0;
};
