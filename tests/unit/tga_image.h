// Tiny encoded images for the surface tests: uncompressed 32-bit TGA files
// made here, with pixels that differ in every channel, so a decode that
// flips, mirrors or swaps channels shows in the uploaded texture.
#pragma once

#include <stdint.h>

#include <vector>

struct TgaImage {
  int width;
  int height;
  std::vector<uint8_t> rgba;     // what the decoder must hand back: R, G, B, A, rows top first
  std::vector<uint8_t> encoded;  // the TGA file
};

inline TgaImage MakeTgaImage(int width, int height) {
  TgaImage image{width, height, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t rgba[4] = {static_cast<uint8_t>(x * 7 + 1), static_cast<uint8_t>(y * 11 + 2),
                         static_cast<uint8_t>((x + y) * 3 + 3), static_cast<uint8_t>(255 - x)};
      image.rgba.insert(image.rgba.end(), rgba, rgba + 4);
    }
  }

  constexpr uint8_t kTrueColour = 2;
  constexpr uint8_t kBitsPerPixel = 32;
  constexpr uint8_t kEightAlphaBitsTopLeftOrigin = 0x28;
  const uint8_t header[18] = {0, 0, kTrueColour, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                              kBitsPerPixel, kEightAlphaBitsTopLeftOrigin};
  image.encoded.assign(header, header + sizeof header);
  // TGA stores B, G, R, A.
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const uint8_t bgra[4] = {image.rgba[i + 2], image.rgba[i + 1], image.rgba[i],
                             image.rgba[i + 3]};
    image.encoded.insert(image.encoded.end(), bgra, bgra + 4);
  }
  return image;
}
