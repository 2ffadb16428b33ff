// The test images: patterns, their encodings and the bad files. PNG, BMP,
// TGA and baseline JPEG come from stb_image_write; everything it cannot
// write (progressive JPEG, PSD, DDS, PPM, top-down BMP, top-left TGA and the
// crafted headers) is built here byte by byte.
#include "test_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <sstream>

#include "image_limits.h"

// Internal linkage: the system SOIL exports stbi_write_* functions of its own.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace orvo_test {

Rgba Picture::At(int x, int y) const {
  const std::uint8_t* pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

namespace {

// ---------------------------------------------------------------- pictures

template <typename ColourAt>
Picture MakePicture(int width, int height, ColourAt colourAt) {
  Picture picture{width, height, Bytes(static_cast<size_t>(width) * height * 4)};
  std::uint8_t* pixel = picture.rgba.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, pixel += 4) {
      const Rgba colour = colourAt(x, y);
      pixel[0] = colour.r;
      pixel[1] = colour.g;
      pixel[2] = colour.b;
      pixel[3] = colour.a;
    }
  }
  return picture;
}

Picture WithEveryPixel(const Picture& picture, Rgba (*change)(Rgba)) {
  return MakePicture(picture.width, picture.height,
                     [&](int x, int y) { return change(picture.At(x, y)); });
}

Rgba Opaque(Rgba colour) { return {colour.r, colour.g, colour.b, 255}; }
// Grey images carry their level in the green byte of the pattern.
Rgba Grey(Rgba colour) { return {colour.g, colour.g, colour.g, 255}; }
Rgba GreyWithAlpha(Rgba colour) { return {colour.g, colour.g, colour.g, colour.a}; }

bool IsOpaque(const Picture& picture) {
  for (size_t i = 3; i < picture.rgba.size(); i += 4) {
    if (picture.rgba[i] != 255) return false;
  }
  return true;
}

// The JPEG pattern with bands and columns of whole `band`-pixel squares.
Picture BandedPicture(int width, int height, int band) {
  const int splitColumn = width / 2 / band * band;
  return MakePicture(width, height, [=](int x, int y) {
    if (y < band) return kTopRowColour;
    return x < splitColumn ? kLeftColour : kRightColour;
  });
}

// The first `channels` bytes of each pixel, in a packing of its own: 1 is
// R, 2 is R and A, 3 is RGB, 4 is RGBA.
Bytes PackChannels(const Picture& picture, int channels) {
  static constexpr int kSourceByte[5][4] = {{}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
  Bytes packed;
  packed.reserve(picture.rgba.size() / 4 * channels);
  for (size_t pixel = 0; pixel < picture.rgba.size(); pixel += 4) {
    for (int c = 0; c < channels; ++c)
      packed.push_back(picture.rgba[pixel + kSourceByte[channels][c]]);
  }
  return packed;
}

// ------------------------------------------------------------ byte writing

void PutLe16(Bytes& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void PutLe32(Bytes& out, std::uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}
void PutBe16(Bytes& out, std::uint32_t value) {
  out.push_back((value >> 8) & 0xFF);
  out.push_back(value & 0xFF);
}
void PutBe32(Bytes& out, std::uint32_t value) {
  PutBe16(out, value >> 16);
  PutBe16(out, value & 0xFFFF);
}
void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void PutZeros(Bytes& out, size_t count) { out.insert(out.end(), count, 0); }

void AppendToBytes(void* context, void* data, int size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
}

// ------------------------------------------------------------------- PNG

std::uint32_t Crc32(const std::uint8_t* data, size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutPngChunk(Bytes& out, std::string_view type, const Bytes& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const size_t typeStart = out.size();
  PutText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(&out[typeStart], out.size() - typeStart));
}

Bytes EncodePngChannels(const Picture& picture, int channels) {
  const Bytes packed = PackChannels(picture, channels);
  Bytes out;
  stbi_write_png_to_func(AppendToBytes, &out, picture.width, picture.height, channels,
                         packed.data(), picture.width * channels);
  return out;
}

void PutPngSignatureAndHeader(Bytes& out, int width, int height) {
  PutText(out, "\x89PNG\r\n\x1a\n");
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  constexpr std::uint8_t kEightBitRgba[] = {8, 6, 0, 0, 0};
  header.insert(header.end(), std::begin(kEightBitRgba), std::end(kEightBitRgba));
  PutPngChunk(out, "IHDR", header);
}

// A well-formed PNG whose header claims the size and whose data is one row
// of zeros.
Bytes PngClaiming(int width, int height) {
  Bytes out;
  PutPngSignatureAndHeader(out, width, height);
  Bytes row(1 + 4 * 16, 0);
  int compressedSize = 0;
  unsigned char* compressed =
      stbi_zlib_compress(row.data(), static_cast<int>(row.size()), &compressedSize, 8);
  PutPngChunk(out, "IDAT", Bytes(compressed, compressed + compressedSize));
  STBIW_FREE(compressed);
  PutPngChunk(out, "IEND", {});
  return out;
}

// The PNG with an empty image data chunk before its first one, as the format
// allows.
Bytes WithEmptyDataChunkFirst(const Bytes& png) {
  const std::string_view kImageData = "IDAT";
  const auto type = std::search(png.begin(), png.end(), kImageData.begin(), kImageData.end());
  const auto chunkStart = type - 4;  // its length
  Bytes emptyChunk;
  PutPngChunk(emptyChunk, kImageData, {});
  Bytes out(png.begin(), chunkStart);
  out.insert(out.end(), emptyChunk.begin(), emptyChunk.end());
  out.insert(out.end(), chunkStart, png.end());
  return out;
}

// A 100 x 60 PNG whose image data chunk claims nearly 2 GiB and holds 16
// bytes.
Bytes PngWithHugeDataChunk() {
  Bytes out;
  PutPngSignatureAndHeader(out, 100, 60);
  PutBe32(out, 0x7FFF0000);
  PutText(out, "IDAT");
  PutZeros(out, 16);
  return out;
}

// Deflate's bits, each byte filled from its lowest bit, as zlib streams
// hold them.
class DeflateBitWriter {
 public:
  explicit DeflateBitWriter(Bytes& out) : out_(out) {}
  ~DeflateBitWriter() {
    if (count_ != 0) out_.push_back(byte_);
  }
  // A header field or extra bits: `count` bits of `value`, lowest first.
  void PutValue(std::uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) PutBit((value >> bit) & 1);
  }
  // A Huffman code, highest bit first.
  void PutCode(std::uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) PutBit((code >> bit) & 1);
  }

 private:
  void PutBit(std::uint32_t bit) {
    byte_ |= bit << count_;
    if (++count_ == 8) {
      out_.push_back(byte_);
      byte_ = 0;
      count_ = 0;
    }
  }

  Bytes& out_;
  std::uint8_t byte_ = 0;
  int count_ = 0;
};

// The zlib stream of `size` zero bytes at deflate's largest ratio: one
// block of codes of its own, in which a match of 258 bytes at distance 1
// takes two bits (its length code and its distance code one bit each) and
// literal 0 and the end of the block two bits each.
Bytes DensestZlibStreamOfZeros(size_t size) {
  constexpr int kLongestMatch = 258;
  constexpr std::uint32_t kLongestMatchCode = 0b0, kZeroCode = 0b10, kEndCode = 0b11;
  constexpr std::uint32_t kDistanceOneCode = 0b0;
  Bytes out{0x78, 0x01};  // deflate, 32 KiB window, no dictionary
  {
    DeflateBitWriter bits(out);
    bits.PutValue(1, 1);          // the last block
    bits.PutValue(2, 2);          // with codes of its own
    bits.PutValue(285 - 256, 5);  // literal and length codes up to 285, a match of 258
    bits.PutValue(0, 5);          // one distance code
    // The lengths of the codes that code the code lengths, in the format's
    // order: 18 (a run of zeros) of 1 bit, lengths 1 and 2 of 2 bits.
    constexpr int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    bits.PutValue(std::size(kOrder) - 4, 4);
    for (int symbol : kOrder) {
      bits.PutValue(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
    }
    const auto codeOfLength = [&](int length) { bits.PutCode(length == 1 ? 0b10 : 0b11, 2); };
    const auto noCodes = [&](int count) {  // in runs of 11 to 138
      while (count > 0) {
        const int run = std::min(count, 138);
        bits.PutCode(0b0, 1);
        bits.PutValue(run - 11, 7);
        count -= run;
      }
    };
    codeOfLength(2);  // literal 0
    noCodes(255);     // literals 1 to 255
    codeOfLength(2);  // the end of the block
    noCodes(28);      // lengths 257 to 284
    codeOfLength(1);  // 285, a match of 258
    codeOfLength(1);  // distance 1
    bits.PutCode(kZeroCode, 2);
    size_t left = size - 1;
    for (; left >= kLongestMatch; left -= kLongestMatch) {
      bits.PutCode(kLongestMatchCode, 1);
      bits.PutCode(kDistanceOneCode, 1);
    }
    for (; left > 0; --left) bits.PutCode(kZeroCode, 2);
    bits.PutCode(kEndCode, 2);
  }
  // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums grows by
  // 1 a byte.
  constexpr std::uint32_t kAdlerModulus = 65521;
  PutBe32(out, static_cast<std::uint32_t>(size % kAdlerModulus) << 16 | 1);
  return out;
}

Bytes PngOfImageData(int width, int height, const Bytes& compressed) {
  Bytes out;
  PutPngSignatureAndHeader(out, width, height);
  PutPngChunk(out, "IDAT", compressed);
  PutPngChunk(out, "IEND", {});
  return out;
}

// ------------------------------------------------------------------- BMP

constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;
constexpr int kBmpV3HeaderSize = 56;   // the info header and four masks
constexpr int kBmpV4HeaderSize = 108;  // and a colour space

void PutBmpHeaders(Bytes& out, int width, int height, size_t pixelBytes) {
  const std::uint32_t pixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  PutText(out, "BM");
  PutLe32(out, static_cast<std::uint32_t>(pixelOffset + pixelBytes));
  PutLe32(out, 0);
  PutLe32(out, pixelOffset);
  PutLe32(out, kBmpInfoHeaderSize);
  PutLe32(out, static_cast<std::uint32_t>(width));
  PutLe32(out, static_cast<std::uint32_t>(height));
  PutLe16(out, 1);    // planes
  PutLe16(out, 24);   // bits per pixel
  PutZeros(out, 24);  // no compression, sizes, resolution and palette left to the reader
}

// A 24-bit BMP stored top row first, as a negative height says.
Bytes EncodeTopDownBmp(const Picture& picture) {
  const int rowPadding = (4 - picture.width * 3 % 4) % 4;
  Bytes out;
  PutBmpHeaders(out, picture.width, -picture.height,
                static_cast<size_t>(picture.width * 3 + rowPadding) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgba colour = picture.At(x, y);
      out.insert(out.end(), {colour.b, colour.g, colour.r});
    }
    PutZeros(out, rowPadding);
  }
  return out;
}

Bytes BmpClaiming(int width, int height) {
  Bytes out;
  PutBmpHeaders(out, width, height, 16);
  PutZeros(out, 16);
  return out;
}

// A header of 54 bytes and no pixels, of a compression whose top bit is
// set, which the decoder reads as uncompressed.
Bytes BmpOfCompressionWithTheTopBitClaiming(int width, int height) {
  Bytes out;
  PutBmpHeaders(out, width, height, 0);
  constexpr size_t kCompressionAt = 30;
  out[kCompressionAt + 3] = 0x80;
  return out;
}

// A 32-bit BMP without bit fields, bottom row first, with the picture's
// alpha in the fourth byte of each pixel, as one writer stores it. A header
// of 56 bytes or more holds the usual masks, alpha's too, which the
// compression leaves unused.
Bytes Bmp32WithoutBitFields(const Picture& picture, int headerSize) {
  constexpr std::uint32_t kMasks[] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};  // R, G, B, A
  const std::uint32_t pixelOffset = kBmpFileHeaderSize + headerSize;
  Bytes out;
  PutText(out, "BM");
  PutLe32(out, static_cast<std::uint32_t>(pixelOffset + picture.rgba.size()));
  PutLe32(out, 0);
  PutLe32(out, pixelOffset);
  PutLe32(out, headerSize);
  PutLe32(out, static_cast<std::uint32_t>(picture.width));
  PutLe32(out, static_cast<std::uint32_t>(picture.height));
  PutLe16(out, 1);   // planes
  PutLe16(out, 32);  // bits per pixel
  PutLe32(out, 0);   // no compression
  PutLe32(out, static_cast<std::uint32_t>(picture.rgba.size()));
  PutZeros(out, 16);  // resolution and palette
  if (headerSize >= kBmpV3HeaderSize) {
    for (std::uint32_t mask : kMasks) PutLe32(out, mask);
  }
  PutZeros(out, pixelOffset - out.size());  // a V4 header's colour space
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgba colour = picture.At(x, y);
      out.insert(out.end(), {colour.b, colour.g, colour.r, colour.a});
    }
  }
  return out;
}

// A 1-bit BMP, bottom row first, whose palette is `zero` and `one` and whose
// pixel data is `dataBytes` bytes of ones.
Bytes OneBitBmpOfOnes(int width, int height, Rgba zero, Rgba one, size_t dataBytes) {
  constexpr int kPaletteBytes = 8;
  const std::uint32_t pixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize + kPaletteBytes;
  Bytes out;
  PutText(out, "BM");
  PutLe32(out, static_cast<std::uint32_t>(pixelOffset + dataBytes));
  PutLe32(out, 0);
  PutLe32(out, pixelOffset);
  PutLe32(out, kBmpInfoHeaderSize);
  PutLe32(out, static_cast<std::uint32_t>(width));
  PutLe32(out, static_cast<std::uint32_t>(height));
  PutLe16(out, 1);  // planes
  PutLe16(out, 1);  // bits per pixel
  PutZeros(out, 24);  // no compression, sizes, resolution; the palette's two colours
  for (const Rgba& colour : {zero, one}) out.insert(out.end(), {colour.b, colour.g, colour.r, 0});
  out.insert(out.end(), dataBytes, 0xFF);
  return out;
}

// ------------------------------------------------------------------- TGA

constexpr std::uint8_t kTgaTrueColour = 2;
constexpr std::uint8_t kTgaTopLeftOrigin = 0x20;

void PutTgaHeader(Bytes& out, int width, int height, int bitsPerPixel, std::uint8_t descriptor) {
  out.insert(out.end(), {0, 0, kTgaTrueColour});
  PutZeros(out, 5 + 4);  // no colour map, origin 0, 0
  PutLe16(out, width);
  PutLe16(out, height);
  out.push_back(bitsPerPixel);
  out.push_back(descriptor);
}

// A 24-bit TGA stored top row first, as bit 5 of its descriptor says.
Bytes EncodeTopLeftTga(const Picture& picture) {
  Bytes out;
  PutTgaHeader(out, picture.width, picture.height, 24, kTgaTopLeftOrigin);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgba colour = picture.At(x, y);
      out.insert(out.end(), {colour.b, colour.g, colour.r});
    }
  }
  return out;
}

Bytes TgaClaiming(int width, int height) {
  Bytes out;
  PutTgaHeader(out, width, height, 32, 8);
  PutZeros(out, 16);
  return out;
}

// A 24-bit run-length TGA, top row first, of packets of 128 pixels of the
// colour, its data cut to `dataBytes`.
Bytes RunLengthTgaOfLongestRuns(int width, int height, Rgba colour, size_t dataBytes) {
  constexpr std::uint8_t kRunLengthTrueColour = 10, kRunOf128 = 0xFF;
  Bytes out;
  PutTgaHeader(out, width, height, 24, kTgaTopLeftOrigin);
  out[2] = kRunLengthTrueColour;
  const size_t dataStart = out.size();
  for (long long pixel = 0; pixel < static_cast<long long>(width) * height; pixel += 128) {
    out.insert(out.end(), {kRunOf128, colour.b, colour.g, colour.r});
  }
  out.resize(dataStart + dataBytes);
  return out;
}

// An 8-bit grey TGA, top row first, whose pixel data is `dataBytes` bytes
// of the level.
Bytes GreyTgaOfLevel(int width, int height, std::uint8_t level, size_t dataBytes) {
  constexpr std::uint8_t kGrey = 3;
  Bytes out;
  PutTgaHeader(out, width, height, 8, kTgaTopLeftOrigin);
  out[2] = kGrey;
  out.insert(out.end(), dataBytes, level);
  return out;
}

// ------------------------------------------------------------------ JPEG

// Markers and the tables our hand-built files use: every quantiser 1; DC
// differences of category k coded as k in four bits; the one AC symbol,
// end of block, coded as a single 0 bit.
constexpr std::uint8_t kJpegStartOfImage = 0xD8;
constexpr std::uint8_t kJpegEndOfImage = 0xD9;
constexpr std::uint8_t kJpegBaselineFrame = 0xC0;
constexpr std::uint8_t kJpegProgressiveFrame = 0xC2;
constexpr std::uint8_t kJpegHuffmanTables = 0xC4;
constexpr std::uint8_t kJpegQuantTables = 0xDB;
constexpr std::uint8_t kJpegStartOfScan = 0xDA;
constexpr int kJpegColours = 3;
constexpr int kDcCategoryBits = 4;
constexpr int kDcCategories = 12;

void PutMarker(Bytes& out, std::uint8_t marker) { out.insert(out.end(), {0xFF, marker}); }

void PutSegment(Bytes& out, std::uint8_t marker, const Bytes& body) {
  PutMarker(out, marker);
  PutBe16(out, static_cast<std::uint32_t>(body.size() + 2));
  out.insert(out.end(), body.begin(), body.end());
}

void PutQuantTable(Bytes& out) {
  Bytes body{0};  // 8-bit, table 0
  body.insert(body.end(), 64, 1);
  PutSegment(out, kJpegQuantTables, body);
}

// `dcSymbolOfCodeZero` is what the DC code 0000 stands for: 0 in a sound
// file.
void PutHuffmanTables(Bytes& out, std::uint8_t dcSymbolOfCodeZero = 0) {
  Bytes body{0x00};  // DC table 0
  Bytes dcCounts(16, 0);
  dcCounts[kDcCategoryBits - 1] = kDcCategories;
  body.insert(body.end(), dcCounts.begin(), dcCounts.end());
  body.push_back(dcSymbolOfCodeZero);
  for (int category = 1; category < kDcCategories; ++category) body.push_back(category);
  body.push_back(0x10);  // AC table 0
  Bytes acCounts(16, 0);
  acCounts[0] = 1;
  body.insert(body.end(), acCounts.begin(), acCounts.end());
  body.push_back(0x00);  // end of block
  PutSegment(out, kJpegHuffmanTables, body);
}

void PutFrame(Bytes& out, std::uint8_t frameMarker, int width, int height,
              int components = kJpegColours) {
  Bytes body{8};
  PutBe16(body, height);
  PutBe16(body, width);
  body.push_back(components);
  for (int id = 1; id <= components; ++id) body.insert(body.end(), {std::uint8_t(id), 0x11, 0});
  PutSegment(out, frameMarker, body);
}

void PutScanHeader(Bytes& out, const std::vector<int>& componentIds, int spectralStart,
                   int spectralEnd) {
  Bytes body{std::uint8_t(componentIds.size())};
  for (int id : componentIds) body.insert(body.end(), {std::uint8_t(id), 0x00});
  body.insert(body.end(), {std::uint8_t(spectralStart), std::uint8_t(spectralEnd), 0});
  PutSegment(out, kJpegStartOfScan, body);
}

// Entropy-coded bits, with the 0xFF byte stuffing of JPEG.
class JpegBitWriter {
 public:
  explicit JpegBitWriter(Bytes& out) : out_(out) {}
  ~JpegBitWriter() {
    while (count_ != 0) Put(1, 1);  // pad the last byte with ones
  }
  void Put(std::uint32_t bits, int length) {
    for (int bit = length - 1; bit >= 0; --bit) {
      byte_ = (byte_ << 1) | ((bits >> bit) & 1);
      if (++count_ == 8) {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0;
        count_ = 0;
      }
    }
  }

 private:
  Bytes& out_;
  std::uint8_t byte_ = 0;
  int count_ = 0;
};

void PutDcDifference(JpegBitWriter& bits, int difference) {
  int category = 0;
  while ((std::abs(difference) >> category) != 0) ++category;
  bits.Put(category, kDcCategoryBits);
  const int magnitude = difference < 0 ? difference + (1 << category) - 1 : difference;
  bits.Put(static_cast<std::uint32_t>(magnitude), category);
}

std::uint8_t ClampToByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Y, Cb, Cr of JFIF.
std::array<std::uint8_t, kJpegColours> ToYCbCr(Rgba colour) {
  return {ClampToByte(0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b),
          ClampToByte(-0.168736 * colour.r - 0.331264 * colour.g + 0.5 * colour.b + 128),
          ClampToByte(0.5 * colour.r - 0.418688 * colour.g - 0.081312 * colour.b + 128)};
}

struct BlockGrid {
  int columns, rows;
};

BlockGrid BlocksOf(const Picture& picture) {
  return {(picture.width + kBlock - 1) / kBlock, (picture.height + kBlock - 1) / kBlock};
}

// The DC coefficient of a flat block of the sample: with quantiser 1 the
// inverse transform gives the sample back exactly.
int FlatBlockDc(std::uint8_t sample) { return 8 * (sample - 128); }

void PutDcScan(Bytes& out, const Picture& picture) {
  PutScanHeader(out, {1, 2, 3}, 0, 0);
  JpegBitWriter bits(out);
  int predictions[kJpegColours] = {};
  const BlockGrid grid = BlocksOf(picture);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const auto samples = ToYCbCr(picture.At(column * kBlock, row * kBlock));
      for (int colour = 0; colour < kJpegColours; ++colour) {
        const int dc = FlatBlockDc(samples[colour]);
        PutDcDifference(bits, dc - predictions[colour]);
        predictions[colour] = dc;
      }
    }
  }
}

void PutEmptyAcScan(Bytes& out, const Picture& picture, int componentId) {
  PutScanHeader(out, {componentId}, 1, 63);
  JpegBitWriter bits(out);
  const BlockGrid grid = BlocksOf(picture);
  for (int block = 0; block < grid.columns * grid.rows; ++block) bits.Put(0, 1);
}

enum class HuffmanTables {
  kSound,
  kNone,
  kDcCodeOf40Bits,  // the code of every zero DC difference says 40 bits follow, of at most 15
};

// A DC scan, then `acScans` AC scans of the colours in turn (a scan after
// the first of each adds nothing).
Bytes ProgressiveJpeg(const Picture& picture, HuffmanTables tables, int acScans = kJpegColours) {
  constexpr std::uint8_t kFortyBits = 40;
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  PutFrame(out, kJpegProgressiveFrame, picture.width, picture.height);
  if (tables == HuffmanTables::kSound) PutHuffmanTables(out);
  if (tables == HuffmanTables::kDcCodeOf40Bits) PutHuffmanTables(out, kFortyBits);
  PutDcScan(out, picture);
  for (int scan = 0; scan < acScans; ++scan) PutEmptyAcScan(out, picture, 1 + scan % kJpegColours);
  PutMarker(out, kJpegEndOfImage);
  return out;
}

// A baseline JPEG of a picture of flat 8x8 blocks in `components` colours
// (1: its grey levels, Y; 3: Y, Cb and Cr), each colour in a scan of its
// own, then `emptyScans` scans of the first colour of no data at all, 10
// bytes each (each decodes the colour's every block anew, of zero bits).
Bytes BaselineJpegOfScans(const Picture& picture, int components, int emptyScans) {
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  PutFrame(out, kJpegBaselineFrame, picture.width, picture.height, components);
  PutHuffmanTables(out);
  const BlockGrid grid = BlocksOf(picture);
  for (int colour = 0; colour < components; ++colour) {
    PutScanHeader(out, {colour + 1}, 0, 63);
    JpegBitWriter bits(out);
    int prediction = 0;
    for (int row = 0; row < grid.rows; ++row) {
      for (int column = 0; column < grid.columns; ++column) {
        const int dc = FlatBlockDc(ToYCbCr(picture.At(column * kBlock, row * kBlock))[colour]);
        PutDcDifference(bits, dc - prediction);
        prediction = dc;
        bits.Put(0, 1);  // end of block
      }
    }
  }
  for (int scan = 0; scan < emptyScans; ++scan) PutScanHeader(out, {1}, 0, 63);
  PutMarker(out, kJpegEndOfImage);
  return out;
}

// A progressive grey JPEG of one DC scan alone, whose one DC code, of a
// single bit, says no difference: `dcBytes` zero bytes hold the DC of 8
// blocks each, all level 128.
Bytes ProgressiveGreyJpegOfDcBytes(int width, int height, size_t dcBytes) {
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  PutFrame(out, kJpegProgressiveFrame, width, height, 1);
  Bytes dcTable{0x00};  // DC table 0: one code of 1 bit, for category 0
  Bytes counts(16, 0);
  counts[0] = 1;
  dcTable.insert(dcTable.end(), counts.begin(), counts.end());
  dcTable.push_back(0);
  PutSegment(out, kJpegHuffmanTables, dcTable);
  PutScanHeader(out, {1}, 0, 0);
  PutZeros(out, dcBytes);
  PutMarker(out, kJpegEndOfImage);
  return out;
}

// A baseline JPEG of one flat 8x8 block of the colour, that also defines a
// Huffman table (never used) of 16 x 255 codes.
Bytes JpegWithOversizedHuffmanTable(Rgba colour) {
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  PutFrame(out, kJpegBaselineFrame, kBlock, kBlock);
  Bytes oversized{0x01};  // DC table 1
  oversized.insert(oversized.end(), 16, 255);
  oversized.insert(oversized.end(), 16 * 255, 0);
  PutSegment(out, kJpegHuffmanTables, oversized);
  PutHuffmanTables(out);
  PutScanHeader(out, {1, 2, 3}, 0, 63);
  {
    JpegBitWriter bits(out);
    for (std::uint8_t sample : ToYCbCr(colour)) {
      PutDcDifference(bits, FlatBlockDc(sample));
      bits.Put(0, 1);  // end of block
    }
  }
  PutMarker(out, kJpegEndOfImage);
  return out;
}

// A one-colour 8x8 baseline JPEG whose scan ends too soon, at the end
// mark, in the middle of a coefficient: its DC difference takes 16 bits, so
// that 16 of the 32 bits the decoder reads first are left; the first AC code
// (9 bits) then leaves 7, and its 15 extra bits run into the end mark.
Bytes JpegWhoseScanRunsIntoTheEndMark() {
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  Bytes frame{8};
  PutBe16(frame, kBlock);
  PutBe16(frame, kBlock);
  frame.insert(frame.end(), {1, 1, 0x11, 0});  // one colour, component 1
  PutSegment(out, kJpegBaselineFrame, frame);
  Bytes tables{0x00};  // DC table 0: one code of 1 bit, for 15 bits
  Bytes dcCounts(16, 0);
  dcCounts[0] = 1;
  tables.insert(tables.end(), dcCounts.begin(), dcCounts.end());
  tables.push_back(15);
  tables.push_back(0x10);  // AC table 0: one code of 9 bits, for run 0 and 15 bits
  Bytes acCounts(16, 0);
  acCounts[8] = 1;
  tables.insert(tables.end(), acCounts.begin(), acCounts.end());
  tables.push_back(0x0F);
  PutSegment(out, kJpegHuffmanTables, tables);
  PutScanHeader(out, {1}, 0, 63);
  PutZeros(out, 4);
  PutMarker(out, kJpegEndOfImage);
  return out;
}

Bytes JpegClaiming(int width, int height) {
  Bytes out;
  PutMarker(out, kJpegStartOfImage);
  PutQuantTable(out);
  PutFrame(out, kJpegBaselineFrame, width, height);
  PutHuffmanTables(out);
  PutScanHeader(out, {1, 2, 3}, 0, 63);
  PutZeros(out, 16);
  PutMarker(out, kJpegEndOfImage);
  return out;
}

// ------------------------------------------------------------------- PSD

constexpr std::uint16_t kPsdRaw = 0;
constexpr std::uint16_t kPsdPackBits = 1;

void PutPsdHeader(Bytes& out, int width, int height, int channels, int depth = 8,
                  std::uint16_t compression = kPsdRaw) {
  PutText(out, "8BPS");
  PutBe16(out, 1);  // version
  PutZeros(out, 6);
  PutBe16(out, channels);  // R, G, B and maybe A
  PutBe32(out, static_cast<std::uint32_t>(height));
  PutBe32(out, static_cast<std::uint32_t>(width));
  PutBe16(out, depth);  // bits per channel
  PutBe16(out, 3);      // RGB colour mode
  PutBe32(out, 0);      // colour mode data, image resources, layers: none
  PutBe32(out, 0);
  PutBe32(out, 0);
  PutBe16(out, compression);
}

Bytes PsdClaiming(int width, int height) {
  Bytes out;
  PutPsdHeader(out, width, height, 3);
  PutZeros(out, 16);
  return out;
}

Bytes PackBitsPsdClaiming(int width, int height) {
  Bytes out;
  PutPsdHeader(out, width, height, 3, 8, kPsdPackBits);
  PutZeros(out, 16);
  return out;
}

// The channel's samples, RGBA order, of one row.
Bytes ChannelRow(const Picture& picture, int channel, int y) {
  Bytes row;
  for (int x = 0; x < picture.width; ++x) {
    row.push_back(picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4 + channel]);
  }
  return row;
}

// PackBits: runs of 2 to 128 equal bytes as 257 - length and the byte;
// the rest literally, up to 128 at a time, as length - 1 and the bytes.
Bytes PackBits(const Bytes& row) {
  Bytes packed;
  for (size_t i = 0; i < row.size();) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      packed.push_back(static_cast<std::uint8_t>(257 - run));
      packed.push_back(row[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    while (i + literal < row.size() && literal < 128 &&
           (i + literal + 1 >= row.size() || row[i + literal] != row[i + literal + 1])) {
      ++literal;
    }
    packed.push_back(static_cast<std::uint8_t>(literal - 1));
    packed.insert(packed.end(), row.begin() + i, row.begin() + i + literal);
    i += literal;
  }
  return packed;
}

Bytes PackBitsPsdOf(const Picture& picture) {
  const int channels = IsOpaque(picture) ? 3 : 4;
  Bytes out;
  PutPsdHeader(out, picture.width, picture.height, channels, 8, kPsdPackBits);
  std::vector<Bytes> rows;
  for (int channel = 0; channel < channels; ++channel) {
    for (int y = 0; y < picture.height; ++y) rows.push_back(PackBits(ChannelRow(picture, channel, y)));
  }
  for (const Bytes& row : rows) PutBe16(out, static_cast<std::uint32_t>(row.size()));
  for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// Raw, 16 bits a sample: each byte twice, so the high byte is the pixel's.
Bytes EncodeSixteenBitPsd(const Picture& picture) {
  Bytes out;
  PutPsdHeader(out, picture.width, picture.height, 4, 16);
  for (int channel = 0; channel < 4; ++channel) {
    for (size_t i = channel; i < picture.rgba.size(); i += 4) {
      out.insert(out.end(), {picture.rgba[i], picture.rgba[i]});
    }
  }
  return out;
}

// A raw PSD of five channels: the fifth, all 7s, is none of RGBA.
Bytes EncodeFiveChannelPsd(const Picture& picture) {
  Bytes out = EncodePsd(picture);
  out[13] = 5;
  out.insert(out.end(), picture.rgba.size() / 4, 7);
  return out;
}

// A PackBits PSD of three channels in runs of 128 samples of the colour,
// its data (the table of row lengths, then the rows) cut to `dataBytes`.
Bytes PackBitsPsdOfLongestRuns(int width, int height, Rgba colour, size_t dataBytes) {
  constexpr std::uint8_t kRunOf128 = 257 - 128;
  constexpr int kChannels = 3;
  const int runsPerRow = width / 128;
  Bytes out;
  PutPsdHeader(out, width, height, kChannels, 8, kPsdPackBits);
  const size_t dataStart = out.size();
  for (int row = 0; row < kChannels * height; ++row) PutBe16(out, 2 * runsPerRow);
  for (const std::uint8_t sample : {colour.r, colour.g, colour.b}) {
    for (int run = 0; run < height * runsPerRow; ++run) out.insert(out.end(), {kRunOf128, sample});
  }
  out.resize(dataStart + dataBytes);
  return out;
}

// A raw PSD of one channel, red, whose data is `dataBytes` bytes of the
// value.
Bytes OneChannelPsdOfValue(int width, int height, std::uint8_t value, size_t dataBytes) {
  Bytes out;
  PutPsdHeader(out, width, height, 1);
  out.insert(out.end(), dataBytes, value);
  return out;
}

// A PackBits PSD whose one run claims more samples than its plane holds.
Bytes PackBitsPsdWithRunPastItsPlane() {
  Bytes out;
  PutPsdHeader(out, 4, 2, 3, 8, kPsdPackBits);
  for (int row = 0; row < 6; ++row) PutBe16(out, 2);
  for (int channel = 0; channel < 3; ++channel) out.insert(out.end(), {0x81, 0x40});  // 128 of 0x40
  return out;
}

// ------------------------------------------------------------ Radiance HDR

void PutHdrHeader(Bytes& out, int width, int height) {
  PutText(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                   std::to_string(width) + "\n");
}

std::vector<float> HdrValues(const Picture& picture) {
  std::vector<float> rgb;
  for (size_t i = 0; i < picture.rgba.size(); ++i) {
    if (i % 4 != 3) rgb.push_back(picture.rgba[i] / 255.0f);
  }
  return rgb;
}

// Flat at any width: four bytes a pixel, for a picture of 0 and 255
// channels only (1.0 is mantissa 128, exponent 129).
Bytes EncodeFlatHdr(const Picture& picture) {
  Bytes out;
  PutHdrHeader(out, picture.width, picture.height);
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    const bool lit = picture.rgba[i] | picture.rgba[i + 1] | picture.rgba[i + 2];
    for (int c = 0; c < 3; ++c) out.push_back(picture.rgba[i + c] ? 128 : 0);
    out.push_back(lit ? 129 : 0);
  }
  return out;
}

// A run-length line whose every count is a literal of 0: nothing is ever
// decoded, and a decoder must still reach the end.
Bytes HdrOfEmptyLiterals() {
  Bytes out;
  PutHdrHeader(out, 16, 4);
  for (int line = 0; line < 4; ++line) {
    out.insert(out.end(), {2, 2, 0, 16});
    PutZeros(out, 64);
  }
  return out;
}

// A run-length line whose run of 100 starts at pixel 10 of 16.
Bytes HdrWithRunPastItsLine() {
  Bytes out;
  PutHdrHeader(out, 16, 1);
  out.insert(out.end(), {2, 2, 0, 16, 10});
  PutZeros(out, 10);
  out.insert(out.end(), {128 + 100, 0x40});
  PutZeros(out, 64);
  return out;
}

// A flat HDR of the given RGBE values, one pixel each.
Bytes HdrOfValues(const std::vector<std::array<std::uint8_t, 4>>& values) {
  Bytes out;
  PutHdrHeader(out, static_cast<int>(values.size()), 1);
  for (const auto& rgbe : values) out.insert(out.end(), rgbe.begin(), rgbe.end());
  return out;
}

// Two run-length lines 136 pixels wide whose red starts and whose blue ends
// with a literal of 128 values, the longest there is; 1.0 is mantissa 128,
// exponent 129.
Bytes HdrWithLiteralsOf128() {
  constexpr int kWidth = 136;
  constexpr std::uint8_t kLiteralOf128 = 128, kRunFlag = 128;
  Bytes out;
  PutHdrHeader(out, kWidth, 2);
  for (int line = 0; line < 2; ++line) {
    out.insert(out.end(), {2, 2, 0, kWidth});
    out.push_back(kLiteralOf128);  // red: 0 and 1.0 by turns, then 1.0
    for (int x = 0; x < 128; ++x) out.push_back(x % 2 ? 128 : 0);
    out.insert(out.end(), {kRunFlag + 8, 128});
    out.insert(out.end(), {kRunFlag + 127, 128, kRunFlag + 9, 128});  // green: 1.0
    out.insert(out.end(), {kRunFlag + 8, 0, kLiteralOf128});  // blue: 0, then 1.0 every fourth
    for (int x = 8; x < kWidth; ++x) out.push_back(x % 4 ? 0 : 128);
    out.insert(out.end(), {kRunFlag + 127, 129, kRunFlag + 9, 129});  // the exponent
  }
  return out;
}

// A run-length HDR of lines of runs of 127 of the colour's channels (0 or
// 255), cut to `dataBytes` after the resolution line.
Bytes RunLengthHdrOfLongestRuns(int width, int height, Rgba colour, size_t dataBytes) {
  constexpr std::uint8_t kRunFlag = 128;
  constexpr int kLongestRun = 127;
  Bytes out;
  PutHdrHeader(out, width, height);
  const size_t dataStart = out.size();
  const auto channel = [](std::uint8_t value) -> std::uint8_t { return value ? 128 : 0; };
  const std::uint8_t rgbe[4] = {channel(colour.r), channel(colour.g), channel(colour.b), 129};
  for (int line = 0; line < height; ++line) {
    out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(width >> 8),
                           static_cast<std::uint8_t>(width)});
    for (const std::uint8_t value : rgbe) {
      for (int x = 0; x < width; x += kLongestRun) {
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(kRunFlag + std::min(kLongestRun, width - x)), value});
      }
    }
  }
  out.resize(dataStart + dataBytes);
  return out;
}

// A run-length HDR scan line that ends before its first run does.
Bytes CutShortHdr() {
  Bytes out;
  PutText(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n");
  out.insert(out.end(), {2, 2, 0, 16, 0x85});
  return out;
}

Bytes HdrClaiming(int width, int height) {
  Bytes out;
  PutHdrHeader(out, width, height);
  out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)});
  PutZeros(out, 12);
  return out;
}

// ------------------------------------------------------------------- DDS

constexpr std::uint32_t kDdsHeaderSize = 124, kDdsPixelFormatSize = 32;
constexpr std::uint32_t kDdsCapsHeightWidthPixelFormat = 0x1007, kDdsMipmapCountFlag = 0x20000,
                        kDdsDepthFlag = 0x800000;
constexpr std::uint32_t kDdsAlphaPixels = 0x1, kDdsFourCc = 0x4, kDdsRgb = 0x40;
constexpr std::uint32_t kDdsTexture = 0x1000, kDdsComplex = 0x8, kDdsMipmap = 0x400000;
constexpr std::uint32_t kDdsCubeMapAllFaces = 0xFE00, kDdsCubeMapFirstFace = 0x600,
                        kDdsVolume = 0x200000;

struct DdsPixelFormat {
  std::uint32_t flags;
  std::uint32_t fourCc;
  std::uint32_t bits;
  std::uint32_t masks[4];  // red, green, blue, alpha
};

struct DdsShape {
  int width, height;
  int mipmaps = 0;  // 0: no count in the header
  int depth = 0;    // 0: no volume
  std::uint32_t caps2 = 0;
};

std::uint32_t FourCc(const char* code) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

void PutDdsHeader(Bytes& out, const DdsShape& shape, const DdsPixelFormat& format) {
  PutText(out, "DDS ");
  PutLe32(out, kDdsHeaderSize);
  PutLe32(out, kDdsCapsHeightWidthPixelFormat | (shape.mipmaps ? kDdsMipmapCountFlag : 0) |
                   (shape.depth ? kDdsDepthFlag : 0));
  PutLe32(out, shape.height);
  PutLe32(out, shape.width);
  PutLe32(out, 0);  // pitch or linear size, which readers leave aside
  PutLe32(out, shape.depth);
  PutLe32(out, shape.mipmaps);
  PutZeros(out, 4 * 11);  // reserved
  PutLe32(out, kDdsPixelFormatSize);
  PutLe32(out, format.flags);
  PutLe32(out, format.fourCc);
  PutLe32(out, format.bits);
  for (std::uint32_t mask : format.masks) PutLe32(out, mask);
  const bool complex = shape.mipmaps > 1 || shape.caps2 != 0;
  PutLe32(out, kDdsTexture | (complex ? kDdsComplex : 0) | (shape.mipmaps > 1 ? kDdsMipmap : 0));
  PutLe32(out, shape.caps2);
  PutZeros(out, 4 * 3);  // more caps, reserved
}

// 8 bits to 5 or 6 by the widening all DXT decoders share for these values
// (bits repeated); aborts for a value that does not come back exactly.
std::uint32_t Narrow(std::uint8_t value, int bits) {
  const std::uint32_t narrow = value >> (8 - bits);
  const std::uint32_t widened = (narrow << (8 - bits)) | (narrow >> (2 * bits - 8));
  if (widened != value) {
    std::fprintf(stderr, "%d does not fit %d bits exactly\n", value, bits);
    std::abort();
  }
  return narrow;
}

std::uint32_t Rgb565(Rgba colour) {
  return Narrow(colour.r, 5) << 11 | Narrow(colour.g, 6) << 5 | Narrow(colour.b, 5);
}

// One 4x4 block of at most two colours (DXT1: and transparent black),
// chosen by index 0 and 1 alone, so that every decoder gives them exactly.
void PutColourBlock(Bytes& out, const Rgba texels[16], bool dxt1) {
  std::vector<std::uint32_t> colours;
  bool transparent = false;
  for (int i = 0; i < 16; ++i) {
    if (dxt1 && texels[i].a == 0) {
      transparent = true;
      continue;
    }
    const std::uint32_t packed = Rgb565(texels[i]);
    if (std::find(colours.begin(), colours.end(), packed) == colours.end()) colours.push_back(packed);
  }
  if (colours.size() > 2) std::abort();
  while (colours.size() < 2) colours.push_back(colours.empty() ? 0 : colours[0]);
  // DXT1 is transparent at index 3 when the first colour is not above the
  // second; otherwise the first must be above.
  const bool firstAbove = !(dxt1 && transparent);
  if ((colours[0] > colours[1]) != firstAbove && colours[0] != colours[1]) {
    std::swap(colours[0], colours[1]);
  }
  PutLe16(out, colours[0]);
  PutLe16(out, colours[1]);
  for (int row = 0; row < 4; ++row) {
    std::uint8_t indices = 0;
    for (int x = 0; x < 4; ++x) {
      const Rgba& texel = texels[row * 4 + x];
      const std::uint32_t index =
          dxt1 && texel.a == 0 ? 3 : (Rgb565(texel) == colours[0] ? 0 : 1);
      indices |= index << (2 * x);
    }
    out.push_back(indices);
  }
}

void PutExplicitAlphaBlock(Bytes& out, const Rgba texels[16]) {
  for (int i = 0; i < 16; i += 2) {
    if (texels[i].a % 17 || texels[i + 1].a % 17) std::abort();
    out.push_back(static_cast<std::uint8_t>(texels[i].a / 17 | (texels[i + 1].a / 17) << 4));
  }
}

void PutInterpolatedAlphaBlock(Bytes& out, const Rgba texels[16]) {
  std::uint8_t most = 0, least = 255;
  for (int i = 0; i < 16; ++i) {
    most = std::max(most, texels[i].a);
    least = std::min(least, texels[i].a);
  }
  out.insert(out.end(), {most, least});
  std::uint64_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    if (texels[i].a != most) indices |= std::uint64_t{1} << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
}

void PutDxtBlocks(Bytes& out, const Picture& picture, DxtKind kind) {
  for (int blockY = 0; blockY < picture.height; blockY += 4) {
    for (int blockX = 0; blockX < picture.width; blockX += 4) {
      // Texels past the picture's edge repeat its last column and row.
      Rgba texels[16];
      for (int i = 0; i < 16; ++i) {
        texels[i] = picture.At(std::min(blockX + i % 4, picture.width - 1),
                               std::min(blockY + i / 4, picture.height - 1));
      }
      if (kind == DxtKind::kDxt3) PutExplicitAlphaBlock(out, texels);
      if (kind == DxtKind::kDxt5) PutInterpolatedAlphaBlock(out, texels);
      PutColourBlock(out, texels, kind == DxtKind::kDxt1);
    }
  }
}

const char* FourCcOf(DxtKind kind) {
  switch (kind) {
    case DxtKind::kDxt1: return "DXT1";
    case DxtKind::kDxt3: return "DXT3";
    case DxtKind::kDxt5: return "DXT5";
  }
  return "";
}

DdsPixelFormat DxtFormat(DxtKind kind) { return {kDdsFourCc, FourCc(FourCcOf(kind)), 0, {}}; }

// Each of the six faces of one colour, and with `mipmaps` levels each.
Bytes DxtCubeMap(int side, int mipmaps, std::uint32_t caps2, const Rgba faceColours[6]) {
  Bytes out;
  PutDdsHeader(out, {side, side, mipmaps, 0, caps2}, DxtFormat(DxtKind::kDxt1));
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < std::max(mipmaps, 1); ++level) {
      const int levelSide = std::max(1, side >> level);
      PutDxtBlocks(out, MakePicture(levelSide, levelSide, [&](int, int) { return faceColours[face]; }),
                   DxtKind::kDxt1);
    }
  }
  return out;
}

Bytes DxtVolume(const Picture& firstSlice, const Picture& secondSlice) {
  Bytes out;
  PutDdsHeader(out, {firstSlice.width, firstSlice.height, 0, 2, kDdsVolume},
               DxtFormat(DxtKind::kDxt1));
  PutDxtBlocks(out, firstSlice, DxtKind::kDxt1);
  PutDxtBlocks(out, secondSlice, DxtKind::kDxt1);
  return out;
}

// The picture and its mipmap levels below, each half the size, of one
// colour that is none of the picture's.
Bytes MipmappedDxt5(const Picture& picture) {
  int levels = 1;
  while ((std::max(picture.width, picture.height) >> levels) > 0) ++levels;
  Bytes out;
  PutDdsHeader(out, {picture.width, picture.height, levels}, DxtFormat(DxtKind::kDxt5));
  PutDxtBlocks(out, picture, DxtKind::kDxt5);
  for (int level = 1; level < levels; ++level) {
    PutDxtBlocks(out,
                 MakePicture(std::max(1, picture.width >> level),
                             std::max(1, picture.height >> level),
                             [](int, int) { return Rgba{0, 255, 0, 255}; }),
                 DxtKind::kDxt5);
  }
  return out;
}

struct MaskedLayout {
  const char* label;
  std::uint32_t bits;
  std::uint32_t masks[4];
  bool alpha;
};

// Uncompressed pixels through masks, little-endian, `bits` a pixel.
Bytes EncodeMaskedDds(const Picture& picture, const MaskedLayout& layout) {
  Bytes out;
  PutDdsHeader(out, {picture.width, picture.height},
               {kDdsRgb | (layout.alpha ? kDdsAlphaPixels : 0), 0, layout.bits,
                {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]}});
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t mask = layout.masks[c];
      if (mask == 0) continue;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const std::uint32_t largest = mask >> shift;
      pixel |= ((picture.rgba[i + c] * largest + 127) / 255) << shift;
    }
    for (std::uint32_t byte = 0; byte < layout.bits / 8; ++byte) out.push_back(pixel >> (8 * byte));
  }
  return out;
}

constexpr MaskedLayout kBgra32{"bgra", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true};
constexpr MaskedLayout kBgr24{"bgr", 24, {0xFF0000, 0xFF00, 0xFF, 0}, false};
constexpr MaskedLayout kBgrx32{"bgrx", 32, {0xFF0000, 0xFF00, 0xFF, 0}, false};
constexpr MaskedLayout kRgba32{"rgba", 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, true};
constexpr MaskedLayout kRgb565{"rgb565", 16, {0xF800, 0x7E0, 0x1F, 0}, false};

Bytes DxtClaiming(int width, int height) {
  Bytes out;
  PutDdsHeader(out, {width, height}, DxtFormat(DxtKind::kDxt1));
  PutZeros(out, 16);
  return out;
}

Bytes UncompressedDdsClaiming(int width, int height) {
  Bytes out;
  PutDdsHeader(out, {width, height}, {kDdsRgb | kDdsAlphaPixels, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
  PutZeros(out, 16);
  return out;
}

// A DXT1 DDS whose blocks are `dataBytes` bytes of blocks of the colour,
// 5-6-5 exact and opaque.
Bytes Dxt1OfColour(int width, int height, Rgba colour, size_t dataBytes) {
  Bytes out;
  PutDdsHeader(out, {width, height}, DxtFormat(DxtKind::kDxt1));
  const size_t dataStart = out.size();
  const Rgba texels[16] = {colour, colour, colour, colour, colour, colour, colour, colour,
                           colour, colour, colour, colour, colour, colour, colour, colour};
  while (out.size() < dataStart + dataBytes) PutColourBlock(out, texels, true);
  out.resize(dataStart + dataBytes);
  return out;
}

Bytes DdsOfCompression(const char* fourCc) {
  Bytes out;
  PutDdsHeader(out, {4, 4}, {kDdsFourCc, FourCc(fourCc), 0, {}});
  PutZeros(out, 16);
  return out;
}

// A run-length TGA that claims 16384 x 4096 pixels in 82 bytes: four
// packets of 128 pixels.
Bytes RunLengthTgaBomb() {
  Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x10, 24, 0x20};
  for (int packet = 0; packet < 16; ++packet) out.insert(out.end(), {0xFF, 1, 2, 3});
  return out;
}

Bytes EncodePpm(const Picture& picture) {
  Bytes out;
  PutText(out, "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) +
                   "\n255\n");
  const Bytes rgb = PackChannels(picture, 3);
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

// ------------------------------------------------------------- catalogue

struct Claim {
  const char* label;
  int width, height;
};

// Sizes no decodable image may have: a side of 0 or above 16384, or more
// than 2^26 pixels in all.
constexpr Claim kBadClaims[] = {
    {"0x1", 0, 1},
    {"1x0", 1, 0},
    {"16385x1", 16385, 1},
    {"1x16385", 1, 16385},
    {"8192x8193", 8192, 8193},
    {"16384x16384", 16384, 16384},
    {"40000x40000", 40000, 40000},
};

struct ClaimingFormat {
  const char* extension;
  Bytes (*build)(int width, int height);
};

constexpr bool EveryClaimIsOutsideTheLimits() {
  for (const Claim& claim : kBadClaims) {
    if (orvo_image::SizeIsWithinLimits(claim.width, claim.height)) return false;
  }
  return true;
}
static_assert(EveryClaimIsOutsideTheLimits());

constexpr ClaimingFormat kClaimingFormats[] = {
    {"png", PngClaiming}, {"bmp", BmpClaiming}, {"tga", TgaClaiming},
    {"jpg", JpegClaiming}, {"psd", PsdClaiming}, {"hdr", HdrClaiming},
    {"dds", DxtClaiming},
};

// Sizes within the limits, claimed by files of a few bytes.
constexpr struct {
  const char* name;
  Bytes (*build)(int width, int height);
} kBombs[] = {
    {"bomb_8192x8192.png", PngClaiming},
    {"bomb_8192x8192.jpg", JpegClaiming},
    {"bomb_8192x8192.bmp", BmpClaiming},
    {"bomb_8192x8192.tga", TgaClaiming},
    {"bomb_8192x8192.psd", PsdClaiming},
    {"bomb_8192x8192_packbits.psd", PackBitsPsdClaiming},
    {"bomb_8192x8192.hdr", HdrClaiming},
    {"bomb_8192x8192_dxt1.dds", DxtClaiming},
    {"bomb_8192x8192_bgra.dds", UncompressedDdsClaiming},
};

// ------------------------------------------------------------ the bounds

struct FilesAtABound {
  Bytes inside;
  Picture expected;  // what `inside` decodes to
  Bytes outside;
};

Picture OneColour(int width, int height, Rgba colour) {
  return MakePicture(width, height, [=](int, int) { return colour; });
}

// The top half of the rows of one colour, the bottom half of another: a
// file cut to half its rows decodes the rows it lacks as zeros.
Picture TopHalfOf(int width, int height, Rgba top, Rgba bottom) {
  return MakePicture(width, height, [=](int, int y) { return y < height / 2 ? top : bottom; });
}

// `build(n)` gives the file whose data, after its header, is n bytes of its
// densest data, cut short where it has more.
template <typename Build>
FilesAtABound AtTheBound(long long leastBytes, Build build, Picture expected) {
  return {build(static_cast<size_t>(leastBytes)), std::move(expected),
          build(static_cast<size_t>(leastBytes - 1))};
}

// Transparent black at deflate's largest ratio, a few bytes of codes and
// checksum more than the least; the file a byte short of the least holds
// that much of the same data.
FilesAtABound PngAtItsBound(int width, int height, long long leastBytes) {
  const Bytes densest = DensestZlibStreamOfZeros(static_cast<size_t>(1 + 4 * width) * height);
  return {PngOfImageData(width, height, densest), OneColour(width, height, {0, 0, 0, 0}),
          PngOfImageData(width, height, Bytes(densest.begin(), densest.begin() + leastBytes - 1))};
}

// The end mark follows the DC bits: two bytes more than the least.
FilesAtABound JpegAtItsBound(int width, int height, long long leastBytes) {
  constexpr long long kEndMark = 2;
  return {ProgressiveGreyJpegOfDcBytes(width, height, static_cast<size_t>(leastBytes)),
          OneColour(width, height, {128, 128, 128, 255}),
          ProgressiveGreyJpegOfDcBytes(width, height,
                                       static_cast<size_t>(leastBytes - 1 - kEndMark))};
}

FilesAtABound RunLengthTgaAtItsBound(int width, int height, long long leastBytes) {
  return AtTheBound(
      leastBytes,
      [=](size_t bytes) { return RunLengthTgaOfLongestRuns(width, height, kLeftColour, bytes); },
      OneColour(width, height, kLeftColour));
}

FilesAtABound PackBitsPsdAtItsBound(int width, int height, long long leastBytes) {
  return AtTheBound(
      leastBytes,
      [=](size_t bytes) { return PackBitsPsdOfLongestRuns(width, height, kRightColour, bytes); },
      OneColour(width, height, kRightColour));
}

FilesAtABound RunLengthHdrAtItsBound(int width, int height, long long leastBytes) {
  constexpr Rgba kCyan{0, 255, 255, 255};
  return AtTheBound(
      leastBytes,
      [=](size_t bytes) { return RunLengthHdrOfLongestRuns(width, height, kCyan, bytes); },
      OneColour(width, height, kCyan));
}

// Bottom row first: the half it holds is the bottom one, of palette colour
// 1; the rows it lacks read as colour 0.
FilesAtABound OneBitBmpAtItsBound(int width, int height, long long leastBytes) {
  return AtTheBound(
      leastBytes,
      [=](size_t bytes) {
        return OneBitBmpOfOnes(width, height, kTopRowColour, kLeftColour, bytes);
      },
      TopHalfOf(width, height, kTopRowColour, kLeftColour));
}

FilesAtABound GreyTgaAtItsBound(int width, int height, long long leastBytes) {
  constexpr std::uint8_t kLevel = 200;
  return AtTheBound(
      leastBytes, [=](size_t bytes) { return GreyTgaOfLevel(width, height, kLevel, bytes); },
      TopHalfOf(width, height, {kLevel, kLevel, kLevel, 255}, {0, 0, 0, 255}));
}

FilesAtABound OneChannelPsdAtItsBound(int width, int height, long long leastBytes) {
  constexpr std::uint8_t kRed = 180;
  return AtTheBound(
      leastBytes, [=](size_t bytes) { return OneChannelPsdOfValue(width, height, kRed, bytes); },
      TopHalfOf(width, height, {kRed, 0, 0, 255}, {0, 0, 0, 255}));
}

FilesAtABound Dxt1AtItsBound(int width, int height, long long leastBytes) {
  return AtTheBound(
      leastBytes, [=](size_t bytes) { return Dxt1OfColour(width, height, kDxtLeftColour, bytes); },
      TopHalfOf(width, height, kDxtLeftColour, {0, 0, 0, 0}));
}

// Each format's bound (docs/images.md) at a claim of a few million pixels,
// the least bytes worked out by hand from its definition.
constexpr struct {
  const char* name;  // after "bound_inside_" or "bound_outside_"
  const char* form;  // as the refusal names it
  int width, height;
  long long leastBytes;
  FilesAtABound (*make)(int width, int height, long long leastBytes);
} kBounds[] = {
    // (1 + 4 x 2048) x 1024 bytes of rows / 1032, rounded up.
    {"2048x1024.png", "a PNG", 2048, 1024, 8130, PngAtItsBound},
    // 256 x 128 blocks of one bit.
    {"grey_2048x1024.jpg", "a JPEG", 2048, 1024, 4096, JpegAtItsBound},
    // 2048 x 1024 / 128 packets of a count and 3 bytes.
    {"rle_2048x1024.tga", "a run-length TGA", 2048, 1024, 65536, RunLengthTgaAtItsBound},
    // 3 x 1024 rows of 2 bytes of table and 16 runs of 2 bytes.
    {"packbits_2048x1024.psd", "a PackBits PSD", 2048, 1024, 104448, PackBitsPsdAtItsBound},
    // 1024 lines of 4 bytes and 4 x 17 runs of 2 bytes.
    {"rle_2048x1024.hdr", "an HDR", 2048, 1024, 143360, RunLengthHdrAtItsBound},
    // Half of 1024 rows of 256 bytes.
    {"1_bit_2048x1024.bmp", "an uncompressed BMP", 2048, 1024, 131072, OneBitBmpAtItsBound},
    // Half of 1024 rows of 2048 bytes.
    {"grey_2048x1024.tga", "an uncompressed TGA", 2048, 1024, 1048576, GreyTgaAtItsBound},
    {"one_channel_2048x1024.psd", "a raw PSD", 2048, 1024, 1048576, OneChannelPsdAtItsBound},
    // Half of 256 rows of 512 blocks of 8 bytes.
    {"dxt1_2048x1024.dds", "a DXT DDS", 2048, 1024, 524288, Dxt1AtItsBound},
};

// The most scans our decoder reads of a progressive JPEG.
constexpr int kMostProgressiveScans = 256;

// stb_image decodes them within 1 of the pattern; SOIL's old decoder too.
constexpr int kJpegTolerance = 3;
// Pixels beside an edge between colours take up to about 100 per channel of
// the colour across it, where colour is kept at half resolution; any two
// colours of the pattern still differ by more than this in some channel.
constexpr int kSubsampledJpegTolerance = 110;

class Catalogue {
 public:
  Catalogue() {
    AddLosslessPatterns();
    AddChannelLayouts();
    AddJpegs();
    AddDds();
    AddHdr();
    AddPsd();
    AddFormatsLeftOut();
    AddBadClaims();
    AddBounds();
    AddCutShort();
    AddNonImages();
  }
  std::vector<TestImage> images;

 private:
  void Decodes(std::string name, Bytes bytes, Picture expected, int tolerance = 0) {
    images.push_back({std::move(name), std::move(bytes), Outcome::kDecodes, std::move(expected),
                      tolerance, false});
  }
  // Sound, but made to stand at an edge of what our decoder reads: not for
  // a decoder unfit for untrusted files.
  void DecodesThoughCrafted(std::string name, Bytes bytes, Picture expected, int tolerance = 0) {
    images.push_back({std::move(name), std::move(bytes), Outcome::kDecodes, std::move(expected),
                      tolerance, true});
  }
  void Refused(std::string name, Bytes bytes, bool crafted) {
    images.push_back({std::move(name), std::move(bytes), Outcome::kRefused, {}, 0, crafted});
  }
  void DecodesOrRefused(std::string name, Bytes bytes, int width, int height) {
    images.push_back(
        {std::move(name), std::move(bytes), Outcome::kEither, Picture{width, height, {}}, 0, true});
  }

  void AddLosslessPatterns() {
    constexpr Claim kSizes[] = {{"1x1", 1, 1}, {"3x5", 3, 5}, {"100x60", 100, 60}};
    for (const Claim& size : kSizes) {
      const std::string stem = std::string("pattern_") + size.label;
      const Picture picture = PatternPicture(size.width, size.height);
      Decodes(stem + ".png", EncodePng(picture), picture);
      Decodes(stem + ".bmp", EncodeBmp(picture), picture);
      Decodes(stem + ".tga", EncodeTga(picture, false), picture);
      Decodes(stem + "_rle.tga", EncodeTga(picture, true), picture);
      const Picture opaque = WithEveryPixel(picture, Opaque);
      Decodes("opaque_" + std::string(size.label) + ".psd", EncodePsd(opaque), opaque);
    }
    const Picture opaque = WithEveryPixel(PatternPicture(100, 60), Opaque);
    Decodes("opaque_100x60.bmp", EncodeBmp(opaque), opaque);
    for (const Claim& side : {Claim{"16384x1", 16384, 1}, Claim{"1x16384", 1, 16384}}) {
      const Picture picture = PatternPicture(side.width, side.height);
      Decodes(std::string("side_") + side.label + ".png", EncodePng(picture), picture);
      Decodes(std::string("side_") + side.label + ".bmp", EncodeBmp(picture), picture);
    }
  }

  void AddChannelLayouts() {
    const Picture pattern = PatternPicture(3, 5);
    const Picture grey = WithEveryPixel(pattern, Grey);
    const Picture greyAlpha = WithEveryPixel(pattern, GreyWithAlpha);
    const Picture opaque = WithEveryPixel(pattern, Opaque);
    Decodes("grey_3x5.png", EncodePngChannels(grey, 1), grey);
    Decodes("grey_alpha_3x5.png", EncodePngChannels(greyAlpha, 2), greyAlpha);
    Decodes("rgb_3x5.png", EncodePngChannels(opaque, 3), opaque);
    Decodes("top_down_3x5.bmp", EncodeTopDownBmp(opaque), opaque);
    Decodes("top_left_3x5.tga", EncodeTopLeftTga(opaque), opaque);
    Decodes("empty_data_chunk_first_3x5.png", WithEmptyDataChunkFirst(EncodePng(pattern)), pattern);
    // 32 bits without bit fields: the fourth byte is unused, whatever it
    // holds; a V4 header has masks of its own.
    Decodes("no_bit_fields_32_bit_3x5.bmp", Bmp32WithoutBitFields(pattern, kBmpInfoHeaderSize),
            opaque);
    Decodes("no_bit_fields_32_bit_v3_header_3x5.bmp",
            Bmp32WithoutBitFields(pattern, kBmpV3HeaderSize), opaque);
    Decodes("no_bit_fields_32_bit_v4_header_3x5.bmp",
            Bmp32WithoutBitFields(pattern, kBmpV4HeaderSize), pattern);
  }

  void AddJpegs() {
    constexpr Claim kSizes[] = {{"1x1", 1, 1}, {"3x5", 3, 5}, {"100x60", 100, 60}};
    for (const Claim& size : kSizes) {
      const Picture picture = BlockPatternPicture(size.width, size.height);
      Decodes(std::string("blocks_") + size.label + ".jpg", EncodeJpeg(picture, 100), picture,
              kJpegTolerance);
      Decodes(std::string("progressive_") + size.label + ".jpg", EncodeProgressiveJpeg(picture),
              picture, kJpegTolerance);
    }
    // Below quality 91 colour is kept at half resolution in each direction,
    // hence squares twice as large.
    const Picture subsampled = BandedPicture(100, 60, 2 * kBlock);
    Decodes("squares_100x60_q75.jpg", EncodeJpeg(subsampled, 75), subsampled,
            kSubsampledJpegTolerance);
    // The most scans read: one a colour in a baseline file, 256 in a
    // progressive one.
    const Picture blocks = BlockPatternPicture(16, 16);
    Decodes("scan_a_colour_16x16.jpg", BaselineJpegOfScans(blocks, kJpegColours, 0), blocks,
            kJpegTolerance);
    Decodes("progressive_256_scans_16x16.jpg",
            ProgressiveJpeg(blocks, HuffmanTables::kSound, kMostProgressiveScans - 1), blocks,
            kJpegTolerance);
  }

  void AddDds() {
    constexpr Claim kSizes[] = {{"1x1", 1, 1}, {"3x5", 3, 5}, {"100x60", 100, 60}};
    for (DxtKind kind : {DxtKind::kDxt1, DxtKind::kDxt3, DxtKind::kDxt5}) {
      const std::string suffix = std::string("_") + FourCcOf(kind) + ".dds";
      for (const Claim& size : kSizes) {
        const Picture picture = DxtPatternPicture(size.width, size.height, kind);
        Decodes(std::string("pattern_") + size.label + suffix, EncodeDxt(picture, kind), picture);
      }
    }
    const Picture pattern = PatternPicture(3, 5);
    const Picture opaque = WithEveryPixel(pattern, Opaque);
    Decodes("bgra_3x5.dds", EncodeMaskedDds(pattern, kBgra32), pattern);
    Decodes("bgra_100x60.dds", EncodeMaskedDds(PatternPicture(100, 60), kBgra32),
            PatternPicture(100, 60));
    Decodes("bgr_3x5.dds", EncodeMaskedDds(opaque, kBgr24), opaque);
    Decodes("bgrx_3x5.dds", EncodeMaskedDds(opaque, kBgrx32), opaque);
    Decodes("rgba_3x5.dds", EncodeMaskedDds(pattern, kRgba32), pattern);
    const Picture dxtOpaque = WithEveryPixel(DxtPatternPicture(3, 5, DxtKind::kDxt5), Opaque);
    Decodes("rgb565_3x5.dds", EncodeMaskedDds(dxtOpaque, kRgb565), dxtOpaque);

    const Picture first = DxtPatternPicture(8, 8, DxtKind::kDxt1);
    Decodes("volume_8x8x2_DXT1.dds", DxtVolume(first, WithEveryPixel(first, Opaque)), first);
    const Picture levels = DxtPatternPicture(16, 8, DxtKind::kDxt5);
    Decodes("mipmapped_16x8_DXT5.dds", MipmappedDxt5(levels), levels);
    constexpr Rgba kFaces[6] = {kTopRowColour,     kDxtLeftColour,     kDxtRightColour,
                                {0, 0, 0, 255},   {255, 255, 255, 255}, {0, 0, 255, 255}};
    const Picture stacked = MakePicture(8, 48, [&](int, int y) { return kFaces[y / 8]; });
    Decodes("cube_map_8x8_DXT1.dds", DxtCubeMap(8, 0, kDdsCubeMapAllFaces, kFaces), stacked);
    Decodes("cube_map_mipmapped_8x8_DXT1.dds", DxtCubeMap(8, 4, kDdsCubeMapAllFaces, kFaces),
            stacked);
    // A face missing: the six the stack needs are not in the file.
    Refused("cube_map_of_one_face_8x8_DXT1.dds", DxtCubeMap(8, 0, kDdsCubeMapFirstFace, kFaces),
            true);
    Refused("compression_ATI2.dds", DdsOfCompression("ATI2"), true);
    Refused("compression_DX10.dds", DdsOfCompression("DX10"), true);
  }

  void AddHdr() {
    for (const Claim& size : {Claim{"3x5", 3, 5}, Claim{"100x60", 100, 60}}) {
      const Picture picture = HdrPatternPicture(size.width, size.height);
      // Run-length from 8 pixels wide on, flat below.
      Decodes(std::string("pattern_") + size.label + ".hdr", EncodeHdr(picture), picture);
      Decodes(std::string("flat_") + size.label + ".hdr", EncodeFlatHdr(picture), picture);
    }
    // v = mantissa x 2^(exponent - 136), v^(1/2.2) x 255 rounded and held to
    // 255, worked out by hand: each a few tenths of a step from a rounding
    // edge, and another value at an exponent one off.
    const std::vector<std::array<std::uint8_t, 4>> kValues = {
        {128, 16, 200, 128}, {192, 40, 100, 127}, {160, 60, 230, 125}, {130, 90, 20, 130}};
    constexpr Rgba kBytes[] = {{186, 72, 228, 255}, {163, 80, 121, 255}, {80, 51, 94, 255},
                               {255, 255, 150, 255}};
    Decodes("values_4x1.hdr", HdrOfValues(kValues),
            MakePicture(4, 1, [&](int x, int) { return kBytes[x]; }));
    const Picture literals = MakePicture(136, 2, [](int x, int) {
      const std::uint8_t red = x >= 128 || x % 2 ? 255 : 0;
      const std::uint8_t blue = x >= 8 && x % 4 == 0 ? 255 : 0;
      return Rgba{red, 255, blue, 255};
    });
    Decodes("literals_of_128_136x2.hdr", HdrWithLiteralsOf128(), literals);
  }

  void AddPsd() {
    for (const Claim& size : {Claim{"3x5", 3, 5}, Claim{"100x60", 100, 60}}) {
      const Picture picture = PatternPicture(size.width, size.height);
      const Picture opaque = WithEveryPixel(picture, Opaque);
      // With alpha: the bottom row translucent, its colour as stored.
      Decodes(std::string("pattern_") + size.label + ".psd", EncodePsd(picture), picture);
      Decodes(std::string("packbits_") + size.label + ".psd", EncodePackBitsPsd(picture), picture);
      Decodes(std::string("packbits_opaque_") + size.label + ".psd", EncodePackBitsPsd(opaque),
              opaque);
    }
    const Picture pattern = PatternPicture(3, 5);
    Decodes("sixteen_bit_3x5.psd", EncodeSixteenBitPsd(pattern), pattern);
    Decodes("five_channels_3x5.psd", EncodeFiveChannelPsd(pattern), pattern);
    DecodesOrRefused("packbits_run_past_its_plane.psd", PackBitsPsdWithRunPastItsPlane(), 4, 2);
  }

  // PPM: read by some decoders, refused by ours.
  void AddFormatsLeftOut() {
    Refused("pattern_3x5.ppm", EncodePpm(PatternPicture(3, 5)), false);
  }

  void AddBadClaims() {
    for (const ClaimingFormat& format : kClaimingFormats) {
      for (const Claim& claim : kBadClaims) {
        Refused(std::string("claims_") + claim.label + "." + format.extension,
                format.build(claim.width, claim.height), true);
      }
    }
    Refused("huffman_table_overflow.jpg", JpegWithOversizedHuffmanTable(kLeftColour), true);
    Refused("dc_code_of_40_bits.jpg",
            ProgressiveJpeg(BlockPatternPicture(100, 60), HuffmanTables::kDcCodeOf40Bits), true);
    Refused("data_chunk_of_2_gib.png", PngWithHugeDataChunk(), true);
    Refused("claims_1xINT_MIN.bmp", BmpClaiming(1, INT_MIN), true);
    Refused("claims_-1x1.bmp", BmpClaiming(-1, 1), true);
    for (const auto& bomb : kBombs) Refused(bomb.name, bomb.build(8192, 8192), true);
    Refused("bomb_16384x4096_rle.tga", RunLengthTgaBomb(), true);
    // Found by the fuzzer: a TGA's header a byte short, which the decoder
    // reads as though the byte were 0; a BMP whose compression has its top
    // bit set, which the decoder reads as uncompressed; a baseline JPEG of
    // 1000 empty scans, each a whole decode of its frame.
    const Bytes tgaBomb = RunLengthTgaBomb();
    Refused("bomb_16384x4096_header_of_17_bytes.tga",
            Bytes(tgaBomb.begin(), tgaBomb.begin() + 17), true);
    Refused("bomb_8192x8192_compression_of_the_top_bit.bmp",
            BmpOfCompressionWithTheTopBitClaiming(8192, 8192), true);
    const Picture grey = BlockPatternPicture(2048, 2048);
    Refused("empty_scans_1000_grey_2048x2048.jpg", BaselineJpegOfScans(grey, 1, 1000), true);
    // One scan more than the most read.
    const Picture blocks = BlockPatternPicture(16, 16);
    Refused("scans_2_of_1_colour_16x16.jpg", BaselineJpegOfScans(blocks, 1, 1), true);
    Refused("scans_4_of_3_colours_16x16.jpg", BaselineJpegOfScans(blocks, kJpegColours, 1), true);
    Refused("progressive_257_scans_16x16.jpg",
            ProgressiveJpeg(blocks, HuffmanTables::kSound, kMostProgressiveScans), true);
    // Found by the fuzzer: a run-length TGA bomb whose first byte, its ID
    // length, is 0xFF, as a JPEG's is.
    Refused("bomb_16384x4096_first_byte_ff.tga",
            {0xFF, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03,
             0x00, 0x40, 0x00, 0x10, 0x18, 0x00, 0xFF, 0x01, 0x02, 0x03, 0xFF, 0x01,
             0x02, 0x03, 0xFF, 0x2D, 0x01, 0x00, 0xFF, 0xFF, 0xFA, 0xFF, 0xFF},
            true);
  }

  void AddBounds() {
    for (const auto& bound : kBounds) {
      FilesAtABound files = bound.make(bound.width, bound.height, bound.leastBytes);
      DecodesThoughCrafted(std::string("bound_inside_") + bound.name, std::move(files.inside),
                           std::move(files.expected));
      Refused(std::string("bound_outside_") + bound.name, std::move(files.outside), true);
    }
  }

  void AddCutShort() {
    constexpr size_t kInsideHeader = 10;
    for (const char* name : {"pattern_100x60.png", "pattern_100x60.bmp", "pattern_100x60.tga",
                             "pattern_100x60_rle.tga", "opaque_100x60.psd", "blocks_100x60.jpg",
                             "progressive_100x60.jpg", "pattern_100x60.psd",
                             "packbits_100x60.psd", "pattern_100x60.hdr", "flat_100x60.hdr",
                             "pattern_100x60_DXT1.dds", "pattern_100x60_DXT5.dds",
                             "bgra_100x60.dds"}) {
      // A copy: adding images below moves the ones already listed.
      const TestImage whole = Named(name);
      const Bytes& bytes = whole.bytes;
      Refused("cut_header_" + whole.name, Bytes(bytes.begin(), bytes.begin() + kInsideHeader),
              true);
      // PNG checks every chunk and JPEG must end with its end mark; the
      // pixel data of the others has no end, so a reader may fill in what
      // is missing.
      Bytes half(bytes.begin(), bytes.begin() + bytes.size() / 2);
      const bool endIsChecked = whole.name.find(".png") != std::string::npos ||
                                whole.name.find(".jpg") != std::string::npos;
      if (endIsChecked) {
        Refused("cut_half_" + whole.name, std::move(half), true);
      } else {
        DecodesOrRefused("cut_half_" + whole.name, std::move(half), whole.expected.width,
                         whole.expected.height);
      }
    }
    Refused("cut_short.hdr", CutShortHdr(), true);
    DecodesOrRefused("empty_literals_16x4.hdr", HdrOfEmptyLiterals(), 16, 4);
    Refused("run_past_its_line.hdr", HdrWithRunPastItsLine(), true);
    DecodesOrRefused("scan_runs_into_the_end_mark.jpg", JpegWhoseScanRunsIntoTheEndMark(), kBlock,
                     kBlock);
    const Picture blocks = BlockPatternPicture(100, 60);
    DecodesOrRefused("progressive_no_tables_100x60.jpg",
                     ProgressiveJpeg(blocks, HuffmanTables::kNone), blocks.width, blocks.height);
  }

  void AddNonImages() {
    Bytes text;
    PutText(text, "This is a line of text and no image at all.\n");
    Refused("not_an_image.txt", text, true);
    Bytes noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 1024; ++i) {
      state = state * 1103515245u + 12345u;
      noise.push_back(state >> 24);
    }
    Refused("noise.bin", noise, true);
    Refused("empty.bin", {}, true);
  }

  const TestImage& Named(std::string_view name) const {
    return *std::find_if(images.begin(), images.end(),
                         [&](const TestImage& image) { return image.name == name; });
  }
};

}  // namespace

Picture PatternPicture(int width, int height) {
  return MakePicture(width, height, [=](int x, int y) {
    if (y == 0) return kTopRowColour;
    if (y == height - 1 && height >= 3) return kBottomRowColour;
    return x < width / 2 ? kLeftColour : kRightColour;
  });
}

Picture BlockPatternPicture(int width, int height) { return BandedPicture(width, height, kBlock); }

Bytes EncodePng(const Picture& picture) { return EncodePngChannels(picture, 4); }

Picture DxtPatternPicture(int width, int height, DxtKind kind) {
  const int splitColumn = width / 2 / 4 * 4;
  const Rgba bottom = kind == DxtKind::kDxt1 ? Rgba{0, 0, 0, 0} : kDxtBottomRowColour;
  return MakePicture(width, height, [=](int x, int y) {
    if (y == 0) return kTopRowColour;
    if (y == height - 1 && height >= 3) return bottom;
    return x < splitColumn ? kDxtLeftColour : kDxtRightColour;
  });
}

Picture HdrPatternPicture(int width, int height) {
  return MakePicture(width, height, [=](int x, int y) {
    if (y == 0) return kTopRowColour;
    if (y == height - 1 && height >= 3) return Rgba{255, 255, 0, 255};
    return x < width / 2 ? Rgba{0, 255, 255, 255} : Rgba{255, 0, 255, 255};
  });
}

Bytes EncodeDxt(const Picture& picture, DxtKind kind) {
  Bytes out;
  PutDdsHeader(out, {picture.width, picture.height}, DxtFormat(kind));
  PutDxtBlocks(out, picture, kind);
  return out;
}

Bytes EncodeDxtBlocks(int width, int height, DxtKind kind, const Bytes& blocks) {
  Bytes out;
  PutDdsHeader(out, {width, height}, DxtFormat(kind));
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

Bytes EncodePackBitsPsd(const Picture& picture) { return PackBitsPsdOf(picture); }

Bytes EncodeHdr(const Picture& picture) {
  const std::vector<float> rgb = HdrValues(picture);
  Bytes out;
  stbi_write_hdr_to_func(AppendToBytes, &out, picture.width, picture.height, 3, rgb.data());
  return out;
}

Bytes EncodeBmp(const Picture& picture) {
  const int channels = IsOpaque(picture) ? 3 : 4;
  const Bytes packed = PackChannels(picture, channels);
  Bytes out;
  stbi_write_bmp_to_func(AppendToBytes, &out, picture.width, picture.height, channels,
                         packed.data());
  return out;
}

Bytes EncodeTga(const Picture& picture, bool runLength) {
  stbi_write_tga_with_rle = runLength ? 1 : 0;
  Bytes out;
  stbi_write_tga_to_func(AppendToBytes, &out, picture.width, picture.height, 4,
                         picture.rgba.data());
  return out;
}

Bytes EncodeJpeg(const Picture& picture, int quality) {
  const Bytes rgb = PackChannels(picture, 3);
  Bytes out;
  stbi_write_jpg_to_func(AppendToBytes, &out, picture.width, picture.height, 3, rgb.data(),
                         quality);
  return out;
}

Bytes EncodeProgressiveJpeg(const Picture& picture) {
  return ProgressiveJpeg(picture, HuffmanTables::kSound);
}

Bytes EncodePsd(const Picture& picture) {
  const int channels = IsOpaque(picture) ? 3 : 4;
  Bytes out;
  PutPsdHeader(out, picture.width, picture.height, channels);
  for (int channel = 0; channel < channels; ++channel) {
    for (size_t i = channel; i < picture.rgba.size(); i += 4) out.push_back(picture.rgba[i]);
  }
  return out;
}

const std::vector<TestImage>& AllTestImages() {
  static const Catalogue catalogue;
  return catalogue.images;
}

const std::vector<ImagesAtABound>& ImagesAtTheBounds() {
  static const std::vector<ImagesAtABound> images = [] {
    std::vector<ImagesAtABound> all;
    for (const auto& bound : kBounds) {
      std::ostringstream refusal;
      refusal << bound.form << " claiming " << bound.width << " x " << bound.height
              << " pixels needs at least " << bound.leastBytes << " bytes of data, and has "
              << bound.leastBytes - 1;
      all.push_back({std::string("bound_inside_") + bound.name,
                     std::string("bound_outside_") + bound.name, refusal.str()});
    }
    return all;
  }();
  return images;
}

const TestImage& TestImageNamed(std::string_view name) {
  for (const TestImage& image : AllTestImages()) {
    if (image.name == name) return image;
  }
  std::fprintf(stderr, "no test image named %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

namespace {

// Empty when every channel of every pixel is within the tolerance; else the
// first pixel that is not.
std::string FirstDifference(const unsigned char* pixels, const Picture& expected, int tolerance) {
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const unsigned char* got = pixels + (static_cast<size_t>(y) * expected.width + x) * 4;
      const Rgba want = expected.At(x, y);
      const int wanted[4] = {want.r, want.g, want.b, want.a};
      for (int c = 0; c < 4; ++c) {
        if (std::abs(got[c] - wanted[c]) > tolerance) {
          std::ostringstream message;
          message << "pixel (" << x << ", " << y << ") is " << int(got[0]) << " " << int(got[1])
                  << " " << int(got[2]) << " " << int(got[3]) << ", wanted " << wanted[0] << " "
                  << wanted[1] << " " << wanted[2] << " " << wanted[3] << " (within " << tolerance
                  << ")";
          return message.str();
        }
      }
    }
  }
  return {};
}

std::string SizeMismatch(const Picture& expected, int width, int height) {
  if (width == expected.width && height == expected.height) return {};
  std::ostringstream message;
  message << "size " << width << " x " << height << ", wanted " << expected.width << " x "
          << expected.height;
  return message.str();
}

}  // namespace

std::string DecodingMismatch(const TestImage& image, const unsigned char* pixels, int width,
                             int height) {
  switch (image.outcome) {
    case Outcome::kDecodes: {
      if (!pixels) return "refused, wanted an image";
      const std::string size = SizeMismatch(image.expected, width, height);
      return size.empty() ? FirstDifference(pixels, image.expected, image.tolerance) : size;
    }
    case Outcome::kRefused:
      return pixels ? "decoded, wanted a refusal" : "";
    case Outcome::kEither: {
      if (!pixels) return {};
      const std::string size = SizeMismatch(image.expected, width, height);
      if (!size.empty()) return size;
      // Reading every byte lets AddressSanitizer check that the block is whole.
      unsigned sum = 0;
      for (size_t i = 0; i < static_cast<size_t>(width) * height * 4; ++i) sum += pixels[i];
      volatile unsigned keep = sum;
      (void)keep;
      return {};
    }
  }
  return "unknown outcome";
}

std::string TestCaseName(const TestImage& image) {
  std::string name = image.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

void PrintTo(const TestImage& image, std::ostream* out) { *out << image.name; }

}  // namespace orvo_test
