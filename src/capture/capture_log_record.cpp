#include "capture_log_record.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "capture_file.h"
#include "capture_format/capture_format.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

using namespace capture_format;

namespace {

uint64_t ThisThread() {
#if defined(_WIN32)
  return GetCurrentThreadId();
#else
  return static_cast<uint64_t>(pthread_self());
#endif
}

#if defined(_WIN32)
// What OutputDebugStringA raises: its parameters are the text's length
// with its terminator and the text's address.
constexpr DWORD kDebugStringRaised = 0x40010006;  // DBG_PRINTEXCEPTION_C
// The debug build's reports begin so (src/orvo_ogl/renderer/report.cpp);
// the game's own debug strings are not the renderer's lines.
constexpr char kReportPrefix[] = "orvo_ogl: ";

CaptureLogRecorder* listening;
void* listener;

// Hears the string and lets it go on its way, to a debugger or a viewer,
// as it would without the capture.
LONG CALLBACK HearDebugString(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* raised = exception->ExceptionRecord;
  if (raised->ExceptionCode == kDebugStringRaised && raised->NumberParameters >= 2 && listening) {
    const char* text = reinterpret_cast<const char*>(raised->ExceptionInformation[1]);
    const size_t length = static_cast<size_t>(raised->ExceptionInformation[0]);
    if (text && length > sizeof kReportPrefix &&
        strncmp(text, kReportPrefix, sizeof kReportPrefix - 1) == 0) {
      listening->Line(text);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// First among the handlers, so that one of the game's that ends the search
// cannot keep a report from the capture; every string goes on from here.
void Listen(CaptureLogRecorder* recorder) {
  listening = recorder;
  if (!listener) listener = AddVectoredExceptionHandler(1, HearDebugString);
}

void StopListening() {
  listening = nullptr;
  if (listener) RemoveVectoredExceptionHandler(listener);
  listener = nullptr;
}
#else
// Natively the debug build writes its reports on standard error.
void Listen(CaptureLogRecorder*) {}
void StopListening() {}
#endif

}  // namespace

FormattedLine::FormattedLine(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  const int length = vsnprintf(small_, sizeof small_, format, arguments);
  if (length < 0) {
    small_[0] = '\0';
  } else if (static_cast<size_t>(length) >= sizeof small_) {
    char* whole = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (whole) {
      vsnprintf(whole, static_cast<size_t>(length) + 1, format, again);
      text_ = whole;
    }
  }
  va_end(again);
}

FormattedLine::~FormattedLine() {
  if (text_ != small_) free(text_);
}

void CaptureLogRecorder::Start(CaptureFile* file, const uint32_t* frame) {
  file_ = file;
  frame_ = frame;
  TakeThisThread();
  started_ = true;
  for (size_t at = 0; at < heldBytes_; at += strlen(held_ + at) + 1) Line(held_ + at);
  heldBytes_ = 0;
  Listen(this);
}

void CaptureLogRecorder::TakeThisThread() { thread_ = ThisThread(); }

void CaptureLogRecorder::Line(const char* text) {
  if (!text) return;
  if (!started_) {
    Hold(text);
    return;
  }
  // The thread first: the file's state is the game's thread's to read.
  if (ThisThread() != thread_ || !file_ || !file_->Recording()) return;
  const size_t length = strlen(text);
  Record(text, length < kMostRecordedBytes ? length : kMostRecordedBytes);
}

void CaptureLogRecorder::Stop() {
  StopListening();
  file_ = nullptr;
}

void CaptureLogRecorder::Record(const char* text, size_t length) {
  uint8_t head[8];
  uint8_t* at = head;
  PutU32(at, *frame_);
  PutU32(at, static_cast<uint32_t>(length));
  file_->WriteRecord(kLogRecord, 0, {{head, sizeof head}, {text, length}});
}

void CaptureLogRecorder::Hold(const char* text) {
  const size_t size = strlen(text) + 1;
  if (size > sizeof held_ - heldBytes_) return;
  memcpy(held_ + heldBytes_, text, size);
  heldBytes_ += size;
}
