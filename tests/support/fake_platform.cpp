/*
 * Replaces the window-system and WGL functions with fakes that open no window and make no real
 * context. Each records its call in the shared trace first, so a call that is set to fail shows up
 * there too, and then answers from one shared state that lasts until Reset. The handles are fixed
 * numbers in two matching sets of window, device context and rendering context.
 */
#include "fake_platform.h"

#include <stdio.h>

#include <set>
#include <string>

#include "call_trace.h"

namespace {

struct Fake {
  // A step in this set fails on every call until Reset, not just on the next one.
  std::set<fake_platform::Step> failing;
  PIXELFORMATDESCRIPTOR chosen = {};
  PIXELFORMATDESCRIPTOR set = {};
  bool current = false;
};

Fake& State() {
  static Fake fake;
  return fake;
}

bool Fails(fake_platform::Step step) { return State().failing.count(step) != 0; }

bool IsDeviceContext(HDC dc) {
  return dc == fake_platform::DeviceContext() || dc == fake_platform::OtherDeviceContext();
}

// The rendering context made for a device context.
HGLRC ContextOf(HDC dc) {
  // Every handle but the second device context maps to the first rendering context, so
  // wglCreateContext checks IsDeviceContext before asking.
  return dc == fake_platform::OtherDeviceContext() ? fake_platform::OtherRenderingContext()
                                                   : fake_platform::RenderingContext();
}

template <typename Handle>
Handle FakeHandle(uintptr_t value) {
  // The result points at no object: it may be compared and printed, but not dereferenced.
  return reinterpret_cast<Handle>(value);
}

std::string HandleText(const void* handle) {
  if (handle == fake_platform::Window()) return "window";
  if (handle == fake_platform::DeviceContext()) return "dc";
  if (handle == fake_platform::RenderingContext()) return "rc";
  if (handle == fake_platform::OtherWindow()) return "window2";
  if (handle == fake_platform::OtherDeviceContext()) return "dc2";
  if (handle == fake_platform::OtherRenderingContext()) return "rc2";
  char text[32];
  snprintf(text, sizeof text, "%p", handle);
  // Null is written as 0 because the way %p spells it differs between C libraries.
  return handle ? text : "0";
}

}  // namespace

namespace fake_platform {

HWND Window() { return FakeHandle<HWND>(0x1000); }
HDC DeviceContext() { return FakeHandle<HDC>(0x2000); }
HGLRC RenderingContext() { return FakeHandle<HGLRC>(0x3000); }
HWND OtherWindow() { return FakeHandle<HWND>(0x1100); }
HDC OtherDeviceContext() { return FakeHandle<HDC>(0x2100); }
HGLRC OtherRenderingContext() { return FakeHandle<HGLRC>(0x3100); }

void Reset() { State() = Fake(); }
void FailAt(Step step) { State().failing.insert(step); }
const PIXELFORMATDESCRIPTOR& ChosenDescriptor() { return State().chosen; }
const PIXELFORMATDESCRIPTOR& SetDescriptor() { return State().set; }
bool ContextCurrent() { return State().current; }

}  // namespace fake_platform

using fake_platform::Step;

extern "C" {

HDC GetDC(HWND window) {
  call_trace::Record("GetDC(" + HandleText(window) + ")");
  if (Fails(Step::GetDC)) return nullptr;
  return window == fake_platform::OtherWindow() ? fake_platform::OtherDeviceContext()
                                                : fake_platform::DeviceContext();
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
  call_trace::Record("ChoosePixelFormat(" + HandleText(dc) + ")");
  // Copied before the failure check, so a test can inspect the descriptor even when this step
  // fails.
  if (descriptor) State().chosen = *descriptor;
  if (Fails(Step::ChoosePixelFormat) || !IsDeviceContext(dc)) return 0;
  return fake_platform::kPixelFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
  call_trace::Record("SetPixelFormat(" + HandleText(dc) + ", " + std::to_string(format) + ")");
  if (descriptor) State().set = *descriptor;
  return Fails(Step::SetPixelFormat) ? FALSE : TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  call_trace::Record("wglCreateContext(" + HandleText(dc) + ")");
  if (Fails(Step::CreateContext) || !IsDeviceContext(dc)) return nullptr;
  return ContextOf(dc);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  call_trace::Record("wglMakeCurrent(" + HandleText(dc) + ", " + HandleText(context) + ")");
  // Both refusals return before the flag changes, so a failed call leaves the earlier state
  // standing.
  if (Fails(Step::MakeCurrent)) return FALSE;
  // A context goes only with its own device context: dc with rc2 is refused, since ContextOf(dc)
  // gives rc. A null context skips this check and clears the flag below.
  if (context && context != ContextOf(dc)) return FALSE;
  State().current = context != nullptr;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  call_trace::Record("SwapBuffers(" + HandleText(dc) + ")");
  return Fails(Step::SwapBuffers) ? FALSE : TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
  call_trace::Record("DisableThreadLibraryCalls(" + HandleText(module) + ")");
  return TRUE;
}

}  // extern "C"
