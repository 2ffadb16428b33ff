// Draws every scene through the plug-in and with the plain OpenGL 1.1 loop
// that does the same work (frame_sides.cpp), on one window in one run, and
// prints for each the medians of whole frames (the swap included) and their
// ratio: how far the plug-in is from the fastest way to draw the same
// pictures, apart from what the driver costs. Scenes of quads also get the
// floor: a bare loop copying their bytes, timed in the same rounds.
//
//   plain_gl_compare [--plugin FILE] [--rounds N] [--frames N | --round-ms MS]
//                    [--warmup N] [--scene TEXT]... [--csv FILE] [--json FILE]
//                    [--check] [--list]
//
// Each scene: warm-up frames on both sides, then rounds that take turns,
// plug-in frames then plain frames, the first side changing every round, so
// that whatever else the machine does falls on both.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "compare_scenes.h"
#include "frame_sides.h"
#include "hosted_renderer.h"
#include "plain_gl.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kMinFramesPerRound = 1;
// GL_RENDERER of Mesa's noop driver (GALLIUM_NOOP=1), which draws nothing.
const char kNoopRenderer[] = "NOOP";
constexpr int kMaxFramesPerRound = 2000;  // when the round's time sets them
// Far beyond any useful run; the bounds only keep the counts meaningful.
constexpr int kMaxFramesGiven = 1000000;
constexpr int kMaxRounds = 1000000;
constexpr int kMaxWarmupFrames = 1000000;
constexpr double kMinRoundMs = 0.001;
constexpr double kMaxRoundMs = 1e9;

struct Options {
  std::string plugin;
  int rounds = 12;
  int framesPerRound = 0;  // 0: from the warm-up and roundMs
  double roundMs = 100;
  int warmup = 5;
  std::vector<std::string> sceneFilters;
  std::string csv;
  std::string json;
  bool check = false;  // compare the two sides' pictures instead of timing them
  bool list = false;
  bool help = false;
};

struct Result {
  const Scene* scene;
  double pluginMs;  // median frame
  double plainMs;
  double lowRatio;  // lowest and highest ratio of one round's medians
  double highRatio;
  int pluginFrames;
  int plainFrames;
  double drawQuadMs = 0;  // one-quad Batch_Open runs: the same quads by Draw_Quad
  double copyMs = 0;      // scenes of quads: the bare copy of their bytes, the floor
};

const char kUsage[] =
    "usage: plain_gl_compare [options]\n"
    "  --plugin FILE   the plug-in file to load\n"
    "  --rounds N      rounds per scene, each side's frames once a round (12)\n"
    "  --frames N      frames per side and round (default: from the warm-up, see --round-ms)\n"
    "  --round-ms MS   time per side and round that sets the frames (100)\n"
    "  --warmup N      frames per side before measuring (5)\n"
    "  --scene TEXT    only scenes whose name contains TEXT; may be repeated\n"
    "  --csv FILE      also write the table as CSV\n"
    "  --json FILE     also write the table as JSON\n"
    "  --list          print the scene names and stop\n"
    "  --check         draw one frame of each scene on both sides and compare the pictures\n"
    "  --help          this text\n";

double NowMs() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// False with the reason for an option it does not know or a value it refuses.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  return ReadCommandLine(
      argc, argv,
      {
          TextOption("--plugin", &options->plugin),
          CountOption("--rounds", 1, kMaxRounds, &options->rounds),
          CountOption("--frames", kMinFramesPerRound, kMaxFramesGiven, &options->framesPerRound),
          NumberOption("--round-ms", kMinRoundMs, kMaxRoundMs, &options->roundMs),
          CountOption("--warmup", 1, kMaxWarmupFrames, &options->warmup),
          RepeatedTextOption("--scene", &options->sceneFilters),
          TextOption("--csv", &options->csv),
          TextOption("--json", &options->json),
          SwitchOption("--list", &options->list),
          SwitchOption("--check", &options->check),
          SwitchOption("--help", &options->help),
      },
      error);
}

bool HasQuads(const Scene& scene) {
  return scene.feed == Feed::kDrawQuad || scene.feed == Feed::kBatchOpen;
}

bool Selected(const Scene& scene, const Options& options) {
  if (options.sceneFilters.empty()) return true;
  for (const std::string& filter : options.sceneFilters) {
    if (scene.name.find(filter) != std::string::npos) return true;
  }
  return false;
}

// Draws `frames` frames and appends the time of each.
template <typename DrawFrame>
void TimeFrames(int frames, DrawFrame drawFrame, std::vector<double>* times) {
  for (int i = 0; i < frames; ++i) {
    double start = NowMs();
    drawFrame();
    times->push_back(NowMs() - start);
  }
}

class Comparison {
 public:
  Comparison(ORVO& renderer, const Options& options) : options_(options), plugin_(renderer) {}

  Result Measure(const Scene& scene) {
    SceneGeometry geometry = BuildGeometry(scene);
    plugin_.Load(scene, geometry);
    plain_.Load(scene, geometry);
    bare_.Load(geometry);

    std::vector<double> warmup;
    RunPlugin(options_.warmup, &warmup);
    RunPlain(options_.warmup, &warmup);
    const int frames = FramesPerRound(Median(warmup));

    std::vector<double> pluginTimes, plainTimes, copyTimes;
    Result result = {&scene, 0, 0, 1e9, 0, 0, 0};
    for (int round = 0; round < options_.rounds; ++round) {
      std::vector<double> pluginRound, plainRound;
      if (round % 2 == 0) RunPlugin(frames, &pluginRound);
      RunPlain(frames, &plainRound);
      if (round % 2 == 1) RunPlugin(frames, &pluginRound);
      double ratio = Median(pluginRound) / Median(plainRound);
      result.lowRatio = std::min(result.lowRatio, ratio);
      result.highRatio = std::max(result.highRatio, ratio);
      pluginTimes.insert(pluginTimes.end(), pluginRound.begin(), pluginRound.end());
      plainTimes.insert(plainTimes.end(), plainRound.begin(), plainRound.end());
      if (HasQuads(scene)) TimeFrames(frames, [&] { bare_.CopyQuads(); }, &copyTimes);
    }
    result.copyMs = Median(copyTimes);
    result.pluginMs = Median(pluginTimes);
    result.plainMs = Median(plainTimes);
    result.pluginFrames = static_cast<int>(pluginTimes.size());
    result.plainFrames = static_cast<int>(plainTimes.size());
    return result;
  }

  // The number of pixels in which one plain frame of the scene differs from
  // one plug-in frame: 0 when the plain loop draws the same picture, as a
  // fair comparison needs. Frame_End swaps before anything can be read, so
  // both are read from the back buffer after the swap, which Mesa's
  // software rasterizer leaves as it was drawn.
  size_t PixelsThatDiffer(const Scene& scene) {
    SceneGeometry geometry = BuildGeometry(scene);
    plugin_.Load(scene, geometry);
    plain_.Load(scene, geometry);
    plugin_.DrawFrame();
    std::vector<uint32_t> pluginPicture = BackBuffer();
    plain_.Enter();
    plain_.DrawFrame();
    plain_.Leave();
    std::vector<uint32_t> plainPicture = BackBuffer();
    size_t differing = 0;
    for (size_t i = 0; i < pluginPicture.size(); ++i) {
      differing += pluginPicture[i] != plainPicture[i];
    }
    return differing;
  }

 private:
  void RunPlugin(int frames, std::vector<double>* times) {
    TimeFrames(
        frames, [&] { plugin_.DrawFrame(); }, times);
  }

  void RunPlain(int frames, std::vector<double>* times) {
    plain_.Enter();
    TimeFrames(
        frames, [&] { plain_.DrawFrame(); }, times);
    plain_.Leave();
  }

  static std::vector<uint32_t> BackBuffer() {
    std::vector<uint32_t> pixels(kScreenWidth * kScreenHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  int FramesPerRound(double frameMs) const {
    if (options_.framesPerRound > 0) return options_.framesPerRound;
    double frames = options_.roundMs / std::max(frameMs, 1e-3);
    return static_cast<int>(
        std::clamp(frames, double{kMinFramesPerRound}, double{kMaxFramesPerRound}));
  }

  const Options& options_;
  PluginFrames plugin_;
  PlainGlFrames plain_;
  BareCopyFrames bare_;
};

// One-quad Batch_Open runs beside the same quads drawn by Draw_Quad, which
// makes one-quad runs of them as the textures alternate.
void PairBatchWithDrawQuad(std::vector<Result>* results) {
  for (Result& batch : *results) {
    if (batch.scene->feed != Feed::kBatchOpen || batch.scene->batchRun != 1) continue;
    for (const Result& quads : *results) {
      const Scene& s = *quads.scene;
      if (s.feed == Feed::kDrawQuad && s.count == batch.scene->count &&
          s.size == batch.scene->size && s.textures == batch.scene->textures) {
        batch.drawQuadMs = quads.pluginMs;
      }
    }
  }
}

void PrintTable(const std::vector<Result>& results, FILE* out) {
  fprintf(out, "%-26s %11s %11s %9s %7s %15s %13s %11s\n", "scene", "plug-in ms", "plain ms",
          "copy ms", "ratio", "round ratios", "frames", "/Draw_Quad");
  for (const Result& r : results) {
    char copy[16] = "";
    if (r.copyMs > 0) snprintf(copy, sizeof copy, "%.3f", r.copyMs);
    fprintf(out, "%-26s %11.3f %11.3f %9s %7.3f %7.3f-%-7.3f %6d/%-6d", r.scene->name.c_str(),
            r.pluginMs, r.plainMs, copy, r.pluginMs / r.plainMs, r.lowRatio, r.highRatio,
            r.pluginFrames, r.plainFrames);
    if (r.drawQuadMs > 0) fprintf(out, " %11.3f", r.pluginMs / r.drawQuadMs);
    fprintf(out, "\n");
  }
}

bool WriteCsv(const std::string& path, const std::vector<Result>& results) {
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  fprintf(file,
          "scene,plugin_ms,plain_ms,ratio,round_ratio_low,round_ratio_high,plugin_frames,"
          "plain_frames,draw_quad_ms,batch_to_draw_quad,copy_ms\n");
  for (const Result& r : results) {
    fprintf(file, "%s,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%d,", r.scene->name.c_str(), r.pluginMs,
            r.plainMs, r.pluginMs / r.plainMs, r.lowRatio, r.highRatio, r.pluginFrames,
            r.plainFrames);
    if (r.drawQuadMs > 0)
      fprintf(file, "%.4f,%.4f", r.drawQuadMs, r.pluginMs / r.drawQuadMs);
    else
      fprintf(file, ",");
    if (r.copyMs > 0)
      fprintf(file, ",%.4f", r.copyMs);
    else
      fprintf(file, ",");
    fprintf(file, "\n");
  }
  return fclose(file) == 0;
}

bool WriteJson(const std::string& path, const char* renderer, const std::vector<Result>& results) {
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  fprintf(file, "{\"renderer\": \"%s\", \"scenes\": [", renderer);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    fprintf(file,
            "%s\n  {\"scene\": \"%s\", \"plugin_ms\": %.4f, \"plain_ms\": %.4f, \"ratio\": %.4f, "
            "\"round_ratio_low\": %.4f, \"round_ratio_high\": %.4f, \"plugin_frames\": %d, "
            "\"plain_frames\": %d",
            i ? "," : "", r.scene->name.c_str(), r.pluginMs, r.plainMs, r.pluginMs / r.plainMs,
            r.lowRatio, r.highRatio, r.pluginFrames, r.plainFrames);
    if (r.drawQuadMs > 0) {
      fprintf(file, ", \"draw_quad_ms\": %.4f, \"batch_to_draw_quad\": %.4f", r.drawQuadMs,
              r.pluginMs / r.drawQuadMs);
    }
    if (r.copyMs > 0) fprintf(file, ", \"copy_ms\": %.4f", r.copyMs);
    fprintf(file, "}");
  }
  fprintf(file, "\n]}\n");
  return fclose(file) == 0;
}

// Natively, glibc's heap hands memory back to the system when its top grows
// free beyond a threshold and maps large blocks of their own; Mesa allocates
// and frees per draw, so what a frame pays in page faults then depends on the
// heap layout the other side left behind (seen: the plain loop's one-quad
// runs three times as slow as the plug-in's same runs, and as fast once the
// heap kept its memory). Fixed thresholds keep the heap alike for both sides.
void KeepHeapMemory() {
#if defined(__GLIBC__)
  constexpr int kKeptFreeBytes = 256 << 20;   // never handed back below this
  constexpr int kOwnMappingBytes = 32 << 20;  // only blocks this large get a mapping
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

// 0 when every scene's plain picture is the plug-in's, 1 otherwise. The
// closing count is the verdict the Wine runner reads when Wine kills the
// program as it exits.
int CheckPictures(Comparison* comparison, const std::vector<const Scene*>& scenes) {
  size_t failed = 0;
  for (const Scene* scene : scenes) {
    size_t differing = comparison->PixelsThatDiffer(*scene);
    printf("%-26s %s\n", scene->name.c_str(),
           differing ? (std::to_string(differing) + " pixels differ").c_str() : "same picture");
    if (differing) ++failed;
  }
  printf("%zu passed, %zu failed\n", scenes.size() - failed, failed);
  fflush(stdout);
  return failed ? 1 : 0;
}

// Driver strings may hold anything; JSON gets only plain printable ASCII.
std::string JsonSafe(const char* text) {
  std::string safe;
  for (const char* c = text; *c; ++c)
    safe += (*c >= 32 && *c < 127 && *c != '"' && *c != '\\') ? *c : '?';
  return safe;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
#ifdef ORVO_PLUGIN_PATH
  options.plugin = ORVO_PLUGIN_PATH;
#endif
  KeepHeapMemory();
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "plain_gl_compare: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    fputs(kUsage, stdout);
    return 0;
  }
  const std::vector<Scene> scenes = AllScenes();
  if (options.list) {
    for (const Scene& scene : scenes) printf("%s\n", scene.name.c_str());
    return 0;
  }
  std::vector<const Scene*> selected;
  for (const Scene& scene : scenes) {
    if (Selected(scene, options)) selected.push_back(&scene);
  }
  if (selected.empty()) {
    fputs("no scene matches\n", stderr);
    return 2;
  }
  if (options.plugin.empty()) {
    fputs("no plug-in file: give --plugin FILE\n", stderr);
    return 2;
  }

  std::unique_ptr<HostedRenderer> hosted =
      HostedRenderer::Start("orvo plain OpenGL comparison", options.plugin, "", &error);
  if (!hosted) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const GLubyte* rendererName = glGetString(GL_RENDERER);
  const std::string driver =
      JsonSafe(rendererName ? reinterpret_cast<const char*>(rendererName) : "unknown");
  char frames[64];
  if (options.framesPerRound > 0) {
    snprintf(frames, sizeof frames, "%d frames", options.framesPerRound);
  } else {
    snprintf(frames, sizeof frames, "frames for %g ms", options.roundMs);
  }
  printf("plug-in %s on %s, %d x %d; %d rounds a scene of %s a side\n", options.plugin.c_str(),
         driver.c_str(), kScreenWidth, kScreenHeight, options.rounds, frames);
  fflush(stdout);

  Comparison comparison(hosted->Renderer(), options);
  if (options.check && driver == kNoopRenderer) {
    fputs("--check needs a driver that draws: the noop driver draws no pixels\n", stderr);
    return 2;
  }
  if (options.check) return CheckPictures(&comparison, selected);
  std::vector<Result> results;
  for (const Scene* scene : selected) {
    results.push_back(comparison.Measure(*scene));
    hosted->Window().PumpEvents();
  }
  PairBatchWithDrawQuad(&results);
  PrintTable(results, stdout);

  if (!options.csv.empty() && !WriteCsv(options.csv, results)) {
    fprintf(stderr, "cannot write %s\n", options.csv.c_str());
    return 1;
  }
  if (!options.json.empty() && !WriteJson(options.json, driver.c_str(), results)) {
    fprintf(stderr, "cannot write %s\n", options.json.c_str());
    return 1;
  }
  return 0;
}
