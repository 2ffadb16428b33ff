// How each side draws a frame. The plain loop matches the plug-in step by
// step, so that their ratio is the plug-in's own cost:
//   - state: the same projection (one unit a pixel, y down), identity
//     model-view, blending SRC_ALPHA / ONE_MINUS_SRC_ALPHA, the depth test
//     (GL_LEQUAL) and depth writes on, GL_MODULATE, texturing on, textures of
//     the same size and texels with linear filtering and default wrapping;
//     lines untextured (texture 0) as the plug-in draws them;
//   - a frame: colour and depth cleared, the runs, one swap;
//   - a run: the same runs the plug-in cuts (a texture change, 1000 quads,
//     1333 triangles, 2000 lines, or the application's Batch_Open run), its
//     vertices copied
//     into one array of the same 24-byte layout (the copy Draw_Quad makes,
//     or the application's own writes into Batch_Open's buffer), red and
//     blue swapped in place per vertex, the three client arrays enabled and
//     pointed at it, one glDrawArrays, the three disabled.
// What the plug-in does beyond that (its matrix and attribute stacks, the
// per-frame state it sets, its vertex buffer's life) is what the ratio shows.
#include "frame_sides.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "client_arrays.h"
#include "plain_gl.h"

namespace {

// A run of quads ends at a texture change or at its length limit.
int RunLength(const std::vector<int>& textureOfQuad, int first, int limit) {
  int end = first + 1;
  const int last = std::min(static_cast<int>(textureOfQuad.size()), first + limit);
  while (end < last && textureOfQuad[end] == textureOfQuad[first]) ++end;
  return end - first;
}

}  // namespace

void FillTexture(unsigned texture) {
  uint32_t texels[kTextureSide * kTextureSide];
  for (int y = 0; y < kTextureSide; ++y) {
    for (int x = 0; x < kTextureSide; ++x) {
      // A checker of opaque and half-transparent white, as R, G, B, A bytes.
      texels[y * kTextureSide + x] = ((x ^ y) & 4) ? 0xFFFFFFFFu : 0x80FFFFFFu;
    }
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureSide, kTextureSide, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

PluginFrames::PluginFrames(ORVO& renderer) : renderer_(renderer) {
  for (SurfaceId& texture : textures_) {
    texture = renderer_.Surface_Create(kTextureSide, kTextureSide);
    FillTexture(texture);  // a SurfaceId is the texture's name
  }
}

void PluginFrames::Load(const Scene& scene, const SceneGeometry& geometry) {
  scene_ = &scene;
  geometry_ = &geometry;
  quads_ = geometry.quads;
  triangles_.clear();
  for (size_t i = 0; i < quads_.size(); ++i) {
    quads_[i].surface = textures_[geometry.textureOfQuad[i]];
    if (scene.feed != Feed::kDrawTriangle) continue;
    Triangle triangle = {};
    memcpy(triangle.vertices, quads_[i].vertices, sizeof(triangle.vertices));
    triangle.surface = quads_[i].surface;
    triangle.blend = quads_[i].blend;
    triangles_.push_back(triangle);
  }
}

void PluginFrames::DrawFrame() {
  renderer_.Frame_Begin(0);
  renderer_.Frame_Clear(0);
  switch (scene_->feed) {
    case Feed::kDrawQuad:
      for (const Quad& quad : quads_) renderer_.Draw_Quad(&quad);
      break;
    case Feed::kDrawTriangle:
      for (const Triangle& triangle : triangles_) renderer_.Draw_Triangle(&triangle);
      break;
    case Feed::kBatchOpen:
      FeedBatchRuns();
      break;
    case Feed::kDrawLine: {
      const std::vector<Vertex>& ends = geometry_->lineVertices;
      for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        renderer_.Draw_Line(ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y, ends[i].colour,
                            ends[i].z);
      }
      break;
    }
    case Feed::kNothing:
      break;
  }
  renderer_.Frame_End();
}

// The application writes each run's vertices straight into the buffer.
void PluginFrames::FeedBatchRuns() {
  const int total = static_cast<int>(quads_.size());
  for (int first = 0; first < total;) {
    int length = RunLength(geometry_->textureOfQuad, first, scene_->batchRun);
    int32_t capacity = 0;
    Vertex* vertices =
        renderer_.Batch_Open(PRIM_QUADS, quads_[first].surface, kSpriteBlend, &capacity);
    if (!vertices) return;
    length = std::min(length, static_cast<int>(capacity));
    for (int i = 0; i < length; ++i) {
      memcpy(vertices + i * PRIM_QUADS, quads_[first + i].vertices, sizeof(Quad::vertices));
    }
    renderer_.Batch_Close(length);
    first += length;
  }
}

PlainGlFrames::PlainGlFrames() {
  glGenTextures(2, textures_);
  std::vector<uint32_t> empty(kTextureSide * kTextureSide, 0);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  for (GLuint texture : textures_) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 empty.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    FillTexture(texture);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  vertices_.resize(std::max(kQuadsPerRun * PRIM_QUADS, kLinesPerRun * PRIM_LINES));
}

void PlainGlFrames::Load(const Scene& scene, const SceneGeometry& geometry) {
  scene_ = &scene;
  geometry_ = &geometry;
}

void PlainGlFrames::Enter() {
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &pluginTexture_);
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kScreenWidth, kScreenHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glClearColor(0, 0, 0, 1);  // the plug-in's Frame_Clear(0): opaque black
  glClearDepth(1);
  boundTexture_ = ~0u;
}

void PlainGlFrames::Leave() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(pluginTexture_)); }

void PlainGlFrames::DrawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  switch (scene_->feed) {
    case Feed::kDrawQuad:
      DrawSpriteRuns<PRIM_QUADS>(GL_QUADS, kQuadsPerRun);
      break;
    case Feed::kDrawTriangle:
      DrawSpriteRuns<PRIM_TRIANGLES>(GL_TRIANGLES, kTrianglesPerRun);
      break;
    case Feed::kBatchOpen:
      DrawSpriteRuns<PRIM_QUADS>(GL_QUADS, scene_->batchRun);
      break;
    case Feed::kDrawLine:
      DrawLineRuns();
      break;
    case Feed::kNothing:
      break;
  }
  PresentFrame();
}

template <int kCorners>
void PlainGlFrames::DrawSpriteRuns(unsigned mode, int perRun) {
  const std::vector<Quad>& quads = geometry_->quads;
  const int total = static_cast<int>(quads.size());
  for (int first = 0; first < total;) {
    const int length = RunLength(geometry_->textureOfQuad, first, perRun);
    GLuint texture = textures_[geometry_->textureOfQuad[first]];
    if (texture != boundTexture_) {
      glBindTexture(GL_TEXTURE_2D, texture);
      boundTexture_ = texture;
    }
    for (int i = 0; i < length; ++i) {
      memcpy(&vertices_[i * kCorners], quads[first + i].vertices, sizeof(Vertex) * kCorners);
    }
    DrawRun(mode, length * kCorners);
    first += length;
  }
}

void PlainGlFrames::DrawLineRuns() {
  if (boundTexture_ != 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_ = 0;
  }
  const std::vector<Vertex>& ends = geometry_->lineVertices;
  const int total = static_cast<int>(ends.size());
  for (int first = 0; first < total; first += kLinesPerRun * PRIM_LINES) {
    const int count = std::min(total - first, kLinesPerRun * PRIM_LINES);
    memcpy(vertices_.data(), &ends[first], sizeof(Vertex) * count);
    DrawRun(GL_LINES, count);
  }
}

void PlainGlFrames::DrawRun(unsigned mode, int vertexCount) {
  Vertex* run = vertices_.data();
  for (int i = 0; i < vertexCount; ++i) run[i].colour = SwapRedBlue(run[i].colour);
  DrawClientArrays(run, mode, vertexCount);
}

BareCopyFrames::BareCopyFrames() : run_(kQuadsPerRun * PRIM_QUADS) {}

void BareCopyFrames::CopyQuads() {
  const std::vector<Quad>& quads = geometry_->quads;
  const int total = static_cast<int>(quads.size());
  for (int first = 0; first < total; first += kQuadsPerRun) {
    const int length = std::min(total - first, kQuadsPerRun);
    for (int i = 0; i < length; ++i) {
      memcpy(&run_[i * PRIM_QUADS], quads[first + i].vertices, sizeof(Quad::vertices));
    }
  }
}
