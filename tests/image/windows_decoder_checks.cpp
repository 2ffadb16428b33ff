// Every test image through our adapter as a Windows plug-in file compiles
// it: 32-bit, stb_image without SIMD, and for the debug file the
// undefined-behaviour trap. Run under Wine; prints each image that is not
// decoded as its outcome says and fails if there is one.
#include <cstdio>
#include <memory>

#include "soil_api.h"
#include "test_images.h"

int main() {
  int failures = 0;
  for (const orvo_test::TestImage& image : orvo_test::AllTestImages()) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> pixels(
        SOIL_load_image_from_memory(image.bytes.data(), static_cast<int>(image.bytes.size()),
                                    &width, &height, &channels, SOIL_LOAD_RGBA),
        SOIL_free_image_data);
    const std::string mismatch =
        orvo_test::DecodingMismatch(image, pixels.get(), width, height);
    if (!mismatch.empty()) {
      std::printf("%s: %s\n", image.name.c_str(), mismatch.c_str());
      ++failures;
    }
  }
  std::printf("%zu test images, %d not as expected\n", orvo_test::AllTestImages().size(),
              failures);
  return failures == 0 ? 0 : 1;
}
