// The bookmark key: a key the player presses while the game runs, when
// something looks wrong, to mark the frame in the capture (a bookmark
// record and a line in the engine's log, capture_plugin.cpp). F12, or the
// key ORVO_CAPTURE_KEY names (docs/capture-format.md).
//
// It is read at the frames' ends from the keyboard's state
// (capture_keyboard.h), never from the game's messages or input, and a
// press counts once, as the key goes down: a key held across many frames
// makes one bookmark. Nothing here writes a record.
#pragma once

#include <stdint.h>

#include "capture_keyboard.h"
#include "frame/orvo.h"

class BookmarkKey {
 public:
  // Over X11 a read asks the display and waits for its answer (60 to 100 us
  // on these machines, half a frame of a game that draws thousands a
  // second): the key is read at a frame's end once this long has passed
  // since the last read. So it is read at every frame's end of a game at up
  // to 125 frames a second, and a press held longer than this and a frame
  // is never missed; a frame's end between two reads costs a clock read.
  static constexpr uint64_t kReadEveryMicroseconds = 8000;

  // Takes the key ORVO_CAPTURE_KEY names, else F12, and makes it readable.
  // A name it cannot take is one line in `log` naming the key taken
  // instead; a keyboard that cannot be read is one line saying that no
  // bookmarks can be made, and the key is never read.
  void Start(ORVO* log);

  // At a frame's end, `now` in microseconds: whether the key went down
  // since it was last read up.
  bool Pressed(uint64_t now) {
    if (!readable_ || (read_ && now - lastRead_ < kReadEveryMicroseconds)) return false;
    read_ = true;
    lastRead_ = now;
    const bool wasDown = down_;
    down_ = keyboard_.Down();
    return down_ && !wasDown;
  }

  // The display's connection closed with the capture object.
  ~BookmarkKey() { Stop(); }
  void Stop();
  // In the child of a fork: never read there, and the parent's connection
  // to the display is left to it.
  void ForgetInChild();

 private:
  KeyboardState keyboard_;
  bool readable_ = false;
  bool read_ = false;  // read once at least
  bool down_ = false;  // at the last read
  uint64_t lastRead_ = 0;
};

// The key of `name` (F1 to F24, Pause, ScrollLock; in capitals or not);
// false for any other.
bool CaptureKeyFromName(const char* name, CaptureKey* key);
const char* CaptureKeyName(CaptureKey key);
