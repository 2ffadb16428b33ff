// DDS, decoded to RGBA as SOIL decodes one held in memory: the first level
// of a 2D texture in DXT1 (with its one-bit alpha), DXT2 to DXT5 blocks
// (DXT2 and DXT4 as DXT3 and DXT5, their colours left premultiplied), or
// uncompressed 16-, 24- and 32-bit pixels read through the channel masks of
// the header. Further mipmap levels are ignored; a volume texture gives its
// first slice; a cube map with square faces gives its six faces stacked top
// to bottom, one with other faces its first face. Everything else is
// refused: other compressions, pixel formats without RGB masks, and a cube
// map with square faces that lacks some of them (its file does not hold the
// six faces the stack needs).
//
// Where SOIL's answer is a fault, this decoder gives the sound one:
//   - DXT3's 4-bit alpha is widened exactly (15 is 255; SOIL falls one step
//     short from 9 up);
//   - the masks are read: SOIL takes every uncompressed file for BGR or
//     BGRA bytes, so that a 32-bit file without alpha, or a 16-bit one,
//     comes out scrambled;
//   - a cube map's faces are found past each face's true mipmap chain.
#include <string.h>

#include <algorithm>

#include "image_decoding.h"
#include "image_limits.h"

namespace orvo_image {

namespace {

constexpr char kDdsMagic[] = "DDS ";
constexpr int kDdsMagicLength = 4;
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr long long kDdsDataOffset = kDdsMagicLength + kDdsHeaderSize;

// Offsets in the file.
constexpr int kHeaderSizeAt = 4;
constexpr int kFlagsAt = 8;
constexpr int kHeightAt = 12;
constexpr int kWidthAt = 16;
constexpr int kMipmapCountAt = 28;
constexpr int kPixelFormatSizeAt = 76;
constexpr int kPixelFormatFlagsAt = 80;
constexpr int kFourCcAt = 84;
constexpr int kBitsPerPixelAt = 88;
constexpr int kMasksAt = 92;  // red, green, blue, alpha
constexpr int kCaps2At = 112;

constexpr uint32_t kHasMipmapCount = 0x20000;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kFourCc = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kAllCubeFaces = 0xFC00;
constexpr uint32_t kVolume = 0x200000;
constexpr int kCubeFaces = 6;

constexpr uint32_t FourCc(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

enum class Encoding { kDxt1, kDxt3, kDxt5, kMasked };

constexpr int kBlockSide = 4;
constexpr int kDxt1BlockBytes = 8;
constexpr int kDxt35BlockBytes = 16;

struct Layout {
  Encoding encoding = Encoding::kMasked;
  long long width = 0, height = 0;
  int faces = 1;
  int levels = 1;          // of each face
  int bytesPerPixel = 0;   // kMasked
  uint32_t masks[4] = {};  // red, green, blue, alpha; kMasked
  int channels = 4;
};

int BlockBytes(Encoding encoding) {
  return encoding == Encoding::kDxt1 ? kDxt1BlockBytes : kDxt35BlockBytes;
}

long long BlocksAcross(long long side) { return std::max(1LL, (side + kBlockSide - 1) / kBlockSide); }

long long LevelBytes(const Layout& layout, int level) {
  const long long width = std::max(1LL, layout.width >> level);
  const long long height = std::max(1LL, layout.height >> level);
  if (layout.encoding == Encoding::kMasked) return width * height * layout.bytesPerPixel;
  return BlocksAcross(width) * BlocksAcross(height) * BlockBytes(layout.encoding);
}

long long FaceBytes(const Layout& layout) {
  long long bytes = 0;
  for (int level = 0; level < layout.levels; ++level) bytes += LevelBytes(layout, level);
  return bytes;
}

int LevelsOf(const EncodedImage& image, long long width, long long height) {
  if (!(image.Le32(kFlagsAt) & kHasMipmapCount)) return 1;
  int most = 1;
  while ((std::max(width, height) >> most) > 0) ++most;
  // std::clamp is avoided in the plug-in: the debug build's library
  // assertions would link the C++ runtime's exception machinery with it.
  return static_cast<int>(std::min<long long>(std::max<long long>(image.Le32(kMipmapCountAt), 1), most));
}

// False, with the reason set, for a file this decoder does not read.
bool ReadEncoding(const EncodedImage& image, Layout& layout) {
  const uint32_t flags = image.Le32(kPixelFormatFlagsAt);
  if (flags & kFourCc) {
    const uint32_t code = image.Le32(kFourCcAt);
    if (code == FourCc("DXT1")) {
      layout.encoding = Encoding::kDxt1;
    } else if (code == FourCc("DXT2") || code == FourCc("DXT3")) {
      layout.encoding = Encoding::kDxt3;
    } else if (code == FourCc("DXT4") || code == FourCc("DXT5")) {
      layout.encoding = Encoding::kDxt5;
    } else {
      RefusedFormatted("a DDS of compression 0x%08X: DXT1 to DXT5 are read", code);
      return false;
    }
    return true;
  }
  const uint32_t bits = image.Le32(kBitsPerPixelAt);
  if (!(flags & kRgb) || (bits != 16 && bits != 24 && bits != 32)) {
    Refused("a DDS neither DXT-compressed nor of 16, 24 or 32-bit RGB");
    return false;
  }
  layout.encoding = Encoding::kMasked;
  layout.bytesPerPixel = static_cast<int>(bits / 8);
  for (int channel = 0; channel < 4; ++channel) {
    layout.masks[channel] = image.Le32(kMasksAt + 4 * channel);
  }
  if (!(flags & kAlphaPixels)) layout.masks[3] = 0;
  layout.channels = layout.masks[3] ? 4 : 3;
  return true;
}

bool ReadLayout(const EncodedImage& image, Layout& layout) {
  if (image.Le32(kHeaderSizeAt) != kDdsHeaderSize ||
      image.Le32(kPixelFormatSizeAt) != kDdsPixelFormatSize) {
    Refused("a DDS whose header is not of 124 bytes with a pixel format of 32");
    return false;
  }
  if (!ReadEncoding(image, layout)) return false;
  layout.width = image.Le32(kWidthAt);
  layout.height = image.Le32(kHeightAt);
  // A volume's first slice comes first; a cube map's faces each follow the
  // whole mipmap chain of the one before.
  const uint32_t caps2 = image.Le32(kCaps2At);
  const bool stackedCube = (caps2 & kCubeMap) && !(caps2 & kVolume) && layout.width == layout.height;
  if (stackedCube && (caps2 & kAllCubeFaces) != kAllCubeFaces) {
    Refused("a DDS cube map that lacks some of its six faces");
    return false;
  }
  layout.faces = stackedCube ? kCubeFaces : 1;
  if (!ClaimIsWithinLimits(layout.width, layout.height * layout.faces)) return false;
  layout.levels = layout.faces > 1 ? LevelsOf(image, layout.width, layout.height) : 1;
  return true;
}

// ------------------------------------------------------------ DXT blocks

struct Texel {
  unsigned char r, g, b, a;
};
static_assert(sizeof(Texel) == 4, "a texel is the four bytes of an RGBA pixel");

// 5- and 6-bit values widened to 8 bits as SOIL widens them, within a step
// of the exact value * 255 / 31 (or 63), rounded; taken as they are so that
// a DDS decodes to the same bytes with either decoder.
unsigned Widen5(unsigned value) { return (value * 263 + 16) >> 5; }
unsigned Widen6(unsigned value) { return (value * 259 + 32) >> 6; }

Texel FromRgb565(uint32_t packed) {
  return {static_cast<unsigned char>(Widen5((packed >> 11) & 31)),
          static_cast<unsigned char>(Widen6((packed >> 5) & 63)),
          static_cast<unsigned char>(Widen5(packed & 31)), 255};
}

unsigned char Mix(unsigned first, unsigned second, unsigned firstWeight, unsigned secondWeight) {
  return static_cast<unsigned char>((first * firstWeight + second * secondWeight) /
                                    (firstWeight + secondWeight));
}

Texel MixTexels(const Texel& first, const Texel& second, unsigned firstWeight,
                unsigned secondWeight) {
  return {Mix(first.r, second.r, firstWeight, secondWeight),
          Mix(first.g, second.g, firstWeight, secondWeight),
          Mix(first.b, second.b, firstWeight, secondWeight), 255};
}

// The 16 texels of a colour block, row by row. DXT1 has a second mode, in
// which the fourth colour is transparent black; DXT3 and DXT5 do not.
void DecodeColourBlock(const unsigned char* block, bool dxt1, Texel texels[16]) {
  const uint32_t packed0 = block[0] | (block[1] << 8);
  const uint32_t packed1 = block[2] | (block[3] << 8);
  Texel palette[4] = {FromRgb565(packed0), FromRgb565(packed1), {}, {}};
  if (packed0 > packed1 || !dxt1) {
    palette[2] = MixTexels(palette[0], palette[1], 2, 1);
    palette[3] = MixTexels(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = MixTexels(palette[0], palette[1], 1, 1);
    palette[3] = {0, 0, 0, 0};
  }
  for (int i = 0; i < 16; ++i) texels[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

// Four bits of alpha a texel, widened exactly (* 17).
void DecodeExplicitAlpha(const unsigned char* block, Texel texels[16]) {
  for (int i = 0; i < 16; ++i) {
    const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
    texels[i].a = static_cast<unsigned char>(nibble * 17);
  }
}

// Two alphas and three bits a texel choosing among them and six between
// (or four between, with 0 and 255).
void DecodeInterpolatedAlpha(const unsigned char* block, Texel texels[16]) {
  const unsigned alpha0 = block[0], alpha1 = block[1];
  unsigned char palette[8] = {static_cast<unsigned char>(alpha0),
                              static_cast<unsigned char>(alpha1)};
  if (alpha0 > alpha1) {
    for (unsigned i = 2; i < 8; ++i) palette[i] = Mix(alpha0, alpha1, 8 - i, i - 1);
  } else {
    for (unsigned i = 2; i < 6; ++i) palette[i] = Mix(alpha0, alpha1, 6 - i, i - 1);
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texels[i].a = palette[(indices >> (3 * i)) & 7];
}

void DecodeBlock(Encoding encoding, const unsigned char* block, Texel texels[16]) {
  switch (encoding) {
    case Encoding::kDxt1:
      DecodeColourBlock(block, true, texels);
      break;
    case Encoding::kDxt3:
      DecodeColourBlock(block + 8, false, texels);
      DecodeExplicitAlpha(block, texels);
      break;
    case Encoding::kDxt5:
      DecodeColourBlock(block + 8, false, texels);
      DecodeInterpolatedAlpha(block, texels);
      break;
    case Encoding::kMasked:
      break;
  }
}

// One face's first level into rows `top` on of the pixels; blocks the file
// does not hold whole stay zero.
void DecodeBlocks(const EncodedImage& image, const Layout& layout, long long offset,
                  unsigned char* pixels, long long top) {
  const int blockBytes = BlockBytes(layout.encoding);
  const long long across = BlocksAcross(layout.width), down = BlocksAcross(layout.height);
  Texel texels[16];
  for (long long row = 0; row < down; ++row) {
    for (long long column = 0; column < across; ++column, offset += blockBytes) {
      if (image.BytesFrom(offset) < blockBytes) return;
      DecodeBlock(layout.encoding, image.data + offset, texels);
      // Blocks on the right and bottom edges may reach past the image.
      const long long x0 = column * kBlockSide, y0 = row * kBlockSide;
      const long long columns = std::min<long long>(kBlockSide, layout.width - x0);
      for (int y = 0; y < kBlockSide && y0 + y < layout.height; ++y) {
        memcpy(pixels + ((top + y0 + y) * layout.width + x0) * 4, &texels[y * 4],
               static_cast<size_t>(columns) * 4);
      }
    }
  }
}

// ------------------------------------------------------------- masked

struct Channel {
  uint32_t mask;
  int shift;
  uint32_t largest;  // the mask's value shifted down
};

Channel ChannelOf(uint32_t mask) {
  Channel channel{mask, 0, 0};
  if (mask == 0) return channel;
  while (!((mask >> channel.shift) & 1)) ++channel.shift;
  channel.largest = mask >> channel.shift;
  return channel;
}

unsigned char ChannelValue(const Channel& channel, uint32_t pixel, unsigned char absent) {
  if (channel.mask == 0) return absent;
  const uint64_t value = (pixel & channel.mask) >> channel.shift;
  return static_cast<unsigned char>((value * 255 + channel.largest / 2) / channel.largest);
}

void DecodeMasked(const EncodedImage& image, const Layout& layout, long long offset,
                  unsigned char* pixels, long long top) {
  Channel channels[4];
  for (int c = 0; c < 4; ++c) channels[c] = ChannelOf(layout.masks[c]);
  const long long count = layout.width * layout.height;
  unsigned char* out = pixels + top * layout.width * 4;
  for (long long i = 0; i < count; ++i, offset += layout.bytesPerPixel, out += 4) {
    if (image.BytesFrom(offset) < layout.bytesPerPixel) return;
    uint32_t pixel = 0;
    for (int byte = 0; byte < layout.bytesPerPixel; ++byte) {
      pixel |= static_cast<uint32_t>(image.data[offset + byte]) << (8 * byte);
    }
    for (int c = 0; c < 4; ++c) out[c] = ChannelValue(channels[c], pixel, c == 3 ? 255 : 0);
  }
}

}  // namespace

bool IsDds(const EncodedImage& image) { return image.StartsWith(kDdsMagic, kDdsMagicLength); }

DecodedImage DecodeDds(const EncodedImage& image) {
  Layout layout;
  if (!ReadLayout(image, layout)) return {};
  const long long faceBytes = FaceBytes(layout);
  const long long needed = faceBytes * (layout.faces - 1) + LevelBytes(layout, 0);
  const char* form = layout.encoding == Encoding::kMasked ? "an uncompressed DDS" : "a DXT DDS";
  if (!ClaimFitsItsBytes(form, layout.width, layout.height * layout.faces,
                         MinimumOfFixedSizeData(needed), image.BytesFrom(kDdsDataOffset))) {
    return {};
  }
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height * layout.faces);
  unsigned char* pixels = AllocatePixels(width, height);
  if (!pixels) return {};
  for (int face = 0; face < layout.faces; ++face) {
    const long long offset = kDdsDataOffset + face * faceBytes;
    const long long top = face * layout.height;
    if (layout.encoding == Encoding::kMasked) {
      DecodeMasked(image, layout, offset, pixels, top);
    } else {
      DecodeBlocks(image, layout, offset, pixels, top);
    }
  }
  SetResult(kImageLoaded);
  return {pixels, width, height, layout.channels};
}

}  // namespace orvo_image
