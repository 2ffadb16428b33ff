#include "keep_last_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "capture_format/capture_format.h"
#include "capture_settings.h"

using namespace capture_format;

namespace {

// The machine's records, written once at set-up before the first frame:
// every kept file starts with them, whatever is dropped.
constexpr uint16_t kSessionRecordKind = 6;
// More than any machine's description; past it the rest is not kept.
constexpr uint32_t kMostSessionBytes = 1u << 20;

uint32_t HeaderU32(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, 4);
  return value;
}
uint16_t HeaderU16(const uint8_t* at) {
  uint16_t value;
  memcpy(&value, at, 2);
  return value;
}

}  // namespace

bool KeptFiles::Write(CaptureOutput& primary, const char* primaryPath, const void* bytes,
                      size_t size, bool keyFrame) {
  if (keyFrame) {
    if (++keyFrames_ <= stopAfter_.load() && !Rotate(primary, primaryPath)) return false;
    segmentBytes_.store(0, std::memory_order_relaxed);
    keyFramesBegun_.store(keyFrames_, std::memory_order_release);
  }
  if (nextOpen_ && keyFrames_ >= stopAfter_.load(std::memory_order_relaxed)) DropNext();
  if (!sessionOver_) FollowSession(static_cast<const uint8_t*>(bytes), size);
  return Emit(primary, bytes, size);
}

// Until the first frame mark, the records are followed: the file header
// and the session's records are kept for every second file.
void KeptFiles::FollowSession(const uint8_t* at, size_t size) {
  const uint8_t* const end = at + size;
  while (at < end && !sessionOver_) {
    const size_t left = static_cast<size_t>(end - at);
    size_t taken;
    if (fileHeaderHad_ < sizeof fileHeader_) {
      taken = std::min<size_t>(sizeof fileHeader_ - fileHeaderHad_, left);
      memcpy(fileHeader_ + fileHeaderHad_, at, taken);
      fileHeaderHad_ += static_cast<uint32_t>(taken);
    } else if (payloadLeft_ > 0) {
      taken = payloadLeft_ < left ? static_cast<size_t>(payloadLeft_) : left;
      if (copyingPayload_) KeepSessionBytes(at, taken);
      payloadLeft_ -= taken;
    } else {
      taken = std::min<size_t>(sizeof header_ - headerHad_, left);
      memcpy(header_ + headerHad_, at, taken);
      headerHad_ += static_cast<uint32_t>(taken);
      if (headerHad_ == sizeof header_) AtHeader(header_);
    }
    at += taken;
  }
}

// A whole record header: the session is over at the first frame mark, and
// its records of kind 6 before it are kept whole.
void KeptFiles::AtHeader(const uint8_t* header) {
  headerHad_ = 0;
  payloadLeft_ = HeaderU32(header);
  const uint16_t kind = HeaderU16(header + 4);
  if (kind == kFrameMarkRecord) sessionOver_ = true;
  copyingPayload_ = !sessionOver_ && kind == kSessionRecordKind &&
                    sessionSize_ + sizeof header_ + payloadLeft_ <= kMostSessionBytes &&
                    RoomForSession(static_cast<uint32_t>(sizeof header_ + payloadLeft_));
  if (copyingPayload_) KeepSessionBytes(header, sizeof header_);
}

bool KeptFiles::Emit(CaptureOutput& primary, const void* bytes, size_t size) {
  if (size == 0) return true;
  if (!primary.Write(bytes, size)) return false;
  if (nextOpen_ && !next_.Write(bytes, size)) return false;
  fileBytes_.store(fileBytes_.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
  segmentBytes_.store(segmentBytes_.load(std::memory_order_relaxed) + size,
                      std::memory_order_relaxed);
  return true;
}

// The second file, holding the segment that has just ended, takes the
// first one's place, and a new second file begins with the header and the
// session's records. False when the file at the path cannot be written on.
// A pipe or a device at the path is written into as it is, nothing dropped.
bool KeptFiles::Rotate(CaptureOutput& primary, const char* primaryPath) {
  if (!primary.IsFile()) return true;
  if (nextOpen_) {
    uint64_t kept = 0;
    const bool measured = next_.Position(&kept);
    next_.Close();
    nextOpen_ = false;
    primary.Close();
    const bool replaced = ReplaceCaptureFile(nextPath_, primaryPath);
    if (!replaced) RemoveCaptureFile(nextPath_);  // the file at the path keeps growing
    if (!primary.OpenToAppend(primaryPath)) return false;
    if (replaced && measured) fileBytes_.store(kept, std::memory_order_relaxed);
  }
  char wanted[1024];
  snprintf(wanted, sizeof wanted, "%s.next", primaryPath);
  if (!CreateCaptureFile(wanted, &next_, nextPath_, sizeof nextPath_)) return true;  // no drop
  nextOpen_ = true;
  if (!next_.Write(fileHeader_, sizeof fileHeader_) ||
      (sessionSize_ && !next_.Write(session_, sessionSize_))) {
    DropNext();
  }
  return true;
}

// Room for a whole record more, taken before any of it is copied: a
// record is kept whole or not at all.
bool KeptFiles::RoomForSession(uint32_t size) {
  if (sessionSize_ + size <= sessionRoom_) return true;
  uint32_t room = sessionRoom_ ? sessionRoom_ : 4096;
  while (room < sessionSize_ + size) room *= 2;
  uint8_t* grown = static_cast<uint8_t*>(realloc(session_, room));
  if (!grown) return false;
  session_ = grown;
  sessionRoom_ = room;
  return true;
}

void KeptFiles::KeepSessionBytes(const void* bytes, size_t size) {
  memcpy(session_ + sessionSize_, bytes, size);
  sessionSize_ += static_cast<uint32_t>(size);
}

void KeptFiles::DropNext() {
  if (!nextOpen_) return;
  next_.Close();
  nextOpen_ = false;
  RemoveCaptureFile(nextPath_);
}

void KeptFiles::Ended(bool freeMemory) {
  DropNext();
  if (!freeMemory) return;
  free(session_);
  session_ = nullptr;
  sessionSize_ = sessionRoom_ = 0;
}
