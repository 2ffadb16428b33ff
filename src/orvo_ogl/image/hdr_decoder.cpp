// Radiance HDR (RGBE), flat or run-length, converted to 8-bit RGBA as SOIL
// converts it: each channel's value v becomes v^(1/2.2) * 255, rounded and
// held to 0-255, alpha 255. The conversion goes through the C runtime's
// pow, whose result may differ by one step where a value falls on a
// rounding edge.
//
// Every loop below consumes at least one byte of the file or ends, so a
// file cut short or crafted ends in time bounded by its length; the pixels
// it does not reach stay black.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image_decoding.h"
#include "image_limits.h"

namespace orvo_image {

namespace {

constexpr char kRadianceSignature[] = "#?RADIANCE\n";
constexpr char kRgbeSignature[] = "#?RGBE\n";
constexpr char kRgbeFormat[] = "FORMAT=32-bit_rle_rgbe";
// The run-length form has room for sides of 8 to 32767 pixels only.
constexpr long long kShortestRunLengthLine = 8;
constexpr long long kLongestRunLengthLine = 32767;
constexpr long long kLongestRun = 127;
constexpr unsigned kRunFlag = 128;
constexpr int kRgbeBytes = 4;
constexpr float kGamma = 1.0f / 2.2f;

// A cursor over the file that reads 0 past its end and says so.
struct Stream {
  const EncodedImage& image;
  long long position;

  bool Ended() const { return image.BytesFrom(position) <= 0; }
  unsigned Next() { return image.Byte(position++); }
};

// The header's lines, up to the empty one; false when the format line is
// missing or the header never ends.
bool SkipHeader(Stream& stream) {
  bool rgbe = false;
  while (!stream.Ended()) {
    const long long lineStart = stream.position;
    while (!stream.Ended() && stream.image.Byte(stream.position) != '\n') ++stream.position;
    const long long lineLength = stream.position - lineStart;
    if (stream.Ended()) return false;
    ++stream.position;
    if (lineLength == 0) return rgbe;
    const long long formatLength = sizeof kRgbeFormat - 1;
    if (lineLength == formatLength &&
        memcmp(stream.image.data + lineStart, kRgbeFormat, formatLength) == 0) {
      rgbe = true;
    }
  }
  return false;
}

bool ReadText(Stream& stream, const char* text) {
  for (; *text; ++text) {
    if (stream.Next() != static_cast<unsigned char>(*text)) return false;
  }
  return true;
}

// A decimal number of at most nine digits, so that it cannot overflow.
bool ReadNumber(Stream& stream, long long& number) {
  number = 0;
  int digits = 0;
  while (stream.image.Byte(stream.position) >= '0' && stream.image.Byte(stream.position) <= '9') {
    if (++digits > 9) return false;
    number = number * 10 + (stream.Next() - '0');
  }
  return digits > 0;
}

// "-Y height +X width": rows top first, left to right, the one orientation
// read.
bool ReadResolution(Stream& stream, long long& width, long long& height) {
  return ReadText(stream, "-Y ") && ReadNumber(stream, height) && ReadText(stream, " +X ") &&
         ReadNumber(stream, width) && stream.Next() == '\n';
}

bool RunLengthAllowed(long long width) {
  return width >= kShortestRunLengthLine && width <= kLongestRunLengthLine;
}

// The fewest bytes an image of the size can be written in: each run-length
// line a header of four bytes and, for each channel, runs of 127 in two
// bytes; or four bytes a pixel where lines cannot be run-length.
long long LeastBytes(long long width, long long height) {
  if (!RunLengthAllowed(width)) return width * height * kRgbeBytes;
  const long long runs = (width + kLongestRun - 1) / kLongestRun;
  return height * (kRgbeBytes + kRgbeBytes * 2 * runs);
}

// RGBE to bytes, one table of 256 mantissas for each exponent met, filled
// on first use: the same bytes as a pow per channel, at a fraction of the
// cost.
class ToBytes {
 public:
  explicit ToBytes(unsigned char* table) : table_(table) {}
  void Convert(const unsigned char rgbe[4], unsigned char* out) {
    const unsigned exponent = rgbe[3];
    if (exponent == 0) {
      out[0] = out[1] = out[2] = 0;
    } else {
      const unsigned char* row = Row(exponent);
      for (int c = 0; c < 3; ++c) out[c] = row[rgbe[c]];
    }
    out[3] = 255;
  }

 private:
  const unsigned char* Row(unsigned exponent) {
    unsigned char* row = table_ + 256 * exponent;
    if (!filled_[exponent]) {
      filled_[exponent] = true;
      const float scale = static_cast<float>(ldexp(1.0f, static_cast<int>(exponent) - (128 + 8)));
      for (int mantissa = 0; mantissa < 256; ++mantissa) {
        // In double, as C's pow works.
        float value =
            static_cast<float>(pow(static_cast<double>(mantissa * scale), static_cast<double>(kGamma))) *
                255 +
            0.5f;
        // Written out rather than std::clamp, whose library assertion would
        // link the C++ runtime's exception machinery into the debug build.
        value = value > 0.0f ? (value < 255.0f ? value : 255.0f) : 0.0f;
        row[mantissa] = static_cast<unsigned char>(value);
      }
    }
    return row;
  }

  unsigned char* table_;
  bool filled_[256] = {};
};

// Decodes `count` flat pixels, the first of which may already be read.
void DecodeFlat(Stream& stream, ToBytes& convert, unsigned char* out, long long count,
                const unsigned char* first) {
  unsigned char rgbe[4];
  for (long long i = 0; i < count; ++i, out += 4) {
    if (i == 0 && first) {
      memcpy(rgbe, first, 4);
    } else {
      if (stream.image.BytesFrom(stream.position) < kRgbeBytes) return;
      for (unsigned char& byte : rgbe) byte = static_cast<unsigned char>(stream.Next());
    }
    convert.Convert(rgbe, out);
  }
}

// One run-length line into `line` (width RGBE values); false for a line
// whose runs do not fit it.
bool DecodeRuns(Stream& stream, unsigned char* line, long long width) {
  for (int channel = 0; channel < kRgbeBytes; ++channel) {
    for (long long x = 0; x < width && !stream.Ended();) {
      unsigned count = stream.Next();
      const bool run = count > kRunFlag;
      if (run) count -= kRunFlag;
      if (count > width - x) return false;
      const unsigned char value = static_cast<unsigned char>(run ? stream.Next() : 0);
      for (unsigned i = 0; i < count; ++i, ++x) {
        line[x * kRgbeBytes + channel] =
            run ? value : static_cast<unsigned char>(stream.Next());
      }
    }
  }
  return true;
}

// Each line is run-length when it starts 2, 2 and its width (below 32768,
// so no high bit); any other start is the first pixel of a flat line.
DecodedImage DecodeLines(Stream& stream, int width, int height, unsigned char* pixels,
                         unsigned char* scratch) {
  ToBytes convert(scratch);
  unsigned char* line = scratch + 256 * 256;
  for (int y = 0; y < height && !stream.Ended(); ++y) {
    unsigned char* out = pixels + static_cast<size_t>(y) * width * 4;
    if (!RunLengthAllowed(width)) {
      DecodeFlat(stream, convert, out, width, nullptr);
      continue;
    }
    unsigned char start[4];
    for (unsigned char& byte : start) byte = static_cast<unsigned char>(stream.Next());
    if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80)) {
      DecodeFlat(stream, convert, out, width, start);
      continue;
    }
    if (((start[2] << 8) | start[3]) != width) {
      return RefusedFormatted("an HDR line of %u pixels in an image %d wide",
                              (start[2] << 8) | start[3], width);
    }
    memset(line, 0, static_cast<size_t>(width) * kRgbeBytes);
    if (!DecodeRuns(stream, line, width)) return Refused("an HDR run past the end of its line");
    for (int x = 0; x < width; ++x) convert.Convert(line + x * kRgbeBytes, out + x * 4);
  }
  SetResult(kImageLoaded);
  return {pixels, width, height, 3};
}

}  // namespace

bool IsRadianceHdr(const EncodedImage& image) {
  return image.StartsWith(kRadianceSignature, sizeof kRadianceSignature - 1) ||
         image.StartsWith(kRgbeSignature, sizeof kRgbeSignature - 1);
}

DecodedImage DecodeRadianceHdr(const EncodedImage& image) {
  Stream stream{image, 0};
  if (!SkipHeader(stream)) return Refused("an HDR header without FORMAT=32-bit_rle_rgbe or end");
  long long width = 0, height = 0;
  if (!ReadResolution(stream, width, height)) {
    return Refused("an HDR without a resolution line of the form -Y height +X width");
  }
  if (!ClaimIsWithinLimits(width, height)) return {};
  if (!ClaimFitsItsBytes("an HDR", width, height, LeastBytes(width, height),
                         image.BytesFrom(stream.position))) {
    return {};
  }
  unsigned char* pixels = AllocatePixels(static_cast<int>(width), static_cast<int>(height));
  if (!pixels) return {};
  // The conversion table, then one line of RGBE values.
  unsigned char* scratch = static_cast<unsigned char*>(malloc(256 * 256 + width * kRgbeBytes));
  if (!scratch) {
    free(pixels);
    return Refused("no memory for decoding an HDR");
  }
  DecodedImage decoded =
      DecodeLines(stream, static_cast<int>(width), static_cast<int>(height), pixels, scratch);
  free(scratch);
  if (!decoded.rgba) free(pixels);
  return decoded;
}

}  // namespace orvo_image
