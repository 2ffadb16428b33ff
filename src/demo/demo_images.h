// The demo's images, made by its own code at start: drawn into pixels here,
// then written as files into the asset folder (to be loaded by name through
// the host's asset loader) or encoded in memory (to be loaded from there).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// 8-bit RGBA pixels, rows top first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The images the demo loads by name, and the one it loads from memory.
extern const char kBallImage[];   // soft white disc with an alpha edge, for tinted sprites
extern const char kSparkImage[];  // white glow fading out, for additive particles
extern const char kTilesImage[];  // 100 x 60 checks, repeated over the clip panel

// Writes the named images into `folder`, made if missing; false with the
// reason in `error` when a file cannot be written.
bool WriteDemoAssets(const std::string& folder, std::string* error);

// The checker of the colour-add panel (see scene_layout.h), encoded as a TGA
// file in memory.
std::vector<uint8_t> EncodedCheckerImage();

// Writes `picture` as a PNG file without its alpha channel; false on failure.
bool WritePngFile(const std::string& path, const Picture& picture);
