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
  if (!Active() || !ready || setUp_) return;
  setUp_ = true;
}

void KeepLast::Answered(uint32_t id, int32_t value) {
  if (!Active()) return;
  for (int i = 0; i < answers_; ++i) {
    if (answerIds_[i] == id) {
      answerValues_[i] = value;
      return;
    }
  }
  if (answers_ == kMostAnswers) return;
  answerIds_[answers_] = id;
  answerValues_[answers_++] = value;
}

void KeepLast::AssetAnswered(const uint8_t* head, size_t headSize, const void* name,
                             size_t nameSize, const uint8_t* middle, size_t middleSize,
                             const void* block, size_t size) {
  if (!Active()) return;
  free(pendingAsset_);
  pendingAsset_ = Joined({{head, headSize}, {name, nameSize}, {middle, middleSize}, {block, size}},
                         &pendingAssetSize_);
}

void KeepLast::SurfaceLoaded(const uint8_t* head, size_t headSize, const void* source,
                             size_t size, const uint8_t* tail, size_t tailSize, SurfaceId made) {
  if (!Active()) return;
  uint8_t* asset = pendingAsset_;
  const uint32_t assetSize = pendingAssetSize_;
  pendingAsset_ = nullptr;
  if (!made) {
    free(asset);
    return;
  }
  uint32_t payloadSize = 0;
  uint8_t* payload = Joined({{head, headSize}, {source, size}, {tail, tailSize}}, &payloadSize);
  if (!payload) {
    free(asset);
    return;
  }
  Add(kSurfaceLoad, made, payload, payloadSize);
  if (last_ && last_->name == made && last_->op == kSurfaceLoad) {
    last_->asset = asset;
    last_->assetSize = assetSize;
  } else {
    free(asset);
  }
}

void KeepLast::SurfaceCreated(int32_t width, int32_t height, SurfaceId made) {
  if (!Active() || !made) return;
  uint32_t size = 0;
  uint8_t* payload = Joined({{&width, 4}, {&height, 4}, {&made, 4}}, &size);
  if (payload) Add(99, made, payload, size);
}

void KeepLast::CanvasCreated(int32_t width, int32_t height, bool flag, CanvasId made) {
  if (!Active() || !made) return;
  uint32_t size = 0;
  uint8_t* payload = Joined({{&width, 4}, {&height, 4}, {&flag, 1}, {&made, sizeof made}}, &size);
  if (payload) Add(96, made, payload, size);
}

void KeepLast::CanvasSurface(CanvasId canvas, SurfaceId surface) {
  if (!Active()) return;
  if (Made* made = Find(96, canvas)) made->surface = surface;
}

// A name OpenGL hands out again replaces whatever was kept for it; a
// canvas's texture is freed with its canvas alone.
void KeepLast::SurfaceFreed(SurfaceId surface) {
  if (!Active()) return;
  if (Made* made = Find(99, surface)) Remove(made);
  if (Made* made = Find(kSurfaceLoad, surface)) Remove(made);
}

void KeepLast::CanvasFreed(CanvasId canvas) {
  if (!Active()) return;
  if (Made* made = Find(96, canvas)) Remove(made);
}

// Frame_Begin pushes the depth state that Frame_End pops, and leaves the
// blend mode MIX_ALPHA, the texture mode as it was.
void KeepLast::FrameBegan(bool began) {
  if (!Active() || !began) return;
  if (inFrame_) depthTest_ = depthTestAtFrameBegin_;
  depthTestAtFrameBegin_ = depthTest_;
  blendMode_ = MIX_ALPHA;
  inFrame_ = true;
  framesBegun_ = true;
}

// As the renderer applies a primitive's blend mode: only the bits that
// differ from the mode it holds reach OpenGL.
void KeepLast::BlendChanged(int32_t blend) {
  const int32_t changed = blend ^ blendMode_;
  if (changed & MIX_DEPTH) depthTest_ = (blend & MIX_DEPTH) != 0;
  if (changed & MIX_COLOR_ADD) colourAdd_ = (blend & MIX_COLOR_ADD) != 0;
  blendMode_ = blend;
}

void KeepLast::FrameEnded(uint32_t nextFrame, uint64_t now) {
  if (!Active()) return;
  if (inFrame_) depthTest_ = depthTestAtFrameBegin_;
  inFrame_ = false;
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

void KeepLast::WriteKeyFrame(uint32_t firstFrame) {
  ++segments_;
  CaptureFile& file = *file_;
  uint8_t* at = file.BeginRecord(8, kKeyFrameRecord, 0);
  if (!at) return;
  PutU32(at, segments_);
  PutU32(at, firstFrame);
  for (int i = 0; i < answers_; ++i) {
    if (!(at = file.BeginRecord(8, kEngineAnswerRecord, kStateGetValue))) return;
    PutU32(at, answerIds_[i]);
    PutBytes(at, &answerValues_[i], 4);
  }
  if (setUp_) {
    if (!(at = file.BeginRecord(1, kOperationRecord, 1))) return;
    PutU8(at, 1);
  }
  for (Made* made = made_; made; made = made->next) {
    if (made->asset) file.WriteRecord(kEngineAnswerRecord, kAssetLoad, {{made->asset, made->assetSize}});
    file.WriteRecord(kOperationRecord, made->op, {{made->payload, made->payloadSize}});
    if (made->op == 96 && made->surface) {
      if (!(at = file.BeginRecord(sizeof(CanvasId) + 4, kOperationRecord, 98))) return;
      const CanvasId canvas = static_cast<CanvasId>(made->name);
      PutBytes(at, &canvas, sizeof canvas);
      PutU32(at, made->surface);
    }
  }
  WriteCarriedState();
  file.BeginRecord(0, kKeyFrameEndRecord, 0);
}

// From set-up (the depth test on, the blend mode MIX_ALPHA, the texture
// mode modulating), primitives drawn before the first frame bring the
// replay's renderer to the depth test the game's frames begin with and
// the texture mode the game's renderer holds; the first Frame_Begin drops
// them undrawn. Nothing is drawn where set-up's state is the game's.
void KeepLast::WriteCarriedState() {
  const int32_t colourAdd = colourAdd_ ? MIX_COLOR_ADD : 0;
  if (!depthTestAtFrameBegin_) {
    WritePrimitiveBeforeTheFrame(MIX_ALPHA | MIX_DEPTH);
    WritePrimitiveBeforeTheFrame(MIX_ALPHA | colourAdd);
  } else if (colourAdd) {
    WritePrimitiveBeforeTheFrame(MIX_ALPHA | colourAdd);
  }
}

void KeepLast::WritePrimitiveBeforeTheFrame(int32_t blend) {
  Triangle triangle = {};
  triangle.blend = blend;
  if (uint8_t* at = file_->BeginRecord(1 + sizeof triangle, kOperationRecord, kDrawTriangle)) {
    PutU8(at, 1);
    PutBytes(at, &triangle, sizeof triangle);
  }
}

void KeepLast::Add(uint16_t op, uint64_t name, uint8_t* payload, uint32_t size) {
  // A name handed out again: the texture it named is gone.
  if (op != 96) SurfaceFreed(static_cast<SurfaceId>(name));
  Made* made = static_cast<Made*>(malloc(sizeof(Made)));
  if (!made) {
    free(payload);
    return;
  }
  *made = {nullptr, op, name, 0, nullptr, 0, payload, size};
  if (last_) {
    last_->next = made;
  } else {
    made_ = made;
  }
  last_ = made;
}

KeepLast::Made* KeepLast::Find(uint16_t op, uint64_t name) {
  for (Made* made = made_; made; made = made->next) {
    if (made->op == op && made->name == name) return made;
  }
  return nullptr;
}

void KeepLast::Remove(Made* gone) {
  Made* before = nullptr;
  for (Made* made = made_; made; before = made, made = made->next) {
    if (made != gone) continue;
    (before ? before->next : made_) = made->next;
    if (last_ == made) last_ = before;
    free(made->asset);
    free(made->payload);
    free(made);
    return;
  }
}

void KeepLast::Forget() {
  while (made_) Remove(made_);
  free(pendingAsset_);
  pendingAsset_ = nullptr;
}
