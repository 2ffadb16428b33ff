#include "key_frame.h"

#include <stdlib.h>

#include "capture_format.h"
#include "frame/orvo.h"

using namespace capture_format;

static_assert(MIX_ALPHA == 2, "key_frame.h's blend mode at set-up");

void KeyFrameState::SetUp(bool ready) {
  if (ready) setUp_ = true;
}

void KeyFrameState::Answered(uint32_t id, int32_t value) {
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

void KeyFrameState::AssetAnswered(uint8_t* answer, uint32_t size) {
  free(pendingAsset_);
  pendingAsset_ = answer;
  pendingAssetSize_ = size;
}

void KeyFrameState::SurfaceLoaded(uint8_t* payload, uint32_t size, uint32_t made) {
  uint8_t* asset = pendingAsset_;
  const uint32_t assetSize = pendingAssetSize_;
  pendingAsset_ = nullptr;
  if (!made || !payload) {
    free(asset);
    free(payload);
    return;
  }
  if (Made* loaded = Add(kSurfaceLoad, made, payload, size)) {
    loaded->asset = asset;
    loaded->assetSize = assetSize;
  } else {
    free(asset);
  }
}

void KeyFrameState::SurfaceCreated(uint8_t* payload, uint32_t size, uint32_t made) {
  if (made && payload) {
    Add(99, made, payload, size);
  } else {
    free(payload);
  }
}

void KeyFrameState::CanvasCreated(uint8_t* payload, uint32_t size, uint64_t made) {
  if (made && payload) {
    Add(96, made, payload, size);
  } else {
    free(payload);
  }
}

void KeyFrameState::CanvasSurface(uint64_t canvas, uint32_t surface) {
  if (Made* made = Find(96, canvas)) made->surface = surface;
}

// A name OpenGL hands out again replaces whatever was kept for it; a
// canvas's texture is freed with its canvas alone.
void KeyFrameState::SurfaceFreed(uint32_t surface) {
  if (Made* made = Find(99, surface)) Remove(made);
  if (Made* made = Find(kSurfaceLoad, surface)) Remove(made);
}

void KeyFrameState::CanvasFreed(uint64_t canvas) {
  if (Made* made = Find(96, canvas)) Remove(made);
}

// Frame_Begin pushes the depth state that Frame_End pops, and leaves the
// blend mode MIX_ALPHA, the texture mode as it was.
void KeyFrameState::FrameBegan(bool began) {
  if (!began) return;
  if (inFrame_) depthTest_ = depthTestAtFrameBegin_;
  depthTestAtFrameBegin_ = depthTest_;
  blendMode_ = MIX_ALPHA;
  inFrame_ = true;
  framesBegun_ = true;
}

void KeyFrameState::FrameEnded() {
  if (inFrame_) depthTest_ = depthTestAtFrameBegin_;
  inFrame_ = false;
}

// As the renderer applies a primitive's blend mode: only the bits that
// differ from the mode it holds reach OpenGL.
void KeyFrameState::BlendChanged(int32_t blend) {
  const int32_t changed = blend ^ blendMode_;
  if (changed & MIX_DEPTH) depthTest_ = (blend & MIX_DEPTH) != 0;
  if (changed & MIX_COLOR_ADD) colourAdd_ = (blend & MIX_COLOR_ADD) != 0;
  blendMode_ = blend;
}

bool KeyFrameState::Write(const KeyFrameSink& sink, uint32_t segment, uint32_t firstFrame) const {
  uint8_t* at = sink.begin(sink.context, 8, kKeyFrameRecord, 0);
  if (!at) return false;
  PutU32(at, segment);
  PutU32(at, firstFrame);
  for (int i = 0; i < answers_; ++i) {
    if (!(at = sink.begin(sink.context, 8, kEngineAnswerRecord, kStateGetValue))) return false;
    PutU32(at, answerIds_[i]);
    PutBytes(at, &answerValues_[i], 4);
  }
  if (setUp_) {
    if (!(at = sink.begin(sink.context, 1, kOperationRecord, 1))) return false;
    PutU8(at, 1);
  }
  for (Made* made = made_; made; made = made->next) {
    if (made->asset &&
        !sink.write(sink.context, kEngineAnswerRecord, kAssetLoad, made->asset, made->assetSize)) {
      return false;
    }
    if (!sink.write(sink.context, kOperationRecord, made->op, made->payload, made->payloadSize)) {
      return false;
    }
    if (made->op == 96 && made->surface) {
      if (!(at = sink.begin(sink.context, wordSize_ + 4, kOperationRecord, 98))) return false;
      if (wordSize_ == 4) {
        PutU32(at, static_cast<uint32_t>(made->name));
      } else {
        PutU64(at, made->name);
      }
      PutU32(at, made->surface);
    }
  }
  return WriteCarriedState(sink) && sink.begin(sink.context, 0, kKeyFrameEndRecord, 0);
}

// From set-up (the depth test on, the blend mode MIX_ALPHA, the texture
// mode modulating), primitives drawn before the first frame bring the
// replay's renderer to the depth test the game's frames begin with and
// the texture mode the game's renderer holds; the first Frame_Begin drops
// them undrawn. Nothing is drawn where set-up's state is the game's.
bool KeyFrameState::WriteCarriedState(const KeyFrameSink& sink) const {
  const int32_t colourAdd = colourAdd_ ? MIX_COLOR_ADD : 0;
  if (!depthTestAtFrameBegin_) {
    return WritePrimitiveBeforeTheFrame(sink, MIX_ALPHA | MIX_DEPTH) &&
           WritePrimitiveBeforeTheFrame(sink, MIX_ALPHA | colourAdd);
  }
  return !colourAdd || WritePrimitiveBeforeTheFrame(sink, MIX_ALPHA | colourAdd);
}

bool KeyFrameState::WritePrimitiveBeforeTheFrame(const KeyFrameSink& sink, int32_t blend) const {
  Triangle triangle = {};
  triangle.blend = blend;
  uint8_t* at = sink.begin(sink.context, 1 + sizeof triangle, kOperationRecord, kDrawTriangle);
  if (!at) return false;
  PutU8(at, 1);
  PutBytes(at, &triangle, sizeof triangle);
  return true;
}

// A name handed out again: the texture it named is gone.
KeyFrameState::Made* KeyFrameState::Add(uint16_t op, uint64_t name, uint8_t* payload,
                                        uint32_t size) {
  if (op != 96) SurfaceFreed(static_cast<uint32_t>(name));
  Made* made = static_cast<Made*>(malloc(sizeof(Made)));
  if (!made) {
    free(payload);
    return nullptr;
  }
  *made = {nullptr, op, name, 0, nullptr, 0, payload, size};
  if (last_) {
    last_->next = made;
  } else {
    made_ = made;
  }
  last_ = made;
  return made;
}

KeyFrameState::Made* KeyFrameState::Find(uint16_t op, uint64_t name) const {
  for (Made* made = made_; made; made = made->next) {
    if (made->op == op && made->name == name) return made;
  }
  return nullptr;
}

void KeyFrameState::Remove(Made* gone) {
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

void KeyFrameState::Forget() {
  while (made_) Remove(made_);
  free(pendingAsset_);
  pendingAsset_ = nullptr;
}
