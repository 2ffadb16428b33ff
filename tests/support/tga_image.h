// Uncompressed 32-bit TGA files written by the tests themselves, for the
// native tests and the Windows test programs alike: every decoder of the
// plug-in reads them, and they need no encoder library.
//
// EncodeTga writes any picture; MakeTgaImage gives a small one whose pixels
// differ in every channel, so a decode that flips, mirrors or swaps
// channels shows in the uploaded texture. Header-only, no OpenGL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// The TGA file of `rgba`: width x height pixels of R, G, B, A, rows top
// first. The file keeps them in that order (its origin at the top left),
// with 8 bits of alpha.
inline std::vector<uint8_t> EncodeTga(int width, int height, const std::vector<uint8_t>& rgba) {
  // The 18-byte header: no image id, no colour map, the origin at 0, 0.
  constexpr size_t kHeaderBytes = 18;
  constexpr size_t kImageTypeAt = 2, kWidthAt = 12, kHeightAt = 14, kBitsPerPixelAt = 16,
                   kDescriptorAt = 17;
  constexpr uint8_t kUncompressedTrueColour = 2;
  constexpr uint8_t kBitsPerPixel = 32;
  constexpr uint8_t kAlphaBits = 8;
  constexpr uint8_t kTopRowFirst = 0x20;
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file[kImageTypeAt] = kUncompressedTrueColour;
  file[kWidthAt] = static_cast<uint8_t>(width);
  file[kWidthAt + 1] = static_cast<uint8_t>(width >> 8);
  file[kHeightAt] = static_cast<uint8_t>(height);
  file[kHeightAt + 1] = static_cast<uint8_t>(height >> 8);
  file[kBitsPerPixelAt] = kBitsPerPixel;
  file[kDescriptorAt] = kAlphaBits | kTopRowFirst;
  file.reserve(kHeaderBytes + rgba.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // TGA keeps B, G, R, A.
    file.insert(file.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
  }
  return file;
}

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
  image.encoded = EncodeTga(width, height, image.rgba);
  return image;
}
