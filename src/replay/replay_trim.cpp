/*
 * Cuts a range of frames out of a capture into a new file that can be replayed alone. TrimCapture
 * outlines the capture to settle the range and checks the output path, then Copy reads the capture
 * again, record by record. Up to the first frame wanted, Follow feeds the records to a
 * KeyFrameState, which is written as a key frame at the mark just before that frame; from there on
 * records are copied unchanged. Writes go through TrimFile, whose failures are looked at only once
 * copying is over.
 */
#include "replay_trim.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_format/key_frame.h"
#include <orvo/orvo.h>
#include "replay_marks.h"
#include "replay_outline.h"

using namespace capture_format;

namespace {

// The trim's file: written in order, each failure kept until the end.
class TrimFile {
 public:
  explicit TrimFile(FILE* file) : file_(file) {}

  // A size of 0 writes nothing, so `bytes` may be null then, as for the end record.
  void Bytes(const void* bytes, size_t size) {
    if (size && fwrite(bytes, 1, size, file_) != size) failed_ = true;
  }
  // Goes straight to the file, past `pending_`: whoever has used the sink must call Flush first,
  // or the records change places.
  void Record(uint16_t kind, uint16_t op, const void* payload, uint32_t size) {
    uint8_t header[kRecordHeaderSize];
    uint8_t* at = header;
    PutRecordHeader(at, size, kind, op);
    Bytes(header, sizeof header);
    Bytes(payload, size);
  }
  void Record(const CaptureRecord& record) {
    Record(record.kind, record.op, record.payload.data(),
           static_cast<uint32_t>(record.payload.size()));
  }
  bool Failed() const { return failed_; }

  // The key frame's way into the file: a record of a few values is made in
  // `pending_` and written at the next record or at Flush.
  KeyFrameSink Sink() {
    // The lambdas capture nothing, so this object travels as `self`; the sink must not outlive it.
    return {this,
            [](void* self, uint32_t size, uint16_t kind, uint16_t op) {
              return static_cast<TrimFile*>(self)->Begin(size, kind, op);
            },
            [](void* self, uint16_t kind, uint16_t op, const void* bytes, uint32_t size) {
              TrimFile& file = *static_cast<TrimFile*>(self);
              file.Flush();
              file.Record(kind, op, bytes, size);
              return !file.failed_;
            }};
  }
  void Flush() {
    if (pendingSize_ == 0) return;
    Bytes(pending_, pendingSize_);
    pendingSize_ = 0;
  }

 private:
  // Returns where the caller puts the payload, its header already written before it. The bytes are
  // filled in after the return, so they can reach the file only at a later Flush. A payload of 256
  // bytes fits; one of 257 gets null and leaves nothing pending.
  uint8_t* Begin(uint32_t size, uint16_t kind, uint16_t op) {
    Flush();
    if (failed_ || size > sizeof pending_ - kRecordHeaderSize) return nullptr;
    uint8_t* at = pending_;
    PutRecordHeader(at, size, kind, op);
    pendingSize_ = kRecordHeaderSize + size;
    return at;
  }

  FILE* file_;
  bool failed_ = false;
  uint8_t pending_[kRecordHeaderSize + 256];  // the largest: a Draw_Quad
  uint32_t pendingSize_ = 0;
};

// The state needs bytes of its own, since Copy reuses one record for the whole capture. At least
// one byte is asked for because malloc(0) may return null, which here must mean only that memory
// ran out.
uint8_t* CopyOf(const std::vector<uint8_t>& bytes) {
  uint8_t* copy = static_cast<uint8_t*>(malloc(bytes.empty() ? 1 : bytes.size()));
  if (!copy) throw std::bad_alloc();
  if (!bytes.empty()) memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

// What a record before frame A tells the key frame of frame A, read as the
// player reads it; false for a payload that does not hold its values.
bool Follow(const CaptureRecord& record, uint32_t wordSize, KeyFrameState& state) {
  PayloadReader in(record.payload, wordSize);
  const uint32_t size = static_cast<uint32_t>(record.payload.size());
  if (record.kind == kEngineAnswerRecord) {
    if (record.op == kAssetLoad) {
      state.AssetAnswered(CopyOf(record.payload), size);
      return true;
    }
    // Read in a statement of its own: the order in which a call's arguments are evaluated is not
    // fixed, and the id precedes the answer in the payload.
    const uint32_t id = in.U32();
    state.Answered(id, in.I32());
    return record.op == kStateGetValue && in.Whole();
  }
  if (record.kind == kDrawRunRecord) {
    const uint32_t words = DrawRunWords(record.op);
    const uint32_t blendWord = record.op == kDrawQuad ? offsetof(Quad, blend) / 4
                                                      : offsetof(Triangle, blend) / 4;
    uint32_t blend = 0;
    // Each entry is a mask, then one word for each bit set. A word left out keeps its value from
    // the entry before, so `blend` lives outside the loop. If the blend were word 2 of 4, mask
    // 0101 would read words 0 and 2 and take the second as the blend; a following mask 0001 would
    // read one word and draw with that same blend.
    while (words && !in.Done()) {
      const uint32_t mask = in.U32();
      // A bit at or above `words` stands for a word the primitive does not have: with 4 words,
      // mask 0x10 leaves 1 here.
      if (mask >> words) return false;
      for (uint32_t i = 0; i < words; ++i) {
        if (!(mask >> i & 1)) continue;
        const uint32_t word = in.U32();
        if (i == blendWord) blend = word;
      }
      if (in.Done() && !in.Whole()) break;  // an entry cut short is not drawn
      state.Drew(static_cast<int32_t>(blend));
    }
    return words != 0;
  }
  if (record.kind != kOperationRecord) return true;
  switch (record.op) {
    case 1:
      state.SetUp(in.Bool());
      break;
    case 83:
      // Values not needed are still read, as the reader goes through the payload in order.
      in.Word();
      state.FrameBegan(in.Bool());
      break;
    case kFrameEnd:
      state.FrameEnded();
      break;
    case 86:
      state.Drew(MIX_ALPHA);
      return true;
    case kDrawTriangle:
    case kDrawQuad: {
      if (!in.Bool()) break;
      const size_t recordSize = record.op == kDrawQuad ? sizeof(Quad) : sizeof(Triangle);
      const size_t blendAt = record.op == kDrawQuad ? offsetof(Quad, blend) : offsetof(Triangle, blend);
      // Null when the payload is too short. The blend is then copied out with memcpy, as payload
      // bytes need not be aligned.
      const uint8_t* bytes = in.Bytes(recordSize);
      int32_t blend = 0;
      if (bytes) memcpy(&blend, bytes + blendAt, 4);
      if (bytes) state.Drew(blend);
      break;
    }
    case kBatchOpen: {
      in.I32();
      in.U32();
      const int32_t blend = in.I32();
      // The optional value is read only to reach the flag after it, which decides whether the
      // batch counts as drawn.
      if (in.Bool()) in.I32();
      if (in.Bool()) state.Drew(blend);
      break;
    }
    case 96: {
      in.I32();
      in.I32();
      in.Bool();
      const uint64_t made = in.Word();
      // Copied only once all four values were there, so a short record adds no canvas to the
      // state.
      if (in.Whole()) state.CanvasCreated(CopyOf(record.payload), size, made);
      break;
    }
    case 97:
      state.CanvasFreed(in.Word());
      break;
    case 98: {
      const uint64_t canvas = in.Word();
      state.CanvasSurface(canvas, in.U32());
      break;
    }
    case 99: {
      in.I32();
      in.I32();
      const uint32_t made = in.U32();
      if (in.Whole()) state.SurfaceCreated(CopyOf(record.payload), size, made);
      break;
    }
    case kSurfaceLoad: {
      // The surface made is the record's last value.
      if (size < 4) return false;
      // Counting back from the end avoids decoding what comes before: of 20 bytes, 16 are skipped
      // and the last 4 read. Below 4 bytes the subtraction would wrap, hence the check above.
      PayloadReader result(record.payload, wordSize);
      result.Bytes(size - 4);
      state.SurfaceLoaded(CopyOf(record.payload), size, result.U32());
      return true;
    }
    case 101:
      state.SurfaceFreed(in.U32());
      break;
    default:
      return true;  // nothing a later frame depends on
  }
  return in.Whole();
}

// The frames to trim, from the command line and the outline: kDone, or a
// status with the reason.
int ChooseRange(ReplayOptions& options, const CaptureOutline& outline, uint32_t* first,
                uint32_t* last, std::string* error) {
  // May change the range in `options`, so it runs before first and last are read.
  if (!FramesOfBookmarks(outline.bookmarks, options.capture, &options, error)) {
    return kBadCommandLine;
  }
  // Must come before the subtraction below, which would wrap for 0 frames.
  if (outline.frames == 0) {
    *error = options.capture +
             (outline.cut ? " " + outline.cutReason + ", before its first whole frame"
                          : std::string(" holds no whole frame to trim"));
    return kBadCapture;
  }
  const uint32_t base = outline.firstFrame;
  const uint32_t lastFrame = base + (outline.frames - 1);
  const std::string has = ": " + options.capture + " has frames " + std::to_string(base) +
                          " to " + std::to_string(lastFrame);
  *first = options.first == 0 ? base : static_cast<uint32_t>(options.first);
  if (*first < base || *first > lastFrame) {
    *error = "--first " + std::to_string(options.first) + has;
    return kBadCommandLine;
  }
  // A last frame past the end is lowered, not refused: with frames 101 to 150, --last 500 gives
  // 150, while --last 100 is an error.
  const uint32_t asked = static_cast<uint32_t>(options.last);
  if (options.last != ReplayOptions::kToTheEnd && asked < base) {
    *error = "--last " + std::to_string(options.last) + has;
    return kBadCommandLine;
  }
  *last = std::min(asked, lastFrame);
  return kDone;
}

// OUT: given, not the capture, and no file yet.
int CheckOutput(const ReplayOptions& options, std::string* error) {
  std::error_code failure;
  if (options.trimOutput.empty()) {
    *error = "--trim needs -o OUT, the file to write";
    return kBadCommandLine;
  }
  // Comes before the test for an existing file, which the capture would also fail, with a less
  // helpful message. When OUT does not exist this is simply false.
  if (std::filesystem::equivalent(options.trimOutput, options.capture, failure)) {
    *error = "-o " + options.trimOutput + " is the capture trimmed; give another file";
    return kBadCommandLine;
  }
  // The link itself is looked at, not its target, so a dangling link counts as existing and is not
  // written through.
  if (std::filesystem::exists(std::filesystem::symlink_status(options.trimOutput, failure))) {
    *error = options.trimOutput + " exists: a trim never replaces a file";
    return kCannotRun;
  }
  return kDone;
}

// Both frames are included, numbered as in the capture.
struct Trim {
  uint32_t first = 0;
  uint32_t last = 0;
  bool toTheEnd = false;
  uint64_t wholeEnd = UINT64_MAX;  // a cut capture's whole part ends here
};

// Reads the capture and writes the trim: kDone or kBadCapture.
int Copy(CaptureReader& reader, uint32_t base, const Trim& trim, TrimFile& out,
         std::string* error) {
  const uint32_t wordSize = reader.WordSize();
  KeyFrameState state(wordSize);
  uint8_t header[kFileHeaderSize];
  uint8_t* at = header;
  PutBytes(at, kMagic, sizeof kMagic);
  PutU32(at, kVersion);
  // Records are copied byte for byte, so the trim must declare the capture's own word size.
  PutU32(at, wordSize);
  out.Bytes(header, sizeof header);

  uint32_t frame = base;        // the frame the records belong to
  bool marksCopied = false;     // a frame mark is in the trim: later key frames are not
  bool inKeyFrame = false;      // the records of a key frame after the first mark
  // A trim from the capture's first frame needs no key frame made; one the capture opens with is
  // copied like other records.
  bool startWritten = trim.first == base;
  CaptureRecord record;
  for (;;) {
    const CaptureReader::Result result = reader.Next(&record, error);
    if (result == CaptureReader::kFault) return kBadCapture;
    if (result != CaptureReader::kRecord || record.offset >= trim.wholeEnd) break;
    // A key frame after a frame mark re-makes what the frames before made.
    if (record.kind == kKeyFrameRecord && (frame != base || marksCopied)) inKeyFrame = true;
    // The key frame's end record clears the flag but is skipped as well.
    if (inKeyFrame) {
      inKeyFrame = record.kind != kKeyFrameEndRecord;
      continue;
    }
    if (frame < trim.first) {
      if (record.kind == kMachineRecord) out.Record(record);
      if (!IsNoteRecord(record.kind) && !Follow(record, wordSize, state)) {
        *error = "has a faulty record at byte " + std::to_string(record.offset) +
                 " (its " + std::to_string(record.payload.size()) +
                 " bytes do not hold its values)";
        return kBadCapture;
      }
      // The mark closes its frame. With base 1 and first 3, the marks of frames 1 and 2 are
      // followed, and the second takes `frame` to 3 and writes the key frame.
      if (record.kind == kFrameMarkRecord && ++frame == trim.first) {
        startWritten = state.Write(out.Sink(), 1, trim.first);
        // The key frame's last record may still be pending, and the copying below would overtake
        // it.
        out.Flush();
      }
      continue;
    }
    if (!startWritten) break;  // the trim's file failed: said at its end
    out.Record(record);
    if (record.kind != kFrameMarkRecord) continue;
    marksCopied = true;
    // Compared before the increment, with the mark already copied, so the last frame is complete.
    // Stopping here never reaches the capture's own end record, so one is made.
    if (frame++ == trim.last && !trim.toTheEnd) {
      out.Record(kEndRecord, kEndedByRelease, nullptr, 0);
      break;
    }
  }
  return kDone;
}

}  // namespace

int TrimCapture(const ReplayOptions& given, FILE* out, std::string* error) {
  ReplayOptions options = given;
  CaptureOutline outline;
  if (!OutlineCapture(options.capture, &outline, error)) {
    *error = options.capture + " " + *error;
    return kBadCapture;
  }
  Trim trim;
  if (int status = ChooseRange(options, outline, &trim.first, &trim.last, error)) return status;
  // Taken from the option, not the lowered number: an explicit --last beyond the final frame still
  // leaves out what follows that frame.
  trim.toTheEnd = options.last == ReplayOptions::kToTheEnd;
  if (outline.cut) trim.wholeEnd = outline.wholeEnd;
  // Must precede the fopen for writing, which would empty an existing file.
  if (int status = CheckOutput(options, error)) return status;

  FILE* input = fopen(options.capture.c_str(), "rb");
  if (!input) {
    *error = options.capture + " cannot be opened";
    return kBadCapture;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(input, fclose);
  CaptureReader reader;
  if (!reader.Open(input, error)) {
    *error = options.capture + " " + *error;
    return kBadCapture;
  }
  FILE* written = fopen(options.trimOutput.c_str(), "wb");
  if (!written) {
    *error = "cannot write " + options.trimOutput;
    return kCannotRun;
  }
  TrimFile file(written);
  int status = Copy(reader, outline.firstFrame, trim, file, error);
  // A single | so that the file is closed even after a failed write; fclose can itself fail while
  // writing out buffered bytes.
  const bool failed = file.Failed() | (fclose(written) != 0);
  if (status == kDone && failed) {
    *error = "cannot write " + options.trimOutput;
    status = kCannotRun;
  } else if (status == kBadCapture) {
    *error = options.capture + " " + *error;
  }
  std::error_code failure;
  if (status != kDone) {
    // Removes only what this call created, as CheckOutput refused a path already in use.
    std::filesystem::remove(options.trimOutput, failure);
    return status;
  }
  // The sizes are read after the close, when buffered bytes have reached the file.
  fprintf(out, "frames %u to %u of %s (%llu bytes) into %s (%llu bytes)\n", trim.first, trim.last,
          options.capture.c_str(),
          static_cast<unsigned long long>(std::filesystem::file_size(options.capture, failure)),
          options.trimOutput.c_str(),
          static_cast<unsigned long long>(std::filesystem::file_size(options.trimOutput, failure)));
  return kDone;
}
