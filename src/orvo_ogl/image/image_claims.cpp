// The refusal reasons, the claims held to the limits and to the bytes, and
// the bomb checks of the formats stb_image decodes, JPEG's count of scans
// among them.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image_decoding.h"
#include "image_limits.h"

namespace orvo_image {

namespace {

// Long enough for any reason below, short enough for a debug line.
char formattedResult[192];
const char* lastResult = kImageLoaded;

}  // namespace

bool EncodedImage::StartsWith(const char* text, size_t textLength) const {
  return length >= textLength && memcmp(data, text, textLength) == 0;
}

const char* LastResult() { return lastResult; }

void SetResult(const char* reason) { lastResult = reason; }

DecodedImage Refused(const char* reason) {
  lastResult = reason;
  return {};
}

DecodedImage RefusedFormatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(formattedResult, sizeof formattedResult, format, arguments);
  va_end(arguments);
  lastResult = formattedResult;
  return {};
}

bool ClaimIsWithinLimits(long long width, long long height) {
  if (SizeIsWithinLimits(width, height)) return true;
  RefusedFormatted("the header claims %lld x %lld pixels, outside the limits of 1 to %d a side "
                   "and 2^%d in all",
                   width, height, kMaxImageSide, kMaxImagePixelsLog2);
  return false;
}

bool ClaimFitsItsBytes(const char* form, long long width, long long height, long long needed,
                       long long available) {
  if (available >= needed) return true;
  RefusedFormatted("%s claiming %lld x %lld pixels needs at least %lld bytes of data, and has %lld",
                   form, width, height, needed, available);
  return false;
}

unsigned char* AllocatePixels(int width, int height) {
  unsigned char* pixels =
      static_cast<unsigned char*>(calloc(static_cast<size_t>(width) * height, 4));
  if (!pixels) Refused("no memory for the decoded pixels");
  return pixels;
}

namespace {

long long CeilingOfQuotient(long long dividend, long long divisor) {
  return (dividend + divisor - 1) / divisor;
}

// ------------------------------------------------------------------- PNG

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kPngSignatureLength = 8;
constexpr uint32_t kPngHeader = 0x49484452;     // "IHDR"
constexpr uint32_t kPngImageData = 0x49444154;  // "IDAT"
constexpr uint32_t kPngImageEnd = 0x49454E44;   // "IEND"
constexpr int kPngChunkFraming = 12;            // length, type and CRC
// Deflate's largest ratio: a match of 258 bytes coded in two bits.
constexpr long long kDeflateMostBytesPerByte = 1032;

// Samples a pixel of each PNG colour type.
int PngSamplesPerPixel(unsigned colourType) {
  switch (colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

bool PngClaimIsSound(const EncodedImage& image) {
  if (image.Be32(kPngSignatureLength + 4) != kPngHeader) return true;
  const long long width = image.Be32(16), height = image.Be32(20);
  if (!ClaimIsWithinLimits(width, height)) return false;
  const int samples = PngSamplesPerPixel(image.Byte(25));
  if (samples == 0) return true;
  long long compressed = 0;
  for (long long chunk = kPngSignatureLength; chunk + 8 <= static_cast<long long>(image.length);) {
    const long long chunkLength = image.Be32(chunk);
    const uint32_t type = image.Be32(chunk + 4);
    if (type == kPngImageEnd) break;
    if (type == kPngImageData) compressed += std::min(chunkLength, image.BytesFrom(chunk + 8));
    chunk += kPngChunkFraming + chunkLength;
  }
  // Rows unfiltered, one filter byte each; interlacing only adds bytes.
  const long long rowBytes = 1 + CeilingOfQuotient(width * samples * image.Byte(24), 8);
  return ClaimFitsItsBytes("a PNG", width, height,
                           CeilingOfQuotient(rowBytes * height, kDeflateMostBytesPerByte),
                           compressed);
}

// ------------------------------------------------------------------ JPEG

constexpr unsigned kJpegMarkerPrefix = 0xFF;
constexpr unsigned kJpegStartOfImage = 0xD8;
constexpr unsigned kJpegEndOfImage = 0xD9;
constexpr unsigned kJpegStartOfScan = 0xDA;
constexpr unsigned kJpegProgressiveFrame = 0xC2;
constexpr int kJpegMostComponents = 4;
constexpr int kJpegMostSampling = 4;
constexpr int kJpegBlockSide = 8;
// The decoder makes a pass over the whole frame for every scan, a whole
// decode of it in a baseline file, and an empty scan is 10 bytes. A
// baseline frame codes each component in one scan; a progressive file
// takes about a dozen.
constexpr long long kJpegMostProgressiveScans = 256;

// SOF0 to SOF15, but for DHT, JPG and DAC, which share the range.
bool IsJpegFrame(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandaloneJpegMarker(unsigned marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

struct JpegFrame {
  long long width = 0, height = 0;
  bool progressive = false;
  int components = 0;
  int horizontal[kJpegMostComponents] = {}, vertical[kJpegMostComponents] = {};
};

// The frame header whose marker is at `position`; false for one the decoder
// refuses by itself (components or sampling out of range).
bool ReadJpegFrame(const EncodedImage& image, long long position, JpegFrame& frame) {
  frame.progressive = image.Byte(position + 1) == kJpegProgressiveFrame;
  frame.height = image.Be16(position + 5);
  frame.width = image.Be16(position + 7);
  frame.components = static_cast<int>(image.Byte(position + 9));
  if (frame.components < 1 || frame.components > kJpegMostComponents) return false;
  for (int c = 0; c < frame.components; ++c) {
    const unsigned sampling = image.Byte(position + 11 + 3 * c);
    frame.horizontal[c] = static_cast<int>(sampling >> 4);
    frame.vertical[c] = static_cast<int>(sampling & 15);
    if (frame.horizontal[c] < 1 || frame.horizontal[c] > kJpegMostSampling ||
        frame.vertical[c] < 1 || frame.vertical[c] > kJpegMostSampling) {
      return false;
    }
  }
  return true;
}

// Every block of every component takes at least one bit of the scans: its
// DC difference, in the first scan that holds it.
long long JpegLeastBits(const JpegFrame& frame) {
  int mostHorizontal = 1, mostVertical = 1;
  for (int c = 0; c < frame.components; ++c) {
    mostHorizontal = std::max(mostHorizontal, frame.horizontal[c]);
    mostVertical = std::max(mostVertical, frame.vertical[c]);
  }
  long long blocks = 0;
  for (int c = 0; c < frame.components; ++c) {
    const long long columns =
        CeilingOfQuotient(frame.width * frame.horizontal[c], mostHorizontal);
    const long long rows = CeilingOfQuotient(frame.height * frame.vertical[c], mostVertical);
    blocks += CeilingOfQuotient(columns, kJpegBlockSide) * CeilingOfQuotient(rows, kJpegBlockSide);
  }
  return blocks;
}

// The decoder's test for JPEG: fill bytes, then the start-of-image marker.
// Any other file, even one that begins with a fill byte, it may take for a
// TGA.
long long JpegStartOfImage(const EncodedImage& image) {
  long long position = 0;
  while (image.Byte(position) == kJpegMarkerPrefix) ++position;
  return position > 0 && image.Byte(position) == kJpegStartOfImage ? position : -1;
}

bool JpegScansAreWithinTheirBound(const JpegFrame& frame, long long scans) {
  if (frame.progressive && scans > kJpegMostProgressiveScans) {
    RefusedFormatted("a progressive JPEG in %lld scans, more than %lld", scans,
                     kJpegMostProgressiveScans);
    return false;
  }
  if (!frame.progressive && scans > frame.components) {
    RefusedFormatted("a baseline JPEG of %d component%s in %lld scans, more than one a component",
                     frame.components, frame.components == 1 ? "" : "s", scans);
    return false;
  }
  return true;
}

// Walks the markers as the decoder meets them up to the end of the image,
// stepping over each segment by its length and over entropy-coded data byte
// by byte, and counts the scans that follow the frame.
bool JpegClaimIsSound(const EncodedImage& image) {
  long long position = JpegStartOfImage(image) + 1;
  JpegFrame frame;
  bool frameSeen = false, frameReadable = false;
  long long scans = 0;
  long long scanData = static_cast<long long>(image.length);
  while (position + 1 < static_cast<long long>(image.length)) {
    const unsigned marker = image.Byte(position + 1);
    if (image.Byte(position) != kJpegMarkerPrefix || marker == kJpegMarkerPrefix) {
      ++position;
      continue;
    }
    if (marker == kJpegEndOfImage) break;
    if (IsStandaloneJpegMarker(marker)) {
      position += 2;
      continue;
    }
    const long long segmentLength = std::max<long long>(image.Be16(position + 2), 2);
    if (IsJpegFrame(marker) && !frameSeen) {
      frameSeen = true;
      frameReadable = ReadJpegFrame(image, position, frame);
    }
    position += 2 + segmentLength;
    // The decoder reads no scan before the frame.
    if (marker == kJpegStartOfScan && frameSeen && scans++ == 0) scanData = position;
  }
  if (!frameReadable) return true;
  if (!ClaimIsWithinLimits(frame.width, frame.height)) return false;
  if (!ClaimFitsItsBytes("a JPEG", frame.width, frame.height,
                         CeilingOfQuotient(JpegLeastBits(frame), 8), image.BytesFrom(scanData))) {
    return false;
  }
  return JpegScansAreWithinTheirBound(frame, scans);
}

// ------------------------------------------------------------------- BMP

constexpr int kBmpCoreHeaderSize = 12;  // OS/2's, with 16-bit sides
constexpr int32_t kBmpUncompressed = 0;
constexpr int32_t kBmpBitFields = 3;

// The decoder reads the compression field as a signed int, refuses 1 and 2
// (run-length) and 4 on, and reads the rows as stored for every other value:
// a negative one too.
bool DecoderReadsStoredRows(int32_t compression) {
  return compression <= kBmpUncompressed || compression == kBmpBitFields;
}

bool BmpClaimIsSound(const EncodedImage& image) {
  const long long pixelOffset = image.Le32(10);
  const bool coreHeader = image.Le32(14) == kBmpCoreHeaderSize;
  // A negative height stores the rows top first.
  const long long width = coreHeader ? static_cast<long long>(image.Le16(18))
                                     : static_cast<int32_t>(image.Le32(18));
  const long long storedHeight = coreHeader ? static_cast<long long>(image.Le16(20))
                                            : static_cast<int32_t>(image.Le32(22));
  const long long height = storedHeight < 0 ? -storedHeight : storedHeight;
  if (!ClaimIsWithinLimits(width, height)) return false;
  const long long bitsPerPixel = image.Le16(coreHeader ? 24 : 28);
  const int32_t compression =
      coreHeader ? kBmpUncompressed : static_cast<int32_t>(image.Le32(30));
  if (bitsPerPixel == 0 || !DecoderReadsStoredRows(compression)) return true;
  // Rows padded to four bytes.
  const long long rowBytes = CeilingOfQuotient(width * bitsPerPixel, 32) * 4;
  return ClaimFitsItsBytes("an uncompressed BMP", width, height,
                           MinimumOfFixedSizeData(rowBytes * height),
                           image.BytesFrom(pixelOffset));
}

// ------------------------------------------------------------------- TGA

constexpr int kTgaHeaderSize = 18;
constexpr unsigned kTgaColourMapped = 1;
constexpr unsigned kTgaRunLengthFlag = 8;
constexpr long long kTgaLongestPacket = 128;

// The decoder takes any file the other formats do not claim for a TGA; this
// reads the header as it does, a header cut short too (its missing bytes
// 0), and leaves to it what is no TGA.
bool TgaClaimIsSound(const EncodedImage& image) {
  const unsigned colourMapType = image.Byte(1);
  const unsigned imageType = image.Byte(2);
  const unsigned baseType = imageType & ~kTgaRunLengthFlag;
  if (colourMapType > 1 || baseType < 1 || baseType > 3) return true;
  const long long width = image.Le16(12), height = image.Le16(14);
  if (!ClaimIsWithinLimits(width, height)) return false;
  const long long bitsPerPixel = image.Byte(16);
  const long long bytesPerPixel = CeilingOfQuotient(bitsPerPixel, 8);
  if (bytesPerPixel == 0) return true;
  const long long colourMapBytes =
      colourMapType == kTgaColourMapped ? image.Le16(5) * CeilingOfQuotient(image.Byte(7), 8) : 0;
  const long long available = image.BytesFrom(kTgaHeaderSize + image.Byte(0) + colourMapBytes);
  if (imageType & kTgaRunLengthFlag) {
    // Densest: packets of 128 pixels, each a count byte and one pixel.
    const long long packets = CeilingOfQuotient(width * height, kTgaLongestPacket);
    return ClaimFitsItsBytes("a run-length TGA", width, height, packets * (1 + bytesPerPixel),
                             available);
  }
  return ClaimFitsItsBytes("an uncompressed TGA", width, height,
                           MinimumOfFixedSizeData(width * height * bytesPerPixel), available);
}

}  // namespace

bool DecoderFormatClaimIsSound(const EncodedImage& image) {
  if (image.StartsWith(kPngSignature, kPngSignatureLength)) return PngClaimIsSound(image);
  if (JpegStartOfImage(image) >= 0) return JpegClaimIsSound(image);
  if (image.StartsWith("BM", 2)) return BmpClaimIsSound(image);
  return TgaClaimIsSound(image);
}

}  // namespace orvo_image
