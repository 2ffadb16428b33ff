/*
 * Turns a string of bytes into a sequence of renderer calls, so that a fuzzer can drive the whole
 * interface by changing bytes. Run takes an opcode from the input and hands it to Step, which
 * decodes the operands from the bytes that follow, makes the call and then lets the caller's hook
 * check the outcome. Ids returned by the create and load calls collect in two lists, from which
 * later operands pick, so one call can act on what another made. The readers share one position in
 * the input, so the order of reads decides what an input means.
 */
#include "call_sequence.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "renderer/orvo_ogl.h"

namespace call_sequence {
namespace {

// An operand byte below this picks from a table; from it on, the value is
// read whole from the input.
constexpr uint8_t kRawValue = 0xC0;
// An id selector below this picks an id the renderer handed out.
constexpr uint8_t kMadeId = 0xA0;

// Sides: the valid ones stay small (at most 512 x 512 texels), so that a
// long input of them stays within the fuzzer's memory limit.
constexpr int32_t kSizes[] = {INT_MIN, -5,    -1,      0,             1,      2,  3, 63,
                              100,     257,   16385,   1 << 30, (1 << 30) + 1,
                              INT_MAX};
// Run limits and their neighbours: a run of 4000 vertices holds 800 primitives of type 5, 1000 of
// type 4, 1333 of type 3 and 2000 of type 2.
constexpr int32_t kCounts[] = {INT_MIN, -1,   0,    1,    2,    799,  800,  999,    1000,
                               1001,    1333, 1334, 2000, 2001, 4000, 4001, INT_MAX};
constexpr int32_t kBlends[] = {2, 2, 0, 1, 3, 4, 5, 6, 7, 2 | 8, INT_MIN, -1};
constexpr int32_t kTypes[] = {2, 3, 4, 4, 1, 5, 0, -1, 4000, 4001, INT_MAX, INT_MIN};
constexpr uint32_t kColours[] = {0, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x80FF0000u,
                                 0x01000000u};
const float kFloats[] = {0.0f,     -0.0f,   1.0f,    -1.0f,    0.5f,      640.0f,
                         1e30f,    -1e30f,  FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, NAN,
                         -NAN,     INFINITY, -INFINITY};
// Ids no renderer hands out early, or at all.
constexpr uint32_t kStrangeIds[] = {0, 1, 2, 7, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

// The remainder makes every selector valid. Adding or reordering table entries changes what
// existing inputs decode to.
template <typename T, size_t N>
T Pick(const T (&table)[N], uint8_t selector) {
  return table[selector % N];
}

}  // namespace

// afterEachCall must hold a function, since Run calls it without a test; failNextAllocation may be
// empty.
Interpreter::Interpreter(ORVO* renderer, RecordingHost& host,
                         std::function<void(Opcode)> afterEachCall,
                         FailNextAllocation failNextAllocation)
    : renderer_(renderer),
      host_(host),
      afterEachCall_(std::move(afterEachCall)),
      failNextAllocation_(std::move(failNextAllocation)) {}

// The bytes are borrowed and must outlive the run. The id lists are not cleared here, so a second
// Run on the same object can still pick ids from the first.
void Interpreter::Run(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = size;
  at_ = 0;
  while (at_ < size_) {
    Opcode opcode = static_cast<Opcode>(Byte() % kOpcodeCount);
    Step(opcode);
    afterEachCall_(opcode);
  }
}

// Past the end it gives 0, so a call cut short by the end of the input still gets all its
// operands.
uint8_t Interpreter::Byte() { return at_ < size_ ? data_[at_++] : 0; }

// Low byte first on every host: 01 02 00 00 gives 0x0201, which is 513.
uint32_t Interpreter::Word() {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(Byte()) << (8 * i);
  return word;
}

float Interpreter::Float() {
  uint8_t selector = Byte();
  if (selector < kRawValue) return Pick(kFloats, selector);
  // Any bit pattern may come out, including NaNs with odd payloads and denormals.
  uint32_t bits = Word();
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t Interpreter::Size() {
  uint8_t selector = Byte();
  return selector < kRawValue ? Pick(kSizes, selector) : static_cast<int32_t>(Word());
}

int32_t Interpreter::Count() {
  uint8_t selector = Byte();
  return selector < kRawValue ? Pick(kCounts, selector) : static_cast<int32_t>(Word());
}

int32_t Interpreter::Blend() {
  uint8_t selector = Byte();
  return selector < kRawValue ? Pick(kBlends, selector) : static_cast<int32_t>(Word());
}

uint32_t Interpreter::Colour() {
  uint8_t selector = Byte();
  return selector < kRawValue ? Pick(kColours, selector) : Word();
}

// Ids stay in the list after they are freed, so stale ids and double frees come up too. With two
// canvases made, selector 0xA2 gives the first canvas's id, while 0xA1 is odd and gives
// kStrangeIds[161 % 7], which is 0.
SurfaceId Interpreter::Surface() {
  uint8_t selector = Byte();
  if (selector < kMadeId && !surfaces_.empty()) return surfaces_[selector % surfaces_.size()];
  // A canvas id where a surface goes, now and then.
  if (selector % 2 == 0 && !canvases_.empty()) {
    return static_cast<SurfaceId>(canvases_[selector % canvases_.size()]);
  }
  return Pick(kStrangeIds, selector);
}

CanvasId Interpreter::Canvas() {
  uint8_t selector = Byte();
  if (selector < kMadeId && !canvases_.empty()) return canvases_[selector % canvases_.size()];
  // A surface id where a canvas goes, now and then.
  if (selector % 2 == 0 && !surfaces_.empty()) return surfaces_[selector % surfaces_.size()];
  return Pick(kStrangeIds, selector);
}

// A braced list evaluates from left to right, so the bytes are consumed in member order; ordinary
// function arguments would not promise that.
Vertex Interpreter::AnyVertex() {
  return {Float(), Float(), Float(), Colour(), Float(), Float()};
}

// Takes fewer bytes when the input runs short. The subtraction cannot wrap, because no reader
// moves at_ past size_.
std::vector<uint8_t> Interpreter::Slice(size_t length) {
  size_t available = size_ - at_;
  if (length > available) length = available;
  std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + length);
  at_ += length;
  return bytes;
}

// Zero is not kept, and an id returned twice is stored twice, which makes it likelier to be
// picked.
void Interpreter::KeepSurface(SurfaceId surface) {
  if (surface != 0) surfaces_.push_back(surface);
}

// Batch_Open, then the application writes where it likes within the
// capacity it was given, as raw vertices; then, as often as not, it closes
// the run with any count.
void Interpreter::BatchOpen() {
  int32_t type = static_cast<int32_t>(Pick(kTypes, Byte()));
  SurfaceId surface = Surface();
  int32_t blend = Blend();
  bool withCapacity = Byte() % 8 != 0;
  // Stays negative if the call returns a buffer without setting a capacity, and the test below
  // then prevents any write.
  int32_t capacity = -7;
  Vertex* buffer = renderer_->Batch_Open(type, surface, blend, withCapacity ? &capacity : nullptr);
  if (!buffer || !withCapacity || capacity <= 0) return;

  // Positive type and capacity, whose product stays within one run.
  int32_t vertices = capacity * type;
  // Filling with 0xFF makes each float a NaN and each colour 0xFFFFFFFF.
  if (Byte() % 4 == 0) memset(buffer, 0xFF, sizeof(Vertex) * static_cast<size_t>(vertices));
  // Touches the very end of the granted space: type 3 with capacity 1333 writes index 3998.
  buffer[vertices - 1] = AnyVertex();
  for (int writes = Byte() % 8; writes > 0; --writes) {
    // The unsigned remainder keeps the index within the run. Since C++17 the right side is
    // evaluated first, so the vertex's bytes come before the index word.
    buffer[Word() % static_cast<uint32_t>(vertices)] = AnyVertex();
  }
}

// No call order is enforced: frames may end before they begin, and set-up may run again midway.
void Interpreter::Step(uint8_t opcode) {
  switch (opcode) {
    case kCoreSetup: renderer_->Core_Setup(); break;
    case kFrameBegin: renderer_->Frame_Begin(Canvas()); break;
    case kFrameEnd: renderer_->Frame_End(); break;
    case kFrameClear: renderer_->Frame_Clear(Colour()); break;
    case kDrawLine: {
      // Operands are read into locals first because the evaluation order of call arguments is
      // unspecified; only the last read can stay inside the call.
      float x1 = Float(), y1 = Float(), x2 = Float(), y2 = Float();
      uint32_t colour = Colour();
      renderer_->Draw_Line(x1, y1, x2, y2, colour, Float());
      break;
    }
    case kDrawTriangle: {
      Triangle triangle = AnyPrimitive<Triangle>();
      renderer_->Draw_Triangle(&triangle);
      break;
    }
    case kDrawQuad: {
      Quad quad = AnyPrimitive<Quad>();
      renderer_->Draw_Quad(&quad);
      break;
    }
    case kDrawNull:
      if (Byte() % 2) {
        renderer_->Draw_Triangle(nullptr);
      } else {
        renderer_->Draw_Quad(nullptr);
      }
      break;
    case kBatchOpen: BatchOpen(); break;
    case kBatchClose: renderer_->Batch_Close(Count()); break;
    case kSetClip: {
      int32_t x = Size(), y = Size(), width = Size();
      renderer_->View_SetClip(x, y, width, Size());
      break;
    }
    case kSetTransform: {
      float t[7];
      for (float& value : t) value = Float();
      renderer_->View_SetTransform(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
      break;
    }
    case kSurfaceCreate: {
      int32_t width = Size();
      KeepSurface(renderer_->Surface_Create(width, Size()));
      break;
    }
    case kCanvasCreate: {
      int32_t width = Size(), height = Size();
      CanvasId canvas = renderer_->Canvas_Create(width, height, Byte() % 2);
      if (canvas != 0) canvases_.push_back(canvas);
      break;
    }
    case kSurfaceLoadFromMemory: {
      // The input's own bytes as the image; with no bytes, a null source.
      bool flag = Byte() % 2;
      // The length byte counts groups of four, so 3 asks for 12 bytes and 255 for 1020.
      std::vector<uint8_t> image = Slice(static_cast<size_t>(Byte()) * 4);
      KeepSurface(renderer_->Surface_Load(image.empty() ? nullptr : image.data(),
                                          static_cast<uint32_t>(image.size()), flag));
      break;
    }
    case kSurfaceLoadAsset: {
      bool known = Byte() % 4 != 0;
      // The asset is replaced even when the missing name is about to be requested, so both choices
      // consume the same bytes.
      host_.assets[kAssetName] = Slice(static_cast<size_t>(Byte()) * 4);
      KeepSurface(renderer_->Surface_Load(known ? kAssetName : kMissingAssetName, 0, known));
      break;
    }
    case kSurfaceFree: renderer_->Surface_Free(Surface()); break;
    case kCanvasFree: renderer_->Canvas_Free(Canvas()); break;
    // The canvas's surface joins the ordinary surfaces, so a later Surface_Free may be given it
    // while the canvas is still listed.
    case kCanvasGetSurface: KeepSurface(renderer_->Canvas_GetSurface(Canvas())); break;
    case kSurfaceSize: {
      uint8_t how = Byte();
      SurfaceId surface = Surface();
      // Bit 0 chooses the call and bit 1 its second argument: 3 asks for the width with the flag
      // set, 2 for the height with it set.
      if (how % 2) {
        renderer_->Surface_GetWidth(surface, how & 2);
      } else {
        renderer_->Surface_GetHeight(surface, how & 2);
      }
      break;
    }
    case kInertOperations: {
      SurfaceId surface = Surface();
      int32_t x = Size(), y = Size();
      // Mapping must return null whatever the surface or the sizes; abort makes any other answer a
      // crash the fuzzer can see.
      if (renderer_->Surface_Map(surface, true, x, y, Size(), Size()) != nullptr) abort();
      renderer_->Surface_Unmap(surface);
      renderer_->Op_94(Word());
      renderer_->Op_95(Word());
      break;
    }
    case kFailNextAllocation:
      // Leaves before reading an operand, so an input with this opcode decodes differently with
      // and without the hook.
      if (!failNextAllocation_) break;
      if (Byte() % 2) {
        failNextAllocation_(VERTEX_BUFFER_BYTES, false);
      } else {
        // The pixels of a texture of one texel.
        failNextAllocation_(4, true);
      }
      break;
  }
}

}  // namespace call_sequence
