// End-to-end cost of drawing through the plug-in: the native plug-in file
// loaded by path, a real window, Mesa's rasterizer. Each iteration is one
// frame of `n` small primitives; items per second are primitives per second.
//
//   scripts/bench.sh --draw-bench [benchmark flags]
#include <benchmark/benchmark.h>

#include "bench_renderer.h"

namespace {

// Frames of n primitives, each drawn by draw(renderer, i).
template <typename Draw>
void DrawFrames(benchmark::State& state, Draw draw) {
  BenchRenderer* bench = SharedBenchRenderer();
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
  DrawFrames(state, [](BenchRenderer& bench, int i) {
    Quad quad = SmallQuad(i, bench.surfaces[0], MIX_ALPHA);
    bench.renderer->Draw_Quad(&quad);
  });
}
BENCHMARK(QuadsSameState)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Quads alternating between two textures: every quad is a run of its own.
void QuadsAlternatingSurfaces(benchmark::State& state) {
  DrawFrames(state, [](BenchRenderer& bench, int i) {
    Quad quad = SmallQuad(i, bench.surfaces[i % 2], MIX_ALPHA);
    bench.renderer->Draw_Quad(&quad);
  });
}
BENCHMARK(QuadsAlternatingSurfaces)->Arg(1000)->Unit(benchmark::kMillisecond);

void Lines(benchmark::State& state) {
  DrawFrames(state, [](BenchRenderer& bench, int i) {
    float x = static_cast<float>(i % kScreenWidth);
    bench.renderer->Draw_Line(x, 0, x, kScreenHeight, 0xFFFFFFFFu, 0);
  });
}
BENCHMARK(Lines)->Arg(10000)->Unit(benchmark::kMillisecond);

// The application filling the vertex buffer itself: no copy per primitive.
void BatchOpenQuads(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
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
