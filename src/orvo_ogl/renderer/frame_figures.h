// The debug file's figures of how frames are drawn, for the game developer
// who asks why a frame is slow: per frame the primitives drawn, the runs
// they were drawn in, the texture binds and blend-mode changes, and why
// each run ended (the causes of run_end.h). From them come these lines:
//   - at the end of every span of FIGURES_SPAN_FRAMES frames, one warning
//     when the span's frames average more than MANY_RUNS_PER_FRAME runs of
//     fewer than FEW_PRIMITIVES_PER_RUN primitives and one cause ends more
//     than half of them: it names the cause, its figures and what would
//     merge the runs;
//   - at the last Core_Release, a summary: frames drawn, the averages per
//     frame and the surfaces and canvases still live, and, when any run
//     was drawn, a second line with the causes of run ends in per cent.
//
// Each run costs a driver call, so runs many and short are almost always
// why a frame drawn through the plug-in is slow, and the cause that ends
// most of them is what to change.
//
// What it does not do: it never calls OpenGL and never changes what is
// drawn. The release builds have none of it: every ORVO_FIGURES_ macro
// compiles to nothing, its arguments included.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "run_end.h"

// A span's frames are averaged together; a game at 60 frames a second gets
// at most one warning every five seconds.
constexpr int FIGURES_SPAN_FRAMES = 300;
// More runs a frame than this, of fewer primitives a run than that, is
// batching poor enough to cost a frame its time. The three stand outside the
// build switch so that tests of both builds can name them; they make no code.
constexpr int MANY_RUNS_PER_FRAME = 50;
constexpr int FEW_PRIMITIVES_PER_RUN = 4;

#if defined(ORVO_REPORTS)

const char* RunEndName(RunEnd cause);
const char* RunEndRemedy(RunEnd cause);

struct FrameCounts {
  long long primitives = 0;
  long long runs = 0;
  long long binds = 0;
  long long blendChanges = 0;
  long long endedBy[RUN_END_KINDS] = {};

  void Add(const FrameCounts& other);
  // The cause that ended the most runs; the first of equals.
  RunEnd CommonestEnd() const;
};

// A span whose runs were many and short, with one cause ending most.
struct PoorBatching {
  long long firstFrame;  // counted from 1, as the lines name them
  long long lastFrame;
  double runsPerFrame;
  double primitivesPerRun;
  RunEnd cause;
  double causePerCent;
};

// The counts of the frame being drawn, of the span it closes and of the
// renderer's whole life.
class FrameFigures {
 public:
  // The next run drawn ends for `cause`: said by the code that flushes,
  // just before it does; a draw operation says what WhyRunEnds answered.
  void RunEnds(RunEnd cause) { pendingEnd_ = cause; }
  void RunDrawn(int32_t primitives);
  void TextureBound() { ++frame_.binds; }
  void BlendModeChanged() { ++frame_.blendChanges; }

  // Closes the frame. At the end of a span, true with `found` filled when
  // the span's batching was poor.
  bool EndFrame(PoorBatching* found);

  long long FramesDrawn() const { return framesDrawn_; }
  const FrameCounts& Totals() const { return total_; }

 private:
  bool SpanWasPoor(PoorBatching* found) const;

  FrameCounts frame_;
  FrameCounts span_;
  FrameCounts total_;
  long long spanFrames_ = 0;
  long long framesDrawn_ = 0;
  RunEnd pendingEnd_ = RunEnd::None;  // none said
};

// The renderer's figures: one object, like the flood counts of report.cpp.
void FiguresStart();
FrameFigures& Figures();
// Closes the frame and writes the span's warning, if any.
void FiguresFrameEnd();
// The summary of the last Core_Release, with the surfaces and the canvases
// the game made and has not freed.
void FiguresSummary(size_t liveSurfaces, size_t liveCanvases);

#define ORVO_FIGURES_START() FiguresStart()
#define ORVO_FIGURES_RUN_ENDS(cause) Figures().RunEnds(cause)
#define ORVO_FIGURES_RUN_DRAWN(primitives) Figures().RunDrawn(primitives)
#define ORVO_FIGURES_TEXTURE_BOUND() Figures().TextureBound()
#define ORVO_FIGURES_BLEND_MODE_CHANGED() Figures().BlendModeChanged()
#define ORVO_FIGURES_FRAME_END() FiguresFrameEnd()
#define ORVO_FIGURES_SUMMARY(liveSurfaces, liveCanvases) FiguresSummary(liveSurfaces, liveCanvases)
#else
#define ORVO_FIGURES_START() ((void)0)
#define ORVO_FIGURES_RUN_ENDS(cause) ((void)0)
#define ORVO_FIGURES_RUN_DRAWN(primitives) ((void)0)
#define ORVO_FIGURES_TEXTURE_BOUND() ((void)0)
#define ORVO_FIGURES_BLEND_MODE_CHANGED() ((void)0)
#define ORVO_FIGURES_FRAME_END() ((void)0)
#define ORVO_FIGURES_SUMMARY(liveSurfaces, liveCanvases) ((void)0)
#endif
