// The Windows and OpenGL calls the plug-in makes. The Windows build takes
// them from the system headers; the native build from our own declarations,
// implemented over Xlib and GLX, so the renderer's code is the same on both.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "native/win_types.h"
#endif

#include <GL/gl.h>
