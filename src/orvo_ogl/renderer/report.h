// Reports of the wrong calls the renderer mends, for the game developer who
// runs the debug plug-in. One line per report, prefixed with the plug-in's
// name: the operation with the values it got, what was wrong, and what was
// done instead. Each kind of report is one fault, named with its format in
// the one list of kinds (report_kinds.h), e.g.
//   ORVO_REPORT(BatchCloseAboveCapacity, count, capacity, ReportPrimitiveName(type), capacity);
// Every line goes this one way, its values checked against its kind's
// format by the compiler. Of each kind at most REPORTS_PER_KIND_PER_FRAME
// lines are written between two Frame_Ends; Frame_End then writes one line
// counting the rest. The figures' lines (frame_figures.h) and that count
// come at most once a frame and are never held back.
//
// Each line fits in what a debugger of Windows programs shows of one debug
// string, REPORT_LINE_CHARS with the prefix and the newline; a longer text
// is cut there.
//
// Each operation names itself at its entry with ORVO_OPERATION(__func__)
// (ORVO_ENTRY of orvo_ogl.h); a helper's report takes the name from
// ORVO_RUNNING_OPERATION().
//
// The debug builds also ask OpenGL for its errors after each run drawn and
// at Frame_End, and report them with the operation that was running.
//
// The release builds compile every report away, arguments included, and
// the scopes that name the running operation with them, so the drawing
// paths carry no trace of them and no function's signature depends on the
// build.
#pragma once

#include <stdint.h>

#include "report_kinds.h"

constexpr int REPORTS_PER_KIND_PER_FRAME = 3;
// Wine shows about 300 bytes of a debug string, its quotes and the escapes
// of a newline included.
constexpr int REPORT_LINE_CHARS = 280;

// A handle or id as "0x%llX" takes it, whatever the width of the word.
inline unsigned long long ReportHex(uintptr_t value) { return value; }
inline unsigned long long ReportHex(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

#if defined(ORVO_REPORTS)
// A value that does not fit its kind's format stops the build, rather than
// a line that prints the wrong thing.
#pragma GCC diagnostic error "-Wformat"

// `format` is the kind's own (ORVO_REPORT passes it, so that it is checked
// against the values).
void Report(ReportKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports every error OpenGL holds, as found by the running operation
// `when` (e.g. "after drawing a run").
void ReportOpenGLErrors(const char* when);
// The end of a frame: the count of what was held back, and a fresh start.
void ReportFrameEnd();
// A new renderer object starts with nothing counted.
void ReportStart();
// "lines", "triangles", "quads" or "primitives", for a primitive type.
const char* ReportPrimitiveName(int32_t type);

// The interface operation that is running, for the reports of the helpers
// it calls: named once, at its public entry, by a scope that puts the outer
// one back as it ends (Canvas_Create runs Surface_Create, say). One name at
// a time is enough: the renderer runs on one thread by contract.
class ReportOperationScope {
 public:
  explicit ReportOperationScope(const char* operation);
  ~ReportOperationScope();
  ReportOperationScope(const ReportOperationScope&) = delete;
  ReportOperationScope& operator=(const ReportOperationScope&) = delete;

 private:
  const char* outer_;
};
// The running operation's name; "the renderer" outside every scope.
const char* ReportRunningOperation();

#define ORVO_REPORT(kind, ...) Report(ReportKind::kind, report_formats::kind, ##__VA_ARGS__)
#define ORVO_REPORT_OPENGL_ERRORS(when) ReportOpenGLErrors(when)
#define ORVO_REPORT_FRAME_END() ReportFrameEnd()
#define ORVO_REPORT_START() ReportStart()
#define ORVO_OPERATION(name) const ReportOperationScope reportOperationScope(name)
#define ORVO_RUNNING_OPERATION() ReportRunningOperation()
#else
#define ORVO_REPORT(...) ((void)0)
#define ORVO_REPORT_OPENGL_ERRORS(when) ((void)0)
#define ORVO_REPORT_FRAME_END() ((void)0)
#define ORVO_REPORT_START() ((void)0)
#define ORVO_OPERATION(name) ((void)0)
#endif
