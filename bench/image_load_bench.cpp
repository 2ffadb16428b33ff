// What Surface_Load costs for one 1024 x 1024 picture in four formats, DXT5
// and DXT1 DDS, Radiance HDR and PNG, beside its parts: the adapter's
// decoding alone and one upload of the decoded pixels; natively also
// Debian's SOIL decoding the same files, and uploading them once.
//
//   image_load_bench [--plugin FILE] [--rounds N]
//
// The picture is one DXT holds exactly (two colours of gradients in every
// 4x4 block, which texel takes which by a hash), so that every format
// carries the same pixels; for PNG that is as hard as a photograph, every
// texel a new choice. Each figure is the median of the rounds, in ms.
#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosted_renderer.h"
#include "test_images.h"

extern "C" unsigned char* Adapter_load_image_from_memory(const unsigned char* buffer,
                                                         int buffer_length, int* width, int* height,
                                                         int* channels, int force_channels);
extern "C" void Adapter_free_image_data(unsigned char* img_data);

#if defined(ORVO_BENCH_SYSTEM_SOIL)
#include <SOIL/SOIL.h>
#endif

namespace {

using orvo_test::Bytes;
using orvo_test::Picture;

constexpr int kSide = 1024;
constexpr int kRgba = 4;

std::uint32_t Hash(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  return value ^ (value >> 16);
}

// Colours DXT's 5-6-5 bits hold exactly (bits repeated).
std::uint8_t Exact5(int value) {
  const int narrow = (value & 255) >> 3;
  return static_cast<std::uint8_t>(narrow << 3 | narrow >> 2);
}
std::uint8_t Exact6(int value) {
  const int narrow = (value & 255) >> 2;
  return static_cast<std::uint8_t>(narrow << 2 | narrow >> 4);
}

Picture BenchPicture() {
  Picture picture{kSide, kSide, Bytes(static_cast<size_t>(kSide) * kSide * kRgba)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int blockX = x / 4, blockY = y / 4;
      const bool second = Hash(static_cast<std::uint32_t>(y * kSide + x)) & 1;
      const int shade = second ? 96 : 0;
      std::uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * kSide + x) * kRgba];
      pixel[0] = Exact5(blockX + shade);
      pixel[1] = Exact6(blockY + shade);
      pixel[2] = Exact5(blockX + blockY + shade);
      pixel[3] = 255;
    }
  }
  return picture;
}

double MedianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  work();  // warm-up
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

using Decoder = unsigned char* (*)(const unsigned char*, int, int*, int*, int*, int);
using Freer = void (*)(unsigned char*);

double DecodeMs(int rounds, const Bytes& file, Decoder decode, Freer release) {
  return MedianMs(rounds, [&] {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        decode(file.data(), static_cast<int>(file.size()), &width, &height, &channels, kRgba);
    if (!pixels || width != kSide || height != kSide) {
      fprintf(stderr, "a bench file does not decode\n");
      exit(1);
    }
    release(pixels);
  });
}

// One upload of the decoded pixels into a texture of their size, as a
// surface's is made; glFinish so that a driver that copies later pays too.
double UploadMs(int rounds, const unsigned char* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const double ms = MedianMs(rounds, [&] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glFinish();
  });
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  return ms;
}

double SurfaceLoadMs(int rounds, ORVO& renderer, const Bytes& file) {
  return MedianMs(rounds, [&] {
    const SurfaceId surface =
        renderer.Surface_Load(file.data(), static_cast<std::uint32_t>(file.size()), false);
    if (!surface) {
      fprintf(stderr, "Surface_Load refused a bench file\n");
      exit(1);
    }
    glFinish();
    renderer.Surface_Free(surface);
  });
}

struct Options {
  std::string plugin;
  int rounds = 15;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--plugin") && i + 1 < argc) {
      options.plugin = argv[++i];
    } else if (!strcmp(argv[i], "--rounds") && i + 1 < argc) {
      options.rounds = std::max(1, atoi(argv[++i]));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
#if defined(ORVO_PLUGIN_PATH)
  options.plugin = ORVO_PLUGIN_PATH;
#endif
  if (!ReadOptions(argc, argv, options) || options.plugin.empty()) {
    fprintf(stderr, "usage: image_load_bench [--plugin FILE] [--rounds N]\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<HostedRenderer> hosted =
      HostedRenderer::Start("image load bench", options.plugin, ".", &error, 64, 64);
  if (!hosted) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ORVO& renderer = hosted->Renderer();

  const Picture picture = BenchPicture();
  const struct {
    const char* format;
    Bytes file;
  } kFiles[] = {
      {"DXT5 DDS", orvo_test::EncodeDxt(picture, orvo_test::DxtKind::kDxt5)},
      {"DXT1 DDS", orvo_test::EncodeDxt(picture, orvo_test::DxtKind::kDxt1)},
      {"HDR", orvo_test::EncodeHdr(picture)},
      {"PNG", orvo_test::EncodePng(picture)},
  };
  printf("1024 x 1024, median of %d rounds, ms\n", options.rounds);
  printf("%-9s %9s %12s %8s %8s %18s", "format", "bytes", "Surface_Load", "decode", "upload",
         "load/(dec+upload)");
#if defined(ORVO_BENCH_SYSTEM_SOIL)
  printf(" %12s %16s", "SOIL decode", "SOIL dec+upload");
#endif
  printf("\n");
  for (const auto& entry : kFiles) {
    const double load = SurfaceLoadMs(options.rounds, renderer, entry.file);
    const double decode = DecodeMs(options.rounds, entry.file, Adapter_load_image_from_memory,
                                   Adapter_free_image_data);
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = Adapter_load_image_from_memory(
        entry.file.data(), static_cast<int>(entry.file.size()), &width, &height, &channels, kRgba);
    const double upload = UploadMs(options.rounds, pixels);
    Adapter_free_image_data(pixels);
    printf("%-9s %9zu %12.2f %8.2f %8.2f %18.2f", entry.format, entry.file.size(), load, decode,
           upload, load / (decode + upload));
#if defined(ORVO_BENCH_SYSTEM_SOIL)
    const double soilDecode =
        DecodeMs(options.rounds, entry.file, SOIL_load_image_from_memory, SOIL_free_image_data);
    printf(" %12.2f %16.2f", soilDecode, soilDecode + upload);
#endif
    printf("\n");
    fflush(stdout);
  }
  hosted.reset();
  EndProcessWithoutExitHandlers(0);
}
