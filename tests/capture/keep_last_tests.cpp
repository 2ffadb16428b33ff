// The keep-last mode of the capture (ORVO_CAPTURE_KEEP, src/capture/keep_last.h),
// its file read back and played through the replayer's player:
//   - the values ORVO_CAPTURE_KEEP takes and the line for those it cannot;
//   - a session several times longer than what is kept leaves a file of
//     its last frames alone, under their game numbers, whose key frame
//     re-makes the surface made before it with its bytes, and no second
//     file (capture_pixel_round_trip.cpp shows the names mapped);
//   - a game killed while it records leaves a file that plays;
//   - with CaptureFile and KeepLast driven directly: the session's records
//     of kind 6 stay at the start of the kept file whatever is dropped, and
//     KeepStretchBefore (a bookmark's call) keeps the stretch before it;
//   - KeptFiles given a stream in writes cut anywhere, record headers too,
//     makes the files it makes of the stream whole.
// The pictures of a kept stretch are compared with the game's in
// capture_pixel_round_trip.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/capture_platform.h"
#include "capture/keep_last.h"
#include "capture/keep_last_files.h"
#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_test_support.h"
#include "recording_host.h"
#include "recording_renderer.h"
#include "replay_engine.h"
#include "replay_player.h"

extern char** environ;

namespace {

using namespace capture_format;

// What a kept file plays: its frames' numbers in order, the surfaces its
// draws named, and the first fault (a cut is none).
struct Played {
  std::vector<uint32_t> frames;
  std::string error;
  bool cut = false;
};

Played PlayKept(const std::string& path, RecordingRenderer& target) {
  Played played;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    played.error = "cannot open " + path;
    return played;
  }
  CaptureReader reader;
  ReplayEngine engine;
  if (reader.Open(file, &played.error)) {
    ReplayPlayer player(target, engine, reader.WordSize());
    player.beforeFrameEnd = [&played](uint32_t frame) { played.frames.push_back(frame); };
    CaptureRecord record;
    for (;;) {
      CaptureReader::Result next = reader.Next(&record, &played.error);
      if (next == CaptureReader::kCut) {
        played.cut = true;
        played.error.clear();
      }
      if (next != CaptureReader::kRecord || !player.Play(record, &played.error)) break;
    }
  }
  fclose(file);
  return played;
}

bool Contiguous(const std::vector<uint32_t>& frames) {
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i] != frames[i - 1] + 1) return false;
  }
  return !frames.empty();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// ---- Through the capture plug-in, as a game loads it ----

class KeepLastCapture : public ::testing::Test {
 protected:
  void Start(const char* keep) {
    path = CaptureFilePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
    remove(path.c_str());
    remove((path + ".next").c_str());
    setenv("ORVO_CAPTURE_FILE", path.c_str(), 1);
    unsetenv("ORVO_CAPTURE_LIMIT_MB");
    if (keep) {
      setenv("ORVO_CAPTURE_KEEP", keep, 1);
    } else {
      unsetenv("ORVO_CAPTURE_KEEP");
    }
    game.logLines.clear();
    capture = CapturePlugin().Initialize(&game);
    ASSERT_NE(capture, nullptr);
    unsetenv("ORVO_CAPTURE_KEEP");
    RecordingRenderer* renderer = RendererBehindTheCapture();
    ASSERT_NE(renderer, nullptr);
    renderer->largestSource = kLargestSource;
  }

  // `frames` frames, each with a source of 256 kB that the renderer
  // refuses (the recording renderer gives every surface one name): 1 MiB
  // every four frames.
  void Frames(int frames) {
    std::vector<uint8_t> source(256 * 1024);
    for (int frame = 0; frame < frames; ++frame) {
      source[frame] = static_cast<uint8_t>(frame + 1);
      capture->Surface_Load(source.data(), uint32_t(source.size()), false);
      capture->Frame_Begin(0);
      Quad quad = {};
      quad.surface = early;
      capture->Draw_Quad(&quad);
      capture->Frame_End();
    }
  }

  static constexpr uint32_t kLargestSource = 1024;

  void TearDown() override {
    if (capture) capture->Core_Release();
  }

  RecordingHost game;
  ORVO* capture = nullptr;
  std::string path;
  SurfaceId early = 0;
};

// A number alone is MiB, with s or m seconds or minutes; anything else is
// said in a line before the start line and the whole session recorded,
// but for a whole number above its unit's most, which keeps the most.
TEST_F(KeepLastCapture, TakesTheValuesOfItsVariableAndSaysWhichItCannot) {
  const std::string says = " is not a whole number of MiB from 1 to 16777216, of seconds (90s) "
                           "or of minutes (5m) up to 86400 s; ";
  struct Case {
    const char* value;
    const char* instead;  // the line's end, null for a value taken
    bool drops;           // 40 frames, 10 MiB, lose their first frames
  } cases[] = {
      {"1", nullptr, true},
      {"3", nullptr, true},
      {"0003", nullptr, true},
      {"90s", nullptr, false},
      {"5m", nullptr, false},
      {"16777216", nullptr, false},
      {"16777217", "the last 16777216 MiB are kept", false},
      {"99999999999999999999999", "the last 16777216 MiB are kept", false},
      {"86401s", "the last 86400 s are kept", false},
      {"1441m", "the last 86400 s are kept", false},
      {"0", "the whole session is recorded", false},
      {"0s", "the whole session is recorded", false},
      {"-5", "the whole session is recorded", false},
      {"1.5m", "the whole session is recorded", false},
      {"5M", "the whole session is recorded", false},
      {"5 m", "the whole session is recorded", false},
      {" 5", "the whole session is recorded", false},
      {"m", "the whole session is recorded", false},
      {"5ms", "the whole session is recorded", false},
      {"256MiB", "the whole session is recorded", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ORVO_CAPTURE_KEEP=") + c.value);
    Start(c.value);
    std::vector<std::string> expected;
    if (c.instead) {
      expected.push_back(std::string("ORVO capture: ORVO_CAPTURE_KEEP \"") + c.value + "\"" + says +
                         c.instead);
    }
    expected.push_back("ORVO capture: recording to " + path);
    EXPECT_EQ(game.logLines, expected);
    ASSERT_TRUE(capture->Core_Setup());
    Frames(40);
    capture->Core_Release();
    capture = nullptr;
    RecordingRenderer replayed;
    Played played = PlayKept(path, replayed);
    EXPECT_EQ(played.error, "");
    ASSERT_TRUE(Contiguous(played.frames));
    EXPECT_EQ(played.frames.back(), 39u);
    EXPECT_EQ(played.frames.front() > 0, c.drops) << "the first frame kept";
  }
}

// 40 frames of 10 MiB in all, 1 MiB kept: the last frames alone, under
// their game numbers, drawn with the surface made before them under the
// name its re-making got in the replay; the second file gone.
TEST_F(KeepLastCapture, KeepsTheLastFramesOfALongSessionAndTheirSurfaces) {
  Start("1");
  ASSERT_TRUE(capture->Core_Setup());
  const uint8_t image[] = "an image loaded before the kept stretch";
  early = capture->Surface_Load(image, sizeof image, false);
  ASSERT_NE(early, 0u);
  capture->Surface_Create(4, 4);  // a surface of the replay's renderer between them
  Frames(40);
  capture->Core_Release();
  capture = nullptr;
  EXPECT_FALSE(Exists(path + ".next"));
  // Each of the two segments ends at the first frame past half a MiB.
  EXPECT_LE(std::filesystem::file_size(path), (1u << 20) + 2 * 256 * 1024 + 4096);

  RecordingRenderer replayed;
  replayed.largestSource = kLargestSource;
  Played played = PlayKept(path, replayed);
  EXPECT_EQ(played.error, "");
  ASSERT_TRUE(Contiguous(played.frames));
  EXPECT_GE(played.frames.front(), 30u);
  EXPECT_EQ(played.frames.back(), 39u);
  // The image re-made, before any frame, with its bytes.
  ASSERT_FALSE(replayed.contents.empty());
  EXPECT_EQ(replayed.contents[0].op, 100);
  EXPECT_EQ(replayed.contents[0].bytes, std::vector<uint8_t>(image, image + sizeof image));
  // Once: the key frame of the segment recorded last, in the file's middle,
  // is passed over.
  EXPECT_EQ(replayed.CallsTo(99), 1) << "the surface made empty, re-made";
  int imageLoads = 0;
  for (const PassedContent& content : replayed.contents) {
    imageLoads += content.op == 100 && content.bytes.size() == sizeof image;
  }
  EXPECT_EQ(imageLoads, 1);
}

// ---- A game killed while it records ----

int RunKilledGame(const std::string& file, int frames) {
  std::vector<std::string> environment;
  for (char** at = environ; *at; ++at) {
    if (strncmp(*at, "ORVO_CAPTURE_", 13) != 0) environment.push_back(*at);
  }
  environment.push_back(std::string("ORVO_CAPTURE_RENDERER=") + ORVO_CAPTURE_TEST_RENDERER);
  environment.push_back("ORVO_CAPTURE_FILE=" + file);
  environment.push_back("ORVO_CAPTURE_KEEP=1");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string count = std::to_string(frames);
  std::string program = ORVO_CAPTURE_TEST_GAME, scenario = "killed";
  char* argv[] = {program.data(), scenario.data(), count.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Killed at once, with no handler run: the file at the capture's path has
// its last stretch, whole frames to the cut, and plays.
TEST(KeepLastKilledGame, LeavesAFileThatPlays) {
  const std::string path = CaptureFilePath("keep_last_killed");
  remove(path.c_str());
  remove((path + ".next").c_str());
  ASSERT_EQ(RunKilledGame(path, 100), SIGKILL);
  RecordingRenderer replayed;
  Played played = PlayKept(path, replayed);
  EXPECT_EQ(played.error, "");
  ASSERT_TRUE(Contiguous(played.frames));
  EXPECT_GT(played.frames.front(), 50u) << "10 MiB drawn, 1 MiB kept";
  EXPECT_GE(played.frames.back(), 90u) << "all but the last few milliseconds";
  EXPECT_LE(std::filesystem::file_size(path), (1u << 20) + 2 * 100 * 1024 + 4096);
  remove((path + ".next").c_str());
}

// ---- CaptureFile and KeepLast on their own ----

// A capture file in keep-last mode, written as the plug-in writes one:
// `frames` frames of `frameBytes` bytes each, the session's records of
// kind 6 before the first, KeepStretchBefore at the end of frame `mark`
// when it is not negative, under a size limit of `limitMiB`.
std::string WriteKept(const std::string& name, int frames, uint32_t frameBytes, int mark,
                      uint64_t limitMiB = 1024, RecordingHost* log = nullptr) {
  const std::string path = CaptureFilePath(name);
  remove(path.c_str());
  remove((path + ".next").c_str());
  RecordingHost ownLog;
  if (!log) log = &ownLog;
  CaptureFile file;
  KeepLast keep;
  KeepAmount amount;
  amount.unit = KeepAmount::kMebibytes;
  amount.amount = 1;
  keep.Start(file, amount, limitMiB << 20, 0);
  EXPECT_TRUE(file.Open(path.c_str(), limitMiB << 20, log));
  file.LiftSizeLimit();
  file.WriteRecord(6, 1, {{"the machine", 11}});
  file.WriteRecord(6, 2, {{"its renderer", 12}});
  // Filler: a Batch_Close that counts no run, with vertices.
  std::vector<uint8_t> filler(8 + frameBytes / 24 * 24, 0);
  const uint32_t vertices = frameBytes / 24;
  memcpy(filler.data() + 4, &vertices, 4);
  for (int frame = 0; frame < frames; ++frame) {
    file.WriteRecord(kOperationRecord, kBatchClose, {{filler.data(), filler.size()}});
    file.BeginRecord(0, kOperationRecord, kFrameEnd);
    if (uint8_t* at = file.BeginRecord(12, kFrameMarkRecord, 0)) {
      PutU32(at, static_cast<uint32_t>(frame));
      PutU64(at, static_cast<uint64_t>(frame) * 1000);
    }
    if (frame == mark) keep.KeepStretchBefore();
    keep.FrameEnded(static_cast<uint32_t>(frame + 1), static_cast<uint64_t>(frame) * 1000);
    file.FrameEnded(static_cast<uint64_t>(frame) * 1000);
  }
  file.Close(kEndedByRelease);
  return path;
}

// The file's bytes, read whole.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= bytes.size()) memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The payloads of the records of kind 6 that follow the file's header,
// read from its bytes (the machine's records are the player's to read).
std::vector<std::string> SessionRecords(const std::string& path) {
  const std::string bytes = Bytes(path);
  std::vector<std::string> records;
  size_t at = kFileHeaderSize;
  while (at + kRecordHeaderSize <= bytes.size() && (U32At(bytes, at + 4) & 0xFFFF) == 6) {
    const uint32_t size = U32At(bytes, at);
    records.push_back(bytes.substr(at + kRecordHeaderSize, size));
    at += kRecordHeaderSize + size;
  }
  return records;
}

// The file at `path` without the records of kind 6 at its start, at a
// path of its own, for this player to play.
std::string WithoutSessionRecords(const std::string& path) {
  const std::string bytes = Bytes(path);
  size_t at = kFileHeaderSize;
  while (at + kRecordHeaderSize <= bytes.size() && (U32At(bytes, at + 4) & 0xFFFF) == 6) {
    at += kRecordHeaderSize + U32At(bytes, at);
  }
  const std::string played = path + ".played";
  std::ofstream(played, std::ios::binary) << bytes.substr(0, kFileHeaderSize) << bytes.substr(at);
  return played;
}

TEST(KeepLastFile, KeepsTheSessionsRecordsAtTheStartWhateverIsDropped) {
  const std::string path = WriteKept("keep_last_session", 60, 100 * 1024, -1);
  EXPECT_EQ(SessionRecords(path), (std::vector<std::string>{"the machine", "its renderer"}));
  RecordingRenderer replayed;
  Played played = PlayKept(WithoutSessionRecords(path), replayed);
  EXPECT_EQ(played.error, "");
  ASSERT_TRUE(Contiguous(played.frames));
  EXPECT_GT(played.frames.front(), 40u);
  EXPECT_EQ(played.frames.back(), 59u);
}

// A bookmark at frame 20 of 60, each frame 100 kB and 1 MiB kept: frame 20
// and the stretch before it stay, and every frame after.
TEST(KeepLastFile, KeepsTheStretchBeforeABookmark) {
  const std::string path = WriteKept("keep_last_bookmark", 60, 100 * 1024, 20);
  EXPECT_EQ(SessionRecords(path), (std::vector<std::string>{"the machine", "its renderer"}));
  EXPECT_FALSE(Exists(path + ".next"));
  RecordingRenderer replayed;
  Played played = PlayKept(WithoutSessionRecords(path), replayed);
  EXPECT_EQ(played.error, "");
  ASSERT_TRUE(Contiguous(played.frames));
  EXPECT_LE(played.frames.front(), 16u) << "at least half a MiB before the bookmark";
  EXPECT_GT(played.frames.front(), 0u) << "what came a MiB before it dropped";
  EXPECT_EQ(played.frames.back(), 59u);
}

// After a bookmark the file grows as an ordinary capture, to its size
// limit, where it ends with the end record and the limit's line.
TEST(KeepLastFile, GrowsFromABookmarkToTheSizeLimit) {
  RecordingHost log;
  const std::string path = WriteKept("keep_last_bookmark_limit", 100, 100 * 1024, 20, 4, &log);
  RecordingRenderer replayed;
  FILE* file = fopen(WithoutSessionRecords(path).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  CaptureReader reader;
  ReplayEngine engine;
  std::string error;
  ASSERT_TRUE(reader.Open(file, &error)) << error;
  ReplayPlayer player(replayed, engine, reader.WordSize());
  std::vector<uint32_t> frames;
  player.beforeFrameEnd = [&frames](uint32_t frame) { frames.push_back(frame); };
  CaptureRecord record;
  while (reader.Next(&record, &error) == CaptureReader::kRecord && player.Play(record, &error)) {
  }
  fclose(file);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(player.Ended());
  EXPECT_EQ(player.EndReason(), kEndedAtSizeLimit);
  ASSERT_TRUE(Contiguous(frames));
  EXPECT_LE(frames.front(), 16u);
  EXPECT_LT(frames.back(), 99u) << "stopped at the limit";
  // The writer's count is a few buffers behind: a buffer's worth past it.
  EXPECT_LE(std::filesystem::file_size(path), (4u << 20) + (1u << 20));
  EXPECT_GE(std::filesystem::file_size(path), 3u << 20);
  EXPECT_EQ(log.logLines, std::vector<std::string>{"ORVO capture: " + path +
                                                   " reached its size limit of 4 MiB; recording "
                                                   "stopped, the game goes on"});
}

// A record as the file holds it.
std::string Record(uint16_t kind, uint16_t op, const std::string& payload) {
  std::string record(kRecordHeaderSize, '\0');
  const uint32_t size = static_cast<uint32_t>(payload.size());
  memcpy(&record[0], &size, 4);
  memcpy(&record[4], &kind, 2);
  memcpy(&record[6], &op, 2);
  return record + payload;
}

std::string Frame(uint32_t number) {
  std::string mark(12, '\0');
  memcpy(&mark[0], &number, 4);
  return Record(kOperationRecord, kFrameEnd, "") + Record(kFrameMarkRecord, 0, mark);
}

std::string KeyFrame(uint32_t segment, uint32_t first) {
  std::string start(8, '\0');
  memcpy(&start[0], &segment, 4);
  memcpy(&start[4], &first, 4);
  return Record(kKeyFrameRecord, 0, start) + Record(kOperationRecord, 1, std::string(1, '\1')) +
         Record(kKeyFrameEndRecord, 0, "");
}

// The files KeptFiles makes of `parts`, each after the first starting with
// a key frame, written in pieces of `piece` bytes (all at once for 0): the
// one at the path and the second one.
std::vector<std::string> FilesOf(const std::vector<std::string>& parts, size_t piece) {
  const std::string path = CaptureFilePath("keep_last_pieces");
  remove(path.c_str());
  remove((path + ".next").c_str());
  CaptureOutput output;
  bool taken = false;
  if (!output.Create(path.c_str(), &taken)) return {};
  KeptFiles files;
  for (size_t part = 0; part < parts.size(); ++part) {
    const std::string& bytes = parts[part];
    const size_t step = piece ? piece : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step) {
      const size_t size = std::min(step, bytes.size() - at);
      const bool keyFrame = part > 0 && at == 0;
      if (!files.Write(output, path.c_str(), bytes.data() + at, size, keyFrame)) return {};
    }
  }
  output.Close();
  std::vector<std::string> made = {Bytes(path), Bytes(files.NextPath())};
  files.Ended(true);
  return made;
}

// The session's records are followed across writes cut anywhere, record
// headers too; each key frame drops the segment before the last.
TEST(KeptFiles, MakeTheSameFilesOfAStreamWhereverItsWritesAreCut) {
  const std::string header = std::string("ORVOCAPT\1\0\0\0\10\0\0\0", 16);
  const std::string session = Record(6, 1, "the machine") + Record(6, 2, "") +
                              Record(kEngineAnswerRecord, kStateGetValue, std::string(8, 'a')) +
                              Record(6, 3, "and its renderer");
  const std::string segment0 = Record(kOperationRecord, 1, std::string(1, '\1')) + Frame(0) +
                               Record(6, 4, "after the first frame: not the session's");
  const std::string segment1 = KeyFrame(1, 1) + Frame(1) + Frame(2);
  const std::string segment2 = KeyFrame(2, 3) + Frame(3);
  const std::string kept = header + Record(6, 1, "the machine") + Record(6, 2, "") +
                           Record(6, 3, "and its renderer");
  const std::vector<std::string> expected = {kept + segment1 + segment2, kept + segment2};
  for (size_t piece : {0, 1, 2, 3, 5, 7, 8, 9, 13}) {
    SCOPED_TRACE("writes of " + std::to_string(piece) + " bytes");
    EXPECT_EQ(FilesOf({header + session + segment0, segment1, segment2}, piece), expected);
  }
}

}  // namespace
