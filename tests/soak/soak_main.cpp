// The soak: the demo scene for many frames, with surfaces and canvases
// loaded, drawn and freed again all along, checking that the process's
// memory and the renderer's textures stay flat.
//
// Each frame draws the full demo scene. Spread evenly over the frames run
// the load cycles: each loads surfaces from memory and by name through the
// host's asset loader, makes a surface and a canvas, draws with all of them
// in the frame and frees them again, and tries three loads that must fail
// (a block that is no image, an asset that is no image, a missing asset).
//
// It prints one line at the start, one after the warm-up (the first tenth
// of the frames, and at least a round of the cycles' sizes) and one at the
// end, each
//   soak STAGE frames=N cycles=N heap_bytes=N [resident_bytes=N] live_textures=N
// (the end line adds seconds=S), then the verdict
//   soak passed: ...   or   soak failed: ...
// and exits 1 when it failed: when, from the warm-up to the end, the heap
// grew by more than kHeapGrowthBoundBytes, the number of live textures
// changed, or a load cycle did not give what it should.
//
// Before the soak, a control: kControlFrames of plain OpenGL on the
// renderer's context (a clear, a client-array quad, a swap; no call of the
// plug-in), printed as
//   soak control frames=N heap_grew=N
// Some drivers' own heap grows frame by frame (zink: a few hundred bytes
// a frame); there the heap says nothing about the plug-in, so the soak says
// so and judges the textures and the cycles alone. Where the control stays
// within the bound (llvmpipe, softpipe) the heap is judged as above.
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "demo_images.h"
#include "demo_options.h"
#include "demo_scene.h"
#include "hosted_renderer.h"
#include "plain_gl.h"
#include "process_memory.h"
#include "sprite.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr CanvasId kWindow = 0;
// The window shows the scene's top-left corner: the whole scene is drawn,
// but little of it is rasterized, so that a run of many frames is quick.
constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 120;

// After the warm-up every allocation of a frame or a cycle is given back, so
// the heap in use only wanders by what the C runtime, the window system and
// OpenGL keep for their own (seen: under 1 KiB). 16 KiB is far below what one
// record, texture or asset block kept per cycle would add over the test's
// short run (thousands of cycles of at least 16 bytes and their heap
// overhead each), and far above that wander.
constexpr long long kHeapGrowthBoundBytes = 16 * 1024;
// The warm-up: the first 1/kWarmUpShare of the frames, with their cycles,
// and at least a round of the cycles' sizes (kCanvasSides below).
constexpr int kWarmUpShare = 10;

constexpr int kMaxCycles = 100000000;
constexpr int kMaxFrames = 100000000;
constexpr int kMaxSprites = 100000;

const char kNotAnImageAsset[] = "not_an_image.png";
const char kMissingAsset[] = "no_such_asset.png";
// The sides of the surfaces and canvases a cycle makes go round 1 to
// kCanvasSides. OpenGL keeps some memory for each kind of texture it has
// drawn with (seen: about 500 KiB for this round on Mesa), so the warm-up
// lasts at least one round.
constexpr int kCanvasSides = 200;

struct SoakOptions {
  int frames = 100000;
  int cycles = 10000;
  int sprites = 50;
  std::string pluginPath;   // default: the plug-in built with the soak
  std::string assetFolder;  // default: soak_assets beside the soak
  bool help = false;
};

const char kSoakUsage[] =
    "usage: orvo_soak [options]\n"
    "  --frames N    frames of the demo scene to draw (default 100000)\n"
    "  --cycles N    load cycles of surfaces and canvases, spread over the frames\n"
    "                (default 10000)\n"
    "  --sprites N   bouncing sprites of the scene (default 50)\n"
    "  --plugin FILE the plug-in file (default: the one built with the soak)\n"
    "  --assets DIR  folder the soak writes its images into (default: soak_assets\n"
    "                beside the soak)\n"
    "  --help        this text\n";

bool ParseSoakOptions(int argc, char** argv, SoakOptions* options, std::string* error) {
  const std::string folder = ProgramFolder();
  options->pluginPath = folder + "/" + ORVO_DEMO_PLUGIN_FROM_PROGRAM;
  options->assetFolder = folder + "/soak_assets";
  return ReadCommandLine(argc, argv,
                         {
                             CountOption("--frames", 1, kMaxFrames, &options->frames),
                             CountOption("--cycles", 0, kMaxCycles, &options->cycles),
                             CountOption("--sprites", 0, kMaxSprites, &options->sprites),
                             TextOption("--plugin", &options->pluginPath),
                             TextOption("--assets", &options->assetFolder),
                             SwitchOption("--help", &options->help),
                         },
                         error);
}

// Texture names in use in the current OpenGL context: those of every name
// up to the one OpenGL hands out next, or up to the highest the soak was
// given, whichever is larger. Mesa hands out names in rising order and none
// twice, so that range holds every texture ever made, those the soak never
// saw included; a driver that reuses the lowest free name keeps its names
// below the highest handed out.
class TextureCensus {
 public:
  void Saw(SurfaceId surface) { highest_ = std::max<GLuint>(highest_, surface); }

  int LiveTextures() const {
    GLuint next = 0;
    glGenTextures(1, &next);
    glDeleteTextures(1, &next);
    int live = 0;
    for (GLuint name = 1; name <= std::max(highest_, next); ++name) {
      if (glIsTexture(name)) ++live;
    }
    return live;
  }

 private:
  GLuint highest_ = 0;
};

struct Measure {
  int frames = 0;
  int cycles = 0;
  MemoryInUse memory;
  int liveTextures = 0;
};

Measure Take(int frames, int cycles, const TextureCensus& census) {
  return {frames, cycles, MeasureMemoryInUse(), census.LiveTextures()};
}

void Print(const char* stage, const Measure& measure, const char* extra = "") {
  printf("soak %s frames=%d cycles=%d heap_bytes=%lld", stage, measure.frames, measure.cycles,
         measure.memory.heapBytes);
  if (measure.memory.residentBytes >= 0) {
    printf(" resident_bytes=%lld", measure.memory.residentBytes);
  }
  printf(" live_textures=%d%s\n", measure.liveTextures, extra);
  fflush(stdout);
}

// One cycle of making and freeing, drawn inside the current frame. The
// frees come after the draws, so the queued runs that use the surfaces are
// drawn as they go.
class LoadCycle {
 public:
  LoadCycle(ORVO& renderer, TextureCensus& census)
      : renderer_(renderer), census_(census), checker_(EncodedCheckerImage()) {}

  // False when a load did not give what it should.
  bool Run(int cycle) {
    static const char* const kNamedImages[] = {kBallImage, kSparkImage, kTilesImage};
    const char* named = kNamedImages[cycle % 3];
    const int side = 1 + cycle % kCanvasSides;

    const SurfaceId fromMemory = Made(renderer_.Surface_Load(
        checker_.data(), static_cast<uint32_t>(checker_.size()), false));
    const SurfaceId byName = Made(renderer_.Surface_Load(named, 0, false));
    const SurfaceId empty = Made(renderer_.Surface_Create(side, side + 1));
    const CanvasId canvas = renderer_.Canvas_Create(side + 1, side, false);
    const SurfaceId canvasSurface = Made(renderer_.Canvas_GetSurface(canvas));

    bool sound = fromMemory && byName && empty && canvasSurface;
    sound &= renderer_.Surface_Load(kNoImage, sizeof kNoImage, false) == 0;
    sound &= renderer_.Surface_Load(kNotAnImageAsset, 0, false) == 0;
    sound &= renderer_.Surface_Load(kMissingAsset, 0, false) == 0;

    const SurfaceId drawn[] = {fromMemory, byName, empty, canvasSurface};
    for (int i = 0; i < 4; ++i) DrawWith(drawn[i], i);

    renderer_.Surface_Free(fromMemory);
    renderer_.Canvas_Free(canvas);
    renderer_.Surface_Free(byName);
    renderer_.Surface_Free(empty);
    return sound;
  }

 private:
  static constexpr char kNoImage[] = "a block of text, which is no image";

  SurfaceId Made(SurfaceId surface) {
    census_.Saw(surface);
    return surface;
  }

  void DrawWith(SurfaceId surface, int slot) {
    constexpr float kSize = 24.0f;
    constexpr float kLeft = 8.0f;
    constexpr float kTop = 8.0f;
    const float x = kLeft + slot * kSize;
    Quad quad = Sprite(x, kTop, kSize, kSize, 0xFFFFFFFF, surface, MIX_ALPHA);
    renderer_.Draw_Quad(&quad);
  }

  ORVO& renderer_;
  TextureCensus& census_;
  const std::vector<uint8_t> checker_;
};

bool WriteNotAnImage(const std::string& folder) {
  std::ofstream file(folder + "/" + kNotAnImageAsset, std::ios::binary);
  file << "This asset has an image's name and text for its bytes.\n";
  return static_cast<bool>(file);
}

int Fail(const std::string& reason) {
  fprintf(stderr, "orvo_soak: %s\n", reason.c_str());
  return 1;
}

// The cycles due by the end of frame `frame`, spread evenly over `frames`.
int CyclesDueBy(int frame, const SoakOptions& options) {
  return static_cast<int>(static_cast<long long>(frame + 1) * options.cycles / options.frames);
}

// The control's length, after a warm-up of a tenth of it: zink's growth
// (at least 288 bytes a frame) passes the bound within 60 frames.
constexpr int kControlFrames = 600;

// A frame of the kind every host draws, in plain OpenGL on the current
// context: a clear, one quad from a client array, a swap.
void DrawControlFrame() {
  static const GLfloat kCorners[] = {8, 8, 40, 8, 40, 40, 8, 40};
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, kCorners);
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  PresentFrame();
}

// How much the heap grows over the control's frames after its warm-up.
long long ControlHeapGrowth() {
  for (int frame = 0; frame < kControlFrames / kWarmUpShare; ++frame) DrawControlFrame();
  const long long warm = MeasureMemoryInUse().heapBytes;
  for (int frame = 0; frame < kControlFrames; ++frame) DrawControlFrame();
  const long long growth = MeasureMemoryInUse().heapBytes - warm;
  printf("soak control frames=%d heap_grew=%lld\n", kControlFrames, growth);
  fflush(stdout);
  return growth;
}

struct SoakRun {
  Measure warm;
  Measure end;
  int failedCycles = 0;
};

// Draws the frames with their cycles, printing the three measures.
SoakRun Soak(HostedRenderer& hosted, DemoScene& scene, const SoakOptions& options) {
  ORVO& renderer = hosted.Renderer();
  TextureCensus census;
  LoadCycle loadCycle(renderer, census);
  const int warmUpFrames = options.frames / kWarmUpShare;
  const int warmUpCycles = std::min(options.cycles, kCanvasSides);
  bool warmedUp = false;
  SoakRun run;
  int cycles = 0, frame = 0;
  Print("start", Take(frame, cycles, census));
  const Clock::time_point start = Clock::now();
  for (; frame < options.frames && hosted.Window().PumpEvents(); ++frame) {
    renderer.Frame_Begin(kWindow);
    scene.Draw(renderer, frame);
    for (; cycles < CyclesDueBy(frame, options); ++cycles) {
      if (!loadCycle.Run(cycles)) ++run.failedCycles;
    }
    renderer.Frame_End();
    if (!warmedUp && frame + 1 >= warmUpFrames && cycles >= warmUpCycles) {
      warmedUp = true;
      run.warm = Take(frame + 1, cycles, census);
      Print("warm", run.warm);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.end = Take(frame, cycles, census);
  char elapsed[32];
  snprintf(elapsed, sizeof elapsed, " seconds=%.1f", seconds);
  Print("end", run.end, elapsed);
  return run;
}

// Prints the verdict; true when the run passed. `driverGrows`: the
// control's heap grew past the bound with no call of the plug-in, so the
// heap is not judged.
bool Passed(const SoakRun& run, const SoakOptions& options, bool driverGrows) {
  const bool finished = run.end.frames == options.frames;
  const long long heapGrowth = run.end.memory.heapBytes - run.warm.memory.heapBytes;
  const int textureChange = run.end.liveTextures - run.warm.liveTextures;
  const bool heapFlat = driverGrows || heapGrowth <= kHeapGrowthBoundBytes;
  const bool passed = finished && heapFlat && textureChange == 0 && run.failedCycles == 0;
  printf("soak %s: heap grew by %lld bytes after the warm-up (bound %lld%s), live textures by %d,"
         " %d of %d cycles failed%s\n",
         passed ? "passed" : "failed", heapGrowth, kHeapGrowthBoundBytes,
         driverGrows ? "; not judged: the driver's heap grows on its own, see the control" : "",
         textureChange, run.failedCycles, run.end.cycles,
         finished ? "" : ", the window was closed");
  return passed;
}

// What the program does, giving its exit status.
int RunSoak(int argc, char** argv) {
  SoakOptions options;
  std::string error;
  if (!ParseSoakOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "orvo_soak: %s\n%s", error.c_str(), kSoakUsage);
    return 2;
  }
  if (options.help) {
    fputs(kSoakUsage, stdout);
    return 0;
  }

  if (!WriteDemoAssets(options.assetFolder, &error)) return Fail(error);
  if (!WriteNotAnImage(options.assetFolder)) return Fail("cannot write into the asset folder");
  std::unique_ptr<HostedRenderer> hosted =
      HostedRenderer::Start("ORVO OpenGL soak", options.pluginPath, options.assetFolder,
                            &error, kWindowWidth, kWindowHeight);
  if (!hosted) return Fail(error);
  DemoScene scene(options.sprites);
  if (!scene.Load(hosted->Renderer(), &error)) return Fail(error);

  const bool driverGrows = ControlHeapGrowth() > kHeapGrowthBoundBytes;
  if (driverGrows) {
    printf("soak: the driver's own heap grows with plain OpenGL and no call of the plug-in\n");
  }
  const SoakRun run = Soak(*hosted, scene, options);
  scene.Free(hosted->Renderer());
  return Passed(run, options, driverGrows) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { EndProcessWithoutExitHandlers(RunSoak(argc, argv)); }
