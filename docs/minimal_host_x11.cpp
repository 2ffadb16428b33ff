// A minimal ORVO host for Linux: an X11 window, the five services the
// renderer calls, the native plug-in loaded with dlopen, a few frames of one
// quad on a dark blue screen, and one pixel of the window read back to check
// them. It needs only the installed headers and Xlib:
//   g++ -std=c++17 -I include docs/minimal_host_x11.cpp -o minimal_host -ldl -lX11
//   ./minimal_host [PLUGIN]      (default: orvo_ogl.so beside the program)
// It exits with 0 when the quad is on the screen, and with 1 and a message
// at the first thing that fails.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <orvo/orvo.h>

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int kFrames = 60;
constexpr uint32_t kQuadColour = 0xFFFFC020;  // vertex colours are 0xAARRGGBB
constexpr uint32_t kClearColour = 0x102040;   // Frame_Clear: below 2^24, opaque 0xRRGGBB
// How long the window may take to show the last frame: the swap goes to the
// X server on the plug-in's own connection, not on ours.
constexpr int kReadBackTries = 100;
constexpr int kReadBackPauseMicroseconds = 10000;

// The zero of any result type, void and pointers included, whatever the
// arguments: `return result();` does not compile when result is `void*`.
template <typename Result, typename... Arguments>
Result Nothing(const Arguments&...) {
  return Result();
}

// Every operation answered with nothing: where an engine does its own work.
class SilentEngine : public ORVO {
#define ANSWER_NOTHING(number, result, name, params, args) \
  result name params override { return Nothing<result> args; }
#define LOG_NOTHING(number, result, name) \
  result name(const char*, ...) override { return Nothing<result>(); }
  ORVO_OPERATIONS(ANSWER_NOTHING, LOG_NOTHING, ANSWER_NOTHING, ANSWER_NOTHING)
#undef ANSWER_NOTHING
#undef LOG_NOTHING
};

// The five services the renderer calls. Natively the window is an X11
// window id on the display DISPLAY names, which the plug-in opens itself.
class MinimalHost final : public SilentEngine {
 public:
  explicit MinimalHost(Window window) : window_(window) {}

  OrvoWord Core_Log(const char* format, ...) override {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    size_t length = strlen(text);
    printf("%s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
    return 0;
  }
  OrvoWord State_GetHandle(StateOp15 id) override {
    return id == STATE_WINDOW ? static_cast<OrvoWord>(window_) : 0;
  }
  int32_t State_GetValue(StateOp16 id) override {
    return id == STATE_WIDTH ? kWidth : id == STATE_HEIGHT ? kHeight : 0;
  }
  // This host has no assets: Surface_Load by name then gives 0.
  void* Asset_Load(const char*, uint32_t*) override { return nullptr; }
  OrvoWord Asset_Free(void*) override { return 0; }

 private:
  Window window_;
};

int Fail(const char* what) {
  fprintf(stderr, "minimal_host: %s\n", what);
  return 1;
}

// orvo_ogl.so in the folder of this program.
std::string PluginBesideProgram() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "orvo_ogl.so";
  path[length] = '\0';
  std::string folder(path);
  return folder.substr(0, folder.rfind('/') + 1) + "orvo_ogl.so";
}

// A window of the default visual, mapped, and known to the server before the
// plug-in looks for it on its own connection.
Window OpenWindow(Display* display) {
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth,
                                      kHeight, 0, 0, 0);
  XStoreName(display, window, "Minimal ORVO host");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.window == window) break;
  }
  XSync(display, False);
  return window;
}

// One channel of a pixel value, scaled to 0..255, by the visual's mask.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return static_cast<unsigned>(((pixel >> shift) & mask) * 255 / mask);
}

bool Near(unsigned channel, uint32_t colour, int shift) {
  int expected = static_cast<int>((colour >> shift) & 0xFF);
  return abs(static_cast<int>(channel) - expected) <= 8;  // a 16-bit screen rounds
}

// The window's own pixel, as the X server shows it: OpenGL's front buffer
// is not where a swapped frame can be read back.
bool WindowShows(Display* display, Window window, int x, int y, uint32_t colour) {
  for (int attempt = 0; attempt < kReadBackTries; ++attempt) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      unsigned long pixel = XGetPixel(image, 0, 0);
      bool same = Near(Channel(pixel, image->red_mask), colour, 16) &&
                  Near(Channel(pixel, image->green_mask), colour, 8) &&
                  Near(Channel(pixel, image->blue_mask), colour, 0);
      XDestroyImage(image);
      if (same) return true;
    }
    usleep(kReadBackPauseMicroseconds);
  }
  return false;
}

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : PluginBesideProgram();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Fail("no X display: set DISPLAY");
  Window window = OpenWindow(display);

  void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin) return Fail(dlerror());
  using Initialize = ORVO* (*)(ORVO*);
  auto initialize = reinterpret_cast<Initialize>(dlsym(plugin, "Plugin_Initialize"));
  if (!initialize) return Fail("the plug-in has no Plugin_Initialize");

  MinimalHost host(window);
  ORVO* renderer = initialize(&host);
  if (!renderer) return Fail("Plugin_Initialize gave no renderer");
  if (!renderer->Core_Setup()) return Fail("Core_Setup failed");

  Quad quad = {};  // untextured (surface 0), alpha blending
  quad.blend = MIX_ALPHA;
  const float corners[4][2] = {{300, 200}, {500, 200}, {500, 400}, {300, 400}};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, kQuadColour, 0, 0};
  }

  for (int frame = 0; frame < kFrames; ++frame) {
    if (!renderer->Frame_Begin(0)) return Fail("Frame_Begin failed");
    renderer->Frame_Clear(kClearColour);
    renderer->Draw_Quad(&quad);
    renderer->Frame_End();
  }
  bool quadShown = WindowShows(display, window, 400, 300, kQuadColour);
  bool clearShown = WindowShows(display, window, 100, 100, kClearColour);
  renderer->Core_Release();
  // The renderer keeps its OpenGL context on the window after the last
  // release: the plug-in stays loaded and the window open until the end.
  if (!quadShown) return Fail("the window does not show the quad");
  if (!clearShown) return Fail("the window does not show the cleared screen");
  printf("%d frames drawn, the quad shown\n", kFrames);
  return 0;
}
