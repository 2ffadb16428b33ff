// The debug builds' figures of how frames are drawn, on their own: which
// spans of frames count as batched poorly, that a span gives at most one
// verdict, and what the totals keep. The lines they give, with the renderer
// counting, are in reports_test.cpp and the shared table of report rows.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/frame_figures.h"

namespace {

// A share of a frame's runs that ended for one cause.
struct Ends {
  RunEnd cause;
  int runs;
};

// Every frame of a span: its runs, each of `primitivesPerRun`, ended as
// `ends` says.
struct SpanCase {
  const char* name;
  int primitivesPerRun;
  std::vector<Ends> ends;
  bool poor;
  RunEnd cause;  // when poor
};

void DrawRuns(FrameFigures& figures, const std::vector<Ends>& ends, int primitivesPerRun) {
  for (const Ends& share : ends) {
    for (int i = 0; i < share.runs; ++i) {
      figures.RunEnds(share.cause);
      figures.RunDrawn(primitivesPerRun);
    }
  }
}

// Frames up to the end of the first span; the verdict of the last.
bool DrawSpan(FrameFigures& figures, const std::vector<Ends>& ends, int primitivesPerRun,
              PoorBatching* found) {
  for (int frame = 1; frame < FIGURES_SPAN_FRAMES; ++frame) {
    DrawRuns(figures, ends, primitivesPerRun);
    EXPECT_FALSE(figures.EndFrame(found)) << "a verdict before the span's end, frame " << frame;
  }
  DrawRuns(figures, ends, primitivesPerRun);
  return figures.EndFrame(found);
}

const SpanCase kSpans[] = {
    {"alternating textures", 1, {{RunEnd::Texture, 119}, {RunEnd::FrameEnd, 1}}, true,
     RunEnd::Texture},
    {"51 runs a frame, just more than many", 1, {{RunEnd::Texture, 51}}, true, RunEnd::Texture},
    {"50 runs a frame, not more than many", 1, {{RunEnd::Texture, 50}}, false, RunEnd::Texture},
    {"runs of 3 primitives, fewer than few", 3, {{RunEnd::BlendMode, 60}}, true,
     RunEnd::BlendMode},
    {"runs of 4 primitives, not fewer than few", 4, {{RunEnd::Texture, 60}}, false,
     RunEnd::Texture},
    {"two causes, each half", 1, {{RunEnd::Texture, 30}, {RunEnd::BlendMode, 30}}, false,
     RunEnd::Texture},
    {"one cause just more than half", 1,
     {{RunEnd::Texture, 29}, {RunEnd::Type, 31}}, true, RunEnd::Type},
    {"lines between sprites", 2, {{RunEnd::Type, 200}, {RunEnd::FrameEnd, 1}}, true,
     RunEnd::Type},
    {"Batch_Open runs of one primitive", 1, {{RunEnd::BatchOpen, 80}}, true, RunEnd::BatchOpen},
    {"a clip for every sprite", 1, {{RunEnd::Clip, 70}}, true, RunEnd::Clip},
    {"long runs", 1000, {{RunEnd::Full, 60}, {RunEnd::FrameEnd, 1}}, false, RunEnd::Full},
    {"small frames", 1, {{RunEnd::Texture, 9}, {RunEnd::FrameEnd, 1}}, false, RunEnd::Texture},
    {"empty frames", 1, {}, false, RunEnd::Texture},
};

TEST(FrameFigures, ASpanIsPoorWhenItsRunsAreManyShortAndMostlyEndedByOneCause) {
  for (const SpanCase& span : kSpans) {
    SCOPED_TRACE(span.name);
    FrameFigures figures;
    PoorBatching found = {};
    bool poor = DrawSpan(figures, span.ends, span.primitivesPerRun, &found);
    EXPECT_EQ(poor, span.poor);
    if (poor) {
      EXPECT_EQ(static_cast<int>(found.cause), static_cast<int>(span.cause));
    }
  }
}

TEST(FrameFigures, TheVerdictNamesItsFramesAndFigures) {
  FrameFigures figures;
  PoorBatching found = {};
  ASSERT_TRUE(DrawSpan(figures, {{RunEnd::Texture, 119}, {RunEnd::FrameEnd, 1}}, 2, &found));
  EXPECT_EQ(found.firstFrame, 1);
  EXPECT_EQ(found.lastFrame, FIGURES_SPAN_FRAMES);
  EXPECT_DOUBLE_EQ(found.runsPerFrame, 120.0);
  EXPECT_DOUBLE_EQ(found.primitivesPerRun, 2.0);
  EXPECT_DOUBLE_EQ(found.causePerCent, 100.0 * 119 / 120);
}

// The span is averaged, not its worst frame: a few crowded frames among
// many small ones do not make it poor.
TEST(FrameFigures, AFewCrowdedFramesInASpanOfSmallOnesAreQuiet) {
  FrameFigures figures;
  PoorBatching found = {};
  for (int frame = 1; frame <= FIGURES_SPAN_FRAMES; ++frame) {
    if (frame <= 10) DrawRuns(figures, {{RunEnd::Texture, 600}}, 1);
    bool poor = figures.EndFrame(&found);
    EXPECT_FALSE(poor) << "frame " << frame;
  }
}

// A game that batches poorly all along hears of it once a span, and each
// verdict is of its own span's frames.
TEST(FrameFigures, OneVerdictPerSpanOfItsOwnFrames) {
  FrameFigures figures;
  std::vector<long long> verdictsAt;
  std::vector<long long> firstFrames;
  for (int frame = 1; frame <= 3 * FIGURES_SPAN_FRAMES + 10; ++frame) {
    DrawRuns(figures, {{RunEnd::Texture, 60}}, 1);
    PoorBatching found = {};
    if (figures.EndFrame(&found)) {
      verdictsAt.push_back(frame);
      firstFrames.push_back(found.firstFrame);
      EXPECT_EQ(found.lastFrame, frame);
    }
  }
  const long long span = FIGURES_SPAN_FRAMES;
  EXPECT_EQ(verdictsAt, (std::vector<long long>{span, 2 * span, 3 * span}));
  EXPECT_EQ(firstFrames, (std::vector<long long>{1, span + 1, 2 * span + 1}));
}

// A span that was poor starts the next one afresh: good batching after it
// stays quiet.
TEST(FrameFigures, ASpanAfterAPoorOneIsJudgedOnItsOwn) {
  FrameFigures figures;
  PoorBatching found = {};
  ASSERT_TRUE(DrawSpan(figures, {{RunEnd::Texture, 60}}, 1, &found));
  EXPECT_FALSE(DrawSpan(figures, {{RunEnd::FrameEnd, 1}}, 60, &found));
}

TEST(FrameFigures, TotalsKeepEveryEndedFrame) {
  FrameFigures figures;
  PoorBatching found = {};
  for (int frame = 0; frame < 3; ++frame) {
    figures.TextureBound();
    figures.TextureBound();
    figures.BlendModeChanged();
    DrawRuns(figures, {{RunEnd::Texture, 2}, {RunEnd::FrameEnd, 1}}, 5);
    figures.EndFrame(&found);
  }
  // A frame not ended yet is not in the totals.
  DrawRuns(figures, {{RunEnd::Clip, 4}}, 1);
  figures.TextureBound();

  const FrameCounts& totals = figures.Totals();
  EXPECT_EQ(figures.FramesDrawn(), 3);
  EXPECT_EQ(totals.primitives, 45);
  EXPECT_EQ(totals.runs, 9);
  EXPECT_EQ(totals.binds, 6);
  EXPECT_EQ(totals.blendChanges, 3);
  EXPECT_EQ(totals.endedBy[static_cast<int>(RunEnd::Texture)], 6);
  EXPECT_EQ(totals.endedBy[static_cast<int>(RunEnd::FrameEnd)], 3);
  EXPECT_EQ(totals.endedBy[static_cast<int>(RunEnd::Clip)], 0);
}

}  // namespace
