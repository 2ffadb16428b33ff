/*
 * Turns a plug-in name into a path, opens that file with the system's dynamic loader and looks up
 * its entry point. Two sets of small wrappers, one over LoadLibraryA and one over dlopen, offer
 * the same calls, so the code after them holds no platform conditions. Load builds a PluginLibrary
 * only once the module is open and the export is found, so every object has both. The object owns
 * the module: its destructor closes it, and the entry point must not be called after that.
 */
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdio.h>

namespace {

const char kExportName[] = "Plugin_Initialize";

#if defined(_WIN32)
// The colon counts as a folder character here because a name such as "C:plugin.dll" already names
// a drive; joining it to the program folder would give no usable path.
const char kFolderCharacters[] = "/\\:";
const char kCurrentFolder[] = ".\\";
#else
const char kFolderCharacters[] = "/";
// dlopen searches the system's library places for a name without a slash, not the current folder,
// so a file found there needs this prefix to be opened as a path.
const char kCurrentFolder[] = "./";
#endif

// Tests by opening for reading, so a file that exists but cannot be read counts as absent and the
// next place is tried.
bool IsFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

#if defined(_WIN32)
void* OpenModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
void* FindExport(void* module, const char* name = kExportName) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
// The error's number and what Windows says it means. The loader gives
// ERROR_MOD_NOT_FOUND both for a file that is not there and for one whose own
// DLLs are missing: its text says only the first.
std::string LastError() {
  // Read before anything else here, because later system calls on this thread may overwrite the
  // error number.
  DWORD code = GetLastError();
  std::string text = "Windows error " + std::to_string(code);
  char message[512];
  // The system's texts can hold placeholders such as %1, and no arguments are passed for them, so
  // they must be left unexpanded. A result of 0 means no text was found, and the number then
  // stands alone.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, message, sizeof message, nullptr);
  // System messages usually end in a full stop and a line break. Cutting these off the end lets
  // the hint below follow on the same line: "not found.\r\n" becomes "not found".
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' ||
                        message[length - 1] == ' ' || message[length - 1] == '.')) {
    --length;
  }
  if (length > 0) text += ": " + std::string(message, length);
  if (code == ERROR_MOD_NOT_FOUND) text += " (the file, or a DLL it needs, is not there)";
  return text;
}
#else
// RTLD_LOCAL: the plug-in's own symbols stay its own.
void* OpenModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* FindExport(void* module, const char* name = kExportName) { return dlsym(module, name); }
void CloseModule(void* module) { dlclose(module); }
std::string LastError() {
  // dlerror also clears the error it reports, so a second call would give null; the result is
  // taken once and kept for both the test and the return.
  const char* reason = dlerror();
  return reason ? reason : "unknown error";
}
#endif

}  // namespace

// Given "plugin.so" and the program folder "/opt/app", tries "/opt/app/plugin.so", then
// "./plugin.so", and otherwise returns "plugin.so" for the loader to search for. An empty name
// comes back empty.
std::string PluginFileFor(const std::string& name, const std::string& programFolder) {
  if (name.empty() || name.find_first_of(kFolderCharacters) != std::string::npos) return name;
  std::string beside = programFolder + "/" + name;
  if (IsFile(beside)) return beside;
  if (IsFile(name)) return kCurrentFolder + name;
  return name;
}

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  void* module = OpenModule(path);
  if (!module) {
    // LastError reports the system's latest failure, so no other loader call may come between
    // OpenModule and this line.
    if (error) *error = "cannot load " + path + ": " + LastError();
    return nullptr;
  }
  void* initialize = FindExport(module);
  if (!initialize) {
    if (error) *error = path + " has no " + kExportName;
    // No PluginLibrary exists yet whose destructor would close the module, so this path closes it
    // itself.
    CloseModule(module);
    return nullptr;
  }
  // The constructor is private, which std::make_unique cannot reach, hence the plain new. From
  // here on the object owns the module.
  return std::unique_ptr<PluginLibrary>(
      new PluginLibrary(module, reinterpret_cast<InitializeFunction>(initialize)));
}

// Closing gives back the one reference Load took. Once the system unmaps the file, a renderer from
// Initialize has no code left behind its virtual functions, so it must not outlive this object.
PluginLibrary::~PluginLibrary() { CloseModule(module_); }

// Looks the name up afresh on each call and compares only the address, without calling or keeping
// the export.
bool PluginLibrary::Exports(const char* name) const { return FindExport(module_, name) != nullptr; }
