// Reports of the wrong calls the renderer mends, for the game developer who
// runs the debug plug-in. One line per report, prefixed with the plug-in's
// name: the operation with the values it got, what was wrong, and what was
// done instead, e.g.
//   ORVO_REPORT("Batch_Close(%d): above the open run's capacity of %d quads; drew %d",
//               count, capacity, capacity);
// Each call site is one kind of report: its format string. Of each kind at
// most REPORTS_PER_KIND_PER_FRAME lines are written between two Frame_Ends;
// Frame_End then writes one line counting the rest.
//
// The debug builds also ask OpenGL for its errors after each run drawn and
// at Frame_End, and report them with the operation that was running.
//
// The release builds compile every report away, arguments included, so the
// drawing paths carry no trace of them.
#pragma once

#include <stdint.h>

constexpr int REPORTS_PER_KIND_PER_FRAME = 3;

// A handle or id as "0x%llX" takes it, whatever the width of the word.
inline unsigned long long ReportHex(uintptr_t value) { return value; }

#if defined(ORVO_REPORTS)
void ReportMended(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line of figures (frame_figures.h), which the flood limit does not
// count: they come at most once a span of frames and at the last release.
void ReportFigures(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports every error OpenGL holds, as found by `operation` `when` (e.g.
// "after drawing a run").
void ReportOpenGLErrors(const char* operation, const char* when);
// The end of a frame: the count of what was held back, and a fresh start.
void ReportFrameEnd();
// A new renderer object starts with nothing counted.
void ReportStart();
// "lines", "triangles", "quads" or "primitives", for a primitive type.
const char* ReportPrimitiveName(int32_t type);

#define ORVO_REPORT(...) ReportMended(__VA_ARGS__)
#define ORVO_REPORT_OPENGL_ERRORS(operation, when) ReportOpenGLErrors(operation, when)
#define ORVO_REPORT_FRAME_END() ReportFrameEnd()
#define ORVO_REPORT_START() ReportStart()

// A helper that reports for the interface operation that called it takes
// that operation's name as a last parameter, filled in at the call site:
// ORVO_CALLER in its declaration, ORVO_CALLER_NAMED in its definition,
// ORVO_PASS_CALLER where it hands the name on to another such helper.
#define ORVO_CALLER , const char* caller = __builtin_FUNCTION()
#define ORVO_CALLER_NAMED , const char* caller
#define ORVO_PASS_CALLER , caller
#else
#define ORVO_REPORT(...) ((void)0)
#define ORVO_REPORT_OPENGL_ERRORS(operation, when) ((void)0)
#define ORVO_REPORT_FRAME_END() ((void)0)
#define ORVO_REPORT_START() ((void)0)
#define ORVO_CALLER
#define ORVO_CALLER_NAMED
#define ORVO_PASS_CALLER
#endif
