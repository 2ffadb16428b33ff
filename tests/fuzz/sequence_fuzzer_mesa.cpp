// libFuzzer entry: any bytes, as a sequence of calls (call_sequence.h), on
// a new renderer of the plug-in's own sources over the GLX layer and Mesa,
// drawing into one X window on $DISPLAY. After every call OpenGL must have
// recorded no error. Each run ends with what the renderer keeps at its last
// release given back and its OpenGL context destroyed, which the plug-in
// never does, so that the runs do not pile up contexts.
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "call_sequence.h"
#include "frame/plugin_entry.h"
#include "host_window.h"
#include "release_leftovers.h"
#include "renderer/orvo_ogl.h"

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

std::unique_ptr<HostWindow>& FuzzedWindow() {
  static std::unique_ptr<HostWindow> window;
  return window;
}

void CheckNoOpenGlError() {
  if (!glXGetCurrentContext()) return;
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  fprintf(stderr, "sequence fuzzer: OpenGL error 0x%X after a call\n", error);
  abort();
}

void DestroyCurrentContext() {
  GLXContext context = glXGetCurrentContext();
  Display* display = glXGetCurrentDisplay();
  if (!context || !display) return;
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
}

}  // namespace

extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" ORVO_UBSAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzedWindow() = HostWindow::Open("sequence fuzzer", kWindowWidth, kWindowHeight);
  if (!FuzzedWindow()) {
    fprintf(stderr, "sequence fuzzer: no X display to open a window on (DISPLAY)\n");
    exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordingHost host;
  host.window = FuzzedWindow()->Handle();
  host.width = kWindowWidth;
  host.height = kWindowHeight;
  ORVO* renderer = Plugin_Initialize(&host);
  call_sequence::Interpreter(renderer, host, [](call_sequence::Opcode) { CheckNoOpenGlError(); })
      .Run(data, size);

  GiveBackWhatReleaseKeeps(instance);
  renderer->Core_Release();
  DestroyCurrentContext();
  FuzzedWindow()->PumpEvents();
  return 0;
}
