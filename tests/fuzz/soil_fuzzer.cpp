// libFuzzer entry for the image adapter: any bytes at all must give either
// nothing or a whole block of width x height RGBA pixels within the limits,
// with no crash, hang, leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image_limits.h"
#include "soil_api.h"

// Every fault stops the run, but for those of stb_image listed in the
// suppressions (compiled recoverable for that reason).
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" ORVO_UBSAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
