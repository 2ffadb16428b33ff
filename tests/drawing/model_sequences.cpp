/*
 * Turns a 64-bit seed into a repeatable list of renderer operations and puts each operation into
 * words for failure reports. Case builds a fresh Generator, whose one random engine supplies the
 * length, then each operation's kind and fields. All draws share that stream, so adding, removing
 * or reordering one changes what existing seeds produce. BaseSeed and CaseCount read the
 * environment and fall back to the header's defaults.
 */
#include "model_sequences.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <random>
#include <sstream>

namespace model_sequences {

namespace {

constexpr int kMaxOperations = 40;

// Random operations, weighted toward the ordinary: mode 2, small counts,
// surfaces 0 to 3 and 9, which was never made; with limits, their neighbours
// and values no caller should pass mixed in.
class Generator {
 public:
  explicit Generator(uint64_t seed) : random(seed) {}

  std::vector<Op> Operations() {
    std::vector<Op> ops;
    int length = 1 + static_cast<int>(random() % kMaxOperations);
    for (int i = 0; i < length; ++i) ops.push_back(Operation());
    return ops;
  }

 private:
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    // Repeating a value in the list raises its odds: Blend names 2 four times among 15 entries.
    // Taking the remainder of the raw engine output gives the same picks with every standard
    // library, which the standard distributions do not promise.
    return values[random() % N];
  }

  bool Chance(int percent) { return static_cast<int>(random() % 100) < percent; }

  int32_t Blend() { return Pick({2, 2, 2, 2, 0, 1, 3, 4, 5, 6, 7, 2 | 8, 2 | 0x100, -1, INT_MIN}); }
  SurfaceId Surface() { return Pick({0u, 0u, 1u, 1u, 2u, 3u, 9u}); }
  // A run's limit and its neighbours now and then, to reach the end of a run.
  int32_t Count(int32_t limit) {
    if (Chance(10)) return Pick({limit - 1, limit, limit + 1});
    return Pick({1, 1, 1, 2, 3, 5});
  }

  Op Operation() {
    Op op{Pick({Kind::Lines, Kind::Triangles, Kind::Quads, Kind::Quads, Kind::Quads,
                Kind::NullPrimitive, Kind::BatchOpen, Kind::BatchOpen, Kind::BatchClose,
                Kind::BatchClose, Kind::SetClip, Kind::SetTransform, Kind::FrameBegin,
                Kind::FrameBegin, Kind::FrameEnd, Kind::FrameEnd, Kind::FrameClear,
                Kind::SurfaceFree})};
    op.seed = static_cast<uint32_t>(random());
    // Surface and blend are drawn for every kind, even those that ignore them.
    op.surface = Surface();
    op.blend = Blend();
    switch (op.kind) {
      // The limits are the 4000 vertices of a run divided by 2, 3 and 4 per primitive; 4000 / 3
      // rounds down to 1333.
      case Kind::Lines: op.count = Count(2000); break;
      case Kind::Triangles: op.count = Count(1333); break;
      case Kind::Quads: op.count = Count(1000); break;
      case Kind::NullPrimitive: op.flag = Chance(50); break;
      case Kind::BatchOpen:
        // By the model's division, type 4000 has room for one primitive and 4001 for none; zero
        // and negative types get no buffer.
        op.type = Pick({2, 3, 4, 4, 4, 1, 5, 7, 4000, 4001, 0, -1, INT_MIN, INT_MAX});
        op.flag = Chance(10);
        // May exceed the capacity: the runner writes at most what fits, so 1333 with type 4 writes
        // 1000.
        op.count = Pick({0, 1, 2, 5, 999, 1333, 2000, 4000});
        break;
      case Kind::BatchClose:
        op.count = Pick({0, 1, 2, 3, 5, 799, 800, 999, 1000, 1001, 1333, 1334, 2000, 2001, 4000,
                         -1, INT_MAX, INT_MIN});
        break;
      case Kind::SetClip:
        // Otherwise the clip stays all zero, which the model takes as scissoring off.
        if (!Chance(50)) {
          for (int32_t& value : op.clip) value = Pick({0, 0, 1, 10, 300, -5});
        }
        break;
      case Kind::SetTransform:
        for (int i = 0; i < 6; ++i) op.transform[i] = Pick({0.0f, 1.0f, -2.5f, 10.0f, 90.0f});
        // The model stops after glLoadIdentity when this element is zero, negative zero included,
        // or not finite.
        op.transform[6] = Pick({0.0f, -0.0f, 1.0f, 0.5f, -3.0f, NAN});
        // Can land on elements 2 and 3, which the model's finiteness check does not look at.
        if (Chance(10)) op.transform[random() % 7] = Pick({NAN, INFINITY, -INFINITY});
        break;
      case Kind::FrameBegin:
        op.canvas = Chance(20) ? 0x5000 : 0;
        op.flag = Chance(10);
        break;
      // Replaces the random seed drawn above, since here the field holds the clear colour.
      case Kind::FrameClear: op.seed = Pick({0u, 0x00FFFFFFu, 0xFF000000u, 0x80808080u}); break;
      default: break;
    }
    return op;
  }

  std::mt19937_64 random;
};

}  // namespace

std::string Describe(const Op& op) {
  std::ostringstream text;
  switch (op.kind) {
    case Kind::Lines: text << "Draw_Line x" << op.count; break;
    case Kind::Triangles:
    case Kind::Quads:
      text << (op.kind == Kind::Quads ? "Draw_Quad" : "Draw_Triangle") << " x" << op.count
           << " surface " << op.surface << " blend " << op.blend;
      break;
    case Kind::NullPrimitive: text << (op.flag ? "Draw_Quad(null)" : "Draw_Triangle(null)"); break;
    case Kind::BatchOpen:
      text << "Batch_Open type " << op.type << " surface " << op.surface << " blend " << op.blend
           << (op.flag ? " capacity null" : "") << ", writes " << op.count;
      break;
    case Kind::BatchClose: text << "Batch_Close(" << op.count << ")"; break;
    case Kind::SetClip:
      text << "View_SetClip(" << op.clip[0] << ", " << op.clip[1] << ", " << op.clip[2] << ", "
           << op.clip[3] << ")";
      break;
    case Kind::SetTransform:
      text << "View_SetTransform(";
      for (int i = 0; i < 7; ++i) text << (i ? ", " : "") << op.transform[i];
      text << ")";
      break;
    case Kind::FrameBegin:
      text << "Frame_Begin(" << op.canvas << ")" << (op.flag ? " allocation fails" : "");
      break;
    case Kind::FrameEnd: text << "Frame_End"; break;
    case Kind::FrameClear: text << "Frame_Clear(0x" << std::hex << op.seed << ")"; break;
    case Kind::SurfaceFree: text << "Surface_Free(" << op.surface << ")"; break;
  }
  return text.str();
}

// The same seed gives the same operations, so a failing case can be run again alone.
std::vector<Op> Case(uint64_t seed) { return Generator(seed).Operations(); }

uint64_t BaseSeed() {
  const char* value = getenv("ORVO_MODEL_SEED");
  if (!value || !*value) return kFixedSeed;
  if (std::string(value) == "random") {
    std::random_device device;
    // Each call to the device yields 32 bits, so two fill the seed.
    return (uint64_t{device()} << 32) | device();
  }
  return strtoull(value, nullptr, 10);
}

int CaseCount() {
  const char* value = getenv("ORVO_MODEL_CASES");
  // Zero or text that is not a number gives 0, and the test's loop then runs no case.
  return value && *value ? atoi(value) : kDefaultCases;
}

}  // namespace model_sequences
