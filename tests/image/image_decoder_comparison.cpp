// The system SOIL and our adapter, in one program, on every test image that
// is not crafted (the system SOIL is not safe on those): both give the same
// size and the same RGBA bytes (JPEG within 1 per channel), except for the
// known differences listed below. Then the same on DDS and HDR files that
// ImageMagick writes at test time from a picture of gradients, where every
// value of the 5-6-5 colours, their mixes and the alphas turns up.
//
// The adapter is compiled into this program with its two entry points
// renamed Adapter_*; its stb_image is internal, so it and the old copy
// inside the system SOIL do not replace each other.
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

Decoded Decode(Decoder decode, Freer free, const orvo_test::Bytes& bytes) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = decode(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                 &channels, SOIL_LOAD_RGBA);
  return {std::unique_ptr<unsigned char, Freer>(pixels, free), width, height};
}

Decoded Decode(Decoder decode, Freer free, const TestImage& image) {
  return Decode(decode, free, image.bytes);
}

// Where the two differ, by a part of the image's name; the first match
// counts.
enum class Difference {
  kNone,
  kOnlyAdapterReads,
  kNeitherReads,
  kSystemSoilMakesItTransparent,  // same colours, but alpha 0 throughout
  kSystemSoilWidensAlphaShort,    // DXT3: alpha 9 to 15 one step short, the rest the same
  kSystemSoilScrambles,           // both read it, the system SOIL wrongly
};

constexpr struct {
  const char* namePart;
  Difference difference;
} kKnownDifferences[] = {
    {"progressive_", Difference::kOnlyAdapterReads},  // the old JPEG decoder is baseline only
    {".ppm", Difference::kNeitherReads},
    {"_DXT3.dds", Difference::kSystemSoilWidensAlphaShort},
    // It takes every uncompressed DDS for BGR or BGRA bytes, whatever its masks say.
    {"bgrx_", Difference::kSystemSoilScrambles},
    {"rgba_", Difference::kSystemSoilScrambles},
    {"rgb565_", Difference::kSystemSoilScrambles},
    {"sixteen_bit_", Difference::kOnlyAdapterReads},
    {"packbits_", Difference::kNone},
    // Raw PSDs without alpha.
    {"opaque_1x1.psd", Difference::kSystemSoilMakesItTransparent},
    {"opaque_3x5.psd", Difference::kSystemSoilMakesItTransparent},
    {"opaque_100x60.psd", Difference::kSystemSoilMakesItTransparent},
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
  if (difference == Difference::kOnlyAdapterReads || difference == Difference::kNeitherReads) {
    EXPECT_EQ(system.pixels, nullptr);
    EXPECT_EQ(adapter.pixels != nullptr, difference == Difference::kOnlyAdapterReads);
    return;
  }
  ASSERT_NE(system.pixels, nullptr);
  ASSERT_NE(adapter.pixels, nullptr);
  ASSERT_EQ(adapter.width, system.width);
  ASSERT_EQ(adapter.height, system.height);
  const bool lossy = image.name.find(".jpg") != std::string::npos;
  switch (difference) {
    case Difference::kSystemSoilMakesItTransparent:
      EXPECT_EQ(LargestDifference(adapter, system, 3), 0);
      EXPECT_TRUE(AlphaIsZeroThroughout(system));
      break;
    case Difference::kSystemSoilWidensAlphaShort:
      EXPECT_EQ(LargestDifference(adapter, system, 3), 0);
      EXPECT_EQ(LargestDifference(adapter, system, 4), 1);
      break;
    case Difference::kSystemSoilScrambles:
      EXPECT_GT(LargestDifference(adapter, system, 4), 0);
      break;
    default:
      EXPECT_LE(LargestDifference(adapter, system, 4), lossy ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(SystemSoilAndAdapter, BothDecoders,
                         testing::ValuesIn(SafeForTheSystemSoil()),
                         [](const auto& info) { return orvo_test::TestCaseName(info.param); });

// 128 x 64: red across, green down, blue across both halves twice, alpha
// in bands; every 5-6-5 value and many mixes of two.
orvo_test::Picture Gradients(bool opaque) {
  orvo_test::Picture picture{128, 64, orvo_test::Bytes(128 * 64 * 4)};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
      pixel[0] = static_cast<std::uint8_t>(x * 2);
      pixel[1] = static_cast<std::uint8_t>(y * 4);
      pixel[2] = static_cast<std::uint8_t>((x + y) * 4);
      pixel[3] = opaque ? 255 : static_cast<std::uint8_t>(255 - (x / 8) * 17);
    }
  }
  return picture;
}

// ImageMagick's convert from a PNG of the picture to `output`, with the
// options before it; empty when it fails.
orvo_test::Bytes Converted(const orvo_test::Picture& picture, const std::string& options,
                           const std::string& output) {
  const std::string folder = testing::TempDir() + "orvo_image_comparison_";
  const std::string input = folder + "gradients.png", written = folder + output;
  {
    const orvo_test::Bytes png = orvo_test::EncodePng(picture);
    std::ofstream file(input, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::string command = "convert " + input + " " + options + " " + written;
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(written, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct WrittenFile {
  const char* output;
  const char* options;
  bool opaque;
  int tolerance = 0;  // per channel
};

constexpr WrittenFile kWrittenFiles[] = {
    {"dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0", true},
    {"dxt5.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0", false},
    {"dxt5_mipmapped.dds", "-define dds:compression=dxt5", false},
    {"uncompressed.dds", "-define dds:compression=none -define dds:mipmaps=0", false},
    {"uncompressed_opaque.dds", "-define dds:compression=none -define dds:mipmaps=0", true},
    {"run_length.hdr", "", true},
    // The two reconstruct baseline JPEG differently (an inverse transform
    // or an upsampling): green one step apart on a few per cent of pixels.
    {"subsampled_420.jpg", "-sampling-factor 4:2:0 -quality 85", true, 1},
    {"full_444.jpg", "-sampling-factor 4:4:4 -quality 85", true, 1},
};

TEST(BothDecoders, AgreeOnFilesImageMagickWrites) {
  for (const WrittenFile& written : kWrittenFiles) {
    SCOPED_TRACE(written.output);
    const orvo_test::Bytes file = Converted(Gradients(written.opaque), written.options, written.output);
    ASSERT_FALSE(file.empty()) << "convert wrote nothing";
    const Decoded system = Decode(SOIL_load_image_from_memory, SOIL_free_image_data, file);
    const Decoded adapter = Decode(Adapter_load_image_from_memory, Adapter_free_image_data, file);
    ASSERT_NE(system.pixels, nullptr);
    ASSERT_NE(adapter.pixels, nullptr);
    ASSERT_EQ(adapter.width, system.width);
    ASSERT_EQ(adapter.height, system.height);
    EXPECT_LE(LargestDifference(adapter, system, 4), written.tolerance);
  }
}

}  // namespace
