/*
 * Maps a CaptureKey to the system's own code in Open and tests that one key in Down, through the
 * Windows API or Xlib. Down answers false before Open succeeds and after Close or ForgetInChild.
 */
#include "capture_keyboard.h"

#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#if defined(_WIN32)

bool KeyboardState::Open(CaptureKey key, const char*, char*, size_t) {
  if (key == kKeyPause) {
    code_ = VK_PAUSE;
  } else if (key == kKeyScrollLock) {
    code_ = VK_SCROLL;
  } else {
    // F12 is 11, so it gives VK_F1 + 11, which is VK_F12.
    code_ = VK_F1 + key;  // VK_F1 to VK_F24 in a row
  }
  return true;
}

bool KeyboardState::Down() const {
  return code_ != 0 && (GetAsyncKeyState(code_) & 0x8000) != 0;
}

void KeyboardState::Close() { code_ = 0; }

void KeyboardState::ForgetInChild() { code_ = 0; }

#else

namespace {

KeySym SymbolOf(CaptureKey key) {
  if (key == kKeyPause) return XK_Pause;
  if (key == kKeyScrollLock) return XK_Scroll_Lock;
  return XK_F1 + key;  // XK_F1 to XK_F24 in a row
}

}  // namespace

bool KeyboardState::Open(CaptureKey key, const char* name, char* why, size_t size) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    snprintf(why, size, "the X display \"%s\" cannot be opened to read the bookmark key %s",
             XDisplayName(nullptr), name);
    return false;
  }
  const KeyCode code = XKeysymToKeycode(display, SymbolOf(key));
  if (code == 0) {
    snprintf(why, size, "the X display's keyboard has no key %s", name);
    // display_ is not set yet, so Close could not end this connection later.
    XCloseDisplay(display);
    return false;
  }
  display_ = display;
  code_ = code;
  return true;
}

bool KeyboardState::Down() const {
  if (!display_) return false;
  char keys[32];
  XQueryKeymap(static_cast<Display*>(display_), keys);
  // The key map holds one bit for each key code, lowest bit first: code 96 is bit 0 of keys[12].
  return (keys[code_ / 8] >> (code_ % 8)) & 1;
}

void KeyboardState::Close() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  // Cleared so that a second Close, as from BookmarkKey's destructor after Stop, does not close
  // the connection twice.
  display_ = nullptr;
}

void KeyboardState::ForgetInChild() { display_ = nullptr; }

#endif
