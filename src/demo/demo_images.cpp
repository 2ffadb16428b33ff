/*
 * Computes the demo's pictures pixel by pixel and hands them to stb_image_write. The ball and the
 * spark share one radial painter that calls a shading function for each pixel, while the tiles and
 * the checker are filled from colour tables. The first three go to disk as PNG files with alpha;
 * the checker is encoded into a byte vector through a callback and never touches the disk.
 * Screenshots take a separate path that strips alpha before writing.
 */
#include "demo_images.h"

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "scene_layout.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

// The extern declarations in the header give these names external linkage; a namespace-scope const
// is otherwise private to its source file.
const char kBallImage[] = "ball.png";
const char kSparkImage[] = "spark.png";
const char kTilesImage[] = "tiles.png";

namespace {

constexpr int kBallSize = 64;
constexpr int kSparkSize = 32;
constexpr int kTilesWidth = 100;  // not a power of two: loaded at its own size
constexpr int kTilesHeight = 60;

// Clamping comes first, so shades may overshoot 0 to 1 without wrapping round in the byte. Halves
// round up: 0.5 gives 127.5, stored as 128.
uint8_t ToByte(float unit) {
  return static_cast<uint8_t>(lroundf(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

// A square picture whose pixels are given by their distance from the centre,
// 0 there and 1 at the middle of each edge.
template <typename Shade>
Picture RadialPicture(int size, Shade shade) {
  Picture picture{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  float half = size / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Adding 0.5 measures from the pixel's centre, which keeps the picture symmetrical. Corners
      // lie beyond 1: at size 64 the first pixel is 31.5 from the centre both ways, giving about
      // 1.39, so a shade must cope with distances above 1.
      float distance = hypotf(x + 0.5f - half, y + 0.5f - half) / half;
      shade(distance, &picture.rgba[(static_cast<size_t>(y) * size + x) * 4]);
    }
  }
  return picture;
}

// White, a little darker towards the rim, opaque inside and fading to clear
// over the outer tenth so that the disc's edge is smooth at any size.
Picture BallPicture() {
  return RadialPicture(kBallSize, [](float distance, uint8_t* pixel) {
    uint8_t light = ToByte(1.0f - 0.3f * distance * distance);
    pixel[0] = pixel[1] = pixel[2] = light;
    // Full alpha up to a distance of 0.9, about half at 0.95, and zero from 1 outwards, where the
    // negative result is clamped.
    pixel[3] = ToByte((1.0f - distance) * 10.0f);
  });
}

Picture SparkPicture() {
  return RadialPicture(kSparkSize, [](float distance, uint8_t* pixel) {
    pixel[0] = pixel[1] = pixel[2] = 255;
    // The floor at 0 must come before the squaring: in a corner 1 - 1.39 is -0.39, whose square of
    // about 0.15 would leave a visible glow there.
    float glow = std::max(0.0f, 1.0f - distance);
    pixel[3] = ToByte(glow * glow);
  });
}

Picture TilesPicture() {
  Picture picture{kTilesWidth, kTilesHeight,
                  std::vector<uint8_t>(static_cast<size_t>(kTilesWidth) * kTilesHeight * 4)};
  const uint8_t kCheckColours[2][4] = {{240, 120, 30, 255}, {60, 20, 90, 255}};
  for (int y = 0; y < kTilesHeight; ++y) {
    for (int x = 0; x < kTilesWidth; ++x) {
      // Ten checks across and six down, so the picture repeats seamlessly.
      int check = ((x / 10) + (y / 10)) % 2;
      // Pixel (25, 13) is in column 2, row 1; the sum 3 is odd, so it takes the second colour.
      // Both check counts are even, so the colours also alternate across the seam between two
      // repeats.
      std::copy_n(kCheckColours[check], 4,
                  &picture.rgba[(static_cast<size_t>(y) * kTilesWidth + x) * 4]);
    }
  }
  return picture;
}

Picture CheckerPicture() {
  using namespace scene_layout;
  Picture picture{kCheckerSize, kCheckerSize,
                  std::vector<uint8_t>(static_cast<size_t>(kCheckerSize) * kCheckerSize * 4)};
  for (int y = 0; y < kCheckerSize; ++y) {
    for (int x = 0; x < kCheckerSize; ++x) {
      uint32_t colour = kCheckerCells[y / kCheckerCell][x / kCheckerCell];  // 0xAARRGGBB
      uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * kCheckerSize + x) * 4];
      // Shifting gives R, G, B, A order whatever the machine's byte order: 0xFF102030 becomes 10,
      // 20, 30, FF.
      pixel[0] = static_cast<uint8_t>(colour >> 16);
      pixel[1] = static_cast<uint8_t>(colour >> 8);
      pixel[2] = static_cast<uint8_t>(colour);
      pixel[3] = static_cast<uint8_t>(colour >> 24);
    }
  }
  return picture;
}

bool WriteRgbaPng(const std::string& path, const Picture& picture) {
  return stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(),
                        picture.width * 4) != 0;
}

// The encoder may deliver the file in several pieces, so each is added at the end; `context` is
// the vector EncodedCheckerImage passes.
void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* start = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), start, start + size);
}

}  // namespace

bool WriteDemoAssets(const std::string& folder, std::string* error) {
  std::error_code failure;
  // A folder that already exists makes this return false without an error, so `failure` is tested
  // and not the return value.
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    *error = "cannot make the asset folder " + folder + ": " + failure.message();
    return false;
  }
  const struct {
    const char* name;
    Picture picture;
  } kAssets[] = {
      {kBallImage, BallPicture()},
      {kSparkImage, SparkPicture()},
      {kTilesImage, TilesPicture()},
  };
  for (const auto& asset : kAssets) {
    std::string path = folder + "/" + asset.name;
    if (!WriteRgbaPng(path, asset.picture)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> EncodedCheckerImage() {
  Picture checker = CheckerPicture();
  std::vector<uint8_t> bytes;
  stbi_write_tga_to_func(AppendBytes, &bytes, checker.width, checker.height, 4,
                         checker.rgba.data());
  return bytes;
}

bool WritePngFile(const std::string& path, const Picture& picture) {
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.rgba.size() / 4 * 3);
  // Steps one RGBA pixel at a time and copies its first three bytes, so the byte count must be a
  // multiple of 4.
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i] + 3);
  }
  return stbi_write_png(path.c_str(), picture.width, picture.height, 3, rgb.data(),
                        picture.width * 3) != 0;
}
