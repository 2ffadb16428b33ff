// Any bytes as a game's calls through the capture plug-in onto a renderer
// of the fuzzer's own, and every capture written read back and compared
// with what was called.
//
// The capture's sources are built into this program with its sanitizers
// and driven as a game drives the plug-in: Plugin_Initialize with the
// fuzzer's engine, the operations, Core_Release. The capture loads its
// renderer as a file by its path (capture_writer_fuzzer_renderer.cpp), and
// that file hands over to the renderer below. The input chooses the calls
// and their arguments, the renderer's answers (among them Batch_Open runs
// of up to a few million vertices, larger than the capture's buffer), the
// sources given to Surface_Load (of any size, up to 0xFFFFFFFF, more than
// any capture holds), the engine's answers (Asset_Load blocks of any size)
// and, now and then, a small size limit (ORVO_CAPTURE_LIMIT_MB).
//
// Each capture goes to a folder of its own, is found there by listing it,
// is read with the capture file's reader and must hold what was called,
// record by record (docs/capture-format.md): the operations the renderer
// answers with their arguments, records and results, each Batch_Close with
// the vertices the game wrote as far as its run held them, the engine's
// answers to State_GetValue and Asset_Load, a frame mark after each
// Frame_End, every line of the engine's log with its frame, the machine
// records after the first Core_Setup that succeeds, and the end record. A capture stopped at its size limit holds
// the calls up to one that could not fit, ends with the end record that
// says so, and the engine's log says so once. A record larger than the
// format holds is left out, said once, and the capture goes on. No capture
// is larger than its limit, nor are its records as the capture buffered
// them, before it made its draw runs compact (which is what the limit
// counts).
// Every call reaches the renderer once with the game's arguments, and the
// game gets the renderer's answer.
//
// Some sizes are aimed: the fuzzer reckons from the records' sizes how far
// the capture's buffer and its size limit are filled, and a size may be
// chosen to end a given number of bytes before or past either, so that
// both edges are reached far more often than by chance. The reckoning only
// guides the choices; the checks rest on what was called and on bounds of
// what the records take.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/capture_machine.h"
#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "capture_format/closable_run.h"
#include "quiet_host.h"

using namespace capture_format;

// The capture plug-in's export, built into this program.
extern "C" ORVO* Plugin_Initialize(ORVO* host);

namespace {

// ---- Faults: a message, then abort, which libFuzzer keeps as a crash ----

// The folder of the input being run, with its capture.
const char* inputFolder;

__attribute__((format(printf, 1, 2), noreturn)) void Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fputs("capture_writer_fuzzer: ", stderr);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
  if (inputFolder) fprintf(stderr, "capture_writer_fuzzer: the capture is in %s\n", inputFolder);
  abort();
}

#define REQUIRE(condition, ...)          \
  do {                                   \
    if (!(condition)) Fail(__VA_ARGS__); \
  } while (0)

// ---- Limits of one input, so that a long run stays within memory ----

constexpr uint32_t kBufferSize = CaptureFile::kBufferSize;
constexpr int kMaxSteps = 256;
// The most the capture may count for one input; past it, blocks and runs
// are small.
constexpr uint64_t kBudget = 64u << 20;
constexpr uint32_t kMaxDraws = 250000;
constexpr uint32_t kMaxRunVertices = 2000000;  // 48 MB, twelve buffers
constexpr uint64_t kDefaultLimit = uint64_t{1024} << 20;

// ---- The input ----

// Reads the input from its front; past its end every value is zero.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U16() {
    uint32_t low = Byte();
    return low | uint32_t{Byte()} << 8;
  }
  uint32_t U32() {
    uint32_t low = U16();
    return low | U16() << 16;
  }
  uint64_t U64() {
    uint64_t low = U32();
    return low | uint64_t{U32()} << 32;
  }
  template <typename T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }
  void Bytes(void* to, size_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < size; ++i) bytes[i] = Byte();
  }

  // Values from tables of the cases that matter, or whole from the input.
  int32_t Int() {
    static constexpr int32_t kInts[] = {0,    1,       -1,      2,       3,    4,    5,
                                        7,    100,     999,     1000,    1333, 2000, 4000,
                                        4001, 1 << 20, INT_MIN, INT_MAX, -1000};
    return Byte() < 0xC0 ? Pick(kInts) : static_cast<int32_t>(U32());
  }
  uint32_t Id() {
    static constexpr uint32_t kIds[] = {0, 1, 2, 3, 7, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    return Byte() < 0xC0 ? Pick(kIds) : U32();
  }
  OrvoWord Word() {
    static const OrvoWord kWords[] = {0, 1, 0x1000, 0x12345678, ~OrvoWord{0}};
    return Byte() < 0xC0 ? Pick(kWords) : static_cast<OrvoWord>(U64());
  }
  float Float() {
    static const float kFloats[] = {0.0f,    -0.0f,        1.0f, -1.0f, 0.5f,     640.0f,   1e30f,
                                    FLT_MAX, FLT_TRUE_MIN, NAN,  -NAN,  INFINITY, -INFINITY};
    if (Byte() < 0xC0) return Pick(kFloats);
    uint32_t bits = U32();
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ---- Blocks ----

// The loops over whole blocks and payloads are data, not paths: left out of
// the coverage the fuzzer follows, which would only slow them.
#define ORVO_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// Bytes that differ from block to block and within one, cheaply.
ORVO_NO_COVERAGE void FillPattern(void* to, size_t size, uint64_t seed) {
  uint8_t* bytes = static_cast<uint8_t*>(to);
  uint64_t state = seed * 0x9E3779B97F4A7C15u + 1;
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    state += 0x9E3779B97F4A7C15u;
    uint64_t value = (state ^ (state >> 29)) * 0xBF58476D1CE4E5B9u;
    memcpy(bytes + at, &value, 8);
  }
  for (; at < size; ++at) bytes[at] = static_cast<uint8_t>(state >> (8 * (at % 8)));
}

ORVO_NO_COVERAGE uint64_t HashBytes(const void* from, uint64_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(from);
  uint64_t hash = 0x243F6A8885A308D3u ^ size;
  for (; size >= 8; bytes += 8, size -= 8) {
    uint64_t word;
    memcpy(&word, bytes, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
  }
  for (; size > 0; ++bytes, --size) hash = (hash ^ *bytes) * 0x94D049BB133111EBu;
  return hash ^ (hash >> 29);
}

// 4 GiB of readable zeros that take no memory: what a game or an engine
// hands over with a size near 2^32. No capture can hold such a block (a
// record holds at most kMaxPayloadSize bytes, and the size limit is less),
// so the capture must never read it.
constexpr uint64_t kHugeBlockSize = uint64_t{1} << 32;
const uint8_t* HugeBlock() {
  static void* block =
      mmap(nullptr, kHugeBlockSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  REQUIRE(block != MAP_FAILED, "cannot map the huge block");
  return static_cast<const uint8_t*>(block);
}
bool IsHuge(uint64_t size) { return size >= kHugeBlockSize - 64; }

// ---- What the capture must hold ----

// One record the capture must write, or one entry of a draw run (kind
// kDrawRunRecord, the call's whole record as its payload). Its payload is
// `head`, then a block given by its size and hash, then `tail`.
struct Expected {
  uint16_t kind;
  uint16_t op;
  uint32_t step;                              // the game's step it comes from, for messages
  size_t headAt, headSize, tailAt, tailSize;  // in Expectations::bytes
  uint64_t blockSize;
  uint64_t blockHash;
  // The most the capture can have counted against its limit before this
  // record (the file header included), and the most this one adds.
  uint64_t countedBefore;
  uint64_t countedAtMost;
  // A payload larger than the format holds: the capture leaves the record
  // out, says so once, and goes on (docs/capture-format.md).
  bool leftOut;
  // Only its size is known (the machine record of the capture's time).
  bool sizeOnly;
};

// A payload as it is written: values in the format's widths (a word as
// wide as this build's), then at most one block.
class Payload {
 public:
  template <typename T>
  Payload& Value(const T& value) {
    return Bytes(&value, sizeof value);
  }
  Payload& Bool(bool value) { return Value(static_cast<uint8_t>(value)); }
  Payload& Bytes(const void* bytes, size_t size) {
    std::vector<uint8_t>& to = blockGiven ? tail : head;
    to.insert(to.end(), static_cast<const uint8_t*>(bytes),
              static_cast<const uint8_t*>(bytes) + size);
    return *this;
  }
  // A block too large to keep: its size and hash (none for the huge block,
  // which no capture holds).
  Payload& Block(const void* bytes, uint64_t size) {
    blockGiven = true;
    blockSize = size;
    blockHash = IsHuge(size) ? 0 : HashBytes(bytes, size);
    return *this;
  }
  uint64_t Size() const { return head.size() + blockSize + tail.size(); }

  std::vector<uint8_t> head, tail;
  bool blockGiven = false;
  uint64_t blockSize = 0;
  uint64_t blockHash = 0;
};

class Expectations {
 public:
  explicit Expectations(uint64_t limit) : limit(limit) {}

  void Add(uint16_t kind, uint16_t op, const Payload& payload, bool sizeOnly = false) {
    Expected e = Begin(kind, op, payload.head.data(), payload.head.size());
    e.sizeOnly = sizeOnly;
    e.tailAt = bytes.size();
    e.tailSize = payload.tail.size();
    bytes.insert(bytes.end(), payload.tail.begin(), payload.tail.end());
    e.blockSize = payload.blockSize;
    e.blockHash = payload.blockHash;
    Reckon(e, payload.Size());
    records.push_back(e);
  }

  // A Draw_Triangle or Draw_Quad call with its record.
  void AddDraw(uint16_t op, const void* record, size_t size) {
    Expected e = Begin(kDrawRunRecord, op, record, size);
    e.tailAt = bytes.size();
    Reckon(e, size);
    records.push_back(e);
  }

  // After a frame mark: the capture hands its buffer out at its first
  // frame's end, and at any other once a quarter of it is full.
  void FrameEnded(bool first) {
    if (first || buffered >= kBufferSize / 4) buffered = 0;
    ++frame;
  }

  // The size of a record that would leave `left` bytes of the buffer free,
  // or that would take the bytes counted `past` bytes beyond the limit
  // (the room for the end record included), by the reckoning.
  int64_t RecordToBufferEnd(int64_t left) const {
    return int64_t{kBufferSize} - int64_t{buffered} - left;
  }
  int64_t RecordToLimit(int64_t past) const {
    return static_cast<int64_t>(limit) + past - kRecordHeaderSize - static_cast<int64_t>(counted);
  }

  const uint64_t limit;
  std::vector<Expected> records;
  std::vector<uint8_t> bytes;
  uint32_t step = 0;
  uint64_t atMost = kFileHeaderSize;  // the most the capture can have counted
  uint32_t frame = 0;                 // the frame being drawn, for the log's records
  // The screen the engine last answered, for the machine's records.
  int32_t width = 0;
  int32_t height = 0;
  bool machineTold = false;

 private:
  Expected Begin(uint16_t kind, uint16_t op, const void* head, size_t headSize) {
    Expected e{};
    e.kind = kind;
    e.op = op;
    e.step = step;
    e.headAt = bytes.size();
    e.headSize = headSize;
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(head),
                 static_cast<const uint8_t*>(head) + headSize);
    return e;
  }

  // Where the capture's buffer and its count stand after `e`: records are
  // buffered one after another; one that does not fit goes to the next
  // buffer, and one of more than half a buffer is written apart, after
  // the buffer. The calls of a draw run take slots of DrawRunSlotSize from
  // the first 16-byte boundary after the run's header.
  void Reckon(Expected& e, uint64_t payloadSize) {
    e.countedBefore = atMost;
    e.leftOut = e.kind != kDrawRunRecord && payloadSize > kMaxPayloadSize;
    if (e.leftOut) return;
    if (e.kind == kDrawRunRecord) {
      const uint32_t slot = DrawRunSlotSize(DrawRunWords(e.op));
      e.countedAtMost = kRecordHeaderSize + 15 + slot;
      if (runOp == e.op && buffered + slot <= kBufferSize) {
        buffered += slot;
        counted += slot;
      } else {
        runOp = e.op;
        if (buffered + e.countedAtMost > kBufferSize) buffered = 0;
        const uint32_t start = buffered;
        buffered = ((buffered + kRecordHeaderSize + 15) & ~15u) + slot;
        counted += buffered - start;
      }
    } else {
      runOp = 0;
      if (e.kind == kFrameMarkRecord) payloadSize = 12;  // the time too, which is not compared
      e.countedAtMost = kRecordHeaderSize + payloadSize;
      counted += e.countedAtMost;
      if (payloadSize > kBufferSize / 2) {
        buffered = 0;
      } else {
        if (buffered + e.countedAtMost > kBufferSize) buffered = 0;
        buffered += static_cast<uint32_t>(e.countedAtMost);
      }
    }
    atMost += e.countedAtMost;
  }

  uint64_t counted = kFileHeaderSize;
  uint32_t buffered = 0;
  uint16_t runOp = 0;
};

// ---- The one input being run ----

Input* input;
Expectations* expected;

// The size of a block given to the capture with a record of `overhead`
// bytes besides it: small, about as large as a buffer, near 2^32 (the huge
// block), aimed at the buffer's end or at the size limit, or around half a
// buffer, where a record stops being buffered and is written apart. At
// least `least`; within the budget unless huge.
uint64_t BlockSize(uint64_t overhead, uint64_t least) {
  Input& in = *input;
  int64_t size = 0;
  switch (in.Byte() % 8) {
    case 0:
    case 1:
      size = in.Byte();
      break;
    case 2:
      size = in.U16() % 4096;
      break;
    case 3:  // as large as a buffer, give or take
      size = ((kBufferSize + kBufferSize / 4) >> in.Byte() % 4) - in.U16();
      break;
    case 4:
      return kHugeBlockSize - 1 - in.Byte() % 64;
    case 5:  // in the buffer, so at most half of it: two such fill it
      size = std::min<int64_t>(
          expected->RecordToBufferEnd(in.Byte() % 64) - static_cast<int64_t>(overhead),
          kBufferSize / 2 + kRecordHeaderSize - static_cast<int64_t>(overhead));
      break;
    case 6:
      size = expected->RecordToLimit(static_cast<int16_t>(in.U16()) % 512) -
             static_cast<int64_t>(overhead);
      break;
    case 7:  // a payload of half a buffer, give or take
      size = kBufferSize / 2 + static_cast<int8_t>(in.Byte()) - static_cast<int64_t>(overhead) +
             kRecordHeaderSize;
      break;
  }
  if (size < static_cast<int64_t>(least)) size = static_cast<int64_t>(least);
  if (expected->atMost + overhead + static_cast<uint64_t>(size) > kBudget) size = least;
  return static_cast<uint64_t>(size);
}

// A block of `size` bytes of the pattern, or the huge block.
struct Block {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  const uint8_t* Bytes() const { return IsHuge(size) ? HugeBlock() : bytes; }
  void Free() {
    free(bytes);
    bytes = nullptr;
  }
};
Block MakeBlock(uint64_t size) {
  Block block;
  block.size = size;
  if (IsHuge(size)) return block;
  // Exactly its size (at least one byte), so that a read past it shows.
  block.bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
  REQUIRE(block.bytes, "no memory for a block of %llu bytes",
          static_cast<unsigned long long>(size));
  FillPattern(block.bytes, size, size ^ input->Byte());
  return block;
}

// ---- What the capture tells of the machine ----

// A text of the machine records, or the absent one for null.
Payload& Text(Payload& payload, const char* text) {
  if (!text) return payload.Value(kAbsentLength);
  const uint32_t length = static_cast<uint32_t>(strlen(text));
  return payload.Value(length).Bytes(text, length);
}

// The machine records after the first Core_Setup that succeeded
// (capture_machine.h), for a renderer file without OpenGL, in front of no
// display: every OpenGL item absent, the pixel format all 0.
void ExpectTheMachine() {
  expected->machineTold = true;
  for (uint16_t item = kMachineGlVendor; item <= kMachineGlExtensions; ++item) {
    Payload absent;
    expected->Add(kMachineRecord, item, Text(absent, nullptr));
  }
  Payload format;
  for (int bits = 0; bits < 6; ++bits) format.Value(uint32_t{0});
  expected->Add(kMachineRecord, kMachinePixelFormat, format.Value(uint8_t{0}));

  struct utsname names;
  REQUIRE(uname(&names) == 0, "no uname");
  const std::string system = std::string(names.sysname) + " " + names.release + " " +
                             names.version + " " + names.machine;
  Payload systemPayload;
  Text(systemPayload, system.c_str());
  expected->Add(kMachineRecord, kMachineSystem, Text(systemPayload, nullptr));

  const char* path = ORVO_WRITER_FUZZER_RENDERER;
  const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  FILE* file = fopen(path, "rb");
  REQUIRE(file, "cannot read the renderer file %s", path);
  Sha256 hash;
  uint64_t size = 0;
  uint8_t block[16384];
  for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0; size += got) {
    hash.Add(block, got);
  }
  fclose(file);
  uint8_t digest[kSha256Size];
  hash.Finish(digest);
  Payload rendererFile;
  Text(rendererFile, name);
  Text(rendererFile, nullptr).Value(size).Bytes(digest, sizeof digest);
  expected->Add(kMachineRecord, kMachineRendererFile, rendererFile);

  Payload version;
  expected->Add(kMachineRecord, kMachineCaptureVersion, Text(version, ORVO_VERSION));
  Payload when;  // "2027-01-04T11:23:18Z"
  expected->Add(kMachineRecord, kMachineCaptureTime, Text(when, "YYYY-MM-DDTHH:MM:SSZ"),
                /*sizeOnly=*/true);
  Payload screen;
  screen.Value(expected->width).Value(expected->height).Value(int32_t{0}).Value(int32_t{0});
  expected->Add(kMachineRecord, kMachineScreen, screen);
}

// ---- The game's engine ----

class GameEngine final : public QuietHost {
 public:
  int32_t State_GetValue(StateOp16 id) override {
    lastValue = input->Int();
    expected->Add(kEngineAnswerRecord, kStateGetValue,
                  Payload().Value(static_cast<uint32_t>(id)).Value(lastValue));
    if (id == STATE_WIDTH) expected->width = lastValue;
    if (id == STATE_HEIGHT) expected->height = lastValue;
    return lastValue;
  }

  void* Asset_Load(const char* name, uint32_t* size) override {
    const uint32_t nameLength = name ? static_cast<uint32_t>(strlen(name)) : 0;
    Payload answer;
    answer.Value(name ? nameLength : kAbsentLength).Bytes(name, nameLength);
    lastBlock = nullptr;
    uint32_t length = 0;
    if (input->Byte() % 6 != 0) {
      Block block = MakeBlock(BlockSize(kRecordHeaderSize + 4 + nameLength + 5, 0));
      length = static_cast<uint32_t>(block.size);
      lastBlock = const_cast<uint8_t*>(block.Bytes());
      if (block.bytes) blocks.push_back(block.bytes);
    }
    if (size) *size = length;
    lastLength = length;
    answer.Bool(lastBlock != nullptr).Value(length).Block(lastBlock, lastBlock ? length : 0);
    expected->Add(kEngineAnswerRecord, kAssetLoad, answer);
    return lastBlock;
  }

  OrvoWord Asset_Free(void* data) override {
    auto found = std::find(blocks.begin(), blocks.end(), data);
    if (found != blocks.end()) {
      free(*found);
      blocks.erase(found);
    }
    return 0;
  }

  // Every line reaches the engine through the capture's, which records it
  // first, with the frame it came in; but the line of the capture's stop,
  // said once it has stopped recording.
  OrvoWord Core_Log(const char* format, ...) override {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    lines.push_back(text);
    if (strstr(text, "; recording stopped, the game goes on")) return 0;
    const uint32_t length = static_cast<uint32_t>(strlen(text));
    expected->Add(kLogRecord, 0, Payload().Value(expected->frame).Value(length).Bytes(text, length));
    return 0;
  }

  ~GameEngine() {
    for (void* block : blocks) free(block);
  }

  std::vector<std::string> lines;
  std::vector<void*> blocks;  // handed out and not given back yet
  int32_t lastValue = 0;
  void* lastBlock = nullptr;
  uint32_t lastLength = 0;
};

GameEngine* gameEngine;

// ---- The renderer ----

// The bits of any argument or result, for comparing what was passed with
// what arrived.
template <typename T>
uint64_t Bits(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
  } else {
    return static_cast<uint64_t>(value);
  }
}

// What one call brought to the renderer.
struct Arrival {
  int op = -1;
  int count = 0;
  uint64_t values[8] = {};
  bool operator==(const Arrival& other) const {
    return op == other.op && count == other.count &&
           std::equal(values, values + count, other.values);
  }
};
template <typename... Values>
Arrival MakeArrival(int op, Values... values) {
  Arrival arrival;
  arrival.op = op;
  for (uint64_t bits : {uint64_t{0}, Bits(values)...}) {
    if (arrival.count < 8) arrival.values[arrival.count++] = bits;
  }
  return arrival;
}

// Answers every operation the capture passes on as the input says, and
// asks its engine (the capture's) for values and assets during a call as
// the input says. Its Batch_Open runs are its own, exactly as large as the
// capacity it answers, and its Batch_Close scrambles the vertices it was
// given, as a renderer converting colours in place does.
class FuzzRenderer final : public QuietHost {
 public:
  void Core_Release() override { Arrive(0); }
  bool Core_Setup() override {
    Arrive(1);
    return Answer<bool>(input->Byte() & 1);
  }
  bool Frame_Begin(CanvasId canvas) override {
    Arrive(83, canvas);
    return Answer<bool>(input->Byte() & 1);
  }
  void Frame_End() override { Arrive(84); }
  void Frame_Clear(uint32_t colour) override { Arrive(85, colour); }
  void Draw_Line(float x1, float y1, float x2, float y2, uint32_t colour, float z) override {
    Arrive(86, x1, y1, x2, y2, colour, z);
  }
  // Calls with a record come by the thousand, and ask for nothing.
  void Draw_Triangle(const Triangle* triangle) override {
    ArriveQuietly(87, triangle);
    if (!triangle) AskEngine();
  }
  void Draw_Quad(const Quad* quad) override {
    ArriveQuietly(88, quad);
    if (!quad) AskEngine();
  }
  Vertex* Batch_Open(int32_t primType, SurfaceId surface, int32_t blend,
                     int32_t* capacity) override {
    Arrive(89, primType, surface, blend, capacity);
    uint64_t vertices = 0;
    int32_t answered = 0;
    switch (input->Byte() % 4) {
      case 0:  // refused: the run handed out before stays, as a renderer keeps it
        return Answer<Vertex*>(nullptr);
      case 1:
        vertices = 1 + input->Byte();
        break;
      case 2:
        vertices = 1 + input->U16() % 4000;
        break;
      case 3:  // mostly more than the capture's buffer holds
        vertices = (kMaxRunVertices >> input->Byte() % 8) - input->Byte();
        if (expected->atMost + 24 * vertices > kBudget) vertices = 1 + input->Byte();
        break;
    }
    if (primType > 0) {
      answered = static_cast<int32_t>(vertices / static_cast<uint64_t>(primType));
      vertices = static_cast<uint64_t>(answered) * static_cast<uint64_t>(primType);
    } else {
      answered = input->Int();  // the capture must take no run of such a type
    }
    // Whatever capacity it answers, a run holds the interface's 4000
    // vertices at least: a game that gives no capacity may write that many.
    free(run_);
    const uint64_t held = std::max<uint64_t>(vertices, capture_format::kRunVertices);
    run_ = static_cast<Vertex*>(calloc(held, sizeof(Vertex)));
    REQUIRE(run_, "no memory for a run of %llu vertices",
            static_cast<unsigned long long>(vertices));
    runVertices_ = vertices;
    runType_ = primType > 0 ? primType : 1;
    if (capacity) *capacity = answered;
    return Answer(run_);
  }
  void Batch_Close(int32_t count) override {
    Arrive(90, count);
    const uint64_t given = count > 0 ? static_cast<uint64_t>(count) * runType_ : 0;
    for (uint64_t i = 0; i < std::min(given, runVertices_); ++i) run_[i].colour ^= 0xA5A5A5A5u;
  }
  void View_SetClip(int32_t x, int32_t y, int32_t width, int32_t height) override {
    Arrive(91, x, y, width, height);
  }
  void View_SetTransform(float x, float y, float a, float b, float angle, float sx,
                         float sy) override {
    Arrive(92, x, y, a, b, angle, sx, sy);
  }
  void Op_94(OrvoWord a) override { Arrive(94, a); }
  void Op_95(OrvoWord a) override { Arrive(95, a); }
  CanvasId Canvas_Create(int32_t width, int32_t height, bool flag) override {
    Arrive(96, width, height, flag);
    return Answer(static_cast<CanvasId>(input->Word()));
  }
  void Canvas_Free(CanvasId canvas) override { Arrive(97, canvas); }
  SurfaceId Canvas_GetSurface(CanvasId canvas) override {
    Arrive(98, canvas);
    return Answer(input->Id());
  }
  SurfaceId Surface_Create(int32_t width, int32_t height) override {
    Arrive(99, width, height);
    return Answer(input->Id());
  }
  SurfaceId Surface_Load(const void* source, uint32_t size, bool flag) override {
    Arrive(100, source, size, flag);
    return Answer(input->Id());
  }
  void Surface_Free(SurfaceId surface) override { Arrive(101, surface); }
  int32_t Surface_GetWidth(SurfaceId surface, bool imageSize) override {
    Arrive(102, surface, imageSize);
    return Answer(input->Int());
  }
  int32_t Surface_GetHeight(SurfaceId surface, bool imageSize) override {
    Arrive(103, surface, imageSize);
    return Answer(input->Int());
  }
  void* Surface_Map(SurfaceId surface, bool flag, int32_t x, int32_t y, int32_t width,
                    int32_t height) override {
    static uint8_t mapped[16];
    Arrive(104, surface, flag, x, y, width, height);
    return Answer(input->Byte() & 1 ? static_cast<void*>(mapped) : nullptr);
  }
  void Surface_Unmap(SurfaceId surface) override { Arrive(105, surface); }

  // Some of the operations the capture passes on unrecorded.
  OrvoWord Op_02() override {
    Arrive(2);
    return Answer(input->Word());
  }
  OrvoWord Op_06(OrvoWord a) override {
    Arrive(6, a);
    return Answer(input->Word());
  }
  OrvoWord Op_93(OrvoWord a, OrvoWord b, OrvoWord c) override {
    Arrive(93, a, b, c);
    return Answer(input->Word());
  }
  OrvoWord Op_107(OrvoWord a) override {
    Arrive(107, a);
    return Answer(input->Word());
  }
  int32_t State_GetValue(StateOp16 id) override {
    Arrive(16, id);
    return Answer(input->Int());
  }
  OrvoWord Core_Log(const char* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(logged, sizeof logged, format, arguments);
    va_end(arguments);
    Arrive(5);
    return 0;
  }

  ~FuzzRenderer() { free(run_); }

  ORVO* engine = nullptr;  // the capture's engine, from Plugin_Initialize
  int initialized = 0;     // Plugin_Initialize calls
  Arrival last;
  uint32_t arrivals = 0;
  uint64_t answer = 0;  // the bits of the last result handed back
  char logged[1024] = {};

 private:
  template <typename... Values>
  void Arrive(int op, Values... values) {
    last = MakeArrival(op, values...);
    ++arrivals;
    AskEngine();
  }
  template <typename Record>
  void ArriveQuietly(int op, const Record* record) {
    last.op = op;
    last.count = 2;
    last.values[0] = 0;
    last.values[1] = Bits(record);
    ++arrivals;
  }
  template <typename T>
  T Answer(T result) {
    answer = Bits(result);
    return result;
  }

  // What a renderer asks of its engine during a call, now and then: a
  // value, an asset (given back at once), an operation the capture passes
  // on unrecorded, a line of the log.
  void AskEngine() {
    const uint8_t asks = input->Byte();
    if (asks < 0xB0) return;
    if (asks & 1) {
      const StateOp16 id = static_cast<StateOp16>(input->Byte() & 1 ? STATE_WIDTH : input->U32());
      const int32_t value = engine->State_GetValue(id);
      REQUIRE(value == gameEngine->lastValue, "State_GetValue came back as %d, the engine gave %d",
              value, gameEngine->lastValue);
    }
    if (asks & 2) {
      std::string name;
      const uint8_t kind = input->Byte() % 4;
      if (kind == 1) {
        name.resize(input->Byte() % 48);
        for (char& c : name) c = static_cast<char>(input->Byte() | 1);
      } else if (kind >= 2) {
        name.assign(kind == 2 ? 5 : input->U16(), 'n');
      }
      uint32_t size = 0xDEADu;
      void* block = engine->Asset_Load(kind ? name.c_str() : nullptr, &size);
      REQUIRE(block == gameEngine->lastBlock && size == gameEngine->lastLength,
              "Asset_Load's block or size did not come back");
      engine->Asset_Free(block);
    }
    if (asks & 4) engine->State_GetHandle(STATE_WINDOW);
    if (asks & 8) engine->Core_Log("renderer line %d", asks);
  }

  Vertex* run_ = nullptr;
  uint64_t runVertices_ = 0;
  uint64_t runType_ = 1;
};

FuzzRenderer* renderer;

// What the renderer file gives the capture (capture_writer_fuzzer_renderer.cpp).
ORVO* MakeRenderer(ORVO* engine) {
  renderer->engine = engine;
  ++renderer->initialized;
  return renderer;
}

// ---- The game ----

class Game {
 public:
  explicit Game(ORVO* capture) : capture_(capture) {}

  void Step();
  void ReleaseAll();

 private:
  // Checks that the call just made reached the renderer once, with these
  // values, and that the game got back the renderer's result.
  template <typename... Values>
  void Reached(uint32_t before, int op, Values... values) {
    REQUIRE(renderer->arrivals == before + 1, "operation %d reached the renderer %u times", op,
            renderer->arrivals - before);
    REQUIRE(renderer->last == MakeArrival(op, values...),
            "operation %d reached the renderer with other values", op);
  }
  template <typename T>
  T Returned(T result, int op) {
    REQUIRE(Bits(result) == renderer->answer,
            "operation %d gave back another result than the renderer's", op);
    return result;
  }
  // The run a Batch_Close counts follows the renderer's rule
  // (capture_format/closable_run.h) through the renderer's answers, as the
  // capture follows it; the game writes into a run only while it is the
  // one Batch_Open last handed out with a capacity.
  void EndRun() { runOpen_ = false; }

  void DrawRow();
  void BatchOpen();
  void BatchClose();
  void SurfaceLoad();
  void Forwarded();

  ORVO* capture_;
  int holders_ = 1;
  uint32_t frames_ = 0;
  uint32_t draws_ = 0;
  // The run the game holds: as the renderer handed it out, with the
  // capacity the call left in the game's variable.
  Vertex* run_ = nullptr;
  int32_t runType_ = 0;
  int32_t runCapacity_ = 0;
  bool runOpen_ = false;
  capture_format::ClosableRun rule_;
  const Vertex* closable_ = nullptr;  // the run the rule counts, when closable
  uint64_t closableRoom_ = 0;         // its vertices
};

// The steps of a game, one a byte of the input (modulo kCount).
enum class GameStep : uint8_t {
  kCoreSetup,
  kFrameBegin,
  kFrameEnd,
  kFrameClear,
  kDrawLine,
  kDrawRow,
  kDrawNull,
  kBatchOpen,
  kBatchClose,
  kBatchRun,
  kSetClip,
  kSetTransform,
  kOp94Or95,
  kCanvasCreate,
  kCanvasFree,
  kCanvasGetSurface,
  kSurfaceCreate,
  kSurfaceLoad,
  kSurfaceFree,
  kSurfaceSize,
  kSurfaceMap,
  kSurfaceUnmap,
  kForwarded,
  kAnotherHolder,
  kReleaseHolder,
  kCount
};

void Game::Step() {
  Input& in = *input;
  ORVO& c = *capture_;
  const uint32_t before = renderer->arrivals;
  switch (static_cast<GameStep>(in.Byte() % static_cast<uint8_t>(GameStep::kCount))) {
    case GameStep::kCoreSetup: {
      EndRun();
      bool result = Returned(c.Core_Setup(), 1);
      Reached(before, 1);
      expected->Add(kOperationRecord, 1, Payload().Bool(result));
      if (result && !expected->machineTold) ExpectTheMachine();
      break;
    }
    case GameStep::kFrameBegin: {
      EndRun();
      const CanvasId canvas = in.Word();
      bool result = Returned(c.Frame_Begin(canvas), 83);
      rule_.FrameBegan(result);
      Reached(before, 83, canvas);
      expected->Add(kOperationRecord, 83, Payload().Value(canvas).Bool(result));
      break;
    }
    case GameStep::kFrameEnd: {
      EndRun();
      c.Frame_End();
      rule_.FrameEnded();
      Reached(before, 84);
      expected->Add(kOperationRecord, kFrameEnd, Payload());
      expected->Add(kFrameMarkRecord, 0, Payload().Value(frames_));
      expected->FrameEnded(frames_ == 0);
      ++frames_;
      break;
    }
    case GameStep::kFrameClear: {
      EndRun();
      const uint32_t colour = in.U32();
      c.Frame_Clear(colour);
      Reached(before, 85, colour);
      expected->Add(kOperationRecord, 85, Payload().Value(colour));
      break;
    }
    case GameStep::kDrawLine: {
      EndRun();
      float v[4];
      for (float& value : v) value = in.Float();
      const uint32_t colour = in.U32();
      const float z = in.Float();
      c.Draw_Line(v[0], v[1], v[2], v[3], colour, z);
      rule_.Drew(PRIM_LINES, 0, MIX_ALPHA);
      Reached(before, 86, v[0], v[1], v[2], v[3], colour, z);
      expected->Add(
          kOperationRecord, 86,
          Payload().Value(v[0]).Value(v[1]).Value(v[2]).Value(v[3]).Value(colour).Value(z));
      break;
    }
    case GameStep::kDrawRow:
      EndRun();
      DrawRow();
      break;
    case GameStep::kDrawNull: {
      EndRun();
      const int op = in.Byte() & 1 ? kDrawQuad : kDrawTriangle;
      if (op == kDrawQuad) {
        c.Draw_Quad(nullptr);
      } else {
        c.Draw_Triangle(nullptr);
      }
      Reached(before, op, static_cast<const void*>(nullptr));
      expected->Add(kOperationRecord, op, Payload().Bool(false));
      break;
    }
    case GameStep::kBatchOpen:
      BatchOpen();
      break;
    case GameStep::kBatchClose:
      BatchClose();
      break;
    case GameStep::kBatchRun:  // a run opened, written and closed at once
      BatchOpen();
      BatchClose();
      break;
    case GameStep::kSetClip: {
      EndRun();
      int32_t v[4];
      for (int32_t& value : v) value = in.Int();
      c.View_SetClip(v[0], v[1], v[2], v[3]);
      rule_.Flushed();
      Reached(before, 91, v[0], v[1], v[2], v[3]);
      expected->Add(kOperationRecord, 91, Payload().Bytes(v, sizeof v));
      break;
    }
    case GameStep::kSetTransform: {
      EndRun();
      float v[7];
      for (float& value : v) value = in.Float();
      c.View_SetTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      rule_.Flushed();
      Reached(before, 92, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      expected->Add(kOperationRecord, 92, Payload().Bytes(v, sizeof v));
      break;
    }
    case GameStep::kOp94Or95: {
      const int op = in.Byte() & 1 ? 95 : 94;
      const OrvoWord a = in.Word();
      if (op == 94) {
        c.Op_94(a);
      } else {
        c.Op_95(a);
      }
      Reached(before, op, a);
      expected->Add(kOperationRecord, static_cast<uint16_t>(op), Payload().Value(a));
      break;
    }
    case GameStep::kCanvasCreate: {
      const int32_t width = in.Int(), height = in.Int();
      const bool flag = in.Byte() & 1;
      CanvasId result = Returned(c.Canvas_Create(width, height, flag), 96);
      Reached(before, 96, width, height, flag);
      expected->Add(kOperationRecord, 96,
                    Payload().Value(width).Value(height).Bool(flag).Value(result));
      break;
    }
    case GameStep::kCanvasFree: {
      const CanvasId canvas = in.Word();
      c.Canvas_Free(canvas);
      rule_.CanvasFreed(static_cast<uint64_t>(canvas));
      Reached(before, 97, canvas);
      expected->Add(kOperationRecord, 97, Payload().Value(canvas));
      break;
    }
    case GameStep::kCanvasGetSurface: {
      const CanvasId canvas = in.Word();
      SurfaceId result = Returned(c.Canvas_GetSurface(canvas), 98);
      rule_.CanvasSurface(static_cast<uint64_t>(canvas), result);
      Reached(before, 98, canvas);
      expected->Add(kOperationRecord, 98, Payload().Value(canvas).Value(result));
      break;
    }
    case GameStep::kSurfaceCreate: {
      const int32_t width = in.Int(), height = in.Int();
      SurfaceId result = Returned(c.Surface_Create(width, height), 99);
      rule_.SurfaceMade(result);
      Reached(before, 99, width, height);
      expected->Add(kOperationRecord, 99, Payload().Value(width).Value(height).Value(result));
      break;
    }
    case GameStep::kSurfaceLoad:
      SurfaceLoad();
      break;
    case GameStep::kSurfaceFree: {
      const SurfaceId surface = in.Id();
      c.Surface_Free(surface);
      rule_.SurfaceFreed(surface);
      Reached(before, 101, surface);
      expected->Add(kOperationRecord, 101, Payload().Value(surface));
      break;
    }
    case GameStep::kSurfaceSize: {
      const int op = in.Byte() & 1 ? 103 : 102;
      const SurfaceId surface = in.Id();
      const bool imageSize = in.Byte() & 1;
      int32_t result = Returned(op == 102 ? c.Surface_GetWidth(surface, imageSize)
                                          : c.Surface_GetHeight(surface, imageSize),
                                op);
      Reached(before, op, surface, imageSize);
      expected->Add(kOperationRecord, static_cast<uint16_t>(op),
                    Payload().Value(surface).Bool(imageSize).Value(result));
      break;
    }
    case GameStep::kSurfaceMap: {
      const SurfaceId surface = in.Id();
      const bool flag = in.Byte() & 1;
      int32_t v[4];
      for (int32_t& value : v) value = in.Int();
      void* result = Returned(c.Surface_Map(surface, flag, v[0], v[1], v[2], v[3]), 104);
      Reached(before, 104, surface, flag, v[0], v[1], v[2], v[3]);
      expected->Add(kOperationRecord, 104,
                    Payload().Value(surface).Bool(flag).Bytes(v, sizeof v).Bool(result != nullptr));
      break;
    }
    case GameStep::kSurfaceUnmap: {
      const SurfaceId surface = in.Id();
      c.Surface_Unmap(surface);
      Reached(before, 105, surface);
      expected->Add(kOperationRecord, 105, Payload().Value(surface));
      break;
    }
    case GameStep::kForwarded:
      Forwarded();
      break;
    case GameStep::kAnotherHolder:
      if (holders_ < 4) {
        const int initialized = renderer->initialized;
        REQUIRE(Plugin_Initialize(gameEngine) == capture_,
                "a second Plugin_Initialize gave another object");
        REQUIRE(renderer->initialized == initialized + 1,
                "a second Plugin_Initialize did not reach the renderer's");
        ++holders_;
      }
      break;
    case GameStep::kReleaseHolder:
      if (holders_ > 1) {
        EndRun();
        c.Core_Release();
        Reached(before, 0);
        expected->Add(kOperationRecord, 0, Payload());
        --holders_;
      }
      break;
    case GameStep::kCount:
      break;
  }
}

// Draw_Quad or Draw_Triangle calls in a row, each with a record: one
// record changed a little from call to call (a moving sprite), wholly, or
// in its texture every call or every few calls (which the capture stages).
void Game::DrawRow() {
  Input& in = *input;
  const bool quads = in.Byte() & 1;
  const uint16_t op = quads ? kDrawQuad : kDrawTriangle;
  const uint32_t words = DrawRunWords(op);
  int64_t count = 0;
  switch (in.Byte() % 4) {
    case 0:
      count = 1 + in.Byte() % 8;
      break;
    case 1:
      count = 1 + in.U16() % 2048;
      break;
    case 2:
      count = 1 + in.U32() % 60000;
      break;
    case 3:  // to the buffer's end, give or take a few
      count = expected->RecordToBufferEnd(kRecordHeaderSize + 15) / DrawRunSlotSize(words) +
              static_cast<int8_t>(in.Byte()) % 4;
      break;
  }
  count = std::clamp<int64_t>(count, 1, kMaxDraws - std::min(draws_, kMaxDraws - 1));
  const uint64_t mostPerCall = kRecordHeaderSize + 15 + DrawRunSlotSize(words);
  if (expected->atMost + static_cast<uint64_t>(count) * mostPerCall > kBudget) count = 1;
  draws_ += static_cast<uint32_t>(count);

  uint32_t record[kQuadWords];
  in.Bytes(record, 4 * words);
  const uint8_t how = in.Byte();
  const uint32_t every = 1 + in.Byte() % 8;
  uint64_t state = in.U32();
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 32);
  };
  const uint32_t surfaceWord = words - 2;
  const uint32_t before = renderer->arrivals;
  for (int64_t i = 0; i < count; ++i) {
    if (how & 1) {  // the sprite moves
      for (uint32_t v = 0; v + 6 <= surfaceWord; v += 6) {
        record[v] += 1 + (i & 3);
        record[v + 1] ^= static_cast<uint32_t>(i);
      }
    }
    if (how & 2) record[3] = next();  // a colour
    if (how & 4) {
      for (uint32_t w = 0; w < words; ++w) record[w] = next();
    }
    if ((how & 8) || ((how & 16) && i % every == 0)) record[surfaceWord] = next() % 5;
    if (quads) {
      Quad quad;
      memcpy(&quad, record, sizeof quad);
      capture_->Draw_Quad(&quad);
      rule_.Drew(PRIM_QUADS, quad.surface, quad.blend);
      REQUIRE(renderer->last.values[1] == Bits(&quad),
              "Draw_Quad reached the renderer with another record");
    } else {
      Triangle triangle;
      memcpy(&triangle, record, sizeof triangle);
      capture_->Draw_Triangle(&triangle);
      rule_.Drew(PRIM_TRIANGLES, triangle.surface, triangle.blend);
      REQUIRE(renderer->last.values[1] == Bits(&triangle),
              "Draw_Triangle reached the renderer with another record");
    }
    expected->AddDraw(op, record, 4 * words);
  }
  REQUIRE(renderer->arrivals == before + count, "%lld draw calls reached the renderer %u times",
          static_cast<long long>(count), renderer->arrivals - before);
}

void Game::BatchOpen() {
  Input& in = *input;
  static constexpr int32_t kTypes[] = {2, 3, 4, 4, 1, 5, 0, -1, 4000, 100000, INT_MAX, INT_MIN};
  const int32_t primType = in.Pick(kTypes);
  const SurfaceId surface = in.Id();
  const int32_t blend = in.Int();
  int32_t capacity = in.Int();
  int32_t* capacityGiven = in.Byte() % 8 == 0 ? nullptr : &capacity;
  const uint32_t before = renderer->arrivals;
  Vertex* run = Returned(capture_->Batch_Open(primType, surface, blend, capacityGiven), 89);
  Reached(before, 89, primType, surface, blend, capacityGiven);
  Payload payload;
  payload.Value(primType).Value(surface).Value(blend).Bool(capacityGiven);
  if (capacityGiven) payload.Value(capacity);
  expected->Add(kOperationRecord, kBatchOpen, payload.Bool(run != nullptr));

  // The run's room as the capture takes it: the capacity the renderer
  // wrote, or the interface's where the game asked for none.
  const int32_t runRoom = capacityGiven ? capacity : capture_format::RunCapacity(primType);
  rule_.Opened(run != nullptr, primType, surface, blend, runRoom);
  if (run) {
    closable_ = run;
    closableRoom_ = uint64_t{static_cast<uint32_t>(std::max(runRoom, 0))} *
                    static_cast<uint32_t>(std::max(primType, 0));
  }
  run_ = run;
  runType_ = primType;
  runCapacity_ = capacity;
  runOpen_ = run && capacityGiven && primType > 0 && capacity > 0;
  if (!runOpen_) return;
  // The game writes its vertices, as many as the run holds at most.
  const uint64_t room = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(primType);
  switch (in.Byte() % 4) {
    case 0:
      break;
    case 1:
      for (uint64_t i = 0, n = std::min<uint64_t>(room, in.Byte()); i < n; ++i) {
        in.Bytes(&run[i], sizeof(Vertex));
      }
      break;
    case 2:
      FillPattern(run, room * sizeof(Vertex), in.Byte());
      break;
    case 3:
      FillPattern(run, std::min<uint64_t>(room, in.U32()) * sizeof(Vertex), in.Byte());
      break;
  }
}

// The count, then the vertices the game wrote: as many primitives as the
// count says, kept within the run, read before the renderer takes them.
void Game::BatchClose() {
  static constexpr int32_t kCounts[] = {0, 1, 2, 3, -1, 999, 1000, 1001, 4000, INT_MAX, INT_MIN};
  Input& in = *input;
  int32_t count = 0;
  switch (in.Byte() % 4) {
    case 0:
      count = in.Pick(kCounts);
      break;
    case 1:
      count = in.Int();
      break;
    default:  // the run full, or nearly
      count = static_cast<int32_t>(std::clamp<int64_t>(
          int64_t{runCapacity_} + static_cast<int8_t>(in.Byte()) % 3, INT32_MIN, INT32_MAX));
      break;
  }
  // As many primitives as the count gives the run the rule counts, within
  // its room; none when no run takes the count.
  const uint64_t vertices = std::min(rule_.Closed(count), closableRoom_);
  Payload payload;
  payload.Value(count)
      .Value(static_cast<uint32_t>(vertices))
      .Block(closable_, vertices * sizeof(Vertex));
  expected->Add(kOperationRecord, kBatchClose, payload);
  runOpen_ = false;
  const uint32_t before = renderer->arrivals;
  capture_->Batch_Close(count);
  Reached(before, 90, count);
}

// From memory (of any size), by a name (size 0), or from null.
void Game::SurfaceLoad() {
  Input& in = *input;
  const bool flag = in.Byte() & 1;
  Block block;
  std::string name;
  const void* source = nullptr;
  uint32_t size = 0;
  uint32_t length = 0;
  switch (in.Byte() % 4) {
    case 0:  // null
      size = in.Byte() & 1 ? 0 : in.U32();
      break;
    case 1:  // an asset's name
      name.resize(in.Byte() % 64);
      for (char& c : name) c = static_cast<char>(in.Byte() | 1);
      source = name.c_str();
      length = static_cast<uint32_t>(name.size());
      break;
    default:
      block = MakeBlock(BlockSize(kRecordHeaderSize + 14, 1));
      source = block.Bytes();
      size = length = static_cast<uint32_t>(block.size);
      break;
  }
  Payload payload;
  payload.Bool(source != nullptr);
  if (source) payload.Value(length).Block(source, length);
  const uint32_t before = renderer->arrivals;
  SurfaceId result = Returned(capture_->Surface_Load(source, size, flag), 100);
  rule_.SurfaceMade(result);
  Reached(before, 100, source, size, flag);
  expected->Add(kOperationRecord, kSurfaceLoad, payload.Value(size).Bool(flag).Value(result));
  block.Free();  // the capture may not keep the game's source
}

// Operations the capture passes on without a record.
void Game::Forwarded() {
  Input& in = *input;
  ORVO& c = *capture_;
  const uint32_t before = renderer->arrivals;
  const OrvoWord a = in.Word(), b = in.Word(), d = in.Word();
  switch (in.Byte() % 6) {
    case 0:
      Returned(c.Op_02(), 2);
      Reached(before, 2);
      break;
    case 1:
      Returned(c.Op_06(a), 6);
      Reached(before, 6, a);
      break;
    case 2:
      Returned(c.Op_93(a, b, d), 93);
      Reached(before, 93, a, b, d);
      break;
    case 3:
      Returned(c.Op_107(a), 107);
      Reached(before, 107, a);
      break;
    case 4: {
      const StateOp16 id = static_cast<StateOp16>(in.U32());
      Returned(c.State_GetValue(id), 16);
      Reached(before, 16, id);
      break;
    }
    case 5:
      c.Core_Log("game line %u %s", static_cast<unsigned>(a), "with text");
      Reached(before, 5);
      REQUIRE(renderer->logged ==
                  "game line " + std::to_string(static_cast<unsigned>(a)) + " with text",
              "the game's line reached the renderer as \"%s\"", renderer->logged);
      break;
  }
}

void Game::ReleaseAll() {
  while (holders_ > 0) {
    const uint32_t before = renderer->arrivals;
    capture_->Core_Release();
    Reached(before, 0);
    expected->Add(kOperationRecord, 0, Payload());
    --holders_;
  }
  expected->Add(kEndRecord, kEndedByRelease, Payload());
}

// ---- Reading the capture back ----

const char* KindName(uint16_t kind) {
  switch (kind) {
    case kOperationRecord:
      return "operation";
    case kEngineAnswerRecord:
      return "engine answer";
    case kFrameMarkRecord:
      return "frame mark";
    case kEndRecord:
      return "end";
    case kDrawRunRecord:
      return "draw run entry";
    case kMachineRecord:
      return "machine";
    case kLogRecord:
      return "log line";
  }
  return "unknown";
}

// The first byte where `read` differs from `made`, for the message.
size_t FirstDifference(const uint8_t* read, const uint8_t* made, size_t size) {
  size_t at = 0;
  while (at < size && read[at] == made[at]) ++at;
  return at;
}

// Whether `payload` is what `e` says: head, block, tail. The reading is
// left out of the coverage the fuzzer follows: it is the same for every
// capture.
ORVO_NO_COVERAGE void Compare(const Expected& e, size_t index, const uint8_t* payload,
                              uint64_t size) {
  const uint8_t* made = expected->bytes.data();
  const uint64_t want = e.headSize + e.blockSize + e.tailSize;
  REQUIRE(size == want,
          "record %zu (%s %u, of step %u): %llu bytes of payload where the call makes %llu", index,
          KindName(e.kind), e.op, e.step, static_cast<unsigned long long>(size),
          static_cast<unsigned long long>(want));
  if (e.sizeOnly) return;
  if (e.headSize && memcmp(payload, made + e.headAt, e.headSize) != 0) {
    const size_t at = FirstDifference(payload, made + e.headAt, e.headSize);
    Fail("record %zu (%s %u, of step %u): byte %zu is %u where the call makes %u", index,
         KindName(e.kind), e.op, e.step, at, payload[at], made[e.headAt + at]);
  }
  REQUIRE(e.blockSize == 0 || HashBytes(payload + e.headSize, e.blockSize) == e.blockHash,
          "record %zu (%s %u, of step %u): its block of %llu bytes differs from the call's", index,
          KindName(e.kind), e.op, e.step, static_cast<unsigned long long>(e.blockSize));
  const uint8_t* tail = payload + e.headSize + e.blockSize;
  if (e.tailSize && memcmp(tail, made + e.tailAt, e.tailSize) != 0) {
    const size_t at = FirstDifference(tail, made + e.tailAt, e.tailSize);
    Fail("record %zu (%s %u, of step %u): byte %zu after its block is %u where the call makes %u",
         index, KindName(e.kind), e.op, e.step, at, tail[at], made[e.tailAt + at]);
  }
}

class CaptureCheck {
 public:
  explicit CaptureCheck(const std::vector<Expected>& records) : records_(records) {}

  // The next record the capture must hold, of this kind and operation.
  const Expected& Next(uint16_t kind, uint16_t op) {
    PassLeftOut();
    REQUIRE(next_ < records_.size(), "the capture holds more records than were called (%s %u)",
            KindName(kind), op);
    const Expected& e = records_[next_];
    REQUIRE(e.kind == kind && e.op == op,
            "record %zu is %s %u where the call (step %u) makes %s %u", next_, KindName(kind), op,
            e.step, KindName(e.kind), e.op);
    ++next_;
    return e;
  }

  void Record(const CaptureRecord& record) {
    REQUIRE(!ended, "a record after the end record, at byte %llu",
            static_cast<unsigned long long>(record.offset));
    const uint8_t* payload = record.payload.data();
    const uint64_t size = record.payload.size();
    if (record.kind != kDrawRunRecord) buffered += kRecordHeaderSize + size;
    switch (record.kind) {
      case kDrawRunRecord:
        DrawRun(record);
        break;
      case kFrameMarkRecord: {
        const size_t index = next_;
        const Expected& e = Next(kFrameMarkRecord, record.op);
        REQUIRE(size == 12, "frame mark %zu of %llu bytes", index,
                static_cast<unsigned long long>(size));
        Compare(e, index, payload, 4);
        uint64_t time;
        memcpy(&time, payload + 4, 8);
        REQUIRE(time >= lastTime_, "frame mark %zu goes back in time", index);
        lastTime_ = time;
        break;
      }
      case kEndRecord:
        End(record);
        break;
      default: {
        const size_t index = next_;
        Compare(Next(record.kind, record.op), index, payload, size);
      }
    }
  }

  // Every entry of a run is one call, with its whole record.
  ORVO_NO_COVERAGE void DrawRun(const CaptureRecord& record) {
    const uint32_t words = DrawRunWords(record.op);
    REQUIRE(words != 0, "a draw run of operation %u", record.op);
    PayloadReader in(record.payload, 8);
    uint32_t values[kQuadWords] = {};
    REQUIRE(!in.Done(), "an empty draw run at byte %llu",
            static_cast<unsigned long long>(record.offset));
    buffered += kRecordHeaderSize;
    while (!in.Done()) {
      buffered += DrawRunSlotSize(words);
      const uint32_t mask = in.U32();
      REQUIRE(mask >> words == 0, "a draw run's entry marks words past its record");
      for (uint32_t i = 0; i < words; ++i) {
        if (mask >> i & 1) values[i] = in.U32();
      }
      REQUIRE(in.Whole() || !in.Done(), "a draw run's entry is cut short");
      const size_t index = next_;
      Compare(Next(kDrawRunRecord, record.op), index, reinterpret_cast<const uint8_t*>(values),
              4 * words);
    }
  }

  void End(const CaptureRecord& record) {
    REQUIRE(record.payload.empty(), "an end record with a payload");
    ended = true;
    reason = record.op;
    const int leftOutBefore = leftOut;
    PassLeftOut();
    REQUIRE(next_ < records_.size(), "an end record past every call");
    const Expected& e = records_[next_];
    if (reason == kEndedByRelease) {
      REQUIRE(e.kind == kEndRecord,
              "the capture ended by the release at record %zu, before %s %u of step %u", next_,
              KindName(e.kind), e.op, e.step);
      ++next_;
      return;
    }
    REQUIRE(reason == kEndedAtSizeLimit, "an end record of reason %u", reason);
    // The record it stopped at could not have fitted: what was counted
    // before it, with it and the end record's room, is past the limit.
    const uint64_t limit = expected->limit;
    REQUIRE(e.kind != kEndRecord && e.countedBefore + e.countedAtMost + kRecordHeaderSize > limit,
            "the capture stopped at its limit of %llu bytes at record %zu (%s %u of step %u), "
            "with at most %llu bytes counted and %llu to come%s",
            static_cast<unsigned long long>(limit), next_, KindName(e.kind), e.op, e.step,
            static_cast<unsigned long long>(e.countedBefore),
            static_cast<unsigned long long>(e.countedAtMost),
            leftOut > leftOutBefore ? ", after a record larger than the format holds, which it "
                                      "should have left out and gone on"
                                    : "");
  }

  bool ended = false;
  uint16_t reason = 0;
  int leftOut = 0;  // records left out before the capture's end
  // The least the capture counted against its limit for what it wrote:
  // the limit counts records as they are buffered, draw runs as whole
  // slots (before they are made compact), and the file header.
  uint64_t buffered = kFileHeaderSize;

 private:
  void PassLeftOut() {
    for (; next_ < records_.size() && records_[next_].leftOut; ++next_) ++leftOut;
  }

  const std::vector<Expected>& records_;
  size_t next_ = 0;
  uint64_t lastTime_ = 0;
};

void CheckCapture(const std::string& path, const std::vector<std::string>& log) {
  FILE* file = fopen(path.c_str(), "rb");
  REQUIRE(file, "cannot open the capture %s", path.c_str());
  fseek(file, 0, SEEK_END);
  const uint64_t fileSize = static_cast<uint64_t>(ftell(file));
  CaptureReader reader;
  std::string error;
  REQUIRE(reader.Open(file, &error), "the capture %s", error.c_str());
  REQUIRE(reader.WordSize() == sizeof(OrvoWord), "the capture gives a word size of %u",
          reader.WordSize());
  CaptureCheck check(expected->records);
  CaptureRecord record;
  CaptureReader::Result result;
  while ((result = reader.Next(&record, &error)) == CaptureReader::kRecord) check.Record(record);
  fclose(file);
  REQUIRE(result == CaptureReader::kEndOfFile, "the capture %s", error.c_str());
  REQUIRE(check.ended, "the capture has no end record");
  REQUIRE(fileSize <= expected->limit, "the capture of %llu bytes is larger than its limit of %llu",
          static_cast<unsigned long long>(fileSize),
          static_cast<unsigned long long>(expected->limit));
  REQUIRE(check.buffered <= expected->limit,
          "the capture counted at least %llu bytes as it buffered them, past its limit of %llu",
          static_cast<unsigned long long>(check.buffered),
          static_cast<unsigned long long>(expected->limit));

  // The log: the line of the size limit once when stopped there, the one
  // of a record left out once when any was; no other line of the
  // capture's but the one naming its file, and the one of a bookmark key
  // it cannot read (a run without an X display).
  int limitLines = 0;
  int leftOutLines = 0;
  for (const std::string& line : log) {
    if (line.rfind("ORVO capture: ", 0) != 0) continue;
    if (line.find("reached its size limit") != std::string::npos) {
      ++limitLines;
    } else if (line.find("more than a capture file holds; it is left out") != std::string::npos) {
      ++leftOutLines;
    } else if (line.find("; no bookmarks can be made") != std::string::npos) {
      continue;
    } else if (line.rfind("ORVO capture: recording to ", 0) == 0) {
      REQUIRE(line.find(path) != std::string::npos, "the capture says \"%s\" but wrote %s",
              line.c_str(), path.c_str());
    } else {
      Fail("the capture said \"%s\"", line.c_str());
    }
  }
  const int stopped = check.reason == kEndedAtSizeLimit;
  REQUIRE(limitLines == stopped, "the log has %d lines of the size limit, the capture %s there",
          limitLines, stopped ? "stopped" : "did not stop");
  REQUIRE(leftOutLines == (check.leftOut > 0),
          "the log has %d lines of records left out, the capture left out %d", leftOutLines,
          check.leftOut);
}

// ---- Folders ----

// A fresh folder for every input, where the capture names its file as it
// will: the file is whatever the folder holds afterwards. The folder is
// named after this process, so that one left by a crash (or kept by a
// failed check, for a look at its capture) is removed by the next run
// once that process is gone.
const std::string& FolderRoot() {
  static const std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                  : getenv("TMPDIR")            ? getenv("TMPDIR")
                                                                : "/tmp";
  return root;
}
constexpr char kFolderPrefix[] = "orvo_capture_writer_fuzzer.";

std::string MakeFolder() {
  std::string folder = FolderRoot() + "/" + kFolderPrefix + std::to_string(getpid()) + ".XXXXXX";
  REQUIRE(mkdtemp(folder.data()), "cannot make a folder in %s", FolderRoot().c_str());
  return folder;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = opendir(folder.c_str());
  REQUIRE(dir, "cannot list %s", folder.c_str());
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) {
      files.push_back(folder + "/" + entry->d_name);
    }
  }
  closedir(dir);
  return files;
}

void RemoveFolder(const std::string& folder) {
  for (const std::string& file : FilesIn(folder)) unlink(file.c_str());
  rmdir(folder.c_str());
}

void RemoveFoldersOfEndedRuns() {
  DIR* dir = opendir(FolderRoot().c_str());
  if (!dir) return;
  std::vector<std::string> ended;
  while (dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0) continue;
    const long pid = strtol(entry->d_name + sizeof kFolderPrefix - 1, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      ended.push_back(FolderRoot() + "/" + entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& folder : ended) RemoveFolder(folder);
}

// The renderer file's pointer set to MakeRenderer, and the capture told to
// load that file.
void PrepareRendererFile() {
  void* file = dlopen(ORVO_WRITER_FUZZER_RENDERER, RTLD_NOW | RTLD_LOCAL);
  REQUIRE(file, "cannot load %s: %s", ORVO_WRITER_FUZZER_RENDERER, dlerror());
  auto* maker = static_cast<ORVO* (**)(ORVO*)>(dlsym(file, "CaptureWriterFuzzerRenderer"));
  REQUIRE(maker, "%s has no CaptureWriterFuzzerRenderer", ORVO_WRITER_FUZZER_RENDERER);
  *maker = MakeRenderer;
  setenv("ORVO_CAPTURE_RENDERER", ORVO_WRITER_FUZZER_RENDERER, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (PrepareRendererFile(), RemoveFoldersOfEndedRuns(), true);
  (void)prepared;
  Input in(data, size);
  input = &in;

  // A small limit now and then, read by the capture as it starts.
  static constexpr uint32_t kLimitsMiB[] = {1, 2, 3, 4, 5, 6, 8, 9};
  uint64_t limit = kDefaultLimit;
  if (in.Byte() % 4 == 0) {
    const uint32_t mebibytes = in.Pick(kLimitsMiB);
    setenv("ORVO_CAPTURE_LIMIT_MB", std::to_string(mebibytes).c_str(), 1);
    limit = uint64_t{mebibytes} << 20;
  } else {
    unsetenv("ORVO_CAPTURE_LIMIT_MB");
  }
  const std::string folder = MakeFolder();
  inputFolder = folder.c_str();
  setenv("ORVO_CAPTURE_FILE", (folder + "/capture.orvocap").c_str(), 1);

  Expectations expectations(limit);
  expected = &expectations;
  GameEngine engine;
  gameEngine = &engine;
  FuzzRenderer fuzzRenderer;
  renderer = &fuzzRenderer;

  ORVO* capture = Plugin_Initialize(&engine);
  REQUIRE(capture, "the capture gave no object");
  REQUIRE(fuzzRenderer.initialized == 1, "the capture did not start its renderer");
  {
    Game game(capture);
    for (int step = 0; step < kMaxSteps && !in.Done(); ++step) {
      expectations.step = static_cast<uint32_t>(step);
      game.Step();
    }
    expectations.step = kMaxSteps;
    game.ReleaseAll();
  }

  const std::vector<std::string> files = FilesIn(folder);
  REQUIRE(files.size() == 1, "the capture left %zu files in its folder", files.size());
  CheckCapture(files[0], engine.lines);
  RemoveFolder(folder);
  inputFolder = nullptr;
  input = nullptr;
  expected = nullptr;
  return 0;
}
