// What an X window shows, read through a connection of the test's own, for
// the tests that check what a swap puts on the window (the OnTheWindow
// cases). Native only; no OpenGL.
//
// Some drivers show a swapped frame a few milliseconds after the swap
// returns (zink presents from a thread of its own, and neither glFinish nor
// glXWaitGL waits for it), so a check of what the window shows polls for
// the pixel it expects, within a bound far above any driver's delay.
#pragma once

#include <stdint.h>

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace window_pixels {

// Given when the pixel cannot be read.
constexpr uint32_t kUnreadable = 0xFFFFFFFFu;

// How long a swapped frame may take to show before the check gives up. The
// poll returns as soon as the pixel shows, so a large bound costs nothing
// when the frame is there. Measured figures are far below it but vary by
// three orders: a frame that only clears shows in 3 to 7 ms, while zink
// shows a lone first frame that draws a textured quad 0.3 to 0.85 s after
// the swap on a quiet machine and 1.8 to 2.7 s on a busy one (lavapipe
// compiles and runs the frame's pipeline on its own threads, which share the
// cores with every other test the command runs at once). A bound a few times
// the worst busy figure would still fail on a busier machine, so it is set
// by what a hang costs instead: 30 s, ten times the worst busy figure and
// well inside the test's own time-out of 120 s.
constexpr std::chrono::milliseconds kPresentBound{30000};
constexpr std::chrono::milliseconds kPollInterval{1};

// The pixel at (x, y) of the window, as 0xRRGGBB whatever the window's
// depth.
inline uint32_t Read(Window window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return kUnreadable;
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  uint32_t rgb = kUnreadable;
  if (image) {
    unsigned long pixel = XGetPixel(image, 0, 0);
    auto channel = [pixel](unsigned long mask) {
      unsigned long value = pixel & mask;
      while (mask && !(mask & 1)) {
        mask >>= 1;
        value >>= 1;
      }
      return mask ? static_cast<uint32_t>(value * 255 / mask) : 0u;
    };
    rgb = channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
          channel(image->blue_mask);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}

// The pixel at (x, y) once it is `expected`, or what it still is when
// kPresentBound has passed.
inline uint32_t AwaitShown(Window window, int x, int y, uint32_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + kPresentBound;
  uint32_t seen = Read(window, x, y);
  while (seen != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    seen = Read(window, x, y);
  }
  return seen;
}

}  // namespace window_pixels
