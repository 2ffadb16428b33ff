// The capture file as the capture plug-in writes it: records appended to a
// buffer in memory, handed at a frame's end (FrameEnded) or when full to
// threads of the capture's own, which make its draw runs compact and write
// it while the game fills the next buffer; the game waits only when the
// disk falls behind it. All under a size limit.
//
// Nothing here may stop the game: a file that cannot be opened, a full disk
// or the size limit end the recording (said once in the engine's log) and
// every later record is dropped, while the game goes on. No exception can
// leave it: the buffers come from malloc and every failure is a result.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <initializer_list>

#include "capture_format/capture_format.h"
#include "capture_platform.h"
#include "frame/orvo.h"
#include "keep_last_files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// In the buffers a draw run holds its calls as slots, each a record's
// words whole, padded with zeros to a multiple of 16 bytes no smaller than
// the entry the file gives the call at most, the first at the first
// 16-byte boundary of memory after the run's header. The compacting
// thread rewrites each run in the file's compact form, in place, before
// it is written: no entry outgrows its slot.
constexpr uint32_t DrawRunSlotSize(uint32_t words) {
  return (capture_format::DrawRunEntryMaxSize(words) + 15) & ~15u;
}
inline uint8_t* FirstDrawRunSlot(uint8_t* header) {
  const uintptr_t payload = reinterpret_cast<uintptr_t>(header) + capture_format::kRecordHeaderSize;
  return header + capture_format::kRecordHeaderSize + ((0u - payload) & 15u);
}

// Copies a record's words into a slot, padded with zeros.
template <uint32_t Words>
inline void CopyToSlot(uint8_t* slot, const void* record) {
  memcpy(slot, record, 4 * Words);
  memset(slot + 4 * Words, 0, DrawRunSlotSize(Words) - 4 * Words);
}

// Copies `size` bytes, a multiple of 16, from `from` to `to`, at a 16-byte
// boundary, with stores that go around the cache. The compacting thread
// reads them on another core; ordinary stores would make the game's core
// take each line back from there the next time round the buffer, and
// wait for it, where these do not wait.
inline void StreamBlocks(uint8_t* to, const uint8_t* from, size_t size) {
#if defined(__SSE2__)
  for (size_t at = 0; at < size; at += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  }
#else
  memcpy(to, from, size);
#endif
}

// CopyToSlot with StreamBlocks' stores, reading no byte past the record.
template <uint32_t Words>
inline void StreamToSlot(uint8_t* slot, const void* record) {
  static_assert(Words % 4 == 0 || Words % 4 == 2, "a record of whole pairs of words");
#if defined(__SSE2__)
  constexpr uint32_t kWhole = 16 * (Words / 4);
  const uint8_t* from = static_cast<const uint8_t*>(record);
  StreamBlocks(slot, from, kWhole);
  __m128i* to = reinterpret_cast<__m128i*>(slot + kWhole);
  if constexpr (Words % 4 == 2) {
    _mm_stream_si128(to++, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + kWhole)));
  }
  // The padding too: a line written only in part would be read from memory.
  for (uint32_t at = (4 * Words + 15) & ~15u; at < DrawRunSlotSize(Words); at += 16) {
    _mm_stream_si128(to++, _mm_setzero_si128());
  }
#else
  CopyToSlot<Words>(slot, record);
#endif
}

// Copies `size` bytes to `at` and moves past them, StreamBlocks taking the
// 16-byte blocks of the destination: for a block as large as the vertices
// of a Batch_Open run.
inline void StreamBytes(uint8_t*& at, const void* bytes, size_t size) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  const size_t head = (0u - reinterpret_cast<uintptr_t>(at)) & 15u;
  if (size >= head + 16) {
    memcpy(at, from, head);
    const size_t blocks = (size - head) & ~size_t{15};
    StreamBlocks(at + head, from + head, blocks);
    at += head + blocks, from += head + blocks, size -= head + blocks;
  }
  if (size) memcpy(at, from, size);
  at += size;
}

class CaptureFile {
 public:
  // Each buffer's size: a frame of ten thousand sprites fits about four
  // times, so most frames reach the writer whole at their frame mark.
  static constexpr uint32_t kBufferSize = 4u << 20;
  // What FrameEnded waits for before it hands out the buffer: the time of a
  // frame at 125 frames a second, or a quarter of the buffer.
  static constexpr uint64_t kHandOutMicroseconds = 8000;
  static constexpr uint32_t kHandOutSize = kBufferSize / 4;

  // Makes `path` or its next free name (CreateCaptureFile) and writes the
  // file header; false (with the reason logged through `log`) when it
  // cannot. `log` is the engine the game gave the capture; it must outlive
  // the file.
  bool Open(const char* path, uint64_t sizeLimit, ORVO* log);

  // A keep-last capture (keep_last.h): every byte for the file goes
  // through `files`, which keeps the kept stretch in the file at Open's
  // path. Set before Open; `files` must outlive the file.
  void KeepLast(KeptFiles* files) { kept_ = files; }
  // The records from now on start a key frame (keep_last.h): what is
  // buffered goes to the writer, and the next piece is marked so for
  // KeptFiles, which rotates its files before it.
  void StartKeyFrame() {
    Flush();
    keyFrameNext_ = true;
  }
  // From now on the size limit ends nothing; the limit's line, when it
  // does end the recording later (Close(kEndedAtSizeLimit)), still names it.
  void LiftSizeLimit() { sizeLimit_ = kNoSizeLimit; }

  // From now on the size limit holds again, `room` bytes on from what is
  // buffered now.
  void LimitFromNow(uint64_t room) { sizeLimit_ = BufferedBytes() + room; }
  // The bytes of the records buffered so far, counted as the size limit
  // counts them: before the draw runs are made compact.
  uint64_t BufferedBytes() const { return handedOut_ + used_ + staged_; }
  // Of those, the ones not yet in the file: no more than the buffers hold.
  uint64_t BytesOnTheirWay() const {
    return BufferedBytes() - writtenBuffered_.load(std::memory_order_acquire);
  }

  bool Recording() const { return recording_; }
  const char* Path() const { return path_; }  // the name taken

  // Room for a record of `payloadSize` bytes with its header written, or
  // null when nothing is being recorded any more (the limit reached now
  // ends the recording). The caller writes exactly payloadSize bytes at
  // the pointer returned before it asks for room again. For the records
  // of a few values; those that carry a block of the game's go through
  // WriteRecord.
  uint8_t* BeginRecord(uint32_t payloadSize, uint16_t kind, uint16_t op);

  // Some of a record's payload: `size` bytes at `bytes` (none at all when
  // the size is 0).
  struct Piece {
    const void* bytes;
    uint64_t size;
  };

  // One record whose payload is `pieces` in order, whatever its size. One
  // of half a buffer or less is buffered; a larger one is written through
  // to the file after what is buffered, the game waiting for the writer
  // then; one larger than the format's kMaxPayloadSize is left out, said
  // once in the log, and the recording goes on. False when it was not
  // recorded.
  bool WriteRecord(uint16_t kind, uint16_t op, std::initializer_list<Piece> pieces);

  // One call of a drawing operation with its record of `Words` 32-bit
  // words, appended to the draw run of `op` (capture_format.h): the run
  // open already, or a new one. The game's thread only copies the record
  // whole into a slot of the run (DrawRunSlotSize); the compacting thread
  // makes the run compact before it is written. Inline, with one room
  // check, for it is what a frame of sprites spends its capture time on.
  //
  // A call on the texture of the call before goes to the buffer at once
  // (StreamToSlot). One that changes texture goes to a stage of the
  // game's own first, which goes to the buffer when full: a renderer
  // draws what it has at a change of texture, and the driver's locked
  // instructions there wait for streamed stores to reach memory, far
  // longer for two lines at every call than for a stage's lines at once.
  template <uint32_t Words>
  void AppendToDrawRun(uint16_t op, const void* record) {
    constexpr uint32_t kSlotSize = DrawRunSlotSize(Words);
    if (runOp_ != op || used_ + staged_ + kSlotSize > runEnd_) {
      if (!OpenDrawRun(op, kSlotSize)) return;
    }
    uint32_t surface;  // the record's texture: its last words but one
    memcpy(&surface, static_cast<const uint8_t*>(record) + 4 * (Words - 2), 4);
    if (surface == runSurface_ && staged_ == 0) {
      StreamToSlot<Words>(buffer_ + used_, record);
      used_ += kSlotSize;
      return;
    }
    runSurface_ = surface;
    if (staged_ + kSlotSize > kStageSize) StreamStage();
    CopyToSlot<Words>(stage_ + staged_, record);
    staged_ += kSlotSize;
  }

  // Hands what is buffered to the writer, so that a game that ends without
  // giving back the renderer loses at most the frame it was drawing.
  void Flush();

  // At a frame's end, `now` in microseconds: hands what is buffered to the
  // writer once a frame time of a slow game has passed since the last time,
  // or a good part of the buffer is full. A game at an ordinary frame rate
  // has every frame handed out at its end; one drawing thousands of frames
  // a second does not wake the writer for each.
  void FrameEnded(uint64_t now);

  // At the process's end, or when the plug-in's file is unloaded, without
  // the game's Core_Release: every piece handed out and what is buffered
  // are written, the threads ended and the file closed, without an end
  // record. The engine may be gone: a failure goes unsaid. The threads are
  // given kExitWaitMicroseconds to write what they hold; a write that
  // takes longer is left to the process's end, with the file open.
  //
  // `threadsKilled`: the system has ended the capture's threads already,
  // wherever they were (Windows does so before it tells a DLL that the
  // process ends). The exiting thread then writes what they left itself,
  // touching none of their locks, and gives back no memory.
  void EndWithoutRelease(bool threadsKilled);

  // In the child of a fork, which has none of the capture's threads and
  // shares the parent's file: nothing is recorded there, nothing written.
  void ForgetInChild();

  // Writes the end record and closes the file.
  void Close(uint16_t reason);

 private:
  bool OpenDrawRun(uint16_t op, uint32_t slotSize);
  void CloseDrawRun();
  void StreamStage();
  uint8_t* PutRecord(uint32_t payloadSize, uint16_t kind, uint16_t op);
  bool WriteLargeRecord(uint16_t kind, uint16_t op, uint64_t payloadSize,
                        std::initializer_list<Piece> pieces);
  static void CompactorLoop(void* self);
  void AwaitPiece(uint32_t piece, uint64_t lookUntil);
  static void WriterLoop(void* self);
  void StartThreads();
  void StopThreads();
  void WaitForWriter();
  bool AwaitWriter(uint64_t microseconds);
  void WriteWhatTheThreadsLeft();
  void WriteThrough(const void* bytes, size_t size);
  void Stop(const char* why);
  void Release();
  bool Out(const void* bytes, size_t size, bool keyFrame = false);

  // Far past any file, and far below where the sums with it would wrap.
  static constexpr uint64_t kNoSizeLimit = uint64_t{1} << 62;
  KeptFiles* kept_ = nullptr;
  uint64_t statedLimit_ = 0;  // the limit Open was given, for its line

  static constexpr uint64_t kExitWaitMicroseconds = 2000000;

  bool recording_ = false;  // the output open, and records taken
  CaptureOutput output_;
  ORVO* log_ = nullptr;
  uint8_t* buffer_ = nullptr;  // filled by the game
  uint32_t used_ = 0;
  uint64_t handedOut_ = 0;  // bytes given to the file or the writer so far
  uint64_t sizeLimit_ = 0;
  uint64_t lastHandOut_ = 0;  // when FrameEnded last handed out, in microseconds
  bool quiet_ = false;
  bool saidTooLarge_ = false;
  bool processEnding_ = false;  // the threads killed: no memory is given back

  // The draw run being appended to, if any: its operation (0 for none), the
  // offset of its header in the buffer and how far in the buffer it may
  // grow (the buffer's end or the size limit, whichever is nearer).
  uint16_t runOp_ = 0;
  uint32_t runStart_ = 0;
  uint32_t runEnd_ = 0;
  // The open run's slots not yet in the buffer: they go at buffer_ + used_.
  static constexpr uint32_t kStageSize = 512;
  uint8_t stage_[kStageSize];
  uint32_t staged_ = 0;
  uint32_t runSurface_ = 0;  // the texture of the run's last call

  // The buffers go round through two threads of the capture's own: the
  // game fills one, the compacting thread rewrites the draw runs of a piece
  // handed out before it, the writing thread writes one compacted before
  // that. Piece n is in buffers_[n % kBufferCount]; the counters say how
  // many pieces have been handed out, compacted and written, and each is
  // changed by one thread alone. The game waits only when every other
  // buffer is still on its way to the file.
  static constexpr uint32_t kBufferCount = 4;
  uint8_t* buffers_[kBufferCount] = {};
  uint32_t pieceSizes_[kBufferCount] = {};
  uint32_t bufferedSizes_[kBufferCount] = {};  // before compacting
  bool keyFramePieces_[kBufferCount] = {};     // each starts a key frame
  bool keyFrameNext_ = false;
  // The bytes of the pieces written, counted before compacting.
  std::atomic<uint64_t> writtenBuffered_{0};
  std::atomic<uint32_t> handedPieces_{0};
  std::atomic<uint32_t> startedPieces_{0};  // whose compacting has begun
  std::atomic<uint32_t> compactedPieces_{0};
  std::atomic<uint32_t> writtenPieces_{0};
  // The bytes in the file, counted by the one thread writing at the time:
  // the writer, or the game's once every piece handed out is written. The
  // writer says which piece it writes from where before it writes it.
  uint64_t fileBytes_ = 0;
  std::atomic<uint32_t> writingPiece_{0};  // the piece's number + 1
  std::atomic<uint64_t> writingFrom_{0};
  void* compactor_ = nullptr;
  void* writer_ = nullptr;
  static constexpr uint32_t kLookEveryMicroseconds = 250;
  static constexpr uint64_t kLookForMicroseconds = 4000;
  std::atomic<bool> compactorAsleep_{false};
  CaptureSignal toCompact_;  // a piece handed out, or the end
  CaptureSignal toWrite_;    // a piece compacted, or the end
  CaptureSignal written_;    // a piece written: its buffer is the game's again
  std::atomic<bool> writeFailed_{false};
  std::atomic<bool> quit_{false};

  char path_[512] = {};
};
