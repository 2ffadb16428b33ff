// The ORVO OpenGL demo: a host engine (ReferenceHost) that loads the
// plug-in file, and an animated scene that uses every drawing feature of the
// renderer. At the end it prints the frame and primitive rates and writes a
// screenshot of the last frame.
#include <stdio.h>

#include <chrono>
#include <string>

#include "demo_images.h"
#include "demo_options.h"
#include "demo_scene.h"
#include "hosted_renderer.h"
#include "scene_layout.h"
#include "screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr CanvasId kWindow = 0;  // Frame_Begin with no canvas draws for the window

int Fail(const std::string& reason) {
  fprintf(stderr, "orvo_demo: %s\n", reason.c_str());
  return 1;
}

// What the program does, giving its exit status.
int RunDemo(int argc, char** argv) {
  DemoOptions options;
  std::string error;
  if (!ParseDemoOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "orvo_demo: %s\n%s", error.c_str(), kDemoUsage);
    return 2;
  }
  if (options.help) {
    fputs(kDemoUsage, stdout);
    return 0;
  }
  if (options.version) {
    fputs(kDemoVersion, stdout);
    return 0;
  }

  if (!WriteDemoAssets(options.assetFolder, &error)) return Fail(error);
  std::unique_ptr<HostedRenderer> hosted =
      HostedRenderer::Start("ORVO OpenGL demo", options.pluginPath, options.assetFolder, &error);
  if (!hosted) {
    return Fail(options.pluginSearch.empty() ? error : options.pluginSearch + " (" + error + ")");
  }
  ORVO& renderer = hosted->Renderer();

  DemoScene scene(options.sprites);
  if (!scene.Load(renderer, &error)) return Fail(error);

  Picture lastFrame;
  long long primitives = 0;
  Clock::duration readingBack{};
  Clock::time_point start = Clock::now();
  int frame = 0;
  for (; frame < options.frames && hosted->Window().PumpEvents(); ++frame) {
    renderer.Frame_Begin(kWindow);
    primitives += scene.Draw(renderer, frame);
    if (frame == options.frames - 1) {
      Clock::time_point reading = Clock::now();
      lastFrame =
          ReadFrameBeforeSwap(renderer, kScreenWidth, kScreenHeight);
      readingBack = Clock::now() - reading;
    }
    renderer.Frame_End();
  }
  // The screenshot's read-back is not drawing: it is left out of the rates.
  double seconds = std::chrono::duration<double>(Clock::now() - start - readingBack).count();
  scene.Free(renderer);

  printf("%d frames in %.2f s: %.1f frames per second, %.0f primitives per second\n", frame,
         seconds, frame / seconds, primitives / seconds);
  if (lastFrame.rgba.empty()) return Fail("the window was closed before the last frame");
  if (!WritePngFile(options.screenshotPath, lastFrame)) {
    return Fail("cannot write the screenshot " + options.screenshotPath);
  }
  printf("screenshot of frame %d: %s\n", frame - 1, options.screenshotPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { EndProcessWithoutExitHandlers(RunDemo(argc, argv)); }
