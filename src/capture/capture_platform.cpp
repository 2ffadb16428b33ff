#include "capture_platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // condition variables
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

const char kExportName[] = "Plugin_Initialize";

// Keeps the folder part of `path`, up to and with its last separator.
void KeepFolder(char* path) {
  // Cuts in place: "/opt/game/a.so" becomes "/opt/game/", and a bare "a.so" becomes empty. The
  // kept separator lets a file name be appended directly.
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
  // A return equal to `size` means the path was truncated; a cut path could name a wrong folder,
  // so the result is empty instead.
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

uint64_t MonotonicMicroseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder are scaled apart, so the full count is never multiplied by
  // 1000000, which could overflow. At 10000000 ticks a second, 25000000 ticks give 2000000 +
  // 500000.
  return static_cast<uint64_t>(now.QuadPart / frequency.QuadPart * 1000000 +
                               now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

bool CaptureOutput::Create(const char* path, bool* nameTaken) {
  // A name of the system's devices and pipes (\\.\pipe\NAME) is no file to
  // make: it is opened as it is.
  const bool device = strncmp(path, "\\\\.\\", 4) == 0;
  // Shared as the C library's files are: another program may read it
  // while it is written.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            device ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  }
  *nameTaken = false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool CaptureOutput::OpenToAppend(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool CaptureOutput::IsFile() const {
  return GetFileType(reinterpret_cast<HANDLE>(handle_)) == FILE_TYPE_DISK;
}

bool ReplaceCaptureFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveCaptureFile(const char* path) { DeleteFileA(path); }

bool CaptureOutput::Write(const void* bytes, size_t size) {
  const char* from = static_cast<const char*>(bytes);
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), from, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    from += written;
    size -= written;
  }
  return true;
}

bool CaptureOutput::Position(uint64_t* position) const {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER zero = {}, at;
  if (GetFileType(file) != FILE_TYPE_DISK || !SetFilePointerEx(file, zero, &at, FILE_CURRENT)) {
    return false;
  }
  *position = static_cast<uint64_t>(at.QuadPart);
  return true;
}

void CaptureOutput::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

void CaptureOutput::CloseInChild() { handle_ = -1; }

void CallInForkedChild(void (*)()) {}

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
  HMODULE plugin;  // the capture plug-in's file, held loaded by the thread
};

// The thread gives back its hold on the plug-in's file as it ends, in one
// call that does not return into it: the file may go with the hold.
DWORD WINAPI RunThread(LPVOID start) {
  ThreadStart* given = static_cast<ThreadStart*>(start);
  ThreadStart copy = *given;
  free(given);
  copy.body(copy.argument);
  FreeLibraryAndExitThread(copy.plugin, 0);
}

}  // namespace

// A DLL cannot wait for a thread of its own while it is being unloaded (the
// thread's end waits for the loader's lock, held then): each thread holds
// the file loaded instead, so the file is never unloaded under it.
void* StartCaptureThread(void (*body)(void*), void* argument) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  if (!start) return nullptr;
  HMODULE plugin = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&__ImageBase), &plugin)) {
    free(start);
    return nullptr;
  }
  *start = {body, argument, plugin};
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (!thread) {
    free(start);
    FreeLibrary(plugin);
  }
  return thread;
}

void JoinCaptureThread(void* thread) {
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread));
}

bool CaptureThreadEnded(void* thread, uint32_t milliseconds) {
  if (WaitForSingleObject(static_cast<HANDLE>(thread), milliseconds) != WAIT_OBJECT_0) return false;
  CloseHandle(static_cast<HANDLE>(thread));
  return true;
}

#else

void CapturePluginFolder(char* folder, size_t size) {
  Dl_info info;
  // A path as long as `size` leaves no room for the terminator and is refused, not truncated.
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

uint64_t MonotonicMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

bool CaptureOutput::Create(const char* path, bool* nameTaken) {
  *nameTaken = false;
  int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0 && errno == EEXIST) {
    struct stat existing;
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
      file = open(path, O_WRONLY | O_CLOEXEC);
    } else {
      *nameTaken = true;
    }
  }
  if (file < 0) return false;
  handle_ = file;
  return true;
}

bool CaptureOutput::OpenToAppend(const char* path) {
  int file = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (file < 0) return false;
  handle_ = file;
  return true;
}

bool CaptureOutput::IsFile() const {
  struct stat status;
  return fstat(static_cast<int>(handle_), &status) == 0 && S_ISREG(status.st_mode);
}

bool ReplaceCaptureFile(const char* from, const char* to) { return rename(from, to) == 0; }

void RemoveCaptureFile(const char* path) { unlink(path); }

namespace {

// Every byte, `brokenPipe` set when the reader of a pipe has gone.
bool WriteWhole(int file, const char* from, size_t size, bool* brokenPipe) {
  while (size > 0) {
    ssize_t written = write(file, from, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *brokenPipe = written < 0 && errno == EPIPE;
      return false;
    }
    from += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// The write to a pipe whose reader has gone raises SIGPIPE at the thread
// that writes, and its default action ends the process: the signal is held
// back on this thread for the write, and taken when the write raised it,
// so that the game's own handling of it, and a SIGPIPE of its own, are as
// they were.
bool CaptureOutput::Write(const void* bytes, size_t size) {
  sigset_t pipeSignal, before, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool brokenPipe = false;
  const bool whole =
      WriteWhole(static_cast<int>(handle_), static_cast<const char*>(bytes), size, &brokenPipe);
  if (brokenPipe && !pendingBefore) {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return whole;
}

bool CaptureOutput::Position(uint64_t* position) const {
  off_t at = lseek(static_cast<int>(handle_), 0, SEEK_CUR);
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

void CaptureOutput::Close() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

void CaptureOutput::CloseInChild() { Close(); }

// A handler of a shared object's own is removed when it is unloaded.
void CallInForkedChild(void (*handler)()) { pthread_atfork(nullptr, nullptr, handler); }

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
  // The flag changes under the mutex, so a Post cannot slip between a waiter's test of it and its
  // sleep and be missed.
  pthread_mutex_lock(&parts->mutex);
  posted_ = true;
  pthread_cond_signal(&parts->condition);
  pthread_mutex_unlock(&parts->mutex);
}

// A Post made earlier is remembered in the flag, so Wait then returns at once. The loop tests the
// flag again because a condition wait may wake without a signal.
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

// The pthread_t lives on the heap so that the handle fits a void*, with null left to mean failure;
// JoinCaptureThread frees it, so each handle is joined once.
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

bool CaptureThreadEnded(void* thread, uint32_t milliseconds) {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
  until.tv_sec += until.tv_nsec / 1000000000;
  until.tv_nsec %= 1000000000;
  if (pthread_timedjoin_np(*static_cast<pthread_t*>(thread), nullptr, &until) != 0) return false;
  free(thread);
  return true;
}

#endif

// A variable set to nothing counts as unset. The text belongs to the environment and must not be
// freed.
const char* EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}
