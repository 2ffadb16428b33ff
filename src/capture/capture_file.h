// The capture file as the capture plug-in writes it: records appended to a
// buffer in memory, written out in large pieces, under a size limit.
//
// Nothing here may stop the game: a file that cannot be opened, a full disk
// or the size limit end the recording (said once in the engine's log) and
// every later record is dropped, while the game goes on. No exception can
// leave it: the buffer comes from malloc and every failure is a result.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "frame/orvo.h"

class CaptureFile {
 public:
  // The buffer's size: a frame of ten thousand sprites fits about three
  // times, so most frames reach the disk in one write at their frame mark.
  static constexpr uint32_t kBufferSize = 4u << 20;

  // Opens `path` for writing and writes the file header; false (with the
  // reason logged through `log`) when it cannot. `log` is the engine the
  // game gave the capture; it must outlive the file.
  bool Open(const char* path, uint64_t sizeLimit, ORVO* log);

  bool Recording() const { return file_ != nullptr; }

  // Room for a record of `payloadSize` bytes with its header written, or
  // null when nothing is being recorded any more (the limit reached now
  // ends the recording). The caller writes exactly payloadSize bytes at
  // the pointer returned before it asks for room again.
  uint8_t* BeginRecord(uint32_t payloadSize, uint16_t kind, uint16_t op);

  // For a record larger than the buffer: its header, then its bytes given
  // in pieces by AppendLarge, written through to the file.
  bool BeginLargeRecord(uint32_t payloadSize, uint16_t kind, uint16_t op);
  void AppendLarge(const void* bytes, uint32_t size);

  // Hands what is buffered to the file, so that a game that ends without
  // giving back the renderer loses nothing but its last frame.
  void Flush();

  // Flush at the process's end, when the engine may be gone: a failure
  // then goes unsaid.
  void FlushAtExit() {
    quiet_ = true;
    Flush();
  }

  // Writes the end record and closes the file.
  void Close(uint16_t reason);

 private:
  void WriteOut(const void* bytes, size_t size);
  void Stop(const char* why);

  FILE* file_ = nullptr;
  ORVO* log_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t used_ = 0;
  uint64_t written_ = 0;  // bytes handed to the file so far
  uint64_t sizeLimit_ = 0;
  bool quiet_ = false;
  char path_[512] = {};
};
