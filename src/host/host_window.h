// The window a host engine draws in: an X11 window natively, a Win32 window
// on Windows. Its handle is what the host answers to State_GetHandle with
// STATE_WINDOW, and what the plug-in turns into an OpenGL window.
#pragma once

#include <memory>

#include <orvo/orvo.h>

class HostWindow {
 public:
  // Opens and shows a window of the given client size; null when there is no
  // display to open it on.
  static std::unique_ptr<HostWindow> Open(const char* title, int width, int height);

  virtual ~HostWindow() = default;

  // The window's handle as it crosses the engine interface.
  virtual OrvoWord Handle() const = 0;

  // Handles pending window events; false once the window was asked to close.
  virtual bool PumpEvents() = 0;
};
