// The answers of host_answers.h, each a function on a ScenarioContext.
#include "host_answers.h"

#include <string.h>

#include <memory>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

#include "host_window.h"
#include "tga_image.h"

namespace host_answers {

void* AnswerHost::Asset_Load(const char* name, uint32_t* size) {
  nameSeen = name;
  nameBytes = name;
  sizeOnEntry = *size;
  switch (answer) {
    case Answer::Null:
      *size = 0xDEADBEEFu;  // a host that writes a size anyway
      return nullptr;
    case Answer::BlockWithoutSize:
      return Block();
    case Answer::Block:
      *size = static_cast<uint32_t>(file.size());
      return Block();
  }
  return nullptr;
}

OrvoWord AnswerHost::Asset_Free(void*) {
  ++frees;
  return 0;
}

void* AnswerHost::Block() {
  storage_.assign(file.size() + 16, 0);
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage_.data()) + 7) & ~uintptr_t{7};
  uint8_t* block = reinterpret_cast<uint8_t*>(aligned) + blockOffset;
  memcpy(block, file.data(), file.size());
  return block;
}

namespace {

using pixel_scenarios::kWindowHeight;
using pixel_scenarios::kWindowWidth;
using pixel_scenarios::Rgb;
using pixel_scenarios::ScenarioContext;

// ---------------------------------------------------------------------------
// Lines: Draw_Line hands its ends to OpenGL as they are.

struct LineCase {
  const char* what;
  float x1, y1, x2, y2;
  // The pixels lit, "x,y" row by row from the top: the first is llvmpipe's,
  // any other one another driver's, where OpenGL leaves the pixels to it.
  std::vector<const char*> lit;
};

// The pixels lit around the line, in the same form.
std::string LitPixelsNear(const ScenarioContext& c, const LineCase& line) {
  int left = static_cast<int>(line.x1 < line.x2 ? line.x1 : line.x2) - 3;
  int right = static_cast<int>(line.x1 < line.x2 ? line.x2 : line.x1) + 3;
  int top = static_cast<int>(line.y1 < line.y2 ? line.y1 : line.y2) - 3;
  int bottom = static_cast<int>(line.y1 < line.y2 ? line.y2 : line.y1) + 3;
  std::string lit;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (c.PixelAt(x, y).red > 128) {
        if (!lit.empty()) lit += ' ';
        lit += std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return lit;
}

// Ends on pixel centres (n + 0.5) light the pixel of the first end and not
// the pixel of the second on llvmpipe and softpipe; zink lights an upward
// line's end and not its start. Ends on whole numbers lie on the edges
// between pixels, a tie each driver breaks its own way.
const std::vector<LineCase>& Lines() {
  static const std::vector<LineCase> lines = {
      {"across, ends on pixel centres", 10.5f, 20.5f, 14.5f, 20.5f, {"10,20 11,20 12,20 13,20"}},
      {"across, backwards", 24.5f, 20.5f, 20.5f, 20.5f, {"21,20 22,20 23,20 24,20"}},
      {"down, ends on pixel centres", 30.5f, 10.5f, 30.5f, 14.5f, {"30,10 30,11 30,12 30,13"}},
      {"up, backwards",
       40.5f,
       14.5f,
       40.5f,
       10.5f,
       {"40,11 40,12 40,13 40,14", "40,10 40,11 40,12 40,13"}},
      {"diagonal, down and right", 50.5f, 10.5f, 54.5f, 14.5f, {"50,10 51,11 52,12 53,13"}},
      {"diagonal, up and left", 64.5f, 14.5f, 60.5f, 10.5f, {"61,11 62,12 63,13 64,14"}},
      {"shallow, one pixel a column",
       110.5f,
       10.5f,
       118.5f,
       12.5f,
       {"110,10 111,10 112,11 113,11 114,11 115,11 116,12 117,12"}},
      {"of length 0", 100.5f, 10.5f, 100.5f, 10.5f, {""}},
      {"across, ends on pixel corners",
       70.0f,
       20.0f,
       74.0f,
       20.0f,
       {"70,20 71,20 72,20 73,20", "70,19 71,19 72,19 73,19"}},
      {"down, ends on pixel corners",
       80.0f,
       10.0f,
       80.0f,
       14.0f,
       {"79,10 79,11 79,12 79,13", "80,10 80,11 80,12 80,13"}},
      {"diagonal, ends on pixel corners", 90.0f, 10.0f, 94.0f, 14.0f, {"90,10 91,11 92,12 93,13"}},
  };
  return lines;
}

void DrawTheLines(ScenarioContext& c) {
  c.renderer.Frame_Begin(0);
  c.renderer.Frame_Clear(0x000000);
  for (const LineCase& line : Lines()) {
    c.renderer.Draw_Line(line.x1, line.y1, line.x2, line.y2, 0xFFFFFFFFu, 0.0f);
  }
  c.EndFrame();
  for (const LineCase& line : Lines()) {
    std::string lit = LitPixelsNear(c, line);
    bool known = false;
    for (const char* expected : line.lit) known = known || lit == expected;
    c.Expect(known, std::string("a line ") + line.what + " lit [" + lit + "], expected [" +
                        line.lit[0] + "]" + (line.lit.size() > 1 ? " or another driver's" : ""));
  }
}

// ---------------------------------------------------------------------------
// Core_Log: the text as the caller formatted it, with no newline added or
// taken away.

void LogLines(ScenarioContext& c) {
  c.host.logLines.clear();
  c.renderer.Core_Log("no newline");
  c.renderer.Core_Log("one newline\n");
  c.renderer.Core_Log("%d and two\n\n", 5);
  c.renderer.Core_Log("");
  const std::vector<std::string> expected = {"no newline", "one newline\n", "5 and two\n\n", ""};
  c.Expect(c.host.logLines == expected, "Core_Log reaches the engine as the caller's text");
}

// ---------------------------------------------------------------------------
// Asset_Load.

// The texture's level 0 as OpenGL holds it, RGBA bytes.
std::vector<uint8_t> TexturePixels(SurfaceId surface, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, surface);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return pixels;
}

// A name in UTF-8 with bytes above 127, which the renderer neither reads
// nor converts.
const char kAssetName[] = "textures/b\xC3\xA4r \xE2\x82\xAC 1.tga";

void AssetNameAndBlock(ScenarioContext& c) {
  auto& host = static_cast<AnswerHost&>(c.host);
  const TgaImage image = MakeTgaImage(5, 3);
  host.file = image.encoded;
  // The caller's name, in memory of its own that it frees afterwards.
  std::vector<char> name(kAssetName, kAssetName + sizeof kAssetName);
  for (size_t offset = 0; offset < 8; ++offset) {
    host.blockOffset = offset;
    host.frees = 0;
    SurfaceId surface = c.renderer.Surface_Load(name.data(), 0, false);
    const std::string at = " (block at 8n + " + std::to_string(offset) + ")";
    c.Expect(surface != 0, "the image loads" + at);
    c.Expect(host.nameSeen == name.data(), "Asset_Load gets the caller's own pointer" + at);
    c.Expect(host.nameBytes == kAssetName, "Asset_Load gets the caller's bytes" + at);
    c.Expect(host.sizeOnEntry == 0, "*size holds 0 when Asset_Load is called" + at);
    c.Expect(host.frees == 1, "the block went back before Surface_Load returned" + at);
    c.Expect(surface == 0 || TexturePixels(surface, image.width, image.height) == image.rgba,
             "the texture holds the image's pixels" + at);
    c.renderer.Surface_Free(surface);
  }
  std::vector<char>().swap(name);  // gone: a sanitized build catches a renderer that kept it

  host.answer = AnswerHost::Answer::Null;
  host.frees = 0;
  c.Expect(c.renderer.Surface_Load(kAssetName, 0, false) == 0, "a null answer gives 0");
  c.Expect(host.frees == 0, "a null answer gets no Asset_Free, whatever *size holds");

  host.answer = AnswerHost::Answer::BlockWithoutSize;
  host.frees = 0;
  c.Expect(c.renderer.Surface_Load(kAssetName, 0, false) == 0,
           "a block with *size left at 0 is an empty file: 0");
  c.Expect(host.frees == 1, "and its block goes back");
  // Drawing afterwards works as before.
  c.renderer.Frame_Begin(0);
  c.renderer.Frame_Clear(0x000000);
  c.EndFrame();
}

// ---------------------------------------------------------------------------
// Straight alpha: a loaded texel keeps its colour whatever its alpha, and
// MIX_ALPHA multiplies by the alpha when it draws.

void StraightAlpha(ScenarioContext& c) {
  const std::vector<uint8_t> texel = {200, 100, 50, 128};
  const std::vector<uint8_t> file = EncodeTga(1, 1, texel);
  SurfaceId surface =
      c.renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false);
  c.Expect(surface != 0, "a 1 x 1 image loads");
  c.Expect(TexturePixels(surface, 1, 1) == texel,
           "the texture holds (200, 100, 50, 128), not its colour times its alpha");

  c.renderer.Frame_Begin(0);
  c.renderer.Frame_Clear(0x000000);
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFFFFFFFFu, 0.5f, 0.5f};
  }
  quad.surface = surface;
  quad.blend = MIX_ALPHA;
  c.renderer.Draw_Quad(&quad);
  c.EndFrame();
  // 128/255 of (200, 100, 50) over black; a premultiplied texel would give
  // (50, 25, 13).
  c.ExpectPixel(5, 5, Rgb{100, 50, 25}, "the texel drawn with MIX_ALPHA over black");
}

// ---------------------------------------------------------------------------
// How many surfaces and canvases live at once: the renderer's records grow
// with the memory, with no count of their own.

constexpr int kManyMade = 10000;
constexpr int kManyLoaded = 1000;

void ManySurfacesAndCanvases(ScenarioContext& c) {
  std::set<SurfaceId> names;
  std::vector<SurfaceId> surfaces;
  for (int i = 0; i < kManyMade; ++i) surfaces.push_back(c.renderer.Surface_Create(1, 1));
  const std::vector<uint8_t> file = EncodeTga(2, 2, std::vector<uint8_t>(2 * 2 * 4, 0x80));
  for (int i = 0; i < kManyLoaded; ++i) {
    surfaces.push_back(
        c.renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false));
  }
  std::vector<CanvasId> canvases;
  for (int i = 0; i < kManyMade; ++i) {
    CanvasId canvas = c.renderer.Canvas_Create(1, 1, false);
    canvases.push_back(canvas);
    surfaces.push_back(c.renderer.Canvas_GetSurface(canvas));
  }
  names.insert(surfaces.begin(), surfaces.end());
  std::set<CanvasId> canvasValues(canvases.begin(), canvases.end());
  c.Expect(names.count(0) == 0, "every surface and canvas texture was made");
  c.Expect(names.size() == surfaces.size(), "each has a name of its own");
  c.Expect(canvasValues.count(0) == 0 && canvasValues.size() == canvases.size(),
           "each canvas has a value of its own");
  c.Expect(c.renderer.Surface_GetWidth(surfaces[kManyMade], true) == 2,
           "the first loaded surface keeps its record");
  c.Expect(c.renderer.Canvas_GetSurface(canvases.front()) == surfaces[kManyMade + kManyLoaded],
           "the first canvas keeps its record");

  for (CanvasId canvas : canvases) c.renderer.Canvas_Free(canvas);
  for (int i = 0; i < kManyMade + kManyLoaded; ++i) c.renderer.Surface_Free(surfaces[i]);
  c.Expect(c.renderer.Canvas_GetSurface(canvases.back()) == 0, "a freed canvas is gone");
  c.Expect(c.renderer.Surface_GetWidth(surfaces[kManyMade], true) == 0, "a freed surface is gone");
  c.Expect(c.renderer.Surface_Create(1, 1) != 0, "and new ones are made as before");
}

// ---------------------------------------------------------------------------
// OpenGL state around a frame: what the host had before Frame_Begin and
// has again after Frame_End, and what the frame leaves as the renderer set
// it. The frame uses everything: a clear, a textured primitive with every
// blend bit, a clip and a view.

std::string Floats(GLenum name, int count) {
  GLfloat values[16] = {};
  glGetFloatv(name, values);
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(values[i]) + " ";
  return text;
}
std::string Integers(GLenum name, int count) {
  GLint values[4] = {};
  glGetIntegerv(name, values);
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(values[i]) + " ";
  return text;
}
std::string Enabled(GLenum capability) { return glIsEnabled(capability) ? "on" : "off"; }
std::string TextureEnvironment() {
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  return std::to_string(mode);
}
std::string ModelView() {
  glMatrixMode(GL_MODELVIEW);
  return Floats(GL_MODELVIEW_MATRIX, 16);
}
std::string Projection() { return Floats(GL_PROJECTION_MATRIX, 16); }

struct StateCase {
  const char* what;
  void (*setByHost)();  // a value the renderer would not choose
  std::string (*read)();
  bool givenBack;  // after Frame_End as the host set it; otherwise as the frame left it
};

GLuint hostTexture;

// In an order that leaves each setting in place: the matrices are read and
// set with the matrix mode they need, and the matrix mode is read first.
const std::vector<StateCase>& States() {
  static const std::vector<StateCase> states = {
      {"the matrix mode (GL_PROJECTION after the frame)", [] { glMatrixMode(GL_TEXTURE); },
       [] { return Integers(GL_MATRIX_MODE, 1); }, false},
      {"the projection matrix",
       [] {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glScalef(0.5f, 0.25f, 1);
       },
       Projection, true},
      {"the model-view matrix",
       [] {
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glTranslatef(1, 2, 0);
       },
       ModelView, true},
      {"the depth test", [] { glDisable(GL_DEPTH_TEST); }, [] { return Enabled(GL_DEPTH_TEST); },
       true},
      {"the depth function", [] { glDepthFunc(GL_GREATER); },
       [] { return Integers(GL_DEPTH_FUNC, 1); }, true},
      {"the depth mask", [] { glDepthMask(GL_FALSE); },
       [] { return Integers(GL_DEPTH_WRITEMASK, 1); }, true},
      {"the depth clear value", [] { glClearDepth(0.5); },
       [] { return Floats(GL_DEPTH_CLEAR_VALUE, 1); }, true},
      {"lighting", [] { glEnable(GL_LIGHTING); }, [] { return Enabled(GL_LIGHTING); }, true},
      {"the shade model", [] { glShadeModel(GL_FLAT); }, [] { return Integers(GL_SHADE_MODEL, 1); },
       true},
      {"blending", [] { glDisable(GL_BLEND); }, [] { return Enabled(GL_BLEND); }, false},
      {"the blend function", [] { glBlendFunc(GL_ONE, GL_ZERO); },
       [] { return Integers(GL_BLEND_SRC, 1) + Integers(GL_BLEND_DST, 1); }, false},
      {"the texture environment",
       [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); }, TextureEnvironment,
       false},
      {"the scissor test (on, from the frame's View_SetClip)", [] { glDisable(GL_SCISSOR_TEST); },
       [] { return Enabled(GL_SCISSOR_TEST); }, false},
      {"the scissor box", [] { glScissor(1, 2, 3, 4); }, [] { return Integers(GL_SCISSOR_BOX, 4); },
       false},
      {"the viewport", [] { glViewport(1, 2, 30, 40); }, [] { return Integers(GL_VIEWPORT, 4); },
       false},
      {"the clear colour", [] { glClearColor(0.25f, 0.5f, 0.75f, 1); },
       [] { return Floats(GL_COLOR_CLEAR_VALUE, 4); }, false},
      {"the bound texture", [] { glBindTexture(GL_TEXTURE_2D, hostTexture); },
       [] { return Integers(GL_TEXTURE_BINDING_2D, 1); }, false},
      {"the vertex array", [] { glEnableClientState(GL_VERTEX_ARRAY); },
       [] { return Enabled(GL_VERTEX_ARRAY); }, false},
      // Set once by Core_Setup, and not again: the host's setting stays
      // for the frame (below).
      {"texturing (GL_TEXTURE_2D)", [] { glDisable(GL_TEXTURE_2D); },
       [] { return Enabled(GL_TEXTURE_2D); }, true},
  };
  return states;
}

void StateAroundAFrame(ScenarioContext& c) {
  glGenTextures(1, &hostTexture);
  const std::vector<uint8_t> file = EncodeTga(2, 2, std::vector<uint8_t>(2 * 2 * 4, 0x80));
  SurfaceId surface =
      c.renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false);
  std::vector<std::string> before;
  for (const StateCase& state : States()) {
    state.setByHost();
    before.push_back(state.read());
  }
  // The host's matrix mode, which the matrices' setting changed.
  glMatrixMode(GL_TEXTURE);

  c.renderer.Frame_Begin(0);
  c.renderer.Frame_Clear(0x000000);
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < 4; ++i)
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFFFFFFFFu, 0, 0};
  quad.surface = surface;
  quad.blend = MIX_ALPHA | MIX_COLOR_ADD | MIX_DEPTH;
  c.renderer.Draw_Quad(&quad);
  c.renderer.View_SetClip(10, 10, 100, 100);
  c.renderer.View_SetTransform(5, 5, 0, 0, 10, 2, 2);
  c.renderer.Draw_Quad(&quad);
  c.renderer.Frame_End();

  for (size_t i = 0; i < States().size(); ++i) {
    const StateCase& state = States()[i];
    std::string after = state.read();
    bool same = after == before[i];
    c.Expect(same == state.givenBack, std::string(state.what) + ": the host's [" + before[i] +
                                          "], after the frame [" + after + "], expected " +
                                          (state.givenBack ? "the host's" : "the renderer's"));
  }
  glDeleteTextures(1, &hostTexture);
}

// What the renderer sets once or keeps a record of, and does not set again
// at a frame: texturing, the texture environment or the binding, changed by
// the host between frames, stays in the next frame's drawing.
void StateChangedBetweenFrames(ScenarioContext& c) {
  const std::vector<uint8_t> texel = {200, 100, 50, 255};
  const std::vector<uint8_t> file = EncodeTga(1, 1, texel);
  SurfaceId surface =
      c.renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false);
  Quad quad = {};
  const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < 4; ++i)
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFF808080u, 0.5f, 0.5f};
  quad.surface = surface;
  quad.blend = MIX_ALPHA;
  auto drawFrame = [&] {
    c.renderer.Frame_Begin(0);
    c.renderer.Frame_Clear(0x000000);
    c.renderer.Draw_Quad(&quad);
    c.EndFrame();
  };
  drawFrame();
  c.ExpectPixel(5, 5, Rgb{100, 50, 25}, "grey times the texel");

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  drawFrame();
  c.ExpectPixel(5, 5, Rgb{200, 100, 50}, "the host's GL_REPLACE, left in place, replaces the grey");
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  glDisable(GL_TEXTURE_2D);
  drawFrame();
  c.ExpectPixel(5, 5, Rgb{128, 128, 128}, "with texturing off, the grey alone");
  glEnable(GL_TEXTURE_2D);

  GLuint other = 0;
  glGenTextures(1, &other);
  const uint8_t white[4] = {255, 255, 255, 255};
  glBindTexture(GL_TEXTURE_2D, other);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  drawFrame();
  c.ExpectPixel(5, 5, Rgb{128, 128, 128}, "the host's texture, left bound, is drawn in its place");
  glBindTexture(GL_TEXTURE_2D, surface);
  drawFrame();
  c.ExpectPixel(5, 5, Rgb{100, 50, 25}, "with the binding put back, the surface again");
  glDeleteTextures(1, &other);
}

}  // namespace

const std::vector<Answer>& Answers() {
  static const std::vector<Answer> answers = {
      {"lines_light_the_pixels_of_their_ends", DrawTheLines},
      {"core_log_adds_no_newline", LogLines},
      {"asset_load_takes_the_callers_name_and_a_block_of_any_alignment", AssetNameAndBlock},
      {"loaded_alpha_is_straight", StraightAlpha},
      {"surfaces_and_canvases_have_no_count_of_their_own", ManySurfacesAndCanvases},
      {"frame_end_gives_back_the_matrices_and_the_depth_and_lighting_state", StateAroundAFrame},
      {"the_texture_environment_and_binding_are_the_renderers_between_frames",
       StateChangedBetweenFrames},
  };
  return answers;
}

std::vector<std::string> RunAnswer(const Answer& answer, const PluginLibrary& plugin) {
  std::unique_ptr<HostWindow> window = HostWindow::Open(answer.name, kWindowWidth, kWindowHeight);
  if (!window) return {"no window"};
  window->PumpEvents();
  AnswerHost host;
  host.window = window->Handle();
  host.width = kWindowWidth;
  host.height = kWindowHeight;
  ORVO* renderer = plugin.Initialize(&host);
  if (!renderer) return {"Plugin_Initialize gave null"};
  pixel_scenarios::Scenario scenario{answer.name, answer.run};
  std::vector<std::string> failures = pixel_scenarios::RunScenario(scenario, *renderer, host);
  renderer->Core_Release();
  return failures;
}

std::vector<std::string> TheLastReleaseLeavesTheEngineAlone(const PluginLibrary& plugin) {
  std::vector<std::string> failures;
  auto expect = [&failures](bool passed, const char* what) {
    if (!passed) failures.push_back(what);
  };
  {
    std::unique_ptr<HostWindow> window = HostWindow::Open("engine", kWindowWidth, kWindowHeight);
    if (!window) return {"no window"};
    window->PumpEvents();
    auto engine = std::make_unique<RecordingHost>();
    engine->window = window->Handle();
    ORVO* renderer = plugin.Initialize(engine.get());
    if (!renderer) return {"Plugin_Initialize gave null"};
    expect(plugin.Initialize(engine.get()) == renderer, "a second holder gets the same object");
    expect(renderer->Core_Setup(), "Core_Setup on the first engine's window");
    renderer->Frame_Begin(0);
    renderer->Frame_End();
    const size_t callsBefore = engine->calls.size();
    renderer->Core_Release();
    renderer->Core_Release();  // the last
    expect(engine->calls.size() == callsBefore, "the releases call nothing of the engine");
    engine.reset();  // gone: a sanitized build catches any later use of it
    pixel_scenarios::ReleaseCurrentContext();
  }

  std::unique_ptr<HostWindow> window =
      HostWindow::Open("second engine", kWindowWidth, kWindowHeight);
  if (!window) return {"no second window"};
  window->PumpEvents();
  RecordingHost second;
  second.window = window->Handle();
  ORVO* again = plugin.Initialize(&second);
  if (!again) return {"Plugin_Initialize after the last release gave null"};
  expect(again->Core_Setup(), "Core_Setup on the second engine's window");
  again->Frame_Begin(0);
  again->Frame_Clear(0x000000);
  again->Draw_Line(10.5f, 10.5f, 20.5f, 10.5f, 0xFFFFFFFFu, 0.0f);
  again->Frame_End();
  expect(second.CallsTo(16) > 0, "the new renderer asks its own engine for the screen");
  pixel_scenarios::ReleaseCurrentContext();
  again->Core_Release();
  return failures;
}

}  // namespace host_answers
