#include "plugin_entry.h"

#include <stdlib.h>

#include <new>

#include "../platform/win_api.h"
#include "../renderer/orvo_ogl.h"

ORVO_OGL* instance;
int32_t refCount;

ORVO* Plugin_Initialize(ORVO* host) {
  // Every operation forwards to the host and set-up asks it for the window,
  // so an object without one could only crash later.
  if (!host) return nullptr;
  if (!instance) {
    // The C runtime's memory, not operator new's: a failure is null here,
    // where an exception would end a host built by another compiler.
    void* memory = malloc(sizeof(ORVO_OGL));
    if (!memory) return nullptr;
    instance = ::new (memory) ORVO_OGL(host);
  }
  ++refCount;
  return instance;
}

// The plug-in keeps no per-thread state, so thread notifications are only
// cost.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
