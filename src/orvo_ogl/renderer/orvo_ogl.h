// ORVO_OGL: the OpenGL renderer. It answers the drawing operations of the
// engine interface with the OpenGL 1.1 fixed-function pipeline on the host's
// window and inherits the forwarding of everything else to the host.
//
// What it does not do: it never creates a window, never releases the OpenGL
// context or the device context, never throws (its blocks are the C
// runtime's, whose failures are values: an engine built by another
// compiler could not catch an exception of this one), and only its debug
// builds ask OpenGL for errors, to report them (report.h). All of its
// operations run on the thread on which Core_Setup made the context current.
#pragma once

#include "../frame/orvo_plugin.h"
#include "../platform/win_api.h"
#include <assert.h>

#include "report.h"
#include "texture_records.h"
#include "vertex_block.h"

// Opens every operation the renderer answers, as a declaration: the debug
// builds name the operation, by the compiler's name for it, for the reports
// of the helpers it runs, and the builds with assertions check that the
// vertex block agrees with the phase. The release builds have neither.
#define ORVO_ENTRY()    \
  ORVO_OPERATION(__func__); \
  assert(BlockAgreesWithPhase())

// The blend mode every frame starts from and every line is drawn with.
constexpr int32_t DEFAULT_BLEND_MODE = MIX_ALPHA;

// One surface made by Surface_Load, with the size of its image.
struct SurfaceRecord {
  SurfaceId surface;  // never 0 in a record
  int32_t width;
  int32_t height;
  SurfaceRecord* next;  // older record, or null
};

// One canvas; its CanvasId is the record's address.
struct CanvasRecord {
  int32_t width;   // the power-of-two width of its texture
  int32_t height;  // the power-of-two height of its texture
  SurfaceId surface;
  uint32_t reserved;
  CanvasRecord* next;  // older record, or null
};

class ORVO_OGL final : public ORVO_Plugin {
 public:
  explicit ORVO_OGL(ORVO* host);
  ORVO_OGL(const ORVO_OGL&) = delete;
  ORVO_OGL& operator=(const ORVO_OGL&) = delete;

  // Lifetime
  void Core_Release() override;

  // Device set-up
  bool Core_Setup() override;

  // Frames
  bool Frame_Begin(CanvasId canvas) override;
  void Frame_End() override;
  void Frame_Clear(uint32_t colour) override;

  // Drawing
  void Draw_Line(float x1, float y1, float x2, float y2, uint32_t colour, float z) override;
  void Draw_Triangle(const Triangle* triangle) override;
  void Draw_Quad(const Quad* quad) override;
  Vertex* Batch_Open(int32_t primType, SurfaceId surface, int32_t blend,
                     int32_t* capacity) override;
  void Batch_Close(int32_t count) override;

  // View
  void View_SetClip(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void View_SetTransform(float x, float y, float unusedA, float unusedB, float angle,
                         float scaleX, float scaleY) override;
  void Op_94(OrvoWord a) override;
  void Op_95(OrvoWord a) override;

  // Canvases
  CanvasId Canvas_Create(int32_t width, int32_t height, bool flag) override;
  void Canvas_Free(CanvasId canvas) override;
  SurfaceId Canvas_GetSurface(CanvasId canvas) override;

  // Surfaces
  SurfaceId Surface_Create(int32_t width, int32_t height) override;
  SurfaceId Surface_Load(const void* source, uint32_t size, bool flag) override;
  void Surface_Free(SurfaceId surface) override;
  int32_t Surface_GetWidth(SurfaceId surface, bool imageSize) override;
  int32_t Surface_GetHeight(SurfaceId surface, bool imageSize) override;
  void* Surface_Map(SurfaceId surface, bool flag, int32_t x, int32_t y, int32_t width,
                    int32_t height) override;
  void Surface_Unmap(SurfaceId surface) override;

  // The renderer's own operation, in the slot after the interface's 108.
  virtual OrvoWord Op_108(OrvoWord a);

  HDC hdc = nullptr;
  HGLRC hglrc = nullptr;
  CanvasRecord* canvasList = nullptr;
  SurfaceRecord* surfaceList = nullptr;
  // The vertex buffer with the queued run, the open Batch_Open run and the
  // block kept between frames.
  VertexBlock block;
  int32_t primType = 0;
  int32_t blendMode = 0;
  SurfaceId boundSurface = 0;

 private:
  bool SetupDevice();
  bool ResetBatchState();

  // Batching
  void StartRun(int32_t type, SurfaceId surface, int32_t blend);
  template <int32_t kType>
  Vertex* AppendPrimitive(SurfaceId surface, int32_t blend);
  void FlushBatch();
  void FlushBatchForNextFrame();
  void DrawQueuedRun();
  void ApplyBlendMode(int32_t mode);
  void BindSurface(SurfaceId surface);
  void ForgetSurface(SurfaceId surface);
  void DeleteTexture(SurfaceId surface);

  // Frames
  void PopFrameState();

  // Surfaces
  SurfaceId MakeEmptyTexture(int32_t width, int32_t height, TextureMaker maker);
  SurfaceId MakeTexture(int32_t width, int32_t height, const void* pixels, TextureMaker maker);
  void RecordTexture(SurfaceId surface, TextureMaker maker);
  void ForgetRecordsOf(SurfaceId surface);
  int32_t ImageSize(SurfaceId surface, bool imageSize, bool width);
  bool IsLiveTexture(SurfaceId surface) const;
  bool IsTexture(SurfaceId surface) const;
  bool FitsTextureSide(int32_t side) const;
  // The surface a primitive is drawn with: the bound one needs no look-up,
  // it is a texture or 0; any other is looked up (surfaces.cpp).
  SurfaceId DrawableSurface(SurfaceId surface) {
    return surface == boundSurface ? surface : LookedUpSurface(surface);
  }
  SurfaceId LookedUpSurface(SurfaceId surface);
  bool OwnedByCanvas(SurfaceId surface) const;

  // Where the renderer is in its life, written where it moves on: by the
  // first Core_Setup that succeeds, by Frame_Begin and by Frame_End.
  // - NotSetUp: there is no context to call OpenGL in. Every operation the
  //   renderer answers gives its empty answer (false, 0, null, nothing)
  //   without a call to OpenGL, the platform or the host's assets.
  // - BeforeFirstFrame: set up; drawing queues into set-up's block, and a
  //   run ends and is drawn as in a frame, outside any frame.
  // - InFrame: the frame's level of the three stacks is pushed, so
  //   Frame_End has something to pop and Frame_Begin must not push a
  //   second level; drawing queues.
  // - BetweenFrames: after Frame_End; drawing does nothing, and the block
  //   waits for the next Frame_Begin.
  // Once set up, Core_Setup does nothing again.
  enum class Phase : uint8_t { NotSetUp, BeforeFirstFrame, InFrame, BetweenFrames };
  Phase phase = Phase::NotSetUp;

  bool DrawingQueues() const {
    return phase == Phase::BeforeFirstFrame || phase == Phase::InFrame;
  }
  // What the block must be in each phase: in hand where drawing queues,
  // kept between frames, none before set-up; asserted at the entry of
  // every operation in the builds with assertions.
  bool BlockAgreesWithPhase() const {
    switch (phase) {
      case Phase::NotSetUp: return !block.InHand() && !block.keptVertexBuffer();
      case Phase::BeforeFirstFrame:
      case Phase::InFrame: return block.InHand() && !block.keptVertexBuffer();
      case Phase::BetweenFrames:
        return !block.InHand() && block.keptVertexBuffer() && block.primCount() == 0 &&
               !block.RunOpen() && !block.RunClosable();
    }
    return false;
  }

  // The largest texture side the driver takes; larger ones are refused
  // before any pixels are allocated.
  int32_t maxTextureSide = 0;
  // Every texture the renderer made and has not deleted, and what made it.
  // A name from anywhere else is bound only when OpenGL holds it as a
  // texture: OpenGL 1.1 would make a new texture of any other.
  TextureRecords textures;
};

// Converts a colour from 0xAARRGGBB to the byte order R, G, B, A that
// glColorPointer with GL_UNSIGNED_BYTE reads from a little-endian word.
inline uint32_t SwapRedBlue(uint32_t colour) {
  return (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
}

// The smallest power of two at least n; 1 for every n up to 1. Defined for
// n up to 2^30; larger sides are refused before they get here.
int32_t NextPowerOfTwo(int32_t n);
