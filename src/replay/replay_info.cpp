/*
 * Prints what a capture tells of its session without playing it: a summary of machine, frame times
 * and bookmarks, or the log lines of chosen frames. Both modes first have ReadNotes go through the
 * whole file and gather a SessionNotes, and all printing then works from that. A capture that is
 * cut short is still printed up to the cut, with the reason on standard error and kCutShort as the
 * status; a bad one prints nothing on the output.
 */
#include "replay_info.h"

#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "replay_marks.h"

using namespace capture_format;

namespace {

struct LogLine {
  uint32_t frame;
  std::string text;
};

struct Bookmark {
  uint32_t number;
  uint32_t frame;
};

// What the two modes read of a capture: the records for the developer and
// the frame marks' times; nothing of what a replay plays.
struct SessionNotes {
  uint32_t wordSize = 0;
  std::map<uint16_t, std::vector<uint8_t>> machine;  // the first record of each item
  // Filled in step with markFrames: entry i of both belongs to the same mark. The index is the
  // mark's position in the file, so if the marks start at 500, frame 500 is entry 0.
  std::vector<uint64_t> markTimes;                  // microseconds, by frame
  // The game's number of each frame mark: from 0, or later in a capture
  // that kept the last stretch of a game.
  std::vector<uint32_t> markFrames;
  std::vector<Bookmark> bookmarks;
  std::vector<LogLine> lines;
  bool faultyNotes = false;  // a log line or a bookmark that does not hold its values
  bool cut = false;
  std::string cutReason;
};

// The test ReadNotes hands to Skip. A new case in Note needs its record kind accepted here too.
bool IsRead(const CaptureRecord& record) {
  return IsNoteRecord(record.kind) || record.kind == kFrameMarkRecord;
}

// A text of the format: absent (kAbsentLength), or its bytes; false for
// one the payload does not hold.
bool TakeText(PayloadReader& in, std::string* text, bool* present) {
  // A text is its length and then that many bytes. An absent one is the length field alone, so the
  // next value follows directly.
  const uint32_t length = in.U32();
  *present = length != kAbsentLength;
  // Not done, or done and whole: the length itself was there.
  if (!*present) return !in.Done() || in.Whole();
  const uint8_t* bytes = in.Bytes(length);
  if (bytes) text->assign(reinterpret_cast<const char*>(bytes), length);
  return bytes != nullptr;
}

// One line of terminal text: the line breaks at the end left out, any
// other control character a space.
std::string Printable(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
  // and turn into spaces. "a\nb\r\n" comes out as "a b".
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return text;
}

// Files one record into the notes. The values must be read in the order the payload holds them,
// and notes->wordSize must be set before the first call.
void Note(const CaptureRecord& record, SessionNotes* notes) {
  PayloadReader in(record.payload, notes->wordSize);
  switch (record.kind) {
    case kFrameMarkRecord:
      // Both vectors grow together for each mark, which PrintFrameTimes relies on when it uses one
      // index for the two.
      notes->markFrames.push_back(in.U32());
      notes->markTimes.push_back(in.U64());
      return;
    case kMachineRecord:
      // The payload is kept undecoded; the text functions below read it when the item is printed.
      // emplace leaves an item already there alone.
      notes->machine.emplace(record.op, record.payload);
      return;
    case kBookmarkRecord: {
      Bookmark bookmark;
      bookmark.number = in.U32();
      bookmark.frame = in.U32();
      if (in.Whole()) notes->bookmarks.push_back(bookmark);
      notes->faultyNotes |= !in.Whole();
      return;
    }
    case kLogRecord: {
      LogLine line;
      line.frame = in.U32();
      bool present = false;
      // An absent text is no fault: `present` is not looked at, so the line is kept with an empty
      // text.
      if (TakeText(in, &line.text, &present) && in.Whole()) {
        notes->lines.push_back(std::move(line));
      } else {
        notes->faultyNotes = true;
      }
      return;
    }
  }
}

// kDone, kCutShort (the notes before the cut read), or kBadCapture with the
// reason.
int ReadNotes(const std::string& path, SessionNotes* notes, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + " cannot be opened";
    return kBadCapture;
  }
  // Declared before the reader and so destroyed after it: the file stays open as long as the
  // reader exists.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  if (!reader.Open(file, error)) {
    *error = path + " " + *error;
    return kBadCapture;
  }
  notes->wordSize = reader.WordSize();
  CaptureRecord record;
  for (;;) {
    const CaptureReader::Result result = reader.Skip(&record, error, IsRead);
    if (result == CaptureReader::kEndOfFile) return kDone;
    if (result == CaptureReader::kFault) {
      *error = path + " " + *error;
      return kBadCapture;
    }
    if (result == CaptureReader::kCut) {
      // A cut is not a failure here. Its reason moves to the notes, for NoteCut to print after the
      // text, and `error` is emptied.
      notes->cut = true;
      notes->cutReason = *error;
      error->clear();
      return kCutShort;
    }
    Note(record, notes);
  }
}

// ---- --info ----

std::string MachineText(const SessionNotes& notes, MachineItem item) {
  // Three answers stand for a missing text: "not recorded" without a record, "unknown" for a
  // record whose text is absent, and "(a faulty record)" for one that cannot be read. PrintMachine
  // tests for these words, so change them together.
  auto found = notes.machine.find(item);
  if (found == notes.machine.end()) return "not recorded";
  PayloadReader in(found->second, notes.wordSize);
  std::string text;
  bool present = false;
  if (!TakeText(in, &text, &present)) return "(a faulty record)";
  return present ? Printable(text) : "unknown";
}

std::string PixelFormatText(const SessionNotes& notes) {
  auto found = notes.machine.find(kMachinePixelFormat);
  if (found == notes.machine.end()) return "not recorded";
  PayloadReader in(found->second, notes.wordSize);
  // The order of the names is the order in which the numbers are read; moving one would label the
  // values wrongly.
  const char* names[] = {"red", "green", "blue", "alpha", "depth", "stencil"};
  std::string text;
  for (const char* name : names) {
    text += std::string(text.empty() ? "" : ", ") + name + " " + std::to_string(in.U32());
  }
  const bool doubleBuffered = in.Bool();
  // Asked once after all the reads, so a text built from a payload that does not hold its values
  // is thrown away.
  if (!in.Whole()) return "(a faulty record)";
  return text + (doubleBuffered ? ", double-buffered" : ", single-buffered");
}

std::string SystemText(const SessionNotes& notes) {
  auto found = notes.machine.find(kMachineSystem);
  if (found == notes.machine.end()) return "not recorded";
  PayloadReader in(found->second, notes.wordSize);
  std::string system, wine;
  bool systemThere = false, wineThere = false;
  // The reads run from left to right and stop at the first that fails, so the system's text must
  // stay before Wine's.
  if (!TakeText(in, &system, &systemThere) || !TakeText(in, &wine, &wineThere) || !in.Whole()) {
    return "(a faulty record)";
  }
  std::string text = systemThere ? Printable(system) : "unknown";
  if (wineThere) text += ", under Wine " + Printable(wine);
  return text;
}

std::string RendererFileText(const SessionNotes& notes) {
  auto found = notes.machine.find(kMachineRendererFile);
  if (found == notes.machine.end()) return "not recorded";
  PayloadReader in(found->second, notes.wordSize);
  std::string name, version;
  bool nameThere = false, versionThere = false;
  if (!TakeText(in, &name, &nameThere) || !TakeText(in, &version, &versionThere)) {
    return "(a faulty record)";
  }
  const uint64_t size = in.U64();
  const uint8_t* digest = in.Bytes(kSha256Size);
  if (!digest || !in.Whole()) return "(a faulty record)";
  std::string text = nameThere ? Printable(name) : "unknown";
  text += versionThere ? ", version " + Printable(version) : ", no version";
  // A size of 0 stands for a file that was not read, so its digest is not shown.
  if (size == 0) return text + ", not read";
  text += ", " + std::to_string(size) + " bytes, SHA-256 ";
  static const char kHex[] = "0123456789abcdef";
  for (uint32_t i = 0; i < kSha256Size; ++i) {
    // The high half of the byte goes first: 0xA7 gives "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

std::string ScreenText(const SessionNotes& notes) {
  auto found = notes.machine.find(kMachineScreen);
  if (found == notes.machine.end()) return "not recorded";
  PayloadReader in(found->second, notes.wordSize);
  // Declarators in one declaration are initialized in order, so width is read before height. As
  // arguments of one call the order would not be fixed.
  const int32_t width = in.I32(), height = in.I32();
  const int32_t displayWidth = in.I32(), displayHeight = in.I32();
  if (!in.Whole()) return "(a faulty record)";
  std::string text = std::to_string(width) + " x " + std::to_string(height);
  // The display is named only when both its sizes are positive, as in "1280 x 720 (the display
  // 1920 x 1080)".
  if (displayWidth > 0 && displayHeight > 0) {
    text += " (the display " + std::to_string(displayWidth) + " x " +
            std::to_string(displayHeight) + ")";
  }
  return text;
}

// Counts the places where a word starts, so double or trailing spaces add nothing: "a  b " has 2
// words.
size_t WordCount(const std::string& text) {
  size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = c == ' ';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

void PrintMachine(const SessionNotes& notes, FILE* out) {
  if (notes.machine.empty()) {
    fputs("machine: not recorded (a capture made before the capture plug-in recorded it)\n", out);
    return;
  }
  fputs("machine:\n", out);
  const std::string extensions = MachineText(notes, kMachineGlExtensions);
  // Tells a real list from the words MachineText gives in place of one, so that "unknown" or "(a
  // faulty record)" gets no word count before it.
  const bool listed = notes.machine.count(kMachineGlExtensions) && extensions != "unknown" &&
                      extensions[0] != '(';
  const std::pair<const char*, std::string> rows[] = {
      {"OpenGL vendor", MachineText(notes, kMachineGlVendor)},
      {"OpenGL renderer", MachineText(notes, kMachineGlRenderer)},
      {"OpenGL version", MachineText(notes, kMachineGlVersion)},
      {"OpenGL extensions",
       listed ? std::to_string(WordCount(extensions)) + ": " + extensions : extensions},
      {"pixel format", PixelFormatText(notes)},
      {"system", SystemText(notes)},
      {"renderer file", RendererFileText(notes)},
      {"capture plug-in", MachineText(notes, kMachineCaptureVersion)},
      {"captured at", MachineText(notes, kMachineCaptureTime)},
      {"screen", ScreenText(notes)},
  };
  for (const auto& [name, value] : rows) {
    // The colon is joined to the name before padding, so the values line up. The longest label,
    // "OpenGL extensions:", takes 18 of the 19 columns; a longer one needs a wider field.
    fprintf(out, "  %-19s%s\n", (name + std::string(":")).c_str(), value.c_str());
  }
}

double Milliseconds(uint64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// Frame N's time is from frame mark N - 1 to frame mark N: frame 0 counts
// from the capture's start, the renderer's set-up among it, and is left out.
void PrintFrameTimes(const SessionNotes& notes, FILE* out) {
  const std::vector<uint64_t>& marks = notes.markTimes;
  if (marks.size() < 2) {
    fputs("frame times: none (no frame after the first; the first counts the set-up too)\n", out);
    return;
  }
  std::vector<std::pair<uint64_t, uint32_t>> times;  // microseconds, frame
  uint64_t total = 0;
  for (size_t frame = 1; frame < marks.size(); ++frame) {
    // A mark earlier than the one before counts as 0, where the unsigned difference would wrap to
    // a huge time and spoil the mean and the worst.
    const uint64_t time = marks[frame] >= marks[frame - 1] ? marks[frame] - marks[frame - 1] : 0;
    times.push_back({time, notes.markFrames[frame]});
    total += time;
  }
  // A second list in ascending order for the median and the percentile; `times` keeps the frame
  // numbers and is sorted the other way for the slowest frames.
  std::vector<uint64_t> sorted;
  for (const auto& time : times) sorted.push_back(time.first);
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  // There is at least one time here, as there are two marks or more. Of 5 times the median is
  // entry 2; of 4 it is the mean of entries 1 and 2.
  const double median = n % 2 ? Milliseconds(sorted[n / 2])
                              : (Milliseconds(sorted[n / 2 - 1]) + Milliseconds(sorted[n / 2])) / 2;
  // The nearest rank: the least time that 99 of each 100 frames take or
  // take less than.
  const size_t rank = (n * 99 + 99) / 100;
  // The slowest first, the earlier frame first among equal times.
  std::stable_sort(times.begin(), times.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The rank counts from 1, hence the - 1: 200 times give (19800 + 99) / 100 = 198, so entry 197
  // is printed, and a single time gives rank 1. times.front() is the worst frame only because the
  // sort above has run.
  fprintf(out,
          "frame times: frames %u to %u, from the frame marks: mean %.3f ms, median %.3f ms, "
          "99th percentile %.3f ms, worst %.3f ms (frame %u)\n",
          notes.markFrames[1], notes.markFrames.back(), Milliseconds(total) / static_cast<double>(n), median, Milliseconds(sorted[rank - 1]),
          Milliseconds(sorted.back()), times.front().second);
  constexpr size_t kSlowestShown = 5;
  std::string slowest;
  for (size_t i = 0; i < times.size() && i < kSlowestShown; ++i) {
    // Room for the longest item: with the largest frame number and time it is 43 characters.
    char item[64];
    snprintf(item, sizeof item, "%sframe %u %.3f ms", i ? ", " : "", times[i].second,
             Milliseconds(times[i].first));
    slowest += item;
  }
  fprintf(out, "slowest frames: %s\n", slowest.c_str());
}

void PrintBookmarks(const SessionNotes& notes, FILE* out) {
  fprintf(out, "bookmarks: %zu", notes.bookmarks.size());
  for (size_t i = 0; i < notes.bookmarks.size(); ++i) {
    // The first separator is a colon, which gives "bookmarks: 2: 1 at frame 40, 2 at frame 95";
    // without bookmarks the line is just "bookmarks: 0".
    fprintf(out, "%s%u at frame %u", i ? ", " : ": ", notes.bookmarks[i].number,
            notes.bookmarks[i].frame);
  }
  fputc('\n', out);
}

// Both notes go to standard error, so that `out` holds nothing but the capture's text.
void NoteCut(const std::string& capture, const SessionNotes& notes) {
  if (notes.cut) {
    fprintf(stderr, "orvo_replay: %s %s; what is before it is shown\n", capture.c_str(),
            notes.cutReason.c_str());
  }
  if (notes.faultyNotes) {
    fprintf(stderr, "orvo_replay: note: %s has log lines or bookmarks that do not hold their "
                    "values; they are left out\n", capture.c_str());
  }
}

// ---- --log ----

// The frames --first, --last and --frame choose: false with the reason for
// a --frame that is no frame number.
bool ChosenFrames(const ReplayOptions& options, std::set<uint32_t>* frames, std::string* error) {
  for (const std::string& text : options.frameTexts) {
    char* end = nullptr;
    const unsigned long frame = strtoul(text.c_str(), &end, 10);
    // The empty text needs its own test: strtoul would give 0 for it with *end at the terminator,
    // and it would pass as frame 0. "12x" is refused because *end is the x.
    if (text.empty() || *end || frame > 0xFFFFFFFFul) {
      *error = "--frame " + text + ": a frame number is needed";
      return false;
    }
    frames->insert(static_cast<uint32_t>(frame));
  }
  return true;
}

}  // namespace

int PrintCaptureInfo(const ReplayOptions& options, FILE* out, std::string* error) {
  SessionNotes notes;
  const int status = ReadNotes(options.capture, &notes, error);
  // Only a bad capture stops here; after a cut the notes read so far are printed and kCutShort is
  // returned at the end.
  if (status == kBadCapture) return status;
  fprintf(out, "capture: %s (format version %u, %u-byte words: %s)\n", options.capture.c_str(),
          kVersion, notes.wordSize,
          notes.wordSize == 4 ? "the 32-bit Windows capture plug-in" : "a native capture plug-in");
  PrintMachine(notes, out);
  fprintf(out, "frames: %zu", notes.markTimes.size());
  // Marks numbered 1500 to 1799 print "frames: 300 (1500 to 1799: the last stretch of the game)".
  if (!notes.markFrames.empty() && notes.markFrames.front() != 0) {
    fprintf(out, " (%u to %u: the last stretch of the game)", notes.markFrames.front(),
            notes.markFrames.back());
  }
  fputc('\n', out);
  PrintFrameTimes(notes, out);
  PrintBookmarks(notes, out);
  fprintf(out, "log lines: %zu\n", notes.lines.size());
  NoteCut(options.capture, notes);
  return status;
}

int PrintCaptureLog(const ReplayOptions& given, FILE* out, std::string* error) {
  SessionNotes notes;
  const int status = ReadNotes(given.capture, &notes, error);
  if (status == kBadCapture) return status;
  // The frames may be named by the player's bookmarks, which only the
  // capture knows.
  ReplayOptions options = given;
  std::map<uint32_t, uint32_t> bookmarks;
  // If a bookmark number occurs twice, emplace keeps the frame of the first.
  for (const Bookmark& bookmark : notes.bookmarks) bookmarks.emplace(bookmark.number, bookmark.frame);
  std::set<uint32_t> frames;
  // FramesOfBookmarks works on the copy of the options and must come first, because ChosenFrames
  // accepts plain numbers only.
  if (!FramesOfBookmarks(bookmarks, options.capture, &options, error) ||
      !ChosenFrames(options, &frames, error)) {
    return kBadCommandLine;
  }
  for (const LogLine& line : notes.lines) {
    const bool inRange = line.frame >= static_cast<uint32_t>(options.first) &&
                         line.frame <= static_cast<uint32_t>(options.last);
    // A --frame overrides the range instead of narrowing it: --first 10 with --frame 5 prints the
    // lines of frame 5.
    const bool chosen = frames.empty() ? inRange : frames.count(line.frame) > 0;
    if (chosen) fprintf(out, "frame %u: %s\n", line.frame, Printable(line.text).c_str());
  }
  NoteCut(options.capture, notes);
  return status;
}
