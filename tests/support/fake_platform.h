// A fake of the Windows calls the renderer makes, linked into unit tests in
// place of the GLX layer. Each call is appended to call_trace; any step can
// be told to fail with its Windows failure value.
//
// Two windows, each with a device context of its own; wglCreateContext
// makes the rendering context of the device context it is given.
//
// Trace texts: "GetDC(window)", "ChoosePixelFormat(dc)",
// "SetPixelFormat(dc, 7)", "wglCreateContext(dc)", "wglMakeCurrent(dc, rc)",
// "SwapBuffers(dc)", "DisableThreadLibraryCalls(module)", where a handle the
// fake gave out is written by its role ("window2", "dc2" and "rc2" for the
// other window's) and any other value in hex.
#pragma once

#include "platform/win_api.h"

namespace fake_platform {

enum class Step {
  GetDC,
  ChoosePixelFormat,
  SetPixelFormat,
  CreateContext,
  MakeCurrent,
  SwapBuffers
};

// The handles the fake gives out and expects back.
HWND Window();
HDC DeviceContext();
HGLRC RenderingContext();
// Those of the other window.
HWND OtherWindow();
HDC OtherDeviceContext();
HGLRC OtherRenderingContext();
constexpr int kPixelFormat = 7;

// Every step succeeds again; nothing is current.
void Reset();
void FailAt(Step step);

// The descriptor passed to the last ChoosePixelFormat and SetPixelFormat.
const PIXELFORMATDESCRIPTOR& ChosenDescriptor();
const PIXELFORMATDESCRIPTOR& SetDescriptor();
// True while a context is current; a context is made current only on the
// device context it was made for.
bool ContextCurrent();

}  // namespace fake_platform
