// What the adapter's own decoders (DDS, Radiance HDR and PSD) and its checks
// of the formats stb_image decodes have in common: reading the caller's
// bytes without ever reading past them, holding the size an image's header
// claims to the limits and to what its bytes can describe, and the reason
// for a refusal, which SOIL_last_result gives.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace orvo_image {

// The caller's encoded image, only read. A byte past its end reads as 0,
// as the decoders treat a file cut short.
struct EncodedImage {
  const unsigned char* data;
  size_t length;

  unsigned Byte(long long at) const {
    return at >= 0 && static_cast<unsigned long long>(at) < length ? data[at] : 0;
  }
  uint32_t Le16(long long at) const { return Byte(at) | (Byte(at + 1) << 8); }
  uint32_t Le32(long long at) const { return Le16(at) | (Le16(at + 2) << 16); }
  uint32_t Be16(long long at) const { return (Byte(at) << 8) | Byte(at + 1); }
  uint32_t Be32(long long at) const { return (Be16(at) << 16) | Be16(at + 2); }
  bool StartsWith(const char* text, size_t textLength) const;
  // The bytes from `offset` to the end, 0 when it lies past the end.
  long long BytesFrom(long long offset) const {
    return offset < static_cast<long long>(length) ? static_cast<long long>(length) - offset : 0;
  }
};

// width x height RGBA pixels, rows top first, in a block of malloc; null
// rgba when the image was refused.
struct DecodedImage {
  unsigned char* rgba = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;  // of the file, as SOIL reports them
};

constexpr char kImageLoaded[] = "image loaded";

// The reason SOIL_last_result gives: kImageLoaded, or why the last image was
// refused.
const char* LastResult();
void SetResult(const char* reason);
// Sets the reason and gives nothing.
DecodedImage Refused(const char* reason);
DecodedImage RefusedFormatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A file cut short in its pixel data is decoded at full size, the missing
// pixels zero, as a file damaged at its end should be; but one that could
// never have held the pixels it claims is a bomb. Each claim is held to the
// bytes the format's densest legal encoding needs for it; for the forms
// that store every pixel as it is (uncompressed TGA, BMP, PSD and DDS, and
// DXT blocks, whose size is fixed) that is what the rows need, of which a
// file must hold at least half: enough for an asset cut short in copying,
// and no more than twice the memory its bytes are worth.
constexpr long long MinimumOfFixedSizeData(long long rowBytes) { return (rowBytes + 1) / 2; }

// True when a claim of width x height lies within the limits
// (image_limits.h); otherwise sets a reason that names the claim and the
// limits.
bool ClaimIsWithinLimits(long long width, long long height);
// True when `available` bytes reach `needed`; otherwise sets a reason that
// names the form, the claim and both counts of bytes.
bool ClaimFitsItsBytes(const char* form, long long width, long long height, long long needed,
                       long long available);

// A zero-filled block of width x height RGBA pixels; null, with the reason
// set, when there is no memory for it.
unsigned char* AllocatePixels(int width, int height);

bool IsDds(const EncodedImage& image);
DecodedImage DecodeDds(const EncodedImage& image);

bool IsRadianceHdr(const EncodedImage& image);
DecodedImage DecodeRadianceHdr(const EncodedImage& image);

bool IsPsd(const EncodedImage& image);
DecodedImage DecodePsd(const EncodedImage& image);

// For the formats stb_image decodes (PNG, JPEG, BMP, TGA): false, with the
// reason set, when the header claims a size beyond the limits or beyond
// what the file's bytes can describe; true otherwise, also for a file this
// check does not recognise (the decoder then decides).
bool DecoderFormatClaimIsSound(const EncodedImage& image);

}  // namespace orvo_image
