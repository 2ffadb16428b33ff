// A real window for a check, shown, with a recording host that answers the
// renderer's services for it: its handle and its size.
#pragma once

#include <memory>

#include "host_window.h"
#include "recording_host.h"

struct WindowedHost {
  std::unique_ptr<HostWindow> window;
  // Handed to Plugin_Initialize by address: it must stay where it is.
  RecordingHost host;
};

// Null when the window cannot be opened.
inline std::unique_ptr<WindowedHost> OpenWindowedHost(const char* title, int width, int height) {
  auto windowed = std::make_unique<WindowedHost>();
  windowed->window = HostWindow::Open(title, width, height);
  if (!windowed->window) return nullptr;
  windowed->window->PumpEvents();
  windowed->host.window = windowed->window->Handle();
  windowed->host.width = width;
  windowed->host.height = height;
  return windowed;
}
