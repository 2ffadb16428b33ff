// What the renderer draws, checked on real pixels: a table of named
// scenarios, each driving a renderer on a real window through the engine
// interface and comparing the finished frame (or OpenGL's state) with what
// the interface promises.
//
// Portable C++ with no test framework: the native tests (tests/gl, Mesa
// under Xvfb) and the Windows programs run under Wine (tests/wine) run the
// very same table. CMake target: orvo_pixel_scenarios, in both
// configurations; it links OpenGL (opengl32 on Windows) and
// orvo_recording_host.
//
// How a runner uses it, for each entry of Scenarios():
//   1. Open a new HostWindow of kWindowWidth x kWindowHeight. A new window
//      for every scenario: Windows lets a window's pixel format be set only
//      once, and each scenario starts from a window nobody drew in.
//   2. RecordingHost host; host.window = window->Handle();
//      host.width = kWindowWidth; host.height = kWindowHeight;
//   3. ORVO* renderer = library->Initialize(&host): a fresh renderer object,
//      since the previous one was released down to 0. Load the plug-in once
//      and keep it loaded: the renderer never gives back its contexts.
//   4. std::vector<std::string> failures = RunScenario(scenario, *renderer, host);
//      Empty means the scenario passed; each message says what differed.
//      RunScenario makes the Core_Setup itself (a failing one is a failure
//      message) and, at the end, takes the renderer's OpenGL context off the
//      thread, because the renderer never does and its window is about to go.
//   5. renderer->Core_Release() once for each Initialize, so that the next
//      Initialize makes a new object; then close the window.
// Everything runs on one thread, the one that calls RunScenario. A frame's
// picture is read back from the back buffer just before Frame_End swaps it
// (see ScenarioContext::EndFrame), so it does not depend on the window
// being visible; that the swap then shows it is for a runner to check on
// its own platform.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <orvo/orvo.h>

#include "recording_host.h"

namespace pixel_scenarios {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// A pixel as read back; the window may have no alpha, so none is compared.
struct Rgb {
  int red, green, blue;
};

// A pixel the picture must show, and what it is of, for the message.
struct PixelProbe {
  int x, y;
  Rgb expected;
  const char* what;
};

// What a scenario works with: the renderer after a successful Core_Setup,
// its host, the picture of the last frame and the failures found so far.
class ScenarioContext {
 public:
  ScenarioContext(ORVO& renderer, RecordingHost& host);

  ORVO& renderer;
  RecordingHost& host;

  // Finishes the frame: draws what is queued through View_SetClip(0, 0, 0,
  // 0), which only switches clipping off, keeps a copy of the picture, then
  // calls Frame_End.
  void EndFrame();

  // A pixel of that picture, counted from the window's top-left corner with
  // y running down, as the frame's projection counts.
  Rgb PixelAt(int x, int y) const;

  // Records a failure unless the pixel is `expected`, within what the
  // frame buffer's bits per channel can hold.
  void ExpectPixel(int x, int y, Rgb expected, const std::string& what);
  void ExpectPixels(std::initializer_list<PixelProbe> probes);
  // The same for every pixel of the picture; one failure names the first
  // that differs and how many do.
  void ExpectEveryPixel(Rgb expected, const std::string& what);
  // Records `what` as a failure unless `passed`.
  void Expect(bool passed, const std::string& what);

  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  bool Near(int seen, int expected) const;

  std::vector<unsigned char> picture_;  // RGBA rows, bottom row first, as OpenGL reads them
  int tolerance_;                       // per channel
  std::vector<std::string> failures_;
};

struct Scenario {
  const char* name;  // letters, digits and underscores: usable as a test name
  void (*run)(ScenarioContext& context);
};

const std::vector<Scenario>& Scenarios();

// Sets the renderer up on host.window, runs the scenario and gives back its
// failures (see the top of this file).
std::vector<std::string> RunScenario(const Scenario& scenario, ORVO& renderer, RecordingHost& host);

// Takes the current OpenGL context off the calling thread. The renderer
// never does, and a context left current on a window that goes away makes
// later OpenGL calls fail; RunScenario calls it at its end.
void ReleaseCurrentContext();

}  // namespace pixel_scenarios
