// Placeholder until the GLX layer lands: every call fails.
#include "win_types.h"
extern "C" {
HDC GetDC(HWND) { return nullptr; }
int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 0; }
BOOL SetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*) { return FALSE; }
HGLRC wglCreateContext(HDC) { return nullptr; }
BOOL wglMakeCurrent(HDC, HGLRC) { return FALSE; }
BOOL SwapBuffers(HDC) { return FALSE; }
BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }
}
