// The reports of the renderer built with them, read from standard error: the
// shared table of wrong calls (tests/support/report_cases.h), then the cases
// only the fakes can bring about: a failing platform step, a failing
// allocation, an error the recording OpenGL answers.
#include <ctype.h>
#include <string.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "renderer/frame_figures.h"
#include "renderer/report_kinds.h"
#include "renderer_fixture.h"
#include "report_cases.h"
#include "tga_image.h"

namespace {

using report_cases::Case;
using report_cases::End;
using report_cases::OpenGL;
using report_cases::Start;

// A fresh renderer for each row: the counts of the flood limit start anew
// with the object.
class ReportTest : public RendererTest {
 protected:
  // The lines `run` makes the renderer write; each must be shown whole
  // where a debugger cuts a debug string.
  template <typename Run>
  std::vector<std::string> LinesOf(Run run) {
    testing::internal::CaptureStderr();
    run();
    std::vector<std::string> lines =
        report_cases::Lines(testing::internal::GetCapturedStderr());
    for (const std::string& line : lines) {
      EXPECT_LT(line.size(), static_cast<size_t>(REPORT_LINE_CHARS)) << line;
    }
    return lines;
  }

  // The lines of the last Core_Release. The tear-down gets a fresh renderer
  // to release.
  std::vector<std::string> LinesOfTheLastRelease() {
    GiveBackWhatReleaseKeeps();
    std::vector<std::string> lines = LinesOf([&] { api->Core_Release(); });
    EXPECT_EQ(instance, nullptr);
    api = Plugin_Initialize(&host);
    renderer = instance;
    return lines;
  }

  void ExpectLines(const std::vector<const char*>& expected,
                   const std::vector<std::string>& lines) {
    EXPECT_EQ(report_cases::Mismatch(expected, lines), "");
  }
};

class SharedReportTest : public ReportTest, public testing::WithParamInterface<Case> {};

TEST_P(SharedReportTest, WritesItsLines) {
  const Case& row = GetParam();
  if (row.openGL == OpenGL::Real) GTEST_SKIP() << "needs a real OpenGL's errors";
  if (row.start == Start::SetUp) {
    ASSERT_TRUE(api->Core_Setup());
  }
  std::vector<std::string> lines = LinesOf([&] { row.run(*api, host); });
  if (row.end == End::Released) {
    std::vector<std::string> released = LinesOfTheLastRelease();
    lines.insert(lines.end(), released.begin(), released.end());
  }
  ExpectLines(row.lines, lines);
}

std::string RowName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c) {
    if (isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

}  // namespace

namespace report_cases {
// A row is shown by its name in test output.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }
}  // namespace report_cases

namespace {

INSTANTIATE_TEST_SUITE_P(Rows, SharedReportTest, testing::ValuesIn(report_cases::Cases()),
                         RowName);

// A Core_Setup that fails at one step reports that step, and nothing else
// changes: the same results and calls as without reports.
struct FailingStep {
  fake_platform::Step step;
  std::vector<const char*> lines;
};

const char kNoPixelFormat[] =
    "orvo_ogl: Core_Setup: ChoosePixelFormat found no 16-bit colour, 16-bit depth, "
    "double-buffered OpenGL format; returned false";

const FailingStep kFailingSteps[] = {
    {fake_platform::Step::GetDC,
     {"orvo_ogl: Core_Setup: GetDC(0x1000) gave no device context", kNoPixelFormat}},
    {fake_platform::Step::ChoosePixelFormat, {kNoPixelFormat}},
    {fake_platform::Step::SetPixelFormat,
     {"orvo_ogl: Core_Setup: SetPixelFormat(7) failed; returned false"}},
    {fake_platform::Step::CreateContext,
     {"orvo_ogl: Core_Setup: wglCreateContext failed; returned false"}},
    {fake_platform::Step::MakeCurrent,
     {"orvo_ogl: Core_Setup: wglMakeCurrent failed; returned false"}},
};

TEST_F(ReportTest, CoreSetupNamesTheStepThatFailed) {
  for (const FailingStep& failing : kFailingSteps) {
    SCOPED_TRACE(testing::Message() << "failing step " << static_cast<int>(failing.step));
    fake_platform::Reset();
    fake_platform::FailAt(failing.step);
    bool result = true;
    ExpectLines(failing.lines, LinesOf([&] { result = api->Core_Setup(); }));
    EXPECT_FALSE(result);
  }
}

const char kNoVertexBuffer[] =
    "orvo_ogl: Core_Setup: no memory for the 288000-byte vertex buffer; returned false";
const char kNoPixels[] =
    "orvo_ogl: Surface_Create(100, 60): no memory for the pixels of a 128 x 64 texture; "
    "returned 0";
const char kNoRecords[] =
    "orvo_ogl: *: no memory for the renderer's records; nothing made, returned 0";
const char kImageTooLarge[] =
    "orvo_ogl: Surface_Load(memory, *): a 101 x 60 image, a side above the driver's largest, "
    "100; returned 0";

TEST_F(ReportTest, AllocationFailuresSayWhatWasNotMade) {
  failing_malloc::FailNext(VERTEX_BUFFER_BYTES);
  ExpectLines({kNoVertexBuffer}, LinesOf([&] { EXPECT_FALSE(api->Core_Setup()); }));

  ASSERT_TRUE(api->Core_Setup());
  // The first texture's room in the record of textures, and a canvas's
  // record.
  ExpectLines({"orvo_ogl: Surface_Create: no memory for the renderer's records; nothing made, "
               "returned 0",
               "orvo_ogl: Surface_Load: no memory for the renderer's records; nothing made, "
               "returned 0",
               "orvo_ogl: Canvas_Create: no memory for the renderer's records; nothing made, "
               "returned 0"},
              LinesOf([&] {
                failing_malloc::FailNext(TextureRecords::kFirstRoom * sizeof(MadeTexture));
                EXPECT_EQ(api->Surface_Create(8, 8), 0u);
                failing_malloc::FailNext(sizeof(SurfaceRecord));
                EXPECT_EQ(api->Surface_Load("image.tga", 0, false), 0u);
                failing_malloc::FailNext(sizeof(CanvasRecord));
                EXPECT_EQ(api->Canvas_Create(8, 8, false), 0u);
              }));
  ExpectLines({kNoPixels},
              LinesOf([&] {
                failing_malloc::FailNextCalloc(128 * 64 * 4);
                EXPECT_EQ(api->Surface_Create(100, 60), 0u);
              }));
}

// The image's own sides are what goes up, and what the driver's largest
// is compared with.
TEST_F(ReportTest, AnImageAboveTheLargestTextureIsNamedWithItsSize) {
  recording_gl::SetMaxTextureSize(100);
  ASSERT_TRUE(api->Core_Setup());
  const TgaImage image = MakeTgaImage(101, 60);
  ExpectLines({kImageTooLarge}, LinesOf([&] {
                EXPECT_EQ(api->Surface_Load(image.encoded.data(),
                                            static_cast<uint32_t>(image.encoded.size()), false),
                          0u);
              }));
}

// An error is found by the first check after it was set: after the run
// that a later primitive ends, or at the end of the frame, and named with
// the operation that was running then.
TEST_F(ReportTest, OpenGLErrorsNameTheRunningOperation) {
  ASSERT_TRUE(api->Core_Setup());
  Quad quad = {};
  ExpectLines({"orvo_ogl: Draw_Line: OpenGL error GL_INVALID_VALUE (0x0501) after drawing a "
               "run; set by a call since the last check, drawing goes on",
               "orvo_ogl: Frame_End: OpenGL error GL_STACK_UNDERFLOW (0x0504) at the end of the "
               "frame; set by a call since the last check, drawing goes on",
               "orvo_ogl: Frame_End: OpenGL error an unknown error (0x0001) at the end of the "
               "frame; set by a call since the last check, drawing goes on"},
              LinesOf([&] {
                api->Frame_Begin(0);
                api->Draw_Quad(&quad);
                recording_gl::RaiseError(GL_INVALID_VALUE);
                api->Draw_Line(0, 0, 1, 1, 0xFFFFFFFFu, 0);  // ends the quads' run
                api->Frame_End();
                api->Frame_Begin(0);  // a frame that draws nothing
                recording_gl::RaiseError(GL_STACK_UNDERFLOW);
                recording_gl::RaiseError(1);
                api->Frame_End();
              }));
  EXPECT_EQ(recording_gl::PendingErrors(), 0u);
}

// An OpenGL without a current context may answer an error to every call:
// each check stops asking after a few, and the flood limit holds the lines.
TEST_F(ReportTest, AnOpenGLThatAlwaysAnswersAnErrorDoesNotHoldUpTheFrame) {
  ASSERT_TRUE(api->Core_Setup());
  for (int i = 0; i < 100; ++i) recording_gl::RaiseError(GL_INVALID_OPERATION);
  std::vector<std::string> lines = LinesOf([&] {
    api->Frame_Begin(0);
    api->Frame_End();
  });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(report_cases::LineMatches("orvo_ogl: Frame_End: 5 more reports of 1 kind *",
                                        lines[3]))
      << lines[3];
  EXPECT_GT(recording_gl::PendingErrors(), 0u);
}

// An asset name is the caller's text: its line breaks do not start a new
// line, and a long one is cut.
TEST_F(ReportTest, AnAssetNameStaysOnOneLine) {
  ASSERT_TRUE(api->Core_Setup());
  const std::string longName(5000, 'n');
  std::vector<std::string> lines = LinesOf([&] {
    EXPECT_EQ(api->Surface_Load("two\nlines\r.png", 0, false), 0u);
    EXPECT_EQ(api->Surface_Load(longName.c_str(), 0, false), 0u);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "orvo_ogl: Surface_Load(two lines .png, 0): the engine has no such asset; returned 0");
  EXPECT_EQ(lines[1], "orvo_ogl: Surface_Load(" + std::string(120, 'n') +
                          ", 0): the engine has no such asset; returned 0");
}

// Each place that ends a run counts it under its own cause, and the
// summary of the last release says so. One frame each: what it draws
// before Frame_End, and the summary's figures that show the cause.
struct RunEndCase {
  const char* name;
  void (*draw)(ORVO& api, SurfaceId first, SurfaceId second);
  const char* averages;  // the summary's first line, from the averages to the changes
  const char* causes;    // its second, after "runs ended by"; null when it has none
};

void DrawQuad(ORVO& api, SurfaceId surface, int32_t blend = DEFAULT_BLEND_MODE) {
  Quad quad = {};
  quad.surface = surface;
  quad.blend = blend;
  api.Draw_Quad(&quad);
}

const RunEndCase kRunEnds[] = {
    {"another texture",
     [](ORVO& api, SurfaceId first, SurfaceId second) {
       DrawQuad(api, first);
       DrawQuad(api, second);
     },
     "2.0 primitives, 2.0 runs, 2.0 texture binds and 0.0 blend-mode changes",
     "another texture 50.0%, Frame_End 50.0%"},
    {"another blend mode",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       DrawQuad(api, first);
       DrawQuad(api, first, MIX_COLOR_ADD);
     },
     "2.0 primitives, 2.0 runs, 1.0 texture binds and 1.0 blend-mode changes",
     "another blend mode 50.0%, Frame_End 50.0%"},
    {"another texture and blend mode: the texture is named",
     [](ORVO& api, SurfaceId first, SurfaceId second) {
       DrawQuad(api, first);
       DrawQuad(api, second, MIX_COLOR_ADD);
     },
     "2.0 primitives, 2.0 runs, 2.0 texture binds and 1.0 blend-mode changes",
     "another texture 50.0%, Frame_End 50.0%"},
    {"a line after a textured quad: the type is named",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       DrawQuad(api, first);
       api.Draw_Line(0, 0, 1, 1, 0xFFFFFFFFu, 0);
     },
     "2.0 primitives, 2.0 runs, 2.0 texture binds and 0.0 blend-mode changes",
     "another primitive type 50.0%, Frame_End 50.0%"},
    {"the run full",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       for (int i = 0; i <= BATCH_MAX_VERTICES / PRIM_QUADS; ++i) DrawQuad(api, first);
     },
     "1001.0 primitives, 2.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     "the run full 50.0%, Frame_End 50.0%"},
    {"Batch_Open, even of the same state",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       DrawQuad(api, first);
       int32_t capacity = 0;
       api.Batch_Open(PRIM_QUADS, first, DEFAULT_BLEND_MODE, &capacity);
       api.Batch_Close(3);
     },
     "4.0 primitives, 2.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     "Batch_Open 50.0%, Frame_End 50.0%"},
    {"View_SetClip",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       DrawQuad(api, first);
       api.View_SetClip(0, 0, 10, 10);
       DrawQuad(api, first);
     },
     "2.0 primitives, 2.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     "View_SetClip 50.0%, Frame_End 50.0%"},
    {"View_SetTransform",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       DrawQuad(api, first);
       api.View_SetTransform(1, 2, 0, 0, 0, 1, 1);
       DrawQuad(api, first);
     },
     "2.0 primitives, 2.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     "View_SetTransform 50.0%, Frame_End 50.0%"},
    {"the run's texture freed",
     [](ORVO& api, SurfaceId, SurfaceId second) {
       DrawQuad(api, second);
       api.Surface_Free(second);
     },
     "1.0 primitives, 1.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     "its texture freed 100.0%"},
    {"the run full and another texture: the run full is named",
     [](ORVO& api, SurfaceId first, SurfaceId second) {
       for (int i = 0; i < BATCH_MAX_VERTICES / PRIM_QUADS; ++i) DrawQuad(api, first);
       DrawQuad(api, second);
     },
     "1001.0 primitives, 2.0 runs, 2.0 texture binds and 0.0 blend-mode changes",
     "the run full 50.0%, Frame_End 50.0%"},
    {"every cause once: the longest list of causes, whole on its line",
     [](ORVO& api, SurfaceId first, SurfaceId second) {
       for (int i = 0; i < BATCH_MAX_VERTICES / PRIM_QUADS; ++i) DrawQuad(api, first);
       DrawQuad(api, first);                  // the run full
       DrawQuad(api, second);                 // another texture
       DrawQuad(api, second, MIX_COLOR_ADD);  // another blend mode
       api.Draw_Line(0, 0, 1, 1, 0xFFFFFFFFu, 0);  // another primitive type
       int32_t capacity = 0;
       api.Batch_Open(PRIM_QUADS, first, DEFAULT_BLEND_MODE, &capacity);
       api.Batch_Close(1);
       api.View_SetClip(0, 0, 0, 0);
       DrawQuad(api, first);
       api.View_SetTransform(1, 2, 0, 0, 0, 1, 1);
       DrawQuad(api, second);
       api.Surface_Free(second);
       DrawQuad(api, first);  // ended by Frame_End
     },
     "1008.0 primitives, 9.0 runs, 6.0 texture binds and 2.0 blend-mode changes",
     "another texture 11.1%, another blend mode 11.1%, another primitive type 11.1%, the run "
     "full 11.1%, Batch_Open 11.1%, View_SetClip 11.1%, View_SetTransform 11.1%, its texture "
     "freed 11.1%, Frame_End 11.1%"},
    {"nothing drawn", [](ORVO&, SurfaceId, SurfaceId) {},
     "0.0 primitives, 0.0 runs, 0.0 texture binds and 0.0 blend-mode changes",
     nullptr},
    {"a run that draws nothing is not a run",
     [](ORVO& api, SurfaceId first, SurfaceId) {
       int32_t capacity = 0;
       api.Batch_Open(PRIM_QUADS, first, DEFAULT_BLEND_MODE, &capacity);
       api.Batch_Close(0);
       api.View_SetClip(0, 0, 0, 0);
     },
     "0.0 primitives, 0.0 runs, 1.0 texture binds and 0.0 blend-mode changes",
     nullptr},
};

TEST_F(ReportTest, EveryEndOfARunIsCountedUnderItsCause) {
  for (const RunEndCase& row : kRunEnds) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(api->Core_Setup());
    SurfaceId first = api->Surface_Create(8, 8);
    SurfaceId second = api->Surface_Create(8, 8);
    api->Frame_Begin(0);
    row.draw(*api, first, second);
    api->Frame_End();
    const std::string summary =
        std::string("orvo_ogl: Core_Release: 1 frame drawn; a frame averaged ") + row.averages +
        "; * still live";
    const std::string causes = std::string("orvo_ogl: Core_Release: runs ended by ") +
                               (row.causes ? row.causes : "");
    std::vector<const char*> expected = {summary.c_str()};
    if (row.causes) expected.push_back(causes.c_str());
    ExpectLines(expected, LinesOfTheLastRelease());
  }
}

// Only the last release writes the summary, and it counts what is live
// then: a surface or canvas freed before is not.
TEST_F(ReportTest, TheSummaryCountsWhatIsLiveAtTheLastReleaseOnly) {
  ASSERT_TRUE(api->Core_Setup());
  api->Surface_Free(api->Surface_Create(8, 8));
  api->Surface_Create(8, 8);
  api->Canvas_Create(8, 8, false);
  api->Canvas_Free(api->Canvas_Create(8, 8, false));
  ORVO* second = Plugin_Initialize(&host);
  EXPECT_EQ(LinesOf([&] { second->Core_Release(); }), std::vector<std::string>{})
      << "a release that is not the last";
  ExpectLines({"orvo_ogl: Core_Release: 0 frames drawn; a frame averaged 0.0 primitives, 0.0 "
               "runs, 0.0 texture binds and 0.0 blend-mode changes; 1 surface and 1 canvas still "
               "live"},
              LinesOfTheLastRelease());
}

// The one list of report kinds and the tests' tables hold each other: every
// kind has a line in a table, and every line a table expects is of exactly
// one kind. The tables: the shared one, and those only the fakes can bring
// about above. A line is of the kinds whose pattern matches it as written
// (a '*' of the line standing for itself); a line whose '*' stands for more
// than one value, as in "View_SetTransform(*)", of those some line matches
// along with it.
struct Kind {
  const char* name;
  std::string pattern;  // its format with each conversion as '*', after the prefix
};

// "%d", "%.120s", "%llX" and the like stand for any text.
std::string PatternOf(const char* format) {
  std::string pattern = "orvo_ogl: ";
  for (const char* c = format; *c; ++c) {
    if (*c != '%') {
      pattern += *c;
    } else if (c[1] == '%') {
      pattern += *++c;
    } else {
      while (c[1] && !strchr("diouxXeEfgGcsp", c[1])) ++c;
      if (c[1]) ++c;
      pattern += '*';
    }
  }
  return pattern;
}

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
#define ORVO_KIND_OF_LIST(name, format) kinds.push_back({#name, PatternOf(format)});
  ORVO_REPORT_KINDS(ORVO_KIND_OF_LIST)
#undef ORVO_KIND_OF_LIST
  return kinds;
}

// True when some line matches both patterns ('*' any text, '?' one
// character in either). `seen` remembers the answers from (i, j) on.
bool SomeLineMatchesBoth(const std::string& a, size_t i, const std::string& b, size_t j,
                         std::vector<signed char>& seen) {
  signed char& answer = seen[i * (b.size() + 1) + j];
  if (answer >= 0) return answer;
  bool both;
  if (i < a.size() && a[i] == '*') {
    both = SomeLineMatchesBoth(a, i + 1, b, j, seen) ||
           (j < b.size() && SomeLineMatchesBoth(a, i, b, j + 1, seen));
  } else if (j < b.size() && b[j] == '*') {
    both = SomeLineMatchesBoth(a, i, b, j + 1, seen) ||
           (i < a.size() && SomeLineMatchesBoth(a, i + 1, b, j, seen));
  } else if (i < a.size() && j < b.size()) {
    both = (a[i] == b[j] || a[i] == '?' || b[j] == '?') &&
           SomeLineMatchesBoth(a, i + 1, b, j + 1, seen);
  } else {
    both = i == a.size() && j == b.size();
  }
  answer = both;
  return both;
}

bool SomeLineMatchesBoth(const std::string& a, const std::string& b) {
  std::vector<signed char> seen((a.size() + 1) * (b.size() + 1), -1);
  return SomeLineMatchesBoth(a, 0, b, 0, seen);
}

std::vector<std::string> LinesOfTheTables() {
  std::vector<std::string> lines;
  for (const Case& row : report_cases::Cases()) {
    lines.insert(lines.end(), row.lines.begin(), row.lines.end());
  }
  for (const FailingStep& failing : kFailingSteps) {
    lines.insert(lines.end(), failing.lines.begin(), failing.lines.end());
  }
  lines.push_back(kNoVertexBuffer);
  lines.push_back(kNoPixels);
  lines.push_back(kNoRecords);
  lines.push_back(kImageTooLarge);
  return lines;
}

TEST(ReportKinds, EveryKindHasALineInATableAndEveryLineExactlyOneKind) {
  const std::vector<Kind> kinds = Kinds();
  const std::vector<std::string> lines = LinesOfTheTables();
  for (const Kind& kind : kinds) {
    bool written = false;
    for (const std::string& line : lines) {
      written = written || SomeLineMatchesBoth(kind.pattern, line);
    }
    EXPECT_TRUE(written) << "no table expects a line of the kind " << kind.name << ": "
                         << kind.pattern;
  }
  for (const std::string& line : lines) {
    std::string of;
    for (const Kind& kind : kinds) {
      if (report_cases::LineMatches(kind.pattern.c_str(), line)) {
        of += std::string(of.empty() ? "" : ", ") + kind.name;
      }
    }
    const bool asWritten = !of.empty();
    for (const Kind& kind : kinds) {
      if (!asWritten && SomeLineMatchesBoth(kind.pattern, line)) {
        of += std::string(of.empty() ? "" : ", ") + kind.name;
      }
    }
    EXPECT_TRUE(!of.empty() && of.find(',') == std::string::npos)
        << "the line '" << line << "' is of " << (of.empty() ? "no kind of the list" : of);
  }
}

// The docs' section on the figures shows each line as the plug-in writes
// it and names each cause as the lines do: its examples are lines of the
// list's kinds, and its table has every cause.
std::vector<std::string> LinesOfFile(const char* path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(ReportKinds, TheFiguresDocShowsLinesOfTheListAndEveryCause) {
  const std::vector<std::string> doc = LinesOfFile(ORVO_FIGURES_DOC);
  ASSERT_FALSE(doc.empty()) << "cannot read " << ORVO_FIGURES_DOC;
  const std::vector<Kind> kinds = Kinds();
  int examples = 0;
  for (const std::string& line : doc) {
    if (line.rfind("orvo_ogl: ", 0) != 0) continue;
    ++examples;
    int of = 0;
    for (const Kind& kind : kinds) of += report_cases::LineMatches(kind.pattern.c_str(), line);
    EXPECT_EQ(of, 1) << "the doc's line '" << line << "'";
  }
  EXPECT_GE(examples, 2) << "the warning and the summary";
  for (int i = 0; i < RUN_END_KINDS; ++i) {
    const std::string cell = std::string("| `") + RunEndName(static_cast<RunEnd>(i)) + "` |";
    bool listed = false;
    for (const std::string& line : doc) listed = listed || line.rfind(cell, 0) == 0;
    EXPECT_TRUE(listed) << "no row of the doc's table starts with " << cell;
  }
}

}  // namespace
