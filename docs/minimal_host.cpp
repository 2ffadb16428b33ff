// A minimal ORVO host for Windows: a window, the five services the renderer
// calls, orvo_ogl.orvop loaded from beside the program, and a few frames of
// one quad on a dark blue screen. It needs only the installed headers:
//   i686-w64-mingw32-g++ -std=c++17 -I include minimal_host.cpp -o minimal_host.exe -static
//   cl /std:c++17 /I include minimal_host.cpp user32.lib
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <orvo/orvo.h>

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int kFrames = 60;

// The zero of any result type, void included, whatever the arguments.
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
  if (!window || !initialize) return 1;

  MinimalHost host(window);
  ORVO* renderer = initialize(&host);
  if (!renderer || !renderer->Core_Setup()) return 1;

  Quad quad = {};  // untextured (surface 0), alpha blending
  quad.blend = MIX_ALPHA;
  const float corners[4][2] = {{300, 200}, {500, 200}, {500, 400}, {300, 400}};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFFFFC020, 0, 0};
  }

  int drawn = 0;
  for (; drawn < kFrames; ++drawn) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (!renderer->Frame_Begin(0)) break;
    renderer->Frame_Clear(0x102040);  // 0xRRGGBB, opaque
    renderer->Draw_Quad(&quad);
    renderer->Frame_End();
  }
  renderer->Core_Release();
  // The renderer keeps its OpenGL context after the last release, so the
  // plug-in stays loaded until the process ends.
  printf("%d frames drawn\n", drawn);
  return drawn == kFrames ? 0 : 1;
}
