// A minimal ORVO host built with Microsoft's conventions and without the
// Windows SDK: clang for i686-pc-windows-msvc, lld-link, and import
// libraries made with llvm-dlltool from the .def files of host-guide.md. It
// does what minimal_host.cpp does (a window, the five services the renderer
// calls, orvo_ogl.orvop loaded from beside the program, a few frames of one
// quad on a dark blue screen, one pixel of the window read back), with
// every Win32 and C runtime function it calls declared by hand and no C or
// C++ runtime of its own: its entry point is HostMain, not main. Built from
// the package's folder with the .def files and commands of host-guide.md,
// "Hosts built with Microsoft's compiler", "Without the Windows SDK".
// It exits with 0 when the quad is on the screen and OpenGL holds no error,
// and with 1 and a message at the first thing that fails.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <orvo/orvo.h>

// What <windows.h> would declare, as far as this host uses it. Every
// Win32 function is __stdcall; the .def files name each one decorated with
// the bytes of its arguments (LoadLibraryA@4).
extern "C" {
typedef void* HANDLE;
typedef HANDLE HWND;
typedef HANDLE HDC;
typedef HANDLE HMODULE;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBITMAP;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t COLORREF;
typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef LRESULT(__stdcall* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HMODULE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  int32_t pt[2];
};

constexpr UINT CS_OWNDC = 0x0020;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// kernel32.dll
HMODULE __stdcall GetModuleHandleA(const char* name);
HMODULE __stdcall LoadLibraryA(const char* file);
void* __stdcall GetProcAddress(HMODULE module, const char* name);
void __stdcall ExitProcess(UINT status);
// user32.dll
uint16_t __stdcall RegisterClassA(const WNDCLASSA* windowClass);
HWND __stdcall CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                               int x, int y, int width, int height, HWND parent, HANDLE menu,
                               HMODULE instance, void* parameter);
LRESULT __stdcall DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL __stdcall PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
LRESULT __stdcall DispatchMessageA(const MSG* message);
HDC __stdcall GetDC(HWND window);
int __stdcall ReleaseDC(HWND window, HDC dc);
// gdi32.dll
HDC __stdcall CreateCompatibleDC(HDC dc);
HBITMAP __stdcall CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ __stdcall SelectObject(HDC dc, HGDIOBJ object);
BOOL __stdcall BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                      int sourceY, DWORD operation);
COLORREF __stdcall GetPixel(HDC dc, int x, int y);
BOOL __stdcall DeleteObject(HGDIOBJ object);
BOOL __stdcall DeleteDC(HDC dc);
// opengl32.dll: only to ask whether the frames left an error behind.
UINT __stdcall glGetError();
// msvcrt.dll, the C runtime every Windows has; its functions are __cdecl.
int __cdecl printf(const char* format, ...);
int __cdecl _vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
size_t __cdecl strlen(const char* text);
int __cdecl fflush(void* stream);

// What the Microsoft toolchain's runtime defines and the compiler's output
// refers to: the marker of a program that uses floating point, and the
// target of a call of a pure virtual function, which a constructor of
// ORVO's descendants may leave in a table until its own is in place.
int _fltused = 0;
int __cdecl _purecall() {
  printf("minimal_host_msvc: pure virtual call\n");
  fflush(nullptr);
  ExitProcess(3);
  return 0;
}
}

namespace {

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
    _vsnprintf(text, sizeof text - 1, format, arguments);  // msvcrt's has no vsnprintf
    va_end(arguments);
    text[sizeof text - 1] = '\0';  // _vsnprintf leaves a cut text unterminated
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
  printf("minimal_host_msvc: %s\n", what);
  return 1;
}

bool Near(uint32_t seen, uint32_t expected) {
  int difference = static_cast<int>(seen & 0xFF) - static_cast<int>(expected & 0xFF);
  return difference >= -8 && difference <= 8;  // 16-bit screens round
}

// The window's own pixel, copied with GDI: OpenGL's front buffer is not
// where a swapped frame can be read back. A COLORREF is 0x00BBGGRR.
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
  return seen != CLR_INVALID && Near(seen, colour >> 16) && Near(seen >> 8, colour >> 8) &&
         Near(seen >> 16, colour);
}

int Run() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;  // OpenGL wants the device context to stay put
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MinimalOrvoHost";
  RegisterClassA(&windowClass);
  // A popup window: its client area is the whole kWidth x kHeight.
  HWND window =
      CreateWindowExA(0, "MinimalOrvoHost", "Minimal ORVO host", WS_POPUP | WS_VISIBLE, 0, 0,
                      kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);

  HMODULE plugin = LoadLibraryA("orvo_ogl.orvop");
  using Initialize = ORVO* (*)(ORVO*);
  auto initialize = reinterpret_cast<Initialize>(GetProcAddress(plugin, "Plugin_Initialize"));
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
  UINT error = glGetError();  // the renderer's context is current on this thread
  renderer->Core_Release();
  // The renderer keeps its OpenGL context after the last release, so the
  // plug-in stays loaded until the process ends.
  if (!quadShown) return Fail("the window does not show the quad");
  if (!clearShown) return Fail("the window does not show the cleared screen");
  if (error != 0) return Fail("OpenGL holds an error after the frames");
  printf("%d frames drawn, the quad shown\n", kFrames);
  return 0;
}

}  // namespace

// The entry point lld-link is given (/entry:HostMain). Without a C runtime
// nothing calls main or ends the process: this does.
extern "C" void __cdecl HostMain() {
  int status = Run();
  fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}
