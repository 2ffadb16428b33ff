/*
 * Chooses the bookmark key by name and opens the keyboard for it. Start begins with the default
 * key, lets the environment variable replace it, and sets readable_ only if the keyboard opens.
 * Stop and ForgetInChild clear readable_, after which Pressed returns false without asking the
 * keyboard.
 */
#include "capture_hotkey.h"

#include "capture_log.h"
#include "capture_platform.h"

namespace {

const char kKeyVariable[] = "ORVO_CAPTURE_KEY";
constexpr CaptureKey kDefaultKey = kKeyF12;

// By CaptureKey.
const char* const kKeyNames[kCaptureKeyCount] = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Pause", "ScrollLock",
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // Both must end together: "F1" against "F12" stops at a terminator against '2', so a prefix is
  // no match.
  return *a == *b;
}

}  // namespace

// Writes `key` only on a match: Start relies on this to keep its default after an unknown name.
bool CaptureKeyFromName(const char* name, CaptureKey* key) {
  for (int k = 0; k < kCaptureKeyCount; ++k) {
    if (SameName(name, kKeyNames[k])) {
      *key = static_cast<CaptureKey>(k);
      return true;
    }
  }
  return false;
}

// No range check: `key` must be below kCaptureKeyCount.
const char* CaptureKeyName(CaptureKey key) { return kKeyNames[key]; }

void BookmarkKey::Start(ORVO* log) {
  CaptureKey key = kDefaultKey;
  const char* value = EnvironmentValue(kKeyVariable);
  if (value && !CaptureKeyFromName(value, &key)) {
    LogCaptureLine(log,
                   "ORVO capture: %s \"%s\" is not a key name from F1 to F24, Pause or "
                   "ScrollLock; the bookmark key is %s",
                   kKeyVariable, value, CaptureKeyName(kDefaultKey));
  }
  char why[256];
  readable_ = keyboard_.Open(key, CaptureKeyName(key), why, sizeof why);
  if (!readable_) {
    LogCaptureLine(log, "ORVO capture: %s; no bookmarks can be made", why);
  }
}

void BookmarkKey::Stop() {
  keyboard_.Close();
  readable_ = false;
}

void BookmarkKey::ForgetInChild() {
  keyboard_.ForgetInChild();
  readable_ = false;
}
