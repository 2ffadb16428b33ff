// How a host engine starts the plug-in, in this order:
//   1. its window;
//   2. its own engine interface (ReferenceHost), which knows that window;
//   3. the plug-in file, loaded by path, and its one export
//      Plugin_Initialize, which takes the host's interface and hands back the
//      renderer: an ORVO that the application uses in the host's place;
//   4. Core_Setup on the renderer, which puts OpenGL on the window.
// It stops by giving the renderer back with Core_Release. The plug-in file
// stays loaded until the process ends: the OpenGL context it made does too.
#pragma once

#include <memory>
#include <string>

#include "host_window.h"
#include "plugin_library.h"
#include "reference_host.h"

class HostedRenderer {
 public:
  // Null with the reason in `error` when any step fails. A window smaller
  // than the host's screen shows the screen's top-left corner: the screen
  // size the host reports stays the same.
  static std::unique_ptr<HostedRenderer> Start(const char* title, const std::string& pluginPath,
                                               const std::string& assetFolder, std::string* error,
                                               int windowWidth = kScreenWidth,
                                               int windowHeight = kScreenHeight);
  ~HostedRenderer();
  HostedRenderer(const HostedRenderer&) = delete;
  HostedRenderer& operator=(const HostedRenderer&) = delete;

  ORVO& Renderer() const { return *renderer_; }
  HostWindow& Window() const { return *window_; }

 private:
  HostedRenderer() = default;

  std::unique_ptr<HostWindow> window_;
  std::unique_ptr<ReferenceHost> host_;
  ORVO* renderer_ = nullptr;
};

// Ends the process with `status` once everything printed is written, without
// running the exit handlers of the libraries loaded. The plug-in keeps its
// OpenGL context until the process ends, and some drivers' exit handlers
// crash or hang while a context is alive (zink, when lavapipe is still
// compiling a shader): a host that is done has nothing left for them to do.
[[noreturn]] void EndProcessWithoutExitHandlers(int status);
