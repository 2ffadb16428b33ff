// PSD, the composite image of an RGB file of 8 or 16 bits a channel, raw
// or run-length (PackBits), as SOIL decodes it: the first three channels
// are red, green and blue, a fourth is alpha, taken as stored; further
// channels are ignored. A missing colour channel is 0, a missing alpha 255.
// No white matte is taken off translucent pixels (a writer may have blended
// them with white; SOIL leaves them so too), so no arithmetic is done on
// the samples at all: 16-bit samples give their high byte.
//
// Where SOIL's answer is a fault, this decoder gives the sound one: SOIL
// makes a raw file of three channels fully transparent.
#include <string.h>

#include <algorithm>

#include "image_decoding.h"
#include "image_limits.h"

namespace orvo_image {

namespace {

constexpr char kPsdSignature[] = "8BPS";
constexpr int kPsdSignatureLength = 4;
constexpr unsigned kPsdVersion = 1;
constexpr unsigned kRgbMode = 3;
constexpr int kMostChannels = 16;
constexpr int kOutputChannels = 4;
constexpr unsigned kRaw = 0;
constexpr unsigned kPackBits = 1;
constexpr long long kLongestPackBitsRun = 128;

// Offsets in the file.
constexpr int kVersionAt = 4;
constexpr int kChannelsAt = 12;
constexpr int kHeightAt = 14;
constexpr int kWidthAt = 18;
constexpr int kDepthAt = 22;
constexpr int kModeAt = 24;
constexpr int kSectionsAt = 26;  // colour mode data, resources, layers: each a length and bytes

struct Layout {
  long long width = 0, height = 0;
  int channels = 0;  // in the file
  int bytesPerSample = 1;
  unsigned compression = kRaw;
  long long data = 0;  // where the image data begins, past its compression field
};

bool ReadLayout(const EncodedImage& image, Layout& layout) {
  if (image.Be16(kVersionAt) != kPsdVersion) {
    Refused("a PSD of a version other than 1");
    return false;
  }
  layout.channels = static_cast<int>(image.Be16(kChannelsAt));
  if (layout.channels < 1 || layout.channels > kMostChannels) {
    RefusedFormatted("a PSD of %d channels: 1 to 16 are read", layout.channels);
    return false;
  }
  const unsigned depth = image.Be16(kDepthAt);
  if (image.Be16(kModeAt) != kRgbMode || (depth != 8 && depth != 16)) {
    Refused("a PSD other than RGB of 8 or 16 bits a channel");
    return false;
  }
  layout.bytesPerSample = static_cast<int>(depth / 8);
  layout.height = image.Be32(kHeightAt);
  layout.width = image.Be32(kWidthAt);
  if (!ClaimIsWithinLimits(layout.width, layout.height)) return false;
  long long position = kSectionsAt;
  for (int section = 0; section < 3; ++section) {
    if (image.BytesFrom(position) < 4) break;
    position += 4 + static_cast<long long>(image.Be32(position));
  }
  if (image.BytesFrom(position) < 2) {
    Refused("a PSD that ends before its image data");
    return false;
  }
  layout.compression = image.Be16(position);
  layout.data = position + 2;
  if (layout.compression != kRaw && layout.compression != kPackBits) {
    RefusedFormatted("a PSD of compression %u: raw and PackBits are read", layout.compression);
    return false;
  }
  if (layout.compression == kPackBits && layout.bytesPerSample != 1) {
    Refused("a PSD of 16 bits a channel in PackBits");
    return false;
  }
  return true;
}

int ChannelsRead(const Layout& layout) { return std::min(layout.channels, kOutputChannels); }

// Raw: each channel's plane after the other. Run-length: a table of two
// bytes a row for every channel, then each row of each channel in PackBits,
// at best 128 samples in two bytes.
long long LeastBytes(const Layout& layout) {
  const long long samples = layout.width * layout.height;
  if (layout.compression == kRaw) {
    return MinimumOfFixedSizeData(samples * layout.bytesPerSample * ChannelsRead(layout));
  }
  const long long runsPerRow = (layout.width + kLongestPackBitsRun - 1) / kLongestPackBitsRun;
  return layout.channels * layout.height * 2 + ChannelsRead(layout) * layout.height * runsPerRow * 2;
}

void DecodeRawPlane(const EncodedImage& image, const Layout& layout, long long plane,
                    unsigned char* out) {
  const long long samples = layout.width * layout.height;
  long long at = layout.data + plane * samples * layout.bytesPerSample;
  // The high byte comes first.
  for (long long i = 0; i < samples; ++i, at += layout.bytesPerSample, out += 4) {
    if (image.BytesFrom(at) <= 0) return;
    *out = image.data[at];
  }
}

// Decodes `samples` samples of PackBits from `at` on, as runs may cross
// rows; returns where it stopped. Each step consumes a byte or ends.
long long DecodePackBitsPlane(const EncodedImage& image, long long at, long long samples,
                              unsigned char* out) {
  for (long long i = 0; i < samples && image.BytesFrom(at) > 0;) {
    const unsigned header = image.Byte(at++);
    if (header == 128) continue;  // no operation
    if (header < 128) {
      const long long count = std::min<long long>(header + 1, samples - i);
      for (long long k = 0; k < count; ++k, ++i, out += 4) *out = static_cast<unsigned char>(image.Byte(at++));
    } else {
      const long long count = std::min<long long>(257 - header, samples - i);
      const unsigned char value = static_cast<unsigned char>(image.Byte(at++));
      for (long long k = 0; k < count; ++k, ++i, out += 4) *out = value;
    }
  }
  return at;
}

}  // namespace

bool IsPsd(const EncodedImage& image) {
  return image.StartsWith(kPsdSignature, kPsdSignatureLength);
}

DecodedImage DecodePsd(const EncodedImage& image) {
  Layout layout;
  if (!ReadLayout(image, layout)) return {};
  const char* form = layout.compression == kRaw ? "a raw PSD" : "a PackBits PSD";
  if (!ClaimFitsItsBytes(form, layout.width, layout.height, LeastBytes(layout),
                         image.BytesFrom(layout.data))) {
    return {};
  }
  const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
  unsigned char* pixels = AllocatePixels(width, height);
  if (!pixels) return {};
  const long long samples = layout.width * layout.height;
  if (layout.channels < kOutputChannels) {
    for (long long i = 0; i < samples; ++i) pixels[i * 4 + 3] = 255;
  }
  long long at = layout.data + layout.channels * layout.height * 2;
  for (int channel = 0; channel < ChannelsRead(layout); ++channel) {
    if (layout.compression == kRaw) {
      DecodeRawPlane(image, layout, channel, pixels + channel);
    } else {
      at = DecodePackBitsPlane(image, at, samples, pixels + channel);
    }
  }
  SetResult(kImageLoaded);
  return {pixels, width, height, layout.channels >= kOutputChannels ? 4 : 3};
}

}  // namespace orvo_image
