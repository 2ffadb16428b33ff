// A host built the way an engine developer builds one from the package:
// with the package's include folder and the system's headers, nothing else
// of the tree. It loads the plug-in file named on its command line, draws
// one frame (a blue screen with a red quad over its left half), reads two
// pixels back and exits with 0 only when both are right.
//   header_only_host PLUGIN
#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif
#include <GL/gl.h>
#include <stdarg.h>
#include <stdio.h>

#include <orvo/orvo.h>

namespace {

// Drives a renderer plug-in through one frame and judges it by the pixels in the back buffer. main
// opens the window, loads the plug-in and hands its entry point a Host; the renderer that comes
// back is then set up, drawn with, read and released, in that order. The plug-in asks the Host for
// the window and its size, so the Host must outlive the renderer. No GL context is made here: the
// reads depend on the plug-in leaving its own current on this thread.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr uint32_t kClearBlue = 0x0000FF;       // Frame_Clear: opaque 0xRRGGBB
constexpr uint32_t kQuadRed = 0xFFFF0000;       // vertex colour: 0xAARRGGBB
constexpr uint8_t kBlue[3] = {0, 0, 255};
constexpr uint8_t kRed[3] = {255, 0, 0};

// Result() gives zero or null, and is also valid for void, so one template answers every return
// type. The arguments are taken only to be ignored.
template <typename Result, typename... Arguments>
Result Nothing(const Arguments&...) {
  return Result();
}

// Answers each operation in the ORVO_OPERATIONS list with an empty result, so a derived class
// overrides just those it needs. Variadic operations have their own macro because an ellipsis
// cannot be passed on as a named argument list.
class SilentEngine : public ORVO {
#define ANSWER_NOTHING(number, result, name, params, args) \
  result name params override { return Nothing<result> args; }
#define LOG_NOTHING(number, result, name) \
  result name(const char*, ...) override { return Nothing<result>(); }
  ORVO_OPERATIONS(ANSWER_NOTHING, LOG_NOTHING, ANSWER_NOTHING, ANSWER_NOTHING)
#undef ANSWER_NOTHING
#undef LOG_NOTHING
};

class Host final : public SilentEngine {
 public:
  explicit Host(OrvoWord window) : window_(window) {}

  OrvoWord Core_Log(const char* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    putchar('\n');
    return 0;
  }
  // Any other handle asked for is answered with 0.
  OrvoWord State_GetHandle(StateOp15 id) override { return id == STATE_WINDOW ? window_ : 0; }
  int32_t State_GetValue(StateOp16 id) override {
    return id == STATE_WIDTH ? kWidth : id == STATE_HEIGHT ? kHeight : 0;
  }
  void* Asset_Load(const char*, uint32_t*) override { return nullptr; }
  // Nothing to release, as Asset_Load hands out only null.
  OrvoWord Asset_Free(void*) override { return 0; }

 private:
  OrvoWord window_;
};

using Initialize = ORVO* (*)(ORVO*);

#if defined(_WIN32)
// WS_POPUP gives no border or title, so the drawing area is the full kWidth by kHeight. A failed
// creation comes back as 0, which main tests.
OrvoWord OpenWindow() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "HeaderOnlyHost";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("HeaderOnlyHost", "header-only host", WS_POPUP | WS_VISIBLE, 0, 0,
                              kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
  return reinterpret_cast<OrvoWord>(window);
}

Initialize LoadPlugin(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (!module) return nullptr;
  return reinterpret_cast<Initialize>(
      reinterpret_cast<void*>(GetProcAddress(module, "Plugin_Initialize")));
}
#else
// The display is left open on success, because closing the connection would destroy the window.
OrvoWord OpenWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight,
                                      0, 0, 0);
  // Selected before mapping: otherwise MapNotify might never be delivered and the loop below would
  // wait for ever.
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  return static_cast<OrvoWord>(window);
}

Initialize LoadPlugin(const char* path) {
  // RTLD_NOW resolves every symbol here, so a missing one fails the load and not a later call.
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  return reinterpret_cast<Initialize>(dlsym(module, "Plugin_Initialize"));
}
#endif

// Compares red, green and blue exactly and ignores alpha. GL counts y from the bottom edge, but
// both callers read at mid-height, where the direction does not matter.
bool PixelIs(const char* what, int x, int y, const uint8_t (&expected)[3]) {
  uint8_t pixel[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  bool same = pixel[0] == expected[0] && pixel[1] == expected[1] && pixel[2] == expected[2];
  printf("%s %s at (%d, %d): %u %u %u\n", same ? "PASS" : "FAIL", what, x, y, pixel[0], pixel[1],
         pixel[2]);
  return same;
}

}  // namespace

// Exits with 2 for a wrong command line and 1 for any failure after that.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: header_only_host PLUGIN\n");
    return 2;
  }
  OrvoWord window = OpenWindow();
  Initialize initialize = LoadPlugin(argv[1]);
  if (!window || !initialize) {
    fprintf(stderr, "FAIL: no window, or %s cannot be loaded\n", argv[1]);
    return 1;
  }
  Host host(window);
  ORVO* renderer = initialize(&host);
  // The order matters: each step runs only if the one before it succeeded.
  if (!renderer || !renderer->Core_Setup() || !renderer->Frame_Begin(0)) {
    fprintf(stderr, "FAIL: the renderer did not start a frame\n");
    return 1;
  }

  renderer->Frame_Clear(kClearBlue);
  Quad quad = {};
  quad.blend = MIX_ALPHA;
  // Corners run round the rectangle from (0, 0) to (160, 240), the left half of the 320 by 240
  // screen.
  const float corners[4][2] = {{0, 0}, {kWidth / 2, 0}, {kWidth / 2, kHeight}, {0, kHeight}};
  for (int i = 0; i < 4; ++i) quad.vertices[i] = {corners[i][0], corners[i][1], 0, kQuadRed, 0, 0};
  renderer->Draw_Quad(&quad);
  // Clipping off draws what is queued; the back buffer is read before the
  // swap leaves it undefined.
  renderer->View_SetClip(0, 0, 0, 0);
  glReadBuffer(GL_BACK);
  // A single & evaluates both sides, so the second pixel is reported even when the first is wrong.
  // The points are (80, 120) and (240, 120), each 80 pixels from the quad's edge at x = 160.
  bool right = PixelIs("the quad", kWidth / 4, kHeight / 2, kRed) &
               PixelIs("the cleared screen", kWidth * 3 / 4, kHeight / 2, kBlue);
  renderer->Frame_End();
  renderer->Core_Release();
  return right ? 0 : 1;
}
