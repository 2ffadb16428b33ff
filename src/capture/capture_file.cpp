#include "capture_file.h"

#include <stdlib.h>
#include <string.h>

#include "capture_format/capture_format.h"
#include "capture_log.h"

using namespace capture_format;

namespace {

// Kept free below the limit for the end record, so that a capture cut at
// its limit still says so.
constexpr uint32_t kEndRecordRoom = kRecordHeaderSize;

}  // namespace

bool CaptureFile::Open(const char* path, uint64_t sizeLimit, ORVO* log) {
  log_ = log;
  sizeLimit_ = sizeLimit;
  snprintf(path_, sizeof path_, "%s", path);
  buffer_ = static_cast<uint8_t*>(malloc(kBufferSize));
  if (!buffer_) {
    LogCaptureLine(log_, "%s", "ORVO capture: no memory for the capture buffer; nothing is recorded");
    return false;
  }
  file_ = fopen(path, "wb");
  if (!file_) {
    LogCaptureLine(log_, "ORVO capture: cannot write %s; nothing is recorded", path_);
    free(buffer_);
    buffer_ = nullptr;
    return false;
  }
  // The buffer here is the only one: the file's own would copy every byte
  // a second time.
  setvbuf(file_, nullptr, _IONBF, 0);

  uint8_t* at = buffer_;
  PutBytes(at, kMagic, sizeof kMagic);
  PutU32(at, kVersion);
  PutU32(at, sizeof(OrvoWord));
  used_ = kFileHeaderSize;
  return true;
}

uint8_t* CaptureFile::BeginRecord(uint32_t payloadSize, uint16_t kind, uint16_t op) {
  if (!file_) return nullptr;
  const uint32_t recordSize = kRecordHeaderSize + payloadSize;
  if (written_ + used_ + recordSize + kEndRecordRoom > sizeLimit_) {
    Close(kEndedAtSizeLimit);
    return nullptr;
  }
  if (used_ + recordSize > kBufferSize) {
    Flush();
    if (!file_) return nullptr;
  }
  uint8_t* at = buffer_ + used_;
  PutRecordHeader(at, payloadSize, kind, op);
  used_ += recordSize;
  return at;
}

bool CaptureFile::BeginLargeRecord(uint32_t payloadSize, uint16_t kind, uint16_t op) {
  uint8_t* at = BeginRecord(0, kind, op);
  if (!at) return false;
  // Rewrite the size the header just got: the payload follows unbuffered.
  uint8_t* header = at - kRecordHeaderSize;
  const uint64_t total = written_ + used_ + payloadSize + kEndRecordRoom;
  if (total > sizeLimit_) {
    used_ -= kRecordHeaderSize;
    Close(kEndedAtSizeLimit);
    return false;
  }
  PutU32(header, payloadSize);
  Flush();
  return file_ != nullptr;
}

void CaptureFile::AppendLarge(const void* bytes, uint32_t size) {
  if (file_) WriteOut(bytes, size);
}

void CaptureFile::Flush() {
  if (!file_ || used_ == 0) return;
  uint32_t size = used_;
  used_ = 0;
  WriteOut(buffer_, size);
}

void CaptureFile::WriteOut(const void* bytes, size_t size) {
  if (fwrite(bytes, 1, size, file_) != size) {
    Stop("cannot write any more (is the disk full?)");
    return;
  }
  written_ += size;
}

void CaptureFile::Close(uint16_t reason) {
  if (!file_) return;
  // The end record always fits: room for it is kept under the limit.
  uint8_t* at = buffer_ + used_;
  PutRecordHeader(at, 0, kEndRecord, reason);
  used_ += kRecordHeaderSize;
  Flush();
  if (!file_) return;
  fclose(file_);
  file_ = nullptr;
  free(buffer_);
  buffer_ = nullptr;
  if (reason == kEndedAtSizeLimit) {
    LogCaptureLine(log_, "ORVO capture: %s reached its size limit of %llu MiB; recording stopped, the "
                   "game goes on",
                   path_, static_cast<unsigned long long>(sizeLimit_ >> 20));
  }
}

void CaptureFile::Stop(const char* why) {
  fclose(file_);
  file_ = nullptr;
  free(buffer_);
  buffer_ = nullptr;
  used_ = 0;
  if (!quiet_) {
    LogCaptureLine(log_, "ORVO capture: %s: %s; recording stopped, the game goes on", path_, why);
  }
}
