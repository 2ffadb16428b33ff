#include "hosted_renderer.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

// The renderer never releases its OpenGL context or the window's device
// context (it has no operation for that), and the context stays current on
// this thread after the last Core_Release. Unloading the plug-in would only
// lose what it still holds, so every file loaded stays loaded, and
// reachable, until the process ends.
void KeepLoaded(std::unique_ptr<PluginLibrary> plugin) {
  static auto* loaded = new std::vector<std::unique_ptr<PluginLibrary>>;
  loaded->push_back(std::move(plugin));
}

}  // namespace

std::unique_ptr<HostedRenderer> HostedRenderer::Start(const char* title,
                                                      const std::string& pluginPath,
                                                      const std::string& assetFolder,
                                                      std::string* error, int windowWidth,
                                                      int windowHeight) {
  std::unique_ptr<HostedRenderer> hosted(new HostedRenderer);

  hosted->window_ = HostWindow::Open(title, windowWidth, windowHeight);
  if (!hosted->window_) {
    *error = "cannot open a window (is DISPLAY set?)";
    return nullptr;
  }
  hosted->host_ = std::make_unique<ReferenceHost>(hosted->window_->Handle(), assetFolder);

  std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(pluginPath, error);
  if (!plugin) return nullptr;
  hosted->renderer_ = plugin->Initialize(hosted->host_.get());
  KeepLoaded(std::move(plugin));
  if (!hosted->renderer_) {
    *error = pluginPath + ": Plugin_Initialize gave no renderer";
    return nullptr;
  }

  if (!hosted->renderer_->Core_Setup()) {
    *error = pluginPath + ": Core_Setup failed (no OpenGL on the window)";
    return nullptr;
  }
  return hosted;
}

HostedRenderer::~HostedRenderer() {
  if (renderer_) renderer_->Core_Release();
}

void EndProcessWithoutExitHandlers(int status) {
  fflush(nullptr);
  _Exit(status);
}
