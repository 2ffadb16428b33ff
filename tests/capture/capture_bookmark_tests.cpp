// The bookmark key natively, over X11: the capture plug-in between a game
// (this program) and the recording renderer, and the key pressed on the X
// display as a keyboard presses it, through XTest, on a connection of the
// test's own (the capture reads the keyboard's state on a connection of
// its own):
//   - a key held down across a known frame makes one bookmark record of
//     that frame, in the frame's records, and one line in the log naming
//     the bookmark and the frame; held across several frames it still
//     counts once; the next press is the next bookmark;
//   - ORVO_CAPTURE_KEY names another key, which is then the one read; a
//     name it cannot take is said in one line and F12 is read;
//   - a game that draws thousands of frames a second, faster than the
//     capture reads the key, still gets one bookmark of a press;
//   - without a display, or without the key on its keyboard, the capture
//     says once that no bookmarks can be made, and every frame goes
//     through.
// The keys are the X display's (DISPLAY): these tests run alone, for a key
// held here would be a bookmark in any other capture on that display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_test_support.h"
#include "recording_host.h"

// Last: Xlib's macros (None, Bool, Status) would change the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace capture_format;

// Longer than the capture's pause between two reads of the key
// (BookmarkKey::kReadEveryMicroseconds): the key is read at every frame.
constexpr long kFrameMilliseconds = 12;

void SleepMilliseconds(long milliseconds) {
  timespec pause = {milliseconds / 1000, milliseconds % 1000 * 1000000};
  nanosleep(&pause, nullptr);
}

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

double MillisecondsSince(const timespec& start) {
  const timespec now = Now();
  return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

// The X display's keyboard, pressed through XTest. A key is down or up for
// every client once the server has taken the press: each change is waited
// for as the server's own keyboard state shows it.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    for (KeyCode code : held_) Set(code, false);
    if (display_) XCloseDisplay(display_);
  }
  bool Open() const { return display_ != nullptr; }

  bool Has(KeySym key) const { return Code(key) != 0; }
  void Press(KeySym key) { Set(Code(key), true); }
  void Release(KeySym key) { Set(Code(key), false); }

 private:
  KeyCode Code(KeySym key) const { return XKeysymToKeycode(display_, key); }

  bool Down(KeyCode code) const {
    char keys[32];
    XQueryKeymap(display_, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
  }

  void Set(KeyCode code, bool down) {
    ASSERT_NE(code, 0) << "a key the display's keyboard does not have";
    XTestFakeKeyEvent(display_, code, down, CurrentTime);
    XSync(display_, False);
    for (int tries = 0; Down(code) != down; ++tries) {
      ASSERT_LT(tries, 500) << "the display did not take the key's change";
      SleepMilliseconds(2);
    }
    if (down) {
      held_.push_back(code);
    } else {
      held_.erase(std::remove(held_.begin(), held_.end(), code), held_.end());
    }
  }

  Display* display_;
  std::vector<KeyCode> held_;  // let go at the end, whatever a test did
};

struct Bookmark {
  uint32_t number;
  uint32_t frame;
  uint32_t marksBefore;  // frame marks before the record in the file
  bool operator==(const Bookmark& other) const {
    return number == other.number && frame == other.frame && marksBefore == other.marksBefore;
  }
};

void PrintTo(const Bookmark& b, std::ostream* out) {
  *out << "bookmark " << b.number << " of frame " << b.frame << " after " << b.marksBefore
       << " frame marks";
}

// The bookmark records of a capture file; a fault of the file fails the test.
std::vector<Bookmark> BookmarksIn(const std::string& path) {
  std::vector<Bookmark> bookmarks;
  FILE* file = fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return bookmarks;
  std::string error;
  CaptureReader reader;
  EXPECT_TRUE(reader.Open(file, &error)) << error;
  CaptureRecord record;
  uint32_t marks = 0;
  CaptureReader::Result result;
  while ((result = reader.Next(&record, &error)) == CaptureReader::kRecord) {
    if (record.kind == kFrameMarkRecord) ++marks;
    if (record.kind != kBookmarkRecord) continue;
    EXPECT_EQ(record.op, 0);
    EXPECT_EQ(record.payload.size(), 8u);
    PayloadReader in(record.payload, reader.WordSize());
    Bookmark bookmark;
    bookmark.number = in.U32();
    bookmark.frame = in.U32();
    bookmark.marksBefore = marks;
    bookmarks.push_back(bookmark);
  }
  EXPECT_EQ(result, CaptureReader::kEndOfFile) << error;
  fclose(file);
  return bookmarks;
}

// The log lines that hold `words`, the capture's start line aside (its
// file's folder may hold any word).
std::vector<std::string> LinesWith(const RecordingHost& engine, const std::string& words) {
  const std::string start = "ORVO capture: recording to ";
  std::vector<std::string> lines;
  for (const std::string& line : engine.logLines) {
    if (line.find(words) != std::string::npos && line.rfind(start, 0) != 0) lines.push_back(line);
  }
  return lines;
}

// A capture for one test into a file of its name, with the bookmark key
// ORVO_CAPTURE_KEY names (none: the default).
class BookmarkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keyboard.Open()) << "no X display"; }
  void TearDown() override {
    Release();
    unsetenv("ORVO_CAPTURE_KEY");
  }

  void StartCapture(const char* keyVariable, const std::string& name) {
    path = CaptureFilePath(name);
    remove(path.c_str());
    setenv("ORVO_CAPTURE_FILE", path.c_str(), 1);
    unsetenv("ORVO_CAPTURE_LIMIT_MB");
    if (keyVariable) {
      setenv("ORVO_CAPTURE_KEY", keyVariable, 1);
    } else {
      unsetenv("ORVO_CAPTURE_KEY");
    }
    game.logLines.clear();
    capture = CapturePlugin().Initialize(&game);
    ASSERT_NE(capture, nullptr);
    renderer = RendererBehindTheCapture();
    ASSERT_NE(renderer, nullptr);
    renderer->calls.clear();
  }

  // One frame of a quad, a frame's time after the one before.
  void Frame() {
    SleepMilliseconds(kFrameMilliseconds);
    Quad quad = {};
    capture->Draw_Quad(&quad);
    capture->Frame_End();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  void Release() {
    if (capture) capture->Core_Release();
    capture = nullptr;
  }

  Keyboard keyboard;
  RecordingHost game;
  ORVO* capture = nullptr;
  RecordingRenderer* renderer = nullptr;
  std::string path;
};

TEST_F(BookmarkTest, AKeyHeldAcrossAFrameMarksThatFrameOnce) {
  StartCapture(nullptr, "key_held");
  Frames(3);  // 0 to 2
  keyboard.Press(XK_F12);
  Frames(3);  // 3 to 5, the key held across them
  keyboard.Release(XK_F12);
  Frames(2);  // 6 and 7
  keyboard.Press(XK_F12);
  Frame();  // 8
  keyboard.Release(XK_F12);
  Frame();  // 9
  Release();

  // Each in the records of the frame it marks, before that frame's mark.
  EXPECT_EQ(BookmarksIn(path), (std::vector<Bookmark>{{1, 3, 3}, {2, 8, 8}}));
  EXPECT_EQ(LinesWith(game, "bookmark"),
            (std::vector<std::string>{"ORVO capture: bookmark 1 at frame 3",
                                      "ORVO capture: bookmark 2 at frame 8"}));
  EXPECT_EQ(renderer->CallsTo(84), 10);
  RecordingRenderer replayed;
  ReplayEngine engine;
  EXPECT_EQ(Replay(path, replayed, engine), "");
  EXPECT_EQ(replayed.CallsTo(84), 10);
}

TEST_F(BookmarkTest, TheKeyTheVariableNamesIsTheOneRead) {
  const struct {
    const char* name;
    KeySym key;
  } cases[] = {{"ScrollLock", XK_Scroll_Lock}, {"pause", XK_Pause}, {"F1", XK_F1},
               {"f11", XK_F11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ORVO_CAPTURE_KEY=") + c.name);
    StartCapture(c.name, "key_named");
    EXPECT_EQ(LinesWith(game, "ORVO_CAPTURE_KEY"), std::vector<std::string>{});
    keyboard.Press(XK_F12);
    Frame();  // 0: F12 is no bookmark key now
    keyboard.Release(XK_F12);
    Frame();  // 1
    keyboard.Press(c.key);
    Frames(2);  // 2 and 3
    keyboard.Release(c.key);
    Release();
    EXPECT_EQ(BookmarksIn(path), (std::vector<Bookmark>{{1, 2, 2}}));
    EXPECT_EQ(LinesWith(game, "bookmark"),
              std::vector<std::string>{"ORVO capture: bookmark 1 at frame 2"});
  }
}

TEST_F(BookmarkTest, AKeyNameItCannotTakeIsSaidAndF12IsRead) {
  for (const char* value : {"F25", "F0", "Escape", "F12 ", "F", "Scroll Lock", "mark:1"}) {
    SCOPED_TRACE(std::string("ORVO_CAPTURE_KEY=") + value);
    StartCapture(value, "key_unknown");
    EXPECT_EQ(LinesWith(game, "ORVO_CAPTURE_KEY"),
              std::vector<std::string>{std::string("ORVO capture: ORVO_CAPTURE_KEY \"") + value +
                                       "\" is not a key name from F1 to F24, Pause or "
                                       "ScrollLock; the bookmark key is F12"});
    Frame();
    keyboard.Press(XK_F12);
    Frame();
    keyboard.Release(XK_F12);
    Release();
    EXPECT_EQ(BookmarksIn(path), (std::vector<Bookmark>{{1, 1, 1}}));
  }
}

// A game drawing far faster than the capture reads the key (once each
// 8 ms) still has a press held for some of those reads: one bookmark, of a
// frame drawn while the key was down.
TEST_F(BookmarkTest, AGameDrawingThousandsOfFramesASecondStillGetsItsBookmarkOnce) {
  StartCapture(nullptr, "key_fast_game");
  Frame();  // 0, the key read up
  keyboard.Press(XK_F12);
  const uint32_t firstHeld = 1;
  uint32_t frames = firstHeld;
  Quad quad = {};
  for (timespec start = Now(); MillisecondsSince(start) < 40; ++frames) {
    capture->Draw_Quad(&quad);
    capture->Frame_End();
  }
  keyboard.Release(XK_F12);
  Frames(2);
  Release();
  const std::vector<Bookmark> bookmarks = BookmarksIn(path);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].number, 1u);
  EXPECT_GE(bookmarks[0].frame, firstHeld);
  EXPECT_LT(bookmarks[0].frame, frames);
  EXPECT_EQ(bookmarks[0].marksBefore, bookmarks[0].frame);
}

// The key a keyboard does not have: Xvfb's has no F24.
TEST_F(BookmarkTest, AKeyTheKeyboardDoesNotHaveIsSaidOnce) {
  if (keyboard.Has(XK_F24)) GTEST_SKIP() << "this display's keyboard has F24";
  StartCapture("F24", "key_not_on_the_keyboard");
  Frames(2);
  Release();
  EXPECT_EQ(LinesWith(game, "bookmark"),
            std::vector<std::string>{"ORVO capture: the X display's keyboard has no key F24; no "
                                     "bookmarks can be made"});
  EXPECT_EQ(BookmarksIn(path), std::vector<Bookmark>{});
}

TEST_F(BookmarkTest, WithoutADisplaySaysOnceThatNoBookmarksCanBeMade) {
  const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  StartCapture(nullptr, "key_without_display");
  setenv("DISPLAY", display.c_str(), 1);
  keyboard.Press(XK_F12);
  Frames(3);
  keyboard.Release(XK_F12);
  Frame();
  Release();
  EXPECT_EQ(LinesWith(game, "bookmark"),
            std::vector<std::string>{"ORVO capture: the X display \"\" cannot be opened to read "
                                     "the bookmark key F12; no bookmarks can be made"});
  EXPECT_EQ(BookmarksIn(path), std::vector<Bookmark>{});
  EXPECT_EQ(renderer->CallsTo(84), 4);
}

}  // namespace
