// Reports of the wrong calls the renderer mends, for the game developer who
// runs the debug plug-in. One line per report, prefixed with the plug-in's
// name: the operation with the values it got, what was wrong, and what was
// done instead, e.g.
//   ORVO_REPORT("Batch_Close(%d): above the open run's capacity of %d quads; drew %d",
//               count, capacity, capacity);
// Each call site is one kind of report: its format string.
//
// The release builds compile every report away, arguments included, so the
// drawing paths carry no trace of them.
#pragma once

#if defined(ORVO_REPORTS)
void ReportMended(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define ORVO_REPORT(...) ReportMended(__VA_ARGS__)
#else
#define ORVO_REPORT(...) ((void)0)
#endif
