#include "replay_outline.h"

#include <stdio.h>

#include <memory>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include <orvo/orvo.h>

using namespace capture_format;

namespace {

bool IsScreenAnswer(const CaptureRecord& record) {
  return record.kind == kEngineAnswerRecord && record.op == kStateGetValue;
}

// The small records the outline reads whole.
bool IsRead(const CaptureRecord& record) {
  return IsScreenAnswer(record) || record.kind == kFrameMarkRecord ||
         record.kind == kBookmarkRecord || record.kind == kKeyFrameRecord;
}

// A bookmark whose record does not hold its values is none: nothing played
// depends on it, and --info says it was left out.
void NoteBookmark(const CaptureRecord& record, CaptureOutline* outline) {
  PayloadReader in(record.payload, 8);
  const uint32_t number = in.U32();
  const uint32_t frame = in.U32();
  if (in.Whole()) outline->bookmarks.emplace(number, frame);
}

// A width or height answered, kept as the largest; false with the reason
// for one above the bound.
bool NoteScreenSide(const CaptureRecord& record, CaptureOutline* outline, std::string* error) {
  PayloadReader in(record.payload, 8);
  uint32_t id = in.U32();
  int32_t value = in.I32();
  // A faulty answer is the player's to refuse, with the other faults of a
  // record's payload.
  if (!in.Whole() || (id != STATE_WIDTH && id != STATE_HEIGHT)) return true;
  const char* side = id == STATE_WIDTH ? "width" : "height";
  if (value > kLargestScreenSide) {
    *error = "has a faulty screen size at byte " + std::to_string(record.offset) + ": a " + side +
             " of " + std::to_string(value) + " (a replay's screen is at most " +
             std::to_string(kLargestScreenSide) + " x " + std::to_string(kLargestScreenSide) +
             ")";
    return false;
  }
  int32_t& largest = id == STATE_WIDTH ? outline->widest : outline->tallest;
  if (value > largest) largest = value;
  return true;
}

}  // namespace

bool OutlineCapture(const std::string& path, CaptureOutline* outline, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  if (!reader.Open(file, error)) return false;
  CaptureRecord record;
  bool afterFrameEnd = false;
  for (;;) {
    CaptureReader::Result result = reader.Skip(&record, error, IsRead);
    if (result == CaptureReader::kFault) return false;
    if (result == CaptureReader::kEndOfFile) return true;
    if (result == CaptureReader::kCut) {
      outline->cut = true;
      outline->cutReason = *error;
      error->clear();
      return true;
    }
    if (IsScreenAnswer(record) && !NoteScreenSide(record, outline, error)) return false;
    if (record.kind == kBookmarkRecord) NoteBookmark(record, outline);
    if (record.kind == kFrameMarkRecord) {
      if (!afterFrameEnd) {
        *error = "has a frame mark with no Frame_End before it at byte " +
                 std::to_string(record.offset);
        return false;
      }
      ++outline->frames;
      outline->wholeEnd = record.offset + kRecordHeaderSize + record.payload.size();
    }
    if (record.kind == kKeyFrameRecord && outline->frames == 0) {
      PayloadReader in(record.payload, 8);
      in.U32();
      outline->firstFrame = in.U32();
    }
    if (record.kind == kEndRecord) {
      outline->ended = true;
      outline->endReason = record.op;
    }
    if (!IsNoteRecord(record.kind)) {
      afterFrameEnd = record.kind == kOperationRecord && record.op == kFrameEnd;
    }
  }
}
