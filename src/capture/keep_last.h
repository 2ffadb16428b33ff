// The keep-last mode of the capture (ORVO_CAPTURE_KEEP): only the most
// recent stretch of the game is kept on disk, however long it runs, and
// what is kept replays on its own.
//
// The recording is cut into segments at frame ends. Each segment starts
// with a key frame: the records that make, in a replay that starts there,
// what the segment's frames draw with and what a frame carries from the
// frames before it: the last screen size answered, Core_Setup, every
// surface and canvas alive with the bytes it was made from (a Surface_Load
// with its source, after the engine's Asset_Load answer for an asset), and
// the two states the interface carries from frame to frame (the depth test
// as the frames begin, the texture mode MIX_COLOR_ADD leaves), re-made by
// primitives drawn before the first frame, which its Frame_Begin drops.
// KeptFiles (keep_last_files.h) keeps the files; this is the game's side:
// it hands what the game makes and frees to a KeyFrameState
// (capture_format/key_frame.h, which the replayer's trim shares), and
// writes its key frames.
//
// Here: reading ORVO_CAPTURE_KEEP, and the game thread's half. No call of
// its own reaches the renderer; all memory from malloc, no exception.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "capture_file.h"
#include "capture_format/key_frame.h"
#include "frame/orvo.h"
#include "keep_last_files.h"

// What ORVO_CAPTURE_KEEP asks to keep: nothing (the whole session), a size
// in MiB (a number alone) or a time in seconds (a number with s, or with
// m for minutes).
struct KeepAmount {
  enum Unit { kWhole, kMebibytes, kSeconds };
  Unit unit = kWhole;
  uint64_t amount = 0;
};

// The most each unit takes: the size limit's own most, and a day.
constexpr uint64_t kMostKeptMiB = uint64_t{1} << 24;
constexpr uint64_t kMostKeptSeconds = 86400;

// Reads a value of ORVO_CAPTURE_KEEP (null: unset); one the capture cannot
// take gets one line in `log` and the whole session is recorded, but for a
// whole number above its unit's most, which keeps the most.
KeepAmount KeepAmountOf(const char* value, ORVO* log);
KeepAmount KeepSetting(ORVO* log);

class KeepLast {
 public:
  // The mode on `file`, before it is opened: `sizeLimit` in bytes is the
  // most a file holds (a segment ends early at half of it).
  void Start(CaptureFile& file, KeepAmount keep, uint64_t sizeLimit, uint64_t now);
  bool On() const { return on_; }

  // Keeps the stretch on disk now, and everything after it: nothing more
  // is dropped, and the file then grows as an ordinary capture, to its
  // size limit. One call at the frame end where a bookmark is written.
  void KeepStretchBefore();

  // What the game's calls did, each after the renderer answered.
  void SetUp(bool ready);
  void Answered(uint32_t id, int32_t value);
  void AssetAnswered(const uint8_t* head, size_t headSize, const void* name, size_t nameSize,
                     const uint8_t* middle, size_t middleSize, const void* block, size_t size);
  void SurfaceLoaded(const uint8_t* head, size_t headSize, const void* source, size_t size,
                     const uint8_t* tail, size_t tailSize, SurfaceId made);
  void SurfaceCreated(int32_t width, int32_t height, SurfaceId made);
  void CanvasCreated(int32_t width, int32_t height, bool flag, CanvasId made);
  void CanvasSurface(CanvasId canvas, SurfaceId surface);
  void SurfaceFreed(SurfaceId surface);
  void CanvasFreed(CanvasId canvas);
  void FrameBegan(bool began);
  void Drew(int32_t blend) {
    if (on_) state_.Drew(blend);
  }
  // After the frame mark of a frame: the next frame is `nextFrame`. A new
  // segment begins here when the one recorded has its share.
  void FrameEnded(uint32_t nextFrame, uint64_t now);

  ~KeepLast() { Forget(); }
  // Frees what is kept of the surfaces.
  void Forget();

 private:
  bool Active() const { return on_ && file_->Recording(); }
  uint64_t SegmentBytes() const;
  void WriteKeyFrame(uint32_t firstFrame);

  bool on_ = false;
  CaptureFile* file_ = nullptr;
  KeptFiles files_;
  uint64_t segmentBytes_ = 0;         // when a segment has its share of the bytes
  uint64_t segmentMicroseconds_ = 0;  // of the time (0: none)
  uint64_t sizeLimit_ = 0;
  uint64_t segmentStart_ = 0;
  uint64_t keyFrameEnd_ = 0;  // CaptureFile::BufferedBytes after the last key frame
  uint64_t keyFrameSize_ = 0;
  uint32_t segments_ = 0;
  bool dropping_ = true;

  KeyFrameState state_{sizeof(CanvasId)};
};
