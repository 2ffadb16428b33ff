/*
 * Reads the renderer's back buffer into RGBA pictures, writes them as PNG and marks where two
 * differ. The frame still being drawn needs its queued run flushed before the read, or that run
 * would be absent from the picture.
 */
#include "replay_pictures.h"

#include <algorithm>

#include "plain_gl.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

ReplayPicture ReadBackBuffer(int width, int height) {
  return ReplayPicture{width, height, ReadBackBufferTopFirst(width, height)};
}

ReplayPicture ReadFrameBeforeSwap(ORVO& renderer, int width, int height) {
  renderer.View_SetClip(0, 0, 0, 0);
  return ReadBackBuffer(width, height);
}

bool WritePng(const std::string& path, const ReplayPicture& picture) {
  // The window may have no alpha: the picture is what it shows.
  std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
  for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
    std::copy_n(&picture.rgba[pixel * 4], 3, &rgb[pixel * 3]);
  }
  return stbi_write_png(path.c_str(), picture.width, picture.height, 3, rgb.data(),
                        picture.width * 3) != 0;
}

ReplayPicture Difference(const ReplayPicture& a, const ReplayPicture& b, long* differing) {
  ReplayPicture difference{a.width, a.height, std::vector<uint8_t>(a.rgba.size())};
  *differing = 0;
  for (size_t at = 0; at + 3 < a.rgba.size() && at + 3 < b.rgba.size(); at += 4) {
    uint8_t* out = &difference.rgba[at];
    // Three bytes are compared, so pixels that differ in alpha alone count as equal.
    if (std::equal(&a.rgba[at], &a.rgba[at] + 3, &b.rgba[at])) {
      // Dividing the sum by 12 gives a quarter of the mean: white, 765 / 12, becomes 63, so
      // magenta stands out even over bright areas.
      uint8_t grey = static_cast<uint8_t>((a.rgba[at] + a.rgba[at + 1] + a.rgba[at + 2]) / 12);
      out[0] = out[1] = out[2] = grey;
    } else {
      ++*differing;
      out[0] = 255;
      out[1] = 0;
      out[2] = 255;
    }
    out[3] = 255;
  }
  return difference;
}
