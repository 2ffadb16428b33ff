// The two SOIL calls the renderer makes, answered by stb_image.
//
// It reads the formats of SOIL that stb_image has: JPEG (baseline and
// progressive), PNG, BMP, TGA and PSD. Not Radiance HDR: its decoder loops
// for ever on a cut-short file. Not DDS, which stb_image lacks, nor the
// formats stb_image has and SOIL does not (GIF, PIC, PNM).
//
// Image files are often assets a player can replace, so this adapter refuses
// what the decoder cannot be trusted with:
//   - the header is read first, without decoding, and an image that claims a
//     side of 0 or more than kMaxSide pixels, or more than kMaxPixels in
//     all, is refused before anything large is allocated;
//   - every allocation the decoder makes is zero-filled: the progressive
//     JPEG decoder otherwise reads uninitialised tables on crafted files.
// stb_image is compiled with internal linkage so that no other copy of its
// functions in the process (the system SOIL carries one) can replace ours,
// or ours theirs.
#include <stdlib.h>
#include <string.h>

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

// A BMP stored top row first has a negative height in its header, and
// stbi_info passes it on as it is.
long long SideLength(int side) { return side < 0 ? -static_cast<long long>(side) : side; }

bool SizeIsAcceptable(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

}  // namespace

extern "C" unsigned char* SOIL_load_image_from_memory(const unsigned char* const buffer,
                                                      int buffer_length, int* width,
                                                      int* height, int* channels,
                                                      int force_channels) {
  if (!buffer || buffer_length <= 0 || !width || !height || !channels) return nullptr;
  if (force_channels < SOIL_LOAD_AUTO || force_channels > SOIL_LOAD_RGBA) return nullptr;

  int claimedWidth = 0, claimedHeight = 0, claimedChannels = 0;
  if (!stbi_info_from_memory(buffer, buffer_length, &claimedWidth, &claimedHeight,
                             &claimedChannels) ||
      !SizeIsAcceptable(SideLength(claimedWidth), SideLength(claimedHeight))) {
    return nullptr;
  }

  int decodedWidth = 0, decodedHeight = 0, fileChannels = 0;
  unsigned char* pixels = stbi_load_from_memory(buffer, buffer_length, &decodedWidth,
                                                &decodedHeight, &fileChannels, force_channels);
  if (!pixels) return nullptr;
  // The size handed back is the size of the block: never trust the header
  // alone for it.
  if (decodedWidth != SideLength(claimedWidth) || decodedHeight != SideLength(claimedHeight)) {
    stbi_image_free(pixels);
    return nullptr;
  }
  *width = decodedWidth;
  *height = decodedHeight;
  *channels = fileChannels;
  return pixels;
}

extern "C" void SOIL_free_image_data(unsigned char* img_data) { stbi_image_free(img_data); }
