// What Surface_Load costs: an uncompressed TGA handed over in memory,
// decoded, uploaded and recorded, then freed again, per iteration. The
// sides are a small sprite, a power of two and a picture whose power of
// two is much larger than itself (1000 x 600 gives a 1024 x 1024 texture),
// where an upload of a zero-filled power-of-two image before the image's
// own would cost most. "per_pixel" is the CPU time per image pixel.
//
// What it does not do: judge. Figures depend on the machine, its load and
// the driver (scripts/bench.sh --draw-bench --noop for the CPU alone).
#include <benchmark/benchmark.h>

#include "bench_renderer.h"
#include "tga_image.h"

namespace {

void Op_SurfaceLoad(benchmark::State& state) {
  BenchRenderer* bench = SharedBenchRenderer();
  if (!bench) {
    state.SkipWithError("no display or no plug-in");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const TgaImage image = MakeTgaImage(width, height);
  const auto size = static_cast<uint32_t>(image.encoded.size());
  for (auto _ : state) {
    SurfaceId surface = bench->renderer->Surface_Load(image.encoded.data(), size, false);
    if (surface == 0) {
      state.SkipWithError("Surface_Load gave 0");
      return;
    }
    bench->renderer->Surface_Free(surface);
  }
  const double pixels = static_cast<double>(width) * height;
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Op_SurfaceLoad)
    ->Name("Op_Surface_Load/images")
    ->Args({32, 32})
    ->Args({512, 512})
    ->Args({1000, 600})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
