// A minimal ORVO host for Windows: a window, the five services the renderer
// calls, orvo_ogl.orvop loaded from beside the program, a few frames of one
// quad on a dark blue screen, and one pixel of the window read back to check
// them. It needs only the installed headers:
//   i686-w64-mingw32-g++ -std=c++17 -I include minimal_host.cpp -o minimal_host.exe -static -lgdi32
//   cl /std:c++17 /I include minimal_host.cpp user32.lib gdi32.lib
// It exits with 0 when the quad is on the screen, and with 1 and a message
// at the first thing that fails.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvo/orvo.h>

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int kFrames = 60;
constexpr uint32_t kQuadColour = 0xFFFFC020;  // vertex colours are 0xAARRGGBB
constexpr uint32_t kClearColour = 0x102040;   // Frame_Clear: below 2^24, opaque 0xRRGGBB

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

// The five services the renderer calls.
class MinimalHost final : public SilentEngine {
 public:
  explicit MinimalHost(HWND window) : window_(window) {}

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
    return id == STATE_WINDOW ? reinterpret_cast<OrvoWord>(window_) : 0;
  }
  int32_t State_GetValue(StateOp16 id) override {
    return id == STATE_WIDTH ? kWidth : id == STATE_HEIGHT ? kHeight : 0;
  }
  // This host has no assets: Surface_Load by name then gives 0.
  void* Asset_Load(const char*, uint32_t*) override { return nullptr; }
  OrvoWord Asset_Free(void*) override { return 0; }

 private:
  HWND window_;
};

int Fail(const char* what) {
  fprintf(stderr, "minimal_host: %s\n", what);
  return 1;
}

bool Near(int channel, uint32_t colour, int shift) {
  return abs(channel - static_cast<int>((colour >> shift) & 0xFF)) <= 8;  // 16-bit screens round
}

// The window's own pixel, copied with GDI: OpenGL's front buffer is not
// where a swapped frame can be read back.
bool WindowShows(HWND window, int x, int y, uint32_t colour) {
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP pixel = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ previous = SelectObject(memory, pixel);
  BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY);
  COLORREF seen = GetPixel(memory, 0, 0);
  SelectObject(memory, previous);
  DeleteObject(pixel);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return seen != CLR_INVALID && Near(GetRValue(seen), colour, 16) &&
         Near(GetGValue(seen), colour, 8) && Near(GetBValue(seen), colour, 0);
}

int main() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;  // OpenGL wants the device context to stay put
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MinimalOrvoHost";
  RegisterClassA(&windowClass);
  // A popup window: its client area is the whole kWidth x kHeight.
  HWND window = CreateWindowA("MinimalOrvoHost", "Minimal ORVO host", WS_POPUP | WS_VISIBLE, 0,
                              0, kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);

  HMODULE plugin = LoadLibraryA("orvo_ogl.orvop");
  using Initialize = ORVO* (*)(ORVO*);
  auto initialize = reinterpret_cast<Initialize>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "Plugin_Initialize")));
  if (!window) return Fail("no window");
  if (!initialize) return Fail("orvo_ogl.orvop or its Plugin_Initialize not found");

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
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (!renderer->Frame_Begin(0)) return Fail("Frame_Begin failed");
    renderer->Frame_Clear(kClearColour);
    renderer->Draw_Quad(&quad);
    renderer->Frame_End();
  }
  bool quadShown = WindowShows(window, 400, 300, kQuadColour);
  bool clearShown = WindowShows(window, 100, 100, kClearColour);
  renderer->Core_Release();
  // The renderer keeps its OpenGL context after the last release, so the
  // plug-in stays loaded until the process ends.
  if (!quadShown) return Fail("the window does not show the quad");
  if (!clearShown) return Fail("the window does not show the cleared screen");
  printf("%d frames drawn, the quad shown\n", kFrames);
  return 0;
}
