// A host that crashes the plug-in file it is given: it starts the renderer
// as every host does and loads the planted image (planted_fault.cpp) with
// Surface_Load. Only the copy of the release file with the planted fault
// crashes on it; any other file refuses the image, and the host then says
// so and exits with 3. With --elsewhere it first takes the address range
// the file prefers to be loaded at, so that the system loads it at another
// address, as Windows' address space layout randomisation does.
//
// Usage: orvo_planted_crash_host [--elsewhere] PLUGIN_FILE
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "hosted_renderer.h"

namespace {

constexpr char kPlantedMark[] = "ORVO PLANTED FAULT";
// Where the planted fault reads: the first page, which is never mapped.
constexpr uint32_t kFaultAddress = 0x10;
constexpr int kNoCrash = 3;
constexpr int kUsage = 2;

// Offsets of a PE file's header and of the optional header's fields.
constexpr std::streamoff kPeHeaderPointer = 0x3C;
constexpr std::streamoff kOptionalHeader = 24;
constexpr std::streamoff kImageBase = 28;
constexpr std::streamoff kSizeOfImage = 56;

uint32_t ReadWord(std::ifstream& file, std::streamoff where) {
  uint32_t value = 0;
  file.seekg(where);
  file.read(reinterpret_cast<char*>(&value), sizeof value);
  return file ? value : 0;
}

// Reserves the range the file's header prefers, so that it cannot be
// loaded there. False when the header cannot be read or the range taken.
bool TakePreferredRange(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::streamoff header = ReadWord(file, kPeHeaderPointer);
  const uint32_t base = ReadWord(file, header + kOptionalHeader + kImageBase);
  const uint32_t size = ReadWord(file, header + kOptionalHeader + kSizeOfImage);
  if (!base || !size) return false;
  void* taken = VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(base)), size,
                             MEM_RESERVE, PAGE_NOACCESS);
  printf("planted_crash_host: took %08x-%08x, the file's preferred range\n",
         static_cast<unsigned>(base), static_cast<unsigned>(base + size));
  return taken != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool elsewhere = argc == 3 && strcmp(argv[1], "--elsewhere") == 0;
  if (argc != 2 && !elsewhere) {
    fprintf(stderr, "usage: %s [--elsewhere] PLUGIN_FILE\n", argv[0]);
    return kUsage;
  }
  const char* plugin = argv[argc - 1];
  if (elsewhere && !TakePreferredRange(plugin)) {
    fprintf(stderr, "planted_crash_host: cannot take the preferred range of %s\n", plugin);
    return kUsage;
  }
  std::string error;
  std::unique_ptr<HostedRenderer> hosted = HostedRenderer::Start("planted crash", plugin, ".",
                                                                 &error, 64, 64);
  if (!hosted) {
    fprintf(stderr, "planted_crash_host: %s\n", error.c_str());
    return kUsage;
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
