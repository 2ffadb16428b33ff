#include "replay_player.h"

#include <string.h>

#include <algorithm>

#include "capture_format/capture_format.h"
#include "capture_format/closable_run.h"

using namespace capture_format;

namespace {

// A Surface_Load of a null source as captures once wrote it: a length of
// kAbsentLength after its presence byte of 0, before size, flag and result.
constexpr size_t kNullSourceLoadWrittenBefore = 4 + 4 + 1 + 4;

// A record (Triangle, Quad) given by its presence byte and bytes.
template <typename Record>
const Record* TakeRecord(PayloadReader& in, Record* storage) {
  // Null stands both for a record the game did not pass and for one cut short; Play tells them
  // apart afterwards by asking the reader. The copy in `storage` lets the caller change the
  // surface name without touching the payload.
  if (!in.Bool()) return nullptr;
  const uint8_t* bytes = in.Bytes(sizeof(Record));
  if (!bytes) return nullptr;
  memcpy(storage, bytes, sizeof(Record));
  return storage;
}

// A text or block: its length (kAbsentLength for none), then its bytes.
bool TakeBlock(PayloadReader& in, std::string* block) {
  uint32_t length = in.U32();
  if (length == kAbsentLength) return false;
  const uint8_t* bytes = in.Bytes(length);
  if (bytes) block->assign(reinterpret_cast<const char*>(bytes), length);
  return bytes != nullptr;
}

const char* OperationName(int op) {
#define NAME_OF(number, result, name, params, args) \
  case number:                                      \
    return #name;
#define NAME_OF_LOG(number, result, name) NAME_OF(number, result, name, (), ())
  // The operation list expands here into one case per operation, each returning its name as text,
  // so error messages follow the list without a second table.
  switch (op) { ORVO_OPERATIONS(NAME_OF, NAME_OF_LOG, NAME_OF, NAME_OF) }
#undef NAME_OF
#undef NAME_OF_LOG
  return "an operation unknown";
}

}  // namespace

bool ReplayPlayer::Play(const CaptureRecord& record, std::string* error) {
  // What the capture tells of the game's machine, log and bookmarks is for
  // the developer (replay_info.h): nothing of it is played.
  if (IsNoteRecord(record.kind)) return true;
  PayloadReader in(record.payload, wordSize_);
  bool known = true;
  // A key frame after the file's first frame mark re-makes what the replay
  // has made already: it is passed over.
  if (passingKeyFrame_) {
    passingKeyFrame_ = record.kind != kKeyFrameEndRecord;
    return true;
  }
  switch (record.kind) {
    case kKeyFrameRecord: {
      in.U32();
      const uint32_t first = in.U32();
      if (marksPlayed_) {
        passingKeyFrame_ = true;
      } else {
        frame_ = first;  // a kept capture's frames keep the game's numbers
      }
      break;
    }
    case kOperationRecord:
      known = PlayOperation(record.op, in);
      break;
    case kEngineAnswerRecord:
      known = PlayEngineAnswer(record.op, in);
      break;
    case kDrawRunRecord:
      known = PlayDrawRun(record.op, in);
      break;
    case kFrameMarkRecord:
      in.U32();
      in.U64();
      if (runs) runs->FrameMarked();
      ++frame_;
      marksPlayed_ = true;
      break;
    case kBookmarkRecord:  // nothing to play: the outline reads it
      in.U32();
      in.U32();
      break;
    case kEndRecord:
      ended_ = true;
      endReason_ = record.op;
      break;
  }
  const std::string where = " at byte " + std::to_string(record.offset);
  if (!known) {
    *error = "has a record of " + std::string(record.kind == kOperationRecord
                                                  ? "an operation that is not recorded"
                                              : record.kind == kDrawRunRecord
                                                  ? "a draw run of an operation without one"
                                                  : "an engine answer unknown") +
             " (" + std::to_string(record.op) + ")" + where;
    return false;
  }
  if (!in.Whole()) {
    *error = "has a faulty record" +
             (record.kind == kOperationRecord || record.kind == kDrawRunRecord
                  ? " of " + std::string(OperationName(record.op))
                  : std::string()) +
             where + " (its " + std::to_string(record.payload.size()) +
             " bytes do not hold its values)";
    return false;
  }
  return true;
}

bool ReplayPlayer::PlayEngineAnswer(uint16_t op, PayloadReader& in) {
  if (op == kStateGetValue) {
    uint32_t id = in.U32();
    engine_.values[id] = in.I32();
    return true;
  }
  if (op == kAssetLoad) {
    RecordedAsset asset;
    asset.nameGiven = TakeBlock(in, &asset.name);
    asset.found = in.Bool();
    // The length is read even for an asset that was not found, because the record holds it either
    // way.
    uint32_t length = in.U32();
    if (asset.found) {
      if (const uint8_t* bytes = in.Bytes(length)) asset.bytes.assign(bytes, bytes + length);
    }
    engine_.assets.push_back(std::move(asset));
    return true;
  }
  return false;
}

// Each entry is one call: the words its mask marks replace those of the
// entry before, and the record they make is drawn.
bool ReplayPlayer::PlayDrawRun(uint16_t op, PayloadReader& in) {
  const uint32_t words = DrawRunWords(op);
  if (words == 0) return false;
  uint32_t record[kQuadWords] = {};
  while (!in.Done()) {
    const uint32_t mask = in.U32();
    if (mask >> words) {
      in.Fault();
      break;
    }
    for (uint32_t i = 0; i < words; ++i) {
      if (mask >> i & 1) record[i] = in.U32();
    }
    if (in.Done() && !in.Whole()) break;  // an entry cut short is not drawn
    if (op == kDrawQuad) {
      Quad quad;
      memcpy(&quad, record, sizeof quad);
      quad.surface = Surface(quad.surface);
      if (runs) runs->Call();
      renderer_.Draw_Quad(&quad);
      if (runs) runs->Drew(PRIM_QUADS, run_.DrawnWith(quad.surface), quad.blend);
      run_.Drew(PRIM_QUADS, quad.surface, quad.blend);
    } else {
      Triangle triangle;
      memcpy(&triangle, record, sizeof triangle);
      triangle.surface = Surface(triangle.surface);
      if (runs) runs->Call();
      renderer_.Draw_Triangle(&triangle);
      if (runs) runs->Drew(PRIM_TRIANGLES, run_.DrawnWith(triangle.surface), triangle.blend);
      run_.Drew(PRIM_TRIANGLES, triangle.surface, triangle.blend);
    }
  }
  return true;
}

// Each case takes the values in the order capture_format.h gives them:
// arguments, then the result, which is only read (its names are mapped).
bool ReplayPlayer::PlayOperation(uint16_t op, PayloadReader& in) {
  ORVO& r = renderer_;
  if (runs && op != 0) runs->Call();
  switch (op) {
    case 0:  // Core_Release: the replay keeps its renderer
      return true;
    case 1: {
      in.Bool();
      const bool done = r.Core_Setup();
      if (runs) runs->SetUp(done);
      return true;
    }
    case 83: {
      CanvasId canvas = Canvas(in.Word());
      in.Bool();
      const bool began = r.Frame_Begin(canvas);
      if (runs) runs->FrameBegan(began);
      run_.FrameBegan(began);
      return true;
    }
    case kFrameEnd:
      if (beforeFrameEnd) beforeFrameEnd(frame_);
      r.Frame_End();
      if (runs) runs->FrameEnded();
      run_.FrameEnded();
      return true;
    case 85:
      r.Frame_Clear(in.U32());
      return true;
    case 86: {
      float x1 = in.Float(), y1 = in.Float(), x2 = in.Float(), y2 = in.Float();
      uint32_t colour = in.U32();
      float z = in.Float();
      r.Draw_Line(x1, y1, x2, y2, colour, z);
      if (runs) runs->Drew(PRIM_LINES, 0, MIX_ALPHA);
      run_.Drew(PRIM_LINES, 0, MIX_ALPHA);
      return true;
    }
    case 87: {
      Triangle triangle;
      const Triangle* given = TakeRecord(in, &triangle);
      if (given) triangle.surface = Surface(triangle.surface);
      r.Draw_Triangle(given);
      if (given && runs) {
        runs->Drew(PRIM_TRIANGLES, run_.DrawnWith(triangle.surface), triangle.blend);
      }
      if (given) run_.Drew(PRIM_TRIANGLES, triangle.surface, triangle.blend);
      return true;
    }
    case 88: {
      Quad quad;
      const Quad* given = TakeRecord(in, &quad);
      if (given) quad.surface = Surface(quad.surface);
      r.Draw_Quad(given);
      if (given && runs) runs->Drew(PRIM_QUADS, run_.DrawnWith(quad.surface), quad.blend);
      if (given) run_.Drew(PRIM_QUADS, quad.surface, quad.blend);
      return true;
    }
    case kBatchOpen: {
      int32_t primType = in.I32();
      SurfaceId surface = Surface(in.U32());
      int32_t blend = in.I32();
      // The call as the game made it, with a capacity pointer of the
      // replay's own where the game gave one.
      int32_t capacity = 0;
      bool capacityGiven = in.Bool();
      if (capacityGiven) in.I32();
      in.Bool();
      Vertex* vertices =
          r.Batch_Open(primType, surface, blend, capacityGiven ? &capacity : nullptr);
      // Its room: what the replay's renderer said when asked, else the
      // interface's capacity.
      const int32_t room = std::max(capacityGiven ? capacity : RunCapacity(primType), 0);
      if (runs) runs->BatchOpened(vertices != nullptr, primType, run_.DrawnWith(surface), blend);
      run_.Opened(vertices != nullptr, primType, surface, blend, room);
      if (vertices) {
        runVertices_ = vertices;
        runRoom_ = static_cast<uint64_t>(room) * static_cast<uint64_t>(std::max(primType, 0));
      }
      return true;
    }
    case kBatchClose: {
      int32_t count = in.I32();
      uint32_t vertexCount = in.U32();
      // Bounded before it is multiplied: on a 32-bit build the product of a
      // count the file made up could wrap to a few bytes.
      const uint8_t* vertices = nullptr;
      if (vertexCount <= kMaxPayloadSize / sizeof(Vertex)) {
        vertices = in.Bytes(static_cast<size_t>(vertexCount) * sizeof(Vertex));
      } else {
        in.Fault();
      }
      // What the game wrote into the run the count applies to, as far as
      // the replay's run holds it.
      if (run_.Closed(count) > 0 && vertices) {
        memcpy(runVertices_, vertices,
               static_cast<size_t>(std::min<uint64_t>(vertexCount, runRoom_)) * sizeof(Vertex));
      }
      r.Batch_Close(count);
      if (runs) runs->BatchClosed(count);
      return true;
    }
    case 91: {
      int32_t x = in.I32(), y = in.I32(), width = in.I32(), height = in.I32();
      r.View_SetClip(x, y, width, height);
      if (runs) runs->Clipped();
      run_.Flushed();
      return true;
    }
    case 92: {
      float v[7];
      for (float& value : v) value = in.Float();
      r.View_SetTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      if (runs) runs->Transformed();
      run_.Flushed();
      return true;
    }
    case 94:
      r.Op_94(static_cast<OrvoWord>(in.Word()));
      return true;
    case 95:
      r.Op_95(static_cast<OrvoWord>(in.Word()));
      return true;
    case 96: {
      int32_t width = in.I32(), height = in.I32();
      bool flag = in.Bool();
      uint64_t captured = in.Word();
      CanvasId replayed = r.Canvas_Create(width, height, flag);
      // A canvas the replay's renderer refused is none: the game's address
      // could be one of the replay's own live canvases.
      if (captured) canvases_[captured] = replayed;
      return true;
    }
    case 97: {
      uint64_t captured = in.Word();
      r.Canvas_Free(Canvas(captured));
      const uint32_t bound = runs ? runs->Bound() : 0;
      run_.CanvasFreed(static_cast<uint64_t>(Canvas(captured)));
      NoteGone(bound);
      canvases_.erase(captured);
      return true;
    }
    case 98: {
      CanvasId canvas = Canvas(in.Word());
      SurfaceId captured = in.U32();
      NoteSurface(captured, Followed(canvas, r.Canvas_GetSurface(canvas)));
      return true;
    }
    case 99: {
      int32_t width = in.I32(), height = in.I32();
      SurfaceId captured = in.U32();
      NoteSurface(captured, Followed(r.Surface_Create(width, height)));
      return true;
    }
    case kSurfaceLoad: {
      std::string source;
      const bool present = in.Bool();
      const bool sourceGiven = present && TakeBlock(in, &source);
      if (!present && in.Left() == kNullSourceLoadWrittenBefore) {
        in.U32();  // the absent length that captures once wrote after the 0
      }
      uint32_t size = in.U32();
      bool flag = in.Bool();
      SurfaceId captured = in.U32();
      // A name (size 0) is a C text: source holds it with its terminator.
      const void* from = sourceGiven ? source.c_str() : nullptr;
      // With no source the size goes as the game gave it: there are no
      // bytes to keep it within.
      uint32_t given = !sourceGiven ? size
                       : size       ? static_cast<uint32_t>(std::min<size_t>(size, source.size()))
                                    : 0;
      if (sourceGiven && size && given == 0) from = nullptr;
      NoteSurface(captured, Followed(r.Surface_Load(from, given, flag)));
      return true;
    }
    case 101: {
      SurfaceId captured = in.U32();
      r.Surface_Free(Surface(captured));
      const uint32_t bound = runs ? runs->Bound() : 0;
      run_.SurfaceFreed(Surface(captured));
      NoteGone(bound);
      surfaces_.erase(captured);
      return true;
    }
    case 102:
    case 103: {
      SurfaceId surface = Surface(in.U32());
      bool imageSize = in.Bool();
      in.I32();
      if (op == 102) {
        r.Surface_GetWidth(surface, imageSize);
      } else {
        r.Surface_GetHeight(surface, imageSize);
      }
      return true;
    }
    case 104: {
      SurfaceId surface = Surface(in.U32());
      bool flag = in.Bool();
      int32_t x = in.I32(), y = in.I32(), width = in.I32(), height = in.I32();
      in.Bool();
      r.Surface_Map(surface, flag, x, y, width, height);
      return true;
    }
    case 105:
      r.Surface_Unmap(Surface(in.U32()));
      return true;
  }
  return false;
}

// The texture the renderer draws with, deleted when the run's rule no longer
// knows it.
void ReplayPlayer::NoteGone(uint32_t bound) {
  if (runs && bound != 0 && run_.DrawnWith(bound) != bound) runs->TextureGone(bound);
}

// A name made anew while known: the renderer forgets the texture it was.
SurfaceId ReplayPlayer::Followed(SurfaceId made) {
  if (runs && made != 0 && made == runs->Bound()) runs->TextureGone(made);
  run_.SurfaceMade(made);
  return made;
}

SurfaceId ReplayPlayer::Followed(CanvasId canvas, SurfaceId surface) {
  run_.CanvasSurface(static_cast<uint64_t>(canvas), surface);
  return surface;
}

SurfaceId ReplayPlayer::CapturedSurface(SurfaceId replayed) const {
  for (const auto& [captured, own] : surfaces_) {
    if (own == replayed) return captured;
  }
  return replayed;
}

SurfaceId ReplayPlayer::Surface(SurfaceId captured) const {
  // Zero is never stored as a key by NoteSurface, so a captured 0 comes out as 0.
  auto found = surfaces_.find(captured);
  return found == surfaces_.end() ? captured : found->second;
}

CanvasId ReplayPlayer::Canvas(uint64_t captured) const {
  auto found = canvases_.find(captured);
  return found == canvases_.end() ? static_cast<CanvasId>(captured) : found->second;
}

void ReplayPlayer::NoteSurface(SurfaceId captured, SurfaceId replayed) {
  if (captured) surfaces_[captured] = replayed;
}
