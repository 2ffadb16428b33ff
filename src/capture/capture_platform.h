// What the capture plug-in needs of the system: where its own file lies,
// loading the real renderer, making a new file, the environment and a
// clock. Windows and POSIX in one file (capture_platform.cpp), each a few
// lines.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "frame/orvo.h"

using PluginInitialize = ORVO* (*)(ORVO* host);

// The folder of the capture plug-in's own file, with its trailing
// separator, into `folder`; empty when the system cannot say.
void CapturePluginFolder(char* folder, size_t size);

// Loads the plug-in file at `path` and binds its Plugin_Initialize; null
// when it cannot be loaded, has no such export, or is the capture plug-in's
// own file (which would capture itself without end), with `itself` set for
// the last. The file stays loaded until the process ends: the renderer
// never gives back its OpenGL context.
PluginInitialize LoadRendererFile(const char* path, bool* itself);

// Makes the file `path` and opens it for writing in binary; null when it
// cannot, with `nameTaken` set when that is because a file of that name is
// there already (which is never opened, so that of two made at once one
// fails).
FILE* CreateNewFile(const char* path, bool* nameTaken);

// The value of an environment variable, or null when it is unset or empty.
const char* EnvironmentValue(const char* name);

// Microseconds from an arbitrary start, never going back.
uint64_t MonotonicMicroseconds();

// A signal one thread gives and another waits for; each Post wakes one
// Wait, and a Post with nobody waiting is kept for the next Wait.
class CaptureSignal {
 public:
  bool Make();  // false when the system has none to give
  void Post();
  void Wait();
  // As Wait, for `microseconds` at most (or as near as the system's timer
  // comes); whether or not it was posted is for the caller to look at.
  void WaitFor(uint32_t microseconds);
  void Free();

 private:
  void* handle_ = nullptr;  // a lock with a condition
  bool posted_ = false;
};

// A thread of the capture's own, running `body(argument)`; null when none
// can be started.
void* StartCaptureThread(void (*body)(void*), void* argument);
void JoinCaptureThread(void* thread);
