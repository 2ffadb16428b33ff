// The two SOIL calls the renderer makes, answered by stb_image and by
// decoders of our own.
//
// It reads every format SOIL reads from memory: JPEG (baseline and
// progressive), PNG, BMP and TGA through stb_image; DDS, Radiance HDR and
// PSD through our own decoders (dds_decoder.cpp, hdr_decoder.cpp,
// psd_decoder.cpp), which give SOIL's pixels where SOIL is sound and say
// where they differ. Not the formats stb_image has and SOIL does not (GIF,
// PIC, PNM).
//
// Image files are often assets a player can replace, so this adapter refuses
// what the decoder (version 2.27) cannot be trusted with:
//   - the header is read first, without decoding, and an image that claims a
//     size outside the limits (image_limits.h), or more pixels than its bytes
//     can describe (image_claims.cpp), is refused before anything large is
//     allocated;
//   - a JPEG whose Huffman table counts more than 256 codes is refused: the
//     decoder would write the codes past the end of their table;
//   - a JPEG of more scans than its frame has use for (image_claims.cpp) is
//     refused: the decoder makes a pass over the whole frame for each;
//   - a PNG whose image data chunk claims more bytes than the file holds is
//     refused before the decoder allocates room for them;
//   - every allocation the decoder makes is zero-filled: the progressive
//     JPEG decoder otherwise reads uninitialised tables on crafted files.
// stb_image's PSD reader is left out: to take off the white matte of
// translucent pixels it converts floats that may lie far outside 0-255 to
// bytes, which is undefined, and SOIL takes off no matte.
// A 32-bit BMP without bit fields is read opaque, as SOIL reads it: the
// format leaves the fourth byte of its pixels unused, and stb_image takes it
// for alpha.
// stb_image is compiled with internal linkage so that no other copy of its
// functions in the process (the system SOIL carries one) can replace ours,
// or ours theirs.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image_decoding.h"
#include "image_limits.h"
#include "soil_api.h"

namespace {

void* ZeroedMalloc(size_t size) { return calloc(1, size); }

void* ZeroedRealloc(void* old, size_t oldSize, size_t newSize) {
  void* grown = realloc(old, newSize);
  if (grown && newSize > oldSize) {
    memset(static_cast<unsigned char*>(grown) + oldSize, 0, newSize - oldSize);
  }
  return grown;
}

}  // namespace

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_STDIO
// Its failure reasons in words a developer reads in a report.
#define STBI_FAILURE_USERMSG
// The decoder checks each side against this too, once it has parsed the
// header for decoding.
#define STBI_MAX_DIMENSIONS orvo_image::kMaxImageSide
// With the sized form given, stb_image never calls a plain realloc, whose
// new bytes would not be zeroed.
#define STBI_MALLOC(size) ZeroedMalloc(size)
#define STBI_REALLOC_SIZED(pointer, oldSize, newSize) ZeroedRealloc(pointer, oldSize, newSize)
#define STBI_FREE(pointer) free(pointer)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// The decoder reads a byte past the end of the file as 0.
unsigned char ByteAt(const unsigned char* data, int length, long long position) {
  return position >= 0 && position < length ? data[position] : 0;
}

unsigned BigEndian16At(const unsigned char* data, int length, long long position) {
  return (ByteAt(data, length, position) << 8) | ByteAt(data, length, position + 1);
}

unsigned long BigEndian32At(const unsigned char* data, int length, long long position) {
  return (static_cast<unsigned long>(BigEndian16At(data, length, position)) << 16) |
         BigEndian16At(data, length, position + 2);
}

// ------------------------------------------------------------------ JPEG

constexpr unsigned char kJpegMarkerPrefix = 0xFF;
constexpr unsigned char kJpegFirstRestart = 0xD0;
constexpr unsigned char kJpegStartOfImage = 0xD8;
constexpr unsigned char kJpegEndOfImage = 0xD9;
constexpr unsigned char kJpegHuffmanTables = 0xC4;
constexpr int kHuffmanCodeLengths = 16;
constexpr int kMaxHuffmanCodes = 256;

// Markers without a length and a body: stuffed zero, TEM, restarts, start
// and end of image.
bool IsStandaloneJpegMarker(unsigned char marker) {
  return marker == 0x00 || marker == 0x01 ||
         (marker >= kJpegFirstRestart && marker <= kJpegEndOfImage);
}

// A DHT body, read as the decoder reads it: tables, each a class-and-number
// byte, sixteen counts of codes by length and then the codes, for as long
// as the segment's length says more is to come, even when the last table
// runs on past the segment's end.
bool HuffmanTablesFit(const unsigned char* data, int length, long long position,
                      int bodyLength) {
  for (long long remaining = bodyLength; remaining > 0;) {
    int codes = 0;
    for (int i = 1; i <= kHuffmanCodeLengths; ++i) codes += ByteAt(data, length, position + i);
    if (codes > kMaxHuffmanCodes) return false;
    position += 1 + kHuffmanCodeLengths + codes;
    remaining -= 1 + kHuffmanCodeLengths + codes;
  }
  return true;
}

// The decoder's test for JPEG: fill bytes, then the start-of-image marker.
bool LooksLikeJpeg(const unsigned char* data, int length) {
  int position = 0;
  while (position < length && data[position] == kJpegMarkerPrefix) ++position;
  return position > 0 && position < length && data[position] == kJpegStartOfImage;
}

// Walks the markers as the decoder meets them, stepping over each segment by
// its length and over entropy-coded data byte by byte.
bool JpegHuffmanTablesFit(const unsigned char* data, int length) {
  if (!LooksLikeJpeg(data, length)) return true;
  long long position = 0;
  while (position + 1 < length) {
    const unsigned char marker = data[position + 1];
    if (data[position] != kJpegMarkerPrefix || marker == kJpegMarkerPrefix) {
      ++position;
    } else if (IsStandaloneJpegMarker(marker)) {
      position += 2;
    } else {
      // The length counts its own two bytes.
      const int segmentLength = static_cast<int>(BigEndian16At(data, length, position + 2));
      if (marker == kJpegHuffmanTables &&
          !HuffmanTablesFit(data, length, position + 4, segmentLength - 2)) {
        return false;
      }
      position += 2 + std::max(segmentLength, 2);
    }
  }
  return true;
}

// ------------------------------------------------------------------- PNG

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned long kPngImageData = 0x49444154;  // "IDAT"
constexpr unsigned long kPngImageEnd = 0x49454E44;   // "IEND"
constexpr int kPngChunkHeader = 8;                   // length and type
constexpr int kPngChunkCrc = 4;

// The decoder grows its buffer for an image-data chunk to the chunk's length
// before it reads the chunk: a length of nearly 2 GiB in a small file would
// have it allocate, and us zero, that much for nothing.
bool PngDataChunksAreInTheFile(const unsigned char* data, int length) {
  if (length < static_cast<int>(sizeof kPngSignature) ||
      memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
    return true;
  }
  long long position = sizeof kPngSignature;
  while (position + kPngChunkHeader <= length) {
    const long long chunkLength = BigEndian32At(data, length, position);
    const unsigned long type = BigEndian32At(data, length, position + 4);
    if (type == kPngImageEnd) break;
    if (type == kPngImageData && chunkLength > length - position - kPngChunkHeader) return false;
    position += kPngChunkHeader + chunkLength + kPngChunkCrc;
  }
  return true;
}

using orvo_image::DecodedImage;
using orvo_image::EncodedImage;

// ------------------------------------------------------------------- BMP

constexpr int kBmpInfoHeaderSize = 40;
constexpr int kBmpV3HeaderSize = 56;  // the info header and four masks
constexpr uint32_t kBmpUncompressed = 0;

// A 32-bit BMP without bit fields keeps nothing in the fourth byte of a
// pixel: writers leave zeros there, or whatever they like (one writes the
// picture's alpha and reads its own file back opaque). Bit fields give the
// masks, and a V4 or V5 header has an alpha mask of its own: those the
// decoder reads as they are.
bool FourthByteIsUnused(const EncodedImage& image) {
  const uint32_t headerSize = image.Le32(14);
  return image.StartsWith("BM", 2) &&
         (headerSize == kBmpInfoHeaderSize || headerSize == kBmpV3HeaderSize) &&
         image.Le16(28) == 32 && image.Le32(30) == kBmpUncompressed;
}

// Without alpha, the decoder gives RGB; RGBA only where it is asked for, to
// be made opaque in place.
int ChannelsToDecodeWithoutAlpha(int forceChannels) {
  return forceChannels == SOIL_LOAD_RGBA ? SOIL_LOAD_RGBA : SOIL_LOAD_RGB;
}

// The pixels decoded as ChannelsToDecodeWithoutAlpha says, in the channels
// asked for and opaque; null, the pixels freed, when there is no memory.
unsigned char* MadeOpaque(unsigned char* pixels, int width, int height, int forceChannels) {
  if (forceChannels == SOIL_LOAD_RGBA) {
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
    return pixels;
  }
  if (forceChannels == SOIL_LOAD_AUTO || forceChannels == SOIL_LOAD_RGB) return pixels;
  return stbi__convert_format(pixels, SOIL_LOAD_RGB, forceChannels, width, height);
}

unsigned char* Refused(const char* reason) {
  orvo_image::SetResult(reason);
  return nullptr;
}

// stb_image keeps the reason of its last failure, possibly of an earlier
// call, and none for some failures.
const char* DecoderReason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "the decoder failed";
}

// A BMP stored top row first has a negative height in its header, and
// stbi_info passes it on as it is.
long long SideLength(int side) { return side < 0 ? -static_cast<long long>(side) : side; }

DecodedImage DecodeWithOurOwn(const EncodedImage& image) {
  if (orvo_image::IsDds(image)) return orvo_image::DecodeDds(image);
  if (orvo_image::IsRadianceHdr(image)) return orvo_image::DecodeRadianceHdr(image);
  return orvo_image::DecodePsd(image);
}

// Our decoders give RGBA; the channels asked for, from it, as stb_image
// would give them.
unsigned char* InChannels(const DecodedImage& decoded, int forceChannels) {
  const int wanted = forceChannels == SOIL_LOAD_AUTO ? decoded.channels : forceChannels;
  if (wanted == SOIL_LOAD_RGBA) return decoded.rgba;
  unsigned char* converted = stbi__convert_format(decoded.rgba, SOIL_LOAD_RGBA, wanted,
                                                  decoded.width, decoded.height);
  if (!converted) Refused("no memory for the channels asked for");
  return converted;
}

unsigned char* HandedBack(unsigned char* pixels, int width, int height, int channels,
                          int* outWidth, int* outHeight, int* outChannels) {
  *outWidth = width;
  *outHeight = height;
  *outChannels = channels;
  orvo_image::SetResult(orvo_image::kImageLoaded);
  return pixels;
}

}  // namespace

extern "C" unsigned char* SOIL_load_image_from_memory(const unsigned char* const buffer,
                                                      int buffer_length, int* width, int* height,
                                                      int* channels, int force_channels) {
  if (!buffer || buffer_length <= 0 || !width || !height || !channels) {
    return Refused("no data, or a null output");
  }
  if (force_channels < SOIL_LOAD_AUTO || force_channels > SOIL_LOAD_RGBA) {
    return Refused("no such channel layout");
  }
  const EncodedImage image{buffer, static_cast<size_t>(buffer_length)};
  if (orvo_image::IsDds(image) || orvo_image::IsRadianceHdr(image) || orvo_image::IsPsd(image)) {
    const DecodedImage decoded = DecodeWithOurOwn(image);
    if (!decoded.rgba) return nullptr;
    unsigned char* pixels = InChannels(decoded, force_channels);
    if (!pixels) return nullptr;
    return HandedBack(pixels, decoded.width, decoded.height, decoded.channels, width, height,
                      channels);
  }
  if (!JpegHuffmanTablesFit(buffer, buffer_length)) {
    return Refused("a JPEG Huffman table of more than 256 codes");
  }
  if (!PngDataChunksAreInTheFile(buffer, buffer_length)) {
    return Refused("a PNG image data chunk longer than the file");
  }
  if (!orvo_image::DecoderFormatClaimIsSound(image)) return nullptr;

  int claimedWidth = 0, claimedHeight = 0, claimedChannels = 0;
  if (!stbi_info_from_memory(buffer, buffer_length, &claimedWidth, &claimedHeight,
                             &claimedChannels)) {
    return Refused(DecoderReason());
  }
  if (!orvo_image::ClaimIsWithinLimits(SideLength(claimedWidth), SideLength(claimedHeight))) {
    return nullptr;
  }

  const bool withoutAlpha = FourthByteIsUnused(image);
  int decodedWidth = 0, decodedHeight = 0, fileChannels = 0;
  unsigned char* pixels = stbi_load_from_memory(
      buffer, buffer_length, &decodedWidth, &decodedHeight, &fileChannels,
      withoutAlpha ? ChannelsToDecodeWithoutAlpha(force_channels) : force_channels);
  if (!pixels) return Refused(DecoderReason());
  // The size handed back is the size of the block: never trust the header
  // alone for it.
  if (decodedWidth != SideLength(claimedWidth) || decodedHeight != SideLength(claimedHeight)) {
    stbi_image_free(pixels);
    return Refused("decoded to another size than its header gives");
  }
  if (withoutAlpha) {
    pixels = MadeOpaque(pixels, decodedWidth, decodedHeight, force_channels);
    if (!pixels) return Refused("no memory for the channels asked for");
    fileChannels = SOIL_LOAD_RGB;
  }
  return HandedBack(pixels, decodedWidth, decodedHeight, fileChannels, width, height, channels);
}

extern "C" const char* SOIL_last_result(void) { return orvo_image::LastResult(); }

extern "C" void SOIL_free_image_data(unsigned char* img_data) { stbi_image_free(img_data); }
