// A host engine built the way most Windows engines are: for the Microsoft
// C++ ABI (clang --target=i686-pc-windows-msvc, linked by lld-link), from
// the packaged header alone, with no Windows SDK and no C++ runtime. It
// loads the plug-in file named on its command line and drives it through
// raw calls (slot_call.h), once with the stack at each of 0, 4, 8 and 12
// bytes off a 16-byte boundary, each time with a fresh window and object.
//
// Checks, at each offset:
//   - calls: every call into the file (the export and each of the 109
//     slots) hands back EBX, ESI, EDI, EBP, the stack pointer, the x87
//     control word and MXCSR as they were, and the direction flag clear;
//   - lifetime: Plugin_Initialize makes the object, gives it again to a
//     second caller, and Core_Release never reaches the engine's operation 0;
//   - forwarding: each of the 84 forwarded operations reaches the engine
//     once, at its own number, with the caller's argument bits (floats with
//     NaN payloads, a signalling NaN, -0.0, a denormal; a bool as its low
//     byte, whatever the bytes above it), and its result comes back whole;
//   - Core_Log: a format with an int, a double, a 64-bit integer, a string
//     and an unsigned value reaches the engine as the text it formats to;
//   - set-up: Core_Setup on a real window, with the four lines logged;
//   - surfaces and canvases: a surface from the engine's asset, its sizes,
//     a surface and a canvas made and freed, and the operations that answer
//     nothing (94, 95, 104, 105 and the renderer's own 108);
//   - frame: a frame with a line, a triangle, a quad, a Batch_Open run and
//     the asset's surface on a quad, read back from the window with GDI;
//   - release: the last Core_Release ends the object, and the next
//     Plugin_Initialize makes one that forwards to its own engine.
//
// Usage: orvo_msvc_host PLUGIN_FILE. Prints one line per check and a closing
// line "N passed, N failed"; exits with 0 only when every check passed.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <orvo/orvo.h>

#include "slot_call.h"
#include "win32.h"

// What the Microsoft toolchain's runtime would provide: the marker of a
// program that uses floating point, and the target of a pure virtual call.
extern "C" int _fltused = 0;
extern "C" int __cdecl _purecall() {
  printf("pure virtual call\n");
  ExitProcess(4);
  return 0;
}

namespace {

constexpr uint32_t kStackOffsets[] = {0, 4, 8, 12};

constexpr int kWindowSide = 128;
// A frame shows once the driver has drawn it: the poll ends as soon as the
// pixels are there, and the bound only decides how long a broken file takes
// to fail. A busy machine has shown a first frame 2.7 s late.
constexpr DWORD kFrameShowsWithinMs = 30000;

// Bools whose bytes above the lowest are not zero: a bool is its low byte.
constexpr uint32_t kTrueWithJunk = 0x5A5A5A01u;
constexpr uint32_t kFalseWithJunk = 0xA5A5A500u;

// Float arguments a careless copy changes: a signalling NaN with a payload
// (an x87 load quietens it), a quiet one, -0.0, the smallest denormal, a
// larger denormal, an infinity and a negative NaN.
constexpr uint32_t kFloatPatterns[] = {0x7F812345u, 0x7FC54321u, 0x80000000u, 0x00000001u,
                                       0x807FFFFFu, 0xFF800000u, 0xFFC0BEEFu};
constexpr int kFloatPatternCount = sizeof kFloatPatterns / sizeof kFloatPatterns[0];

constexpr int kAnsweredByRenderer[] = {0,  1,  83, 84, 85, 86, 87,  88,  89,  90,  91,  92,
                                       94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105};
constexpr int kRendererOwnSlot = ORVO_OPERATION_COUNT;

// Each operation's slot by its name, from the packaged list.
enum Slot : int {
#define SLOT_OF(number, result, name, params, args) k##name = number,
#define SLOT_OF_LOG(number, result, name) k##name = number,
  ORVO_OPERATIONS(SLOT_OF, SLOT_OF_LOG, SLOT_OF, SLOT_OF)
#undef SLOT_OF
#undef SLOT_OF_LOG
};

bool AnsweredByRenderer(int op) {
  for (int answered : kAnsweredByRenderer) {
    if (answered == op) return true;
  }
  return false;
}

template <typename T>
uint32_t Word(T value) {
  static_assert(sizeof(T) == 4, "a word of the stack");
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---------------------------------------------------------------------------
// The report.

const char* subject = "";
uint32_t currentOffset;
// What is being called, for the line written when the file crashes.
const char* currentCall = "loading";
int passedChecks;
int failedChecks;

void Print(const char* format, ...) {
  char text[600];
  va_list arguments;
  va_start(arguments, format);
  _vsnprintf(text, sizeof text - 1, format, arguments);
  va_end(arguments);
  text[sizeof text - 1] = '\0';
  printf("%s\n", text);
  fflush(nullptr);  // the lines before a crash must not be lost with it
}

// The failures of one check at one offset: how many, and the first few
// in detail.
struct Failures {
  static constexpr int kShown = 3;
  int count;
  char shown[400];

  void Add(const char* format, ...) {
    if (count++ >= kShown) return;
    size_t used = strlen(shown);
    if (used > 0 && used + 2 < sizeof shown) {
      memcpy(shown + used, "; ", 3);
      used += 2;
    }
    va_list arguments;
    va_start(arguments, format);
    _vsnprintf(shown + used, sizeof shown - 1 - used, format, arguments);
    va_end(arguments);
    shown[sizeof shown - 1] = '\0';
  }
};

void Report(const char* check, const Failures& failures) {
  if (failures.count == 0) {
    ++passedChecks;
    Print("PASS %s [stack +%u]: %s", subject, currentOffset, check);
  } else {
    ++failedChecks;
    Print("FAIL %s [stack +%u]: %s: %d failures: %s%s", subject, currentOffset, check,
          failures.count, failures.shown, failures.count > Failures::kShown ? "; ..." : "");
  }
}

long __stdcall ReportCrash(EXCEPTION_POINTERS* exception) {
  Print("FAIL %s [stack +%u]: %s crashed: exception 0x%08x at %p", subject, currentOffset,
        currentCall, exception->ExceptionRecord->ExceptionCode,
        exception->ExceptionRecord->ExceptionAddress);
  ExitProcess(3);
  return 0;
}

// ---------------------------------------------------------------------------
// The operations' shapes, from the packaged list.

enum class Kind : uint8_t { kWord, kFloat, kBool };
template <typename T>
struct KindOf {
  static constexpr Kind value = Kind::kWord;
};
template <>
struct KindOf<float> {
  static constexpr Kind value = Kind::kFloat;
};
template <>
struct KindOf<bool> {
  static constexpr Kind value = Kind::kBool;
};

constexpr int kMostArguments = 8;

struct Shape {
  const char* name;
  int count;
  Kind kinds[kMostArguments];
};

template <typename R, typename... A>
Shape ShapeOf(const char* name, R (ORVO::*)(A...)) {
  static_assert(sizeof...(A) <= kMostArguments, "room for every argument");
  return Shape{name, int(sizeof...(A)), {KindOf<A>::value...}};
}

Shape shapes[ORVO_OPERATION_COUNT];

void DescribeOperations() {
#define DESCRIBE(number, result, name, params, args) shapes[number] = ShapeOf(#name, &ORVO::name);
#define DESCRIBE_LOG(number, result, name) shapes[number] = Shape{#name, 0, {}};
  ORVO_OPERATIONS(DESCRIBE, DESCRIBE_LOG, DESCRIBE, DESCRIBE)
#undef DESCRIBE
#undef DESCRIBE_LOG
}

// ---------------------------------------------------------------------------
// The engine: records what reaches each of its operations and answers with
// a result of its own per operation.

struct EngineCall {
  int op;
  int count;
  uint32_t bits[kMostArguments];
};
constexpr int kMostEngineCalls = 16;

uint32_t EngineResult(int op) { return 0xC0000000u | (uint32_t(op) << 16) | 0xA55Au; }

// A one-byte argument is recorded as its byte: a bool is nothing more.
template <typename T>
uint32_t ArgumentBits(const T& value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4, "one byte or one word");
  if constexpr (sizeof(T) == 1) {
    uint8_t byte;
    memcpy(&byte, &value, 1);
    return byte;
  } else {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
  }
}

class RecordingEngine : public ORVO {
 public:
#define RECORD(number, result, name, params, args) \
  result name params override {                    \
    Begin(number);                                 \
    Note args;                                     \
    return Answer<result>(number);                 \
  }
#define RECORD_NO_LOG(number, result, name)
  ORVO_OPERATIONS(RECORD, RECORD_NO_LOG, RECORD, RECORD)
#undef RECORD
#undef RECORD_NO_LOG

  OrvoWord Core_Log(const char* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    _vsnprintf(logText, sizeof logText - 1, format, arguments);
    va_end(arguments);
    logText[sizeof logText - 1] = '\0';
    ++logLines;
    Begin(kCore_Log);
    Note(format);
    return Answer<OrvoWord>(kCore_Log);
  }

  void Clear() {
    callCount = 0;
    logLines = 0;
    logText[0] = '\0';
  }

  int callCount = 0;
  EngineCall calls[kMostEngineCalls];
  int logLines = 0;
  char logText[256] = {};

 private:
  void Begin(int op) {
    EngineCall& call = calls[callCount < kMostEngineCalls ? callCount : kMostEngineCalls - 1];
    call.op = op;
    call.count = 0;
    if (callCount < kMostEngineCalls) ++callCount;
  }
  template <typename... A>
  void Note(const A&... arguments) {
    EngineCall& call = calls[callCount - 1];
    ((call.bits[call.count++] = ArgumentBits(arguments)), ...);
  }
  template <typename R>
  R Answer(int op) {
    if constexpr (__is_same(R, void)) {
      return;
    } else if constexpr (sizeof(R) == 4) {
      uint32_t bits = EngineResult(op);
      R result;
      memcpy(&result, &bits, sizeof result);
      return result;
    } else {
      return R();
    }
  }
};

const char kAssetName[] = "magenta.tga";

// A 4 x 2 uncompressed 32-bit TGA, rows top first, every pixel opaque
// magenta.
struct TgaAsset {
  uint8_t bytes[18 + 4 * 2 * 4];

  void Make() {
    memset(bytes, 0, sizeof bytes);
    bytes[2] = 2;      // uncompressed true colour
    bytes[12] = 4;     // width
    bytes[14] = 2;     // height
    bytes[16] = 32;    // bits per pixel
    bytes[17] = 0x28;  // 8 alpha bits, top-left origin
    for (int pixel = 0; pixel < 8; ++pixel) {
      uint8_t* bgra = bytes + 18 + 4 * pixel;
      bgra[0] = 255;
      bgra[1] = 0;
      bgra[2] = 255;
      bgra[3] = 255;
    }
  }
};

// The recording engine answering the services the renderer calls: its
// window and size, and the asset. Any other argument goes to the recording.
class ServingEngine final : public RecordingEngine {
 public:
  OrvoWord State_GetHandle(StateOp15 id) override {
    if (id == STATE_WINDOW) return Word(window);
    return RecordingEngine::State_GetHandle(id);
  }
  int32_t State_GetValue(StateOp16 id) override {
    if (id == STATE_WIDTH || id == STATE_HEIGHT) return kWindowSide;
    return RecordingEngine::State_GetValue(id);
  }
  void* Asset_Load(const char* name, uint32_t* size) override {
    if (strcmp(name, kAssetName) != 0) return RecordingEngine::Asset_Load(name, size);
    ++assetsLoaded;
    *size = sizeof asset.bytes;
    return asset.bytes;
  }
  OrvoWord Asset_Free(void* data) override {
    if (data != asset.bytes) return RecordingEngine::Asset_Free(data);
    ++assetsFreed;
    return 0;
  }

  HWND window = nullptr;
  TgaAsset asset;
  int assetsLoaded = 0;
  int assetsFreed = 0;
};

// ---------------------------------------------------------------------------
// Calls into the file.

Failures callFailures;

void CheckWhatCameBack(const SlotCall& call, const char* what) {
  if (call.ebx != kEbxDuringCall || call.esi != kEsiDuringCall || call.edi != kEdiDuringCall ||
      call.ebp != kEbpDuringCall) {
    callFailures.Add("%s: EBX %08x ESI %08x EDI %08x EBP %08x", what, call.ebx, call.esi, call.edi,
                     call.ebp);
  }
  if (call.espAfter != call.espExpected) {
    callFailures.Add("%s: ESP came back %d bytes off", what, int(call.espAfter - call.espExpected));
  }
  if (call.fpuControlAfter != call.fpuControlBefore) {
    callFailures.Add("%s: x87 control word %04x, was %04x", what, call.fpuControlAfter,
                     call.fpuControlBefore);
  }
  // The control bits and the exception masks; the sticky flags below them
  // record what the arithmetic met and are the callee's to set.
  constexpr uint32_t kMxcsrControl = 0xFFC0u;
  if ((call.mxcsrAfter & kMxcsrControl) != (call.mxcsrBefore & kMxcsrControl)) {
    callFailures.Add("%s: MXCSR %08x, was %08x", what, call.mxcsrAfter, call.mxcsrBefore);
  }
  if (call.eflags & kDirectionFlag) callFailures.Add("%s: direction flag set", what);
  if (call.espAtCall % 16 != currentOffset) {
    callFailures.Add("%s: called with ESP %08x, not %u off 16", what, call.espAtCall,
                     currentOffset);
  }
}

uint32_t Call(uint32_t code, uint32_t object, bool calleePops, const uint32_t* words, int count,
              const char* what) {
  SlotCall call = {};
  call.code = code;
  call.object = object;
  call.calleePops = calleePops ? 1 : 0;
  call.stackOffset = currentOffset;
  call.wordCount = uint32_t(count);
  memcpy(call.words, words, sizeof(uint32_t) * uint32_t(count));
  currentCall = what;
  MakeSlotCall(&call);
  currentCall = "the host";
  CheckWhatCameBack(call, what);
  return call.eax;
}

class Renderer {
 public:
  Renderer(uint32_t object) : object_(object) {}

  uint32_t Object() const { return object_; }

  uint32_t SlotCode(int slot) const {
    const uint32_t* table = *reinterpret_cast<const uint32_t* const*>(object_);
    return table[slot];
  }

  uint32_t Words(int slot, const uint32_t* words, int count) const {
    return Call(SlotCode(slot), object_, true, words, count,
                slot < ORVO_OPERATION_COUNT ? shapes[slot].name : "slot 108");
  }

  template <typename... W>
  uint32_t Op(int slot, W... words) const {
    const uint32_t list[] = {Word(words)..., 0};
    return Words(slot, list, int(sizeof...(W)));
  }

  // cdecl, the object first: the caller pops.
  template <typename... W>
  uint32_t Log(W... words) const {
    const uint32_t list[] = {object_, Word(words)...};
    return Call(SlotCode(kCore_Log), object_, false, list, int(1 + sizeof...(W)), "Core_Log");
  }

 private:
  uint32_t object_;
};

uint32_t Initialize(uint32_t export_, ORVO* host) {
  const uint32_t words[] = {Word(host)};
  return Call(export_, 0, false, words, 1, "Plugin_Initialize");
}

// ---------------------------------------------------------------------------
// The window.

HWND OpenWindow() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "OrvoMsvcHost";
  RegisterClassA(&windowClass);  // fails harmlessly once it is registered
  return CreateWindowExA(0, "OrvoMsvcHost", "ORVO Microsoft-ABI host", WS_POPUP | WS_VISIBLE, 0, 0,
                         kWindowSide, kWindowSide, nullptr, nullptr, windowClass.hInstance,
                         nullptr);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The window's pixel, copied with GDI, as 0xRRGGBB.
uint32_t WindowPixel(HWND window, int x, int y) {
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ pixel = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ previous = SelectObject(memory, pixel);
  BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY);
  COLORREF seen = GetPixel(memory, 0, 0);
  SelectObject(memory, previous);
  DeleteObject(pixel);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  if (seen == CLR_INVALID) return seen;
  return (seen & 0xFF) << 16 | (seen & 0xFF00) | (seen >> 16 & 0xFF);  // COLORREF is 0xBBGGRR
}

bool Near(uint32_t seen, uint32_t wanted) {
  if (seen == CLR_INVALID) return false;
  for (int shift = 0; shift < 24; shift += 8) {
    int difference = int(seen >> shift & 0xFF) - int(wanted >> shift & 0xFF);
    if (difference > 24 || difference < -24) return false;  // a 16-bit screen rounds
  }
  return true;
}

// ---------------------------------------------------------------------------
// The checks at one offset.

void CheckLifetime(uint32_t export_, uint32_t object, ServingEngine& engine) {
  Failures failures = {};
  if (object == 0) failures.Add("Plugin_Initialize gave null");
  ServingEngine other;
  uint32_t again = Initialize(export_, &other);
  if (again != object)
    failures.Add("a second Plugin_Initialize gave %08x, not %08x", again, object);
  engine.Clear();
  Renderer(object).Op(kCore_Release);  // back to one holder
  for (int call = 0; call < engine.callCount; ++call) {
    if (engine.calls[call].op == 0) failures.Add("Core_Release reached the engine's operation 0");
  }
  if (other.callCount != 0) failures.Add("the second caller's engine was called");
  Report("lifetime: Plugin_Initialize makes the object, gives it again, Core_Release keeps it",
         failures);
}

void CheckSetUp(const Renderer& renderer, ServingEngine& engine) {
  Failures failures = {};
  engine.Clear();
  if ((renderer.Op(kCore_Setup) & 0xFF) != 1) failures.Add("Core_Setup gave false");
  if (engine.logLines != 4) failures.Add("%d lines logged, not 4", engine.logLines);
  if ((renderer.Op(kCore_Setup) & 0xFF) != 1) failures.Add("a second Core_Setup gave false");
  Report("set-up: Core_Setup on the window, four lines logged", failures);
}

// Words that differ from each other and from the state identifiers the
// renderer asks for, the float patterns in turn, and bools with junk.
struct ForwardedArguments {
  uint32_t words[kMostArguments];
  uint32_t expected[kMostArguments];
};

char forwardedName[] = "not an asset";
uint32_t forwardedScratch[16];

ForwardedArguments ArgumentsFor(int op, int* floatsMade, int* boolsMade) {
  ForwardedArguments arguments = {};
  const Shape& shape = shapes[op];
  for (int index = 0; index < shape.count; ++index) {
    uint32_t word = 0xA5A50000u + uint32_t(op) * 16 + uint32_t(index);
    uint32_t expected = word;
    if (op == kAsset_Load && index == 0) word = expected = Word(forwardedName);
    if ((op == kAsset_Load && index == 1) || op == kAsset_Free)
      word = expected = Word(forwardedScratch);
    if (shape.kinds[index] == Kind::kFloat) {
      word = expected = kFloatPatterns[(*floatsMade)++ % kFloatPatternCount];
    } else if (shape.kinds[index] == Kind::kBool) {
      word = (*boolsMade)++ % 2 == 0 ? kTrueWithJunk : kFalseWithJunk;
      expected = word & 0xFF;
    }
    arguments.words[index] = word;
    arguments.expected[index] = expected;
  }
  return arguments;
}

void CheckForwarding(const Renderer& renderer, ServingEngine& engine) {
  Failures failures = {};
  int floatsMade = int(currentOffset);  // each offset starts the patterns elsewhere
  int boolsMade = 0;
  for (int op = 0; op < ORVO_OPERATION_COUNT; ++op) {
    if (op == kCore_Log || AnsweredByRenderer(op)) continue;
    const ForwardedArguments arguments = ArgumentsFor(op, &floatsMade, &boolsMade);
    const Shape& shape = shapes[op];
    engine.Clear();
    uint32_t result = renderer.Words(op, arguments.words, shape.count);
    if (engine.callCount != 1 || engine.calls[0].op != op) {
      failures.Add("%s reached the engine %d times, first at operation %d", shape.name,
                   engine.callCount, engine.callCount ? engine.calls[0].op : -1);
      continue;
    }
    const EngineCall& reached = engine.calls[0];
    for (int index = 0; index < shape.count; ++index) {
      if (reached.count != shape.count || reached.bits[index] != arguments.expected[index]) {
        failures.Add("%s argument %d reached the engine as %08x, not %08x", shape.name, index,
                     reached.bits[index], arguments.expected[index]);
      }
    }
    if (result != EngineResult(op)) {
      failures.Add("%s gave %08x, the engine %08x", shape.name, result, EngineResult(op));
    }
  }
  if (floatsMade < kFloatPatternCount || boolsMade < 2) {
    failures.Add("only %d floats and %d bools passed", floatsMade, boolsMade);
  }
  Report("forwarding: 84 operations reach the engine once with the argument bits, results whole",
         failures);
}

void CheckLog(const Renderer& renderer, ServingEngine& engine) {
  Failures failures = {};
  const double value = 0.1;
  const int64_t large = -9007199254740993LL;  // not a double: a value that went through one shows
  uint32_t valueWords[2];
  uint32_t largeWords[2];
  memcpy(valueWords, &value, sizeof valueWords);
  memcpy(largeWords, &large, sizeof largeWords);
  static const char kFormat[] = "%d|%.17g|%lld|%s|%u";
  static const char kExpected[] = "-7|0.10000000000000001|-9007199254740993|text|4294967295";
  engine.Clear();
  uint32_t result = renderer.Log(kFormat, -7, valueWords[0], valueWords[1], largeWords[0],
                                 largeWords[1], "text", 0xFFFFFFFFu);
  if (engine.callCount != 1 || engine.calls[0].op != kCore_Log) {
    failures.Add("reached the engine %d times", engine.callCount);
  } else if (strcmp(engine.logText, kExpected) != 0) {
    failures.Add("the engine wrote \"%s\", not \"%s\"", engine.logText, kExpected);
  }
  if (result != EngineResult(kCore_Log)) {
    failures.Add("gave %08x, the engine %08x", result, EngineResult(kCore_Log));
  }
  Report("Core_Log: an int, a double, a 64-bit integer, a string, an unsigned value", failures);
}

// Gives the asset's surface for the frame.
uint32_t CheckSurfacesAndCanvases(const Renderer& renderer, ServingEngine& engine) {
  Failures failures = {};
  uint32_t surface = renderer.Op(kSurface_Load, kAssetName, 0u, kTrueWithJunk);
  if (surface == 0) failures.Add("Surface_Load of the engine's asset gave 0");
  if (engine.assetsLoaded != 1 || engine.assetsFreed != 1) {
    failures.Add("the asset was loaded %d times and freed %d times", engine.assetsLoaded,
                 engine.assetsFreed);
  }
  if (int32_t(renderer.Op(kSurface_GetWidth, surface, kTrueWithJunk)) != 4 ||
      int32_t(renderer.Op(kSurface_GetHeight, surface, kTrueWithJunk)) != 2) {
    failures.Add("the image's size is not 4 x 2");
  }
  uint32_t made = renderer.Op(kSurface_Create, 5, 3);
  if (made == 0) failures.Add("Surface_Create gave 0");
  // False with junk above it picks the texture's size, 8 x 4; read as a
  // word it would be true, and the image size of a made surface is 0.
  if (int32_t(renderer.Op(kSurface_GetWidth, made, kFalseWithJunk)) != 8 ||
      int32_t(renderer.Op(kSurface_GetHeight, made, kFalseWithJunk)) != 4) {
    failures.Add("Surface_Create(5, 3) does not hold 8 x 4");
  }
  renderer.Op(kSurface_Free, made);
  if (renderer.Op(kSurface_Map, surface, kTrueWithJunk, 0, 0, 1, 1) != 0)
    failures.Add("Surface_Map gave non-null");
  renderer.Op(kSurface_Unmap, surface);
  renderer.Op(kOp_94, 0x1234u);
  renderer.Op(kOp_95, 0x1234u);
  if (renderer.Op(kRendererOwnSlot, 0x1234u) != 0) failures.Add("slot 108 gave non-zero");
  uint32_t canvas = renderer.Op(kCanvas_Create, 16, 16, kFalseWithJunk);
  if (canvas == 0) failures.Add("Canvas_Create gave 0");
  if (renderer.Op(kCanvas_GetSurface, canvas) == 0) failures.Add("Canvas_GetSurface gave 0");
  renderer.Op(kCanvas_Free, canvas);
  Report("surfaces and canvases: the engine's asset, sizes, made and freed, null answers",
         failures);
  return surface;
}

Vertex MakeVertex(float x, float y, uint32_t colour, float u = 0, float v = 0) {
  Vertex vertex = {};
  vertex.x = x;
  vertex.y = y;
  vertex.colour = colour;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

void SetRectangle(Vertex* vertices, float left, float top, float right, float bottom,
                  uint32_t colour) {
  vertices[0] = MakeVertex(left, top, colour, 0, 0);
  vertices[1] = MakeVertex(right, top, colour, 1, 0);
  vertices[2] = MakeVertex(right, bottom, colour, 1, 1);
  vertices[3] = MakeVertex(left, bottom, colour, 0, 1);
}

struct PixelCase {
  const char* what;
  int x;
  int y;
  uint32_t colour;  // 0xRRGGBB
};

constexpr PixelCase kFramePixels[] = {
    {"the line", 64, 10, 0xFF0000},
    {"the triangle", 20, 40, 0x00FF00},
    {"the quad", 95, 55, 0x0000FF},
    {"the Batch_Open run", 30, 105, 0xFFFF00},
    {"the asset's surface", 95, 105, 0xFF00FF},
    {"the cleared screen", 64, 86, 0x000000},
};

void DrawFrame(const Renderer& renderer, uint32_t surface, Failures& failures) {
  if ((renderer.Op(kFrame_Begin, 0u) & 0xFF) != 1) failures.Add("Frame_Begin gave false");
  renderer.Op(kView_SetClip, 0, 0, 0, 0);
  renderer.Op(kView_SetTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  renderer.Op(kFrame_Clear, 0x000000u);
  renderer.Op(kDraw_Line, 0.0f, 10.5f, 128.0f, 10.5f, 0xFFFF0000u, 0.0f);
  Triangle triangle = {};
  triangle.vertices[0] = MakeVertex(10, 30, 0xFF00FF00u);
  triangle.vertices[1] = MakeVertex(60, 30, 0xFF00FF00u);
  triangle.vertices[2] = MakeVertex(10, 80, 0xFF00FF00u);
  triangle.blend = MIX_ALPHA;
  renderer.Op(kDraw_Triangle, &triangle);
  Quad quad = {};
  SetRectangle(quad.vertices, 70, 30, 120, 80, 0xFF0000FFu);
  quad.blend = MIX_ALPHA;
  renderer.Op(kDraw_Quad, &quad);
  int32_t capacity = 0;
  Vertex* run =
      reinterpret_cast<Vertex*>(renderer.Op(kBatch_Open, PRIM_QUADS, 0u, MIX_ALPHA, &capacity));
  if (!run || capacity != 1000) {
    failures.Add("Batch_Open gave %p with capacity %d", run, capacity);
  } else {
    SetRectangle(run, 10, 90, 50, 120, 0xFFFFFF00u);
    renderer.Op(kBatch_Close, 1);
  }
  Quad textured = {};
  SetRectangle(textured.vertices, 70, 90, 120, 120, 0xFFFFFFFFu);
  textured.surface = surface;
  textured.blend = MIX_ALPHA;
  renderer.Op(kDraw_Quad, &textured);
  renderer.Op(kFrame_End);
}

void CheckFrame(const Renderer& renderer, HWND window, uint32_t surface) {
  Failures failures = {};
  const DWORD start = GetTickCount();
  const PixelCase* wrong = nullptr;
  uint32_t seen = 0;
  do {
    DrawFrame(renderer, surface, failures);
    PumpMessages();
    wrong = nullptr;
    for (const PixelCase& pixel : kFramePixels) {
      seen = WindowPixel(window, pixel.x, pixel.y);
      if (!Near(seen, pixel.colour)) {
        wrong = &pixel;
        break;
      }
    }
    if (wrong) Sleep(50);
  } while (wrong && failures.count == 0 && GetTickCount() - start < kFrameShowsWithinMs);
  if (wrong) {
    failures.Add("%s at (%d, %d) shows %06x, not %06x", wrong->what, wrong->x, wrong->y, seen,
                 wrong->colour);
  }
  Report("frame: a line, a triangle, a quad, a Batch_Open run, the asset's surface, read with GDI",
         failures);
}

// The last holder's Core_Release ends the object without reaching the
// engine: the next Plugin_Initialize makes a new one, bound to its caller's
// engine.
void CheckRelease(uint32_t export_, const Renderer& renderer, ServingEngine& engine) {
  Failures failures = {};
  engine.Clear();
  renderer.Op(kCore_Release);
  if (engine.callCount != 0) failures.Add("the last Core_Release reached the engine");
  ServingEngine next;
  const Renderer fresh(Initialize(export_, &next));
  // The capture plug-in, checked in the renderer's place, logs the file a
  // new capture records to as it starts: a line no renderer writes.
  static const char kCaptureStart[] = "ORVO capture: recording to ";
  const int atStart = next.callCount == 1 && next.calls[0].op == kCore_Log &&
                              memcmp(next.logText, kCaptureStart, sizeof kCaptureStart - 1) == 0
                          ? 1
                          : 0;
  if (fresh.Object() == 0) {
    failures.Add("Plugin_Initialize after the last release gave null");
  } else {
    fresh.Op(kOp_02);
    if (engine.callCount != 0 || next.callCount != atStart + 1) {
      failures.Add("a new object's Op_02 reached the old engine %d times, the new one %d times",
                   engine.callCount, next.callCount - atStart);
    }
    fresh.Op(kCore_Release);
  }
  Report("release: the last Core_Release ends the object, the next one forwards to its engine",
         failures);
}

void CheckAtOffset(uint32_t export_, uint32_t offset) {
  currentOffset = offset;
  callFailures = Failures{};
  ServingEngine engine;
  engine.asset.Make();
  engine.window = OpenWindow();
  PumpMessages();
  if (!engine.window) {
    Failures failures = {};
    failures.Add("CreateWindowExA failed");
    Report("a window", failures);
    return;
  }
  const Renderer renderer(Initialize(export_, &engine));
  CheckLifetime(export_, renderer.Object(), engine);
  if (renderer.Object() != 0) {
    CheckForwarding(renderer, engine);
    CheckLog(renderer, engine);
    CheckSetUp(renderer, engine);
    const uint32_t surface = CheckSurfacesAndCanvases(renderer, engine);
    CheckFrame(renderer, engine.window, surface);
    renderer.Op(kSurface_Free, surface);
    CheckRelease(export_, renderer, engine);
  }
  Report("calls: EBX, ESI, EDI, EBP, ESP, x87 control, MXCSR and the direction flag kept",
         callFailures);
  DestroyWindow(engine.window);
}

// The first argument of the command line (after the program's name).
const char* FirstArgument(char* line) {
  auto skip = [&](char* at) {
    bool quoted = false;
    while (*at && (quoted || (*at != ' ' && *at != '\t'))) {
      if (*at == '"') quoted = !quoted;
      ++at;
    }
    return at;
  };
  char* at = skip(line);
  while (*at == ' ' || *at == '\t') ++at;
  char* start = at;
  if (*start == '"') ++start;
  char* end = skip(at);
  if (end > start && end[-1] == '"') --end;
  *end = '\0';
  return start;
}

const char* FileName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return name;
}

}  // namespace

extern "C" void __cdecl Start() {
  SetUnhandledExceptionFilter(ReportCrash);
  DescribeOperations();
  const char* path = FirstArgument(GetCommandLineA());
  if (!*path) {
    Print("usage: orvo_msvc_host PLUGIN_FILE");
    ExitProcess(2);
  }
  subject = FileName(path);
  HMODULE plugin = LoadLibraryA(path);
  const uint32_t export_ = plugin ? Word(GetProcAddress(plugin, "Plugin_Initialize")) : 0;
  if (export_ == 0) {
    Print("FAIL %s: loads and binds Plugin_Initialize", subject);
    ExitProcess(1);
  }
  for (uint32_t offset : kStackOffsets) CheckAtOffset(export_, offset);
  Print("%d passed, %d failed", passedChecks, failedChecks);
  // The renderer keeps its OpenGL contexts to the end: the result must not
  // depend on what a driver does with them at exit.
  ExitProcess(failedChecks == 0 && passedChecks > 0 ? 0 : 1);
}
