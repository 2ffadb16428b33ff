// The figures of frame_figures.h: the counting, the test of a span and the
// texts of its two lines. Only the debug builds have any of this.
//
// The counts are module-level, like report.cpp's: there is one renderer
// object, and FiguresStart gives each new one a fresh start.
#include "frame_figures.h"

#if defined(ORVO_REPORTS)

#include <assert.h>
#include <stdio.h>

#include "report.h"

namespace {

constexpr size_t kCauseListBytes = 384;

struct RunEndText {
  const char* name;
  const char* remedy;
};

const RunEndText kRunEndTexts[RUN_END_KINDS] = {
#define ORVO_RUN_END_TEXT(name, text, remedy) {text, remedy},
    ORVO_RUN_ENDS(ORVO_RUN_END_TEXT)
#undef ORVO_RUN_END_TEXT
};

FrameFigures figures;

double Average(long long sum, long long count) {
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

double PerCent(long long part, long long whole) { return 100.0 * Average(part, whole); }

// "another texture 75.0%, Frame_End 25.0%": every cause that ended a run,
// in the list's order.
void ListCauses(const FrameCounts& counts, char* text, size_t size) {
  text[0] = '\0';
  size_t used = 0;
  const char* separator = "";
  for (int i = 0; i < RUN_END_KINDS && used < size; ++i) {
    if (counts.endedBy[i] == 0) continue;
    used += static_cast<size_t>(snprintf(text + used, size - used, "%s%s %.1f%%", separator,
                                         kRunEndTexts[i].name,
                                         PerCent(counts.endedBy[i], counts.runs)));
    separator = ", ";
  }
}

const char* Plural(unsigned long long count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

}  // namespace

const char* RunEndName(RunEnd cause) { return kRunEndTexts[static_cast<int>(cause)].name; }
const char* RunEndRemedy(RunEnd cause) { return kRunEndTexts[static_cast<int>(cause)].remedy; }

void FrameCounts::Add(const FrameCounts& other) {
  primitives += other.primitives;
  runs += other.runs;
  binds += other.binds;
  blendChanges += other.blendChanges;
  for (int i = 0; i < RUN_END_KINDS; ++i) endedBy[i] += other.endedBy[i];
}

RunEnd FrameCounts::CommonestEnd() const {
  int commonest = 0;
  for (int i = 1; i < RUN_END_KINDS; ++i) {
    if (endedBy[i] > endedBy[commonest]) commonest = i;
  }
  return static_cast<RunEnd>(commonest);
}

void FrameFigures::RunDrawn(int32_t primitives) {
  // Every place that flushes names its cause first.
  assert(pendingEnd_ != RunEnd::None);
  frame_.primitives += primitives;
  ++frame_.runs;
  if (pendingEnd_ != RunEnd::None) ++frame_.endedBy[static_cast<int>(pendingEnd_)];
  pendingEnd_ = RunEnd::None;
}

bool FrameFigures::EndFrame(PoorBatching* found) {
  span_.Add(frame_);
  total_.Add(frame_);
  frame_ = FrameCounts();
  ++framesDrawn_;
  if (++spanFrames_ < FIGURES_SPAN_FRAMES) return false;
  bool poor = SpanWasPoor(found);
  span_ = FrameCounts();
  spanFrames_ = 0;
  return poor;
}

// Compared in whole numbers, so that a span at a threshold is on the side
// the names say: more than MANY_RUNS_PER_FRAME, fewer than
// FEW_PRIMITIVES_PER_RUN, more than half.
bool FrameFigures::SpanWasPoor(PoorBatching* found) const {
  bool manyRuns = span_.runs > MANY_RUNS_PER_FRAME * spanFrames_;
  bool shortRuns = span_.primitives < FEW_PRIMITIVES_PER_RUN * span_.runs;
  RunEnd cause = span_.CommonestEnd();
  long long endedByCause = span_.endedBy[static_cast<int>(cause)];
  bool oneCause = 2 * endedByCause > span_.runs;
  if (!(manyRuns && shortRuns && oneCause)) return false;
  *found = {framesDrawn_ - spanFrames_ + 1,
            framesDrawn_,
            Average(span_.runs, spanFrames_),
            Average(span_.primitives, span_.runs),
            cause,
            PerCent(endedByCause, span_.runs)};
  return true;
}

void FiguresStart() { figures = FrameFigures(); }

FrameFigures& Figures() { return figures; }

void FiguresFrameEnd() {
  PoorBatching poor;
  if (!figures.EndFrame(&poor)) return;
  ORVO_REPORT(FrameEndPoorBatching, poor.firstFrame, poor.lastFrame, poor.runsPerFrame,
              poor.primitivesPerRun, poor.causePerCent, RunEndName(poor.cause),
              RunEndRemedy(poor.cause));
}

// Two lines, so that each is shown whole: the averages, then the causes,
// which only runs drawn have.
void FiguresSummary(size_t liveSurfaces, size_t liveCanvases) {
  const FrameCounts& totals = figures.Totals();
  const long long frames = figures.FramesDrawn();
  ORVO_REPORT(CoreReleaseSummary, frames, Plural(frames, "frame", "frames"),
              Average(totals.primitives, frames), Average(totals.runs, frames),
              Average(totals.binds, frames), Average(totals.blendChanges, frames),
              static_cast<long long>(liveSurfaces), Plural(liveSurfaces, "surface", "surfaces"),
              static_cast<long long>(liveCanvases), Plural(liveCanvases, "canvas", "canvases"));
  if (totals.runs == 0) return;
  char causes[kCauseListBytes];
  ListCauses(totals, causes, sizeof causes);
  ORVO_REPORT(CoreReleaseRunEnds, causes);
}

#endif
