// Compiled, never run, by the test beside it in CMakeLists.txt: a report
// whose values fit its kind's format compiles, and one with a value of the
// wrong type stops the build.
#include "renderer/report.h"

void ReportOfEveryShape(int32_t count, uint32_t surface, const char* name) {
  ORVO_REPORT(BatchCloseNoRun, count);
  ORVO_REPORT(SurfaceFreeCanvas, surface);
  ORVO_REPORT(CoreReleaseRunEnds, name);
#if defined(ORVO_PROBE_WRONG_VALUE)
  ORVO_REPORT(BatchCloseNoRun, name);
#endif
}
