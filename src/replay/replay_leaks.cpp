/*
 * Lists what a capture's game made and did not free, by replaying the bookkeeping alone.
 * PrintLeaks opens the file and hands its records in file order to LeakList::Read, which keeps the
 * frame and call position and passes operation records to Operation. That adds an entry to a table
 * of live surfaces or canvases on a make and erases it on a free, so what stays at the end is the
 * list. Both tables draw from one order counter, which lets Print merge them in the order made.
 */
#include "replay_leaks.h"

#include <inttypes.h>

#include <map>
#include <memory>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"

using namespace capture_format;

namespace {

// What made a surface or a canvas, in the order made.
struct Made {
  uint64_t order;
  uint32_t frame;
  uint32_t call;
  std::string what;  // "Surface_Load of \"hero.png\"", ...
};

struct Calls {
  uint32_t frame = 0;
  uint32_t next = 0;  // the frame's next call
  // Set by the first frame mark and not cleared again: it decides whether a key frame is read or
  // passed over.
  bool marked = false;
  bool passingKeyFrame = false;
};

// The entries of a draw-run record: each a mask and the words it marks.
uint32_t DrawRunEntries(const CaptureRecord& record, uint32_t wordSize) {
  PayloadReader in(record.payload, wordSize);
  uint32_t entries = 0;
  while (!in.Done()) {
    uint32_t mask = in.U32();
    // Each set bit stands for one word, and the step clears the lowest: a mask of binary 101 reads
    // two words.
    for (; mask; mask &= mask - 1) in.U32();
    if (!in.Whole()) break;
    ++entries;
  }
  return entries;
}

std::string SurfaceLoadWhat(PayloadReader& in, uint32_t* result) {
  std::string source;
  const bool present = in.Bool();
  if (present) {
    const uint32_t length = in.U32();
    if (length != kAbsentLength) {
      if (const uint8_t* bytes = in.Bytes(length)) {
        source.assign(reinterpret_cast<const char*>(bytes), length);
      }
    }
  } else if (in.Left() == 4 + 4 + 1 + 4) {
    // Thirteen bytes left are four more than the nine that the size, the flag and the result take.
    // Without this read those three would be taken four bytes early.
    in.U32();  // the absent length that captures once wrote after the 0
  }
  const uint32_t size = in.U32();
  in.Bool();
  *result = in.U32();
  if (!present) return "Surface_Load of no source";
  if (size != 0) return "Surface_Load of " + std::to_string(size) + " bytes";
  while (!source.empty() && source.back() == '\0') source.pop_back();
  return "Surface_Load of \"" + source + "\"";
}

class LeakList {
 public:
  explicit LeakList(uint32_t wordSize) : wordSize_(wordSize) {}

  // False for a record that does not hold its values.
  bool Read(const CaptureRecord& record) {
    if (calls_.passingKeyFrame) {
      // The end record itself is still passed over; reading resumes with the record after it.
      calls_.passingKeyFrame = record.kind != kKeyFrameEndRecord;
      return true;
    }
    PayloadReader in(record.payload, wordSize_);
    switch (record.kind) {
      case kKeyFrameRecord: {
        in.U32();
        const uint32_t first = in.U32();
        if (calls_.marked) {
          calls_.passingKeyFrame = true;
        } else {
          // Calls before the first mark belong to this frame: with first 120 they are listed as
          // frame 120, and those after the mark as 121.
          calls_.frame = first;
        }
        break;
      }
      case kFrameMarkRecord:
        in.U32();
        in.U64();
        ++calls_.frame;
        calls_.next = 0;
        calls_.marked = true;
        break;
      case kDrawRunRecord:
        calls_.next += DrawRunEntries(record, wordSize_);
        return true;
      case kOperationRecord:
        if (record.op == 0) return true;
        ++calls_.next;
        // An operation that neither makes nor frees is accepted with its payload unread; only the
        // ones Operation handles must hold all their values.
        return !Operation(record.op, in) || in.Whole();
      default:
        return true;
    }
    return in.Whole();
  }

  void Print(FILE* out) const {
    // Keyed by order, which no two entries share, so surfaces and canvases come out interleaved as
    // they were made.
    std::map<uint64_t, std::string> lines;
    for (const auto& [surface, made] : surfaces_) {
      lines[made.order] = "surface " + std::to_string(surface) + ": " + Line(made);
    }
    for (const auto& [canvas, made] : canvases_) {
      char address[32];
      snprintf(address, sizeof address, "0x%" PRIx64, canvas);
      lines[made.order] = "canvas " + std::string(address) + ": " + Line(made);
    }
    const size_t surfaces = surfaces_.size(), canvases = canvases_.size();
    if (lines.empty()) {
      fputs("never freed: nothing\n", out);
      return;
    }
    fprintf(out, "never freed: %zu surface%s, %zu canvas%s\n", surfaces,
            surfaces == 1 ? "" : "s", canvases, canvases == 1 ? "" : "es");
    for (const auto& [order, line] : lines) fprintf(out, "%s\n", line.c_str());
  }

 private:
  static std::string Line(const Made& made) {
    return made.what + ", frame " + std::to_string(made.frame) + ", call " +
           std::to_string(made.call);
  }

  void Note(std::map<uint64_t, Made>& live, uint64_t name, std::string what) {
    // A result of 0 names nothing and is not listed, though its call was counted. The counter has
    // already moved past this call, hence the 1 taken off: after a draw run of 3 entries, next is
    // 4 here and the call is 3.
    if (name != 0) live[name] = {order_++, calls_.frame, calls_.next - 1, std::move(what)};
  }

  // Whether `op` is one that makes or frees, read.
  bool Operation(uint16_t op, PayloadReader& in) {
    switch (op) {
      case 96: {
        // Read into locals first, because C++ does not fix the order in which a call's arguments
        // are evaluated.
        const int32_t width = in.I32(), height = in.I32();
        in.Bool();
        Note(canvases_, in.Word(),
             "Canvas_Create " + std::to_string(width) + " x " + std::to_string(height));
        break;
      }
      case 97:
        // Erasing a name that is not in the table changes nothing.
        canvases_.erase(in.Word());
        break;
      case 99: {
        const int32_t width = in.I32(), height = in.I32();
        Note(surfaces_, in.U32(),
             "Surface_Create " + std::to_string(width) + " x " + std::to_string(height));
        break;
      }
      case kSurfaceLoad: {
        uint32_t result = 0;
        // Must come before Note, since it fills in result.
        std::string what = SurfaceLoadWhat(in, &result);
        Note(surfaces_, result, std::move(what));
        break;
      }
      case 101:
        surfaces_.erase(in.U32());
        break;
      default:
        return false;
    }
    return true;
  }

  uint32_t wordSize_;
  Calls calls_;
  uint64_t order_ = 0;
  std::map<uint64_t, Made> surfaces_;  // by the game's name
  std::map<uint64_t, Made> canvases_;  // by the game's address
};

}  // namespace

int PrintLeaks(const ReplayOptions& options, FILE* out, std::string* error) {
  const std::string& path = options.capture;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + " cannot be opened";
    return kBadCapture;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  if (!reader.Open(file, error)) {
    *error = path + " " + *error;
    return kBadCapture;
  }
  LeakList leaks(reader.WordSize());
  CaptureRecord record;
  bool ended = false;
  for (;;) {
    const CaptureReader::Result result = reader.Next(&record, error);
    if (result == CaptureReader::kEndOfFile) break;
    if (result == CaptureReader::kFault) {
      *error = path + " " + *error;
      return kBadCapture;
    }
    if (result == CaptureReader::kCut) {
      // A cut still prints the list, unlike a faulty record, which returns without one.
      leaks.Print(out);
      fprintf(stderr, "orvo_replay: %s %s: what it made before is listed\n", path.c_str(),
              error->c_str());
      error->clear();
      return kCutShort;
    }
    if (!leaks.Read(record)) {
      *error = path + " has a faulty record at byte " + std::to_string(record.offset);
      return kBadCapture;
    }
    // Affects only the note after the list; the status stays kDone without an end record.
    ended |= record.kind == kEndRecord;
  }
  leaks.Print(out);
  if (!ended) {
    fprintf(stderr, "orvo_replay: note: %s has no end record: what the game freed after it "
                    "is not known\n", path.c_str());
  }
  return kDone;
}
