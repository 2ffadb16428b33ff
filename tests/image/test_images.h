// Test images, made by our own code: the same images in memory (this
// header) and as files in the build folder (target orvo_test_image_files,
// see tests/image/CMakeLists.txt).
//
// Pixels are always 8-bit RGBA, rows top first: what the image decoder must
// hand back.
//
// The lossless pattern (PNG, BMP, TGA, PSD), PatternPicture(width, height):
//   row 0                        kTopRowColour     opaque red
//   last row (height >= 3)       kBottomRowColour  translucent, alpha 128
//   other rows, x <  width / 2   kLeftColour
//   other rows, x >= width / 2   kRightColour
// so a flipped, mirrored, channel-swapped or alpha-dropping decode shows.
// Every colour is exact in the decoded bytes.
//
// The JPEG pattern, BlockPatternPicture(width, height): opaque, made of
// whole 8x8 blocks so that the lossy coding stays close to it: rows 0-7 are
// kTopRowColour; below them, columns before kBlock * (width / 2 / kBlock)
// are kLeftColour and the rest kRightColour. Decoded JPEG pixels lie within
// TestImage::tolerance of it per channel.
//
// Typical use, a surface test that wants a 100 x 60 image:
//   const orvo_test::TestImage& image = orvo_test::TestImageNamed("pattern_100x60.png");
//   Load(image.bytes.data(), image.bytes.size());
//   EXPECT_EQ(image.expected.At(0, 0), orvo_test::kTopRowColour);
// AllTestImages() lists every image, the bad ones too (see Outcome).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orvo_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba& other) const {
    return r == other.r && g == other.g && b == other.b && a == other.a;
  }
  bool operator!=(const Rgba& other) const { return !(*this == other); }
};

inline constexpr Rgba kTopRowColour{255, 0, 0, 255};
inline constexpr Rgba kBottomRowColour{16, 32, 48, 128};
inline constexpr Rgba kLeftColour{40, 200, 90, 255};
inline constexpr Rgba kRightColour{200, 60, 250, 255};
inline constexpr int kBlock = 8;

// The DXT pattern, DxtPatternPicture(width, height, kind): the lossless
// pattern in colours that 5-6-5 bits hold exactly, its halves split at a
// multiple of four pixels, so that no 4x4 block holds more than two colours
// and every DXT decoder gives them exactly. The bottom row's alpha, 136,
// fits DXT3's four bits; in DXT1 that row is transparent black.
inline constexpr Rgba kDxtLeftColour{41, 190, 90, 255};
inline constexpr Rgba kDxtRightColour{214, 65, 247, 255};
inline constexpr Rgba kDxtBottomRowColour{16, 32, 49, 136};

// The HDR pattern, HdrPatternPicture(width, height): opaque, of channels 0
// and 255 only, which the conversion of HDR values to bytes gives exactly:
// row 0 kTopRowColour, the last row yellow, the halves cyan and magenta.

// width x height pixels, four bytes each (R, G, B, A), rows top first.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgba;

  Rgba At(int x, int y) const;
};

Picture PatternPicture(int width, int height);
Picture BlockPatternPicture(int width, int height);
enum class DxtKind { kDxt1, kDxt3, kDxt5 };
Picture DxtPatternPicture(int width, int height, DxtKind kind);
Picture HdrPatternPicture(int width, int height);

// What our decoder, src/orvo_ogl/image/soil_over_stb.cpp, does with the
// image (image_decoder_comparison.cpp lists where the system SOIL differs).
enum class Outcome {
  kDecodes,  // gives exactly `expected` (JPEG: within `tolerance`)
  kRefused,  // gives nothing
  kEither,   // gives nothing, or an image of the size the header claims;
             // never more, never a crash (files cut short in their pixel data)
};

struct TestImage {
  std::string name;  // file name, with the extension of its format
  Bytes bytes;
  Outcome outcome;
  Picture expected;   // kDecodes: the pixels; kEither: the claimed size, no pixels
  int tolerance = 0;  // largest difference per channel allowed from `expected`
  // Made to break decoders (bad headers, cut short, no tables): hand it only
  // to a decoder meant for untrusted files.
  bool crafted = false;
};

const std::vector<TestImage>& AllTestImages();
// The image of that name; aborts the program when there is none.
const TestImage& TestImageNamed(std::string_view name);

// Two test images at each format's bound on the bytes a claimed size needs
// (no image bomb, docs/images.md), at a size where the bound matters:
// `inside` holds the least its claim needs (PNG and JPEG a few bytes more:
// their densest data has framing of its own) and decodes; `outside` holds a
// byte less and is refused, `refusal` being our decoder's reason.
struct ImagesAtABound {
  std::string inside, outside;
  std::string refusal;
};
const std::vector<ImagesAtABound>& ImagesAtTheBounds();

// Empty when a decoder's answer for the image is what its outcome allows,
// else what is wrong with it. `pixels` is the decoder's block of width x
// height RGBA pixels, null when it refused; every byte of it is read.
std::string DecodingMismatch(const TestImage& image, const unsigned char* pixels, int width,
                             int height);

// The name with every character but letters and digits turned into '_', as
// the name of a test case must be.
std::string TestCaseName(const TestImage& image);
// Lets GoogleTest show an image by its name rather than by its bytes.
void PrintTo(const TestImage& image, std::ostream* out);

// Encoders, for tests that want an image of their own.
Bytes EncodePng(const Picture& picture);
// 24-bit when every pixel is opaque, else 32-bit with an alpha mask.
Bytes EncodeBmp(const Picture& picture);
Bytes EncodeTga(const Picture& picture, bool runLength);
Bytes EncodeJpeg(const Picture& picture, int quality);
// Spectral-selection progressive JPEG of a picture made of flat 8x8 blocks
// (e.g. BlockPatternPicture): one DC scan for all colours, then one AC scan
// per colour, all of whose coefficients are zero.
Bytes EncodeProgressiveJpeg(const Picture& picture);
// Three channels when every pixel is opaque, else four; raw or PackBits.
Bytes EncodePsd(const Picture& picture);
Bytes EncodePackBitsPsd(const Picture& picture);
// A picture of at most two colours in each 4x4 block (DXT1: and
// transparent black), as DxtPatternPicture has; aborts for any other.
Bytes EncodeDxt(const Picture& picture, DxtKind kind);
// A DDS of the given blocks, as they are.
Bytes EncodeDxtBlocks(int width, int height, DxtKind kind, const Bytes& blocks);
// Radiance HDR, run-length from 8 pixels wide on, each channel / 255.
Bytes EncodeHdr(const Picture& picture);

}  // namespace orvo_test
