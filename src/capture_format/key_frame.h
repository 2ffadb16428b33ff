// What a replay that starts at a frame needs from the frames before it, and
// the key frame that makes it (capture_format.h, kinds 9 and 10): the last
// screen answers, Core_Setup, every surface and canvas alive with the bytes
// it was made from (a Surface_Load after the engine's Asset_Load answer
// that came with it), and the two states the interface carries from frame
// to frame (the depth test as the frames begin, the texture mode
// MIX_COLOR_ADD leaves), re-made by primitives drawn before the first
// frame, which its Frame_Begin drops.
//
// Followed from the calls as the renderer answered them. Two users: the
// capture's keep-last mode (src/capture/keep_last.h), from the game's calls
// as they pass, and the replayer's trim (src/replay/replay_trim.h), from
// the records of a capture. Neither the file nor the calls are here: the
// records come in as their payloads, and go out through a KeyFrameSink.
//
// All memory from malloc, no exception, no C++ library: the capture
// plug-in builds it as it stands.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Where a key frame's records go: `begin` gives room for a record of a few
// values with its header written (null: the rest is not written), `write`
// one whole record of any size (false: not written).
struct KeyFrameSink {
  void* context;
  uint8_t* (*begin)(void* context, uint32_t payloadSize, uint16_t kind, uint16_t op);
  bool (*write)(void* context, uint16_t kind, uint16_t op, const void* bytes, uint32_t size);
};

class KeyFrameState {
 public:
  // `wordSize`: the width of a CanvasId in the records written (4 or 8).
  explicit KeyFrameState(uint32_t wordSize) : wordSize_(wordSize) {}
  ~KeyFrameState() { Forget(); }
  KeyFrameState(const KeyFrameState&) = delete;
  KeyFrameState& operator=(const KeyFrameState&) = delete;

  // What the calls did, each after the renderer answered. Payloads are as
  // the records hold them, from malloc, and become this state's (freed
  // when the surface or canvas is).
  void SetUp(bool ready);
  void Answered(uint32_t id, int32_t value);
  void AssetAnswered(uint8_t* answer, uint32_t size);
  // Surface_Load's record payload, and the surface it made (0: none).
  void SurfaceLoaded(uint8_t* payload, uint32_t size, uint32_t made);
  void SurfaceCreated(uint8_t* payload, uint32_t size, uint32_t made);
  void CanvasCreated(uint8_t* payload, uint32_t size, uint64_t made);
  void CanvasSurface(uint64_t canvas, uint32_t surface);
  void SurfaceFreed(uint32_t surface);
  void CanvasFreed(uint64_t canvas);
  void FrameBegan(bool began);
  // A primitive or a Batch_Open run with this blend mode.
  void Drew(int32_t blend) {
    if (blend != blendMode_ && DrawingQueues()) BlendChanged(blend);
  }
  void FrameEnded();

  // The key frame of segment `segment` whose first frame is `firstFrame`;
  // false when the sink stopped taking it.
  bool Write(const KeyFrameSink& sink, uint32_t segment, uint32_t firstFrame) const;

  // Frees what is kept of the surfaces.
  void Forget();

 private:
  // A surface or canvas alive, with the payload of the record that made it.
  struct Made {
    Made* next;
    uint16_t op;        // 96 Canvas_Create, 99 Surface_Create, 100 Surface_Load
    uint64_t name;      // the SurfaceId or CanvasId the game got
    uint32_t surface;   // a canvas's, as Canvas_GetSurface gave it (0: never asked)
    uint8_t* asset;     // the engine's Asset_Load answer that came with a load
    uint32_t assetSize;
    uint8_t* payload;
    uint32_t payloadSize;
  };

  bool DrawingQueues() const { return setUp_ && (inFrame_ || !framesBegun_); }
  void BlendChanged(int32_t blend);
  Made* Add(uint16_t op, uint64_t name, uint8_t* payload, uint32_t size);
  Made* Find(uint16_t op, uint64_t name) const;
  void Remove(Made* made);
  bool WriteCarriedState(const KeyFrameSink& sink) const;
  bool WritePrimitiveBeforeTheFrame(const KeyFrameSink& sink, int32_t blend) const;

  uint32_t wordSize_;
  Made* made_ = nullptr;  // in the order made: the first is oldest
  Made* last_ = nullptr;
  uint8_t* pendingAsset_ = nullptr;  // the answer for the Surface_Load running
  uint32_t pendingAssetSize_ = 0;

  static constexpr int kMostAnswers = 8;
  uint32_t answerIds_[kMostAnswers] = {};
  int32_t answerValues_[kMostAnswers] = {};
  int answers_ = 0;

  // The renderer's state as the interface gives it, followed from the
  // calls: set up, in a frame, the blend mode it holds, and the depth test
  // and texture mode OpenGL holds (set-up leaves the depth test on).
  bool setUp_ = false;
  bool inFrame_ = false;
  bool framesBegun_ = false;
  int32_t blendMode_ = 2;  // MIX_ALPHA
  bool depthTest_ = true;
  bool depthTestAtFrameBegin_ = true;
  bool colourAdd_ = false;
};
