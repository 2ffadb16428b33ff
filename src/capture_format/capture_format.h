// The capture file: what the capture plug-in writes and the replayer reads.
// docs/capture-format.md describes it byte by byte; this header is that
// description as code, shared by the writer (src/capture) and the reader
// (capture_reader.h), so the two cannot drift apart.
//
// Layout: a file header, then records until the end of the file. All
// numbers are little-endian. Every record starts with the same 8 bytes,
//   uint32 payload size, uint16 kind, uint16 operation
// so a reader can bound every record before it reads it.
//
// Values are written in one width whatever the build that wrote them, so a
// capture made by the 32-bit Windows plug-in replays on the native build and
// back: a word (OrvoWord, CanvasId) as 8 bytes, int32, uint32, SurfaceId and
// float as 4 (a float's own bits), bool as 1. Pointers are never written as
// addresses: a record argument as a presence byte and the record's bytes,
// a result as a presence byte alone.
//
// Header-only and free of the C++ library, so the capture plug-in, which
// must never let an exception out, can use it as it stands.
#pragma once

#include <stdint.h>
#include <string.h>

namespace capture_format {

// "ORVOCAPT", then the version, then the size of a word in the build that
// wrote the file (4 for the Windows plug-in, 8 natively; for information).
constexpr char kMagic[8] = {'O', 'R', 'V', 'O', 'C', 'A', 'P', 'T'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFileHeaderSize = 16;
constexpr uint32_t kRecordHeaderSize = 8;

enum RecordKind : uint16_t {
  // An operation the renderer answered: its arguments in order, then its
  // result (see the page for the special ones). `operation` is its number.
  kOperationRecord = 1,
  // An answer of the engine that the renderer asked for during the next
  // operation record: `operation` is 16 (State_GetValue) or 18 (Asset_Load).
  kEngineAnswerRecord = 2,
  // The end of a frame, after each Frame_End: uint32 frame number (from 0),
  // uint64 microseconds since the capture began.
  kFrameMarkRecord = 3,
  // The end of the recording: `operation` says why (EndReason); no payload.
  kEndRecord = 4,
  // Calls in a row of one drawing operation with a record (`operation` is
  // 87 Draw_Triangle or 88 Draw_Quad), each written as what changed since
  // the call before it (DrawRunEntry): a sprite that moves changes a third
  // of its quad, so a frame of sprites takes a third of the bytes and one
  // record header.
  kDrawRunRecord = 5,
  // What the player's machine is, written once at the renderer's first
  // successful Core_Setup: `operation` says which item (MachineItem), the
  // payload is the item's values (see the page). A replay plays none.
  kMachineRecord = 6,
  // A line of the engine's log that the renderer wrote (or the capture):
  // uint32 frame number (the frame being drawn: the number its frame mark
  // carries), then the line as a text (uint32 length, its bytes).
  kLogRecord = 7,
  // A moment the player marked: uint32 bookmark number (from 1), uint32
  // frame number (the frame being drawn); `operation` 0.
  kBookmarkRecord = 8,
  // A keep-last capture's segment start (keep_last.h): uint32 segment
  // number from 1, uint32 the number of the segment's first frame. The
  // records up to the key frame's end re-make what the segment's frames
  // draw with; a replay plays them when they come before the file's first
  // frame mark and passes over them anywhere else.
  kKeyFrameRecord = 9,
  // The end of the records a kKeyFrameRecord began; no payload.
  kKeyFrameEndRecord = 10,
};

// The items of the machine records, each its own record: a text is a
// uint32 length and its UTF-8 bytes, kAbsentLength and nothing where the
// capture could not tell.
enum MachineItem : uint16_t {
  kMachineGlVendor = 1,      // text: GL_VENDOR
  kMachineGlRenderer = 2,    // text: GL_RENDERER
  kMachineGlVersion = 3,     // text: GL_VERSION
  kMachineGlExtensions = 4,  // text: GL_EXTENSIONS
  // uint32 red, green, blue, alpha, depth and stencil bits, uint8 1 for
  // double buffering (all 0 where the capture could not tell)
  kMachinePixelFormat = 5,
  kMachineSystem = 6,        // text: the system and its version; text: Wine's version, or absent
  // text: the file's name; text: its version, or absent; uint64 its size
  // in bytes; 32 bytes: its SHA-256 (all 0 where it could not be read)
  kMachineRendererFile = 7,
  kMachineCaptureVersion = 8,  // text: the capture plug-in's version
  kMachineCaptureTime = 9,     // text: the date and time in UTC, ISO 8601
  // int32 width and height of the game's screen (the engine's answers so
  // far, 0 for none), int32 width and height of the display (0 unknown)
  kMachineScreen = 10,
};
constexpr uint32_t kSha256Size = 32;

enum EndReason : uint16_t {
  kEndedByRelease = 0,     // the game gave the renderer back
  kEndedAtSizeLimit = 1,   // the file reached its size limit; the game went on
};

// The records a replay does not play: they tell the developer of the
// game's machine, its log and its bookmarks.
constexpr bool IsNoteRecord(uint16_t kind) {
  return kind == kMachineRecord || kind == kLogRecord || kind == kBookmarkRecord;
}

// Operations 0, 1, 83 to 92 and 94 to 105: those the renderer answers. The
// others reach the engine unchanged and are not recorded.
constexpr bool IsRecordedOperation(int op) {
  return op == 0 || op == 1 || (op >= 83 && op <= 105 && op != 93);
}

// The engine operations whose answers a replay needs.
constexpr int kStateGetValue = 16;
constexpr int kAssetLoad = 18;
// Operations with records of their own shape (see the page).
constexpr int kFrameEnd = 84;
constexpr int kDrawTriangle = 87;
constexpr int kDrawQuad = 88;
constexpr int kBatchOpen = 89;
constexpr int kBatchClose = 90;
constexpr int kSurfaceLoad = 100;

// A draw run's entry: a record taken as 32-bit words, word i of the record
// at bit i of a uint32 mask, set when the word differs from the same word
// of the entry before (the first entry of a run is compared with zeros);
// then the words whose bits are set, in order. Bits past the record's
// words are never set. A call with a null record is written as an ordinary
// operation record (a reader takes a call with a record in that form too).
constexpr uint32_t kTriangleWords = 20;
constexpr uint32_t kQuadWords = 26;
constexpr uint32_t DrawRunWords(int op) {
  return op == kDrawTriangle ? kTriangleWords : op == kDrawQuad ? kQuadWords : 0;
}
// The most bytes one entry takes.
constexpr uint32_t DrawRunEntryMaxSize(uint32_t words) { return 4 + 4 * words; }

// A length that stands for a null text or block.
constexpr uint32_t kAbsentLength = 0xFFFFFFFFu;

// The capture plug-in exports a function of this name beside
// Plugin_Initialize, uint32_t (void), giving the version of the files it
// writes (kVersion): a replayer tells the capture plug-in by it, whatever
// its file is called, and plays through no such file, which would record
// the replay instead of drawing it, over the capture played when that is
// the plug-in's own file.
constexpr char kCapturePluginExport[] = "OrvoCapture_FormatVersion";

// The largest payload a reader accepts: far above any record the plug-in
// writes for a real image, and low enough to allocate on a 32-bit process.
constexpr uint32_t kMaxPayloadSize = 256u << 20;

// No bytes may come with no address (an empty run, an empty asset).
inline void PutBytes(uint8_t*& at, const void* bytes, size_t size) {
  if (size == 0) return;
  memcpy(at, bytes, size);
  at += size;
}
inline void PutU8(uint8_t*& at, uint8_t value) { *at++ = value; }
inline void PutU16(uint8_t*& at, uint16_t value) { PutBytes(at, &value, 2); }
inline void PutU32(uint8_t*& at, uint32_t value) { PutBytes(at, &value, 4); }
inline void PutU64(uint8_t*& at, uint64_t value) { PutBytes(at, &value, 8); }

inline void PutRecordHeader(uint8_t*& at, uint32_t payloadSize, uint16_t kind, uint16_t op) {
  PutU32(at, payloadSize);
  PutU16(at, kind);
  PutU16(at, op);
}

}  // namespace capture_format
