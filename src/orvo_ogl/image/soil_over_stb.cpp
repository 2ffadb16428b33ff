// The two SOIL calls the renderer makes, answered by stb_image.
//
// It reads the formats of SOIL that stb_image has: JPEG (baseline and
// progressive), PNG, BMP, TGA and PSD without an alpha channel. Not Radiance
// HDR: its decoder loops for ever on a cut-short file. Not DDS, which
// stb_image lacks, nor the formats stb_image has and SOIL does not (GIF,
// PIC, PNM).
//
// Image files are often assets a player can replace, so this adapter refuses
// what the decoder (version 2.27) cannot be trusted with:
//   - the header is read first, without decoding, and an image that claims a
//     side of 0 or more than kMaxSide pixels, or more than kMaxPixels in
//     all, is refused before anything large is allocated;
//   - a JPEG whose Huffman table counts more than 256 codes is refused: the
//     decoder would write the codes past the end of their table;
//   - a PNG whose image data chunk claims more bytes than the file holds is
//     refused before the decoder allocates room for them;
//   - a PSD with an alpha channel is refused: to take off the white matte of
//     translucent pixels, the decoder converts floats that may lie far
//     outside 0-255 to bytes, which is undefined;
//   - every allocation the decoder makes is zero-filled: the progressive
//     JPEG decoder otherwise reads uninitialised tables on crafted files.
// stb_image is compiled with internal linkage so that no other copy of its
// functions in the process (the system SOIL carries one) can replace ours,
// or ours theirs.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "soil_api.h"

namespace {

// At most 256 MiB of decoded RGBA pixels.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 1LL << 26;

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
#define STBI_ONLY_PSD
#define STBI_NO_LINEAR
#define STBI_NO_STDIO
// Its failure reasons in words a developer reads in a report.
#define STBI_FAILURE_USERMSG
// The decoder checks each side against this too, once it has parsed the
// header for decoding.
#define STBI_MAX_DIMENSIONS kMaxSide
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

// ------------------------------------------------------------------- PSD

constexpr unsigned char kPsdSignature[] = {'8', 'B', 'P', 'S'};
constexpr int kPsdChannelsOffset = 12;
constexpr int kPsdColourChannels = 3;

bool IsPsdWithAlpha(const unsigned char* data, int length) {
  if (length < kPsdChannelsOffset + 2 || memcmp(data, kPsdSignature, sizeof kPsdSignature) != 0) {
    return false;
  }
  const int channels = (data[kPsdChannelsOffset] << 8) | data[kPsdChannelsOffset + 1];
  return channels > kPsdColourChannels;
}

// ------------------------------------------------------------------ size

// A BMP stored top row first has a negative height in its header, and
// stbi_info passes it on as it is.
long long SideLength(int side) { return side < 0 ? -static_cast<long long>(side) : side; }

bool SizeIsAcceptable(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// ---------------------------------------------------------------- result

constexpr char kLoaded[] = "image loaded";

// Why the last call gave no image, or kLoaded.
const char* lastResult = kLoaded;

unsigned char* Refused(const char* reason) {
  lastResult = reason;
  return nullptr;
}

// stb_image keeps the reason of its last failure, possibly of an earlier
// call, and none for some failures.
const char* DecoderReason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "the decoder failed";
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
  if (!JpegHuffmanTablesFit(buffer, buffer_length)) {
    return Refused("a JPEG Huffman table of more than 256 codes");
  }
  if (!PngDataChunksAreInTheFile(buffer, buffer_length)) {
    return Refused("a PNG image data chunk longer than the file");
  }
  if (IsPsdWithAlpha(buffer, buffer_length)) return Refused("a PSD with an alpha channel");

  int claimedWidth = 0, claimedHeight = 0, claimedChannels = 0;
  if (!stbi_info_from_memory(buffer, buffer_length, &claimedWidth, &claimedHeight,
                             &claimedChannels)) {
    return Refused(DecoderReason());
  }
  if (!SizeIsAcceptable(SideLength(claimedWidth), SideLength(claimedHeight))) {
    return Refused("a side of 0 or above 16384 pixels, or more than 2^26 pixels");
  }

  int decodedWidth = 0, decodedHeight = 0, fileChannels = 0;
  unsigned char* pixels = stbi_load_from_memory(buffer, buffer_length, &decodedWidth,
                                                &decodedHeight, &fileChannels, force_channels);
  if (!pixels) return Refused(DecoderReason());
  // The size handed back is the size of the block: never trust the header
  // alone for it.
  if (decodedWidth != SideLength(claimedWidth) || decodedHeight != SideLength(claimedHeight)) {
    stbi_image_free(pixels);
    return Refused("decoded to another size than its header gives");
  }
  *width = decodedWidth;
  *height = decodedHeight;
  *channels = fileChannels;
  lastResult = kLoaded;
  return pixels;
}

extern "C" const char* SOIL_last_result(void) { return lastResult; }

extern "C" void SOIL_free_image_data(unsigned char* img_data) { stbi_image_free(img_data); }
