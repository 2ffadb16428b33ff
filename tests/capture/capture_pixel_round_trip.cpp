// Pictures of a game played directly and played back from its capture, on
// real OpenGL (Mesa on the X display of DISPLAY): each game is drawn by the
// native renderer file orvo_ogl.so, then through the capture plug-in file
// orvo_capture.so in front of it, and that capture is played by the
// replayer's player onto the renderer file again. Every frame the direct
// play and the replay show must be the same, pixel for pixel. The games:
//   - every pixel scenario of tests/gl, but the one that draws with a
//     texture the host makes with OpenGL of its own, which no capture of
//     the renderer's calls holds;
//   - every sequence of the drawing model test (tests/drawing), its
//     primitives put on the window;
//   - the Batch_Open runs a capture lost or a replay dropped, as a table;
//   - a long session captured in keep-last mode (ORVO_CAPTURE_KEEP), whose
//     kept frames, replayed on their own, show what the game's frames of
//     the same numbers showed.
// A frame is read from the back buffer just before its Frame_End, after a
// View_SetClip(0, 0, 0, 0) that draws what is queued; a Frame_End without
// an open frame shows nothing and is not read.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Before the X headers, whose macros None and Bool would clash with it.
#include <gtest/gtest.h>

#include "capture_format/capture_reader.h"
#include "frame/orvo_plugin.h"
#include "host_window.h"
#include "model_sequences.h"
#include "pixel_scenarios.h"
#include "plain_gl.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "replay_engine.h"
#include "replay_player.h"
#include "tga_image.h"

// Last: the X headers' macros (None, Bool) would clash with the ones above.
#include <GL/glx.h>

namespace pixel_scenarios {

// Names the scenario in gtest's messages.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

}  // namespace pixel_scenarios

namespace {

using model_sequences::Kind;
using model_sequences::Op;
using Picture = std::vector<uint8_t>;  // RGBA, rows top first

// The files stay loaded for the whole program: the renderer never releases
// its display connection or its contexts.
const PluginLibrary* LoadedFile(const char* path) {
  std::string error;
  PluginLibrary* library = PluginLibrary::Load(path, &error).release();
  EXPECT_NE(library, nullptr) << error;
  return library;
}
const PluginLibrary* RendererFile() {
  static const PluginLibrary* library = LoadedFile(ORVO_RENDERER_PLUGIN);
  return library;
}
const PluginLibrary* CaptureFile() {
  static const PluginLibrary* library = [] {
    setenv("ORVO_CAPTURE_RENDERER", ORVO_RENDERER_PLUGIN, 1);
    unsetenv("ORVO_CAPTURE_LIMIT_MB");
    return LoadedFile(ORVO_CAPTURE_PLUGIN);
  }();
  return library;
}

// A renderer between the game (or the replay) and the renderer file that
// reads back every frame it shows, when `reading`. A new window's buffers
// hold whatever they hold, so its first Core_Setup clears them to OpenGL's
// defaults, putting back the state it touched: two plays start from one
// picture. The renderer never gives back its OpenGL context, each of which
// holds megabytes of the driver's: the context its Core_Setup made is kept,
// to be deleted once the renderer is given back.
class PicturedRenderer final : public ORVO_Plugin {
 public:
  PicturedRenderer(ORVO* renderer, bool reading, int width, int height)
      : reading_(reading), width_(width), height_(height) {
    host = renderer;
  }

  bool Core_Setup() override {
    bool ready = host->Core_Setup();
    if (ready && !context_) {
      context_ = glXGetCurrentContext();
      display_ = glXGetCurrentDisplay();
      if (reading_) ClearWindow();
    }
    return ready;
  }
  bool Frame_Begin(CanvasId canvas) override {
    bool began = host->Frame_Begin(canvas);
    frameOpen_ = frameOpen_ || began;
    return began;
  }
  void Frame_End() override {
    if (frameOpen_ && reading_) {
      host->View_SetClip(0, 0, 0, 0);
      pictures.push_back(ReadBackBufferTopFirst(width_, height_));
    }
    frameOpen_ = false;
    host->Frame_End();
  }

  // After the renderer's last Core_Release.
  void DeleteContext() {
    if (!context_) return;
    if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context_);
    context_ = nullptr;
  }

  std::vector<Picture> pictures;

 private:
  static void ClearWindow() {
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glDepthMask(depthMask);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }

  bool reading_;
  int width_, height_;
  bool frameOpen_ = false;
  GLXContext context_ = nullptr;
  Display* display_ = nullptr;
};

// A game: it drives the renderer from its Core_Setup on, on its host.
using Game = std::function<void(ORVO& renderer, RecordingHost& host)>;

struct Play {
  std::vector<Picture> pictures;
  std::string failure;  // why the play could not be made
};

// Opens a window and hands the game a renderer of `file` on it, reading
// back its frames into `pictures` when given; the renderer is given back at
// the end. Empty, or why the play could not be made.
std::string PlayOnAWindow(const PluginLibrary* file, const Game& game, int width, int height,
                          std::vector<Picture>* pictures) {
  std::unique_ptr<HostWindow> window = HostWindow::Open("capture round trip", width, height);
  if (!window) return "no window";
  if (!file) return "the plug-in file does not load";
  RecordingHost host;
  host.window = window->Handle();
  host.width = width;
  host.height = height;
  ORVO* renderer = file->Initialize(&host);
  if (!renderer) return "Plugin_Initialize gave null";
  PicturedRenderer pictured(renderer, pictures != nullptr, width, height);
  game(pictured, host);
  if (pictures) *pictures = std::move(pictured.pictures);
  pixel_scenarios::ReleaseCurrentContext();
  renderer->Core_Release();
  pictured.DeleteContext();
  return "";
}

Play PlayDirectly(const Game& game, int width, int height) {
  Play play;
  play.failure = PlayOnAWindow(RendererFile(), game, width, height, &play.pictures);
  return play;
}

// The game through the capture plug-in; the capture file's path, or empty
// with the reason in `failure`.
std::string PlayThroughTheCapture(const Game& game, int width, int height, const std::string& name,
                                  std::string* failure) {
  const std::string path = std::string(ORVO_ROUND_TRIP_FOLDER) + "/" + name + ".orvocap";
  setenv("ORVO_CAPTURE_FILE", path.c_str(), 1);
  // A capture never replaces a file: the last run's goes first, so that
  // this one takes the name.
  remove(path.c_str());
  *failure = PlayOnAWindow(CaptureFile(), game, width, height, nullptr);
  if (!failure->empty()) return "";
  return path;
}

// The capture played by the replayer's player onto the renderer file, on a
// window of its own, as orvo_replay plays it.
Play Replay(const std::string& path, int width, int height) {
  Play play;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    play.failure = "cannot open " + path;
    return play;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  std::unique_ptr<HostWindow> window = HostWindow::Open("replay", width, height);
  if (!reader.Open(file, &play.failure) || !window) {
    if (play.failure.empty()) play.failure = "no window";
    return play;
  }
  ReplayEngine engine;
  engine.window = window->Handle();
  engine.quiet = true;
  ORVO* renderer = RendererFile() ? RendererFile()->Initialize(&engine) : nullptr;
  if (!renderer) {
    play.failure = "no renderer to replay on";
    return play;
  }
  PicturedRenderer pictured(renderer, true, width, height);
  {
    ReplayPlayer player(pictured, engine, reader.WordSize());
    CaptureRecord record;
    while (reader.Next(&record, &play.failure) == CaptureReader::kRecord &&
           player.Play(record, &play.failure)) {
    }
  }
  play.pictures = std::move(pictured.pictures);
  pixel_scenarios::ReleaseCurrentContext();
  renderer->Core_Release();
  pictured.DeleteContext();
  return play;
}

std::string Rgb(const Picture& picture, size_t pixel) {
  return "(" + std::to_string(picture[pixel * 4]) + ", " + std::to_string(picture[pixel * 4 + 1]) +
         ", " + std::to_string(picture[pixel * 4 + 2]) + ")";
}

// Where the replay's frames differ from the direct play's, colour only (the
// window may have no alpha); empty when they are the same.
std::string Differences(const Play& direct, const Play& replayed, int width) {
  if (replayed.pictures.size() != direct.pictures.size()) {
    return "the replay showed " + std::to_string(replayed.pictures.size()) + " frames, the game " +
           std::to_string(direct.pictures.size());
  }
  for (size_t frame = 0; frame < direct.pictures.size(); ++frame) {
    const Picture& a = direct.pictures[frame];
    const Picture& b = replayed.pictures[frame];
    size_t differing = 0, first = 0;
    for (size_t pixel = 0; pixel * 4 + 3 < a.size() && pixel * 4 + 3 < b.size(); ++pixel) {
      bool same = a[pixel * 4] == b[pixel * 4] && a[pixel * 4 + 1] == b[pixel * 4 + 1] &&
                  a[pixel * 4 + 2] == b[pixel * 4 + 2];
      if (!same && differing++ == 0) first = pixel;
    }
    if (differing) {
      return "frame " + std::to_string(frame) + ": " + std::to_string(differing) +
             " pixels differ, the first at (" + std::to_string(first % width) + ", " +
             std::to_string(first / width) + "): the game's " + Rgb(a, first) + ", the replay's " +
             Rgb(b, first);
    }
  }
  return "";
}

// The game played directly and from its capture: the direct play, with
// any difference of the replay's added as a failure.
Play ExpectTheReplayShowsWhatTheGameShowed(const Game& game, int width, int height,
                                           const std::string& name) {
  Play direct = PlayDirectly(game, width, height);
  if (!direct.failure.empty()) {
    ADD_FAILURE() << name << ", played directly: " << direct.failure;
    return direct;
  }
  std::string failure;
  std::string path = PlayThroughTheCapture(game, width, height, name, &failure);
  if (path.empty()) {
    ADD_FAILURE() << name << ", through the capture: " << failure;
    return direct;
  }
  Play replayed = Replay(path, width, height);
  if (!replayed.failure.empty()) {
    ADD_FAILURE() << name << ", replayed: " << replayed.failure;
  } else if (std::string differences = Differences(direct, replayed, width);
             !differences.empty()) {
    ADD_FAILURE() << name << ", replayed from " << path << ": " << differences;
  } else {
    remove(path.c_str());
  }
  return direct;
}

bool HaveADisplay() { return HostWindow::Open("display probe", 16, 16) != nullptr; }

// CTest names the OpenGL implementation in ORVO_TEST_DRIVER: the renderer
// must then be drawing on that one, not on another that Mesa fell back to.
TEST(Driver, IsTheOneTheTestIsNamedFor) {
  const char* driver = getenv("ORVO_TEST_DRIVER");
  if (!driver) GTEST_SKIP() << "ORVO_TEST_DRIVER names no driver";
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  std::string name;
  Play play = PlayDirectly(
      [&name](ORVO& renderer, RecordingHost&) {
        const GLubyte* text = renderer.Core_Setup() ? glGetString(GL_RENDERER) : nullptr;
        name = text ? reinterpret_cast<const char*>(text) : "";
      },
      64, 64);
  ASSERT_EQ(play.failure, "");
  EXPECT_EQ(name.rfind(driver, 0), 0u)
      << "GL_RENDERER is \"" << name << "\", expected it to start with " << driver;
}

// ---- The pixel scenarios ----

class PixelScenarioReplayed : public ::testing::TestWithParam<pixel_scenarios::Scenario> {};

TEST_P(PixelScenarioReplayed, ShowsTheGamesFrames) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const pixel_scenarios::Scenario& scenario = GetParam();
  ExpectTheReplayShowsWhatTheGameShowed(
      [&scenario](ORVO& renderer, RecordingHost& host) {
        pixel_scenarios::RunScenario(scenario, renderer, host);
      },
      pixel_scenarios::kWindowWidth, pixel_scenarios::kWindowHeight, scenario.name);
}

std::vector<pixel_scenarios::Scenario> CapturableScenarios() {
  std::vector<pixel_scenarios::Scenario> capturable;
  for (const pixel_scenarios::Scenario& scenario : pixel_scenarios::Scenarios()) {
    // Draws with a texture the host made with OpenGL of its own.
    if (std::string(scenario.name) != "host_made_texture_is_a_surface") {
      capturable.push_back(scenario);
    }
  }
  return capturable;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PixelScenarioReplayed,
                         ::testing::ValuesIn(CapturableScenarios()),
                         [](const ::testing::TestParamInfo<pixel_scenarios::Scenario>& info) {
                           return std::string(info.param.name);
                         });

// ---- The drawing model test's sequences ----

constexpr int kModelWidth = 320;
constexpr int kModelHeight = 240;
// A Batch_Open run holds 4000 vertices, as the interface says.
int32_t InterfaceCapacity(int32_t type) { return 4000 / type; }

// The vertices of primitive `index` of an operation: a small shape
// somewhere on the window, of a colour, alpha and depth of its own, with
// texture coordinates over the whole texture, so that what is drawn, and
// in which order, shows.
void Shape(const Op& op, int32_t index, int32_t type, Vertex* out) {
  uint32_t hash = (op.seed * 7919u + static_cast<uint32_t>(index)) * 2654435761u;
  float left = static_cast<float>(hash % (kModelWidth - 40));
  float top = static_cast<float>((hash >> 9) % (kModelHeight - 40));
  float side = 6.0f + static_cast<float>((hash >> 18) % 34);
  uint32_t colour = hash * 40503u;
  float z = static_cast<float>(static_cast<int32_t>((hash >> 5) % 19) - 9) / 10.0f;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t corner = 0; corner < type; ++corner) {
    const float* at = corners[corner % 4];
    out[corner] = {left + side * at[0], top + side * at[1], z, colour, at[0], at[1]};
  }
}

// The three textures the sequences name 1 to 3, each of its own colours:
// the first names OpenGL gives in a new context.
void LoadTheSequencesTextures(ORVO& renderer) {
  const uint8_t texels[3][16] = {
      {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0},
      {200, 120, 40, 255, 40, 200, 120, 255, 120, 40, 200, 60, 90, 90, 90, 255},
      {10, 250, 250, 200, 250, 10, 250, 255, 250, 250, 10, 255, 0, 0, 0, 255}};
  SurfaceId expected = 1;
  for (const uint8_t* texture : texels) {
    std::vector<uint8_t> file = EncodeTga(2, 2, std::vector<uint8_t>(texture, texture + 16));
    SurfaceId surface =
        renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false);
    EXPECT_EQ(surface, expected++) << "the sequences' texture names";
  }
}

void PlayOperation(ORVO& r, const Op& op) {
  Vertex v[4];
  switch (op.kind) {
    case Kind::Lines:
      for (int32_t i = 0; i < op.count; ++i) {
        Shape(op, i, PRIM_QUADS, v);
        r.Draw_Line(v[0].x, v[0].y, v[2].x, v[2].y, v[0].colour, v[0].z);
      }
      return;
    case Kind::Triangles:
      for (int32_t i = 0; i < op.count; ++i) {
        Triangle triangle = {{}, op.surface, op.blend};
        Shape(op, i, PRIM_TRIANGLES, triangle.vertices);
        r.Draw_Triangle(&triangle);
      }
      return;
    case Kind::Quads:
      for (int32_t i = 0; i < op.count; ++i) {
        Quad quad = {{}, op.surface, op.blend};
        Shape(op, i, PRIM_QUADS, quad.vertices);
        r.Draw_Quad(&quad);
      }
      return;
    case Kind::NullPrimitive:
      if (op.flag) {
        r.Draw_Quad(nullptr);
      } else {
        r.Draw_Triangle(nullptr);
      }
      return;
    case Kind::BatchOpen: {
      // The game writes its count, within the capacity it was told or,
      // without asking, the one the interface gives.
      int32_t capacity = 0;
      Vertex* run = r.Batch_Open(op.type, op.surface, op.blend, op.flag ? nullptr : &capacity);
      if (!run) return;
      if (op.flag) capacity = InterfaceCapacity(op.type);
      for (int32_t i = 0; i < std::min(op.count, capacity); ++i) {
        for (int32_t corner = 0; corner < op.type; corner += 4) {
          Shape(op, i * op.type + corner, std::min(op.type - corner, 4),
                run + i * op.type + corner);
        }
      }
      return;
    }
    case Kind::BatchClose: r.Batch_Close(op.count); return;
    case Kind::SetClip: r.View_SetClip(op.clip[0], op.clip[1], op.clip[2], op.clip[3]); return;
    case Kind::SetTransform: {
      const float* t = op.transform;
      r.View_SetTransform(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
      return;
    }
    case Kind::FrameBegin: r.Frame_Begin(op.canvas); return;
    case Kind::FrameEnd: r.Frame_End(); return;
    case Kind::FrameClear: r.Frame_Clear(op.seed); return;
    case Kind::SurfaceFree: r.Surface_Free(op.surface); return;
  }
}

// A case as the model test runs it: after Core_Setup and its textures, the
// operations, then a Frame_End.
Game ModelCase(const std::vector<Op>& ops) {
  return [ops](ORVO& renderer, RecordingHost&) {
    if (!renderer.Core_Setup()) return;
    LoadTheSequencesTextures(renderer);
    for (const Op& op : ops) PlayOperation(renderer, op);
    renderer.Frame_End();
  };
}

// The cases in shares, each share a test of its own, so that CTest runs
// them side by side.
constexpr int kModelShares = 8;

class ModelSequencesReplayed : public ::testing::TestWithParam<int> {};

TEST_P(ModelSequencesReplayed, ShowTheGamesFrames) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const uint64_t base = model_sequences::BaseSeed();
  const int cases = model_sequences::CaseCount();
  int played = 0;
  for (int i = GetParam(); i < cases; i += kModelShares) {
    const uint64_t seed = base + static_cast<uint64_t>(i);
    const std::vector<Op> ops = model_sequences::Case(seed);
    std::string listed;
    for (size_t at = 0; at < ops.size(); ++at) {
      listed += "\n  " + std::to_string(at) + ": " + model_sequences::Describe(ops[at]);
    }
    SCOPED_TRACE("model case seed " + std::to_string(seed) + " (ORVO_MODEL_SEED=" +
                 std::to_string(seed) + " ORVO_MODEL_CASES=1 repeats it):" + listed);
    ExpectTheReplayShowsWhatTheGameShowed(ModelCase(ops), kModelWidth, kModelHeight,
                                          "model_" + std::to_string(seed));
    ++played;
    if (::testing::Test::HasFailure()) break;  // one failing case is enough to read
  }
  printf("%d model cases from seed %llu played\n", played, static_cast<unsigned long long>(base));
}

INSTANTIATE_TEST_SUITE_P(Shares, ModelSequencesReplayed, ::testing::Range(0, kModelShares),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "share_" + std::to_string(info.param) + "_of_" +
                                  std::to_string(kModelShares);
                         });

// ---- The runs a capture lost or a replay dropped ----

// Ten quads, 40 pixels wide, red and blue by turns, from x = 0.
constexpr int kColumns = 10;
constexpr int kTableWidth = 400;
constexpr int kTableHeight = 300;

void WriteTenColumns(Vertex* run) {
  if (!run) return;
  for (int i = 0; i < kColumns; ++i) {
    const float left = 40.0f * i;
    const uint32_t colour = i % 2 ? 0xFF0000FFu : 0xFFFF0000u;
    const float corners[4][2] = {{left, 100}, {left + 40, 100}, {left + 40, 200}, {left, 200}};
    for (int corner = 0; corner < 4; ++corner) {
      run[4 * i + corner] = {corners[corner][0], corners[corner][1], 0, colour, 0, 0};
    }
  }
}

// The columns a frame shows: red or blue at the middle of each.
int ColumnsShown(const Picture& picture) {
  int shown = 0;
  for (int i = 0; i < kColumns; ++i) {
    const size_t pixel = (150u * kTableWidth + 40u * i + 20u) * 4;
    const bool red = picture[pixel] > 200 && picture[pixel + 2] < 50;
    const bool blue = picture[pixel + 2] > 200 && picture[pixel] < 50;
    shown += (i % 2 ? blue : red) ? 1 : 0;
  }
  return shown;
}

struct RunCase {
  const char* name;
  bool capacityGiven;
  // Between Batch_Open and the game's writing: nothing of the run.
  void (*between)(ORVO& renderer);
  std::vector<int32_t> closes;
};

void PrintTo(const RunCase& row, std::ostream* out) { *out << row.name; }

class RunReplayed : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunReplayed, ShowsWhatTheGameWroteIntoIt) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const RunCase& row = GetParam();
  Play direct = ExpectTheReplayShowsWhatTheGameShowed(
      [&row](ORVO& renderer, RecordingHost&) {
        if (!renderer.Core_Setup()) return;
        renderer.Frame_Begin(0);
        renderer.Frame_Clear(0x000000u);
        int32_t capacity = 0;
        Vertex* run = renderer.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA,
                                          row.capacityGiven ? &capacity : nullptr);
        if (row.between) row.between(renderer);
        WriteTenColumns(run);
        for (int32_t count : row.closes) renderer.Batch_Close(count);
        renderer.Frame_End();
      },
      kTableWidth, kTableHeight, std::string("run_") + row.name);
  ASSERT_EQ(direct.pictures.size(), 1u);
  EXPECT_EQ(ColumnsShown(direct.pictures[0]), kColumns) << "drawn directly";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunReplayed,
    ::testing::Values(
        RunCase{"closed_twice_5_then_10", true, nullptr, {5, 10}},
        RunCase{"view_set_clip_between",
                true,
                [](ORVO& r) { r.View_SetClip(0, 0, 0, 0); },
                {10}},
        RunCase{"surface_get_width_between",
                true,
                [](ORVO& r) { r.Surface_GetWidth(0, false); },
                {10}},
        RunCase{"surface_create_between",
                true,
                [](ORVO& r) { r.Surface_Create(8, 8); },
                {10}},
        RunCase{"no_capacity_pointer", false, nullptr, {10}},
        RunCase{"batch_open_refused_between",
                true,
                [](ORVO& r) {
                  int32_t capacity = 0;
                  r.Batch_Open(0, 0, MIX_ALPHA, &capacity);
                },
                {10}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// ---- The last stretch of a long session, kept ----

constexpr int kKeptWidth = 160;
constexpr int kKeptHeight = 120;
constexpr int kSessionFrames = 150;
// Vertices a frame writes into a run of its own: 96 kB, so that the
// session is some 14 MiB and the kept file one or two.
constexpr int kRunQuads = 1000;

Quad ColouredQuad(float left, float top, float side, uint32_t colour, SurfaceId surface,
                  int32_t blend, float z = 0) {
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int corner = 0; corner < 4; ++corner) {
    quad.vertices[corner] = {left + side * corners[corner][0], top + side * corners[corner][1], z,
                             colour, corners[corner][0], corners[corner][1]};
  }
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}

// A session whose late frames draw with what its early ones made and set:
// surfaces loaded from bytes and from an asset, made empty, a canvas (a
// frame begun on it), one freed mid-way; a view transform and a clip set
// in an early frame and between frames; before the first frame, primitives
// that leave the depth test off as every frame begins; and every frame
// ends with a primitive of MIX_COLOR_ADD, whose texture mode the next
// frame's first textured quad, of MIX_ALPHA, is drawn with.
void LongSession(ORVO& r, RecordingHost& host) {
  const uint8_t texels[2][16] = {
      {255, 0, 0, 255, 0, 255, 0, 160, 0, 0, 255, 255, 255, 255, 255, 90},
      {40, 200, 120, 255, 200, 40, 120, 255, 120, 120, 40, 200, 250, 10, 250, 255}};
  std::vector<uint8_t> first = EncodeTga(2, 2, std::vector<uint8_t>(texels[0], texels[0] + 16));
  host.assets["second.tga"] = EncodeTga(2, 2, std::vector<uint8_t>(texels[1], texels[1] + 16));
  if (!r.Core_Setup()) return;
  const SurfaceId loaded = r.Surface_Load(first.data(), static_cast<uint32_t>(first.size()), false);
  const SurfaceId asset = r.Surface_Load("second.tga", 0, false);
  const SurfaceId empty = r.Surface_Create(8, 8);
  const CanvasId canvas = r.Canvas_Create(16, 16, false);
  const SurfaceId canvasSurface = r.Canvas_GetSurface(canvas);
  SurfaceId freedMidWay = r.Surface_Load(first.data(), static_cast<uint32_t>(first.size()), false);
  // Before the first frame: the depth test turned on, then off.
  Triangle none = {};
  none.blend = MIX_ALPHA | MIX_DEPTH;
  r.Draw_Triangle(&none);
  none.blend = MIX_ALPHA;
  r.Draw_Triangle(&none);
  for (int frame = 0; frame < kSessionFrames; ++frame) {
    const float shift = static_cast<float>(frame % 40);
    r.Frame_Begin(frame == 3 ? canvas : 0);
    r.Frame_Clear(0x203040u + static_cast<uint32_t>(frame));
    if (frame == 5) {
      r.View_SetTransform(10, 5, 0, 0, 15, 1.5f, 1.5f);
      r.View_SetClip(10, 10, 60, 50);
    }
    Quad quad = ColouredQuad(4, 4, 40, 0xFFA0A0A0u, loaded, MIX_ALPHA);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(50 + shift, 4, 30, 0xC0FFFFFFu, asset, MIX_ALPHA);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(90, 10, 20, 0xFF00FF00u, empty, MIX_COLOR_ADD | MIX_ALPHA);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(120, 10, 20, 0xFFFF0000u, canvasSurface, MIX_ALPHA);
    r.Draw_Quad(&quad);
    if (freedMidWay) {
      quad = ColouredQuad(4, 60, 20, 0xFFFFFFFFu, freedMidWay, MIX_ALPHA);
      r.Draw_Quad(&quad);
    }
    // Two pairs that overlap, drawn without MIX_DEPTH: each shows the one
    // drawn last only while the depth test is off.
    quad = ColouredQuad(30, 60, 20, 0xFFFF0000u, 0, MIX_ALPHA, 0.9f);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(40, 70, 20, 0xFF0000FFu, 0, MIX_ALPHA, -0.9f);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(70, 60, 20, 0xFF0000FFu, 0, MIX_ALPHA, -0.9f);
    r.Draw_Quad(&quad);
    quad = ColouredQuad(80, 70, 20, 0xFFFF0000u, 0, MIX_ALPHA, 0.9f);
    r.Draw_Quad(&quad);
    int32_t capacity = 0;
    if (Vertex* run = r.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity)) {
      const int quads = std::min(capacity, kRunQuads);
      for (int i = 0; i < quads; ++i) {
        const float x = static_cast<float>(i % 50) * 3.0f, y = 100.0f + static_cast<float>(i / 50);
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(frame * 2654435761u + i);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int corner = 0; corner < 4; ++corner) {
          run[4 * i + corner] = {x + 3 * corners[corner][0], y + corners[corner][1], 0, colour,
                                 0, 0};
        }
      }
      r.Batch_Close(quads);
    }
    quad = ColouredQuad(130, 60, 20, 0xFF204080u, loaded, MIX_COLOR_ADD | MIX_ALPHA);
    r.Draw_Quad(&quad);
    r.Frame_End();
    if (frame == 5) {
      r.View_SetTransform(-20, 0, 0, 0, 30, 2, 2);
      r.View_SetClip(0, 0, 30, 30);
    }
    if (frame == kSessionFrames / 3) {
      r.Surface_Free(freedMidWay);
      freedMidWay = 0;
    }
  }
  r.Surface_Free(loaded);
  r.Canvas_Free(canvas);
}

TEST(KeptStretch, ReplaysTheFramesOfTheSameNumbersAsTheGameShowedThem) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  // The full capture first: its replay shows the game's frames.
  unsetenv("ORVO_CAPTURE_KEEP");
  Play direct = ExpectTheReplayShowsWhatTheGameShowed(LongSession, kKeptWidth, kKeptHeight,
                                                      "long_session_whole");
  ASSERT_EQ(direct.pictures.size(), static_cast<size_t>(kSessionFrames));
  setenv("ORVO_CAPTURE_KEEP", "1", 1);
  std::string failure;
  const std::string path =
      PlayThroughTheCapture(LongSession, kKeptWidth, kKeptHeight, "long_session_kept", &failure);
  unsetenv("ORVO_CAPTURE_KEEP");
  ASSERT_NE(path, "") << failure;
  // Two segments, each ending at the first frame past half a MiB, and the
  // key frames' few hundred bytes.
  EXPECT_LE(std::filesystem::file_size(path), (1u << 20) + 2u * 100 * 1024 + 4096);
  Play kept = Replay(path, kKeptWidth, kKeptHeight);
  ASSERT_EQ(kept.failure, "");
  const size_t keptFrames = kept.pictures.size();
  ASSERT_GE(keptFrames, 3u);
  ASSERT_LE(keptFrames, static_cast<size_t>(kSessionFrames) / 5) << "kept several times fewer";
  Play late;
  late.pictures.assign(direct.pictures.end() - static_cast<long>(keptFrames),
                       direct.pictures.end());
  const std::string differences = Differences(late, kept, kKeptWidth);
  EXPECT_EQ(differences, "") << "the kept frames are the game's from frame "
                             << kSessionFrames - keptFrames << " (" << path << ")";
  if (differences.empty()) remove(path.c_str());
}

}  // namespace
