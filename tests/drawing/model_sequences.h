// The randomized model test's sequences (model_test.cpp): random
// operations of drawing, batches, the view, frames and freeing textures,
// counts and types outside the batch protocol among them, each case made
// from a seed. Shared with the test that plays each sequence on real
// OpenGL, directly and from its capture (tests/capture).
//
// Seeds: a fixed one by default. To run others:
//   ORVO_MODEL_SEED=1234    cases from seed 1234 on
//   ORVO_MODEL_SEED=random  a seed from the system
//   ORVO_MODEL_CASES=20000  the number of cases (default 2000)
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <orvo/orvo.h>

namespace model_sequences {

constexpr uint64_t kFixedSeed = 20261221;
constexpr int kDefaultCases = 2000;

enum class Kind {
  Lines,
  Triangles,
  Quads,
  NullPrimitive,
  BatchOpen,
  BatchClose,
  SetClip,
  SetTransform,
  FrameBegin,
  FrameEnd,
  FrameClear,
  SurfaceFree,
};

// One operation of a case, with every argument it needs, so that a case can
// be replayed after other operations have been dropped from it.
struct Op {
  Kind kind;
  int32_t count = 0;    // primitives drawn or written; the Batch_Close count
  int32_t type = 0;     // Batch_Open
  SurfaceId surface = 0;
  int32_t blend = 0;
  bool flag = false;    // Batch_Open: no capacity pointer; Frame_Begin: allocation fails
  OrvoWord canvas = 0;  // Frame_Begin
  int32_t clip[4] = {};
  float transform[7] = {};
  uint32_t seed = 0;    // vertex contents; the clear colour
};

std::string Describe(const Op& op);

// The operations of the case of `seed`.
std::vector<Op> Case(uint64_t seed);

// The first case's seed and the number of cases, from the environment.
uint64_t BaseSeed();
int CaseCount();

}  // namespace model_sequences
