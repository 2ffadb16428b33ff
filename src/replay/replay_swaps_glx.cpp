// The native swap watch (replay_swaps.h): glXSwapBuffers for every file the
// program loads, the link exporting it (src/replay/CMakeLists.txt).
#include <dlfcn.h>

#include <GL/glx.h>

#include "replay_swaps.h"

namespace {

std::function<void()> watcher;

}  // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display,
                                                                       GLXDrawable drawable) {
  using Swap = void (*)(Display*, GLXDrawable);
  static const Swap system = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  if (watcher) watcher();
  if (system) system(display, drawable);
}

// What a file binds to is the first definition in the process's global
// scope, the program's when its link exported it.
bool WatchSwaps(const PluginLibrary&) {
  return dlsym(RTLD_DEFAULT, "glXSwapBuffers") == reinterpret_cast<void*>(&glXSwapBuffers);
}

void SetSwapWatcher(std::function<void()> given) { watcher = std::move(given); }
