// What each drawing operation costs the CPU, beside the bare work it must
// do: every benchmark named Floor_ does only that work (the copy of a
// primitive's bytes, one colour-swap pass over a run, the clear of a run's
// capacity, a run's OpenGL calls), the others go through the plug-in's
// interface as an application does. Run on Mesa's noop driver
// (scripts/bench.sh --draw-bench --noop) the driver's share is only its CPU;
// on llvmpipe a run's draw also rasterizes.
//
// Each iteration is one full run: 1000 quads, 1333 triangles or 2000 lines
// (or the run a Batch_Open hands out), with one frame open for the whole
// benchmark, so the flush of the run before is inside every iteration, as
// it is in a frame. "per_prim" is the CPU time per primitive (n: ns, u: us).
//
// What it does not do: judge. Figures depend on the machine and its load.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "bench_renderer.h"
#include "client_arrays.h"

namespace {

constexpr int kRunVertices = 4000;
constexpr int kQuadsPerRun = kRunVertices / PRIM_QUADS;
constexpr int kTrianglesPerRun = kRunVertices / PRIM_TRIANGLES;
constexpr int kLinesPerRun = kRunVertices / PRIM_LINES;
constexpr size_t kRunCapacityBytes = kQuadsPerRun * sizeof(Quad::vertices);  // 96000

// The primitives of one full run of each type, made before timing starts.
struct RunGeometry {
  std::vector<Quad> quads;
  std::vector<Triangle> triangles;
  std::vector<Vertex> lineEnds;  // two a line
};

RunGeometry MakeGeometry(SurfaceId surface) {
  RunGeometry g;
  for (int i = 0; i < kQuadsPerRun; ++i) g.quads.push_back(SmallQuad(i, surface, MIX_ALPHA));
  for (int i = 0; i < kTrianglesPerRun; ++i) {
    Quad quad = SmallQuad(i, surface, MIX_ALPHA);
    Triangle triangle = {};
    memcpy(triangle.vertices, quad.vertices, sizeof(triangle.vertices));
    triangle.surface = surface;
    triangle.blend = MIX_ALPHA;
    g.triangles.push_back(triangle);
  }
  for (int i = 0; i < kLinesPerRun; ++i) {
    Quad quad = SmallQuad(i, 0, 0);
    g.lineEnds.push_back(quad.vertices[0]);
    g.lineEnds.push_back(quad.vertices[2]);
  }
  return g;
}

void CountPrimitives(benchmark::State& state, int perIteration) {
  state.SetItemsProcessed(state.iterations() * perIteration);
  state.counters["per_prim"] = benchmark::Counter(
      perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A frame held open around a benchmark's loop; its end swaps once.
class OpenFrame {
 public:
  explicit OpenFrame(BenchRenderer& bench) : renderer_(*bench.renderer) {
    renderer_.Frame_Begin(0);
  }
  ~OpenFrame() { renderer_.Frame_End(); }

 private:
  ORVO& renderer_;
};

// ---- The bare work -------------------------------------------------------

// A primitive's bytes copied into a run's array, as every draw operation
// must.
template <size_t kBytes>
void Floor_Copy(benchmark::State& state) {
  const int perRun = static_cast<int>(kRunCapacityBytes / kBytes);
  std::vector<Quad> source(perRun);
  for (int i = 0; i < perRun; ++i) source[i] = SmallQuad(i, 1, MIX_ALPHA);
  std::vector<char> run(kRunCapacityBytes);
  for (auto _ : state) {
    for (int i = 0; i < perRun; ++i) memcpy(&run[i * kBytes], source[i].vertices, kBytes);
    benchmark::ClobberMemory();
  }
  CountPrimitives(state, perRun);
}
BENCHMARK(Floor_Copy<96>)->Name("Floor_Copy96/quads");
BENCHMARK(Floor_Copy<72>)->Name("Floor_Copy72/triangles");

// Two line ends made from their arguments, as Draw_Line must.
void Floor_MakeLines(benchmark::State& state) {
  const std::vector<Vertex> ends = MakeGeometry(0).lineEnds;
  std::vector<Vertex> run(kRunVertices);
  for (auto _ : state) {
    for (int i = 0; i < kLinesPerRun; ++i) {
      const Vertex& a = ends[2 * i];
      const Vertex& b = ends[2 * i + 1];
      run[2 * i] = {a.x, a.y, a.z, a.colour, 0.0f, 0.0f};
      run[2 * i + 1] = {b.x, b.y, a.z, a.colour, 0.0f, 0.0f};
    }
    benchmark::ClobberMemory();
  }
  CountPrimitives(state, kLinesPerRun);
}
BENCHMARK(Floor_MakeLines)->Name("Floor_MakeLines/lines");

// One colour-swap pass over a full run of 4000 vertices; counted per quad.
void Floor_SwapPass(benchmark::State& state) {
  std::vector<Vertex> run(kRunVertices);
  for (int i = 0; i < kRunVertices; ++i) run[i].colour = 0xFF80C040u + i;
  for (auto _ : state) {
    for (Vertex& vertex : run) vertex.colour = SwapRedBlue(vertex.colour);
    benchmark::ClobberMemory();
  }
  CountPrimitives(state, kQuadsPerRun);
}
BENCHMARK(Floor_SwapPass)->Name("Floor_SwapPass/quads");

// The clear of one run's capacity, 96000 bytes: what the zero promise of
// Batch_Open costs per run at least. Counted per run.
void Floor_Clear96000(benchmark::State& state) {
  std::vector<char> run(kRunCapacityBytes);
  for (auto _ : state) {
    memset(run.data(), 0, run.size());
    benchmark::ClobberMemory();
  }
  CountPrimitives(state, 1);
}
BENCHMARK(Floor_Clear96000)->Name("Floor_Clear96000/runs");

// The driver's share of a run of `perRun` quads (1 or 1000), in the frame's
// state; counted per quad.
void Floor_DrawRun(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const int perRun = static_cast<int>(state.range(0));
  std::vector<Vertex> run(kRunVertices);
  const std::vector<Quad> quads = MakeGeometry(bench->surfaces[0]).quads;
  for (int i = 0; i < perRun; ++i) memcpy(&run[i * PRIM_QUADS], quads[i].vertices, 96);
  OpenFrame frame(*bench);
  for (auto _ : state) DrawClientArrays(run.data(), GL_QUADS, perRun * PRIM_QUADS);
  CountPrimitives(state, perRun);
}
BENCHMARK(Floor_DrawRun)->Name("Floor_DrawRun/quads")->Arg(1)->Arg(kQuadsPerRun);

// ---- The operations ------------------------------------------------------

// Op_94 does nothing: what a call through the interface costs by itself,
// beside which the draw operations' own work shows.
void Op_Nothing(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  ORVO& renderer = *bench->renderer;
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerRun; ++i) renderer.Op_94(i);
  }
  CountPrimitives(state, kQuadsPerRun);
}
BENCHMARK(Op_Nothing)->Name("Op_94_does_nothing/calls");

void Op_DrawQuad(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const std::vector<Quad> quads = MakeGeometry(bench->surfaces[0]).quads;
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    for (const Quad& quad : quads) renderer.Draw_Quad(&quad);
  }
  CountPrimitives(state, kQuadsPerRun);
}
BENCHMARK(Op_DrawQuad)->Name("Op_Draw_Quad/quads");

// Quads alternating between two textures: a run, a bind and a live-texture
// look-up per quad.
void Op_DrawQuadAlternating(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  std::vector<Quad> quads = MakeGeometry(bench->surfaces[0]).quads;
  for (size_t i = 1; i < quads.size(); i += 2) quads[i].surface = bench->surfaces[1];
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    for (const Quad& quad : quads) renderer.Draw_Quad(&quad);
  }
  CountPrimitives(state, kQuadsPerRun);
}
BENCHMARK(Op_DrawQuadAlternating)->Name("Op_Draw_Quad_two_textures/quads");

void Op_DrawTriangle(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const std::vector<Triangle> triangles = MakeGeometry(bench->surfaces[0]).triangles;
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    for (const Triangle& triangle : triangles) renderer.Draw_Triangle(&triangle);
  }
  CountPrimitives(state, kTrianglesPerRun);
}
BENCHMARK(Op_DrawTriangle)->Name("Op_Draw_Triangle/triangles");

void Op_DrawLine(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const std::vector<Vertex> ends = MakeGeometry(0).lineEnds;
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    for (int i = 0; i < kLinesPerRun; ++i) {
      const Vertex& a = ends[2 * i];
      const Vertex& b = ends[2 * i + 1];
      renderer.Draw_Line(a.x, a.y, b.x, b.y, a.colour, a.z);
    }
  }
  CountPrimitives(state, kLinesPerRun);
}
BENCHMARK(Op_DrawLine)->Name("Op_Draw_Line/lines");

// Batch_Open, the application's writes of `perRun` quads (1 or 1000),
// Batch_Close; the next Batch_Open flushes the run. Counted per quad.
void Op_BatchOpenClose(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const int perRun = static_cast<int>(state.range(0));
  const std::vector<Quad> quads = MakeGeometry(bench->surfaces[0]).quads;
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    int32_t capacity = 0;
    Vertex* run = renderer.Batch_Open(PRIM_QUADS, bench->surfaces[0], MIX_ALPHA, &capacity);
    for (int i = 0; i < perRun; ++i) memcpy(run + i * PRIM_QUADS, quads[i].vertices, 96);
    renderer.Batch_Close(perRun);
  }
  CountPrimitives(state, perRun);
}
BENCHMARK(Op_BatchOpenClose)->Name("Op_Batch_Open_Close/quads")->Arg(1)->Arg(kQuadsPerRun);

// A flush with nothing queued (View_SetTransform with a vertical scale of
// 0, which adds one glLoadIdentity): what every Batch_Open, View_SetClip and
// View_SetTransform pays besides drawing. Counted per flush.
void Op_FlushEmpty(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) renderer.View_SetTransform(0, 0, 0, 0, 0, 1, 0);
  CountPrimitives(state, 1);
}
BENCHMARK(Op_FlushEmpty)->Name("Op_flush_empty/flushes");

// A flush of a full run of quads written through Batch_Open, beside
// Floor_SwapPass + Floor_DrawRun/1000: the swap, the run's calls and what
// the flush does after drawing. Counted per quad.
void Op_FlushFullRun(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) return state.SkipWithError("no display or plug-in");
  const std::vector<Quad> quads = MakeGeometry(bench->surfaces[0]).quads;
  ORVO& renderer = *bench->renderer;
  OpenFrame frame(*bench);
  for (auto _ : state) {
    state.PauseTiming();
    int32_t capacity = 0;
    Vertex* run = renderer.Batch_Open(PRIM_QUADS, bench->surfaces[0], MIX_ALPHA, &capacity);
    for (int i = 0; i < kQuadsPerRun; ++i) memcpy(run + i * PRIM_QUADS, quads[i].vertices, 96);
    renderer.Batch_Close(kQuadsPerRun);
    state.ResumeTiming();
    renderer.View_SetTransform(0, 0, 0, 0, 0, 1, 0);
  }
  CountPrimitives(state, kQuadsPerRun);
}
BENCHMARK(Op_FlushFullRun)->Name("Op_flush_full_run/quads");

}  // namespace
