// The Windows swap watch (replay_swaps.h): the entries of a plug-in file's
// import address table that hold the system's swap are pointed at the
// replayer's, which calls the system's. The table is the loader's, in the
// file's own memory; its page is made writable for the change only.
#include <windows.h>

#include "replay_swaps.h"

namespace {

using SwapFunction = BOOL(WINAPI*)(HDC);

std::function<void()> watcher;
SwapFunction systemSwapBuffers;
SwapFunction systemWglSwapBuffers;

BOOL WINAPI WatchedSwapBuffers(HDC dc) {
  if (watcher) watcher();
  return systemSwapBuffers(dc);
}

BOOL WINAPI WatchedWglSwapBuffers(HDC dc) {
  if (watcher) watcher();
  return systemWglSwapBuffers(dc);
}

SwapFunction SystemFunction(const char* module, const char* name) {
  HMODULE loaded = GetModuleHandleA(module);
  if (!loaded) return nullptr;
  return reinterpret_cast<SwapFunction>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

// Points the entries of the module's imports that hold `system` at
// `watched`; whether any entry now holds `watched` (a file loaded twice is
// pointed once).
bool Redirect(HMODULE module, SwapFunction system, SwapFunction watched) {
  if (!system) return false;
  auto* base = reinterpret_cast<uint8_t*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  bool pointed = false;
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
         entry->u1.Function != 0; ++entry) {
      auto& slot = entry->u1.Function;
      if (slot == reinterpret_cast<ULONG_PTR>(system)) {
        DWORD protection;
        if (!VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection)) continue;
        slot = reinterpret_cast<ULONG_PTR>(watched);
        VirtualProtect(&slot, sizeof slot, protection, &protection);
      }
      if (slot == reinterpret_cast<ULONG_PTR>(watched)) pointed = true;
    }
  }
  return pointed;
}

}  // namespace

bool WatchSwaps(const PluginLibrary& library) {
  if (!systemSwapBuffers) systemSwapBuffers = SystemFunction("gdi32.dll", "SwapBuffers");
  if (!systemWglSwapBuffers) {
    systemWglSwapBuffers = SystemFunction("opengl32.dll", "wglSwapBuffers");
  }
  HMODULE module = static_cast<HMODULE>(library.Module());
  bool gdi = Redirect(module, systemSwapBuffers, WatchedSwapBuffers);
  bool wgl = Redirect(module, systemWglSwapBuffers, WatchedWglSwapBuffers);
  return gdi || wgl;
}

void SetSwapWatcher(std::function<void()> given) { watcher = std::move(given); }
