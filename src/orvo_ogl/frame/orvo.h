// The ORVO engine interface: the abstract class that the host engine
// implements and that the plug-in's renderer implements too, with the
// records and identifiers its operations take.
//
// Only the slot order and the argument lists are shared with a host built
// apart, so the class has no data, no virtual destructor and no overloaded
// virtual operation: under both the Microsoft and the Itanium C++ ABI every
// operation then sits in the slot of its declaration order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orvo_operations.h"

#if defined(_WIN32) && !defined(_WIN64)
// Handles, pointers and values the plug-in never reads cross the interface
// as one 32-bit word.
typedef uint32_t OrvoWord;
#else
// Natively the word is pointer-sized, so that pointers pass through whole.
typedef uintptr_t OrvoWord;
#endif

// An OpenGL texture name; 0 is no surface.
typedef uint32_t SurfaceId;
// The address of a canvas record; 0 is no canvas (and, for Frame_Begin, the
// window).
typedef OrvoWord CanvasId;

// One vertex as the application hands it over: 24 bytes, no gaps.
struct Vertex {
  float x;
  float y;
  float z;
  uint32_t colour;  // 0xAARRGGBB
  float u;
  float v;
};

struct Triangle {
  Vertex vertices[3];
  SurfaceId surface;  // texture to draw with; 0 is none
  int32_t blend;      // blend mode, a set of MIX_* bits
};

struct Quad {
  Vertex vertices[4];
  SurfaceId surface;
  int32_t blend;
};

static_assert(sizeof(Vertex) == 24, "Vertex is 24 bytes");
static_assert(offsetof(Vertex, x) == 0 && offsetof(Vertex, y) == 4 && offsetof(Vertex, z) == 8,
              "Vertex position at 0, 4, 8");
static_assert(offsetof(Vertex, colour) == 12 && offsetof(Vertex, u) == 16 &&
                  offsetof(Vertex, v) == 20,
              "Vertex colour at 12, texture coordinates at 16 and 20");
static_assert(sizeof(Triangle) == 80, "Triangle is 80 bytes");
static_assert(offsetof(Triangle, surface) == 72 && offsetof(Triangle, blend) == 76,
              "Triangle surface at 72, blend at 76");
static_assert(sizeof(Quad) == 104, "Quad is 104 bytes");
static_assert(offsetof(Quad, surface) == 96 && offsetof(Quad, blend) == 100,
              "Quad surface at 96, blend at 100");

// Blend mode bits.
enum : int32_t {
  MIX_COLOR_ADD = 1,  // texture environment GL_ADD instead of GL_MODULATE
  MIX_ALPHA = 2,      // alpha blending instead of additive blending
  MIX_DEPTH = 4,      // depth test and depth writes on
};

// Primitive types: the number of vertices of one primitive.
enum : int32_t {
  PRIM_LINES = 2,
  PRIM_TRIANGLES = 3,
  PRIM_QUADS = 4,
};

// State identifiers, one enumeration type for each state operation, so that
// the identifier's type alone picks the operation State_Set or State_Get
// reaches. The host defines further values; the plug-in uses only these.
enum StateOp08 : uint32_t {};
enum StateOp09 : uint32_t {};
enum StateOp10 : uint32_t {};
enum StateOp11 : uint32_t {};
enum StateOp12 : uint32_t {};
enum StateOp13 : uint32_t {};
enum StateOp14 : uint32_t {};
enum StateOp15 : uint32_t { STATE_WINDOW = 15 };
enum StateOp16 : uint32_t { STATE_WIDTH = 17, STATE_HEIGHT = 18 };
enum StateOp17 : uint32_t {};

#define ORVO_DECLARE_OP(number, result, name, params, args) virtual result name params = 0;
#define ORVO_DECLARE_LOG(number, result, name) virtual result name(const char* format, ...) = 0;

#define ORVO_DECLARE_STATE_SET(number, result, name, params, args) \
  ORVO_DECLARE_OP(number, result, name, params, args)              \
  result State_Set params { return name args; }
#define ORVO_DECLARE_STATE_GET(number, result, name, params, args) \
  ORVO_DECLARE_OP(number, result, name, params, args)              \
  result State_Get params { return name args; }

class ORVO {
 public:
  ORVO_OPERATIONS(ORVO_DECLARE_OP, ORVO_DECLARE_LOG, ORVO_DECLARE_STATE_SET,
                  ORVO_DECLARE_STATE_GET)
};

#undef ORVO_DECLARE_OP
#undef ORVO_DECLARE_LOG
#undef ORVO_DECLARE_STATE_SET
#undef ORVO_DECLARE_STATE_GET
