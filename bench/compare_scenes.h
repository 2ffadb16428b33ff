// The scenes the comparison draws, each both through the plug-in and with
// plain OpenGL 1.1: what is drawn, and the geometry, made once per scene so
// that both sides draw the very same vertices.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <orvo/orvo.h>

#include "scene_screen.h"

// The largest run the plug-in draws with one glDrawArrays, per primitive type.
constexpr int kQuadsPerRun = 1000;
constexpr int kTrianglesPerRun = 1333;
constexpr int kLinesPerRun = 2000;

// How the application hands the primitives over.
enum class Feed {
  kDrawQuad,      // one Draw_Quad per sprite
  kDrawTriangle,  // one Draw_Triangle per sprite: its first three corners
  kBatchOpen,     // the application writes runs into Batch_Open's buffer
  kDrawLine,      // one Draw_Line per line
  kNothing,       // an empty frame: Frame_Begin, Frame_Clear, Frame_End
};

struct Scene {
  std::string name;
  Feed feed;
  int count;         // sprites or lines
  int size;          // pixels a side
  int textures;      // 1, or 2 alternating every sprite
  int batchRun = 0;  // quads per Batch_Open run
};

// Every scene, in the order they are measured.
std::vector<Scene> AllScenes();

// The primitives of a scene on the screen. Quad textures are indices 0 and 1
// into each side's own pair of textures; lines are two vertices each.
struct SceneGeometry {
  std::vector<Quad> quads;
  std::vector<int> textureOfQuad;
  std::vector<Vertex> lineVertices;
};

SceneGeometry BuildGeometry(const Scene& scene);

// The blend mode of every sprite: alpha blending with the depth test and
// depth writes on. Lines take the plug-in's default mode.
constexpr int32_t kSpriteBlend = MIX_ALPHA | MIX_DEPTH;
