// Our DXT decoder beside an independent one, libsquish's DecompressImage,
// on random blocks of each kind: every bit pattern of the colour modes,
// indices and alphas turns up. The two widen 5- and 6-bit colours
// differently (libsquish by repeating the bits, ours as SOIL does, which
// is the nearer to value * 255 / 31 on some values), so colour channels
// may differ by one step, never more; alpha is the same.
#include <squish.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "soil_api.h"
#include "test_images.h"

namespace {

using orvo_test::Bytes;
using orvo_test::DxtKind;

constexpr int kWidth = 256, kHeight = 64;  // 1024 blocks

struct Kind {
  const char* label;
  DxtKind kind;
  int squishFlag;
  int blockBytes;
};

constexpr Kind kKinds[] = {
    {"DXT1", DxtKind::kDxt1, squish::kDxt1, 8},
    {"DXT3", DxtKind::kDxt3, squish::kDxt3, 16},
    {"DXT5", DxtKind::kDxt5, squish::kDxt5, 16},
};

TEST(DxtBlocks, DecodeAsLibsquishDoesWithinAStepOfColour) {
  std::mt19937 random(20261221);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    Bytes blocks(static_cast<size_t>(kWidth / 4) * (kHeight / 4) * kind.blockBytes);
    for (std::uint8_t& byte : blocks) byte = static_cast<std::uint8_t>(random());
    const Bytes file = orvo_test::EncodeDxtBlocks(kWidth, kHeight, kind.kind, blocks);

    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> ours(
        SOIL_load_image_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                    &channels, SOIL_LOAD_RGBA),
        SOIL_free_image_data);
    ASSERT_NE(ours, nullptr) << SOIL_last_result();
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    Bytes theirs(static_cast<size_t>(kWidth) * kHeight * 4);
    squish::DecompressImage(theirs.data(), kWidth, kHeight, blocks.data(), kind.squishFlag);

    int largestColourStep = 0, alphaDifferences = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
      const int step = std::abs(ours.get()[i] - theirs[i]);
      if (i % 4 == 3) {
        alphaDifferences += step != 0;
      } else {
        largestColourStep = std::max(largestColourStep, step);
      }
    }
    EXPECT_LE(largestColourStep, 1);
    EXPECT_EQ(alphaDifferences, 0);
  }
}

}  // namespace
