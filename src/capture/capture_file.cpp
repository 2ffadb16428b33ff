#include "capture_file.h"

#include <stdlib.h>
#include <string.h>

#include "capture_format/capture_format.h"
#include "capture_log.h"
#include "capture_settings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace capture_format;

namespace {

// Kept free below the limit for the end record, so that a capture cut at
// its limit still says so.
constexpr uint32_t kEndRecordRoom = kRecordHeaderSize;

// Bit i set where words[i] differs from previous[i], compared four at a
// time where the processor can.
template <uint32_t Words>
uint32_t ChangedWords(const uint32_t* words, const uint32_t* previous) {
  uint32_t mask = 0;
#if defined(__SSE2__)
  constexpr uint32_t kFours = Words / 4 * 4;
  for (uint32_t i = 0; i < kFours; i += 4) {
    __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
    int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, before)));
    mask |= static_cast<uint32_t>(~same & 0xF) << i;
  }
#else
  constexpr uint32_t kFours = 0;
#endif
  for (uint32_t i = kFours; i < Words; ++i) {
    mask |= static_cast<uint32_t>(words[i] != previous[i]) << i;
  }
  return mask;
}

// The slots from `from` to `end` (DrawRunSlotSize) written from `to` on as
// the file's entries, with only the words that changed; the end of what
// was written. `to` may be at or before the run's header: an entry is
// never larger than its slot, and each slot is read whole before its
// entry is written.
template <uint32_t Words>
uint8_t* CompactEntries(const uint8_t* from, const uint8_t* end, uint8_t* to) {
  uint32_t previous[Words] = {};
  while (from < end) {
    uint32_t words[Words];
    memcpy(words, from, sizeof words);
    from += DrawRunSlotSize(Words);
    const uint32_t mask = ChangedWords<Words>(words, previous);
    memcpy(previous, words, sizeof words);
    memcpy(to, &mask, 4);
    to += 4;
    for (uint32_t left = mask; left != 0; left &= left - 1) {
      memcpy(to, &words[__builtin_ctz(left)], 4);
      to += 4;
    }
  }
  return to;
}

// Rewrites the draw runs among the `size` bytes of whole records at
// `bytes` from their slots to the file's compact form, moving the records
// after each one down; the bytes the records take then. The records are
// the plug-in's own, and the last may be the header alone of a record
// written through after it.
uint32_t CompactDrawRuns(uint8_t* bytes, uint32_t size) {
  uint32_t from = 0;
  uint32_t to = 0;
  while (size - from >= kRecordHeaderSize) {
    uint32_t payloadSize;
    uint16_t kind, op;
    memcpy(&payloadSize, bytes + from, 4);
    memcpy(&kind, bytes + from + 4, 2);
    memcpy(&op, bytes + from + 6, 2);
    const uint64_t end = uint64_t{from} + kRecordHeaderSize + payloadSize;
    if (end > size) break;  // the header of a large record, its payload written after it
    const uint32_t next = static_cast<uint32_t>(end);
    if (kind == kDrawRunRecord && DrawRunWords(op) != 0) {
      const uint8_t* slots = FirstDrawRunSlot(bytes + from);
      uint8_t* header = bytes + to;
      memmove(header, bytes + from, kRecordHeaderSize);
      uint8_t* compact = header + kRecordHeaderSize;
      uint8_t* compactEnd = op == kDrawQuad
                                ? CompactEntries<kQuadWords>(slots, bytes + next, compact)
                                : CompactEntries<kTriangleWords>(slots, bytes + next, compact);
      PutU32(header, static_cast<uint32_t>(compactEnd - compact));
      to = static_cast<uint32_t>(compactEnd - bytes);
    } else {
      memmove(bytes + to, bytes + from, next - from);
      to += next - from;
    }
    from = next;
  }
  memmove(bytes + to, bytes + from, size - from);
  return to + (size - from);
}

}  // namespace

bool CaptureFile::Open(const char* path, uint64_t sizeLimit, ORVO* log) {
  log_ = log;
  sizeLimit_ = sizeLimit;
  statedLimit_ = sizeLimit;
  snprintf(path_, sizeof path_, "%s", path);
  bool buffers = true;
  for (uint8_t*& buffer : buffers_) {
    buffer = static_cast<uint8_t*>(malloc(kBufferSize));
    buffers = buffers && buffer;
  }
  buffer_ = buffers_[0];
  bool signals = toCompact_.Make() && toWrite_.Make() && written_.Make();
  if (!buffers || !signals) {
    LogCaptureLine(log_, "%s", "ORVO capture: no memory for the capture buffers; nothing is recorded");
    Release();
    return false;
  }
  if (!CreateCaptureFile(path, &output_, path_, sizeof path_)) {
    LogCaptureLine(log_, "ORVO capture: cannot write %s; nothing is recorded", path_);
    Release();
    return false;
  }
  recording_ = true;
  // Without its threads the game's thread compacts and writes: slower, no
  // less whole.
  StartThreads();

  uint8_t header[kFileHeaderSize];
  uint8_t* at = header;
  PutBytes(at, kMagic, sizeof kMagic);
  PutU32(at, kVersion);
  PutU32(at, sizeof(OrvoWord));
  // Written at once, so that the buffers hold whole records only.
  WriteThrough(header, sizeof header);
  return recording_;
}

void CaptureFile::StartThreads() {
  compactor_ = StartCaptureThread(CompactorLoop, this);
  writer_ = StartCaptureThread(WriterLoop, this);
  if (!compactor_ || !writer_) StopThreads();
}

// Ends the threads, each once it has finished the pieces it was given.
void CaptureFile::StopThreads() {
  if (!compactor_ && !writer_) return;
  quit_ = true;
  toCompact_.Post();
  toWrite_.Post();
  if (compactor_) JoinCaptureThread(compactor_);
  if (writer_) JoinCaptureThread(writer_);
  compactor_ = writer_ = nullptr;
  quit_ = false;
}

void CaptureFile::CompactorLoop(void* argument) {
  CaptureFile& self = *static_cast<CaptureFile*>(argument);
  uint64_t lastPiece = 0;
  uint64_t lookUntil = 0;
  for (uint32_t piece = 0;; ++piece) {
    while (self.handedPieces_.load() == piece) {
      if (self.quit_) return;
      self.AwaitPiece(piece, lookUntil);
    }
    const uint32_t slot = piece % kBufferCount;
    self.startedPieces_.store(piece + 1, std::memory_order_relaxed);
    self.pieceSizes_[slot] = CompactDrawRuns(self.buffers_[slot], self.pieceSizes_[slot]);
    self.compactedPieces_.store(piece + 1, std::memory_order_release);
    self.toWrite_.Post();
    const uint64_t now = MonotonicMicroseconds();
    lookUntil = now - lastPiece < kLookForMicroseconds ? now + kLookForMicroseconds : 0;
    lastPiece = now;
  }
}

// While pieces come often, the compactor looks for the next one every
// kLookEveryMicroseconds by itself: waking it would cost the game a call
// to the system at every frame, dearer than all of the frame's copying.
// A piece after a long while is not looked for (the game then draws
// slowly enough to wake it), nor one long in coming: the compactor sleeps,
// marked so, until the game wakes it.
void CaptureFile::AwaitPiece(uint32_t piece, uint64_t lookUntil) {
  if (MonotonicMicroseconds() < lookUntil) {
    toCompact_.WaitFor(kLookEveryMicroseconds);
    return;
  }
  // Marked before it looks once more, as Flush hands out before it reads
  // the mark: one of the two sees the other.
  compactorAsleep_.store(true);
  if (handedPieces_.load() == piece && !quit_) toCompact_.Wait();
  compactorAsleep_.store(false);
}

void CaptureFile::WriterLoop(void* argument) {
  CaptureFile& self = *static_cast<CaptureFile*>(argument);
  for (uint32_t piece = 0;; ++piece) {
    while (self.compactedPieces_.load(std::memory_order_acquire) == piece) {
      if (self.quit_) return;
      self.toWrite_.Wait();
    }
    const uint32_t slot = piece % kBufferCount;
    const uint32_t size = self.pieceSizes_[slot];
    if (!self.writeFailed_) {
      self.writingFrom_.store(self.fileBytes_, std::memory_order_relaxed);
      self.writingPiece_.store(piece + 1, std::memory_order_release);
      if (self.Out(self.buffers_[slot], size, self.keyFramePieces_[slot])) {
        self.fileBytes_ += size;
        self.writtenBuffered_.fetch_add(self.bufferedSizes_[slot], std::memory_order_release);
      } else {
        self.writeFailed_ = true;
      }
    }
    self.writtenPieces_.store(piece + 1, std::memory_order_release);
    self.written_.Post();
  }
}

// After it every piece handed out is written and the result known.
void CaptureFile::WaitForWriter() {
  const uint32_t handed = handedPieces_.load(std::memory_order_relaxed);
  while (writtenPieces_.load(std::memory_order_acquire) != handed) written_.Wait();
  if (writeFailed_) Stop("cannot write any more (is the disk full?)");
}

// As WaitForWriter, for `microseconds` at most: false when a piece is
// still on its way then.
bool CaptureFile::AwaitWriter(uint64_t microseconds) {
  const uint32_t handed = handedPieces_.load(std::memory_order_relaxed);
  if (writtenPieces_.load(std::memory_order_acquire) != handed) toCompact_.Post();
  const uint64_t until = MonotonicMicroseconds() + microseconds;
  while (writtenPieces_.load(std::memory_order_acquire) != handed) {
    const uint64_t now = MonotonicMicroseconds();
    if (now >= until) return false;
    written_.WaitFor(static_cast<uint32_t>(until - now));
  }
  if (writeFailed_) Stop("cannot write any more (is the disk full?)");
  return true;
}

uint8_t* CaptureFile::BeginRecord(uint32_t payloadSize, uint16_t kind, uint16_t op) {
  if (!recording_) return nullptr;
  CloseDrawRun();
  return PutRecord(payloadSize, kind, op);
}

bool CaptureFile::WriteRecord(uint16_t kind, uint16_t op, std::initializer_list<Piece> pieces) {
  if (!recording_) return false;
  uint64_t payloadSize = 0;
  for (const Piece& piece : pieces) payloadSize += piece.size;
  if (payloadSize > kMaxPayloadSize) {
    if (!saidTooLarge_ && !quiet_) {
      LogCaptureLine(log_,
                     "ORVO capture: %s: the record of operation %u would take %llu bytes, more "
                     "than a capture file holds; it is left out and the recording goes on",
                     path_, static_cast<unsigned>(op),
                     static_cast<unsigned long long>(payloadSize));
    }
    saidTooLarge_ = true;
    return false;
  }
  // The stage too goes to the buffer first: it counts towards the limit.
  CloseDrawRun();
  if (kRecordHeaderSize + payloadSize > kBufferSize / 2) {
    return WriteLargeRecord(kind, op, payloadSize, pieces);
  }
  uint8_t* at = PutRecord(static_cast<uint32_t>(payloadSize), kind, op);
  if (!at) return false;
  for (const Piece& piece : pieces) StreamBytes(at, piece.bytes, static_cast<size_t>(piece.size));
  return true;
}

// A record larger than half a buffer: its header goes to the buffer, its
// payload through to the file once every piece before it is written.
bool CaptureFile::WriteLargeRecord(uint16_t kind, uint16_t op, uint64_t payloadSize,
                                   std::initializer_list<Piece> pieces) {
  if (handedOut_ + used_ + kRecordHeaderSize + payloadSize + kEndRecordRoom > sizeLimit_) {
    Close(kEndedAtSizeLimit);
    return false;
  }
  uint8_t* at = PutRecord(0, kind, op);
  if (!at) return false;
  uint8_t* header = at - kRecordHeaderSize;
  PutU32(header, static_cast<uint32_t>(payloadSize));  // the payload follows unbuffered
  Flush();
  WaitForWriter();
  for (const Piece& piece : pieces) {
    if (recording_ && piece.size) WriteThrough(piece.bytes, static_cast<size_t>(piece.size));
  }
  return recording_;
}

// A record's room and header, no draw run being open.
uint8_t* CaptureFile::PutRecord(uint32_t payloadSize, uint16_t kind, uint16_t op) {
  const uint32_t recordSize = kRecordHeaderSize + payloadSize;
  if (handedOut_ + used_ + recordSize + kEndRecordRoom > sizeLimit_) {
    Close(kEndedAtSizeLimit);
    return nullptr;
  }
  if (used_ + recordSize > kBufferSize) {
    Flush();
    if (!recording_) return nullptr;
  }
  uint8_t* at = buffer_ + used_;
  PutRecordHeader(at, payloadSize, kind, op);
  used_ += recordSize;
  return at;
}

// A new draw run with room for one slot at least, the run before it
// closed; false when nothing is being recorded any more.
bool CaptureFile::OpenDrawRun(uint16_t op, uint32_t slotSize) {
  if (!recording_) return false;
  CloseDrawRun();
  // Room for the padding before the first slot too, whatever it comes to.
  uint8_t* payload = PutRecord(15 + slotSize, kDrawRunRecord, op);
  if (!payload) return false;
  runOp_ = op;
  runStart_ = static_cast<uint32_t>(payload - buffer_) - kRecordHeaderSize;
  used_ = static_cast<uint32_t>(FirstDrawRunSlot(buffer_ + runStart_) - buffer_);  // no slot yet
  // PutRecord left room for one slot below the limit; the run may take
  // whatever else is left there and in the buffer.
  const uint64_t limitRoom = sizeLimit_ - handedOut_ - kEndRecordRoom;
  runEnd_ = limitRoom < kBufferSize ? static_cast<uint32_t>(limitRoom) : kBufferSize;
  return true;
}

void CaptureFile::StreamStage() {
  StreamBlocks(buffer_ + used_, stage_, staged_);
  used_ += staged_;
  staged_ = 0;
}

// Writes the open run's payload size into its header, its slots all in
// the buffer.
void CaptureFile::CloseDrawRun() {
  if (!runOp_) return;
  StreamStage();
  uint8_t* header = buffer_ + runStart_;
  PutU32(header, used_ - runStart_ - kRecordHeaderSize);
  runOp_ = 0;
}

// Straight to the file, the writer having written every piece handed out.
void CaptureFile::WriteThrough(const void* bytes, size_t size) {
  if (!Out(bytes, size)) {
    Stop("cannot write any more (is the disk full?)");
    return;
  }
  handedOut_ += size;
  fileBytes_ += size;
  writtenBuffered_.fetch_add(size, std::memory_order_release);
}

void CaptureFile::Flush() {
  if (!recording_ || used_ == 0) return;
  CloseDrawRun();
  const uint32_t size = used_;
  handedOut_ += size;
  used_ = 0;
  const bool keyFrame = keyFrameNext_;
  keyFrameNext_ = false;
  if (!writer_) {
    const uint32_t compact = CompactDrawRuns(buffer_, size);
    if (!Out(buffer_, compact, keyFrame)) {
      Stop("cannot write any more (is the disk full?)");
      return;
    }
    fileBytes_ += compact;
    writtenBuffered_.fetch_add(size, std::memory_order_release);
    return;
  }
#if defined(__SSE2__)
  _mm_sfence();  // the slots' stores reach memory before the compactor reads them
#endif
  const uint32_t piece = handedPieces_.load(std::memory_order_relaxed);
  const uint32_t next = piece + 1;
  pieceSizes_[piece % kBufferCount] = size;
  bufferedSizes_[piece % kBufferCount] = size;
  keyFramePieces_[piece % kBufferCount] = keyFrame;
  handedPieces_.store(next);
  // Woken when asleep, or when it has fallen two pieces behind: a look
  // can take a good deal longer than asked where the system's timer is
  // coarse.
  if (compactorAsleep_.load() || next - compactedPieces_.load() >= 2) toCompact_.Post();
  // The next buffer is the game's once the piece that was in it before is
  // written.
  while (next - writtenPieces_.load(std::memory_order_acquire) >= kBufferCount) written_.Wait();
  buffer_ = buffers_[next % kBufferCount];
  if (writeFailed_) Stop("cannot write any more (is the disk full?)");
}

void CaptureFile::FrameEnded(uint64_t now) {
  if (used_ < kHandOutSize && now - lastHandOut_ < kHandOutMicroseconds) return;
  lastHandOut_ = now;
  Flush();
}

void CaptureFile::EndWithoutRelease(bool threadsKilled) {
  quiet_ = true;
  if (!recording_) return;
  if (threadsKilled) {
    processEnding_ = true;
    // Ended, or about to be: a moment's wait makes sure.
    for (void** thread : {&compactor_, &writer_}) {
      if (*thread && !CaptureThreadEnded(*thread, 500)) return;
      *thread = nullptr;
    }
    WriteWhatTheThreadsLeft();
  } else {
    if (!AwaitWriter(kExitWaitMicroseconds)) return;
    StopThreads();
  }
  Flush();  // on this thread, the threads gone
  Release();
}

// The pieces handed out and not written, at the process's end on Windows,
// the threads killed: each is written as the threads would have, but for
// one killed while it was being compacted, which is lost, and with it what
// came after. Of a piece the writer had begun, the file's position says
// how much is there.
void CaptureFile::WriteWhatTheThreadsLeft() {
  const uint32_t handed = handedPieces_.load();
  const uint32_t started = startedPieces_.load();
  const uint32_t compacted = compactedPieces_.load();
  const uint32_t written = writtenPieces_.load();
  if (writeFailed_) {
    Release();
    return;
  }
  uint64_t past = 0;  // of the first piece, the bytes in the file already
  uint64_t there = 0;
  if (writingPiece_.load() == written + 1 && output_.Position(&there) &&
      there > writingFrom_.load()) {
    past = there - writingFrom_.load();
  }
  for (uint32_t piece = written; piece != handed; ++piece) {
    const uint32_t slot = piece % kBufferCount;
    if (piece >= compacted) {
      if (piece < started) {
        Release();
        return;
      }
      pieceSizes_[slot] = CompactDrawRuns(buffers_[slot], pieceSizes_[slot]);
    }
    const uint32_t size = pieceSizes_[slot];
    const uint32_t skip = past < size ? static_cast<uint32_t>(past) : size;
    past = 0;
    // Straight to the file, past a keep-last capture's files too: the
    // writer may have been killed inside them, and the process ends.
    if (!output_.Write(buffers_[slot] + skip, size - skip)) {
      Release();
      return;
    }
    fileBytes_ += size;
  }
}

void CaptureFile::ForgetInChild() {
  if (!recording_) return;
  output_.CloseInChild();
  // The threads are the parent's, and so may be the locks they held: none
  // of it is touched, and the buffers stay the parent's copy.
  recording_ = false;
  compactor_ = writer_ = nullptr;
  buffer_ = nullptr;
  used_ = 0;
  runOp_ = 0;
  staged_ = 0;
}

void CaptureFile::Close(uint16_t reason) {
  if (!recording_) return;
  CloseDrawRun();
  // Room for the end record is kept under the limit, not in the buffer: a
  // buffer filled to its last byte goes to the writer first.
  if (used_ + kRecordHeaderSize > kBufferSize) Flush();
  if (!recording_) return;
  uint8_t* at = buffer_ + used_;
  PutRecordHeader(at, 0, kEndRecord, reason);
  used_ += kRecordHeaderSize;
  Flush();
  WaitForWriter();
  if (!recording_) return;
  Release();
  if (reason == kEndedAtSizeLimit) {
    LogCaptureLine(log_,
                   "ORVO capture: %s reached its size limit of %llu MiB; recording stopped, the "
                   "game goes on",
                   path_, static_cast<unsigned long long>(statedLimit_ >> 20));
  }
}

void CaptureFile::Stop(const char* why) {
  Release();
  if (!quiet_) {
    LogCaptureLine(log_, "ORVO capture: %s: %s; recording stopped, the game goes on", path_, why);
  }
}

// Ends the threads, closes the file and gives back the buffers (but at
// the process's end, the threads killed: another thread killed may have
// been holding the lock of the heap).
void CaptureFile::Release() {
  StopThreads();
  output_.Close();
  if (kept_) kept_->Ended(!processEnding_);
  recording_ = false;
  if (!processEnding_) {
    toCompact_.Free();
    toWrite_.Free();
    written_.Free();
    for (uint8_t*& buffer : buffers_) {
      free(buffer);
      buffer = nullptr;
    }
  }
  buffer_ = nullptr;
  used_ = 0;
  runOp_ = 0;
  staged_ = 0;
}

// The file's bytes, through the keep-last capture's files when there are.
bool CaptureFile::Out(const void* bytes, size_t size, bool keyFrame) {
  return kept_ ? kept_->Write(output_, path_, bytes, size, keyFrame) : output_.Write(bytes, size);
}
