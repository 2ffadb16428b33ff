// The capture plug-in between a game and a renderer that records every call
// (recording_renderer.h), and its capture file read back and played by the
// replayer's player onto another such renderer:
//   - every one of the 108 operations reaches the renderer once with the
//     very bits the game passed, and the renderer's result comes back; every
//     operation the renderer asks of its engine reaches the game's engine
//     the same way; the log arrives formatted;
//   - played back, the capture makes the renderer calls the game made, with
//     the same records, runs and surface bytes, and hands the replay's
//     engine the answers the game's engine gave;
//   - at its size limit or without a file to write, the capture stops, says
//     so once in the log, and every call still goes through;
//   - as it starts, the capture says in one line which file it records to,
//     a name no file had: it never replaces a file; a size limit it cannot
//     take and a renderer it cannot load are each said in a line;
//   - a faulty capture file is refused with its reason by reader and player.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_test_support.h"
#include "distinct_calls.h"
#include "plugin_library.h"
#include "recording_renderer.h"
#include "replay_engine.h"
#include "replay_player.h"

namespace {

using namespace capture_format;

struct Operation {
  int number;
  const char* name;
  Caller direct;  // empty for the log, tested apart
};

// For gtest's messages: the operation, not the bytes of its caller.
void PrintTo(const Operation& op, std::ostream* out) { *out << op.number << " " << op.name; }

#define DESCRIBE_OP(number, result, name, params, args) \
  Operation{number, #name, MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->name(a...); })},
#define DESCRIBE_LOG(number, result, name) Operation{number, #name, {}},

std::vector<Operation> OperationsWithArguments() {
  std::vector<Operation> operations;
  for (const Operation& op : {ORVO_OPERATIONS(DESCRIBE_OP, DESCRIBE_LOG, DESCRIBE_OP, DESCRIBE_OP)}) {
    if (op.direct) operations.push_back(op);
  }
  return operations;
}

#undef DESCRIBE_OP
#undef DESCRIBE_LOG

// The capture's numbered name after `path`, which ends in ".orvocap".
std::string NumberedPath(const std::string& path, int number) {
  if (number < 2) return path;
  return path.substr(0, path.size() - 8) + "-" + std::to_string(number) + ".orvocap";
}

// The current test's name, as a file's: a parameterised test's has a '/'.
std::string CurrentTestName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// Removes the captures a test made in an earlier run, numbered ones too.
void RemoveCaptures(const std::string& test) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::directory_iterator(ORVO_CAPTURE_TEST_FOLDER)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(test, 0) != 0) continue;
    const std::string rest = name.substr(test.size());
    const bool numbered = rest.size() > 9 && rest[0] == '-' &&
                          rest.find_first_not_of("0123456789", 1) == rest.size() - 8;
    if (rest == ".orvocap" || (numbered && rest.compare(rest.size() - 8, 8, ".orvocap") == 0)) {
      fs::remove(entry.path());
    }
  }
}

const char kRecordingTo[] = "ORVO capture: recording to ";

// The file the capture's start line names, from the log lines from
// `first` on; empty when there is none.
std::string RecordedPath(const std::vector<std::string>& lines, size_t first = 0) {
  for (size_t i = first; i < lines.size(); ++i) {
    if (lines[i].rfind(kRecordingTo, 0) == 0) return lines[i].substr(strlen(kRecordingTo));
  }
  return "";
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A capture started for one test, into a file of its name (its captures of
// an earlier run removed first), given back (ending the file) by Release or
// at the end of the test; `path` is the file its start line names.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveCaptures(CurrentTestName()); }

  void StartCapture(const char* limitMiB = nullptr) {
    setenv("ORVO_CAPTURE_FILE", CaptureFilePath(CurrentTestName()).c_str(), 1);
    if (limitMiB) {
      setenv("ORVO_CAPTURE_LIMIT_MB", limitMiB, 1);
    } else {
      unsetenv("ORVO_CAPTURE_LIMIT_MB");
    }
    const size_t linesBefore = game.logLines.size();
    capture = CapturePlugin().Initialize(&game);
    ASSERT_NE(capture, nullptr);
    path = RecordedPath(game.logLines, linesBefore);
    EXPECT_NE(path, "") << "no line says which file the capture records to";
    renderer = RendererBehindTheCapture();
    ASSERT_NE(renderer, nullptr);
    renderer->calls.clear();
    renderer->contents.clear();
    game.calls.clear();
  }

  void Release() {
    if (capture) capture->Core_Release();
    capture = nullptr;
  }

  void TearDown() override { Release(); }

  RecordingHost game;  // the game's engine
  ORVO* capture = nullptr;
  RecordingRenderer* renderer = nullptr;
  std::string path;
};

class EveryOperation : public CaptureTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(EveryOperation, ReachesTheRendererOnceWithTheSameBitsAndGivesBackItsResult) {
  const Operation& op = GetParam();
  StartCapture();
  // Core_Release of a second holder: the capture goes on for the first.
  if (op.number == 0) {
    ASSERT_EQ(CapturePlugin().Initialize(&game), capture);
  }
  for (int round = 0; round < (op.number == 0 ? 1 : kRounds); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The renderer's own answer, asked of it directly.
    Outcome renderersOwn = op.direct(renderer, op.number, round);
    renderer->calls.clear();

    Outcome passed = op.direct(capture, op.number, round);

    ASSERT_EQ(renderer->calls.size(), 1u);
    EXPECT_EQ(renderer->calls[0].op, op.number);
    EXPECT_EQ(ArgumentsInHex(renderer->calls[0].argumentBytes, passed.argumentSizes),
              ArgumentsInHex(passed.argumentBytes, passed.argumentSizes));
    EXPECT_EQ(ArgumentsInHex(passed.resultBytes, {passed.resultBytes.size()}),
              ArgumentsInHex(renderersOwn.resultBytes, {renderersOwn.resultBytes.size()}));
  }
  EXPECT_TRUE(game.calls.empty());
}

TEST_P(EveryOperation, OfTheRenderersEngineReachesTheGamesEngineWithTheSameBits) {
  const Operation& op = GetParam();
  StartCapture();
  ORVO* engine = renderer->engine;
  ASSERT_NE(engine, nullptr);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    game.calls.clear();
    RecordingHost reference;
    Outcome enginesOwn = op.direct(&reference, op.number, round);

    Outcome passed = op.direct(engine, op.number, round);

    ASSERT_EQ(game.calls.size(), 1u);
    EXPECT_EQ(game.calls[0].op, op.number);
    EXPECT_EQ(ArgumentsInHex(game.calls[0].argumentBytes, passed.argumentSizes),
              ArgumentsInHex(passed.argumentBytes, passed.argumentSizes));
    EXPECT_EQ(ArgumentsInHex(passed.resultBytes, {passed.resultBytes.size()}),
              ArgumentsInHex(enginesOwn.resultBytes, {enginesOwn.resultBytes.size()}));
  }
  EXPECT_TRUE(renderer->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(OfTheInterface, EveryOperation,
                         ::testing::ValuesIn(OperationsWithArguments()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CaptureTest, LogReachesRendererAndEngineAsFinishedText) {
  StartCapture();
  capture->Core_Log("Mode: %d x %d\n", 800, 600);
  renderer->engine->Core_Log("Version: %s", "4.5");

  EXPECT_EQ(renderer->logLines, std::vector<std::string>{"Mode: 800 x 600\n"});
  ASSERT_FALSE(game.logLines.empty());
  EXPECT_EQ(game.logLines.back(), "Version: 4.5");
}

// Everything a game can hand over, several times over with other bits.
void DriveEveryRecordedOperation(ORVO& capture, ORVO& engine) {
  for (const Operation& op : OperationsWithArguments()) {
    if (!IsRecordedOperation(op.number) || op.number == 0) continue;
    for (int round = 0; round < kRounds; ++round) op.direct(&capture, op.number, round);
  }
  // A run written by the game, closed with a count past its capacity too.
  for (int32_t count : {3, 0, RecordingRenderer::kRunCapacity + 5, -1}) {
    int32_t capacity = 0;
    Vertex* run = capture.Batch_Open(PRIM_TRIANGLES, 7, MIX_ALPHA, &capacity);
    for (int i = 0; i < capacity * PRIM_TRIANGLES; ++i) {
      run[i] = Vertex{float(i), float(2 * i), 0.5f, 0xFF000000u | unsigned(i), 0.25f, 0.75f};
    }
    capture.Batch_Close(count);
  }
  engine.State_GetValue(STATE_WIDTH);
}

TEST_F(CaptureTest, PlayedBackMakesTheGamesCallsWithTheSameContents) {
  game.width = 640;
  game.assets["ball.png"] = {1, 2, 3, 4, 5};
  StartCapture();
  ORVO* engine = renderer->engine;
  DriveEveryRecordedOperation(*capture, *engine);
  uint32_t size = 0;
  void* asset = engine->Asset_Load("ball.png", &size);
  engine->Asset_Free(asset);
  std::vector<HostCall> gameCalls = renderer->calls;
  std::vector<PassedContent> gameContents = renderer->contents;
  Release();

  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");

  ASSERT_EQ(replayed.calls.size(), gameCalls.size());
  for (size_t i = 0; i < gameCalls.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i) + ", operation " + std::to_string(gameCalls[i].op));
    ASSERT_EQ(replayed.calls[i].op, gameCalls[i].op);
    // Records, runs and sources are passed at the player's own addresses:
    // their contents are compared below.
    const int op = gameCalls[i].op;
    if (op != 87 && op != 88 && op != 89 && op != 100) {
      EXPECT_EQ(replayed.calls[i].argumentBytes, gameCalls[i].argumentBytes);
    }
  }
  ASSERT_EQ(replayed.contents.size(), gameContents.size());
  for (size_t i = 0; i < gameContents.size(); ++i) {
    EXPECT_EQ(replayed.contents[i].op, gameContents[i].op);
    EXPECT_EQ(replayed.contents[i].bytes, gameContents[i].bytes) << "content " << i;
  }
  EXPECT_EQ(replayEngine.values[STATE_WIDTH], 640);
  ASSERT_EQ(replayEngine.assets.size(), 1u);
  EXPECT_EQ(replayEngine.assets[0].name, "ball.png");
  EXPECT_EQ(replayEngine.assets[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

// Calls in a row of Draw_Quad and Draw_Triangle are kept as what changed
// from one to the next: played back, each call comes with its whole
// record, in the game's order, whatever broke the row.
TEST_F(CaptureTest, PlayedBackDrawsEachQuadAndTriangleOfARowWhole) {
  StartCapture();
  Quad quad = {};
  Triangle triangle = {};
  auto moveQuad = [&](int i) {
    for (Vertex& v : quad.vertices) {
      v.x = float(i);
      v.colour = 0xFF000000u | unsigned(i % 3);
    }
  };
  for (int i = 0; i < 50; ++i) {  // a moving sprite, and one standing still
    moveQuad(i);
    capture->Draw_Quad(&quad);
    capture->Draw_Quad(&quad);
  }
  memset(&quad, 0xA5, sizeof quad);  // every word at once
  capture->Draw_Quad(&quad);
  capture->Draw_Quad(nullptr);  // breaks the row
  capture->Draw_Quad(&quad);
  for (int i = 0; i < 5; ++i) {  // two operations taking turns
    triangle.vertices[i % 3].y = float(i);
    capture->Draw_Triangle(&triangle);
    capture->Draw_Quad(&quad);
  }
  capture->Frame_End();
  capture->Draw_Quad(&quad);  // a new row starts again from zeros
  capture->Frame_Clear(7);
  capture->Draw_Triangle(&triangle);
  std::vector<HostCall> gameCalls = renderer->calls;
  std::vector<PassedContent> gameContents = renderer->contents;
  const size_t drawn = static_cast<size_t>(renderer->CallsTo(87) + renderer->CallsTo(88));
  Release();

  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");
  ASSERT_EQ(replayed.calls.size(), gameCalls.size());
  for (size_t i = 0; i < gameCalls.size(); ++i) {
    EXPECT_EQ(replayed.calls[i].op, gameCalls[i].op) << "call " << i;
  }
  ASSERT_EQ(replayed.contents.size(), gameContents.size());
  for (size_t i = 0; i < gameContents.size(); ++i) {
    EXPECT_EQ(replayed.contents[i].op, gameContents[i].op) << "content " << i;
    EXPECT_EQ(replayed.contents[i].bytes, gameContents[i].bytes) << "content " << i;
  }
  // Far less than the records themselves: the moving sprite changes 8 of
  // its 26 words, the one standing still none.
  EXPECT_LT(FileSize(path), long(drawn * sizeof(Quad) / 3));
}

// A row whose every call changes every word is the one whose file form is
// larger than the records themselves, and a row that changes texture often
// goes through the capture's stage: they too come back whole, call by call.
TEST_F(CaptureTest, PlayedBackKeepsLongRowsChangingEveryWordWhole) {
  StartCapture();
  Quad quad;
  Triangle triangle;
  for (int i = 0; i < 300; ++i) {
    memset(&triangle, i + 1, sizeof triangle);
    capture->Draw_Triangle(&triangle);
  }
  for (int i = 0; i < 300; ++i) {
    memset(&quad, i + 1, sizeof quad);
    capture->Draw_Quad(&quad);
  }
  for (int i = 0; i < 300; ++i) {  // rows of a few sprites on one texture, then another
    quad.vertices[0].x = float(i);
    quad.surface = SurfaceId(i / 7);
    capture->Draw_Quad(&quad);
  }
  std::vector<PassedContent> gameContents = renderer->contents;
  Release();

  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");
  ASSERT_EQ(replayed.contents.size(), gameContents.size());
  for (size_t i = 0; i < gameContents.size(); ++i) {
    ASSERT_EQ(replayed.contents[i].bytes, gameContents[i].bytes) << "content " << i;
  }
}

// Blocks larger than half the capture's buffer go to the file apart from
// it, around what is buffered: an asset and a source of 3 MiB each.
TEST_F(CaptureTest, PlayedBackPassesBlocksLargerThanTheBufferWhole) {
  std::vector<uint8_t> large(3u << 20);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
  game.assets["large.png"] = large;
  StartCapture();
  Quad before = {};
  before.blend = 5;
  capture->Draw_Quad(&before);
  uint32_t size = 0;
  renderer->engine->Asset_Free(renderer->engine->Asset_Load("large.png", &size));
  capture->Surface_Load(large.data(), static_cast<uint32_t>(large.size()), true);
  Quad after = {};
  after.blend = 6;
  capture->Draw_Quad(&after);
  std::vector<PassedContent> gameContents = renderer->contents;
  Release();

  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");
  ASSERT_EQ(replayed.contents.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(replayed.contents[i].bytes == gameContents[i].bytes);
  ASSERT_EQ(replayEngine.assets.size(), 1u);
  EXPECT_TRUE(replayEngine.assets[0].bytes == large);
}

// Surfaces and canvases get other names in a replay: each result is mapped
// to the replay's own wherever it comes back as an argument.
TEST_F(CaptureTest, PlayedBackPassesTheReplaysOwnSurfacesAndCanvases) {
  StartCapture();
  SurfaceId surface = capture->Surface_Create(4, 4);
  CanvasId canvas = capture->Canvas_Create(8, 8, false);
  SurfaceId canvasSurface = capture->Canvas_GetSurface(canvas);
  Quad quad = {};
  quad.surface = surface;
  capture->Frame_Begin(canvas);
  capture->Draw_Quad(&quad);
  quad.surface = canvasSurface;
  capture->Draw_Quad(&quad);
  capture->Surface_Free(surface);
  capture->Canvas_Free(canvas);
  Release();

  // A renderer whose names differ from the recording one's.
  class Renamer : public RecordingRenderer {
   public:
    SurfaceId Surface_Create(int32_t w, int32_t h) override {
      RecordingRenderer::Surface_Create(w, h);
      return 501;
    }
    CanvasId Canvas_Create(int32_t w, int32_t h, bool f) override {
      RecordingRenderer::Canvas_Create(w, h, f);
      return 0xCA4;
    }
    SurfaceId Canvas_GetSurface(CanvasId c) override {
      RecordingRenderer::Canvas_GetSurface(c);
      return 502;
    }
  } replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");

  auto argumentOf = [&](int op, int nth) {
    for (const HostCall& call : replayed.calls) {
      if (call.op == op && nth-- == 0) {
        uint64_t value = 0;
        memcpy(&value, call.argumentBytes.data(), std::min<size_t>(8, call.argumentBytes.size()));
        return value;
      }
    }
    return uint64_t{0xDEAD};
  };
  auto quadSurface = [&](int nth) {
    Quad drawn;
    memcpy(&drawn, replayed.contents.at(nth).bytes.data(), sizeof drawn);
    return drawn.surface;
  };
  EXPECT_EQ(argumentOf(83, 0), 0xCA4u);  // Frame_Begin
  EXPECT_EQ(argumentOf(98, 0), 0xCA4u);  // Canvas_GetSurface
  EXPECT_EQ(quadSurface(0), 501u);
  EXPECT_EQ(quadSurface(1), 502u);
  EXPECT_EQ(argumentOf(101, 0) & 0xFFFFFFFFu, 501u);  // Surface_Free
  EXPECT_EQ(argumentOf(97, 0), 0xCA4u);               // Canvas_Free
}

// A surface or canvas the replay's renderer refused is none in the replay:
// the game's name could be one the replay's renderer holds for another.
TEST_F(CaptureTest, PlayedBackPassesNoneForWhatTheReplaysRendererRefused) {
  StartCapture();
  SurfaceId surface = capture->Surface_Create(4, 4);
  CanvasId canvas = capture->Canvas_Create(8, 8, false);
  capture->Frame_Begin(canvas);
  Quad quad = {};
  quad.surface = surface;
  capture->Draw_Quad(&quad);
  capture->Frame_End();
  Release();
  ASSERT_NE(surface, 0u);
  ASSERT_NE(canvas, CanvasId{0});

  class Refuser : public RecordingRenderer {
   public:
    SurfaceId Surface_Create(int32_t w, int32_t h) override {
      RecordingRenderer::Surface_Create(w, h);
      return 0;
    }
    CanvasId Canvas_Create(int32_t w, int32_t h, bool f) override {
      RecordingRenderer::Canvas_Create(w, h, f);
      return 0;
    }
  } replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");
  uint64_t frameBegun = 0xDEAD;
  for (const HostCall& call : replayed.calls) {
    if (call.op == 83) memcpy(&frameBegun, call.argumentBytes.data(), sizeof(CanvasId));
  }
  EXPECT_EQ(frameBegun & (~uint64_t{0} >> (64 - 8 * sizeof(CanvasId))), 0u);
  ASSERT_EQ(replayed.contents.size(), 1u);
  Quad drawn;
  memcpy(&drawn, replayed.contents[0].bytes.data(), sizeof drawn);
  EXPECT_EQ(drawn.surface, 0u);
}

// A Surface_Load of no source is recorded as the format has it, with no
// length after its presence byte, and played back as a call with none.
TEST_F(CaptureTest, PlayedBackPassesASurfaceLoadOfNoSource) {
  StartCapture();
  capture->Surface_Load(nullptr, 0, false);
  capture->Surface_Load(nullptr, 16, true);
  std::vector<HostCall> gameCalls = renderer->calls;
  Release();

  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  ASSERT_EQ(Replay(path, replayed, replayEngine), "");
  ASSERT_EQ(replayed.CallsTo(kSurfaceLoad), 2);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(replayed.calls[i].argumentBytes, gameCalls[i].argumentBytes) << "call " << i;
  }
}

int LogLinesWith(const RecordingHost& engine, const std::string& words) {
  int lines = 0;
  for (const std::string& line : engine.logLines) lines += line.find(words) != std::string::npos;
  return lines;
}

TEST_F(CaptureTest, AtItsSizeLimitStopsOnceSaysSoAndLetsEveryCallThrough) {
  StartCapture("1");
  Quad quad = {};
  constexpr int kQuads = 20000;  // about 2 MiB of records
  for (int i = 0; i < kQuads; ++i) {
    quad.vertices[0].x = float(i);
    capture->Draw_Quad(&quad);
    if (i % 1000 == 999) capture->Frame_End();
  }
  EXPECT_EQ(renderer->CallsTo(88), kQuads);
  EXPECT_EQ(LogLinesWith(game, "size limit"), 1);
  Release();

  EXPECT_LE(FileSize(path), 1L << 20);
  RecordingRenderer replayed;
  ReplayEngine replayEngine;
  EXPECT_EQ(Replay(path, replayed, replayEngine), "");
  EXPECT_GT(replayed.CallsTo(88), kQuads / 4);
  EXPECT_LT(replayed.CallsTo(88), kQuads);
}

TEST_F(CaptureTest, EachNewSessionWritesAFileOfItsOwn) {
  StartCapture();
  std::string first = path;
  capture->Frame_End();
  Release();
  StartCapture();
  capture->Frame_End();
  capture->Frame_End();
  Release();

  EXPECT_EQ(first, CaptureFilePath(CurrentTestName()));
  EXPECT_EQ(path, NumberedPath(first, 2));
  for (const auto& [file, frames] : {std::pair{first, 1}, std::pair{path, 2}}) {
    RecordingRenderer replayed;
    ReplayEngine engine;
    EXPECT_EQ(Replay(file, replayed, engine), "");
    EXPECT_EQ(replayed.CallsTo(84), frames) << file;
  }
}

// The start is one line, and nothing more is said while it records.
TEST_F(CaptureTest, SaysInOneLineWhichFileItRecordsTo) {
  StartCapture();
  const std::vector<std::string> started = {kRecordingTo + CaptureFilePath(CurrentTestName())};
  EXPECT_EQ(game.logLines, started);
  Quad quad = {};
  for (int frame = 0; frame < 3; ++frame) {
    capture->Draw_Quad(&quad);
    capture->Frame_End();
  }
  Release();
  EXPECT_EQ(game.logLines, started);
}

// A game run again where its last capture lies, or two at once: a new
// capture takes the first name no file has, and every file there keeps
// its bytes.
TEST_F(CaptureTest, NeverReplacesAFileButTakesTheFirstFreeName) {
  const std::string base = CaptureFilePath(CurrentTestName());
  struct Case {
    std::vector<int> there;  // the numbers of the files there already, 1 for the name itself
    int taken;
  } cases[] = {{{1}, 2}, {{1, 2}, 3}, {{1, 3}, 2}, {{2}, 1}, {{}, 1}};
  for (const Case& c : cases) {
    std::string there;
    for (int number : c.there) there += std::to_string(number) + " ";
    SCOPED_TRACE("files there: " + there);
    RemoveCaptures(CurrentTestName());
    for (int number : c.there) WriteFile(NumberedPath(base, number), "a capture of an earlier run");
    StartCapture();
    capture->Frame_End();
    Release();
    EXPECT_EQ(path, NumberedPath(base, c.taken));
    for (int number : c.there) {
      EXPECT_EQ(FileBytes(NumberedPath(base, number)), "a capture of an earlier run") << number;
    }
    RecordingRenderer replayed;
    ReplayEngine engine;
    EXPECT_EQ(Replay(path, replayed, engine), "");
    EXPECT_EQ(replayed.CallsTo(84), 1);
  }
}

// A name whose last part has no extension gets its number at its end.
TEST_F(CaptureTest, NumbersANameWithoutAnExtensionAtItsEnd) {
  const std::string folder = std::string(ORVO_CAPTURE_TEST_FOLDER) + "/dotted.folder";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  WriteFile(folder + "/capture", "a capture of an earlier run");
  setenv("ORVO_CAPTURE_FILE", (folder + "/capture").c_str(), 1);
  unsetenv("ORVO_CAPTURE_LIMIT_MB");
  capture = CapturePlugin().Initialize(&game);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(RecordedPath(game.logLines), folder + "/capture-2");
  EXPECT_EQ(FileBytes(folder + "/capture"), "a capture of an earlier run");
}

// ORVO_CAPTURE_LIMIT_MB takes a whole number of MiB from 1 to 16 TiB's;
// any other value is said in a line, with the limit taken instead, before
// the start line.
TEST_F(CaptureTest, SaysWhichSizeLimitItTakesForAValueItCannot) {
  const std::string tail = " is not a whole number of MiB from 1 to 16777216; the limit is ";
  struct Case {
    const char* value;
    const char* takenMiB;  // null when the value is taken
  } cases[] = {
      {"abc", "1024"},           {"-5", "1024"},   {"0.5", "1024"},
      {"17592186044416", "16777216"},  // 2^44 MiB, 2^64 bytes
      {"0", "1024"},             {"12abc", "1024"}, {" 12", "1024"},
      {"99999999999999999999999", "16777216"}, {"16777217", "16777216"},
      {"2", nullptr},            {"0016777216", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ORVO_CAPTURE_LIMIT_MB=") + c.value);
    RemoveCaptures(CurrentTestName());
    game.logLines.clear();
    StartCapture(c.value);
    std::vector<std::string> expected;
    if (c.takenMiB) {
      expected.push_back(std::string("ORVO capture: ORVO_CAPTURE_LIMIT_MB \"") + c.value + "\"" +
                         tail + c.takenMiB + " MiB");
    }
    expected.push_back(kRecordingTo + path);
    EXPECT_EQ(game.logLines, expected);
    Quad quad = {};
    for (int i = 0; i < 100; ++i) capture->Draw_Quad(&quad);
    capture->Frame_End();
    Release();
    EXPECT_EQ(LogLinesWith(game, "size limit"), 0);
    RecordingRenderer replayed;
    ReplayEngine engine;
    EXPECT_EQ(Replay(path, replayed, engine), "");
    EXPECT_EQ(replayed.CallsTo(88), 100);
  }
}

TEST_F(CaptureTest, WithoutAFileToWriteSaysSoAndLetsEveryCallThrough) {
  setenv("ORVO_CAPTURE_FILE", "/no/such/folder/capture.orvocap", 1);
  unsetenv("ORVO_CAPTURE_LIMIT_MB");
  capture = CapturePlugin().Initialize(&game);
  ASSERT_NE(capture, nullptr);
  renderer = RendererBehindTheCapture();
  renderer->calls.clear();
  Quad quad = {};
  capture->Draw_Quad(&quad);
  capture->Frame_End();
  EXPECT_EQ(renderer->CallsTo(88), 1);
  EXPECT_EQ(game.logLines, std::vector<std::string>{
                               "ORVO capture: cannot write /no/such/folder/capture.orvocap; "
                               "nothing is recorded"});
}

std::string ItselfLine(const std::string& renderer) {
  return "ORVO capture: " + renderer +
         " is this capture plug-in, not the renderer: set ORVO_CAPTURE_RENDERER to the "
         "renderer's file";
}

TEST(CapturePlugin, WithoutItsRendererGivesNoObjectAndSaysWhy) {
  PluginLibrary& plugin = CapturePlugin();
  setenv("ORVO_CAPTURE_FILE", CaptureFilePath("without_renderer").c_str(), 1);
  // A file that is not there, and the capture plug-in itself, which would
  // capture its own calls without end.
  const std::pair<std::string, std::string> cases[] = {
      {"/no/such/renderer.so", "ORVO capture: cannot load the renderer /no/such/renderer.so"},
      {ORVO_CAPTURE_PLUGIN, ItselfLine(ORVO_CAPTURE_PLUGIN)},
  };
  for (const auto& [renderer, line] : cases) {
    SCOPED_TRACE(renderer);
    setenv("ORVO_CAPTURE_RENDERER", renderer.c_str(), 1);
    RecordingHost game;
    EXPECT_EQ(plugin.Initialize(&game), nullptr);
    EXPECT_EQ(game.logLines, std::vector<std::string>{line});
    EXPECT_EQ(plugin.Initialize(nullptr), nullptr);
  }
  setenv("ORVO_CAPTURE_RENDERER", ORVO_CAPTURE_TEST_RENDERER, 1);
}

// The capture plug-in given the renderer's name, as the package's README
// has it, and not told where the renderer went: the file beside it of the
// renderer's name is itself.
TEST(CapturePlugin, InTheRenderersPlaceWithoutItsRendererSaysItIsTheCapture) {
  CapturePlugin();  // its renderer set before this test takes it away
  const std::string folder = std::string(ORVO_CAPTURE_TEST_FOLDER) + "/in_the_renderers_place";
  const std::string renamed = folder + "/orvo_ogl.so";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(ORVO_CAPTURE_PLUGIN, renamed);
  setenv("ORVO_CAPTURE_FILE", CaptureFilePath("in_the_renderers_place").c_str(), 1);
  std::string error;
  std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(renamed, &error);
  ASSERT_NE(plugin, nullptr) << error;
  unsetenv("ORVO_CAPTURE_RENDERER");
  RecordingHost game;
  ORVO* made = plugin->Initialize(&game);
  setenv("ORVO_CAPTURE_RENDERER", ORVO_CAPTURE_TEST_RENDERER, 1);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(game.logLines, std::vector<std::string>{ItselfLine(renamed)});
}

// ---- Faulty files ----

std::vector<uint8_t> FileHeader(uint32_t version = kVersion, uint32_t wordSize = 8) {
  std::vector<uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
  for (uint32_t value : {version, wordSize}) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  return bytes;
}

std::vector<uint8_t> Record(uint32_t size, uint16_t kind, uint16_t op,
                            std::vector<uint8_t> payload) {
  std::vector<uint8_t> bytes(kRecordHeaderSize + payload.size());
  uint8_t* at = bytes.data();
  PutRecordHeader(at, size, kind, op);
  if (!payload.empty()) PutBytes(at, payload.data(), payload.size());
  return bytes;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(FaultyCaptureFile, IsRefusedWithItsReason) {
  const std::vector<uint8_t> header = FileHeader();
  const std::vector<uint8_t> frameBegin = Record(9, kOperationRecord, 83, std::vector<uint8_t>(9));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "is no capture file"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "is no capture file"},
      {"other version", FileHeader(2), "is a capture of format version 2; this replayer reads version 1"},
      {"odd word size", FileHeader(kVersion, 5), "gives a word size of 5 bytes"},
      {"header cut", std::vector<uint8_t>(header.begin(), header.begin() + 12), "is cut short"},
      {"one whole record", Join({header, frameBegin}), ""},
      {"record header cut", Join({header, {frameBegin.begin(), frameBegin.begin() + 5}}),
       "is cut short: it ends inside the record at byte 16"},
      {"payload cut", Join({header, {frameBegin.begin(), frameBegin.end() - 1}}),
       "is cut short: it ends inside the record at byte 16"},
      {"huge record", Join({header, Record(0xFFFFFFF0u, kOperationRecord, 83, {})}),
       "more than any capture holds"},
      {"unknown kind", Join({header, Record(0, 0, 0, {})}), "has a record of unknown kind 0"},
      {"short payload", Join({header, Record(3, kOperationRecord, 83, {0, 0, 0})}),
       "has a faulty record of Frame_Begin at byte 16"},
      {"long payload", Join({header, Record(10, kOperationRecord, 83, std::vector<uint8_t>(10))}),
       "has a faulty record of Frame_Begin"},
      {"forwarded operation", Join({header, Record(0, kOperationRecord, 2, {})}),
       "an operation that is not recorded (2)"},
      {"unknown engine answer", Join({header, Record(0, kEngineAnswerRecord, 5, {})}),
       "an engine answer unknown (5)"},
      {"run larger than its record", Join({header, Record(8, kOperationRecord, 90, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})}),
       "has a faulty record of Batch_Close"},
      {"draw run of a quad", Join({header, Record(12, kDrawRunRecord, 88, {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})}), ""},
      {"draw run past the quad's words", Join({header, Record(4, kDrawRunRecord, 88, {0, 0, 0, 4})}),
       "has a faulty record of Draw_Quad"},
      {"draw run past the triangle's words", Join({header, Record(4, kDrawRunRecord, 87, {0, 0, 0x10, 0})}),
       "has a faulty record of Draw_Triangle"},
      {"draw run entry cut", Join({header, Record(8, kDrawRunRecord, 88, {3, 0, 0, 0, 1, 0, 0, 0})}),
       "has a faulty record of Draw_Quad"},
      {"draw run of a line", Join({header, Record(0, kDrawRunRecord, 86, {})}),
       "a draw run of an operation without one (86)"},
      {"null source", Join({header, Record(10, kOperationRecord, 100, std::vector<uint8_t>(10))}), ""},
      {"null source with the absent length once written",
       Join({header, Record(14, kOperationRecord, 100,
                            {0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = CaptureFilePath(std::string("faulty_") + c.what);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    fclose(file);
    RecordingRenderer target;
    ReplayEngine engine;
    std::string reason = Replay(path, target, engine);
    if (*c.reason) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    } else {
      EXPECT_EQ(reason, "");
    }
  }
}

}  // namespace
