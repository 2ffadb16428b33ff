#include "pixel_scenarios.h"

#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#if !defined(_WIN32)
#include <GL/glx.h>
#endif

#include "tga_image.h"
#include "test_images.h"

namespace pixel_scenarios {

namespace {

// ---------------------------------------------------------------------------
// Colours, geometry and images the scenarios are made of.

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255};

// Vertex colours, 0xAARRGGBB.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueGreen = 0xFF00FF00u;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;
constexpr uint32_t kOpaqueYellow = 0xFFFFFF00u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kHalfRed = 0x80FF0000u;  // alpha 128

// Frame_Clear colours of 24 bits are opaque 0xRRGGBB.
constexpr uint32_t kClearBlack = 0x000000u;
constexpr uint32_t kClearBlue = 0x0000FFu;

constexpr int32_t kAdditive = 0;  // no MIX_ALPHA: blend function (GL_SRC_ALPHA, GL_ONE)

std::string Describe(Rgb colour) {
  char text[32];
  snprintf(text, sizeof text, "(%d, %d, %d)", colour.red, colour.green, colour.blue);
  return text;
}

std::string Number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

struct Rect {
  float left, top, right, bottom;
};

// A quad over `area`, corners in the order top-left, top-right,
// bottom-right, bottom-left, with texture coordinates from (0, 0) at the
// top-left corner to (uMax, vMax).
Quad MakeQuad(Rect area, uint32_t colour, int32_t blend = MIX_ALPHA, float z = 0.0f,
              SurfaceId surface = 0, float uMax = 1.0f, float vMax = 1.0f) {
  Quad quad = {};
  quad.vertices[0] = {area.left, area.top, z, colour, 0.0f, 0.0f};
  quad.vertices[1] = {area.right, area.top, z, colour, uMax, 0.0f};
  quad.vertices[2] = {area.right, area.bottom, z, colour, uMax, vMax};
  quad.vertices[3] = {area.left, area.bottom, z, colour, 0.0f, vMax};
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}

void DrawQuad(ORVO& renderer, Rect area, uint32_t colour, int32_t blend = MIX_ALPHA,
              float z = 0.0f) {
  Quad quad = MakeQuad(area, colour, blend, z);
  renderer.Draw_Quad(&quad);
}

const Rect kWholeWindow{0.0f, 0.0f, float(kWindowWidth), float(kWindowHeight)};

struct Rgba8 {
  uint8_t red, green, blue, alpha;
};

// The TGA file of a picture whose pixels `pixel` gives.
std::vector<uint8_t> TgaImage(int width, int height,
                              Rgba8 (*pixel)(int x, int y, int width, int height)) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba8 p = pixel(x, y, width, height);
      rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
    }
  }
  return EncodeTga(width, height, rgba);
}

// The pattern image: a top row, a bottom row and a left and a right half in
// between, all opaque and distinct, so that a flipped, mirrored or
// channel-swapped picture shows.
constexpr Rgba8 kTopRow{255, 0, 0, 255};
constexpr Rgba8 kBottomRow{16, 32, 48, 255};
constexpr Rgba8 kLeftHalf{40, 200, 90, 255};
constexpr Rgba8 kRightHalf{200, 60, 250, 255};
constexpr int kPatternWidth = 100;
constexpr int kPatternHeight = 60;

Rgba8 PatternPixel(int x, int y, int width, int height) {
  if (y == 0) return kTopRow;
  if (y == height - 1) return kBottomRow;
  return x < width / 2 ? kLeftHalf : kRightHalf;
}

Rgb AsRgb(Rgba8 colour) { return {colour.red, colour.green, colour.blue}; }

// A small texture of one colour, for the texture environment.
constexpr Rgba8 kTexel{100, 50, 20, 255};
Rgba8 PlainPixel(int, int, int, int) { return kTexel; }

SurfaceId LoadFromMemory(ORVO& renderer, const std::vector<uint8_t>& file) {
  return renderer.Surface_Load(file.data(), static_cast<uint32_t>(file.size()), false);
}

GLint BoundTexture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

// Level 0 of a texture as RGBA bytes; the binding is restored afterwards so
// that the renderer's record of it stays true.
std::vector<uint8_t> TextureBytes(SurfaceId surface, int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0xAB);
  GLint before = BoundTexture();
  glBindTexture(GL_TEXTURE_2D, surface);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before));
  return bytes;
}

bool AllZero(const std::vector<uint8_t>& bytes) {
  for (uint8_t byte : bytes) {
    if (byte != 0) return false;
  }
  return true;
}

std::string GlString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "(null)";
}

GLint GlInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

void ExpectText(ScenarioContext& c, const std::string& seen, const std::string& expected,
                const std::string& what) {
  c.Expect(seen == expected, what + ": got \"" + seen + "\", expected \"" + expected + "\"");
}

void ExpectInteger(ScenarioContext& c, long long seen, long long expected,
                   const std::string& what) {
  c.Expect(seen == expected,
           what + ": got " + std::to_string(seen) + ", expected " + std::to_string(expected));
}

// The four channels of OpenGL's clear colour, each within half a step of
// eight bits.
void ExpectClearColour(ScenarioContext& c, const float (&expected)[4], const std::string& what) {
  GLfloat seen[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, seen);
  bool matches = true;
  for (int i = 0; i < 4; ++i) {
    float difference = seen[i] - expected[i];
    matches = matches && difference < 0.002f && difference > -0.002f;
  }
  c.Expect(matches, what + ": clear colour (" + Number(seen[0]) + ", " + Number(seen[1]) + ", " +
                        Number(seen[2]) + ", " + Number(seen[3]) + "), expected (" +
                        Number(expected[0]) + ", " + Number(expected[1]) + ", " +
                        Number(expected[2]) + ", " + Number(expected[3]) + ")");
}

// A frame cleared to `clearColour`, ready for drawing.
void BeginClearedFrame(ScenarioContext& c, uint32_t clearColour = kClearBlack) {
  c.renderer.Frame_Begin(0);
  c.renderer.Frame_Clear(clearColour);
}

// The errors OpenGL holds, which an engine's own glGetError would take for
// its own: none.
void ExpectNoOpenGLError(ScenarioContext& c, const std::string& what) {
  // OpenGL keeps one flag per kind of error.
  for (int i = 0; i < 8; ++i) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    c.Expect(false, what + ": OpenGL error " + std::to_string(error));
  }
}

GLboolean DepthWriteMask() {
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  return mask;
}

// ---------------------------------------------------------------------------
// Device set-up.

void DeviceSetUp(ScenarioContext& c) {
  const std::vector<std::string>& lines = c.host.logLines;
  ExpectInteger(c, static_cast<long long>(lines.size()), 4, "log lines written by Core_Setup");
  if (lines.size() == 4) {
    ExpectText(c, lines[0], "OGL Driver: " + GlString(GL_RENDERER) + " (hrmmm)", "driver line");
    ExpectText(c, lines[1], "Description: " + GlString(GL_VENDOR), "vendor line");
    ExpectText(c, lines[2], "Version: " + GlString(GL_VERSION), "version line");
    ExpectText(c, lines[3], "Mode: 800 x 600\n", "mode line");
  }
  const float kOpaqueBlack[4] = {0, 0, 0, 1};
  ExpectClearColour(c, kOpaqueBlack, "after Core_Setup");
  c.Expect(glIsEnabled(GL_DEPTH_TEST), "the depth test is on after Core_Setup");
  ExpectInteger(c, GlInteger(GL_DEPTH_FUNC), GL_LEQUAL, "depth function after Core_Setup");
  c.Expect(!glIsEnabled(GL_BLEND), "blending is still off after Core_Setup");
  c.Expect(glIsEnabled(GL_TEXTURE_2D), "texturing is on after Core_Setup");
  GLint depthBits = GlInteger(GL_DEPTH_BITS);
  c.Expect(depthBits >= 16, "at least 16 depth bits, got " + std::to_string(depthBits));
}

// ---------------------------------------------------------------------------
// Primitives under the frame's pixel projection.

// A quad from (10, 20) to (30, 50) covers the pixels 10..29 by 20..49: pixel
// (x, y) is the square from x to x + 1, counted from the top-left corner.
void QuadCoversNamedPixels(ScenarioContext& c) {
  BeginClearedFrame(c);
  DrawQuad(c.renderer, {10, 20, 30, 50}, kOpaqueWhite);
  c.EndFrame();

  c.ExpectPixels({
      {10, 20, kWhite, "top-left pixel"},
      {29, 20, kWhite, "top-right pixel"},
      {10, 49, kWhite, "bottom-left pixel"},
      {29, 49, kWhite, "bottom-right pixel"},
      {9, 20, kBlack, "left of the quad"},
      {30, 20, kBlack, "right of the quad"},
      {10, 19, kBlack, "above the quad"},
      {10, 50, kBlack, "below the quad"},
      {30, 50, kBlack, "off the bottom-right"},
      {10, kWindowHeight - 21, kBlack, "where y running up would put it"},
  });
}

// Vertex colours are 0xAARRGGBB whatever OpenGL's byte order: red and blue
// must not swap, and alpha 0x80 blends half of the colour over black.
void VertexColoursAndAlpha(ScenarioContext& c) {
  BeginClearedFrame(c);
  DrawQuad(c.renderer, {0, 0, 100, 100}, kOpaqueRed);
  DrawQuad(c.renderer, {100, 0, 200, 100}, kOpaqueBlue);
  DrawQuad(c.renderer, {200, 0, 300, 100}, kHalfRed);
  c.EndFrame();

  c.ExpectPixels({
      {50, 50, kRed, "0xFFFF0000 is red"},
      {150, 50, kBlue, "0xFF0000FF is blue"},
      {250, 50, {128, 0, 0}, "0x80FF0000 over black"},
  });
}

// Over blue: alpha blending replaces half of it, additive blending keeps it.
void AlphaVersusAdditiveBlending(ScenarioContext& c) {
  BeginClearedFrame(c, kClearBlue);
  DrawQuad(c.renderer, {0, 0, 100, 100}, kHalfRed, MIX_ALPHA);
  DrawQuad(c.renderer, {100, 0, 200, 100}, kHalfRed, kAdditive);
  c.EndFrame();

  c.ExpectPixels({
      {50, 50, {128, 0, 127}, "half red alpha-blended over blue"},
      {150, 50, {128, 0, 255}, "half red added to blue"},
      {250, 50, kBlue, "the background"},
  });
}

// MIX_COLOR_ADD adds the texel to the vertex colour; without it they are
// multiplied.
void ColourAddVersusModulate(ScenarioContext& c) {
  SurfaceId texture = LoadFromMemory(c.renderer, TgaImage(2, 2, PlainPixel));
  c.Expect(texture != 0, "a 2 x 2 image loads");
  constexpr uint32_t kGrey = 0xFF808080u;

  BeginClearedFrame(c);
  Quad modulated = MakeQuad({0, 0, 100, 100}, kGrey, MIX_ALPHA, 0.0f, texture);
  Quad added = MakeQuad({100, 0, 200, 100}, kGrey, MIX_ALPHA | MIX_COLOR_ADD, 0.0f, texture);
  c.renderer.Draw_Quad(&modulated);
  c.renderer.Draw_Quad(&added);
  c.EndFrame();

  c.ExpectPixel(50, 50, {kTexel.red * 128 / 255, kTexel.green * 128 / 255, kTexel.blue * 128 / 255},
                "grey times the texel");
  c.ExpectPixel(150, 50, {kTexel.red + 128, kTexel.green + 128, kTexel.blue + 128},
                "grey plus the texel");
}

// A line through pixel centres lights the pixels it crosses and no row or
// column beside them. Its ends are left two pixels of room each way: OpenGL
// does not fix which pixel a line's last one is (the diamond-exit rule is
// only a recommendation; llvmpipe, softpipe and zink's Vulkan lines each end
// their own way), so no end pixel is asserted, lit or dark.
void LinesLandOnTheirPixels(ScenarioContext& c) {
  BeginClearedFrame(c);
  c.renderer.Draw_Line(100.0f, 300.5f, 300.0f, 300.5f, kOpaqueYellow, 0.0f);  // across
  c.renderer.Draw_Line(500.5f, 100.0f, 500.5f, 200.0f, kOpaqueYellow, 0.0f);  // down
  c.EndFrame();

  c.ExpectPixels({
      {101, 300, kYellow, "start of the horizontal line"},
      {200, 300, kYellow, "middle of the horizontal line"},
      {298, 300, kYellow, "end of the horizontal line"},
      {200, 299, kBlack, "above the horizontal line"},
      {200, 301, kBlack, "below the horizontal line"},
      {97, 300, kBlack, "before the horizontal line"},
      {303, 300, kBlack, "after the horizontal line"},
      {500, 101, kYellow, "top of the vertical line"},
      {500, 150, kYellow, "middle of the vertical line"},
      {500, 198, kYellow, "bottom of the vertical line"},
      {499, 150, kBlack, "left of the vertical line"},
      {501, 150, kBlack, "right of the vertical line"},
      {500, 97, kBlack, "above the vertical line"},
      {500, 203, kBlack, "below the vertical line"},
  });
}

// The triangle (100, 100), (200, 100), (100, 200): pixels with x >= 100,
// y >= 100 and x + y below 299. The centres of the pixels with x + y = 299
// lie on the long edge, a tie that each implementation breaks its own way,
// so the pixels asserted keep away from it.
void TriangleLandsOnItsPixels(ScenarioContext& c) {
  Triangle triangle = {};
  triangle.vertices[0] = {100, 100, 0, kOpaqueGreen, 0, 0};
  triangle.vertices[1] = {200, 100, 0, kOpaqueGreen, 0, 0};
  triangle.vertices[2] = {100, 200, 0, kOpaqueGreen, 0, 0};
  triangle.surface = 0;
  triangle.blend = MIX_ALPHA;

  BeginClearedFrame(c);
  c.renderer.Draw_Triangle(&triangle);
  c.EndFrame();

  c.ExpectPixels({
      {100, 100, kGreen, "the right-angle corner"},
      {180, 105, kGreen, "near the top edge"},
      {105, 180, kGreen, "near the left edge"},
      {140, 140, kGreen, "inside the long edge"},
      {160, 160, kBlack, "beyond the long edge"},
      {99, 150, kBlack, "left of the triangle"},
      {150, 99, kBlack, "above the triangle"},
      {201, 101, kBlack, "right of the top corner"},
  });
}

// A run written straight into the vertex buffer, in 0xAARRGGBB, is drawn
// with the quad appended behind it by one flush.
void DirectBatchRun(ScenarioContext& c) {
  BeginClearedFrame(c);
  int32_t capacity = 0;
  Vertex* vertices = c.renderer.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  c.Expect(vertices != nullptr, "Batch_Open hands out the buffer in a frame");
  ExpectInteger(c, capacity, 1000, "quad capacity");
  if (vertices) {
    Quad first = MakeQuad({300, 300, 400, 400}, kOpaqueRed);
    Quad second = MakeQuad({400, 300, 500, 400}, kOpaqueBlue);
    for (int i = 0; i < 4; ++i) {
      vertices[i] = first.vertices[i];
      vertices[4 + i] = second.vertices[i];
    }
    // The third quad is left as the buffer came: all zero, so transparent.
    c.renderer.Batch_Close(3);
  }
  DrawQuad(c.renderer, {500, 300, 600, 400}, kOpaqueGreen);
  c.EndFrame();

  c.ExpectPixels({
      {350, 350, kRed, "first quad written into the buffer"},
      {450, 350, kBlue, "second quad written into the buffer"},
      {550, 350, kGreen, "quad appended by Draw_Quad"},
      {0, 0, kBlack, "the unwritten quad at the origin"},
  });
}

// Ten quads, each 40 pixels wide, red and blue by turns, from x = 0.
constexpr int kTenQuads = 10;
Quad ColumnQuad(int i) {
  float left = 40.0f * i;
  return MakeQuad({left, 100, left + 40, 200}, i % 2 ? kOpaqueBlue : kOpaqueRed);
}

void ExpectTenColumns(ScenarioContext& c, int shown, const std::string& what) {
  for (int i = 0; i < kTenQuads; ++i) {
    Rgb expected = i >= shown ? kBlack : i % 2 ? kBlue : kRed;
    c.ExpectPixel(40 * i + 20, 150, expected, what + ", quad " + std::to_string(i));
  }
}

// Ten column quads written through the pointer Batch_Open handed out.
void WriteTenColumns(ScenarioContext& c, Vertex* vertices) {
  c.Expect(vertices != nullptr, "Batch_Open hands out the buffer in a frame");
  if (!vertices) return;
  for (int i = 0; i < kTenQuads; ++i) {
    Quad quad = ColumnQuad(i);
    for (int corner = 0; corner < 4; ++corner) vertices[4 * i + corner] = quad.vertices[corner];
  }
}

// A second Batch_Close of the run counts again, as the letter's does.
void SecondBatchCloseCountsAgain(ScenarioContext& c) {
  BeginClearedFrame(c);
  int32_t capacity = 0;
  WriteTenColumns(c, c.renderer.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity));
  c.renderer.Batch_Close(5);
  c.renderer.Batch_Close(kTenQuads);
  c.EndFrame();
  ExpectTenColumns(c, kTenQuads, "Batch_Close(5), then Batch_Close(10)");
}

// A flush inside the run (a clip, a transform) does not end it: the quads
// written after it are drawn by its Batch_Close.
void BatchCloseAfterAFlushInsideTheRun(ScenarioContext& c) {
  for (bool clip : {true, false}) {
    BeginClearedFrame(c);
    int32_t capacity = 0;
    Vertex* vertices = c.renderer.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
    if (clip) {
      c.renderer.View_SetClip(0, 0, 0, 0);
    } else {
      c.renderer.View_SetTransform(0, 0, 0, 0, 0, 1, 0);
    }
    WriteTenColumns(c, vertices);
    c.renderer.Batch_Close(kTenQuads);
    c.EndFrame();
    ExpectTenColumns(c, kTenQuads, clip ? "after View_SetClip" : "after View_SetTransform");
  }
}

// With no run open, Batch_Close leaves the quads Draw_Quad queued.
void BatchCloseWithoutARunKeepsTheQueue(ScenarioContext& c) {
  BeginClearedFrame(c);
  for (int i = 0; i < 5; ++i) {
    Quad quad = ColumnQuad(i);
    c.renderer.Draw_Quad(&quad);
  }
  c.renderer.Batch_Close(3);
  c.EndFrame();
  ExpectTenColumns(c, 5, "five quads, then Batch_Close(3)");
}

// A texture the host makes itself in the renderer's context: its name is a
// surface like any other, drawn with and measured by OpenGL.
void HostMadeTextureIsASurface(ScenarioContext& c) {
  constexpr int kSide = 4, kHeight = 2;
  std::vector<uint8_t> texels;
  for (int i = 0; i < kSide * kHeight; ++i) {
    texels.insert(texels.end(), {kTexel.red, kTexel.green, kTexel.blue, kTexel.alpha});
  }
  GLint before = BoundTexture();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before));

  ExpectInteger(c, c.renderer.Surface_GetWidth(texture, false), kSide, "its width");
  ExpectInteger(c, c.renderer.Surface_GetHeight(texture, false), kHeight, "its height");
  ExpectInteger(c, BoundTexture(), before, "binding after asking its size");
  BeginClearedFrame(c);
  Quad quad = MakeQuad({100, 100, 200, 200}, kOpaqueWhite, MIX_ALPHA, 0.0f, texture);
  c.renderer.Draw_Quad(&quad);
  Quad untextured = MakeQuad({300, 100, 400, 200}, kOpaqueWhite, MIX_ALPHA, 0.0f,
                             texture + 1000);  // no texture has this name
  c.renderer.Draw_Quad(&untextured);
  c.EndFrame();
  c.ExpectPixel(150, 150, AsRgb(kTexel), "a quad with the host's texture");
  c.ExpectPixel(350, 150, kWhite, "a quad with a name that is no texture");
  glDeleteTextures(1, &texture);
}

// ---------------------------------------------------------------------------
// Clipping, the view transform, depth and clearing.

// The clip rectangle is in OpenGL's window coordinates: y from the bottom
// edge, unconverted. (100, 50, 200, 100) keeps x 100..299 and, counted from
// the top, y 450..549.
void ScissorInWindowCoordinates(ScenarioContext& c) {
  BeginClearedFrame(c);
  c.renderer.View_SetClip(100, 50, 200, 100);
  DrawQuad(c.renderer, kWholeWindow, kOpaqueRed);
  c.EndFrame();

  c.ExpectPixels({
      {100, 450, kRed, "top-left corner of the clip rectangle"},
      {299, 549, kRed, "bottom-right corner of the clip rectangle"},
      {99, 500, kBlack, "left of the clip rectangle"},
      {300, 500, kBlack, "right of the clip rectangle"},
      {200, 449, kBlack, "above the clip rectangle"},
      {200, 550, kBlack, "below the clip rectangle"},
      {200, 100, kBlack, "where a top-down rectangle would be"},
  });

  // Four zeros switch clipping off again.
  BeginClearedFrame(c);
  c.renderer.View_SetClip(100, 50, 200, 100);
  c.renderer.View_SetClip(0, 0, 0, 0);
  DrawQuad(c.renderer, kWholeWindow, kOpaqueGreen);
  c.EndFrame();
  c.ExpectPixel(200, 500, kGreen, "inside the old clip rectangle, clipping off");
  c.ExpectPixel(700, 100, kGreen, "outside the old clip rectangle, clipping off");

  // A clip set between frames does not reach into the next one.
  c.renderer.View_SetClip(100, 50, 200, 100);
  BeginClearedFrame(c);
  DrawQuad(c.renderer, kWholeWindow, kOpaqueBlue);
  c.EndFrame();
  c.ExpectPixel(700, 100, kBlue, "clip set before Frame_Begin");
}

// A positive angle turns clockwise on the y-down screen: the bar from
// x 100..200, y 10..30 turns about the origin to x -30..-10, y 100..200, and
// the view at x = -400 moves it to x 370..390. The turn is computed in
// floating point (cos 90 degrees is not quite 0), so each edge may land a
// hair beside its whole coordinate: the pixel on either side of an edge is
// not asserted.
void RotationByNinetyDegrees(ScenarioContext& c) {
  BeginClearedFrame(c);
  c.renderer.View_SetTransform(-400.0f, 0.0f, 0.0f, 0.0f, 90.0f, 1.0f, 1.0f);
  DrawQuad(c.renderer, {100, 10, 200, 30}, kOpaqueWhite);
  c.EndFrame();

  c.ExpectPixels({
      {380, 150, kWhite, "the turned bar"},
      {371, 101, kWhite, "top-left of the turned bar"},
      {388, 198, kWhite, "bottom-right of the turned bar"},
      {368, 150, kBlack, "left of the turned bar"},
      {391, 150, kBlack, "right of the turned bar"},
      {150, 20, kBlack, "where the bar would be without the view"},
  });
}

// Scaled by (2, 3), then moved by (100, 50): the square 10..20 becomes
// x 120..140, y 80..110. Queued quads are drawn under the view they were
// queued in; a vertical scale of 0, and Frame_Clear, go back to no view.
void ScaleAndTranslate(ScenarioContext& c) {
  BeginClearedFrame(c);
  DrawQuad(c.renderer, {300, 300, 310, 310}, kOpaqueRed);  // queued before the view
  c.renderer.View_SetTransform(-100.0f, -50.0f, 7.0f, 9.0f, 0.0f, 2.0f, 3.0f);
  DrawQuad(c.renderer, {10, 10, 20, 20}, kOpaqueWhite);
  c.renderer.View_SetTransform(-100.0f, -50.0f, 0.0f, 0.0f, 45.0f, 2.0f, 0.0f);
  DrawQuad(c.renderer, {500, 500, 510, 510}, kOpaqueGreen);
  c.EndFrame();

  c.ExpectPixels({
      {120, 80, kWhite, "top-left of the scaled square"},
      {139, 109, kWhite, "bottom-right of the scaled square"},
      {119, 95, kBlack, "left of the scaled square"},
      {140, 95, kBlack, "right of the scaled square"},
      {130, 79, kBlack, "above the scaled square"},
      {130, 110, kBlack, "below the scaled square"},
      {305, 305, kRed, "quad queued before the view, unmoved"},
      {505, 505, kGreen, "quad after a vertical scale of 0, unmoved"},
  });

  // Frame_Clear resets the view too.
  BeginClearedFrame(c);
  c.renderer.View_SetTransform(-100.0f, -50.0f, 0.0f, 0.0f, 0.0f, 2.0f, 3.0f);
  c.renderer.Frame_Clear(kClearBlack);
  DrawQuad(c.renderer, {10, 10, 20, 20}, kOpaqueWhite);
  c.EndFrame();
  c.ExpectPixel(15, 15, kWhite, "quad after Frame_Clear, unmoved");
  c.ExpectPixel(130, 95, kBlack, "where the view would have put it");
}

constexpr int32_t kDepthTested = MIX_ALPHA | MIX_DEPTH;
// z runs towards the viewer: 0.5 is in front of -0.5.
constexpr float kNear = 0.5f;
constexpr float kFar = -0.5f;

// With MIX_DEPTH the nearer quad wins whichever comes first.
void DepthTestedQuadsInBothOrders(ScenarioContext& c) {
  constexpr float kShift = 400.0f;  // the second pair, drawn in the other order
  const Rect nearArea{100, 100, 250, 200};
  const Rect farArea{150, 150, 300, 250};
  auto shifted = [](Rect r) { return Rect{r.left + kShift, r.top, r.right + kShift, r.bottom}; };

  BeginClearedFrame(c);
  DrawQuad(c.renderer, nearArea, kOpaqueRed, kDepthTested, kNear);
  DrawQuad(c.renderer, farArea, kOpaqueGreen, kDepthTested, kFar);
  DrawQuad(c.renderer, shifted(farArea), kOpaqueGreen, kDepthTested, kFar);
  DrawQuad(c.renderer, shifted(nearArea), kOpaqueRed, kDepthTested, kNear);
  c.EndFrame();

  c.ExpectPixels({
      {200, 175, kRed, "overlap, near quad drawn first"},
      {600, 175, kRed, "overlap, near quad drawn last"},
      {280, 230, kGreen, "far quad outside the overlap"},
      {680, 230, kGreen, "far quad outside the overlap, other order"},
  });
}

// A primitive without MIX_DEPTH turns depth writes off, and OpenGL's clear
// obeys them: Frame_Clear clears the depth all the same, so a depth-tested
// quad behind what was drawn before the clear shows, and it leaves depth
// writes as they were.
const Rect kDepthArea{100, 100, 300, 300};

void FrameClearClearsTheDepthInAFrame(ScenarioContext& c) {
  BeginClearedFrame(c);
  DrawQuad(c.renderer, kDepthArea, kOpaqueRed, kDepthTested, kNear);
  DrawQuad(c.renderer, {500, 100, 600, 200}, kOpaqueWhite, MIX_ALPHA);
  c.Expect(!DepthWriteMask(), "a primitive without MIX_DEPTH turns depth writes off");
  c.renderer.Frame_Clear(kClearBlack);
  c.Expect(!DepthWriteMask(), "depth writes still off after Frame_Clear");
  DrawQuad(c.renderer, kDepthArea, kOpaqueGreen, kDepthTested, kFar);
  c.EndFrame();
  c.ExpectPixel(200, 200, kGreen, "a depth-tested quad behind the depth of before the clear");
}

// Drawn before the first frame, a primitive without MIX_DEPTH leaves depth
// writes off in the state that every frame's end puts back, so the clear of
// each frame meets them off.
void FrameClearClearsTheDepthAfterDrawingBeforeTheFirstFrame(ScenarioContext& c) {
  // Under the identity projection of before the first frame these land
  // outside the window.
  DrawQuad(c.renderer, kDepthArea, kOpaqueRed, kDepthTested, kNear);
  DrawQuad(c.renderer, kDepthArea, kOpaqueRed, MIX_ALPHA);

  BeginClearedFrame(c);
  DrawQuad(c.renderer, kDepthArea, kOpaqueRed, kDepthTested, kNear);
  c.EndFrame();
  c.ExpectPixel(200, 200, kRed, "the near quad of the first frame");

  c.renderer.Frame_Begin(0);
  const GLboolean depthWrites = DepthWriteMask();
  c.renderer.Frame_Clear(kClearBlack);
  c.Expect(DepthWriteMask() == depthWrites, "depth writes after Frame_Clear as they were");
  DrawQuad(c.renderer, kDepthArea, kOpaqueGreen, kDepthTested, kFar);
  c.EndFrame();
  c.ExpectPixel(200, 200, kGreen, "a depth-tested quad behind the depth of the frame before");
}

// A minimised window: Windows gives a client area of 0 x 0 and the host
// answers that size. A frame with a side of 0 draws nothing of what it is
// given (the clear is no drawing: it clears the window's pixels as ever)
// and leaves no OpenGL error; the frame after the window comes back draws
// as usual.
void ScreenWithoutPixelsDrawsNothing(ScenarioContext& c) {
  const struct {
    int32_t width, height;
  } kScreens[] = {{0, 0}, {0, kWindowHeight}, {kWindowWidth, 0}};
  for (const auto& screen : kScreens) {
    const std::string what =
        "a screen of " + std::to_string(screen.width) + " x " + std::to_string(screen.height);
    c.host.width = screen.width;
    c.host.height = screen.height;
    c.renderer.Frame_Begin(0);
    ExpectNoOpenGLError(c, what + ", after Frame_Begin");
    c.renderer.Frame_Clear(kClearBlue);
    DrawQuad(c.renderer, kWholeWindow, kOpaqueRed);
    DrawQuad(c.renderer, {0, 0, 1, 1}, kOpaqueWhite, kDepthTested, kNear);
    Triangle triangle = {};
    triangle.vertices[0] = {0, 0, 0, kOpaqueGreen, 0, 0};
    triangle.vertices[1] = {float(kWindowWidth), 0, 0, kOpaqueGreen, 0, 0};
    triangle.vertices[2] = {0, float(kWindowHeight), 0, kOpaqueGreen, 0, 0};
    triangle.blend = MIX_ALPHA;
    c.renderer.Draw_Triangle(&triangle);
    c.renderer.Draw_Line(0.5f, 0.5f, 799.5f, 0.5f, kOpaqueYellow, 0.0f);
    c.renderer.Draw_Line(0.5f, 0.5f, 0.5f, 599.5f, kOpaqueYellow, 0.0f);
    c.renderer.Draw_Line(100.0f, 300.5f, 300.0f, 300.5f, kOpaqueYellow, 0.0f);
    int32_t capacity = 0;
    Vertex* vertices = c.renderer.Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
    c.Expect(vertices != nullptr, what + ": Batch_Open hands out the buffer");
    if (vertices) {
      Quad quad = MakeQuad(kWholeWindow, kOpaqueWhite);
      for (int i = 0; i < 4; ++i) vertices[i] = quad.vertices[i];
      c.renderer.Batch_Close(1);
    }
    c.EndFrame();
    ExpectNoOpenGLError(c, what + ", after the frame");
    c.ExpectEveryPixel(kBlue, what + ", only the clear");

    c.host.width = kWindowWidth;
    c.host.height = kWindowHeight;
    BeginClearedFrame(c);
    DrawQuad(c.renderer, {10, 20, 30, 50}, kOpaqueWhite);
    c.EndFrame();
    ExpectNoOpenGLError(c, what + ", in the frame after it");
    c.ExpectPixels({
        {10, 20, kWhite, "top-left pixel of the quad in the frame after"},
        {29, 49, kWhite, "bottom-right pixel of the quad in the frame after"},
        {9, 20, kBlack, "left of the quad in the frame after"},
        {30, 50, kBlack, "off the bottom-right of the quad in the frame after"},
        {799, 599, kBlack, "the far corner in the frame after"},
    });
  }
}

// Values of 24 bits are opaque 0xRRGGBB; larger ones are 0xRRGGBBAA.
void FrameClearColours(ScenarioContext& c) {
  const struct {
    uint32_t colour;
    Rgb pixel;
    float clearValue[4];
  } kClears[] = {
      {0x00FF0000u, kRed, {1, 0, 0, 1}},
      {0x000000FFu, kBlue, {0, 0, 1, 1}},
      {0x00FFFFFFu, kWhite, {1, 1, 1, 1}},
      {0x80808080u, {128, 128, 128}, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f}},
      {0xFF000000u, kRed, {1, 0, 0, 0}},
  };
  for (const auto& clear : kClears) {
    char what[40];
    snprintf(what, sizeof what, "Frame_Clear(0x%08X)", clear.colour);
    c.renderer.Frame_Begin(0);
    c.renderer.Frame_Clear(clear.colour);
    ExpectClearColour(c, clear.clearValue, what);
    c.EndFrame();
    c.ExpectPixel(400, 300, clear.pixel, what);
  }
}

// ---------------------------------------------------------------------------
// Surfaces and canvases.

// The image at its own size on a quad of the same size: pixel centres fall
// on texel centres, so the colours come out exact, top row at the top.
// Loaded the way an application does, by asset name.
void LoadedImageOnAQuad(ScenarioContext& c) {
  c.host.assets["pattern.tga"] = TgaImage(kPatternWidth, kPatternHeight, PatternPixel);
  SurfaceId image = c.renderer.Surface_Load("pattern.tga", 0, false);
  c.Expect(image != 0, "the pattern loads by asset name");
  ExpectInteger(c, c.host.assetFrees, 1, "asset blocks given back");

  BeginClearedFrame(c);
  Quad quad = MakeQuad({200, 100, 200 + kPatternWidth, 100 + kPatternHeight}, kOpaqueWhite,
                       MIX_ALPHA, 0.0f, image);
  c.renderer.Draw_Quad(&quad);
  c.EndFrame();

  c.ExpectPixels({
      {205, 100, AsRgb(kTopRow), "top row of the image, left"},
      {295, 100, AsRgb(kTopRow), "top row of the image, right"},
      {205, 130, AsRgb(kLeftHalf), "left half"},
      {249, 130, AsRgb(kLeftHalf), "last column of the left half"},
      {250, 130, AsRgb(kRightHalf), "first column of the right half"},
      {295, 130, AsRgb(kRightHalf), "right half"},
      {250, 159, AsRgb(kBottomRow), "bottom row of the image"},
      {250, 160, kBlack, "below the image"},
  });
}

// Loaded surfaces repeat: texture coordinates 0..2 show the image twice.
void LoadedImageRepeats(ScenarioContext& c) {
  SurfaceId image =
      LoadFromMemory(c.renderer, TgaImage(kPatternWidth, kPatternHeight, PatternPixel));
  c.Expect(image != 0, "the pattern loads from memory");

  BeginClearedFrame(c);
  Quad quad = MakeQuad({0, 0, 2 * kPatternWidth, kPatternHeight}, kOpaqueWhite, MIX_ALPHA, 0.0f,
                       image, 2.0f, 1.0f);
  c.renderer.Draw_Quad(&quad);
  c.EndFrame();

  c.ExpectPixels({
      {25, 30, AsRgb(kLeftHalf), "left half, first copy"},
      {75, 30, AsRgb(kRightHalf), "right half, first copy"},
      {125, 30, AsRgb(kLeftHalf), "left half, second copy"},
      {175, 30, AsRgb(kRightHalf), "right half, second copy"},
  });
}

// Sizes both ways, two loads of one file, the binding around a load, and
// freeing.
void LoadedSurfaces(ScenarioContext& c) {
  std::vector<uint8_t> file = TgaImage(kPatternWidth, kPatternHeight, PatternPixel);
  SurfaceId bystander = c.renderer.Surface_Create(4, 4);
  GLint before = BoundTexture();
  glBindTexture(GL_TEXTURE_2D, bystander);

  SurfaceId first = LoadFromMemory(c.renderer, file);
  SurfaceId second = LoadFromMemory(c.renderer, file);
  ExpectInteger(c, BoundTexture(), bystander, "binding after two loads");
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before));

  std::string ids = std::to_string(first) + " and " + std::to_string(second);
  c.Expect(first != 0 && second != 0 && first != second, "two loads give two surfaces, got " + ids);
  for (bool imageSize : {true, false}) {
    std::string form = imageSize ? " (image size)" : " (texture size)";
    ExpectInteger(c, c.renderer.Surface_GetWidth(first, imageSize), kPatternWidth, "width" + form);
    ExpectInteger(c, c.renderer.Surface_GetHeight(first, imageSize), kPatternHeight,
                  "height" + form);
  }

  c.renderer.Surface_Free(first);
  ExpectInteger(c, c.renderer.Surface_GetWidth(first, true), 0, "width of a freed surface");
  ExpectInteger(c, c.renderer.Surface_GetWidth(second, true), kPatternWidth,
                "width of the other surface");
  c.renderer.Surface_Free(0);
  ExpectInteger(c, c.renderer.Surface_GetWidth(second, false), kPatternWidth,
                "the other surface after Surface_Free(0)");

  SurfaceId refused = c.renderer.Surface_Load("not an image", 12, false);
  ExpectInteger(c, refused, 0, "Surface_Load of bytes that are no image");
}

// DDS (each DXT kind and uncompressed), Radiance HDR and PSD with alpha,
// each loaded from memory and drawn at its own size, alpha-blended over
// black: the decoded pixels reach the screen, translucent rows blended by
// their alpha (DXT1's transparent row leaves the background).
void LoadedFormatsDrawTheirPixels(ScenarioContext& c) {
  const char* const kImages[] = {
      "pattern_100x60_DXT1.dds", "pattern_100x60_DXT3.dds", "pattern_100x60_DXT5.dds",
      "bgra_100x60.dds",         "pattern_100x60.hdr",      "pattern_100x60.psd",
      "packbits_100x60.psd",
  };
  constexpr int kAcross = 4, kStep = 110;
  struct Probe {
    int x, y;
    const char* what;
  };
  constexpr Probe kProbes[] = {
      {5, 0, "top row"}, {10, 30, "left half"}, {90, 30, "right half"}, {50, 59, "bottom row"}};
  std::vector<SurfaceId> surfaces;
  for (const char* name : kImages) {
    const orvo_test::TestImage& image = orvo_test::TestImageNamed(name);
    surfaces.push_back(LoadFromMemory(c.renderer, image.bytes));
    c.Expect(surfaces.back() != 0, std::string(name) + " loads");
  }
  BeginClearedFrame(c);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const float left = 10.0f + static_cast<float>(i % kAcross) * kStep;
    const float top = 10.0f + static_cast<float>(i / kAcross) * kStep;
    Quad quad = MakeQuad({left, top, left + kPatternWidth, top + kPatternHeight}, kOpaqueWhite,
                         MIX_ALPHA, 0.0f, surfaces[i]);
    c.renderer.Draw_Quad(&quad);
  }
  c.EndFrame();
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const orvo_test::TestImage& image = orvo_test::TestImageNamed(kImages[i]);
    const int left = 10 + static_cast<int>(i % kAcross) * kStep;
    const int top = 10 + static_cast<int>(i / kAcross) * kStep;
    for (const Probe& probe : kProbes) {
      const orvo_test::Rgba texel = image.expected.At(probe.x, probe.y);
      // Over black, alpha blending leaves colour x alpha.
      const Rgb blended{(texel.r * texel.a + 127) / 255, (texel.g * texel.a + 127) / 255,
                        (texel.b * texel.a + 127) / 255};
      c.ExpectPixel(left + probe.x, top + probe.y, blended,
                    std::string(kImages[i]) + ", " + probe.what);
    }
    c.renderer.Surface_Free(surfaces[i]);
  }
}

// An empty surface has power-of-two sides, zero bytes and no image size.
void CreatedSurfaceSizes(ScenarioContext& c) {
  SurfaceId surface = c.renderer.Surface_Create(100, 60);
  c.Expect(surface != 0, "Surface_Create(100, 60) gives a surface");
  ExpectInteger(c, c.renderer.Surface_GetWidth(surface, false), 128, "texture width");
  ExpectInteger(c, c.renderer.Surface_GetHeight(surface, false), 64, "texture height");
  ExpectInteger(c, c.renderer.Surface_GetWidth(surface, true), 0, "image width, no record");
  ExpectInteger(c, c.renderer.Surface_GetHeight(surface, true), 0, "image height, no record");
  c.Expect(AllZero(TextureBytes(surface, 128, 64)), "a new surface is all zero bytes");
}

// Making a texture in the middle of a frame must not change what the queued
// and the following untextured quads are drawn with: Surface_Create, and
// Canvas_Create through it, put the previous binding back, so the batcher's
// record of it stays true.
void CreatingTexturesKeepsTheBinding(ScenarioContext& c) {
  BeginClearedFrame(c);
  DrawQuad(c.renderer, {10, 10, 50, 50}, kOpaqueWhite);
  GLint before = BoundTexture();
  SurfaceId surface = c.renderer.Surface_Create(8, 8);
  ExpectInteger(c, BoundTexture(), before, "binding after Surface_Create");
  CanvasId canvas = c.renderer.Canvas_Create(8, 8, false);
  ExpectInteger(c, BoundTexture(), before, "binding after Canvas_Create");
  c.Expect(surface != 0 && canvas != 0, "both textures made");
  DrawQuad(c.renderer, {60, 10, 100, 50}, kOpaqueWhite);
  c.EndFrame();

  c.ExpectPixel(30, 30, kWhite, "quad queued before the textures were made");
  c.ExpectPixel(80, 30, kWhite, "quad drawn after the textures were made");
}

// Canvas textures have power-of-two sides and no image size; freeing 0 or a
// value that is no canvas changes nothing.
void CanvasSizesAndFree(ScenarioContext& c) {
  CanvasId wide = c.renderer.Canvas_Create(300, 200, false);
  CanvasId empty = c.renderer.Canvas_Create(0, 0, false);
  SurfaceId wideSurface = c.renderer.Canvas_GetSurface(wide);
  SurfaceId emptySurface = c.renderer.Canvas_GetSurface(empty);
  c.Expect(wide != 0 && empty != 0 && wide != empty, "two canvases, two ids");
  c.Expect(wideSurface != 0 && emptySurface != 0 && wideSurface != emptySurface,
           "two canvases, two surfaces");

  ExpectInteger(c, c.renderer.Surface_GetWidth(wideSurface, false), 512, "300 wide rounds up");
  ExpectInteger(c, c.renderer.Surface_GetHeight(wideSurface, false), 256, "200 high rounds up");
  ExpectInteger(c, c.renderer.Surface_GetWidth(wideSurface, true), 0, "no image width");
  ExpectInteger(c, c.renderer.Surface_GetWidth(emptySurface, false), 1, "0 wide gives 1");
  ExpectInteger(c, c.renderer.Surface_GetHeight(emptySurface, false), 1, "0 high gives 1");
  ExpectInteger(c, c.renderer.Canvas_GetSurface(0), 0, "Canvas_GetSurface(0)");

  int notACanvas = 0;
  c.renderer.Canvas_Free(0);
  c.renderer.Canvas_Free(reinterpret_cast<CanvasId>(&notACanvas));
  ExpectInteger(c, c.renderer.Surface_GetWidth(wideSurface, false), 512,
                "canvas after freeing 0 and a stranger");

  c.renderer.Canvas_Free(empty);
  ExpectInteger(c, c.renderer.Surface_GetWidth(wideSurface, false), 512,
                "canvas after freeing the other one");
  ExpectInteger(c, c.renderer.Surface_GetWidth(emptySurface, false), 0,
                "texture of the freed canvas");
}

// A frame begun with a canvas keeps the identity projection, so -1..1 spans
// the viewport, and it still draws into the window: the canvas stays empty.
void CanvasFrameDrawsToTheWindow(ScenarioContext& c) {
  CanvasId canvas = c.renderer.Canvas_Create(64, 64, false);
  c.renderer.Frame_Begin(canvas);
  c.renderer.Frame_Clear(kClearBlack);
  DrawQuad(c.renderer, {-1.0f, 0.0f, 0.0f, -1.0f}, kOpaqueWhite);  // lower-left quarter
  c.EndFrame();

  c.ExpectPixels({
      {100, 450, kWhite, "lower-left quarter of the window"},
      {600, 450, kBlack, "lower-right quarter of the window"},
      {100, 150, kBlack, "upper-left quarter of the window"},
  });
  c.Expect(AllZero(TextureBytes(c.renderer.Canvas_GetSurface(canvas), 64, 64)),
           "the canvas texture is still all zero");
}

}  // namespace

// ---------------------------------------------------------------------------

ScenarioContext::ScenarioContext(ORVO& renderer, RecordingHost& host)
    : renderer(renderer), host(host) {
  // The one colour tolerance of every scenario: one step of the coarsest
  // colour channel, and one more for rounding. A blend or a texture
  // environment may round the last bit either way (the implementations
  // differ there), and a 16-bit window holds 5 or 6 bits a channel.
  GLint bits = 8;
  for (GLenum channel : {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS}) {
    GLint channelBits = GlInteger(channel);
    if (channelBits > 0 && channelBits < bits) bits = channelBits;
  }
  tolerance_ = 255 / ((1 << bits) - 1) + 1;
}

void ScenarioContext::EndFrame() {
  // Queued primitives are drawn only at a flush, and after Frame_End's swap
  // the back buffer is undefined while Mesa's front buffer cannot be read
  // back. So the frame is finished by a flush that only switches clipping
  // off, and read from the back buffer before Frame_End shows it.
  renderer.View_SetClip(0, 0, 0, 0);
  GLint readBuffer = GlInteger(GL_READ_BUFFER);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  picture_.assign(static_cast<size_t>(kWindowWidth) * kWindowHeight * 4, 0);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture_.data());
  glReadBuffer(static_cast<GLenum>(readBuffer));
  renderer.Frame_End();
}

Rgb ScenarioContext::PixelAt(int x, int y) const {
  if (picture_.empty() || x < 0 || y < 0 || x >= kWindowWidth || y >= kWindowHeight) {
    return {-1, -1, -1};
  }
  // OpenGL reads rows from the bottom edge up.
  size_t offset = (static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth + x) * 4;
  return {picture_[offset], picture_[offset + 1], picture_[offset + 2]};
}

bool ScenarioContext::Near(int seen, int expected) const {
  int difference = seen > expected ? seen - expected : expected - seen;
  return difference <= tolerance_;
}

void ScenarioContext::ExpectPixel(int x, int y, Rgb expected, const std::string& what) {
  Rgb seen = PixelAt(x, y);
  bool matches = Near(seen.red, expected.red) && Near(seen.green, expected.green) &&
                 Near(seen.blue, expected.blue);
  Expect(matches, what + " at (" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                      Describe(seen) + ", expected " + Describe(expected));
}

void ScenarioContext::ExpectPixels(std::initializer_list<PixelProbe> probes) {
  for (const PixelProbe& probe : probes) ExpectPixel(probe.x, probe.y, probe.expected, probe.what);
}

void ScenarioContext::ExpectEveryPixel(Rgb expected, const std::string& what) {
  int differing = 0;
  int firstX = 0, firstY = 0;
  for (int y = 0; y < kWindowHeight; ++y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      Rgb seen = PixelAt(x, y);
      if (Near(seen.red, expected.red) && Near(seen.green, expected.green) &&
          Near(seen.blue, expected.blue)) {
        continue;
      }
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing == 0) return;
  ExpectPixel(firstX, firstY, expected,
              what + " (" + std::to_string(differing) + " pixels differ, the first)");
}

void ScenarioContext::Expect(bool passed, const std::string& what) {
  if (!passed) failures_.push_back(what);
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"device_set_up", DeviceSetUp},
      {"quad_covers_named_pixels", QuadCoversNamedPixels},
      {"vertex_colours_and_alpha", VertexColoursAndAlpha},
      {"alpha_versus_additive_blending", AlphaVersusAdditiveBlending},
      {"colour_add_versus_modulate", ColourAddVersusModulate},
      {"lines_land_on_their_pixels", LinesLandOnTheirPixels},
      {"triangle_lands_on_its_pixels", TriangleLandsOnItsPixels},
      {"direct_batch_run", DirectBatchRun},
      {"second_batch_close_counts_again", SecondBatchCloseCountsAgain},
      {"batch_close_after_a_flush_inside_the_run", BatchCloseAfterAFlushInsideTheRun},
      {"batch_close_without_a_run_keeps_the_queue", BatchCloseWithoutARunKeepsTheQueue},
      {"host_made_texture_is_a_surface", HostMadeTextureIsASurface},
      {"scissor_in_window_coordinates", ScissorInWindowCoordinates},
      {"rotation_by_ninety_degrees", RotationByNinetyDegrees},
      {"scale_and_translate", ScaleAndTranslate},
      {"depth_tested_quads_in_both_orders", DepthTestedQuadsInBothOrders},
      {"frame_clear_clears_the_depth_in_a_frame", FrameClearClearsTheDepthInAFrame},
      {"frame_clear_clears_the_depth_after_drawing_before_the_first_frame",
       FrameClearClearsTheDepthAfterDrawingBeforeTheFirstFrame},
      {"screen_without_pixels_draws_nothing", ScreenWithoutPixelsDrawsNothing},
      {"frame_clear_colours", FrameClearColours},
      {"loaded_image_on_a_quad", LoadedImageOnAQuad},
      {"loaded_image_repeats", LoadedImageRepeats},
      {"loaded_surfaces", LoadedSurfaces},
      {"loaded_formats_draw_their_pixels", LoadedFormatsDrawTheirPixels},
      {"created_surface_sizes", CreatedSurfaceSizes},
      {"creating_textures_keeps_the_binding", CreatingTexturesKeepsTheBinding},
      {"canvas_sizes_and_free", CanvasSizesAndFree},
      {"canvas_frame_draws_to_the_window", CanvasFrameDrawsToTheWindow},
  };
  return kScenarios;
}

void ReleaseCurrentContext() {
#if defined(_WIN32)
  wglMakeCurrent(nullptr, nullptr);
#else
  if (Display* display = glXGetCurrentDisplay()) glXMakeCurrent(display, None, nullptr);
#endif
}

std::vector<std::string> RunScenario(const Scenario& scenario, ORVO& renderer,
                                     RecordingHost& host) {
  if (!renderer.Core_Setup()) {
    return {"Core_Setup failed on window " + std::to_string(host.window)};
  }
  ScenarioContext context(renderer, host);
  scenario.run(context);
  ReleaseCurrentContext();
  return context.Failures();
}

}  // namespace pixel_scenarios
