// Every test image, damaged the way a replaced or corrupted asset may be,
// handed to Surface_Load of each plug-in file named on the command line:
// cut short at every length up to kEveryCutUpTo bytes and at kFurtherCuts
// lengths beyond, and kChangedVariants copies with a few bytes changed,
// mostly in the header, where the sizes and offsets are. The variants are
// the same on every run (a fixed seed).
//
// Each variant lies in a block of exactly its size whose last byte ends at a
// page that may not be read, so reading past its end stops the program. For
// each one: Surface_Load(block, size, false) returns; the block holds the
// same bytes afterwards; a surface it makes has a recorded image size of 1
// to 16384 a side and at most 2^26 pixels in all (image_limits.h), and is
// freed again. The whole images load as their outcome says, which shows the
// checks reach a working decoder. A crash prints the variant it met; a hang is stopped by
// the test's time limit.
//
// Usage: orvo_crafted_image_checks PLUGIN_FILE...
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "check_report.h"
#include "host_window.h"
#include "image_limits.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "windowed_host.h"
#include "test_images.h"

namespace {

using orvo_test::Bytes;
using orvo_test::Outcome;
using orvo_test::TestImage;

constexpr size_t kEveryCutUpTo = 512;
constexpr int kFurtherCuts = 64;
constexpr int kChangedVariants = 32;
constexpr int kMostChangedBytes = 4;
// Where a changed byte falls: this many of four in the first kHeaderBytes.
constexpr size_t kHeaderBytes = 64;
constexpr uint32_t kInHeaderOfFour = 3;
// Values that turn a size, count or offset into an edge: half of the
// changed bytes take one of these, the rest any other value.
constexpr uint8_t kEdgeValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
constexpr uint32_t kSeed = 20261221;

constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 64;

// A small fixed-sequence generator (xorshift32): the same variants on every
// run and with every compiler.
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }

 private:
  uint32_t state_;
};

struct Variant {
  std::string label;
  Bytes bytes;
};

// Every length from 1 to kEveryCutUpTo, then kFurtherCuts lengths spread
// evenly over the rest; never the whole file, never 0 (a size of 0 makes
// Surface_Load read the block as an asset name).
std::vector<size_t> CutLengths(size_t size) {
  std::vector<size_t> lengths;
  for (size_t length = 1; length < size && length <= kEveryCutUpTo; ++length) {
    lengths.push_back(length);
  }
  if (size > kEveryCutUpTo + 1) {
    const size_t span = size - kEveryCutUpTo;
    for (int cut = 1; cut <= kFurtherCuts; ++cut) {
      const size_t length = kEveryCutUpTo + span * cut / (kFurtherCuts + 1);
      if (length > lengths.back() && length < size) lengths.push_back(length);
    }
  }
  return lengths;
}

uint8_t ChangedValue(Sequence& sequence, uint8_t old) {
  uint8_t value = sequence.Below(2) == 0
                      ? kEdgeValues[sequence.Below(sizeof kEdgeValues)]
                      : static_cast<uint8_t>(sequence.Next() >> 24);
  return value == old ? static_cast<uint8_t>(old ^ 0x80) : value;
}

Variant WithBytesChanged(const Bytes& whole, Sequence& sequence) {
  Variant variant{"bytes changed at", whole};
  const int changes = 1 + static_cast<int>(sequence.Below(kMostChangedBytes));
  for (int change = 0; change < changes; ++change) {
    const size_t range =
        sequence.Below(4) < kInHeaderOfFour ? std::min(kHeaderBytes, whole.size()) : whole.size();
    const size_t at = sequence.Below(static_cast<uint32_t>(range));
    variant.bytes[at] = ChangedValue(sequence, variant.bytes[at]);
    variant.label += " " + std::to_string(at);
  }
  return variant;
}

std::vector<Variant> DamagedVariants(const TestImage& image, Sequence& sequence) {
  std::vector<Variant> variants;
  const Bytes& whole = image.bytes;
  for (size_t length : CutLengths(whole.size())) {
    variants.push_back({"cut to " + std::to_string(length) + " bytes",
                        Bytes(whole.begin(), whole.begin() + length)});
  }
  for (int i = 0; i < kChangedVariants && !whole.empty(); ++i) {
    variants.push_back(WithBytesChanged(whole, sequence));
  }
  return variants;
}

// Room for one variant at a time, placed so that its last byte is the last
// byte before a page without access.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t most) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    usable_ = (most + page - 1) / page * page;
    base_ = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, usable_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    if (base_ && !VirtualProtect(base_ + usable_, page, PAGE_NOACCESS, &previous)) {
      VirtualFree(base_, 0, MEM_RELEASE);
      base_ = nullptr;
    }
  }
  ~GuardedBlock() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  bool Usable() const { return base_ != nullptr; }

  // The copy of `bytes`, ending at the page without access.
  const uint8_t* Place(const Bytes& bytes) {
    uint8_t* start = base_ + usable_ - bytes.size();
    if (!bytes.empty()) memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t usable_ = 0;
};

// What is being loaded, for the crash report.
char currentVariant[512] = "(none)";

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  printf("CRASH at %s: exception 0x%08lX\n", currentVariant,
         static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  fflush(stdout);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Empty when a surface made from the image has an acceptable size, else
// what is wrong with it.
std::string SizeFault(int32_t width, int32_t height) {
  if (orvo_image::SizeIsWithinLimits(width, height)) return {};
  return "a surface of " + std::to_string(width) + " x " + std::to_string(height);
}

class DamagedImageLoader {
 public:
  explicit DamagedImageLoader(ORVO& renderer) : renderer_(renderer) {}

  // Empty when the variant loads harmlessly, else the fault.
  std::string Fault(GuardedBlock& block, const Bytes& bytes) {
    const uint8_t* placed = block.Place(bytes);
    const SurfaceId surface =
        renderer_.Surface_Load(placed, static_cast<uint32_t>(bytes.size()), false);
    std::string fault;
    if (memcmp(placed, bytes.data(), bytes.size()) != 0) fault = "the caller's bytes changed";
    if (surface != 0) {
      ++surfacesMade_;
      const std::string size = SizeFault(renderer_.Surface_GetWidth(surface, true),
                                         renderer_.Surface_GetHeight(surface, true));
      if (!size.empty()) fault += (fault.empty() ? "" : "; ") + size;
      renderer_.Surface_Free(surface);
    }
    return fault;
  }

  // Empty when the whole image loads as its outcome says.
  std::string OutcomeFault(GuardedBlock& block, const TestImage& image) {
    const uint8_t* placed = block.Place(image.bytes);
    const SurfaceId surface =
        renderer_.Surface_Load(placed, static_cast<uint32_t>(image.bytes.size()), false);
    const int32_t width = surface ? renderer_.Surface_GetWidth(surface, true) : 0;
    const int32_t height = surface ? renderer_.Surface_GetHeight(surface, true) : 0;
    if (surface) renderer_.Surface_Free(surface);
    const bool sizeIsExpected =
        width == image.expected.width && height == image.expected.height;
    switch (image.outcome) {
      case Outcome::kDecodes:
        if (surface && sizeIsExpected) return {};
        break;
      case Outcome::kRefused:
        if (!surface) return {};
        break;
      case Outcome::kEither:
        if (!surface || sizeIsExpected) return {};
        break;
    }
    return surface ? "loaded as " + std::to_string(width) + " x " + std::to_string(height)
                   : "refused";
  }

  int SurfacesMade() const { return surfacesMade_; }

 private:
  ORVO& renderer_;
  int surfacesMade_ = 0;
};

void SetCurrentVariant(const std::string& image, const std::string& variant) {
  snprintf(currentVariant, sizeof currentVariant, "%s, %s", image.c_str(), variant.c_str());
}

// Each image's own sequence, so that adding an image changes no other's
// variants.
uint32_t SeedFor(const std::string& name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return kSeed ^ hash;
}

void CheckImage(CheckReport& report, DamagedImageLoader& loader, const TestImage& image) {
  Sequence sequence(SeedFor(image.name));
  const std::vector<Variant> variants = DamagedVariants(image, sequence);
  GuardedBlock block(image.bytes.size());
  if (!block.Usable()) {
    report.Check(false, image.name, "no guarded block could be made");
    return;
  }

  SetCurrentVariant(image.name, "whole");
  const std::string outcome = loader.OutcomeFault(block, image);
  int faults = 0;
  std::string firstFault;
  for (const Variant& variant : variants) {
    SetCurrentVariant(image.name, variant.label);
    const std::string fault = loader.Fault(block, variant.bytes);
    if (!fault.empty() && faults++ == 0) firstFault = variant.label + ": " + fault;
  }
  std::string detail = outcome.empty() ? "" : "the whole image " + outcome;
  if (faults > 0) {
    detail += (detail.empty() ? "" : "; ") + std::to_string(faults) + " damaged variants with " +
              "faults, the first " + firstFault;
  }
  report.Check(detail.empty(),
               image.name + ": whole and " + std::to_string(variants.size()) + " damaged variants",
               detail);
}

void CheckEveryImage(CheckReport& report, const PluginLibrary& library) {
  std::unique_ptr<WindowedHost> windowed =
      OpenWindowedHost("crafted images", kWindowWidth, kWindowHeight);
  if (!report.Check(windowed != nullptr, "opens a window")) return;
  ORVO* renderer = library.Initialize(&windowed->host);
  if (!report.Check(renderer != nullptr, "makes a renderer")) return;
  if (report.Check(renderer->Core_Setup(), "sets up OpenGL")) {
    DamagedImageLoader loader(*renderer);
    for (const TestImage& image : orvo_test::AllTestImages()) {
      // An empty block cannot be passed: a size of 0 names an asset instead.
      if (!image.bytes.empty()) CheckImage(report, loader, image);
    }
    printf("%d surfaces made and freed\n", loader.SurfacesMade());
  }
  renderer->Core_Release();
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(ReportCrash);
  return CheckEachPluginFile(argc, argv, [](CheckReport& report, PluginLibrary& library) {
    SetCurrentVariant("(setting up)", "");
    CheckEveryImage(report, library);
  });
}
