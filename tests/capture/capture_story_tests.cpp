// What a capture records besides the game's calls, between a game and a
// renderer that records every call (recording_renderer.h), its file read
// back record by record:
//   - every line of the engine's log, the renderer's and the capture's own,
//     with the frame it came in, reaching the engine as it was; a line
//     written on another thread than the game's reaches the engine
//     unrecorded; the line said before the file opens is its first record;
//   - the machine records, once, right after the first Core_Setup that
//     succeeds, each in its item's form (capture_format.h); the OpenGL
//     items absent for a renderer without OpenGL.
// The same records of real captures, natively and under Wine, are
// capture_story.sh's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_test_support.h"
#include "recording_renderer.h"

namespace {

using namespace capture_format;

// Kept equal to the recorder's own limit by hand. 64u << 10 is 65536 bytes, so the test of an
// overlong line logs 65546 characters and expects the first 65536 in the record. A change of the
// recorder's limit has to be made here too.
constexpr size_t kMostRecordedLogBytes = 64u << 10;  // CaptureLogRecorder::kMostRecordedBytes

// One log record as decoded, or as a test expects it. Equality takes in both fields, so comparing
// two vectors checks frames, texts and their order at once.
struct LoggedLine {
  uint32_t frame;
  std::string text;
  bool operator==(const LoggedLine& other) const {
    return frame == other.frame && text == other.text;
  }
};

// GoogleTest finds this by the argument's type when a comparison fails. Only the first 80
// characters are printed, with the full size after them, so that a mismatch in a line of 65536
// characters stays readable.
void PrintTo(const LoggedLine& line, std::ostream* out) {
  *out << "{" << line.frame << ", \"" << line.text.substr(0, 80)
       << (line.text.size() > 80 ? "...\" of " + std::to_string(line.text.size()) : "\"") << "}";
}

// Takes a 32-bit length and then that many bytes, moving `in` past them, so calls in a row on one
// reader give the texts in payload order. The absent length is a marker and not a size, so it is
// tested before any bytes are asked for.
std::string TakeText(PayloadReader& in) {
  const uint32_t length = in.U32();
  if (length == kAbsentLength) return "(absent)";
  const uint8_t* bytes = in.Bytes(length);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "(cut short)";
}

class CaptureStoryTest : public ::testing::Test {
 protected:
  void Start(const char* limitMiB = nullptr) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path = CaptureFilePath("story_" + test);
    setenv("ORVO_CAPTURE_FILE", path.c_str(), 1);
    // The capture never replaces a file. With one left from an earlier run it would record to a
    // numbered name, while `path` and StartLine would still name the old file.
    remove(path.c_str());
    if (limitMiB) {
      setenv("ORVO_CAPTURE_LIMIT_MB", limitMiB, 1);
    } else {
      // A limit inherited from the environment could add a line to the log or stop the capture
      // early.
      unsetenv("ORVO_CAPTURE_LIMIT_MB");
    }
    capture = CapturePlugin().Initialize(&game);
    ASSERT_NE(capture, nullptr);
    renderer = RendererBehindTheCapture();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->engine, nullptr);
  }

  // Core_Release ends the file, so tests call this before they read the records back. Clearing the
  // pointer makes the second call, from TearDown, do nothing.
  void Release() {
    if (capture) capture->Core_Release();
    capture = nullptr;
  }

  // Also releases the capture of a test that a failed assertion ended early. This has to come
  // before the fixture is destroyed, because the capture was given the address of its member
  // `game`.
  void TearDown() override {
    Release();
    unsetenv("ORVO_CAPTURE_LIMIT_MB");
  }

  std::vector<CaptureRecord> Records() {
    std::vector<CaptureRecord> records;
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file) return records;
    std::string error;
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(file, &error)) << error;
    CaptureRecord record;
    CaptureReader::Result next;
    while ((next = reader.Next(&record, &error)) == CaptureReader::kRecord) {
      records.push_back(record);
    }
    // The loop stops at the first result that is no record. Only this check tells the file's
    // proper end from a fault in the middle of it.
    EXPECT_EQ(next, CaptureReader::kEndOfFile) << error;
    fclose(file);
    return records;
  }

  // Keeps the log records in file order and drops the other kinds. The payload is the frame number
  // followed by the text.
  std::vector<LoggedLine> LogRecords() {
    std::vector<LoggedLine> lines;
    for (const CaptureRecord& record : Records()) {
      if (record.kind != kLogRecord) continue;
      PayloadReader in(record.payload, 8);
      LoggedLine line;
      line.frame = in.U32();
      line.text = TakeText(in);
      EXPECT_TRUE(in.Whole()) << "a log record at byte " << record.offset;
      EXPECT_EQ(record.op, 0);
      lines.push_back(line);
    }
    return lines;
  }

  std::string StartLine() const { return "ORVO capture: recording to " + path; }

  RecordingHost game;
  ORVO* capture = nullptr;
  // Made by the capture plug-in and not freed here. Lines logged through its `engine` pass the
  // capture on their way to `game`.
  RecordingRenderer* renderer = nullptr;
  std::string path;
};

// ---- The log ----

TEST_F(CaptureStoryTest, EachLineIsRecordedWithItsFrameAndReachesTheEngineAsItWas) {
  Start();
  const std::string longLine(2000, 'x');  // longer than the formatting's room in place
  renderer->engine->Core_Log("set-up %d of %s", 1, "two");
  capture->Frame_End();
  // The text goes in as an argument and holds a percent sign and a %d of its own. Formatting the
  // finished text a second time, on the way to the engine or the record, would spoil it.
  renderer->engine->Core_Log("%s", "100% in frame 1, %d left as it is");
  capture->Frame_End();
  capture->Frame_End();
  renderer->engine->Core_Log("%s", longLine.c_str());
  renderer->engine->Core_Log("Mode: %d x %d\n", 640, 480);
  Release();

  const std::vector<std::string> engineGot = {StartLine(), "set-up 1 of two",
                                              "100% in frame 1, %d left as it is", longLine,
                                              "Mode: 640 x 480\n"};
  EXPECT_EQ(game.logLines, engineGot);
  // A line's frame is the number of Frame_End calls before it: 0 before the first, 1 after one, 3
  // after three. Nothing is logged in frame 2, so the numbers jump.
  const std::vector<LoggedLine> recorded = {{0, StartLine()},
                                            {0, "set-up 1 of two"},
                                            {1, "100% in frame 1, %d left as it is"},
                                            {3, longLine},
                                            {3, "Mode: 640 x 480\n"}};
  EXPECT_EQ(LogRecords(), recorded);
}

TEST_F(CaptureStoryTest, ALineLongerThanARecordTakesIsCutThereAndReachesTheEngineWhole) {
  Start();
  const std::string line(kMostRecordedLogBytes + 10, 'y');
  renderer->engine->Core_Log("%s", line.c_str());
  Release();
  ASSERT_EQ(game.logLines.size(), 2u);
  EXPECT_EQ(game.logLines[1], line);
  // The last 10 characters are dropped, and nothing in the record marks the cut.
  const std::vector<LoggedLine> recorded = {{0, StartLine()},
                                            {0, line.substr(0, kMostRecordedLogBytes)}};
  EXPECT_EQ(LogRecords(), recorded);
}

TEST_F(CaptureStoryTest, ALineFromAnotherThreadReachesTheEngineUnrecorded) {
  Start();
  std::thread other([this] { renderer->engine->Core_Log("from another thread"); });
  // Joined before the next line is logged, which fixes the order of the engine's lines and keeps
  // two threads from logging at once.
  other.join();
  renderer->engine->Core_Log("from the game's thread");
  Release();
  const std::vector<std::string> engineGot = {StartLine(), "from another thread",
                                              "from the game's thread"};
  EXPECT_EQ(game.logLines, engineGot);
  const std::vector<LoggedLine> recorded = {{0, StartLine()}, {0, "from the game's thread"}};
  EXPECT_EQ(LogRecords(), recorded);
}

TEST_F(CaptureStoryTest, TheLineSaidBeforeTheFileOpensIsItsFirstRecord) {
  Start("many");
  Release();
  const std::string limitLine =
      "ORVO capture: ORVO_CAPTURE_LIMIT_MB \"many\" is not a whole number of MiB from 1 to "
      "16777216; the limit is 1024 MiB";
  const std::vector<std::string> engineGot = {limitLine, StartLine()};
  EXPECT_EQ(game.logLines, engineGot);
  std::vector<CaptureRecord> records = Records();
  ASSERT_FALSE(records.empty());
  // LogRecords skips other kinds, so it could not show that the log line comes before everything
  // else in the file.
  EXPECT_EQ(records[0].kind, kLogRecord);
  const std::vector<LoggedLine> recorded = {{0, limitLine}, {0, StartLine()}};
  EXPECT_EQ(LogRecords(), recorded);
}

// ---- The machine ----

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // High four bits first: 0xA5 gives "a5".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

TEST_F(CaptureStoryTest, TheMachineIsRecordedOnceRightAfterTheFirstSetUpThatSucceeds) {
  Start();
  // Both are asked before the set-up, since the machine is recorded right after it and its screen
  // item is expected to hold the game's width and height.
  renderer->engine->State_GetValue(STATE_WIDTH);
  renderer->engine->State_GetValue(STATE_HEIGHT);
  const time_t before = time(nullptr);
  ASSERT_TRUE(capture->Core_Setup());
  ASSERT_TRUE(capture->Core_Setup());
  capture->Frame_End();
  Release();

  std::vector<CaptureRecord> records = Records();
  size_t setUp = 0;
  while (setUp < records.size() &&
         !(records[setUp].kind == kOperationRecord && records[setUp].op == 1)) {
    ++setUp;
  }
  // Ten items must follow the set-up. If no set-up was found, setUp equals the record count and
  // the test ends here instead of indexing past the end.
  ASSERT_LT(setUp + 10, records.size());
  std::map<uint16_t, PayloadReader> items;
  for (uint16_t item = 1; item <= 10; ++item) {
    const CaptureRecord& record = records[setUp + item];
    ASSERT_EQ(record.kind, kMachineRecord) << "item " << item;
    ASSERT_EQ(record.op, item);
    items.emplace(item, PayloadReader(record.payload, 8));
  }
  int machineRecords = 0;
  for (const CaptureRecord& record : records) machineRecords += record.kind == kMachineRecord;
  EXPECT_EQ(machineRecords, 10) << "the machine once, whatever the set-ups after the first";

  // No OpenGL behind the recording renderer: its strings and its format
  // are not told.
  for (uint16_t item : {kMachineGlVendor, kMachineGlRenderer, kMachineGlVersion,
                        kMachineGlExtensions}) {
    EXPECT_EQ(TakeText(items.at(item)), "(absent)") << "item " << item;
  }
  PayloadReader& format = items.at(kMachinePixelFormat);
  // Without OpenGL the format's fields are present as zeros, unlike the strings, which are marked
  // absent.
  for (int bits = 0; bits < 6; ++bits) EXPECT_EQ(format.U32(), 0u);
  EXPECT_EQ(format.U8(), 0);

  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  PayloadReader& system = items.at(kMachineSystem);
  EXPECT_EQ(TakeText(system), std::string(names.sysname) + " " + names.release + " " +
                                  names.version + " " + names.machine);
  EXPECT_EQ(TakeText(system), "(absent)") << "no Wine natively";

  PayloadReader& file = items.at(kMachineRendererFile);
  const std::string rendererPath = ORVO_CAPTURE_TEST_RENDERER;
  // Only the file's name is recorded, without its folder: "/a/b.so" gives "b.so".
  EXPECT_EQ(TakeText(file), rendererPath.substr(rendererPath.rfind('/') + 1));
  EXPECT_EQ(TakeText(file), "(absent)") << "a shared object carries no version";
  EXPECT_EQ(file.U64(), static_cast<uint64_t>(FileSize(rendererPath)));
  const uint8_t* digest = file.Bytes(kSha256Size);
  ASSERT_NE(digest, nullptr);
  // Shows only that a digest was filled in; its value is not compared with the file's.
  EXPECT_NE(Hex(digest, kSha256Size), std::string(2 * kSha256Size, '0'));

  EXPECT_EQ(TakeText(items.at(kMachineCaptureVersion)), ORVO_VERSION);

  const std::string when = TakeText(items.at(kMachineCaptureTime));
  // The pattern is checked first because strptime also accepts numbers without their leading
  // zeros.
  ASSERT_TRUE(std::regex_match(when, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
      << when;
  struct tm parts = {};
  ASSERT_NE(strptime(when.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr);
  // timegm reads the parts as UTC, as the Z says; mktime would shift them by the local time zone.
  const time_t recorded = timegm(&parts);
  // Times are whole seconds, so one second of slack is left at either end.
  EXPECT_GE(recorded, before - 1);
  EXPECT_LE(recorded, time(nullptr) + 1);

  PayloadReader& screen = items.at(kMachineScreen);
  EXPECT_EQ(screen.I32(), game.width);
  EXPECT_EQ(screen.I32(), game.height);
  EXPECT_EQ(screen.I32(), 0) << "no display behind the recording renderer";
  EXPECT_EQ(screen.I32(), 0);

  // Asked last, once the checks above have taken the fields of all ten items. They read through
  // references into the map, since a copy would leave the reader kept here at its start.
  for (auto& [item, payload] : items) EXPECT_TRUE(payload.Whole()) << "item " << item;
}

}  // namespace
