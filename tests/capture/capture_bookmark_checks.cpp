// The Windows capture plug-in's bookmark key, under Wine: this program is
// the game, the recording renderer (recording_renderer.h), built as a
// Windows file of its own, the renderer behind the capture, and the key is
// pressed as Windows presses it, through SendInput from inside the process
// (the capture reads GetAsyncKeyState, which sees no key pressed on the X
// display while no window of Wine's has the focus).
//   - a key held down across a known frame makes one bookmark record of
//     that frame, in the frame's records, and one line in the log; held
//     across several frames it counts once; the next press is the next
//     bookmark;
//   - ORVO_CAPTURE_KEY names another key, which is then the one read; a
//     name it cannot take is said in one line and F12 is read.
// The keys are the Wine desktop's: run alone, for a key held here would be
// a bookmark in any other capture of the same prefix.
//
// Usage: orvo_capture_bookmark_checks CAPTURE_PLUGIN TEST_RENDERER
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "check_report.h"
#include "plugin_library.h"
#include "recording_host.h"

namespace {

using namespace capture_format;

// Longer than the capture's pause between two reads of the key
// (BookmarkKey::kReadEveryMicroseconds): the key is read at every frame.
constexpr DWORD kFrameMilliseconds = 12;

void SetVariable(const std::string& name, const std::string& value) {
  _putenv((name + "=" + value).c_str());
}

// The key down or up as a keyboard makes it, waited for until
// GetAsyncKeyState shows it; false when it never does.
bool SetKey(WORD key, bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  if (SendInput(1, &input, sizeof input) != 1) return false;
  for (int tries = 0; tries < 500; ++tries) {
    if (((GetAsyncKeyState(key) & 0x8000) != 0) == down) return true;
    Sleep(2);
  }
  return false;
}

// "1 at 3 after 3": a bookmark's number, frame, and the frame marks before
// its record in the file; then the fault, if any.
std::string BookmarksIn(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path;
  std::string error;
  std::string bookmarks;
  CaptureReader reader;
  if (reader.Open(file, &error)) {
    CaptureRecord record;
    uint32_t marks = 0;
    while (reader.Next(&record, &error) == CaptureReader::kRecord) {
      if (record.kind == kFrameMarkRecord) ++marks;
      if (record.kind != kBookmarkRecord) continue;
      PayloadReader in(record.payload, reader.WordSize());
      const uint32_t number = in.U32();
      const uint32_t frame = in.U32();
      if (!in.Whole() || record.op != 0) error = "a faulty bookmark record";
      bookmarks += (bookmarks.empty() ? "" : ", ") + std::to_string(number) + " at " +
                   std::to_string(frame) + " after " + std::to_string(marks);
    }
  }
  fclose(file);
  return error.empty() ? bookmarks : bookmarks + " (" + error + ")";
}

// The log's lines that hold `words`, the start line aside, one a line.
std::string LinesWith(const RecordingHost& engine, const std::string& words) {
  const std::string start = "ORVO capture: recording to ";
  std::string lines;
  for (const std::string& line : engine.logLines) {
    if (line.find(words) == std::string::npos || line.rfind(start, 0) == 0) continue;
    lines += (lines.empty() ? "" : "\n") + line;
  }
  return lines;
}

// One capture: the game's engine, the capture and its file. ORVO_CAPTURE_KEY
// as `keyVariable` (empty: unset).
struct Capture {
  Capture(const PluginLibrary& plugin, const std::string& name, const std::string& keyVariable)
      : path(name + ".orvocap") {
    SetVariable("ORVO_CAPTURE_FILE", path);
    SetVariable("ORVO_CAPTURE_KEY", keyVariable);
    remove(path.c_str());
    capture = plugin.Initialize(&game);
  }
  ~Capture() { Release(); }

  void Frame() {
    Sleep(kFrameMilliseconds);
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

  std::string path;
  RecordingHost game;
  ORVO* capture = nullptr;
};

void CheckHeldKey(CheckReport& report, const PluginLibrary& plugin) {
  Capture run(plugin, "bookmark_held", "");
  if (!report.Check(run.capture != nullptr, "a capture starts")) return;
  run.Frames(3);  // 0 to 2
  bool pressed = SetKey(VK_F12, true);
  run.Frames(3);  // 3 to 5, the key held across them
  pressed = SetKey(VK_F12, false) && pressed;
  run.Frames(2);  // 6 and 7
  pressed = SetKey(VK_F12, true) && pressed;
  run.Frame();  // 8
  pressed = SetKey(VK_F12, false) && pressed;
  run.Frame();  // 9
  run.Release();
  if (!report.Check(pressed, "SendInput presses and lets go of F12, as GetAsyncKeyState shows")) {
    return;
  }
  const std::string bookmarks = BookmarksIn(run.path);
  report.Check(bookmarks == "1 at 3 after 3, 2 at 8 after 8",
               "F12 held across frames 3 to 5 is bookmark 1 of frame 3, once, and pressed at "
               "frame 8 bookmark 2, each in its frame's records",
               bookmarks);
  const std::string lines = LinesWith(run.game, "bookmark");
  report.Check(lines == "ORVO capture: bookmark 1 at frame 3\nORVO capture: bookmark 2 at frame 8",
               "each bookmark is a line in the log", lines);
}

void CheckNamedKeys(CheckReport& report, const PluginLibrary& plugin) {
  const struct {
    const char* name;
    WORD key;
  } cases[] = {{"Pause", VK_PAUSE}, {"scrolllock", VK_SCROLL}, {"F1", VK_F1}, {"F24", VK_F24}};
  for (const auto& c : cases) {
    Capture run(plugin, "bookmark_named", c.name);
    if (!report.Check(run.capture != nullptr, "a capture starts")) return;
    const std::string said = LinesWith(run.game, "ORVO_CAPTURE_KEY");
    bool pressed = SetKey(VK_F12, true);
    run.Frame();  // 0: F12 is no bookmark key now
    pressed = SetKey(VK_F12, false) && pressed;
    run.Frame();  // 1
    pressed = SetKey(c.key, true) && pressed;
    run.Frames(2);  // 2 and 3
    pressed = SetKey(c.key, false) && pressed;
    run.Release();
    const std::string bookmarks = BookmarksIn(run.path);
    report.Check(pressed && said.empty() && bookmarks == "1 at 2 after 2",
                 std::string("ORVO_CAPTURE_KEY=") + c.name + ": that key is read, not F12",
                 bookmarks + (said.empty() ? "" : "; said " + said));
  }
}

void CheckUnknownKeyName(CheckReport& report, const PluginLibrary& plugin) {
  Capture run(plugin, "bookmark_unknown", "F25");
  if (!report.Check(run.capture != nullptr, "a capture starts")) return;
  const std::string said = LinesWith(run.game, "ORVO_CAPTURE_KEY");
  report.Check(said == "ORVO capture: ORVO_CAPTURE_KEY \"F25\" is not a key name from F1 to F24, "
                       "Pause or ScrollLock; the bookmark key is F12",
               "a key name it cannot take is said in one line", said);
  run.Frame();
  bool pressed = SetKey(VK_F12, true);
  run.Frame();
  pressed = SetKey(VK_F12, false) && pressed;
  run.Release();
  const std::string bookmarks = BookmarksIn(run.path);
  report.Check(pressed && bookmarks == "1 at 1 after 1", "and F12 is read", bookmarks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s CAPTURE_PLUGIN TEST_RENDERER\n", argv[0]);
    return 2;
  }
  SetVariable("ORVO_CAPTURE_RENDERER", argv[2]);
  CheckReport report;
  report.SetSubject("orvo_capture.orvop");
  std::string error;
  std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(argv[1], &error);
  if (report.Check(plugin != nullptr, "loads and binds Plugin_Initialize", error)) {
    CheckHeldKey(report, *plugin);
    CheckNamedKeys(report, *plugin);
    CheckUnknownKeyName(report, *plugin);
  }
  const int status = report.Finish();
  fflush(stdout);
  _Exit(status);
}
