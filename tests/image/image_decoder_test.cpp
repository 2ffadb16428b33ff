// The image decoder the plug-in is built with by default, our adapter over
// stb_image, decoding every test image: exact RGBA bytes, top row first, for
// the lossless formats, JPEG within a small tolerance, and nothing (never a
// crash) for the bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "image_limits.h"
#include "soil_api.h"
#include "test_images.h"

namespace {

using orvo_test::Bytes;
using orvo_test::TestImage;

// A decoder's answer as the tests keep it. The deleter is SOIL_free_image_data because the block
// comes from SOIL's loader, and a unique_ptr skips it when the pointer is null. The -1 values mark
// outputs that a refusing decoder left alone.
struct Decoded {
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> pixels{nullptr, SOIL_free_image_data};
  int width = -1, height = -1, channels = -1;
};

// Decodes from a heap block of exactly the file's size, so that a read past
// its end is caught by AddressSanitizer.
Decoded Decode(const Bytes& file, int forceChannels = SOIL_LOAD_RGBA) {
  // An empty file still gets a block of one byte, while the length passed on stays 0, so empty.bin
  // arrives as a non-null buffer without data.
  const size_t size = std::max<size_t>(file.size(), 1);
  std::unique_ptr<unsigned char[]> exact(new unsigned char[size]);
  std::copy(file.begin(), file.end(), exact.get());
  Decoded decoded;
  // The outputs go straight into the members. `exact` is freed on return, so the pixels must be a
  // block of their own: a decoder that pointed into its input would leave the caller reading freed
  // memory.
  decoded.pixels.reset(SOIL_load_image_from_memory(exact.get(), static_cast<int>(file.size()),
                                                   &decoded.width, &decoded.height,
                                                   &decoded.channels, forceChannels));
  return decoded;
}

class EveryTestImage : public testing::TestWithParam<TestImage> {};

TEST_P(EveryTestImage, DecodesAsItsOutcomeSays) {
  const TestImage& image = GetParam();
  const Decoded decoded = Decode(image.bytes);
  // DecodingMismatch returns an empty string on a match and otherwise a sentence, which the
  // failure then prints. It applies the image's own tolerance, ignores the size when a refusal is
  // wanted, and accepts null or a whole block for images that may go either way.
  EXPECT_EQ(orvo_test::DecodingMismatch(image, decoded.pixels.get(), decoded.width, decoded.height),
            "");
}

// GoogleTest wants unique names of letters, digits and underscores. TestCaseName turns every other
// character into an underscore, so pattern_3x5.png becomes pattern_3x5_png, and two images whose
// names differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Adapter, EveryTestImage, testing::ValuesIn(orvo_test::AllTestImages()),
                         [](const auto& info) { return orvo_test::TestCaseName(info.param); });

TEST(ImageDecoder, ReportsTheChannelsOfTheFile) {
  const struct {
    const char* image;
    int channels;
  } kCases[] = {
      {"grey_3x5.png", 1},     {"grey_alpha_3x5.png", 2}, {"rgb_3x5.png", 3},
      {"pattern_3x5.png", 4},  {"opaque_100x60.bmp", 3},  {"pattern_100x60.bmp", 4},
      {"top_left_3x5.tga", 3}, {"blocks_3x5.jpg", 3},
      {"pattern_3x5.hdr", 3},  {"bgr_3x5.dds", 3},        {"pattern_3x5_DXT1.dds", 4},
      {"bgra_3x5.dds", 4},     {"pattern_3x5.psd", 4},    {"packbits_opaque_3x5.psd", 3},
      {"no_bit_fields_32_bit_3x5.bmp", 3},  {"no_bit_fields_32_bit_v4_header_3x5.bmp", 4},
  };
  for (const auto& testCase : kCases) {
    EXPECT_EQ(Decode(orvo_test::TestImageNamed(testCase.image).bytes).channels, testCase.channels)
        << testCase.image;
  }
}

// stb_image's formats and our own decoders' alike; red's grey level is 76.
TEST(ImageDecoder, GivesTheChannelsAskedFor) {
  // The first pixel lies in the pattern's top row, which is opaque red in all four files; 0.299 x
  // 255 is 76.2, hence 76. Bytes missing from a row are zero and are not compared, since the loop
  // below stops at forceChannels, which serves as both the request and the number of bytes per
  // pixel.
  const struct {
    int forceChannels;
    unsigned char firstPixel[4];
  } kCases[] = {
      {SOIL_LOAD_L, {76}},
      {SOIL_LOAD_LA, {76, 255}},
      {SOIL_LOAD_RGB, {255, 0, 0}},
      {SOIL_LOAD_RGBA, {255, 0, 0, 255}},
  };
  for (const char* name : {"pattern_3x5.png", "pattern_3x5.hdr", "pattern_3x5_DXT5.dds",
                           "packbits_3x5.psd"}) {
    const TestImage& image = orvo_test::TestImageNamed(name);
    for (const auto& testCase : kCases) {
      const Decoded decoded = Decode(image.bytes, testCase.forceChannels);
      ASSERT_NE(decoded.pixels, nullptr) << name << ", " << testCase.forceChannels;
      for (int c = 0; c < testCase.forceChannels; ++c) {
        EXPECT_EQ(decoded.pixels.get()[c], testCase.firstPixel[c])
            << name << ", " << testCase.forceChannels;
      }
    }
  }
}

TEST(ImageDecoder, RefusesBadArguments) {
  const Bytes& file = orvo_test::TestImageNamed("pattern_3x5.png").bytes;
  const int length = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  // Each row spoils one argument and keeps the others valid, so a null result can only be due to
  // that one. INT_MIN stands beside -1 because it has no positive counterpart: negating it
  // overflows.
  const struct {
    const char* label;
    const unsigned char* buffer;
    int length;
    int* width;
    int* height;
    int* channels;
    int forceChannels;
  } kCases[] = {
      {"null buffer", nullptr, length, &width, &height, &channels, SOIL_LOAD_RGBA},
      {"length 0", file.data(), 0, &width, &height, &channels, SOIL_LOAD_RGBA},
      {"negative length", file.data(), -1, &width, &height, &channels, SOIL_LOAD_RGBA},
      {"lowest length", file.data(), INT_MIN, &width, &height, &channels, SOIL_LOAD_RGBA},
      {"null width", file.data(), length, nullptr, &height, &channels, SOIL_LOAD_RGBA},
      {"null height", file.data(), length, &width, nullptr, &channels, SOIL_LOAD_RGBA},
      {"null channels", file.data(), length, &width, &height, nullptr, SOIL_LOAD_RGBA},
      {"five channels", file.data(), length, &width, &height, &channels, 5},
      {"negative channels", file.data(), length, &width, &height, &channels, -1},
  };
  // Called directly, since Decode supplies valid pointers and could not pass on these arguments.
  for (const auto& testCase : kCases) {
    EXPECT_EQ(
        SOIL_load_image_from_memory(testCase.buffer, testCase.length, testCase.width,
                                    testCase.height, testCase.channels, testCase.forceChannels),
        nullptr)
        << testCase.label;
  }
}

// Built from the limit constants, so the expected text follows a change of the limits. The claim
// must be spelled as the decoder prints it, width first.
std::string OutsideTheLimits(const char* claim) {
  return std::string("the header claims ") + claim + " pixels, outside the limits of 1 to " +
         std::to_string(orvo_image::kMaxImageSide) + " a side and 2^" +
         std::to_string(orvo_image::kMaxImagePixelsLog2) + " in all";
}

// SOIL_last_result names the reason of the last refusal, for the debug
// plug-in's report, and "image loaded" after a decoded image.
TEST(ImageDecoder, SaysWhyItRefused) {
  const std::string kOutsideTheLimits = OutsideTheLimits("8192 x 8193");
  const std::string kFarOutside = OutsideTheLimits("40000 x 40000");
  const std::string kNoSide = OutsideTheLimits("0 x 1");
  const struct {
    const char* image;
    int forceChannels;
    const char* result;
  } kCases[] = {
      {"pattern_3x5.png", SOIL_LOAD_RGBA, "image loaded"},
      {"pattern_3x5.png", 5, "no such channel layout"},
      {"huffman_table_overflow.jpg", SOIL_LOAD_RGBA, "a JPEG Huffman table of more than 256 codes"},
      {"data_chunk_of_2_gib.png", SOIL_LOAD_RGBA, "a PNG image data chunk longer than the file"},
      {"claims_8192x8193.png", SOIL_LOAD_RGBA, kOutsideTheLimits.c_str()},
      {"claims_40000x40000.png", SOIL_LOAD_RGBA, kFarOutside.c_str()},
      {"claims_40000x40000.jpg", SOIL_LOAD_RGBA, kFarOutside.c_str()},
      {"claims_0x1.psd", SOIL_LOAD_RGBA, kNoSide.c_str()},
      {"claims_8192x8193.hdr", SOIL_LOAD_RGBA, kOutsideTheLimits.c_str()},
      {"claims_8192x8193.dds", SOIL_LOAD_RGBA, kOutsideTheLimits.c_str()},
      {"bomb_16384x4096_rle.tga", SOIL_LOAD_RGBA,
       "a run-length TGA claiming 16384 x 4096 pixels needs at least 2097152 bytes of data, "
       "and has 64"},
      {"cube_map_of_one_face_8x8_DXT1.dds", SOIL_LOAD_RGBA,
       "a DDS cube map that lacks some of its six faces"},
      {"compression_ATI2.dds", SOIL_LOAD_RGBA,
       "a DDS of compression 0x32495441: DXT1 to DXT5 are read"},
      {"run_past_its_line.hdr", SOIL_LOAD_RGBA, "an HDR run past the end of its line"},
      {"bomb_16384x4096_header_of_17_bytes.tga", SOIL_LOAD_RGBA,
       "a run-length TGA claiming 16384 x 4096 pixels needs at least 2097152 bytes of data, "
       "and has 0"},
      {"scans_2_of_1_colour_16x16.jpg", SOIL_LOAD_RGBA,
       "a baseline JPEG of 1 component in 2 scans, more than one a component"},
      {"scans_4_of_3_colours_16x16.jpg", SOIL_LOAD_RGBA,
       "a baseline JPEG of 3 components in 4 scans, more than one a component"},
      {"empty_scans_1000_grey_2048x2048.jpg", SOIL_LOAD_RGBA,
       "a baseline JPEG of 1 component in 1001 scans, more than one a component"},
      {"progressive_257_scans_16x16.jpg", SOIL_LOAD_RGBA,
       "a progressive JPEG in 257 scans, more than 256"},
  };
  for (const auto& testCase : kCases) {
    Decode(orvo_test::TestImageNamed(testCase.image).bytes, testCase.forceChannels);
    EXPECT_STREQ(SOIL_last_result(), testCase.result) << testCase.image;
  }
  const unsigned char kNoImage[] = "neither of the formats";
  int width = 0, height = 0, channels = 0;
  EXPECT_EQ(SOIL_load_image_from_memory(kNoImage, sizeof kNoImage, &width, &height, &channels,
                                        SOIL_LOAD_RGBA),
            nullptr);
  EXPECT_STREQ(SOIL_last_result(), "Image not of any known type, or corrupt");
  EXPECT_EQ(SOIL_load_image_from_memory(nullptr, 1, &width, &height, &channels, SOIL_LOAD_RGBA),
            nullptr);
  EXPECT_STREQ(SOIL_last_result(), "no data, or a null output");
}

// A file that claims more pixels than its bytes could ever describe is
// refused before anything is allocated for them, and the reason names the
// claim and the bytes.
TEST(ImageDecoder, RefusesABombOfEachFormatNamingItsClaimAndItsBytes) {
  int bombs = 0;
  for (const TestImage& image : orvo_test::AllTestImages()) {
    if (image.name.rfind("bomb_8192x8192", 0) != 0) continue;
    ++bombs;
    EXPECT_EQ(Decode(image.bytes).pixels, nullptr) << image.name;
    const std::string reason = SOIL_last_result();
    EXPECT_NE(reason.find("claiming 8192 x 8192 pixels needs at least"), std::string::npos)
        << image.name << ": " << reason;
    EXPECT_NE(reason.find("bytes of data, and has"), std::string::npos) << image.name;
  }
  EXPECT_EQ(bombs, 10) << "a bomb of each format, raw and compressed, and a BMP of a negative "
                          "compression";
}

// At each format's bound a file that holds the least its claim needs
// decodes (EveryTestImage), and one a byte short is refused for it: halving
// or doubling a bound fails one of the two.
TEST(ImageDecoder, RefusesAFileAByteShortOfEachBoundNamingBothCounts) {
  for (const orvo_test::ImagesAtABound& bound : orvo_test::ImagesAtTheBounds()) {
    EXPECT_EQ(Decode(orvo_test::TestImageNamed(bound.outside).bytes).pixels, nullptr)
        << bound.outside;
    EXPECT_EQ(SOIL_last_result(), bound.refusal) << bound.outside;
  }
}

// A 32-bit BMP without bit fields is opaque in every layout and counts
// three channels, whatever its fourth bytes hold; one with a V4 header
// keeps its alpha. The top row of the pattern is red (grey level 76), its
// bottom row translucent.
TEST(ImageDecoder, TakesAlphaFromA32BitBmpOnlyWithAnAlphaMask) {
  const struct {
    const char* image;
    int channels;
    unsigned char bottomRowAlpha;
  } kImages[] = {
      {"no_bit_fields_32_bit_3x5.bmp", 3, 255},
      {"no_bit_fields_32_bit_v3_header_3x5.bmp", 3, 255},
      {"no_bit_fields_32_bit_v4_header_3x5.bmp", 4, 128},
      {"pattern_3x5.bmp", 4, 128},
  };
  const struct {
    int forceChannels;
    unsigned char firstByte;
  } kLayouts[] = {
      {SOIL_LOAD_AUTO, 255}, {SOIL_LOAD_L, 76},      {SOIL_LOAD_LA, 76},
      {SOIL_LOAD_RGB, 255},  {SOIL_LOAD_RGBA, 255},
  };
  for (const auto& image : kImages) {
    for (const auto& layout : kLayouts) {
      SCOPED_TRACE(std::string(image.image) + ", " + std::to_string(layout.forceChannels));
      const Decoded decoded =
          Decode(orvo_test::TestImageNamed(image.image).bytes, layout.forceChannels);
      ASSERT_NE(decoded.pixels, nullptr);
      EXPECT_EQ(decoded.channels, image.channels);
      EXPECT_EQ(decoded.pixels.get()[0], layout.firstByte);
      const int bytesPerPixel =
          layout.forceChannels == SOIL_LOAD_AUTO ? image.channels : layout.forceChannels;
      if (bytesPerPixel % 2 != 0) continue;  // L, RGB: no alpha
      const size_t bottomRow = static_cast<size_t>(decoded.height - 1) * decoded.width;
      for (int x = 0; x < decoded.width; ++x) {
        EXPECT_EQ(decoded.pixels.get()[(bottomRow + x + 1) * bytesPerPixel - 1],
                  image.bottomRowAlpha)
            << "x " << x;
      }
    }
  }
}

// A run-length TGA of one opaque colour: 128 pixels a packet, so even an
// image at the pixel limit is a file of 2 MiB, made in a moment.
Bytes RunLengthTgaOfOneColour(int width, int height, const orvo_test::Rgba& colour) {
  constexpr std::uint8_t kRunLengthTrueColour = 10;
  constexpr std::uint8_t kBitsPerPixel = 24;
  constexpr std::uint8_t kTopRowFirst = 0x20;
  constexpr int kLongestRun = 128;
  constexpr std::uint8_t kRunPacket = 0x80;
  // An 18-byte header without ID or colour map. Sizes are little-endian: 16384 is 0x4000, stored
  // as 0x00, 0x40.
  Bytes file = {0, 0, kRunLengthTrueColour, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
                kBitsPerPixel, kTopRowFirst};
  // Packets do not cross rows, as the format asks.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += kLongestRun) {
      // A row of 300 pixels gives runs of 128, 128 and 44, whose count bytes are 0xFF, 0xFF and
      // 0xAB: the packet bit plus the length less one. The colour follows as blue, green, red, and
      // alpha is not stored.
      const int run = std::min(kLongestRun, width - x);
      file.insert(file.end(), {static_cast<std::uint8_t>(kRunPacket | (run - 1)), colour.b,
                               colour.g, colour.r});
    }
  }
  return file;
}

// The decoder's limit is 2^26 pixels in all: an image of exactly that many
// decodes, whichever its shape, 8192 x 8192 or 16384 x 4096 (8192 x 8193
// and 16384 x 16384 are refused, see the catalogue). Each decode hands back
// 256 MiB.
TEST(ImageDecoder, DecodesAnImageOfExactlyTheLargestPixelCount) {
  // Three different channel values, so a swap of red and blue would show; alpha is 255 because the
  // 24-bit file carries none.
  constexpr orvo_test::Rgba kColour{30, 140, 220, 255};
  // Halving the exponent gives a square of exactly the limit only while the exponent is even: 26 /
  // 2 = 13, and 2^13 is 8192.
  const struct {
    int width, height;
  } kShapes[] = {
      {1 << (orvo_image::kMaxImagePixelsLog2 / 2), 1 << (orvo_image::kMaxImagePixelsLog2 / 2)},
      {orvo_image::kMaxImageSide,
       static_cast<int>(orvo_image::kMaxImagePixels / orvo_image::kMaxImageSide)},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    const Decoded decoded = Decode(RunLengthTgaOfOneColour(shape.width, shape.height, kColour));
    ASSERT_NE(decoded.pixels, nullptr) << SOIL_last_result();
    EXPECT_EQ(decoded.width, shape.width);
    EXPECT_EQ(decoded.height, shape.height);
    const size_t pixels = static_cast<size_t>(shape.width) * shape.height;
    const unsigned char* rgba = decoded.pixels.get();
    // Counts the bad pixels and checks once, as an expectation for each of 67 million pixels would
    // be slow and could flood the log.
    size_t wrong = 0;
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
      wrong += rgba[0] != kColour.r || rgba[1] != kColour.g || rgba[2] != kColour.b ||
               rgba[3] != kColour.a;
    }
    EXPECT_EQ(wrong, 0u) << "pixels not of the image's colour";
  }
}

// Compares the folder with the catalogue this program builds, so files left from an older
// catalogue fail. It walks the catalogue, not the folder: a surplus file goes unnoticed.
TEST(TestImageFiles, HoldTheBytesOfTheImagesInMemory) {
  for (const TestImage& image : orvo_test::AllTestImages()) {
    std::ifstream file(std::string(ORVO_TEST_IMAGE_DIR) + "/" + image.name, std::ios::binary);
    ASSERT_TRUE(file) << image.name;
    const Bytes onDisk{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(onDisk, image.bytes) << image.name;
  }
}

}  // namespace
