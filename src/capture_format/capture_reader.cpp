/*
 * Turns a capture file into checked records, and a record's payload into typed values. Open must
 * succeed first: it measures the file, checks its header and leaves the FILE at the first record.
 * Next and Skip then share ReadHeader, which vets kind and size before ReadPayload allocates.
 * offset_ is kept by hand in step with the FILE's own position, so nothing else may move the file
 * between calls. PayloadReader works in memory, its typed takes all resting on Bytes.
 */
#include "capture_reader.h"

#include <string.h>

#include "capture_format.h"

using namespace capture_format;

namespace {

// File positions of 64 bits on every build: a capture may pass 2 GiB, where
// the long of fseek and ftell ends on Windows.
bool SeekFrom(FILE* file, int64_t offset, int origin) {
#if defined(_WIN32)
  return _fseeki64(file, offset, origin) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

int64_t Position(FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

// A kind missing from this list makes ReadHeader fail the file, so a new kind must be added here
// too.
bool KnownKind(uint16_t kind) {
  return kind == kOperationRecord || kind == kEngineAnswerRecord || kind == kFrameMarkRecord ||
         kind == kEndRecord || kind == kDrawRunRecord || kind == kMachineRecord ||
         kind == kLogRecord || kind == kBookmarkRecord || kind == kKeyFrameRecord ||
         kind == kKeyFrameEndRecord;
}

uint32_t LittleEndian32(const uint8_t* bytes) {
  // Each byte is widened first: shifted as an int, a top byte of 0x80 or more would reach the sign
  // bit. Bytes 10 02 00 00 give 0x210, 528, on any host.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace

bool CaptureReader::Open(FILE* file, std::string* error) {
  file_ = file;
  // The file's size bounds every record before anything is allocated.
  if (!SeekFrom(file, 0, SEEK_END)) {
    *error = "cannot be read (no size)";
    return false;
  }
  int64_t size = Position(file);
  if (size < 0 || !SeekFrom(file, 0, SEEK_SET)) {
    *error = "cannot be read (no size)";
    return false;
  }
  fileSize_ = static_cast<uint64_t>(size);

  uint8_t header[kFileHeaderSize];
  size_t got = fread(header, 1, sizeof header, file);
  // The length is tested first, so memcmp never sees bytes fread did not fill.
  if (got < sizeof kMagic || memcmp(header, kMagic, sizeof kMagic) != 0) {
    *error = "is no capture file (it does not begin with ORVOCAPT)";
    return false;
  }
  if (got < sizeof header) {
    *error = "is cut short: it ends inside its header";
    return false;
  }
  uint32_t version = LittleEndian32(header + 8);
  if (version != kVersion) {
    *error = "is a capture of format version " + std::to_string(version) +
             "; this replayer reads version " + std::to_string(kVersion);
    return false;
  }
  wordSize_ = LittleEndian32(header + 12);
  if (wordSize_ != 4 && wordSize_ != 8) {
    *error = "gives a word size of " + std::to_string(wordSize_) + " bytes (4 or 8 expected)";
    return false;
  }
  offset_ = kFileHeaderSize;
  return true;
}

CaptureReader::Result CaptureReader::ReadHeader(CaptureRecord* record, uint32_t* payloadSize,
                                                std::string* error) {
  uint8_t header[kRecordHeaderSize];
  size_t got = fread(header, 1, sizeof header, file_);
  // Nothing read short of fileSize_ is no clean end: it falls through to CutShort.
  if (got == 0 && offset_ == fileSize_) return kEndOfFile;
  const std::string where = " at byte " + std::to_string(offset_);
  // Set before the length check, because CutShort names this offset.
  record->offset = offset_;
  if (got < sizeof header) return CutShort(*record, error);
  *payloadSize = LittleEndian32(header);
  record->kind = static_cast<uint16_t>(header[4] | header[5] << 8);
  record->op = static_cast<uint16_t>(header[6] | header[7] << 8);
  if (!KnownKind(record->kind)) {
    *error = "has a record of unknown kind " + std::to_string(record->kind) + where;
    return kFault;
  }
  if (*payloadSize > kMaxPayloadSize) {
    *error = "has a record of " + std::to_string(*payloadSize) + " bytes" + where +
             ", more than any capture holds";
    return kFault;
  }
  offset_ += kRecordHeaderSize;
  // offset_ is already past the header: with 20 bytes left, a size of 20 passes and 21 is cut.
  // Skip depends on this, since seeking past the end of a file can succeed.
  if (*payloadSize > fileSize_ - offset_) return CutShort(*record, error);
  return kRecord;
}

CaptureReader::Result CaptureReader::CutShort(const CaptureRecord& record, std::string* error) {
  *error = "is cut short: it ends inside the record at byte " + std::to_string(record.offset);
  return kCut;
}

CaptureReader::Result CaptureReader::ReadPayload(CaptureRecord* record, uint32_t payloadSize,
                                                 std::string* error) {
  record->payload.resize(payloadSize);
  // An empty payload skips fread, as data() may then be null.
  if (payloadSize && fread(record->payload.data(), 1, payloadSize, file_) != payloadSize) {
    return CutShort(*record, error);
  }
  offset_ += payloadSize;
  return kRecord;
}

CaptureReader::Result CaptureReader::Next(CaptureRecord* record, std::string* error) {
  uint32_t payloadSize = 0;
  Result result = ReadHeader(record, &payloadSize, error);
  if (result != kRecord) return result;
  return ReadPayload(record, payloadSize, error);
}

CaptureReader::Result CaptureReader::Skip(CaptureRecord* record, std::string* error,
                                          bool (*wanted)(const CaptureRecord& record)) {
  uint32_t payloadSize = 0;
  Result result = ReadHeader(record, &payloadSize, error);
  if (result != kRecord) return result;
  // `wanted` can judge by kind, op and offset only; the payload still holds what the caller's
  // record had before.
  if (wanted && wanted(*record)) return ReadPayload(record, payloadSize, error);
  record->payload.clear();
  if (!SeekFrom(file_, payloadSize, SEEK_CUR)) {
    *error = "cannot be read past byte " + std::to_string(offset_);
    return kFault;
  }
  offset_ += payloadSize;
  return kRecord;
}

const uint8_t* PayloadReader::Bytes(size_t size) {
  // Subtracting avoids the wrap that at_ + size could suffer; at_ never passes size_. With 2 bytes
  // left, U32 fails and at_ stays, and faulty_ then refuses even a U8 that would fit.
  if (faulty_ || size > size_ - at_) {
    faulty_ = true;
    return nullptr;
  }
  // Points into the caller's vector, so it lasts only while that is unchanged.
  const uint8_t* bytes = bytes_ + at_;
  at_ += size;
  return bytes;
}

uint8_t PayloadReader::U8() {
  const uint8_t* bytes = Bytes(1);
  return bytes ? bytes[0] : 0;
}

uint32_t PayloadReader::U32() {
  const uint8_t* bytes = Bytes(4);
  return bytes ? LittleEndian32(bytes) : 0;
}

uint64_t PayloadReader::U64() {
  const uint8_t* bytes = Bytes(8);
  // Low half first: 01 00 00 00 02 00 00 00 gives 0x200000001.
  return bytes ? LittleEndian32(bytes) | uint64_t{LittleEndian32(bytes + 4)} << 32 : 0;
}

float PayloadReader::Float() {
  uint32_t bits = U32();
  float value;
  // Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0.
  memcpy(&value, &bits, sizeof value);
  return value;
}
