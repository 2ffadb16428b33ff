// The Win32 and C runtime functions this host calls, declared by hand: the
// host is built without any Windows SDK, against import libraries made from
// the .def files of docs/host-guide.md.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(_MSC_VER) || !defined(_M_IX86)
#error "this host is built for the 32-bit Microsoft C++ ABI"
#endif

// Every handle type is the same void*, so the compiler accepts an HWND where an HDC belongs;
// argument order needs care at each call.
typedef void* HANDLE;
typedef HANDLE HWND;
typedef HANDLE HDC;
typedef HANDLE HMODULE;
typedef HANDLE HGDIOBJ;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t COLORREF;
typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
// Windows calls this pointer and expects the callee to pop its 16 bytes of arguments, so a window
// procedure must be __stdcall.
typedef LRESULT(__stdcall* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// RegisterClassA reads this by offset: ten 4-byte fields, 40 bytes, in exactly this order.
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

// MSG, with room to spare: only PeekMessageA and DispatchMessageA read it.
struct MSG {
  // 32 bytes, where the 32-bit system structure takes 28, so PeekMessageA cannot write past the
  // end.
  uint32_t words[8];
};

// Only the leading fields of the system's longer record: read it through the pointer given, and do
// not copy it or rely on its sizeof.
struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;
};
typedef long(__stdcall* TOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS*);

constexpr UINT CS_OWNDC = 0x0020;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD SRCCOPY = 0x00CC0020u;
// GetPixel returns this on failure; no real colour equals it, since a COLORREF's top byte is zero.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

extern "C" {
// A __stdcall import is linked by a name that carries its argument bytes, as in _ExitProcess@4, so
// a parameter added or dropped here breaks the link.
__declspec(dllimport) void __stdcall ExitProcess(UINT code);
__declspec(dllimport) char* __stdcall GetCommandLineA();
__declspec(dllimport) HMODULE __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
// Wraps to zero after about 49.7 days; subtracting two readings as unsigned values still gives the
// right interval across one wrap.
__declspec(dllimport) DWORD __stdcall GetTickCount();
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) TOP_LEVEL_EXCEPTION_FILTER __stdcall SetUnhandledExceptionFilter(
    TOP_LEVEL_EXCEPTION_FILTER filter);
__declspec(dllimport) void __stdcall Sleep(DWORD milliseconds);

__declspec(dllimport) HWND __stdcall CreateWindowExA(DWORD exStyle, const char* className,
                                                     const char* title, DWORD style, int x, int y,
                                                     int width, int height, HWND parent,
                                                     HANDLE menu, HMODULE instance, void* param);
__declspec(dllimport) LRESULT __stdcall DefWindowProcA(HWND, UINT, WPARAM, LPARAM);
__declspec(dllimport) BOOL __stdcall DestroyWindow(HWND window);
__declspec(dllimport) LRESULT __stdcall DispatchMessageA(const MSG* message);
__declspec(dllimport) HDC __stdcall GetDC(HWND window);
__declspec(dllimport) BOOL __stdcall PeekMessageA(MSG* message, HWND window, UINT first,
                                                  UINT last, UINT remove);
__declspec(dllimport) uint16_t __stdcall RegisterClassA(const WNDCLASSA* windowClass);
__declspec(dllimport) int __stdcall ReleaseDC(HWND window, HDC dc);

__declspec(dllimport) BOOL __stdcall BitBlt(HDC target, int x, int y, int width, int height,
                                            HDC source, int sourceX, int sourceY, DWORD rop);
// Pass a window's DC: a fresh memory DC holds a monochrome bitmap, and a bitmap made compatible
// with it is monochrome too.
__declspec(dllimport) HGDIOBJ __stdcall CreateCompatibleBitmap(HDC dc, int width, int height);
__declspec(dllimport) HDC __stdcall CreateCompatibleDC(HDC dc);
__declspec(dllimport) BOOL __stdcall DeleteDC(HDC dc);
__declspec(dllimport) BOOL __stdcall DeleteObject(HGDIOBJ object);
__declspec(dllimport) COLORREF __stdcall GetPixel(HDC dc, int x, int y);
// Returns the object replaced, which must be selected back before the new one is deleted.
__declspec(dllimport) HGDIOBJ __stdcall SelectObject(HDC dc, HGDIOBJ object);

// Writes no terminator when the text fills the buffer: with size 4, "abcd" returns 4 unterminated,
// and longer text returns a negative value.
__declspec(dllimport) int __cdecl _vsnprintf(char* buffer, size_t size, const char* format,
                                             __builtin_va_list arguments);
// A null stream flushes every open output stream, so no FILE type is needed.
__declspec(dllimport) int __cdecl fflush(void* stream);
__declspec(dllimport) int __cdecl memcmp(const void* a, const void* b, size_t size);
__declspec(dllimport) void* __cdecl memcpy(void* target, const void* source, size_t size);
__declspec(dllimport) void* __cdecl memset(void* target, int value, size_t size);
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) size_t __cdecl strlen(const char* text);
}
