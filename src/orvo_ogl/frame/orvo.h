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
//   x, y    pixels of the screen, y down from its top-left corner (after
//           Frame_Begin(0)): a quad from (10, 20) to (30, 50) covers the
//           pixels 10 to 29 by 20 to 49.
//   z       only -1 to 1, both included, is drawn, with or without
//           MIX_DEPTH; with it the larger z is in front (layers: a z per
//           layer, MIX_DEPTH on all of them, a Frame_Clear every frame).
//   u, v    0 to 1 across the whole texture, v = 0 its first row (the top of
//           a loaded image). Surface_Create and canvas textures have sides
//           rounded up to powers of two: a 100 x 50 surface is u 0 to
//           100/128, v 0 to 50/64 of its 128 x 64 texture. Linear filtering
//           with repeat wrapping mixes a sprite's edge with its opposite
//           edge; coordinates half a texel in, or a texel of border around
//           the image, keep it clean.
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

// The four vertices go round the quad's edge, either way round; in any other
// order (top-left, top-right, bottom-left, bottom-right) it draws as two
// crossing triangles, a bow-tie.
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

// Blend mode bits. For a vertex colour C with alpha Ca, a texel T with alpha
// Ta and the picture D, each channel from 0 to 1:
//   MIX_COLOR_ADD  source C + T (each channel at most 1); clear: C x T. The
//                  alpha is Ca x Ta either way. Without a texture the source
//                  is C, Ca and the bit changes nothing.
//   MIX_ALPHA      D x (1 - alpha) + source x alpha; clear (blend 0
//                  included): D + source x alpha, additive.
//   MIX_DEPTH      depth test, the larger z in front, and depth writes (a
//                  texel of alpha 0 writes its depth too); clear: neither.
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

// The engine interface: 108 operations in slot order (orvo_operations.h).
// What the renderer's answers take and give, operation by operation:
//
// 0 Core_Release(): one holder fewer; the last release frees the renderer
//   object, and nothing else (its OpenGL context stays current).
// 1 Core_Setup(): OpenGL on the engine's window (State_GetHandle of
//   STATE_WINDOW: an HWND on Windows, an X11 window id natively): a 16-bit
//   colour, 16-bit depth, double-buffered format, a context made current on
//   the calling thread, four Core_Log lines, the first clear to black. The
//   lines are "OGL Driver: %s (hrmmm)" (GL_RENDERER; the words "(hrmmm)" are
//   the interface's own text of that line and mean nothing), "Description:
//   %s" (GL_VENDOR), "Version: %s" (GL_VERSION) and "Mode: %d x %d\n"
//   (STATE_WIDTH, STATE_HEIGHT); a string the driver does not give is
//   "unknown". True
//   when the renderer is ready to draw. False for window 0 or a failing
//   step: until a later Core_Setup succeeds, every operation below gives
//   its empty answer (false, 0, null, nothing). Once it has succeeded, true
//   again and nothing redone.
// 5 Core_Log(format, ...): formatted by the renderer, then handed to the
//   engine as ("%s", text); the engine's result comes back.
//
// 83 Frame_Begin(canvas): begins a frame; true, false only before set-up.
//   With 0, a projection of one unit per pixel of the engine's STATE_WIDTH
//   x STATE_HEIGHT, y running down from the window's top-left corner; with
//   a CanvasId, the identity projection and the viewport as it was. Either
//   way the frame is drawn to the window. Within an open frame it ends that
//   frame unshown first. Two states carry over from the frame before: the
//   depth test stays on for primitives without MIX_DEPTH until the frame's
//   first one with it, and MIX_COLOR_ADD's texture mode, if it was the last
//   set, until a primitive with it and then one without it (the host guide,
//   "What is drawn where").
// 84 Frame_End(): draws what is queued, restores what Frame_Begin saved and
//   swaps the picture to the window; without an open frame, nothing.
// 85 Frame_Clear(colour): clears colour and depth and resets the current
//   matrix. Not the vertex layout: a value below 2^24 is opaque 0xRRGGBB,
//   a larger one 0xRRGGBBAA (0xFF000000 is red with alpha 0).
//
// 86 Draw_Line(x1, y1, x2, y2, colour, z): one line, untextured, blend mode
//   MIX_ALPHA. Colour 0xAARRGGBB. Every value goes to OpenGL as given.
// 87 Draw_Triangle(triangle), 88 Draw_Quad(quad): copies the record's
//   vertices into the queue; surface and blend select the run. Vertex
//   colours are 0xAARRGGBB; texture coordinates run from u = 0, v = 0 at the
//   image's top-left corner (v = 0 is its top row). blend is a set of MIX_*
//   bits: a zero-filled record (blend 0) draws additively, untextured. The
//   surface may be any texture of the renderer's context, one the host made
//   too; a name that is no texture at all draws untextured. Null draws
//   nothing.
// 89 Batch_Open(primType, surface, blend, capacity): draws what is queued,
//   then hands out the vertex buffer, all zero, for a run of primType
//   (PRIM_LINES, PRIM_TRIANGLES, PRIM_QUADS) with that surface and blend;
//   *capacity receives how many primitives it holds (4000 vertices /
//   primType: 2000, 1333, 1000). Null between a Frame_End and the next
//   Frame_Begin, or for a type of 0 or less. Write the run into it, then
//   Batch_Close, before any other drawing operation.
// 90 Batch_Close(count): the number of primitives written into the open
//   run, from 0 to its capacity (a count outside is kept within it); drawn
//   at the next flush, together with matching primitives drawn after it.
//   With no run open (a second close, or none opened) it changes nothing.
//
// 91 View_SetClip(x, y, width, height): draws what is queued, then clips to
//   the rectangle in OpenGL's window coordinates, from the bottom-left
//   corner; all four 0 switch clipping off. A negative size clips to nothing.
// 92 View_SetTransform(x, y, unusedA, unusedB, angle, scaleX, scaleY): draws
//   what is queued, then sets the view: a point is rotated by angle degrees
//   (clockwise on the screen), scaled, then moved by (-x, -y). A scaleY of 0,
//   or a value that is not finite, resets the view; unusedA and unusedB
//   have no effect.
// 94 Op_94, 95 Op_95, 105 Surface_Unmap: do nothing. 104 Surface_Map: null;
//   its arguments, the flag among them, are the engine's and not read.
// 108 (the renderer's own slot, past the interface): 0.
//
// 96 Canvas_Create(width, height, flag): a canvas with a zero-filled texture
//   of the sides rounded up to powers of two; its CanvasId, or 0 when no
//   texture can be made. flag belongs to the engine and is not read. Nothing
//   draws into a canvas: its surface is a texture like any other, which the
//   host fills itself (see Surface_Create).
// 97 Canvas_Free(canvas): deletes the canvas and its texture; a value that
//   is no live canvas, 0 included, does nothing.
// 98 Canvas_GetSurface(canvas): the canvas's SurfaceId; 0 for a value that
//   is no live canvas.
//
// 99 Surface_Create(width, height): a zero-filled texture of the sides
//   rounded up to powers of two (1 for a side of 1 or less); its SurfaceId,
//   the OpenGL texture name, or 0 where a rounded side is above the
//   driver's largest or memory runs out. Surface_Map gives null: the host
//   fills the texture with its own OpenGL calls, on the renderer's thread
//   and in its context, and binds back the texture that was bound before.
// 100 Surface_Load(source, size, flag): a texture of an encoded image (PNG,
//   JPEG, BMP, TGA, PSD with or without alpha, Radiance HDR, and DDS: DXT1
//   to DXT5 or uncompressed, the first level), uploaded at the image's own
//   size, sides that are not powers of two as they are, rows top first, with
//   linear filters and repeat wrapping. An image above 16384 pixels a side or
//   2^26 in all, or claiming more pixels than its bytes can hold, gives 0.
//   With size 0, source is an asset name the engine's Asset_Load resolves
//   (the block goes back through Asset_Free before the call returns); else
//   it is size bytes of the caller's memory, only read. flag belongs to the
//   engine and is not read. Its SurfaceId, or 0 when nothing decodes or no
//   texture can be made.
// 101 Surface_Free(surface): deletes the texture (with or without a record
//   of Surface_Load); 0, or the texture of a canvas, does nothing.
// 102 Surface_GetWidth(surface, imageSize), 103 Surface_GetHeight: with
//   imageSize true, the image's size recorded by Surface_Load (0 for any
//   other surface); with false, the texture's size as OpenGL holds it (the
//   power of two for Surface_Create and canvases, the image's for
//   Surface_Load, OpenGL's for a texture the host made), 0 for a name that
//   is no texture at all.
class ORVO {
 public:
  ORVO_OPERATIONS(ORVO_DECLARE_OP, ORVO_DECLARE_LOG, ORVO_DECLARE_STATE_SET,
                  ORVO_DECLARE_STATE_GET)
};

#undef ORVO_DECLARE_OP
#undef ORVO_DECLARE_LOG
#undef ORVO_DECLARE_STATE_SET
#undef ORVO_DECLARE_STATE_GET
