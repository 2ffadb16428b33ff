// Sprites: a quad over a rectangle of the screen showing a rectangle of its
// surface, the shape every textured quad of the demo and the soak takes.
#pragma once

#include <orvo/orvo.h>

// The part of a surface a quad shows. Images are loaded top row first, so
// v = 0 is the top of an image.
struct TexRect {
  float u0, v0, u1, v1;
};
constexpr TexRect kWholeImage = {0, 0, 1, 1};

// A quad with its corners in the order top-left, top-right, bottom-right,
// bottom-left.
inline Quad Sprite(float x, float y, float width, float height, uint32_t colour,
                   SurfaceId surface, int32_t blend, TexRect tex = kWholeImage, float z = 0.0f) {
  Quad quad;
  quad.vertices[0] = {x, y, z, colour, tex.u0, tex.v0};
  quad.vertices[1] = {x + width, y, z, colour, tex.u1, tex.v0};
  quad.vertices[2] = {x + width, y + height, z, colour, tex.u1, tex.v1};
  quad.vertices[3] = {x, y + height, z, colour, tex.u0, tex.v1};
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}
