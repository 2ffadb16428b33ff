// The capture plug-in's writing side, between a game and a renderer that
// records every call (recording_renderer.h), its file read back record by
// record:
//   - a record of any size reaches the file whole and as the game wrote it,
//     and none is written past a buffer: runs, sources and assets from a
//     few bytes to several buffers, and a buffer filled to its last byte;
//   - a record larger than the format holds is left out, said once in the
//     log, while the game's call gets the renderer's answer;
//   - the size limit holds with calls still in the capture's stage;
//   - a game that ends without Core_Release, unloads the plug-in, forks, or
//     writes into a pipe whose reader has gone (capture_test_game) keeps
//     every frame it finished, once, and goes on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_test_support.h"
#include "plugin_library.h"
#include "recording_renderer.h"
#include "replay_engine.h"
#include "replay_player.h"

extern char** environ;

namespace {

using namespace capture_format;

constexpr uint32_t kBufferSize = 4u << 20;  // CaptureFile::kBufferSize

// A capture started for one case, into a file named after the test and
// the case, given back (ending the file) by Release or at the end of the
// test. The renderer offers the runs and takes the sources a case asks for.
class CaptureWriterTest : public ::testing::Test {
 protected:
  void StartCapture(const std::string& name, const char* limitMiB = nullptr,
                    int32_t runCapacity = RecordingRenderer::kRunCapacity,
                    uint32_t largestSource = 0xFFFFFFFFu) {
    Release();
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string base = CaptureFilePath(test + "_" + name);
    setenv("ORVO_CAPTURE_FILE", base.c_str(), 1);
    // A capture never replaces a file: the last run's goes first, so that
    // this one takes the name.
    remove(base.c_str());
    path = base;
    if (limitMiB) {
      setenv("ORVO_CAPTURE_LIMIT_MB", limitMiB, 1);
    } else {
      unsetenv("ORVO_CAPTURE_LIMIT_MB");
    }
    gameEngine->logLines.clear();
    capture = CapturePlugin().Initialize(gameEngine);
    ASSERT_NE(capture, nullptr);
    renderer = RendererBehindTheCapture();
    ASSERT_NE(renderer, nullptr);
    renderer->calls.clear();
    renderer->contents.clear();
    renderer->runCapacity = runCapacity;
    renderer->largestSource = largestSource;
  }

  void Release() {
    if (capture) capture->Core_Release();
    capture = nullptr;
  }

  void TearDown() override {
    Release();
    if (RecordingRenderer* behind = RendererBehindTheCapture()) {
      behind->runCapacity = RecordingRenderer::kRunCapacity;
      behind->largestSource = 0xFFFFFFFFu;
    }
  }

  RecordingHost game;  // the game's engine
  RecordingHost* gameEngine = &game;  // or one of a test's own
  ORVO* capture = nullptr;
  RecordingRenderer* renderer = nullptr;
  std::string path;
};

// Every record of a capture file; the reason of a fault, or empty.
std::string ReadRecords(const std::string& path, std::vector<CaptureRecord>* records) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path;
  std::string error;
  CaptureReader reader;
  if (reader.Open(file, &error)) {
    CaptureRecord record;
    while (reader.Next(&record, &error) == CaptureReader::kRecord) records->push_back(record);
  }
  fclose(file);
  return error;
}

// The numbers of a capture's frame marks, in the file's order, and the
// reasons of its end records.
struct Ends {
  std::vector<uint32_t> frames;
  std::vector<uint16_t> endReasons;
  std::string fault;
};

Ends EndsOf(const std::string& path) {
  std::vector<CaptureRecord> records;
  Ends ends;
  ends.fault = ReadRecords(path, &records);
  for (const CaptureRecord& record : records) {
    if (record.kind == kFrameMarkRecord && record.payload.size() >= 4) {
      uint32_t frame;
      memcpy(&frame, record.payload.data(), 4);
      ends.frames.push_back(frame);
    }
    if (record.kind == kEndRecord) ends.endReasons.push_back(record.op);
  }
  return ends;
}

std::vector<uint32_t> Counting(uint32_t from, uint32_t to) {
  std::vector<uint32_t> numbers;
  for (uint32_t n = from; n < to; ++n) numbers.push_back(n);
  return numbers;
}

// A capture played through the replayer's player onto `target`; the
// reason of the first fault, or empty.
std::string Replay(const std::string& path, ORVO& target) {
  ReplayEngine engine;
  engine.quiet = true;
  return Replay(path, target, engine);
}

int LogLinesWith(const std::vector<std::string>& lines, const std::string& words) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(words) != std::string::npos;
  return count;
}

int TimesIn(const std::string& text, const std::string& words) {
  int count = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    ++count;
  }
  return count;
}

// Bytes that differ from place to place and from block to block, so that
// a byte moved, lost or taken from elsewhere shows.
std::vector<uint8_t> DistinctBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    bytes[i] = static_cast<uint8_t>(state);
  }
  return bytes;
}

// The first place where two blocks differ, for a message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& wanted,
                            size_t unit) {
  if (got.size() != wanted.size()) {
    return std::to_string(got.size()) + " bytes, not " + std::to_string(wanted.size());
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != wanted[i]) return "differs at byte " + std::to_string(i) + " (item " +
                                    std::to_string(i / unit) + ")";
  }
  return "";
}

// ---- Records of every size ----

// What a game hands over whole, as large as a case says: a Batch_Open run
// of that many bytes of vertices, a source given to Surface_Load, or the
// bytes of an asset the renderer asks of the engine.
enum class Block { kRun, kSource, kAsset };

struct BlockCase {
  const char* name;
  Block block;
  size_t bytes;
};

// Around half a buffer, where the capture stops buffering a record, a
// whole buffer, and beyond: the vertex of the large run that came back
// wrong from the Windows plug-in lies past the first buffer's end.
constexpr size_t kQuadBytes = 4 * sizeof(Vertex);
const BlockCase kBlockCases[] = {
    {"run_of_one_quad", Block::kRun, kQuadBytes},
    {"run_below_half_a_buffer", Block::kRun, (kBufferSize / 2 - 16) / kQuadBytes * kQuadBytes},
    {"run_above_half_a_buffer", Block::kRun, (kBufferSize / 2 / kQuadBytes + 1) * kQuadBytes},
    {"run_filling_a_buffer", Block::kRun, (kBufferSize - 16) / kQuadBytes * kQuadBytes},
    {"run_past_a_buffer", Block::kRun, (kBufferSize / kQuadBytes + 1) * kQuadBytes},
    {"run_past_vertex_177493", Block::kRun, 44400 * kQuadBytes},
    {"run_of_three_buffers", Block::kRun, 3 * kBufferSize / kQuadBytes * kQuadBytes},
    {"source_below_half_a_buffer", Block::kSource, kBufferSize / 2 - 22},
    {"source_above_half_a_buffer", Block::kSource, kBufferSize / 2 - 21},
    {"source_filling_a_buffer", Block::kSource, kBufferSize - 22},
    {"source_past_a_buffer", Block::kSource, kBufferSize - 21},
    {"source_of_three_buffers", Block::kSource, 3 * kBufferSize + 5},
    {"asset_below_half_a_buffer", Block::kAsset, kBufferSize / 2 - 30},
    {"asset_filling_a_buffer", Block::kAsset, kBufferSize - 30},
    {"asset_past_a_buffer", Block::kAsset, kBufferSize - 29},
    {"asset_of_three_buffers", Block::kAsset, 3 * kBufferSize + 7},
};

// The bytes the file holds of the game's block: the vertices of a
// Batch_Close record, the source of a Surface_Load record, the bytes of an
// Asset_Load answer.
std::vector<uint8_t> RecordedBlock(const CaptureRecord& record) {
  const std::vector<uint8_t>& p = record.payload;
  size_t at = 0;
  if (record.kind == kOperationRecord && record.op == kBatchClose) {
    at = 8;
  } else if (record.kind == kOperationRecord && record.op == kSurfaceLoad) {
    at = 5;
    if (p.size() < at + 9) return {};
    return std::vector<uint8_t>(p.begin() + at, p.end() - 9);
  } else if (record.kind == kEngineAnswerRecord && record.op == kAssetLoad) {
    uint32_t nameLength;
    memcpy(&nameLength, p.data(), 4);
    at = 4 + nameLength + 5;
  }
  if (p.size() < at) return {};
  return std::vector<uint8_t>(p.begin() + at, p.end());
}

TEST_F(CaptureWriterTest, BlocksOfEverySizeReachTheFileAsTheGameWroteThem) {
  uint32_t seed = 0;
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    const int32_t quads = static_cast<int32_t>(c.bytes / kQuadBytes);
    StartCapture(c.name, nullptr, c.block == Block::kRun ? quads : RecordingRenderer::kRunCapacity);
    const std::vector<uint8_t> bytes = DistinctBytes(c.bytes, ++seed);
    game.assets["large.png"] = bytes;
    // Records before and after it, so that it does not begin a buffer.
    Quad quad = {};
    for (int i = 0; i < 1000; ++i) {
      quad.vertices[0].x = float(i);
      capture->Draw_Quad(&quad);
    }
    capture->Frame_End();
    if (c.block == Block::kRun) {
      int32_t capacity = 0;
      Vertex* run = capture->Batch_Open(PRIM_QUADS, 7, MIX_ALPHA, &capacity);
      ASSERT_EQ(capacity, quads);
      memcpy(run, bytes.data(), bytes.size());
      capture->Batch_Close(quads);
    } else if (c.block == Block::kSource) {
      capture->Surface_Load(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    } else {
      uint32_t size = 0;
      renderer->engine->Asset_Free(renderer->engine->Asset_Load("large.png", &size));
      ASSERT_EQ(size, bytes.size());
    }
    capture->Draw_Quad(&quad);
    capture->Frame_End();
    Release();

    std::vector<CaptureRecord> records;
    ASSERT_EQ(ReadRecords(path, &records), "");
    const CaptureRecord* found = nullptr;
    for (const CaptureRecord& record : records) {
      if ((record.kind == kOperationRecord &&
           record.op == (c.block == Block::kRun ? kBatchClose : kSurfaceLoad)) ||
          (record.kind == kEngineAnswerRecord && record.op == kAssetLoad)) {
        found = &record;
      }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FirstDifference(RecordedBlock(*found), bytes,
                              c.block == Block::kRun ? sizeof(Vertex) : 1), "");
    Ends ends = EndsOf(path);
    EXPECT_EQ(ends.frames, Counting(0, 2));
    EXPECT_EQ(ends.endReasons, std::vector<uint16_t>{kEndedByRelease});
    remove(path.c_str());
  }
}

// A buffer filled to its last byte leaves no room there for the end record:
// it goes to the next one. A quad's slot takes 112 bytes, the first after
// the run's header at the buffer's 16th byte (malloc's blocks begin at a
// 16-byte boundary): 37449 quads fill a buffer alone, and 37448 quads, six
// Frame_Clear (12 bytes each), a Draw_Line (32) and the record of
// Core_Release itself (8) fill it too.
TEST_F(CaptureWriterTest, ABufferFilledToItsLastByteStillEndsWithItsEndRecord) {
  struct Case {
    int quads;
    int clears;
    int lines;
  } cases[] = {{37449, 0, 0}, {37448, 6, 1}, {37448, 5, 1}, {37448, 7, 1}};
  for (const Case& c : cases) {
    for (bool changingTexture : {false, true}) {
      const std::string name = std::to_string(c.quads) + "_" + std::to_string(c.clears) + "_" +
                               std::to_string(c.lines) + (changingTexture ? "_changing" : "");
      SCOPED_TRACE(name);
      StartCapture(name);
      Quad quad = {};
      for (int i = 0; i < c.quads; ++i) {
        quad.vertices[1].y = float(i);
        quad.surface = changingTexture ? SurfaceId(i % 5) : 3;
        capture->Draw_Quad(&quad);
      }
      for (int i = 0; i < c.clears; ++i) capture->Frame_Clear(0xFF000000u | unsigned(i));
      for (int i = 0; i < c.lines; ++i) capture->Draw_Line(0, 0, 1, 1, 0xFFFFFFFFu, 0);
      Release();

      RecordingRenderer replayed;
      EXPECT_EQ(Replay(path, replayed), "");
      EXPECT_EQ(replayed.CallsTo(88), c.quads);
      EXPECT_EQ(replayed.CallsTo(85), c.clears);
      EXPECT_EQ(EndsOf(path).endReasons, std::vector<uint16_t>{kEndedByRelease});
      remove(path.c_str());
    }
  }
}

// ---- Records larger than the format holds ----

// An engine that answers Asset_Load with a small block and a size far
// larger: what the capture must not take on trust.
class EngineGivingAWrongSize : public RecordingHost {
 public:
  void* Asset_Load(const char* name, uint32_t* size) override {
    RecordingHost::Asset_Load(name, size);
    if (size) *size = claimedSize;
    return block;
  }
  uint8_t block[16] = {1, 2, 3};
  uint32_t claimedSize = 0;
};

TEST_F(CaptureWriterTest, ARecordLargerThanTheFormatHoldsIsLeftOutSaidOnceAndTheGameGoesOn) {
  constexpr uint32_t kSourceOverhead = 1 + 4 + 4 + 1 + 4;  // Surface_Load's payload beside it
  StartCapture("too_large", nullptr, RecordingRenderer::kRunCapacity, 1u << 20);
  uint8_t block[16] = {9, 8, 7};
  // A size that would wrap a 32-bit payload size to a few bytes, and one a
  // byte past the format's limit: the renderer refuses both untouched.
  for (uint32_t size : {0xFFFFFFF4u, kMaxPayloadSize - kSourceOverhead + 1}) {
    SCOPED_TRACE(size);
    renderer->calls.clear();
    EXPECT_EQ(capture->Surface_Load(block, size, true), 0u);
    ASSERT_EQ(renderer->calls.size(), 1u);
    EXPECT_EQ(renderer->calls[0].op, kSurfaceLoad);
  }
  Quad quad = {};
  capture->Draw_Quad(&quad);
  capture->Frame_End();
  Release();

  EXPECT_EQ(LogLinesWith(game.logLines, "more than a capture file holds"), 1)
      << (game.logLines.empty() ? "" : game.logLines[0]);
  EXPECT_EQ(LogLinesWith(game.logLines, "recording stopped"), 0);
  RecordingRenderer replayed;
  EXPECT_EQ(Replay(path, replayed), "");
  EXPECT_EQ(replayed.CallsTo(kSurfaceLoad), 0);
  EXPECT_EQ(replayed.CallsTo(88), 1);
  EXPECT_EQ(EndsOf(path).frames, Counting(0, 1));
  EXPECT_EQ(EndsOf(path).endReasons, std::vector<uint16_t>{kEndedByRelease});
}

TEST_F(CaptureWriterTest, AnAssetOfAWrongSizeIsLeftOutAndTheRendererGetsTheEnginesAnswer) {
  EngineGivingAWrongSize engine;
  gameEngine = &engine;
  StartCapture("wrong_size");
  for (uint32_t claimed : {0xFFFFFFF8u, 0xFFFFFFFFu, kMaxPayloadSize}) {
    SCOPED_TRACE(claimed);
    engine.claimedSize = claimed;
    uint32_t size = 0;
    EXPECT_EQ(renderer->engine->Asset_Load("huge.png", &size), engine.block);
    EXPECT_EQ(size, claimed);
  }
  capture->Frame_End();
  Release();

  EXPECT_EQ(LogLinesWith(engine.logLines, "more than a capture file holds"), 1);
  std::vector<CaptureRecord> records;
  ASSERT_EQ(ReadRecords(path, &records), "");
  for (const CaptureRecord& record : records) EXPECT_NE(record.kind, kEngineAnswerRecord);
  EXPECT_EQ(EndsOf(path).frames, Counting(0, 1));
}

// The largest record the format holds is written, and read back: a source
// of 256 MiB less Surface_Load's other values, its bytes from zeroed pages
// that cost no memory.
TEST_F(CaptureWriterTest, ARecordAsLargeAsTheFormatHoldsIsKept) {
  constexpr uint32_t kSourceOverhead = 1 + 4 + 4 + 1 + 4;
  const uint32_t size = kMaxPayloadSize - kSourceOverhead;
  std::unique_ptr<uint8_t, decltype(&free)> source(static_cast<uint8_t*>(calloc(size, 1)), free);
  ASSERT_NE(source, nullptr);
  StartCapture("as_large_as_the_format_holds", nullptr, RecordingRenderer::kRunCapacity, 1u << 20);
  capture->Surface_Load(source.get(), size, false);
  capture->Frame_End();
  Release();

  // The start line alone: nothing left out, nothing stopped.
  EXPECT_EQ(LogLinesWith(game.logLines, "ORVO capture"), 1);
  EXPECT_EQ(LogLinesWith(game.logLines, "ORVO capture: recording to"), 1);
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string error;
  CaptureReader reader;
  ASSERT_TRUE(reader.Open(file, &error)) << error;
  std::vector<std::pair<uint16_t, uint16_t>> kinds;
  long noteBytes = 0;  // the start line's log record
  CaptureRecord record;
  CaptureReader::Result next;
  auto isNote = [](const CaptureRecord& read) { return IsNoteRecord(read.kind); };
  while ((next = reader.Skip(&record, &error, isNote)) == CaptureReader::kRecord) {
    if (IsNoteRecord(record.kind)) {
      noteBytes += long(kRecordHeaderSize + record.payload.size());
      continue;
    }
    kinds.push_back({record.kind, record.op});
  }
  fclose(file);
  EXPECT_EQ(next, CaptureReader::kEndOfFile) << error;
  const std::vector<std::pair<uint16_t, uint16_t>> wanted = {
      {kOperationRecord, kSurfaceLoad}, {kOperationRecord, kFrameEnd}, {kFrameMarkRecord, 0},
      {kOperationRecord, 0}, {kEndRecord, kEndedByRelease}};
  EXPECT_EQ(kinds, wanted);
  EXPECT_EQ(FileSize(path) - noteBytes,
            long(kFileHeaderSize + 8 + kMaxPayloadSize + 8 + 8 + 12 + 8 + 8));
  remove(path.c_str());
}

// ---- The size limit ----

// Draw calls that change texture wait in the capture's stage before they
// reach its buffer; a large record right after them must count them too.
TEST_F(CaptureWriterTest, TheSizeLimitHoldsWithCallsStillInTheStage) {
  constexpr long kLimit = 3L << 20;
  // The file's header, the run's header and first slot's padding, the
  // record's header and Surface_Load's other values, the end record.
  constexpr long kAroundTheSource = 16 + 16 + 8 + 14 + 8;
  for (int staged : {1, 2, 4}) {
    for (long under : {0L, 50L, 100L, 200L, 400L}) {
      for (bool asset : {false, true}) {
        const std::string name = std::to_string(staged) + "_staged_" + std::to_string(under) +
                                 (asset ? "_asset" : "_source");
        SCOPED_TRACE(name);
        const size_t size = static_cast<size_t>(kLimit - kAroundTheSource - under);
        game.assets["large.png"] = std::vector<uint8_t>(size, 0x5A);
        StartCapture(name, "3");
        Quad quad = {};
        for (int i = 0; i < staged; ++i) {
          quad.surface = SurfaceId(i + 1);
          capture->Draw_Quad(&quad);
        }
        if (asset) {
          uint32_t got = 0;
          renderer->engine->Asset_Free(renderer->engine->Asset_Load("large.png", &got));
        } else {
          capture->Surface_Load(game.assets["large.png"].data(), static_cast<uint32_t>(size),
                                true);
        }
        Release();

        EXPECT_LE(FileSize(path), kLimit);
        RecordingRenderer replayed;
        EXPECT_EQ(Replay(path, replayed), "");
        EXPECT_EQ(replayed.CallsTo(88), staged);
        EXPECT_EQ(EndsOf(path).endReasons.size(), 1u);
        remove(path.c_str());
      }
    }
  }
}

// ---- The game's end (capture_test_game) ----

struct GameRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string output;
};

// capture_test_game with `arguments`, its capture into `file`; `keep` is a
// descriptor it inherits.
GameRun RunGame(const std::vector<std::string>& arguments, const std::string& file,
                int keep = -1) {
  std::vector<std::string> environment;
  for (char** at = environ; *at; ++at) {
    if (strncmp(*at, "ORVO_CAPTURE_", 13) != 0 && strncmp(*at, "ASAN_OPTIONS=", 13) != 0) {
      environment.push_back(*at);
    }
  }
  environment.push_back(std::string("ORVO_CAPTURE_RENDERER=") + ORVO_CAPTURE_TEST_RENDERER);
  environment.push_back("ORVO_CAPTURE_FILE=" + file);
  // A game that ends without giving back its renderer leaves it behind.
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> command = {ORVO_CAPTURE_TEST_GAME};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  GameRun run;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  (void)keep;  // inherited as it is: not close-on-exec
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return run;
  }
  char chunk[4096];
  ssize_t got;
  while ((got = read(output[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, got);
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string GameFile(const std::string& name) { return CaptureFilePath("game_" + name); }

TEST(CaptureGameEnd, WithoutCoreReleaseKeepsEveryFrameItFinished) {
  // Frames drawn faster than the capture hands them out, at a usual rate,
  // and slowly enough for the capture's threads to fall asleep between.
  for (const char* milliseconds : {"0", "10", "10", "10", "50"}) {
    SCOPED_TRACE(std::string(milliseconds) + " ms apart");
    const std::string file = GameFile(std::string("exit_") + milliseconds);
    GameRun run = RunGame({"frames", "20", milliseconds}, file);
    ASSERT_EQ(run.status, 0) << run.output;
    Ends ends = EndsOf(file);
    EXPECT_EQ(ends.fault, "");
    EXPECT_EQ(ends.frames, Counting(0, 20));
    EXPECT_TRUE(ends.endReasons.empty());
  }
}

TEST(CaptureGameEnd, AForkedChildRecordsNothing) {
  for (const char* childEnd : {"exit", "release"}) {
    SCOPED_TRACE(std::string("a child that ends by ") + childEnd);
    const std::string file = GameFile(std::string("fork_") + childEnd);
    GameRun run = RunGame({"fork", childEnd}, file);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("child ended: 0"), std::string::npos) << run.output;
    Ends ends = EndsOf(file);
    EXPECT_EQ(ends.fault, "");
    EXPECT_EQ(ends.frames, Counting(0, 6));
    EXPECT_EQ(ends.endReasons, std::vector<uint16_t>{kEndedByRelease});
  }
}

TEST(CaptureGameEnd, UnloadingThePluginWithoutCoreReleaseEndsItsThreadsAndKeepsItsFrames) {
  const std::string file = GameFile("unload");
  GameRun run = RunGame({"unload", "5"}, file);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("unloaded: yes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("threads after: 0 more than before\n"), std::string::npos)
      << run.output;
  Ends ends = EndsOf(file);
  EXPECT_EQ(ends.fault, "");
  EXPECT_EQ(ends.frames, Counting(0, 5));
}

// A pipe as the capture file, read until the file's header and then left:
// the next write fails, on the capture's threads and on the game's own
// (a source larger than the buffer), and the game goes on to its end with
// its own handling of SIGPIPE as it was.
TEST(CaptureGameEnd, APipeWhoseReaderHasGoneStopsTheRecordingAndNotTheGame) {
  for (const char* what : {"frames", "source"}) {
    SCOPED_TRACE(what);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    const std::string file = "/dev/fd/" + std::to_string(pipeEnds[1]);
    // The reader reads the header and goes while the game draws.
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      close(pipeEnds[1]);
      char header[16];
      size_t got = 0;
      ssize_t n;
      while (got < sizeof header && (n = read(pipeEnds[0], header + got, sizeof header - got)) > 0) {
        got += static_cast<size_t>(n);
      }
      _exit(got == sizeof header ? 0 : 1);
    }
    close(pipeEnds[0]);
    GameRun run = RunGame({"pipe", what}, file, pipeEnds[1]);
    close(pipeEnds[1]);
    int readerStatus = 0;
    waitpid(reader, &readerStatus, 0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("SIGPIPE as it was"), std::string::npos) << run.output;
    EXPECT_EQ(TimesIn(run.output, "cannot write any more"), 1) << run.output;
    EXPECT_TRUE(WIFEXITED(readerStatus) && WEXITSTATUS(readerStatus) == 0);
  }
}

}  // namespace
