// The capture plug-in: the export, the one shared capture object, and each
// operation's way through it (capture_renderer.h).
//
// Like the renderer, it lets no exception out and has no static
// constructors: the object comes from malloc, and every failure is a line
// in the engine's log and a result.
#include <new>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <tuple>
#include <type_traits>

#include "capture_format/capture_format.h"
#include "capture_format/closable_run.h"
#include "capture_log.h"
#include "capture_machine.h"
#include "capture_platform.h"
#include "capture_renderer.h"
#include "capture_settings.h"

#if defined(_WIN32)
#include <windows.h>
#define CAPTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define CAPTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace capture_format;

namespace {

CaptureRenderer* capture;
int32_t refCount;
PluginInitialize realInitialize;
bool forkHandled;  // ForgetCaptureInChild called in a forked child

// ---- How each kind of value is written (capture_format.h) ----

template <typename T>
uint32_t EncodedSize(const T&) {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a value without an encoding");
  return sizeof(T);
}
uint32_t EncodedSize(const Triangle* triangle) { return 1 + (triangle ? sizeof(Triangle) : 0); }
uint32_t EncodedSize(const Quad* quad) { return 1 + (quad ? sizeof(Quad) : 0); }
uint32_t EncodedSize(int32_t* count) { return 1 + (count ? sizeof(int32_t) : 0); }
uint32_t EncodedSize(Vertex*) { return 1; }
uint32_t EncodedSize(void*) { return 1; }

template <typename T>
void Encode(uint8_t*& at, const T& value) {
  PutBytes(at, &value, sizeof(T));
}
template <typename Record>
void EncodeRecord(uint8_t*& at, const Record* record) {
  PutU8(at, record != nullptr);
  if (record) PutBytes(at, record, sizeof(Record));
}
void Encode(uint8_t*& at, const Triangle* triangle) { EncodeRecord(at, triangle); }
void Encode(uint8_t*& at, const Quad* quad) { EncodeRecord(at, quad); }
void Encode(uint8_t*& at, int32_t* count) { EncodeRecord(at, count); }
void Encode(uint8_t*& at, Vertex* vertices) { PutU8(at, vertices != nullptr); }
void Encode(uint8_t*& at, void* block) { PutU8(at, block != nullptr); }

// One operation record: the arguments in order, then the result (none for
// an operation without one).
template <typename... Args, typename... Result>
void WriteOperation(CaptureFile& file, int op, const std::tuple<Args&...>& args,
                    const Result&... result) {
  if (!file.Recording()) return;
  uint32_t size = std::apply([](const auto&... a) { return (0u + ... + EncodedSize(a)); }, args) +
                  (0u + ... + EncodedSize(result));
  uint8_t* at = file.BeginRecord(size, kOperationRecord, static_cast<uint16_t>(op));
  if (!at) return;
  std::apply([&at](const auto&... a) { (Encode(at, a), ...); }, args);
  (Encode(at, result), ...);
}

// What an operation, answered, does to the run a Batch_Close applies to
// (closable_run.h); Batch_Open, Batch_Close and the draws with a record
// follow it in their own ways below.
template <int N, typename... Args, typename... Result>
void FollowTheRun(ClosableRun& run, const std::tuple<Args&...>& args, const Result&... result) {
  if constexpr (N == 83) {
    run.FrameBegan(result...);
  } else if constexpr (N == 86) {
    run.Drew(PRIM_LINES, 0, MIX_ALPHA);
  } else if constexpr (N == 91 || N == 92) {
    run.Flushed();
  } else if constexpr (N == 97) {
    run.CanvasFreed(static_cast<uint64_t>(std::get<0>(args)));
  } else if constexpr (N == 98) {
    run.CanvasSurface(static_cast<uint64_t>(std::get<0>(args)), result...);
  } else if constexpr (N == 99 || N == kSurfaceLoad) {
    run.SurfaceMade(result...);
  } else if constexpr (N == 101) {
    run.SurfaceFreed(std::get<0>(args));
  }
}

// What an operation, answered, tells the keep-last mode (keep_last.h):
// what the game made and freed, and the blend modes the renderer applied.
template <int N, typename... Args, typename... Result>
void FollowForTheKeep(KeepLast& keep, const std::tuple<Args&...>& args, const Result&... result) {
  if constexpr (N == 1) {
    keep.SetUp(result...);
  } else if constexpr (N == 83) {
    keep.FrameBegan(result...);
  } else if constexpr (N == 86) {
    keep.Drew(MIX_ALPHA);
  } else if constexpr (N == 96) {
    keep.CanvasCreated(std::get<0>(args), std::get<1>(args), std::get<2>(args), result...);
  } else if constexpr (N == 97) {
    keep.CanvasFreed(std::get<0>(args));
  } else if constexpr (N == 98) {
    keep.CanvasSurface(std::get<0>(args), result...);
  } else if constexpr (N == 99) {
    keep.SurfaceCreated(std::get<0>(args), std::get<1>(args), result...);
  } else if constexpr (N == 101) {
    keep.SurfaceFreed(std::get<0>(args));
  }
}

// ---- Each operation's way through the capture ----

// What every operation does: it calls the real renderer, and if the
// renderer answers it, writes it down with its result.
template <int N>
struct Through {
  template <typename Call, typename... Args>
  static auto Run(CaptureRenderer& self, Call call, std::tuple<Args&...> args) {
    using Result = decltype(call());
    if constexpr (!IsRecordedOperation(N)) {
      return call();
    } else {
      if constexpr (std::is_void_v<Result>) {
        call();
        FollowTheRun<N>(self.run, args);
        WriteOperation(self.file, N, args);
        FollowForTheKeep<N>(self.keep, args);
      } else {
        Result result = call();
        FollowTheRun<N>(self.run, args, result);
        WriteOperation(self.file, N, args, result);
        FollowForTheKeep<N>(self.keep, args, result);
        return result;
      }
    }
  }
};

// A press of the bookmark key (capture_hotkey.h) marks the frame it is read
// in: a bookmark record among the frame's records, and a line in the log.
void MarkIfTheKeyWasPressed(CaptureRenderer& self) {
  if (!self.file.Recording() || !self.bookmarkKey.Pressed(MonotonicMicroseconds())) return;
  const uint32_t number = self.bookmarks + 1;
  uint8_t* at = self.file.BeginRecord(8, kBookmarkRecord, 0);
  if (!at) return;
  PutU32(at, number);
  PutU32(at, self.framesEnded);
  self.bookmarks = number;
  // A keep-last capture keeps what led up to the marked moment.
  self.keep.KeepStretchBefore();
  LogCaptureLine(&self.engine, "ORVO capture: bookmark %u at frame %u", number,
                 self.framesEnded);
}

// Frame_End: a bookmark if the key was pressed, the operation, then the
// frame mark, then the frame to the writer (CaptureFile::FrameEnded: with
// the frames after it, for a game drawing faster than one each few
// milliseconds).
template <>
struct Through<kFrameEnd> {
  template <typename Call>
  static void Run(CaptureRenderer& self, Call call, std::tuple<>) {
    MarkIfTheKeyWasPressed(self);
    call();
    self.run.FrameEnded();
    WriteOperation(self.file, kFrameEnd, std::tuple<>{});
    const uint64_t now = MonotonicMicroseconds();
    if (uint8_t* at = self.file.BeginRecord(12, kFrameMarkRecord, 0)) {
      PutU32(at, self.framesEnded);
      PutU64(at, now - self.startMicroseconds);
    }
    ++self.framesEnded;
    self.keep.FrameEnded(self.framesEnded, now);
    self.file.FrameEnded(now);
  }
};

// Draw_Triangle and Draw_Quad: a call with a record goes to the draw run
// (capture_format.h), a call without one is an ordinary record.
template <int N, typename Record>
struct DrawThrough {
  static_assert(sizeof(Record) == 4 * DrawRunWords(N), "a record of whole words");
  static_assert(offsetof(Record, surface) == sizeof(Record) - 8,
                "the texture in the last words but one (CaptureFile::AppendToDrawRun)");
  template <typename Call>
  static void Run(CaptureRenderer& self, Call call, std::tuple<const Record*&> args) {
    call();
    const Record* record = std::get<0>(args);
    if (record) {
      self.run.Drew(N == kDrawQuad ? PRIM_QUADS : PRIM_TRIANGLES, record->surface, record->blend);
      self.keep.Drew(record->blend);
      self.file.AppendToDrawRun<DrawRunWords(N)>(N, record);
    } else {
      WriteOperation(self.file, N, args);
    }
  }
};
template <>
struct Through<kDrawTriangle> : DrawThrough<kDrawTriangle, Triangle> {};
template <>
struct Through<kDrawQuad> : DrawThrough<kDrawQuad, Quad> {};

// Batch_Open: as any operation, and the run it hands out is kept for the
// Batch_Close calls that count it. Its room is what the renderer handed
// out: the capacity the renderer wrote when the game asked for it (a
// renderer may offer any), else the one the interface gives the type; the
// game's own pointer goes to the renderer as it was, null or not.
template <>
struct Through<kBatchOpen> {
  template <typename Call, typename... Args>
  static Vertex* Run(CaptureRenderer& self, Call call, std::tuple<Args&...> args) {
    Vertex* vertices = call();
    WriteOperation(self.file, kBatchOpen, args, vertices);
    int32_t primType = std::get<0>(args);
    const int32_t* capacity = std::get<3>(args);
    const int32_t room = capacity ? *capacity : RunCapacity(primType);
    self.run.Opened(vertices != nullptr, primType, std::get<1>(args), std::get<2>(args), room);
    if (vertices) self.keep.Drew(std::get<2>(args));
    if (vertices) {
      self.runVertices = vertices;
      self.runRoom = uint64_t{static_cast<uint32_t>(room > 0 ? room : 0)} *
                     static_cast<uint32_t>(primType > 0 ? primType : 0);
    }
    return vertices;
  }
};

// Batch_Close: the count, then the vertices the application wrote, read
// before the renderer takes the run (it converts colours in place when it
// draws): as many primitives as the count gives the run it applies to,
// within the run's room; none when the count applies to no run.
template <>
struct Through<kBatchClose> {
  template <typename Call>
  static void Run(CaptureRenderer& self, Call call, std::tuple<int32_t&> args) {
    int32_t count = std::get<0>(args);
    uint64_t vertexCount = self.run.Closed(count);
    if (vertexCount > self.runRoom) vertexCount = self.runRoom;
    if (self.file.Recording()) {
      uint8_t head[8];
      uint8_t* at = head;
      PutBytes(at, &count, 4);
      // A count past 32 bits makes a record past the format's limit.
      PutU32(at, static_cast<uint32_t>(vertexCount));
      const uint64_t bytes = vertexCount * sizeof(Vertex);
      self.file.WriteRecord(kOperationRecord, kBatchClose,
                            {{head, sizeof head}, {self.runVertices, bytes}});
    }
    call();
  }
};

// Surface_Load: the source as a block, its asset name (size 0) or the
// caller's bytes, then size, flag and result.
template <>
struct Through<kSurfaceLoad> {
  template <typename Call>
  static SurfaceId Run(CaptureRenderer& self, Call call,
                       std::tuple<const void*&, uint32_t&, bool&> args) {
    SurfaceId surface = call();
    FollowTheRun<kSurfaceLoad>(self.run, args, surface);
    const void* source = std::get<0>(args);
    uint32_t size = std::get<1>(args);
    bool flag = std::get<2>(args);
    if (!self.file.Recording()) return surface;
    size_t length = 0;
    if (source) length = size ? size : strlen(static_cast<const char*>(source));
    // The presence byte, and the length only for a source that is there.
    uint8_t head[5];
    uint8_t* at = head;
    PutU8(at, source != nullptr);
    if (source) PutU32(at, static_cast<uint32_t>(length));
    const size_t headSize = static_cast<size_t>(at - head);
    uint8_t tail[9];
    at = tail;
    PutU32(at, size);
    Encode(at, flag);
    PutU32(at, surface);
    self.file.WriteRecord(kOperationRecord, kSurfaceLoad,
                          {{head, headSize}, {source, length}, {tail, sizeof tail}});
    self.keep.SurfaceLoaded(head, headSize, source, length, tail, sizeof tail, surface);
    return surface;
  }
};

// Core_Setup: as any operation, and the first that succeeds, with the
// renderer's context current on this thread, is followed by the machine
// records. This thread is the renderer's from now on.
template <>
struct Through<1> {
  template <typename Call>
  static bool Run(CaptureRenderer& self, Call call, std::tuple<> args) {
    bool ready = call();
    WriteOperation(self.file, 1, args, ready);
    FollowForTheKeep<1>(self.keep, args, ready);
    if (ready && !self.machineRecorded) {
      self.machineRecorded = true;
      self.engine.log.TakeThisThread();
      RecordMachine(self.file, realInitialize, self.engine.screenWidth, self.engine.screenHeight);
    }
    return ready;
  }
};

// Core_Release: passed on, and the last one ends the capture.
void ReleaseCapture(CaptureRenderer& self);

template <>
struct Through<0> {
  template <typename Call>
  static void Run(CaptureRenderer& self, Call call, std::tuple<>) {
    call();
    WriteOperation(self.file, 0, std::tuple<>{});
    ReleaseCapture(self);
  }
};

void ReleaseCapture(CaptureRenderer& self) {
  if (--refCount > 0) return;
  self.file.Close(kEndedByRelease);
  self.engine.log.Stop();
  self.~CaptureRenderer();
  free(&self);
  capture = nullptr;
}

// ---- Starting ----

// A child made by fork records nothing: the capture's threads and file
// are the parent's.
void ForgetCaptureInChild() {
  if (!capture) return;
  capture->file.ForgetInChild();
  capture->bookmarkKey.ForgetInChild();
}

// The capture object for the game's engine, with the real renderer's
// export; null (with the reason in the engine's log) when the real renderer
// cannot be loaded. A capture file that cannot be opened leaves the game
// with its renderer, uncaptured. Either way the start is one line in the
// log (after one for a size limit it could not take): the file recorded
// to, or why nothing is.
CaptureRenderer* StartCapture(ORVO* gameEngine, PluginInitialize* rendererInitialize) {
  char rendererPath[1024];
  RendererPath(rendererPath, sizeof rendererPath);
  bool itself = false;
  *rendererInitialize = LoadRendererFile(rendererPath, &itself);
  if (!*rendererInitialize) {
    if (itself) {
      LogCaptureLine(gameEngine,
                     "ORVO capture: %s is this capture plug-in, not the renderer: set "
                     "ORVO_CAPTURE_RENDERER to the renderer's file",
                     rendererPath);
    } else {
      LogCaptureLine(gameEngine, "ORVO capture: cannot load the renderer %s", rendererPath);
    }
    return nullptr;
  }

  void* memory = malloc(sizeof(CaptureRenderer));
  if (!memory) return nullptr;
  CaptureRenderer* self = new (memory) CaptureRenderer;
  self->engine.host = gameEngine;
  self->engine.file = &self->file;
  self->engine.keep = &self->keep;
  self->startMicroseconds = MonotonicMicroseconds();

  // The capture's own lines go through its engine, which records them
  // (those before the file is open once it is).
  char capturePath[1024];
  CapturePath(capturePath, sizeof capturePath);
  const uint64_t sizeLimit = SizeLimit(&self->engine);
  self->keep.Start(self->file, KeepSetting(&self->engine), sizeLimit, self->startMicroseconds);
  if (self->file.Open(capturePath, sizeLimit, &self->engine)) {
    // The keep-last mode drops what is old in place of stopping.
    if (self->keep.On()) self->file.LiftSizeLimit();
    self->engine.log.Start(&self->file, &self->framesEnded);
    LogCaptureLine(&self->engine, "ORVO capture: recording to %s", self->file.Path());
    self->bookmarkKey.Start(&self->engine);
  }
  if (!forkHandled) CallInForkedChild(ForgetCaptureInChild);
  forkHandled = true;
  return self;
}

}  // namespace

// ---- The operations, generated from the one list ----

#define CAPTURE_PASS(number, result, name, params, args)                          \
  result CaptureRenderer::name params {                                           \
    return Through<number>::Run(*this, [&]() -> result { return host->name args; }, \
                                std::forward_as_tuple args);                      \
  }
#define CAPTURE_SKIP_LOG(number, result, name)
ORVO_OPERATIONS(CAPTURE_PASS, CAPTURE_SKIP_LOG, CAPTURE_PASS, CAPTURE_PASS)
#undef CAPTURE_PASS
#undef CAPTURE_SKIP_LOG

// Slot 108 is not in ORVO: the renderer's table is read as a host built
// apart reads it, the code of slot n at its n-th entry.
OrvoWord CaptureRenderer::Op_108(OrvoWord a) {
#if defined(_WIN32) && !defined(_WIN64)
  using Slot = OrvoWord(__attribute__((thiscall)) *)(void* object, OrvoWord a);
#else
  using Slot = OrvoWord (*)(void* object, OrvoWord a);
#endif
  void* const* table = *reinterpret_cast<void* const* const*>(host);
  return reinterpret_cast<Slot>(table[ORVO_OPERATION_COUNT])(host, a);
}

// The line recorded, then handed to the game's engine as the finished text.
OrvoWord CaptureEngine::Core_Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormattedLine line(format, arguments);
  va_end(arguments);
  log.Line(line.Text());
  return host->Core_Log("%s", line.Text());
}

int32_t CaptureEngine::State_GetValue(StateOp16 id) {
  int32_t value = host->State_GetValue(id);
  if (id == STATE_WIDTH) screenWidth = value;
  if (id == STATE_HEIGHT) screenHeight = value;
  if (uint8_t* at = file->BeginRecord(8, kEngineAnswerRecord, kStateGetValue)) {
    PutU32(at, id);
    PutBytes(at, &value, 4);
  }
  keep->Answered(id, value);
  return value;
}

// The name, then whether a block came back, its size and its bytes.
void* CaptureEngine::Asset_Load(const char* name, uint32_t* size) {
  void* block = host->Asset_Load(name, size);
  if (!file->Recording()) return block;
  const size_t nameLength = name ? strlen(name) : 0;
  const uint32_t length = block && size ? *size : 0;
  uint8_t head[4];
  uint8_t* at = head;
  PutU32(at, name ? static_cast<uint32_t>(nameLength) : kAbsentLength);
  uint8_t middle[5];
  at = middle;
  PutU8(at, block != nullptr);
  PutU32(at, length);
  file->WriteRecord(kEngineAnswerRecord, kAssetLoad,
                    {{head, sizeof head}, {name, nameLength}, {middle, sizeof middle},
                     {block, length}});
  keep->AssetAnswered(head, sizeof head, name, nameLength, middle, sizeof middle, block, length);
  return block;
}

// ---- The export ----

// Every caller gets the one capture object; each call is one holder more of
// the real renderer too, so that the two counts stay in step.
CAPTURE_EXPORT ORVO* Plugin_Initialize(ORVO* host) {
  if (!host) return nullptr;
  if (!capture) {
    capture = StartCapture(host, &realInitialize);
    if (!capture) return nullptr;
  }
  ORVO* real = realInitialize(&capture->engine);
  if (!real) {
    if (refCount == 0) {
      capture->file.Close(kEndedByRelease);
      capture->engine.log.Stop();
      capture->~CaptureRenderer();
      free(capture);
      capture = nullptr;
    }
    return nullptr;
  }
  capture->host = real;
  ++refCount;
  return capture;
}

// What tells this file from a renderer (capture_format.h).
CAPTURE_EXPORT uint32_t OrvoCapture_FormatVersion() { return kVersion; }

// A game that ends without giving back its renderer, or unloads the
// capture plug-in's file without it, still leaves a whole capture file of
// every frame it finished (CaptureFile::EndWithoutRelease). The capture
// object stays for a call that comes later at the process's end: it passes
// on, unrecorded.
#if defined(_WIN32)
// At the process's end (`reserved` not null) Windows has killed every other
// thread before it calls this. The file is unloaded otherwise only once the
// capture's threads have ended, for each holds it loaded.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  if (reason == DLL_PROCESS_DETACH && capture) {
    // An unloaded file hears no more debug strings; at the process's end,
    // the other threads killed, the handlers' lock is left alone.
    if (!reserved) capture->engine.log.Stop();
    capture->file.EndWithoutRelease(reserved != nullptr);
  }
  return TRUE;
}
#else
// At exit, and at a dlclose that unloads the file, the threads still run.
__attribute__((destructor)) static void EndWithoutRelease() {
  if (capture) capture->file.EndWithoutRelease(false);
}
#endif
