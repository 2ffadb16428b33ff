// What the capture plug-in needs of the system: where its own file lies,
// loading the real renderer, the environment, a clock, the capture file,
// signals and threads, and a forked child. Windows and POSIX in one file
// (capture_platform.cpp), each a few lines.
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

// The value of an environment variable, or null when it is unset or empty.
const char* EnvironmentValue(const char* name);

// Microseconds from an arbitrary start, never going back.
uint64_t MonotonicMicroseconds();

// The capture file, written with the system's own calls and under no lock
// of the C library's: at the process's end on Windows the capture's threads
// are gone, perhaps in the middle of a write, and the exiting thread writes
// what they left. A pipe whose reader has gone fails a write as a full disk
// does, without the signal that would end the game.
class CaptureOutput {
 public:
  // Makes the file `path` and opens it for writing; false when it cannot,
  // with `nameTaken` set when that is because a file of that name is there
  // already, which is never opened, so that of two made at once one fails.
  // What is there already and is no file (a pipe, a device) is written
  // into as it is: nothing of it is replaced.
  bool Create(const char* path, bool* nameTaken);
  // Opens the file `path` that is there already, to write at its end.
  bool OpenToAppend(const char* path);
  // Whether it is a file on a disk, not a pipe or a device.
  bool IsFile() const;
  // Every byte, or false.
  bool Write(const void* bytes, size_t size);
  // How many bytes have been written to the file; false for one that has
  // no position, such as a pipe.
  bool Position(uint64_t* position) const;
  void Close();
  // In a child made by fork: closes the child's copy alone, and writes
  // nothing.
  void CloseInChild();

 private:
  intptr_t handle_ = -1;
};

// Puts the closed file `from` in the place of `to`, whatever was there,
// in one step where the system can; false when it cannot.
bool ReplaceCaptureFile(const char* from, const char* to);
void RemoveCaptureFile(const char* path);

// Has `handler` called in the child of every later fork of the process,
// until the capture plug-in's file is unloaded (POSIX; nothing on Windows,
// which has no fork).
void CallInForkedChild(void (*handler)());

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
// can be started. On Windows it holds the capture plug-in's file loaded
// until it ends: a game that unloads the file without Core_Release leaves
// it loaded, with the threads idle in it, to the process's end.
void* StartCaptureThread(void (*body)(void*), void* argument);
void JoinCaptureThread(void* thread);
// Whether `thread` has ended, waiting for it `milliseconds` at most, for a
// thread the system ends at the process's end: with its handle given back
// when it has.
bool CaptureThreadEnded(void* thread, uint32_t milliseconds);
