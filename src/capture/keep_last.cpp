#include "keep_last.h"

#include <stdlib.h>
#include <string.h>

#include "capture_format/capture_format.h"
#include "capture_log.h"
#include "capture_platform.h"

using namespace capture_format;

namespace {

const char kKeepVariable[] = "ORVO_CAPTURE_KEEP";

// A copy of the pieces in order, from malloc; null when there is no memory.
uint8_t* Joined(std::initializer_list<CaptureFile::Piece> pieces, uint32_t* size) {
  uint64_t total = 0;
  for (const CaptureFile::Piece& piece : pieces) total += piece.size;
  if (total > kMaxPayloadSize) return nullptr;
  uint8_t* joined = static_cast<uint8_t*>(malloc(total ? static_cast<size_t>(total) : 1));
  if (!joined) return nullptr;
  uint8_t* at = joined;
  for (const CaptureFile::Piece& piece : pieces) PutBytes(at, piece.bytes, piece.size);
  *size = static_cast<uint32_t>(total);
  return joined;
}

}  // namespace

KeepAmount KeepAmountOf(const char* value, ORVO* log) {
  KeepAmount keep;
  if (!value) return keep;
  uint64_t number = 0;
  const char* at = value;
  for (; *at >= '0' && *at <= '9'; ++at) {
    // Held just past any unit's most, however many digits follow.
    number = number * 10 + static_cast<uint64_t>(*at - '0');
    if (number > kMostKeptMiB) number = kMostKeptMiB + 1;
  }
  const bool digits = at != value;
  const char unit = *at;
  const bool whole = digits && (unit == '\0' || ((unit == 's' || unit == 'm') && at[1] == '\0'));
  const uint64_t seconds = unit == 'm' ? number * 60 : number;
  const uint64_t most = unit == '\0' ? kMostKeptMiB : kMostKeptSeconds;
  const uint64_t taken = unit == '\0' ? number : seconds;
  keep.unit = unit == '\0' ? KeepAmount::kMebibytes : KeepAmount::kSeconds;
  if (whole && number > 0 && taken <= most) {
    keep.amount = taken;
    return keep;
  }
  char instead[64];
  if (whole && number > 0) {
    keep.amount = most;
    snprintf(instead, sizeof instead, "the last %llu %s are kept",
             static_cast<unsigned long long>(most), unit == '\0' ? "MiB" : "s");
  } else {
    keep = KeepAmount();
    snprintf(instead, sizeof instead, "%s", "the whole session is recorded");
  }
  LogCaptureLine(log,
                 "ORVO capture: %s \"%s\" is not a whole number of MiB from 1 to %llu, of seconds "
                 "(90s) or of minutes (5m) up to %llu s; %s",
                 kKeepVariable, value, static_cast<unsigned long long>(kMostKeptMiB),
                 static_cast<unsigned long long>(kMostKeptSeconds), instead);
  return keep;
}

KeepAmount KeepSetting(ORVO* log) { return KeepAmountOf(EnvironmentValue(kKeepVariable), log); }

void KeepLast::Start(CaptureFile& file, KeepAmount keep, uint64_t sizeLimit, uint64_t now) {
  if (keep.unit == KeepAmount::kWhole) return;
  on_ = true;
  file_ = &file;
  sizeLimit_ = sizeLimit;
  segmentStart_ = now;
  // A size keeps at most that much: two segments of half of it. A time
  // keeps at least that long: two segments of all of it. Either way a
  // segment ends at half the size limit, so that the file stays near it.
  segmentBytes_ = sizeLimit / 2;
  if (keep.unit == KeepAmount::kMebibytes && (keep.amount << 20) / 2 < segmentBytes_) {
    segmentBytes_ = (keep.amount << 20) / 2;
  }
  if (keep.unit == KeepAmount::kSeconds) segmentMicroseconds_ = keep.amount * 1000000;
  file.KeepLast(&files_);
}

// From the file's bytes as the writer has counted them, a few buffers
// behind the game: the limit may be passed by as much.
void KeepLast::KeepStretchBefore() {
  if (!Active() || !dropping_) return;
  dropping_ = false;
  files_.StopDroppingAfter(segments_);
  const uint64_t inFile = files_.FileBytes();
  file_->LimitFromNow(inFile < sizeLimit_ ? sizeLimit_ - inFile : 0);
}

void KeepLast::SetUp(bool ready) {
  if (Active()) state_.SetUp(ready);
}

void KeepLast::Answered(uint32_t id, int32_t value) {
  if (Active()) state_.Answered(id, value);
}

void KeepLast::AssetAnswered(const uint8_t* head, size_t headSize, const void* name,
                             size_t nameSize, const uint8_t* middle, size_t middleSize,
                             const void* block, size_t size) {
  if (!Active()) return;
  uint32_t joinedSize = 0;
  uint8_t* joined =
      Joined({{head, headSize}, {name, nameSize}, {middle, middleSize}, {block, size}}, &joinedSize);
  state_.AssetAnswered(joined, joinedSize);
}

void KeepLast::SurfaceLoaded(const uint8_t* head, size_t headSize, const void* source,
                             size_t size, const uint8_t* tail, size_t tailSize, SurfaceId made) {
  if (!Active()) return;
  uint32_t payloadSize = 0;
  uint8_t* payload =
      made ? Joined({{head, headSize}, {source, size}, {tail, tailSize}}, &payloadSize) : nullptr;
  state_.SurfaceLoaded(payload, payloadSize, made);
}

void KeepLast::SurfaceCreated(int32_t width, int32_t height, SurfaceId made) {
  if (!Active() || !made) return;
  uint32_t size = 0;
  uint8_t* payload = Joined({{&width, 4}, {&height, 4}, {&made, 4}}, &size);
  state_.SurfaceCreated(payload, size, made);
}

void KeepLast::CanvasCreated(int32_t width, int32_t height, bool flag, CanvasId made) {
  if (!Active() || !made) return;
  uint32_t size = 0;
  uint8_t* payload = Joined({{&width, 4}, {&height, 4}, {&flag, 1}, {&made, sizeof made}}, &size);
  state_.CanvasCreated(payload, size, made);
}

void KeepLast::CanvasSurface(CanvasId canvas, SurfaceId surface) {
  if (Active()) state_.CanvasSurface(canvas, surface);
}

void KeepLast::SurfaceFreed(SurfaceId surface) {
  if (Active()) state_.SurfaceFreed(surface);
}

void KeepLast::CanvasFreed(CanvasId canvas) {
  if (Active()) state_.CanvasFreed(canvas);
}

void KeepLast::FrameBegan(bool began) {
  if (Active()) state_.FrameBegan(began);
}

void KeepLast::FrameEnded(uint32_t nextFrame, uint64_t now) {
  if (!Active()) return;
  state_.FrameEnded();
  if (!dropping_) return;
  const bool full = SegmentBytes() >= segmentBytes_;
  const bool timeUp = segmentMicroseconds_ && now - segmentStart_ >= segmentMicroseconds_;
  if (!full && !timeUp) return;
  segmentStart_ = now;
  file_->StartKeyFrame();
  const uint64_t keyFrameStart = file_->BufferedBytes();
  WriteKeyFrame(nextFrame);
  keyFrameEnd_ = file_->BufferedBytes();
  // A key frame holds no draw run: it takes in the file what it was counted.
  keyFrameSize_ = keyFrameEnd_ - keyFrameStart;
}

// The bytes of the segment since its key frame, no fewer than the file
// will hold: those the writer has written past the key frame, and those on
// their way to it counted before the draw runs are made compact. Until the
// writer has begun the key frame, all of them are on their way.
uint64_t KeepLast::SegmentBytes() const {
  const uint64_t buffered = file_->BufferedBytes() - keyFrameEnd_;
  if (files_.KeyFramesBegun() != segments_) return buffered;
  const uint64_t written = files_.SegmentBytes();
  const uint64_t onTheirWay = file_->BytesOnTheirWay();
  return (written > keyFrameSize_ ? written - keyFrameSize_ : 0) +
         (onTheirWay < buffered ? onTheirWay : buffered);
}

// The key frame goes into the capture file: a record with a block of the
// game's (a source, an asset) through WriteRecord, whatever its size.
void KeepLast::WriteKeyFrame(uint32_t firstFrame) {
  ++segments_;
  KeyFrameSink sink = {
      file_,
      [](void* file, uint32_t payloadSize, uint16_t kind, uint16_t op) {
        return static_cast<CaptureFile*>(file)->BeginRecord(payloadSize, kind, op);
      },
      [](void* file, uint16_t kind, uint16_t op, const void* bytes, uint32_t size) {
        return static_cast<CaptureFile*>(file)->WriteRecord(kind, op, {{bytes, size}});
      }};
  state_.Write(sink, segments_, firstFrame);
}

void KeepLast::Forget() { state_.Forget(); }
