// The one fault of the crash script's test, linked into a copy of the
// release plug-in file and nowhere else (tests/symbols/CMakeLists.txt): it
// sits in front of the image decoder (the link wraps
// SOIL_load_image_from_memory) and passes every image on, except one that
// starts with kPlantedMark, whose next four bytes it takes for an address
// and reads, as a decoder trusting an offset of its file would. Surface_Load
// of that image ends the host with a page fault inside the plug-in.
#include <stdint.h>
#include <string.h>

#include "image/soil_api.h"

extern "C" unsigned char* __real_SOIL_load_image_from_memory(const unsigned char* buffer,
                                                             int length, int* width,
                                                             int* height, int* channels,
                                                             int force_channels);

namespace {

// The crash host (planted_crash_host.cpp) sends the same bytes.
constexpr char kPlantedMark[] = "ORVO PLANTED FAULT";
constexpr size_t kMarkBytes = sizeof kPlantedMark - 1;

}  // namespace

// A frame of its own in every backtrace, whatever the optimiser does.
[[gnu::noinline]] uint32_t ReadPlantedHeader(const unsigned char* image) {
  uint32_t address;
  memcpy(&address, image + kMarkBytes, sizeof address);
  const auto* header = reinterpret_cast<const volatile uint32_t*>(static_cast<uintptr_t>(address));
  return *header;  // the planted fault
}

extern "C" unsigned char* __wrap_SOIL_load_image_from_memory(const unsigned char* buffer,
                                                             int length, int* width,
                                                             int* height, int* channels,
                                                             int force_channels) {
  if (length >= static_cast<int>(kMarkBytes + sizeof(uint32_t)) &&
      memcmp(buffer, kPlantedMark, kMarkBytes) == 0) {
    *width = static_cast<int>(ReadPlantedHeader(buffer));
  }
  return __real_SOIL_load_image_from_memory(buffer, length, width, height, channels,
                                            force_channels);
}
