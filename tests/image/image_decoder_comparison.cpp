// The system SOIL and our adapter, in one program, on every test image that
// is not crafted (the system SOIL is not safe on those): both give the same
// size and the same RGBA bytes (JPEG within 1 per channel), except where one
// of them does not read the format at all.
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
                                                         int buffer_length, int* width,
                                                         int* height, int* channels,
                                                         int force_channels);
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

// Formats only one of the two reads (or neither), by a part of the name.
struct FormatDifference {
  const char* namePart;
  bool systemSoilReads;
  bool adapterReads;
};

constexpr FormatDifference kFormatDifferences[] = {
    {"progressive_", false, true},  // the old JPEG decoder is baseline only
    {".hdr", true, false},
    {".dds", true, false},
    {".ppm", false, false},
};

const FormatDifference* DifferenceFor(const TestImage& image) {
  for (const FormatDifference& difference : kFormatDifferences) {
    if (image.name.find(difference.namePart) != std::string::npos) return &difference;
  }
  return nullptr;
}

int LargestChannelDifference(const Decoded& a, const Decoded& b) {
  int largest = 0;
  const size_t size = static_cast<size_t>(a.width) * a.height * 4;
  for (size_t i = 0; i < size; ++i) {
    largest = std::max(largest, std::abs(a.pixels.get()[i] - b.pixels.get()[i]));
  }
  return largest;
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

  if (const FormatDifference* difference = DifferenceFor(image)) {
    EXPECT_EQ(system.pixels != nullptr, difference->systemSoilReads);
    EXPECT_EQ(adapter.pixels != nullptr, difference->adapterReads);
    return;
  }
  ASSERT_NE(system.pixels, nullptr);
  ASSERT_NE(adapter.pixels, nullptr);
  ASSERT_EQ(adapter.width, system.width);
  ASSERT_EQ(adapter.height, system.height);
  const bool lossy = image.name.find(".jpg") != std::string::npos;
  EXPECT_LE(LargestChannelDifference(adapter, system), lossy ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(SystemSoilAndAdapter, BothDecoders,
                         testing::ValuesIn(SafeForTheSystemSoil()),
                         [](const auto& info) { return orvo_test::TestCaseName(info.param); });

}  // namespace
