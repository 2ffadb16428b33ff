// End-to-end cost of drawing through the plug-in: the native plug-in file
// loaded by path, a real window, Mesa's rasterizer. Each iteration is one
// frame of `n` small primitives; items per second are primitives per second.
//
//   scripts/bench.sh [benchmark flags]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "host_window.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "scene_screen.h"

namespace {

// One renderer on one window for the whole run: set-up is made once per
// object and a window's pixel format is set once.
struct Bench {
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<PluginLibrary> plugin;
  RecordingHost host;
  ORVO* renderer = nullptr;
  SurfaceId surfaces[2] = {};
};

Bench* Setup() {
  static Bench* bench = [] {
    auto* b = new Bench;
    b->window = HostWindow::Open("orvo bench", kScreenWidth, kScreenHeight);
    std::string error;
    b->plugin = PluginLibrary::Load(ORVO_PLUGIN_PATH, &error);
    if (!b->window || !b->plugin) return static_cast<Bench*>(nullptr);
    b->host.window = b->window->Handle();
    b->renderer = b->plugin->Initialize(&b->host);
    if (!b->renderer->Core_Setup()) return static_cast<Bench*>(nullptr);
    b->surfaces[0] = b->renderer->Surface_Create(16, 16);
    b->surfaces[1] = b->renderer->Surface_Create(16, 16);
    return b;
  }();
  return bench;
}

Quad SmallQuad(int i, SurfaceId surface, int32_t blend) {
  float x = static_cast<float>((i * 7) % (kScreenWidth - 8));
  float y = static_cast<float>((i * 13) % (kScreenHeight - 8));
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (int v = 0; v < 4; ++v) {
    quad.vertices[v] = {x + corners[v][0], y + corners[v][1], 0.5f, 0xFF80C040u,
                        corners[v][0] / 8, corners[v][1] / 8};
  }
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}

// Frames of n primitives, each drawn by draw(renderer, i).
template <typename Draw>
void DrawFrames(benchmark::State& state, Draw draw) {
  Bench* bench = Setup();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bench->renderer->Frame_Begin(0);
    for (int i = 0; i < n; ++i) draw(*bench, i);
    bench->renderer->Frame_End();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Quads sharing one texture and mode: one draw call per 1000.
void QuadsSameState(benchmark::State& state) {
  DrawFrames(state, [](Bench& bench, int i) {
    Quad quad = SmallQuad(i, bench.surfaces[0], MIX_ALPHA);
    bench.renderer->Draw_Quad(&quad);
  });
}
BENCHMARK(QuadsSameState)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Quads alternating between two textures: every quad is a run of its own.
void QuadsAlternatingSurfaces(benchmark::State& state) {
  DrawFrames(state, [](Bench& bench, int i) {
    Quad quad = SmallQuad(i, bench.surfaces[i % 2], MIX_ALPHA);
    bench.renderer->Draw_Quad(&quad);
  });
}
BENCHMARK(QuadsAlternatingSurfaces)->Arg(1000)->Unit(benchmark::kMillisecond);

void Lines(benchmark::State& state) {
  DrawFrames(state, [](Bench& bench, int i) {
    float x = static_cast<float>(i % kScreenWidth);
    bench.renderer->Draw_Line(x, 0, x, kScreenHeight, 0xFFFFFFFFu, 0);
  });
}
BENCHMARK(Lines)->Arg(10000)->Unit(benchmark::kMillisecond);

// The application filling the vertex buffer itself: no copy per primitive.
void BatchOpenQuads(benchmark::State& state) {
  Bench* bench = Setup();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const int runs = static_cast<int>(state.range(0));
  int64_t quads = 0;
  for (auto _ : state) {
    bench->renderer->Frame_Begin(0);
    for (int r = 0; r < runs; ++r) {
      int32_t capacity = 0;
      Vertex* vertices =
          bench->renderer->Batch_Open(PRIM_QUADS, bench->surfaces[0], MIX_ALPHA, &capacity);
      for (int i = 0; i < capacity; ++i) {
        Quad quad = SmallQuad(i, 0, 0);
        for (int v = 0; v < 4; ++v) vertices[i * 4 + v] = quad.vertices[v];
      }
      bench->renderer->Batch_Close(capacity);
      quads += capacity;
    }
    bench->renderer->Frame_End();
  }
  state.SetItemsProcessed(quads);
}
BENCHMARK(BatchOpenQuads)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
