// What the capture reads of the keyboard for the bookmark key
// (capture_hotkey.h): whether one key is held now, asked of the system's
// keyboard state and never of the game's input. Windows and X11 in one file
// (capture_keyboard.cpp), each a few lines:
//   - Windows: GetAsyncKeyState, which gives the key's state whatever window
//     has the focus and takes nothing from any window's messages; only its
//     bit for a key held now is read, never the one for "pressed since the
//     last call", which the game may be reading too.
//   - X11: XQueryKeymap on a connection to the display of the capture's
//     own, opened for this alone: it selects no event on any window, so the
//     game's connection, its windows' event masks and its event queue are
//     never touched.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The keys that may be the bookmark key: F1 to F24 as 0 to 23, then these.
enum CaptureKey : uint8_t {
  kKeyF1 = 0,
  kKeyF12 = 11,
  kKeyF24 = 23,
  kKeyPause = 24,
  kKeyScrollLock = 25,
};
constexpr int kCaptureKeyCount = 26;

class KeyboardState {
 public:
  // Makes `key`, called `name`, readable; false with the reason in `why` (a
  // clause, such as "the X display's keyboard has no key F24") when it
  // cannot be.
  bool Open(CaptureKey key, const char* name, char* why, size_t size);
  // Whether the key is held now: one call to the system.
  bool Down() const;
  void Close();
  // In the child of a fork: the connection is the parent's, and is left to
  // it untouched (closing it would talk to the display in its place).
  void ForgetInChild();

 private:
  void* display_ = nullptr;  // X11: the capture's own connection
  int code_ = 0;             // Windows: the virtual key; X11: the key code
};
