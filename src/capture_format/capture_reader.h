// Reads a capture file record by record (capture_format.h), for the
// replayer and its fuzzer. Every fault of the file, whatever its bytes, is
// a one-line reason and a result: a file that is no capture, one of another
// version of the format, one cut short, a record larger than the file or of
// a kind unknown, a payload that does not hold what its record needs. A
// file cut short inside a record (a failing write, a game that died during
// one) is told apart: every record before the cut is whole. Positions are
// of 64 bits on every build, so a capture may pass 2 GiB.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct CaptureRecord {
  uint16_t kind = 0;
  uint16_t op = 0;
  uint64_t offset = 0;  // of the record's header in the file, for messages
  std::vector<uint8_t> payload;
};

class CaptureReader {
 public:
  // kCut: the file ends inside the record at record->offset, whose header
  // may not be read whole; the records before it were whole.
  enum Result { kRecord, kEndOfFile, kFault, kCut };

  // Takes `file` (not closed here), reads and checks the file header.
  bool Open(FILE* file, std::string* error);

  // The next record, kEndOfFile at a record boundary at the file's end, or
  // kFault or kCut with the reason in `error`.
  Result Next(CaptureRecord* record, std::string* error);
  // As Next, without reading the payload (left empty) unless `wanted` says
  // so of the record: for a first pass over the file that needs only a few.
  Result Skip(CaptureRecord* record, std::string* error,
              bool (*wanted)(const CaptureRecord& record) = nullptr);

  uint32_t WordSize() const { return wordSize_; }

 private:
  Result ReadHeader(CaptureRecord* record, uint32_t* payloadSize, std::string* error);
  Result ReadPayload(CaptureRecord* record, uint32_t payloadSize, std::string* error);
  static Result CutShort(const CaptureRecord& record, std::string* error);

  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  uint64_t offset_ = 0;
  uint32_t wordSize_ = 0;
};

// The bytes of one payload, taken in order. Taking past the end gives
// zeros and marks the payload as faulty; Whole() says whether every take
// fitted and nothing is left over.
class PayloadReader {
 public:
  PayloadReader(const std::vector<uint8_t>& payload, uint32_t wordSize)
      : bytes_(payload.data()), size_(payload.size()), wordSize_(wordSize) {}

  uint8_t U8();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  float Float();
  bool Bool() { return U8() != 0; }
  // A word as wide as the build that wrote the file made it.
  uint64_t Word() { return wordSize_ == 4 ? U32() : U64(); }
  // `size` bytes in place, or null when fewer are left.
  const uint8_t* Bytes(size_t size);

  bool Whole() const { return !faulty_ && at_ == size_; }
  // The bytes not yet taken.
  size_t Left() const { return faulty_ ? 0 : size_ - at_; }
  // Whether nothing is left to take (or a take has failed).
  bool Done() const { return faulty_ || at_ == size_; }
  // Marks the payload as faulty, for values that fit but make no sense.
  void Fault() { faulty_ = true; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
  uint32_t wordSize_;
  bool faulty_ = false;
};
