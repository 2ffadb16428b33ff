// The two sides of the comparison, each drawing whole frames of a scene on
// the same window and OpenGL context: the plug-in through its interface, as
// an application does, and a plain OpenGL 1.1 loop that does the same work
// with nothing around it.
#pragma once

#include <vector>

#include <orvo/orvo.h>

#include "compare_scenes.h"

// Both sides' textures: the same size and texels, linear filtering, the
// default wrapping.
constexpr int kTextureSide = 32;

class PluginFrames {
 public:
  // Makes the plug-in's two textures; the renderer must be set up.
  explicit PluginFrames(ORVO& renderer);

  // The scene's primitives, with the plug-in's textures in the quads.
  void Load(const Scene& scene, const SceneGeometry& geometry);
  // Frame_Begin, Frame_Clear, the primitives, Frame_End (which swaps).
  void DrawFrame();

 private:
  void FeedBatchRuns();

  ORVO& renderer_;
  SurfaceId textures_[2] = {};
  const Scene* scene_ = nullptr;
  const SceneGeometry* geometry_ = nullptr;
  std::vector<Quad> quads_;
  std::vector<Triangle> triangles_;  // the first three corners of each quad
};

// What the plug-in does for the same pictures, and only that, in plain
// OpenGL 1.1 calls: see frame_sides.cpp for how each step matches.
class PlainGlFrames {
 public:
  // Makes the loop's own two textures in the current context.
  PlainGlFrames();

  void Load(const Scene& scene, const SceneGeometry& geometry);
  // Sets the loop's state before a block of its frames, and gives the
  // texture binding back to the plug-in after it, whose record of the bound
  // texture must stay true. Neither is part of a frame.
  void Enter();
  void Leave();
  // Clear, the runs, swap.
  void DrawFrame();

 private:
  // Runs of the sprites' first kCorners corners (4 for quads, 3 for
  // triangles), at most perRun sprites a run; the corners are a constant,
  // so each sprite's copy is a few moves, as an application's would be.
  template <int kCorners>
  void DrawSpriteRuns(unsigned mode, int perRun);
  void DrawLineRuns();
  // Draws the first vertexCount vertices of the run array.
  void DrawRun(unsigned mode, int vertexCount);

  unsigned textures_[2] = {};
  unsigned boundTexture_ = 0;
  int pluginTexture_ = 0;
  const Scene* scene_ = nullptr;
  const SceneGeometry* geometry_ = nullptr;
  std::vector<Vertex> vertices_;  // the run being drawn, as the plug-in's buffer
};

// The floor under any way of drawing a scene's quads: a bare loop that only
// copies each quad's 96 bytes into a run's array, a run of 1000 after
// another, with no call per quad, no colour swap and no OpenGL.
class BareCopyFrames {
 public:
  BareCopyFrames();
  void Load(const SceneGeometry& geometry) { geometry_ = &geometry; }
  // Copies every quad of the scene once.
  void CopyQuads();

 private:
  const SceneGeometry* geometry_ = nullptr;
  std::vector<Vertex> run_;
};

// Fills a texture of kTextureSide a side with the texels both sides use,
// keeping the current binding.
void FillTexture(unsigned texture);
