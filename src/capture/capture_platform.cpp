#include "capture_platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

namespace {

const char kExportName[] = "Plugin_Initialize";

// Keeps the folder part of `path`, up to and with its last separator.
void KeepFolder(char* path) {
  char* last = nullptr;
  for (char* at = path; *at; ++at) {
    if (*at == '/' || *at == '\\') last = at;
  }
  if (last) {
    last[1] = '\0';
  } else {
    path[0] = '\0';
  }
}

}  // namespace

#if defined(_WIN32)

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the linker's name for this module's base

void CapturePluginFolder(char* folder, size_t size) {
  DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), folder,
                                    static_cast<DWORD>(size));
  if (length == 0 || length >= size) {
    folder[0] = '\0';
    return;
  }
  KeepFolder(folder);
}

PluginInitialize LoadRendererFile(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (!module) return nullptr;
  if (module == reinterpret_cast<HMODULE>(&__ImageBase)) {
    FreeLibrary(module);
    return nullptr;
  }
  return reinterpret_cast<PluginInitialize>(
      reinterpret_cast<void*>(GetProcAddress(module, kExportName)));
}

uint64_t MonotonicMicroseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart / frequency.QuadPart * 1000000 +
                               now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

#else

void CapturePluginFolder(char* folder, size_t size) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&CapturePluginFolder), &info) || !info.dli_fname ||
      strlen(info.dli_fname) >= size) {
    folder[0] = '\0';
    return;
  }
  snprintf(folder, size, "%s", info.dli_fname);
  KeepFolder(folder);
}

PluginInitialize LoadRendererFile(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  void* initialize = dlsym(module, kExportName);
  // Our own export found in the file loaded: it is this very plug-in.
  Dl_info own, found;
  if (initialize && dladdr(reinterpret_cast<void*>(&CapturePluginFolder), &own) &&
      dladdr(initialize, &found) && own.dli_fbase == found.dli_fbase) {
    dlclose(module);
    return nullptr;
  }
  return reinterpret_cast<PluginInitialize>(initialize);
}

uint64_t MonotonicMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

#endif

const char* EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}
