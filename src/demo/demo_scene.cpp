#include "demo_scene.h"

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "demo_images.h"
#include "scene_layout.h"
#include "sprite.h"

using namespace scene_layout;

namespace {

constexpr float kSecondsPerFrame = 1.0f / 60.0f;
constexpr float kTwoPi = 6.28318531f;

// Blend modes of the scene.
constexpr int32_t kAlpha = MIX_ALPHA;
constexpr int32_t kAdditive = 0;  // without MIX_ALPHA the source is added to what is there
constexpr int32_t kAlphaColourAdd = MIX_ALPHA | MIX_COLOR_ADD;
constexpr int32_t kAlphaDepth = MIX_ALPHA | MIX_DEPTH;
constexpr SurfaceId kNoSurface = 0;

constexpr int kParticleCount = 400;
constexpr float kParticleLifeSeconds = 2.0f;
constexpr float kGravity = 200.0f;  // pixels per second squared, downwards
constexpr float kFountainX = 150.0f;
constexpr float kFountainY = 400.0f;

constexpr int kWheelSpokes = 8;
constexpr float kWheelRadius = 90.0f;
constexpr float kHubHalfSize = 22.0f;

constexpr int kSpinnerBlades = 12;
constexpr float kSpinnerRadius = 60.0f;

Quad CentredSprite(float centreX, float centreY, float size, uint32_t colour, SurfaceId surface,
                   int32_t blend) {
  return Sprite(centreX - size / 2, centreY - size / 2, size, size, colour, surface, blend);
}

// A fixed pseudo-random value in [0, 1) for each index and salt.
float Scatter(uint32_t index, uint32_t salt) {
  uint32_t h = index * 0x9E3779B1u ^ salt * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

uint32_t Colour(uint8_t alpha, float red, float green, float blue) {
  auto channel = [](float unit) {
    return static_cast<uint32_t>(lroundf(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
  };
  return static_cast<uint32_t>(alpha) << 24 | channel(red) << 16 | channel(green) << 8 |
         channel(blue);
}

// A saturated colour around the colour wheel, `hue` in [0, 1).
uint32_t Hue(float hue, uint8_t alpha) {
  auto wave = [hue](float offset) { return 0.5f + 0.5f * cosf(kTwoPi * (hue - offset)); };
  return Colour(alpha, wave(0.0f), wave(1.0f / 3), wave(2.0f / 3));
}

// View_SetTransform rotates and scales about the origin, then moves by
// (-x, -y): a view about the screen point (x, y) passes (-x, -y).
void SetViewAbout(ORVO& renderer, float x, float y, float degrees, float zoom) {
  renderer.View_SetTransform(-x, -y, 0, 0, degrees, zoom, zoom);
}

void ResetView(ORVO& renderer) { renderer.View_SetTransform(0, 0, 0, 0, 0, 1, 1); }

// View_SetClip takes OpenGL's window coordinates, whose y runs up from the
// bottom edge, while the scene's y runs down from the top.
void ClipTo(ORVO& renderer, const Box& box) {
  renderer.View_SetClip(box.x, kScreenHeight - box.Bottom(), box.width, box.height);
}

// Four zeros switch clipping off. Like every View_SetClip it first draws
// what is queued.
void NoClip(ORVO& renderer) { renderer.View_SetClip(0, 0, 0, 0); }

// Nothing draws into a canvas: the demo fills the canvas's texture itself,
// with a copy of the depth panel as the frame shows it so far. The caller
// has the queued run drawn first. The binding the copy needs is put back,
// so that the renderer's record of the bound texture stays true.
void CopyDepthPanelInto(SurfaceId surface) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, surface);
  Box depth = PanelBox(kDepthPanel);
  // Window coordinates: the copy starts at the square's bottom-left corner,
  // so the texture's first row is the square's bottom row.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, depth.x + kCanvasInset,
                      kScreenHeight - (depth.y + kCanvasInset + kCanvasSize), kCanvasSize,
                      kCanvasSize);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

}  // namespace

bool DemoScene::Load(ORVO& renderer, std::string* error) {
  const struct {
    SurfaceId* surface;
    const char* name;
  } kNamedImages[] = {{&ball_, kBallImage}, {&spark_, kSparkImage}, {&tiles_, kTilesImage}};
  for (const auto& image : kNamedImages) {
    *image.surface = renderer.Surface_Load(image.name, 0, false);  // size 0: load by name
    if (!*image.surface) {
      *error = std::string("cannot load ") + image.name + " from the asset folder";
      return false;
    }
  }

  std::vector<uint8_t> checker = EncodedCheckerImage();
  checker_ = renderer.Surface_Load(checker.data(), static_cast<uint32_t>(checker.size()), false);
  if (!checker_) {
    *error = "cannot load the checker from memory";
    return false;
  }

  canvas_ = renderer.Canvas_Create(kCanvasSize, kCanvasSize, false);
  if (!renderer.Canvas_GetSurface(canvas_)) {
    *error = "cannot make the canvas";
    return false;
  }
  return true;
}

void DemoScene::Free(ORVO& renderer) {
  for (SurfaceId surface : {ball_, spark_, tiles_, checker_}) renderer.Surface_Free(surface);
  renderer.Canvas_Free(canvas_);
  ball_ = spark_ = tiles_ = checker_ = 0;
  canvas_ = 0;
}

long DemoScene::Draw(ORVO& renderer, int frame) {
  float time = static_cast<float>(frame) * kSecondsPerFrame;
  renderer.Frame_Clear(kBackground);
  long primitives = 0;
  primitives += DrawGrid(renderer, time);
  primitives += DrawBouncingSprites(renderer, time);
  primitives += DrawParticles(renderer, time);
  primitives += DrawWheel(renderer, time);
  primitives += DrawSpinner(renderer, time);
  primitives += DrawDepthPanel(renderer);
  primitives += DrawCanvasPanel(renderer);
  // The texture environment GL_ADD of the colour-add mode outlasts the frame
  // until a textured mode without it is applied: the clip panel's tiles,
  // drawn after it, bring back GL_MODULATE for the next frame.
  primitives += DrawColourAddPanel(renderer);
  primitives += DrawClipPanel(renderer, time);
  primitives += DrawBatchPanel(renderer, time);
  primitives += DrawPanelOutlines(renderer);
  return primitives;
}

long DemoScene::DrawGrid(ORVO& renderer, float time) {
  constexpr uint32_t kGridColour = 0x30FFFFFF;
  // Lines through pixel centres, drifting down and right.
  float offset = fmodf(time * 20.0f, kGridSpacing) + 0.5f;
  long lines = 0;
  for (float x = offset; x < kPlayfield.Right(); x += kGridSpacing, ++lines) {
    renderer.Draw_Line(x, kPlayfield.y, x, kPlayfield.Bottom(), kGridColour, 0);
  }
  for (float y = offset; y < kPlayfield.Bottom(); y += kGridSpacing, ++lines) {
    renderer.Draw_Line(kPlayfield.x, y, kPlayfield.Right(), y, kGridColour, 0);
  }
  return lines;
}

long DemoScene::DrawBouncingSprites(ORVO& renderer, float time) {
  for (int i = 0; i < spriteCount_; ++i) {
    uint32_t index = static_cast<uint32_t>(i);
    float size = 16.0f + 24.0f * Scatter(index, 1);
    float swingX =
        0.5f + 0.5f * sinf(time * (0.3f + 0.9f * Scatter(index, 2)) + kTwoPi * Scatter(index, 3));
    float swingY =
        0.5f + 0.5f * sinf(time * (0.4f + 1.1f * Scatter(index, 4)) + kTwoPi * Scatter(index, 5));
    Quad sprite = Sprite(kPlayfield.x + swingX * (kPlayfield.width - size),
                         kPlayfield.y + swingY * (kPlayfield.height - size), size, size,
                         Hue(Scatter(index, 6), 0xE0), ball_, kAlpha);
    renderer.Draw_Quad(&sprite);
  }
  return spriteCount_;
}

// A fountain: each particle flies on its own parabola and fades out over its
// life, then starts again from the fountain.
long DemoScene::DrawParticles(ORVO& renderer, float time) {
  for (int i = 0; i < kParticleCount; ++i) {
    uint32_t index = static_cast<uint32_t>(i);
    float age = fmodf(time + kParticleLifeSeconds * i / kParticleCount, kParticleLifeSeconds);
    float speedX = (Scatter(index, 11) - 0.5f) * 120.0f;
    float speedY = -(220.0f + 120.0f * Scatter(index, 12));
    float x = kFountainX + speedX * age;
    float y = kFountainY + speedY * age + 0.5f * kGravity * age * age;
    float fade = 1.0f - age / kParticleLifeSeconds;
    uint32_t colour =
        Colour(static_cast<uint8_t>(255 * fade), 1.0f, 0.55f + 0.4f * Scatter(index, 13), 0.15f);
    Quad particle =
        CentredSprite(x, y, 12.0f + 8.0f * Scatter(index, 14), colour, spark_, kAdditive);
    renderer.Draw_Quad(&particle);
  }
  return kParticleCount;
}

// Drawn about the origin; the view puts the origin at the wheel's centre,
// turns it and zooms it.
long DemoScene::DrawWheel(ORVO& renderer, float time) {
  SetViewAbout(renderer, kWheelCentreX, kWheelCentreY, time * 40.0f,
               1.0f + 0.25f * sinf(time * 1.3f));
  for (int i = 0; i < kWheelSpokes; ++i) {
    float angle = kTwoPi * i / kWheelSpokes;
    renderer.Draw_Line(0, 0, kWheelRadius * cosf(angle), kWheelRadius * sinf(angle), 0xA0FFFFFF, 0);
  }
  for (int i = 0; i < kWheelSpokes; ++i) {
    float angle = kTwoPi * i / kWheelSpokes;
    Quad ball = CentredSprite(kWheelRadius * cosf(angle), kWheelRadius * sinf(angle), 36.0f,
                              Hue(static_cast<float>(i) / kWheelSpokes, 0xFF), ball_, kAlpha);
    renderer.Draw_Quad(&ball);
  }
  Quad hub = CentredSprite(0, 0, 2 * kHubHalfSize, kHubColour, kNoSurface, kAlpha);
  renderer.Draw_Quad(&hub);
  ResetView(renderer);
  return 2 * kWheelSpokes + 1;
}

// A fan of single triangles that share the white centre corner. Each rim
// corner is worked out once for both triangles that meet there, so the fan
// has no cracks and always covers its centre.
long DemoScene::DrawSpinner(ORVO& renderer, float time) {
  auto rimCorner = [time](int corner, uint32_t colour) {
    float angle = time * 1.5f + kTwoPi * (corner % kSpinnerBlades) / kSpinnerBlades;
    return Vertex{kSpinnerCentreX + kSpinnerRadius * cosf(angle),
                  kSpinnerCentreY + kSpinnerRadius * sinf(angle),
                  0,
                  colour,
                  0,
                  0};
  };
  for (int i = 0; i < kSpinnerBlades; ++i) {
    uint32_t colour = Hue(static_cast<float>(i) / kSpinnerBlades, 0xFF);
    Triangle blade;
    blade.vertices[0] = {kSpinnerCentreX, kSpinnerCentreY, 0, kSpinnerCentreColour, 0, 0};
    blade.vertices[1] = rimCorner(i, colour);
    blade.vertices[2] = rimCorner(i + 1, colour);
    blade.surface = kNoSurface;
    blade.blend = kAlpha;
    renderer.Draw_Triangle(&blade);
  }
  return kSpinnerBlades;
}

long DemoScene::DrawDepthPanel(ORVO& renderer) {
  Box box = PanelBox(kDepthPanel);
  for (const DepthSquare& square : kDepthSquares) {
    Quad quad = Sprite(box.x + square.x, box.y + square.y, kDepthSquareSize, kDepthSquareSize,
                       square.colour, kNoSurface, kAlphaDepth, kWholeImage, square.z);
    renderer.Draw_Quad(&quad);
  }
  Quad onTop =
      Sprite(box.x + kOnTopSquare.x, box.y + kOnTopSquare.y, kOnTopSquareSize, kOnTopSquareSize,
             kOnTopSquare.colour, kNoSurface, kAlpha, kWholeImage, kOnTopSquare.z);
  renderer.Draw_Quad(&onTop);
  return sizeof kDepthSquares / sizeof kDepthSquares[0] + 1;
}

long DemoScene::DrawCanvasPanel(ORVO& renderer) {
  NoClip(renderer);  // draws the depth panel before it is copied
  SurfaceId surface = renderer.Canvas_GetSurface(canvas_);
  CopyDepthPanelInto(surface);
  // The copy's first row is the bottom one: v = 0 goes at the bottom.
  constexpr TexRect kBottomRowFirst = {0, 1, 1, 0};
  Box box = PanelBox(kCanvasPanel);
  Quad quad = Sprite(box.x + kCanvasInset, box.y + kCanvasInset, kCanvasSize, kCanvasSize,
                     0xFFFFFFFF, surface, kAlpha, kBottomRowFirst);
  renderer.Draw_Quad(&quad);
  return 1;
}

long DemoScene::DrawColourAddPanel(ORVO& renderer) {
  Box box = PanelBox(kColourAddPanel);
  Quad modulated = Sprite(box.x + kModulatedCheckerX, box.y + kCheckerY, kCheckerSize, kCheckerSize,
                          0xFFFFFFFF, checker_, kAlpha);
  Quad added = Sprite(box.x + kAddedCheckerX, box.y + kCheckerY, kCheckerSize, kCheckerSize,
                      kAddedColour, checker_, kAlphaColourAdd);
  renderer.Draw_Quad(&modulated);
  renderer.Draw_Quad(&added);
  return 2;
}

long DemoScene::DrawClipPanel(ORVO& renderer, float time) {
  constexpr float kTilesWidth = 100.0f;  // the image's size: one repeat per 100 x 60 pixels
  constexpr float kTilesHeight = 60.0f;
  Box box = PanelBox(kClipPanel);
  ClipTo(renderer, box);
  Quad fill = Sprite(box.x - kClipOverhang, box.y - kClipOverhang, box.width + 2 * kClipOverhang,
                     box.height + 2 * kClipOverhang, kClipFill, kNoSurface, kAlpha);
  renderer.Draw_Quad(&fill);
  // Texture coordinates beyond 1 repeat the image; moving them scrolls it.
  float top = box.y + kTilesTop;
  float width = box.width + 2 * kClipOverhang;
  float height = box.Bottom() + kClipOverhang - top;
  float scroll = time * 0.5f;
  TexRect repeated = {scroll, 0, scroll + width / kTilesWidth, height / kTilesHeight};
  Quad tiles =
      Sprite(box.x - kClipOverhang, top, width, height, 0xFFFFFFFF, tiles_, kAlpha, repeated);
  renderer.Draw_Quad(&tiles);
  NoClip(renderer);
  return 2;
}

// The bars go straight into the renderer's vertex buffer; the baseline,
// with the same primitive type, surface and mode, joins their run.
long DemoScene::DrawBatchPanel(ORVO& renderer, float time) {
  Box box = PanelBox(kBatchPanel);
  float floor = static_cast<float>(box.Bottom() - kBaselineBottom - kBaselineHeight);
  int32_t capacity = 0;
  Vertex* vertices = renderer.Batch_Open(PRIM_QUADS, kNoSurface, kAlpha, &capacity);
  if (!vertices) return 0;
  int bars = std::min(kBarCount, static_cast<int>(capacity));
  for (int i = 0; i < bars; ++i) {
    float level = 0.5f + 0.5f * sinf(time * 4.0f + i * 0.7f);
    float height = kBarMinHeight + (kBarMaxHeight - kBarMinHeight) * level;
    Quad bar = Sprite(box.x + kBarsLeft + i * kBarPitch, floor - height, kBarWidth, height,
                      kBarColour, kNoSurface, kAlpha);
    std::copy_n(bar.vertices, 4, vertices + 4 * i);
  }
  renderer.Batch_Close(bars);

  Quad baseline = Sprite(box.x + kBarsLeft, floor, kBarCount * kBarPitch - (kBarPitch - kBarWidth),
                         kBaselineHeight, kBaselineColour, kNoSurface, kAlpha);
  renderer.Draw_Quad(&baseline);
  return bars + 1;
}

long DemoScene::DrawPanelOutlines(ORVO& renderer) {
  constexpr uint32_t kOutlineColour = 0x80FFFFFF;
  constexpr float kGap = 1.5f;  // outside the box, through pixel centres
  long lines = 0;
  for (Panel panel : {kDepthPanel, kCanvasPanel, kColourAddPanel, kClipPanel, kBatchPanel}) {
    Box box = PanelBox(panel);
    float left = box.x - kGap, top = box.y - kGap;
    float right = box.Right() + kGap, bottom = box.Bottom() + kGap;
    renderer.Draw_Line(left, top, right, top, kOutlineColour, 0);
    renderer.Draw_Line(right, top, right, bottom, kOutlineColour, 0);
    renderer.Draw_Line(right, bottom, left, bottom, kOutlineColour, 0);
    renderer.Draw_Line(left, bottom, left, top, kOutlineColour, 0);
    lines += 4;
  }
  return lines;
}
