// The files of a keep-last capture (keep_last.h), on the thread that
// writes: every byte meant for the capture file passes through Write,
// which keeps two files, told where a key frame begins (CaptureFile hands
// each key frame to the writer at the start of a piece of its own).
//
// The file at the capture's own path holds the kept stretch: the header,
// the session's records of kind 6, and the segments from the one before the
// segment being recorded on. A second file, the path with ".next", holds
// the header, the same session records and the segment being recorded
// alone. Each byte of the segment goes to both. When the next segment's
// key frame comes, the second file takes the first one's place (one
// rename) and a new second file begins: what is dropped goes with the old
// first file. Both files play at every moment: a game that is killed
// leaves the first with every frame written, and the second, shorter, is
// deleted at the capture's end.
//
// Nothing here allocates but the copy of the session records, and no
// exception can leave it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "capture_platform.h"

class KeptFiles {
 public:
  // Writes `bytes` to `primary` (the file at `primaryPath`) and to the
  // second file, rotating them first when `keyFrame` says the bytes start
  // with a key frame; false when a write failed, as CaptureOutput::Write.
  bool Write(CaptureOutput& primary, const char* primaryPath, const void* bytes, size_t size,
             bool keyFrame);

  // The capture's file is closed: the second file goes. `freeMemory` false
  // at the process's end on Windows, where the heap may be locked.
  void Ended(bool freeMemory);

  // What the game's thread reads, written here: the bytes written to the
  // file at the path, and of the segment being written since its key
  // frame began, and the key frames begun.
  uint64_t FileBytes() const { return fileBytes_.load(std::memory_order_relaxed); }
  uint64_t SegmentBytes() const { return segmentBytes_.load(std::memory_order_relaxed); }
  uint32_t KeyFramesBegun() const { return keyFramesBegun_.load(std::memory_order_acquire); }

  // Nothing is dropped after the first `keyFrames` key frames of the
  // stream: once they are written the second file goes and the file at
  // the path grows (KeepLast::KeepStretchBefore). Counted in the stream,
  // for the writer may be buffers behind the game.
  void StopDroppingAfter(uint32_t keyFrames) { stopAfter_.store(keyFrames); }

  // The second file's name, for the tests.
  const char* NextPath() const { return nextPath_; }

 private:
  bool Emit(CaptureOutput& primary, const void* bytes, size_t size);
  void FollowSession(const uint8_t* bytes, size_t size);
  void AtHeader(const uint8_t* header);
  bool Rotate(CaptureOutput& primary, const char* primaryPath);
  bool RoomForSession(uint32_t size);
  void KeepSessionBytes(const void* bytes, size_t size);
  void DropNext();

  // Where the stream is: in the file header, in a record's header (its
  // bytes gathered in header_), or in a payload with payloadLeft_ to go.
  uint8_t fileHeader_[16] = {};
  uint32_t fileHeaderHad_ = 0;
  uint8_t header_[8] = {};
  uint32_t headerHad_ = 0;
  uint64_t payloadLeft_ = 0;
  bool copyingPayload_ = false;  // a session record's, into session_
  bool sessionOver_ = false;     // the first frame mark came

  uint8_t* session_ = nullptr;  // the session's records of kind 6, whole
  uint32_t sessionSize_ = 0;
  uint32_t sessionRoom_ = 0;

  CaptureOutput next_;
  bool nextOpen_ = false;
  char nextPath_[1024] = {};
  uint32_t keyFrames_ = 0;  // key frames written so far
  std::atomic<uint32_t> stopAfter_{UINT32_MAX};
  std::atomic<uint64_t> fileBytes_{0};
  std::atomic<uint64_t> segmentBytes_{0};
  std::atomic<uint32_t> keyFramesBegun_{0};
};
