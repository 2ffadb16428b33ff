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
  outBuffer_ = static_cast<uint8_t*>(malloc(kBufferSize));
  bool signals = work_.Make() && done_.Make();
  if (!buffer_ || !outBuffer_ || !signals) {
    LogCaptureLine(log_, "%s", "ORVO capture: no memory for the capture buffers; nothing is recorded");
    Release();
    return false;
  }
  file_ = fopen(path, "wb");
  if (!file_) {
    LogCaptureLine(log_, "ORVO capture: cannot write %s; nothing is recorded", path_);
    Release();
    return false;
  }
  // The buffers here are the only ones: the file's own would copy every
  // byte a second time.
  setvbuf(file_, nullptr, _IONBF, 0);
  // Without a writer thread the game's thread writes: slower, no less whole.
  writer_ = StartCaptureThread(WriterLoop, this);

  uint8_t* at = buffer_;
  PutBytes(at, kMagic, sizeof kMagic);
  PutU32(at, kVersion);
  PutU32(at, sizeof(OrvoWord));
  used_ = kFileHeaderSize;
  return true;
}

void CaptureFile::WriterLoop(void* argument) {
  CaptureFile& self = *static_cast<CaptureFile*>(argument);
  for (;;) {
    self.work_.Wait();
    if (self.quit_) return;
    if (fwrite(self.outBuffer_, 1, self.outSize_, self.file_) != self.outSize_) {
      self.writeFailed_ = true;
    }
    self.writing_ = false;
    self.done_.Post();
  }
}

// After it the writer is idle and its piece's result is known.
void CaptureFile::WaitForWriter() {
  if (!pieceOut_) return;
  done_.Wait();
  pieceOut_ = false;
  if (writeFailed_) Stop("cannot write any more (is the disk full?)");
}

uint8_t* CaptureFile::BeginRecord(uint32_t payloadSize, uint16_t kind, uint16_t op) {
  if (!file_) return nullptr;
  const uint32_t recordSize = kRecordHeaderSize + payloadSize;
  if (handedOut_ + used_ + recordSize + kEndRecordRoom > sizeLimit_) {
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
  if (!file_) return false;
  if (handedOut_ + used_ + kRecordHeaderSize + payloadSize + kEndRecordRoom > sizeLimit_) {
    Close(kEndedAtSizeLimit);
    return false;
  }
  uint8_t* at = BeginRecord(0, kind, op);
  if (!at) return false;
  uint8_t* header = at - kRecordHeaderSize;
  PutU32(header, payloadSize);  // the payload follows unbuffered
  Flush();
  WaitForWriter();
  return file_ != nullptr;
}

void CaptureFile::AppendLarge(const void* bytes, uint32_t size) {
  if (file_) WriteThrough(bytes, size);
}

void CaptureFile::WriteThrough(const void* bytes, size_t size) {
  if (fwrite(bytes, 1, size, file_) != size) {
    Stop("cannot write any more (is the disk full?)");
    return;
  }
  handedOut_ += size;
}

void CaptureFile::Flush() {
  if (!file_ || used_ == 0) return;
  if (!writer_) {
    uint32_t size = used_;
    used_ = 0;
    WriteThrough(buffer_, size);
    return;
  }
  WaitForWriter();
  if (!file_) return;
  uint8_t* full = buffer_;
  buffer_ = outBuffer_;
  outBuffer_ = full;
  outSize_ = used_;
  handedOut_ += used_;
  used_ = 0;
  pieceOut_ = true;
  writing_ = true;
  work_.Post();
}

void CaptureFile::FlushAtExit() {
  quiet_ = true;
  if (!file_ || writing_ || used_ == 0) return;
  // The writer, if it still runs, is waiting for work it will not get.
  fwrite(buffer_, 1, used_, file_);
  used_ = 0;
  fflush(file_);
}

void CaptureFile::Close(uint16_t reason) {
  if (!file_) return;
  // The end record always fits: room for it is kept under the limit.
  uint8_t* at = buffer_ + used_;
  PutRecordHeader(at, 0, kEndRecord, reason);
  used_ += kRecordHeaderSize;
  Flush();
  WaitForWriter();
  if (!file_) return;
  Release();
  if (reason == kEndedAtSizeLimit) {
    LogCaptureLine(log_,
                   "ORVO capture: %s reached its size limit of %llu MiB; recording stopped, the "
                   "game goes on",
                   path_, static_cast<unsigned long long>(sizeLimit_ >> 20));
  }
}

void CaptureFile::Stop(const char* why) {
  Release();
  if (!quiet_) {
    LogCaptureLine(log_, "ORVO capture: %s: %s; recording stopped, the game goes on", path_, why);
  }
}

// Ends the writer, closes the file and gives back the buffers; the writer
// is idle here (every piece handed out has been waited for).
void CaptureFile::Release() {
  if (writer_) {
    quit_ = true;
    work_.Post();
    JoinCaptureThread(writer_);
    writer_ = nullptr;
  }
  work_.Free();
  done_.Free();
  if (file_) fclose(file_);
  file_ = nullptr;
  free(buffer_);
  free(outBuffer_);
  buffer_ = outBuffer_ = nullptr;
  used_ = 0;
}
