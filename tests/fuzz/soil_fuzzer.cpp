// libFuzzer entry for the image adapter: any bytes at all must give either
// nothing or a whole block of width x height RGBA pixels within the limits,
// with no crash, hang, leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image_limits.h"
#include "soil_api.h"

namespace {

// How many inputs of each format a run tried, by the signature each begins
// with, printed when the run ends. TGA has none: it is what is left (JPEG
// counts those that begin with its marker, though the decoder also skips
// fill bytes before it).
constexpr const char* kFormats[] = {"PNG", "JPEG", "BMP", "PSD", "DDS", "HDR", "TGA or none"};
constexpr int kTgaOrNone = 6;
constexpr struct {
  int format;
  const char* signature;
  std::size_t length;
} kSignatures[] = {
    {0, "\x89PNG", 4}, {1, "\xFF\xD8", 2},          {2, "BM", 2},     {3, "8BPS", 4},
    {4, "DDS ", 4},    {5, "#?RADIANCE", 10}, {5, "#?RGBE", 6},
};
unsigned long long inputsOfFormat[kTgaOrNone + 1];

void PrintInputsOfEachFormat() {
  std::fprintf(stderr, "inputs tried by format:");
  for (int format = 0; format <= kTgaOrNone; ++format) {
    std::fprintf(stderr, " %s %llu;", kFormats[format], inputsOfFormat[format]);
  }
  std::fprintf(stderr, "\n");
}

int FormatOf(const std::uint8_t* data, std::size_t size) {
  for (const auto& known : kSignatures) {
    if (size >= known.length && std::memcmp(data, known.signature, known.length) == 0) {
      return known.format;
    }
  }
  return kTgaOrNone;
}

void CountInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = std::atexit(PrintInputsOfEachFormat) == 0;
  (void)registered;
  ++inputsOfFormat[FormatOf(data, size)];
}

}  // namespace

// Every fault stops the run, but for those of stb_image listed in the
// suppressions (compiled recoverable for that reason).
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" ORVO_UBSAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CountInput(data, size);
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = SOIL_load_image_from_memory(data, static_cast<int>(size), &width, &height,
                                                      &channels, SOIL_LOAD_RGBA);
  if (!pixels) return 0;
  if (!orvo_image::SizeIsWithinLimits(width, height) || channels < 1 || channels > 4) {
    std::abort();
  }
  // Reading the first and the last byte makes AddressSanitizer check that
  // the block is as large as the size handed back.
  volatile unsigned char ends =
      pixels[0] ^ pixels[static_cast<std::size_t>(width) * height * 4 - 1];
  (void)ends;
  SOIL_free_image_data(pixels);
  return 0;
}
