#include "capture_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // condition variables
#endif
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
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

PluginInitialize LoadRendererFile(const char* path, bool* itself) {
  *itself = false;
  HMODULE module = LoadLibraryA(path);
  if (!module) return nullptr;
  if (module == reinterpret_cast<HMODULE>(&__ImageBase)) {
    FreeLibrary(module);
    *itself = true;
    return nullptr;
  }
  return reinterpret_cast<PluginInitialize>(
      reinterpret_cast<void*>(GetProcAddress(module, kExportName)));
}

FILE* CreateNewFile(const char* path, bool* nameTaken) {
  const int descriptor =
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  *nameTaken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) return nullptr;
  FILE* file = _fdopen(descriptor, "wb");
  if (!file) _close(descriptor);
  return file;
}

uint64_t MonotonicMicroseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart / frequency.QuadPart * 1000000 +
                               now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

// A lock with a condition, not an event: they stay in the process where
// they can, and an event is a call to the system (under Wine, to its
// server, which the game's own calls then queue behind) at every frame.
struct SignalParts {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

bool CaptureSignal::Make() {
  SignalParts* parts = static_cast<SignalParts*>(malloc(sizeof(SignalParts)));
  if (!parts) return false;
  InitializeSRWLock(&parts->lock);
  InitializeConditionVariable(&parts->condition);
  handle_ = parts;
  return true;
}

void CaptureSignal::Post() {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  AcquireSRWLockExclusive(&parts->lock);
  posted_ = true;
  WakeConditionVariable(&parts->condition);
  ReleaseSRWLockExclusive(&parts->lock);
}

void CaptureSignal::Wait() {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  AcquireSRWLockExclusive(&parts->lock);
  while (!posted_) SleepConditionVariableSRW(&parts->condition, &parts->lock, INFINITE, 0);
  posted_ = false;
  ReleaseSRWLockExclusive(&parts->lock);
}

void CaptureSignal::WaitFor(uint32_t microseconds) {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  AcquireSRWLockExclusive(&parts->lock);
  if (!posted_) {
    SleepConditionVariableSRW(&parts->condition, &parts->lock, (microseconds + 999) / 1000, 0);
  }
  posted_ = false;
  ReleaseSRWLockExclusive(&parts->lock);
}

void CaptureSignal::Free() {
  free(handle_);
  handle_ = nullptr;
}

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID start) {
  ThreadStart* given = static_cast<ThreadStart*>(start);
  ThreadStart copy = *given;
  free(given);
  copy.body(copy.argument);
  return 0;
}

}  // namespace

void* StartCaptureThread(void (*body)(void*), void* argument) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  if (!start) return nullptr;
  *start = {body, argument};
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (!thread) free(start);
  return thread;
}

void JoinCaptureThread(void* thread) {
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread));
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

PluginInitialize LoadRendererFile(const char* path, bool* itself) {
  *itself = false;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  void* initialize = dlsym(module, kExportName);
  // Our own export found in the file loaded: it is this very plug-in.
  Dl_info own, found;
  if (initialize && dladdr(reinterpret_cast<void*>(&CapturePluginFolder), &own) &&
      dladdr(initialize, &found) && own.dli_fbase == found.dli_fbase) {
    dlclose(module);
    *itself = true;
    return nullptr;
  }
  return reinterpret_cast<PluginInitialize>(initialize);
}

FILE* CreateNewFile(const char* path, bool* nameTaken) {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  *nameTaken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) return nullptr;
  FILE* file = fdopen(descriptor, "wb");
  if (!file) close(descriptor);
  return file;
}

uint64_t MonotonicMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

namespace {

struct SignalParts {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThread(void* start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  free(start);
  copy.body(copy.argument);
  return nullptr;
}

}  // namespace

bool CaptureSignal::Make() {
  SignalParts* parts = static_cast<SignalParts*>(malloc(sizeof(SignalParts)));
  if (!parts) return false;
  pthread_mutex_init(&parts->mutex, nullptr);
  pthread_cond_init(&parts->condition, nullptr);
  handle_ = parts;
  return true;
}

void CaptureSignal::Post() {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  pthread_mutex_lock(&parts->mutex);
  posted_ = true;
  pthread_cond_signal(&parts->condition);
  pthread_mutex_unlock(&parts->mutex);
}

void CaptureSignal::Wait() {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  pthread_mutex_lock(&parts->mutex);
  while (!posted_) pthread_cond_wait(&parts->condition, &parts->mutex);
  posted_ = false;
  pthread_mutex_unlock(&parts->mutex);
}

void CaptureSignal::WaitFor(uint32_t microseconds) {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);  // the clock the condition waits by
  until.tv_nsec += static_cast<long>(microseconds) * 1000;
  until.tv_sec += until.tv_nsec / 1000000000;
  until.tv_nsec %= 1000000000;
  pthread_mutex_lock(&parts->mutex);
  if (!posted_) pthread_cond_timedwait(&parts->condition, &parts->mutex, &until);
  posted_ = false;
  pthread_mutex_unlock(&parts->mutex);
}

void CaptureSignal::Free() {
  SignalParts* parts = static_cast<SignalParts*>(handle_);
  if (!parts) return;
  pthread_cond_destroy(&parts->condition);
  pthread_mutex_destroy(&parts->mutex);
  free(parts);
  handle_ = nullptr;
}

void* StartCaptureThread(void (*body)(void*), void* argument) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  pthread_t* thread = static_cast<pthread_t*>(malloc(sizeof(pthread_t)));
  if (!start || !thread) {
    free(start);
    free(thread);
    return nullptr;
  }
  *start = {body, argument};
  if (pthread_create(thread, nullptr, RunThread, start) != 0) {
    free(start);
    free(thread);
    return nullptr;
  }
  return thread;
}

void JoinCaptureThread(void* thread) {
  pthread_join(*static_cast<pthread_t*>(thread), nullptr);
  free(thread);
}

#endif

const char* EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}
