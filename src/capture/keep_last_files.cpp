#include "keep_last_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
                      size_t size) {
  if (nextOpen_ && keyFrames_ >= stopAfter_.load(std::memory_order_relaxed)) DropNext();
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    size_t taken = 0;
    if (fileHeaderHad_ < sizeof fileHeader_) {
      taken = sizeof fileHeader_ - fileHeaderHad_;
      if (taken > size) taken = size;
      memcpy(fileHeader_ + fileHeaderHad_, at, taken);
      fileHeaderHad_ += static_cast<uint32_t>(taken);
      if (!Emit(primary, at, taken)) return false;
    } else if (payloadLeft_ > 0) {
      taken = payloadLeft_ < size ? static_cast<size_t>(payloadLeft_) : size;
      if (copyingPayload_) KeepSessionBytes(at, taken);
      if (!Emit(primary, at, taken)) return false;
      payloadLeft_ -= taken;
    } else {
      // A record's header is written whole once its kind is known: a key
      // frame's goes to the files as they are after the rotation.
      taken = sizeof header_ - headerHad_;
      if (taken > size) taken = size;
      memcpy(header_ + headerHad_, at, taken);
      headerHad_ += static_cast<uint32_t>(taken);
      if (headerHad_ == sizeof header_ && !AtHeader(primary, primaryPath)) return false;
    }
    at += taken;
    size -= taken;
  }
  return true;
}

// A whole record header in header_: the files rotate before a key frame,
// and the session's records are kept until the first frame mark.
bool KeptFiles::AtHeader(CaptureOutput& primary, const char* primaryPath) {
  headerHad_ = 0;
  payloadLeft_ = HeaderU32(header_);
  const uint16_t kind = HeaderU16(header_ + 4);
  if (kind == kKeyFrameRecord && ++keyFrames_ <= stopAfter_.load() &&
      !Rotate(primary, primaryPath)) {
    return false;
  }
  if (kind == kFrameMarkRecord) sessionOver_ = true;
  copyingPayload_ = !sessionOver_ && kind == kSessionRecordKind &&
                    sessionSize_ + sizeof header_ + payloadLeft_ <= kMostSessionBytes &&
                    RoomForSession(static_cast<uint32_t>(sizeof header_ + payloadLeft_));
  if (copyingPayload_) KeepSessionBytes(header_, sizeof header_);
  const bool written = Emit(primary, header_, sizeof header_);
  // A segment's bytes are its frames': its key frame's, however large,
  // are not counted.
  if (kind == kKeyFrameEndRecord) {
    segmentBytes_.store(0, std::memory_order_relaxed);
    keyFramesEnded_.store(keyFramesEnded_.load(std::memory_order_relaxed) + 1,
                          std::memory_order_release);
  }
  return written;
}

bool KeptFiles::Emit(CaptureOutput& primary, const void* bytes, size_t size) {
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
bool KeptFiles::Rotate(CaptureOutput& primary, const char* primaryPath) {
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
