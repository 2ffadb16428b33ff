/*
 * Builds the benchmarks' shared renderer step by step, each step needing the one before, and
 * computes the quads they draw.
 */
#include "bench_renderer.h"

#include <stdlib.h>

#include <string>

BenchRenderer* SharedBenchRenderer() {
  // The initializer runs on the first call only, so a failed set-up is kept too: later calls
  // return the same null without trying again.
  static BenchRenderer* bench = [] {
    auto* b = new BenchRenderer;
    b->window = HostWindow::Open("orvo bench", kScreenWidth, kScreenHeight);
    std::string error;
    const char* path = getenv("ORVO_BENCH_PLUGIN");
    b->plugin = PluginLibrary::Load(path ? path : ORVO_PLUGIN_PATH, &error);
    if (!b->window || !b->plugin) return static_cast<BenchRenderer*>(nullptr);
    // Set before Initialize, which receives the host's address.
    b->host.window = b->window->Handle();
    b->renderer = b->plugin->Initialize(&b->host);
    if (!b->renderer->Core_Setup()) return static_cast<BenchRenderer*>(nullptr);
    b->surfaces[0] = b->renderer->Surface_Create(16, 16);
    b->surfaces[1] = b->renderer->Surface_Create(16, 16);
    return b;
  }();
  return bench;
}

Quad SmallQuad(int i, SurfaceId surface, int32_t blend) {
  // The remainder keeps the whole quad on the screen for i >= 0: x is at most kScreenWidth - 9, so
  // the right edge is at most kScreenWidth - 1.
  float x = static_cast<float>((i * 7) % (kScreenWidth - 8));
  float y = static_cast<float>((i * 13) % (kScreenHeight - 8));
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (int v = 0; v < 4; ++v) {
    // Dividing by the side turns pixel offsets into texture coordinates: corner (8, 0) gets (1,
    // 0).
    quad.vertices[v] = {x + corners[v][0], y + corners[v][1], 0.5f, 0xFF80C040u,
                        corners[v][0] / 8, corners[v][1] / 8};
  }
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}
