#include "compare_scenes.h"

namespace {

const int kSpriteCounts[] = {1000, 10000, 100000};
const int kSpriteSizes[] = {1, 32};
constexpr int kTriangleSize = 32;
constexpr int kLineCount = 10000;
constexpr int kLineLength = 32;

std::string SpriteName(const char* kind, int count, int size, int textures) {
  return std::string(kind) + "-" + std::to_string(count) + "-" + std::to_string(size) + "px-" +
         std::to_string(textures) + "tex";
}

// Spread over the screen by two coprime steps, so sprites overlap only as
// much as their count forces them to.
void PlaceOnScreen(int i, int size, float* x, float* y) {
  *x = static_cast<float>((i * 37) % (kScreenWidth - size));
  *y = static_cast<float>((i * 53 + i / (kScreenWidth - size)) % (kScreenHeight - size));
}

// A few opaque-ish colours in the interface's 0xAARRGGBB order, so that a
// red and blue swap that goes wrong shows in a picture.
uint32_t SpriteColour(int i) {
  const uint32_t colours[] = {0xFFFF4020u, 0xE020C0FFu, 0xFF80FF40u, 0xC0FFFFFFu};
  return colours[i % 4];
}

Quad SpriteQuad(int i, int size) {
  float x, y;
  PlaceOnScreen(i, size, &x, &y);
  const float s = static_cast<float>(size);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Quad quad = {};
  for (int v = 0; v < 4; ++v) {
    quad.vertices[v] = {x + corners[v][0] * s, y + corners[v][1] * s, 0.5f,
                        SpriteColour(i),       corners[v][0],         corners[v][1]};
  }
  quad.blend = kSpriteBlend;
  return quad;
}

}  // namespace

std::vector<Scene> AllScenes() {
  std::vector<Scene> scenes;
  for (int count : kSpriteCounts) {
    for (int size : kSpriteSizes) {
      scenes.push_back({SpriteName("quads", count, size, 1), Feed::kDrawQuad, count, size, 1});
      scenes.push_back({SpriteName("quads", count, size, 2), Feed::kDrawQuad, count, size, 2});
      // The same quads through Batch_Open: full runs of one texture, and one
      // quad a run, which is what Draw_Quad makes of alternating textures.
      scenes.push_back({SpriteName("batch1000", count, size, 1), Feed::kBatchOpen, count, size, 1,
                        kQuadsPerRun});
      scenes.push_back({SpriteName("batch1", count, size, 2), Feed::kBatchOpen, count, size, 2, 1});
    }
  }
  for (int count : kSpriteCounts) {
    scenes.push_back({SpriteName("triangles", count, kTriangleSize, 1), Feed::kDrawTriangle, count,
                      kTriangleSize, 1});
  }
  scenes.push_back({"lines-10000", Feed::kDrawLine, kLineCount, kLineLength, 0});
  scenes.push_back({"empty", Feed::kNothing, 0, 0, 0});
  return scenes;
}

SceneGeometry BuildGeometry(const Scene& scene) {
  SceneGeometry geometry;
  if (scene.feed == Feed::kDrawLine) {
    for (int i = 0; i < scene.count; ++i) {
      float x, y;
      PlaceOnScreen(i, scene.size, &x, &y);
      const float d = static_cast<float>(scene.size);
      geometry.lineVertices.push_back({x, y, 0.0f, SpriteColour(i), 0.0f, 0.0f});
      geometry.lineVertices.push_back({x + d, y + d, 0.0f, SpriteColour(i), 0.0f, 0.0f});
    }
    return geometry;
  }
  for (int i = 0; i < scene.count; ++i) {
    geometry.quads.push_back(SpriteQuad(i, scene.size));
    geometry.textureOfQuad.push_back(scene.textures == 2 ? i % 2 : 0);
  }
  return geometry;
}
