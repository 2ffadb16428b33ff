// The largest image the decoder hands back: a side of 1 to kMaxImageSide
// pixels and at most kMaxImagePixels in all, 256 MiB of RGBA. Anything
// larger is refused from its header, before a byte of it is decoded.
// The adapter, its tests, its fuzzers and the checks of the Windows files
// all take the limits from here.
#pragma once

namespace orvo_image {

constexpr int kMaxImageSide = 16384;
constexpr int kMaxImagePixelsLog2 = 26;
constexpr long long kMaxImagePixels = 1LL << kMaxImagePixelsLog2;

constexpr bool SizeIsWithinLimits(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace orvo_image
