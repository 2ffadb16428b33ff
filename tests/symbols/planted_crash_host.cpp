// A host that crashes the plug-in file it is given: it starts the renderer
// as every host does and loads the planted image (planted_fault.cpp) with
// Surface_Load. Only the copy of the release file with the planted fault
// crashes on it; any other file refuses the image, and the host then says
// so and exits with 3.
//
// Usage: orvo_planted_crash_host PLUGIN_FILE
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "hosted_renderer.h"

namespace {

constexpr char kPlantedMark[] = "ORVO PLANTED FAULT";
// Where the planted fault reads: the first page, which is never mapped.
constexpr uint32_t kFaultAddress = 0x10;
constexpr int kNoCrash = 3;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PLUGIN_FILE\n", argv[0]);
    return 2;
  }
  std::string error;
  std::unique_ptr<HostedRenderer> hosted = HostedRenderer::Start("planted crash", argv[1], ".",
                                                                 &error, 64, 64);
  if (!hosted) {
    fprintf(stderr, "planted_crash_host: %s\n", error.c_str());
    return 2;
  }
  std::vector<unsigned char> image(kPlantedMark, kPlantedMark + strlen(kPlantedMark));
  for (int shift = 0; shift < 32; shift += 8) image.push_back((kFaultAddress >> shift) & 0xFF);
  printf("planted_crash_host: Surface_Load of the planted image\n");
  fflush(stdout);
  SurfaceId surface = hosted->Renderer().Surface_Load(image.data(),
                                                      static_cast<uint32_t>(image.size()), false);
  printf("planted_crash_host: no crash; Surface_Load gave %u\n", static_cast<unsigned>(surface));
  EndProcessWithoutExitHandlers(kNoCrash);
}
