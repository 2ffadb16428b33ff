// Compares two PNG pictures pixel by pixel, colour only (a window may have
// no alpha):
//   capture_picture_check A.png B.png [--leave-out X Y WIDTH HEIGHT] [--at-most N]
// --leave-out: a box left out of the comparison; there the demo draws what
// it copies into its canvas with OpenGL of its own, behind the renderer,
// which no capture of the renderer's calls can hold.
// --at-most: pictures with up to N differing pixels count as alike.
// Exit 0 when the pictures are alike, 1 when they differ (with the count
// and the first pixel that differs), 2 for a wrong command line or a
// picture that cannot be read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

int main(int argc, char** argv) {
  int box[4] = {0, 0, 0, 0};
  long atMost = 0;
  bool understood = argc >= 3;
  for (int i = 3; understood && i < argc; ++i) {
    if (strcmp(argv[i], "--leave-out") == 0 && i + 4 < argc) {
      for (int side = 0; side < 4; ++side) box[side] = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--at-most") == 0 && i + 1 < argc) {
      atMost = atol(argv[++i]);
    } else {
      understood = false;
    }
  }
  if (!understood) {
    fputs("usage: capture_picture_check A.png B.png [--leave-out X Y WIDTH HEIGHT] [--at-most N]\n",
          stderr);
    return 2;
  }
  int width[2], height[2], channels;
  unsigned char* pixels[2];
  for (int i = 0; i < 2; ++i) {
    pixels[i] = stbi_load(argv[1 + i], &width[i], &height[i], &channels, 3);
    if (!pixels[i]) {
      fprintf(stderr, "capture_picture_check: cannot read %s\n", argv[1 + i]);
      return 2;
    }
  }
  if (width[0] != width[1] || height[0] != height[1]) {
    fprintf(stderr, "the pictures differ in size: %dx%d and %dx%d\n", width[0], height[0],
            width[1], height[1]);
    return 1;
  }
  long differing = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < height[0]; ++y) {
    for (int x = 0; x < width[0]; ++x) {
      bool leftOut = x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3];
      const unsigned char* a = pixels[0] + (static_cast<size_t>(y) * width[0] + x) * 3;
      const unsigned char* b = pixels[1] + (static_cast<size_t>(y) * width[0] + x) * 3;
      if (leftOut || (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])) continue;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing) {
    fprintf(differing > atMost ? stderr : stdout,
            "%ld pixels differ between %s and %s, the first at (%d, %d)\n", differing, argv[1],
            argv[2], firstX, firstY);
    if (differing > atMost) return 1;
  }
  printf("%s and %s are alike\n", argv[1], argv[2]);
  return 0;
}
