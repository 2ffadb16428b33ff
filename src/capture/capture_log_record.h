// The engine's log lines kept in the capture (log records, capture_format.h):
// every line the renderer writes through Core_Log, the capture's own, and on
// Windows the debug build's reports, which it writes as debug strings
// (OutputDebugStringA) and not through the engine, heard here as they are
// raised. Each is recorded with the frame it came in; the engine gets every
// line as it would without the capture.
//
// The capture file is the game's thread's (the renderer's, by its
// contract): a line written on another thread reaches the engine and is not
// recorded, so a record never waits for the game's thread nor comes between
// two of its calls' records. Lines said before the file is open (the size
// limit's) are held and recorded as soon as it is.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

class CaptureFile;

// A printf-style line formatted once: in place when short, else in memory
// of its own (cut to the short room when there is none).
class FormattedLine {
 public:
  FormattedLine(const char* format, va_list arguments);
  ~FormattedLine();
  FormattedLine(const FormattedLine&) = delete;
  FormattedLine& operator=(const FormattedLine&) = delete;
  const char* Text() const { return text_; }

 private:
  char small_[512];
  char* text_ = small_;
};

class CaptureLogRecorder {
 public:
  // A line longer than this is recorded cut to it (the engine gets it
  // whole): a record the game's thread never waits for.
  static constexpr uint32_t kMostRecordedBytes = 64u << 10;

  // Lines are recorded into `file` from now on, from the calling thread,
  // with the frame `frame` points to; the lines held are recorded first.
  // On Windows the debug build's reports are listened for.
  void Start(CaptureFile* file, const uint32_t* frame);
  // The thread the renderer draws on from now on (at its set-up).
  void TakeThisThread();
  // Records `text` (held while no file is open yet).
  void Line(const char* text);
  // Stops listening for the debug build's reports; nothing more is
  // recorded. Before the capture's object is freed.
  void Stop();

 private:
  void Record(const char* text, size_t length);
  void Hold(const char* text);

  CaptureFile* file_ = nullptr;
  const uint32_t* frame_ = nullptr;
  uint64_t thread_ = 0;
  bool started_ = false;
  // Lines before Start, each with its terminator; what does not fit is not
  // held.
  char held_[2048];
  size_t heldBytes_ = 0;
};
