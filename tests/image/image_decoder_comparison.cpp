// The system SOIL and our adapter, in one program, on every test image that
// is not crafted (the system SOIL is not safe on those): both give the same
// size and the same RGBA bytes (JPEG within 1 per channel), except for the
// known differences listed below.
//
// The adapter is compiled into this program with its two entry points
// renamed Adapter_*; its stb_image is internal, so it and the old copy
// inside the system SOIL do not replace each other.
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "test_images.h"

extern "C" unsigned char* Adapter_load_image_from_memory(const unsigned char* buffer,
                                                         int buffer_length, int* width, int* height,
                                                         int* channels, int force_channels);
extern "C" void Adapter_free_image_data(unsigned char* img_data);

namespace {

using orvo_test::TestImage;

using Decoder = unsigned char* (*)(const unsigned char*, int, int*, int*, int*, int);
using Freer = void (*)(unsigned char*);

struct Decoded {
  std::unique_ptr<unsigned char, Freer> pixels;
  int width = 0, height = 0;
};

Decoded Decode(Decoder decode, Freer free, const TestImage& image) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = decode(image.bytes.data(), static_cast<int>(image.bytes.size()), &width,
                                 &height, &channels, SOIL_LOAD_RGBA);
  return {std::unique_ptr<unsigned char, Freer>(pixels, free), width, height};
}

// Where the two differ, by a part of the image's name; the first match
// counts.
enum class Difference {
  kNone,
  kOnlySystemSoilReads,
  kOnlyAdapterReads,
  kNeitherReads,
  kSystemSoilMakesItTransparent,  // same colours, but alpha 0 throughout
};

constexpr struct {
  const char* namePart;
  Difference difference;
} kKnownDifferences[] = {
    {"progressive_", Difference::kOnlyAdapterReads},  // the old JPEG decoder is baseline only
    {".hdr", Difference::kOnlySystemSoilReads},
    {".dds", Difference::kOnlySystemSoilReads},
    {".ppm", Difference::kNeitherReads},
    {"pattern_3x5.psd", Difference::kOnlySystemSoilReads},  // has an alpha channel
    {".psd", Difference::kSystemSoilMakesItTransparent},    // the others have no alpha channel
};

Difference DifferenceFor(const TestImage& image) {
  for (const auto& known : kKnownDifferences) {
    if (image.name.find(known.namePart) != std::string::npos) return known.difference;
  }
  return Difference::kNone;
}

// Over the first `channels` channels of each pixel.
int LargestDifference(const Decoded& a, const Decoded& b, int channels) {
  int largest = 0;
  const size_t size = static_cast<size_t>(a.width) * a.height * 4;
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<int>(i % 4) < channels) {
      largest = std::max(largest, std::abs(a.pixels.get()[i] - b.pixels.get()[i]));
    }
  }
  return largest;
}

bool AlphaIsZeroThroughout(const Decoded& decoded) {
  const size_t size = static_cast<size_t>(decoded.width) * decoded.height * 4;
  for (size_t i = 3; i < size; i += 4) {
    if (decoded.pixels.get()[i] != 0) return false;
  }
  return true;
}

std::vector<TestImage> SafeForTheSystemSoil() {
  std::vector<TestImage> safe;
  for (const TestImage& image : orvo_test::AllTestImages()) {
    if (!image.crafted) safe.push_back(image);
  }
  return safe;
}

class BothDecoders : public testing::TestWithParam<TestImage> {};

TEST_P(BothDecoders, AgreeOnEveryImageBothRead) {
  const TestImage& image = GetParam();
  const Decoded system = Decode(SOIL_load_image_from_memory, SOIL_free_image_data, image);
  const Decoded adapter = Decode(Adapter_load_image_from_memory, Adapter_free_image_data, image);

  const Difference difference = DifferenceFor(image);
  const bool bothRead =
      difference == Difference::kNone || difference == Difference::kSystemSoilMakesItTransparent;
  if (!bothRead) {
    EXPECT_EQ(system.pixels != nullptr, difference == Difference::kOnlySystemSoilReads);
    EXPECT_EQ(adapter.pixels != nullptr, difference == Difference::kOnlyAdapterReads);
    return;
  }
  ASSERT_NE(system.pixels, nullptr);
  ASSERT_NE(adapter.pixels, nullptr);
  ASSERT_EQ(adapter.width, system.width);
  ASSERT_EQ(adapter.height, system.height);
  const bool lossy = image.name.find(".jpg") != std::string::npos;
  if (difference == Difference::kSystemSoilMakesItTransparent) {
    EXPECT_EQ(LargestDifference(adapter, system, 3), 0);
    EXPECT_TRUE(AlphaIsZeroThroughout(system));
  } else {
    EXPECT_LE(LargestDifference(adapter, system, 4), lossy ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(SystemSoilAndAdapter, BothDecoders,
                         testing::ValuesIn(SafeForTheSystemSoil()),
                         [](const auto& info) { return orvo_test::TestCaseName(info.param); });

}  // namespace
