// The plug-in files as a host engine built apart sees them: each file named
// on the command line is loaded with LoadLibrary, Plugin_Initialize is bound
// by name, and the renderer object is driven only through the raw slots of
// its table of operations.
//
// Checks, for each file:
//   - every forwarded operation reaches the host once, at its own number,
//     with the very argument bits the caller passed, and the host's result
//     comes back unchanged;
//   - the log reaches the host formatted and whole, as the argument of "%s";
//   - the operations that answer nothing (94, 95, 104, 105, 108) and
//     Core_Release never reach the host;
//   - the object's lifetime over initializations and releases;
//   - on a real window: Core_Setup succeeds and logs the driver, and every
//     slot the renderer answers stays away from the host's operation of
//     that number;
//   - calls out of protocol: before Core_Setup every slot the renderer
//     answers gives its empty answer and reaches nothing; set-up twice,
//     frames ended without a beginning and begun twice, a surface never
//     made, a negative clip and a transform that is not a number leave no
//     OpenGL error and no texture made behind the renderer; drawing on
//     after the host destroyed its window returns, and a new window draws.
//
// Usage: orvo_plugin_abi_checks PLUGIN_FILE...
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <GL/gl.h>
#include <math.h>

#include "capture_start_line.h"
#include "check_report.h"
#include "host_window.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "raw_slots.h"
#include "recording_host.h"
#include "windowed_host.h"

namespace {

// The operations the renderer answers itself; every other operation of the
// interface goes to the host.
constexpr int kAnsweredByRenderer[] = {0,  1,  83, 84, 85, 86,  87,  88,  89,  90,  91,  92,
                                       94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105};
// Operations 2 to 82, 93, 106 and 107.
constexpr int kForwardedCount = 84;

// The renderer's own operation, in the slot after the interface's last.
constexpr int kRendererOwnSlot = ORVO_OPERATION_COUNT;

constexpr int kCoreRelease = 0;
constexpr int kCoreSetup = 1;
constexpr int kCoreLog = 5;
// A forwarded operation without arguments: it shows which host an object
// forwards to.
constexpr int kProbeOp = 2;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

bool AnsweredByRenderer(int op) {
  for (int answered : kAnsweredByRenderer) {
    if (answered == op) return true;
  }
  return false;
}

// The host operations the renderer calls for itself (State_GetValue,
// Asset_Load, Asset_Free); nothing else of the host may be reached by an
// operation the renderer answers.
bool IsRendererService(int op) { return op == 16 || op == 18 || op == 19; }

// A RecordingHost that also keeps the bits of the result of its last call,
// so that what comes back through the plug-in can be compared with what the
// host gave.
class ResultKeepingHost : public RecordingHost {
 public:
#define KEEP_RESULT(number, result, name, params, args)              \
  result name params override {                                      \
    return Keep<result>([&] { return RecordingHost::name args; });   \
  }
#define KEEP_NO_LOG_RESULT(number, result, name)
  ORVO_OPERATIONS(KEEP_RESULT, KEEP_NO_LOG_RESULT, KEEP_RESULT, KEEP_RESULT)
#undef KEEP_RESULT
#undef KEEP_NO_LOG_RESULT

  std::vector<uint8_t> lastResult;

 private:
  template <typename R, typename Call>
  R Keep(Call call) {
    if constexpr (std::is_void_v<R>) {
      lastResult.clear();
      call();
    } else {
      R result = call();
      lastResult = ArgumentBytes(result);
      return result;
    }
  }
};

// The asset that the forwarded Asset_Load asks for, so that it comes back
// with a real block and a size written through its pointer.
const char kForwardedAssetName[] = "forwarded asset";

float FloatFromBits(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// Float arguments whose bits a careless copy would change: NaNs with a
// payload (a signalling one, which an x87 load quietens), negative zero, a
// denormal and an infinity.
constexpr uint32_t kFloatPatterns[] = {0x7F812345u, 0x7FC54321u, 0x80000000u,
                                       0x00000001u, 0xFF800000u, 0xFFC0BEEFu};
constexpr int kFloatPatternCount = sizeof kFloatPatterns / sizeof kFloatPatterns[0];

// The arguments of the forwarding checks: words that differ from each other,
// the float patterns in turn, both bool values in turn, and pointers to
// objects the host may read and write.
class DistinctArguments {
 public:
  template <typename T>
  T Next() {
    if constexpr (std::is_same_v<T, bool>) {
      return boolsMade_++ % 2 == 0;
    } else if constexpr (std::is_same_v<T, float>) {
      return FloatFromBits(kFloatPatterns[floatsMade_++ % kFloatPatternCount]);
    } else if constexpr (std::is_same_v<T, const char*>) {
      return kForwardedAssetName;
    } else if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(scratch_);
    } else {
      return static_cast<T>(kFirstWord + wordsMade_++);
    }
  }

  bool MadeBothBools() const { return boolsMade_ >= 2; }
  bool MadeEveryFloat() const { return floatsMade_ >= kFloatPatternCount; }

 private:
  static constexpr uint32_t kFirstWord = 0xA5A50000u;
  uint32_t wordsMade_ = 0;
  int boolsMade_ = 0;
  int floatsMade_ = 0;
  alignas(8) uint8_t scratch_[256] = {};
};

// Harmless arguments for the operations the renderer answers: zero words,
// sizes and floats, false, and pointers to zeroed records.
class ZeroArguments {
 public:
  template <typename T>
  T Next() {
    if constexpr (std::is_pointer_v<T>) {
      memset(scratch_, 0, sizeof scratch_);
      return reinterpret_cast<T>(scratch_);
    } else {
      return T();
    }
  }

 private:
  alignas(8) uint8_t scratch_[256] = {};
};

// Makes the arguments in the order of the parameter list (braces fix the
// order of evaluation).
template <typename Maker, typename... Args>
std::tuple<Args...> MakeArguments(Maker& maker) {
  return std::tuple<Args...>{maker.template Next<Args>()...};
}

template <typename... Args>
std::vector<uint8_t> BytesOf(const std::tuple<Args...>& args) {
  return std::apply([](const Args&... each) { return ArgumentBytes(each...); }, args);
}

template <typename R, typename... Args>
R CallSlotWith(void* object, int slot, const std::tuple<Args...>& args) {
  return std::apply([&](Args... each) { return CallSlot<R, Args...>(object, slot, each...); },
                    args);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string CallsSeen(const RecordingHost& host) {
  std::string seen = std::to_string(host.calls.size()) + " host call(s):";
  for (const HostCall& call : host.calls) seen += " " + std::to_string(call.op);
  return seen;
}

struct ForwardingContext {
  CheckReport& report;
  ORVO* plugin;
  ResultKeepingHost& host;
  ResultKeepingHost& control;  // called directly, to show the test itself passes the bits
  DistinctArguments& arguments;
};

struct RendererContext {
  CheckReport& report;
  ORVO* plugin;
  RecordingHost& host;
  ZeroArguments& arguments;
};

template <int Number, typename Signature>
struct OperationCase;

template <int Number, typename R, typename... Args>
struct OperationCase<Number, R(Args...)> {
  static void CheckForwarded(ForwardingContext& context, const char* name) {
    if constexpr (!std::is_void_v<R>) {
      const std::string what = "op " + std::to_string(Number) + " " + name +
                               " reaches the host once with the same arguments and result";
      const auto args = MakeArguments<DistinctArguments, Args...>(context.arguments);
      const std::vector<uint8_t> sent = BytesOf(args);

      context.control.calls.clear();
      CallSlotWith<R>(&context.control, Number, args);
      if (context.control.calls.size() != 1 || context.control.calls[0].argumentBytes != sent) {
        context.report.Check(false, what, "the test's own direct call changed the arguments");
        return;
      }

      context.host.calls.clear();
      const R result = CallSlotWith<R>(context.plugin, Number, args);
      const std::vector<HostCall>& calls = context.host.calls;
      if (calls.size() != 1 || calls[0].op != Number) {
        context.report.Check(false, what, CallsSeen(context.host));
      } else if (calls[0].argumentBytes != sent) {
        context.report.Check(false, what,
                             "sent " + Hex(sent) + ", the host got " + Hex(calls[0].argumentBytes));
      } else {
        context.report.Check(ArgumentBytes(result) == context.host.lastResult, what,
                             "the result differs from the host's");
      }
    }
  }

  static void CheckAnsweredByRenderer(RendererContext& context, const char* name) {
    const auto args = MakeArguments<ZeroArguments, Args...>(context.arguments);
    context.host.calls.clear();
    CallSlotWith<R>(context.plugin, Number, args);
    bool onlyServices = true;
    for (const HostCall& call : context.host.calls) onlyServices &= IsRendererService(call.op);
    context.report.Check(onlyServices && context.host.CallsTo(Number) == 0,
                         "slot " + std::to_string(Number) + " " + name +
                             " is answered by the renderer",
                         CallsSeen(context.host));
  }
};

struct Operation {
  int number;
  const char* name;
  void (*checkForwarded)(ForwardingContext&, const char*);
  void (*checkAnsweredByRenderer)(RendererContext&, const char*);
};

#define OPERATION_ENTRY(number, result, name, params, args)                   \
  {number, #name, &OperationCase<number, result params>::CheckForwarded,     \
   &OperationCase<number, result params>::CheckAnsweredByRenderer},
// The log takes variable arguments and has checks of its own.
#define NO_LOG_ENTRY(number, result, name)

const Operation kOperations[] = {
    ORVO_OPERATIONS(OPERATION_ENTRY, NO_LOG_ENTRY, OPERATION_ENTRY, OPERATION_ENTRY)};

#undef OPERATION_ENTRY
#undef NO_LOG_ENTRY

void CheckForwarding(CheckReport& report, const PluginLibrary& library) {
  ResultKeepingHost host;
  ResultKeepingHost control;
  const std::vector<uint8_t> asset = {0x4F, 0x52, 0x56, 0x4F};
  host.assets[kForwardedAssetName] = asset;
  control.assets[kForwardedAssetName] = asset;
  DistinctArguments arguments;

  ORVO* plugin = InitializeForTheChecks(library, &host);
  ForwardingContext context{report, plugin, host, control, arguments};
  int forwarded = 1;  // the log, checked apart
  for (const Operation& operation : kOperations) {
    if (AnsweredByRenderer(operation.number)) continue;
    operation.checkForwarded(context, operation.name);
    ++forwarded;
  }
  CallSlot<void>(plugin, kCoreRelease);

  report.Check(forwarded == kForwardedCount, "84 operations are forwarded",
               std::to_string(forwarded) + " in the list");
  report.Check(arguments.MadeBothBools() && arguments.MadeEveryFloat(),
               "the forwarded arguments covered both bools and every float pattern");
}

template <typename... Args>
void CheckLogCase(CheckReport& report, ORVO* plugin, RecordingHost& host, const std::string& what,
                  const std::string& expected, const char* format, Args... args) {
  host.calls.clear();
  host.logLines.clear();
  const OrvoWord result = CallVariadicSlot<OrvoWord>(plugin, kCoreLog, format, args...);
  if (host.calls.size() != 1 || host.calls[0].op != kCoreLog || host.logLines.size() != 1) {
    report.Check(false, what, CallsSeen(host));
    return;
  }
  const char* hostFormat;
  memcpy(&hostFormat, host.calls[0].argumentBytes.data(), sizeof hostFormat);
  if (strcmp(hostFormat, "%s") != 0) {
    report.Check(false, what, std::string("the host's format was \"") + hostFormat + "\"");
  } else if (host.logLines[0] != expected) {
    report.Check(false, what, "the host wrote \"" + host.logLines[0] + "\"");
  } else {
    report.Check(result == ResultFor<OrvoWord>(kCoreLog), what, "the host's result was lost");
  }
}

void CheckLog(CheckReport& report, const PluginLibrary& library) {
  RecordingHost host;
  ORVO* plugin = InitializeForTheChecks(library, &host);

  CheckLogCase(report, plugin, host, "Core_Log formats integers", "Mode: 800 x 600\n",
               "Mode: %d x %d\n", 800, 600);

  // Longer than any fixed buffer a forwarder might format into.
  std::string longText;
  while (longText.size() < 2000) longText += "0123456789abcdef";
  CheckLogCase(report, plugin, host, "Core_Log passes a 2000-byte message whole",
               longText + " / 7", "%s / %d", longText.c_str(), 7);

  CheckLogCase(report, plugin, host, "Core_Log never reads its arguments as formats",
               "100% of %s %n %d and 5%", "%s and %d%%", "100% of %s %n %d", 5);

  CallSlot<void>(plugin, kCoreRelease);
}

// Operations that do nothing but answer: no host call, a fixed result.
void CheckSilentOperations(CheckReport& report, const PluginLibrary& library) {
  RecordingHost host;
  ORVO* plugin = InitializeForTheChecks(library, &host);

  CallSlot<void, OrvoWord>(plugin, 94, 0xA5A5F094u);
  report.Check(host.calls.empty(), "op 94 does nothing", CallsSeen(host));
  CallSlot<void, OrvoWord>(plugin, 95, 0xA5A5F095u);
  report.Check(host.calls.empty(), "op 95 does nothing", CallsSeen(host));

  void* mapped = CallSlot<void*, SurfaceId, bool, int32_t, int32_t, int32_t, int32_t>(
      plugin, 104, 7u, true, 1, 2, 3, 4);
  report.Check(mapped == nullptr && host.calls.empty(), "op 104 Surface_Map gives null",
               CallsSeen(host));
  CallSlot<void, SurfaceId>(plugin, 105, 7u);
  report.Check(host.calls.empty(), "op 105 Surface_Unmap does nothing", CallsSeen(host));

  const OrvoWord own = CallSlot<OrvoWord, OrvoWord>(plugin, kRendererOwnSlot, 0xA5A5F108u);
  report.Check(own == 0 && host.calls.empty(), "slot 108, the renderer's own, gives 0",
               "got " + std::to_string(own) + ", " + CallsSeen(host));

  CallSlot<void>(plugin, kCoreRelease);
  report.Check(host.calls.empty(), "Core_Release does not reach the host", CallsSeen(host));
}

// Which host `object` forwards to, seen through the probe operation.
bool ForwardsTo(ORVO* object, const RecordingHost& host) {
  const int before = host.CallsTo(kProbeOp);
  CallSlot<OrvoWord>(object, kProbeOp);
  return host.CallsTo(kProbeOp) == before + 1;
}

void CheckLifetime(CheckReport& report, const PluginLibrary& library) {
  RecordingHost first;
  RecordingHost second;
  RecordingHost third;
  report.Check(library.Initialize(nullptr) == nullptr, "a null host gives null");

  constexpr int kHolders = 3;
  ORVO* object = InitializeForTheChecks(library, &first);
  bool same = object != nullptr;
  for (int holder = 1; holder < kHolders; ++holder) {
    same &= InitializeForTheChecks(library, &first) == object;
  }
  report.Check(same, "3 initializations give the same object");

  // A fourth holder, with another host, and a null host, while alive.
  report.Check(InitializeForTheChecks(library, &second) == object,
               "an initialization with another host gives the same object");
  report.Check(library.Initialize(nullptr) == nullptr, "a null host gives null while alive");
  report.Check(ForwardsTo(object, first) && second.calls.empty(),
               "the object keeps forwarding to the first host", CallsSeen(second));

  constexpr int kAllHolders = kHolders + 1;
  for (int release = 1; release < kAllHolders; ++release) CallSlot<void>(object, kCoreRelease);
  report.Check(ForwardsTo(object, first), "the object survives 3 of 4 releases");
  CallSlot<void>(object, kCoreRelease);
  report.Check(first.CallsTo(kCoreRelease) == 0 && second.CallsTo(kCoreRelease) == 0,
               "no release reaches a host");

  // Had the last release not freed the object, or had a null host counted
  // as a holder, this would still be the first host's object.
  ORVO* fresh = InitializeForTheChecks(library, &third);
  report.Check(fresh != nullptr && ForwardsTo(fresh, third) && second.calls.empty(),
               "after the last release a new object forwards to the new host");
  CallSlot<void>(fresh, kCoreRelease);
  ORVO* next = InitializeForTheChecks(library, &second);
  report.Check(next != nullptr && ForwardsTo(next, second),
               "the new object had one holder: one release freed it");
  CallSlot<void>(next, kCoreRelease);
}

std::string LogLine(const RecordingHost& host, size_t index) {
  return index < host.logLines.size() ? host.logLines[index] : std::string("(none)");
}

void CheckSetupOnWindow(CheckReport& report, const PluginLibrary& library) {
  std::unique_ptr<WindowedHost> windowed =
      OpenWindowedHost("orvo plug-in checks", kWindowWidth, kWindowHeight);
  if (!report.Check(windowed != nullptr, "a host window opens")) return;
  RecordingHost& host = windowed->host;
  ORVO* plugin = InitializeForTheChecks(library, &host);

  const bool ready = CallSlot<bool>(plugin, kCoreSetup);
  report.Check(ready, "Core_Setup returns true on a real window");
  report.Check(host.CallsTo(kCoreSetup) == 0, "Core_Setup does not reach the host's op 1");

  const std::string driverPrefix = "OGL Driver: ";
  const std::string driverSuffix = " (hrmmm)";
  const std::string first = LogLine(host, 0);
  const bool namesDriver = first.size() > driverPrefix.size() + driverSuffix.size() &&
                           first.compare(0, driverPrefix.size(), driverPrefix) == 0 &&
                           first.compare(first.size() - driverSuffix.size(), driverSuffix.size(),
                                         driverSuffix) == 0;
  report.Check(namesDriver, "the first log line names the driver: " + first);
  report.Check(host.logLines.size() == 4 && LogLine(host, 3) == "Mode: 800 x 600\n",
               "set-up writes four log lines, the last with the screen size",
               std::to_string(host.logLines.size()) + " lines, the last \"" +
                   LogLine(host, host.logLines.size() - 1) + "\"");

  if (ready) {
    ZeroArguments arguments;
    RendererContext context{report, plugin, host, arguments};
    for (const Operation& operation : kOperations) {
      if (operation.number == kCoreRelease || operation.number == kCoreSetup) continue;
      if (AnsweredByRenderer(operation.number)) {
        operation.checkAnsweredByRenderer(context, operation.name);
      }
    }
  }
  CallSlot<void>(plugin, kCoreRelease);
}

// The slots of the operations the renderer answers, as a host calls them.
constexpr int kFrameBegin = 83, kFrameEnd = 84, kFrameClear = 85, kDrawLine = 86, kDrawQuad = 88,
              kBatchOpen = 89, kBatchClose = 90, kSetClip = 91, kSetTransform = 92,
              kCanvasCreate = 96, kCanvasGetSurface = 98, kSurfaceCreate = 99,
              kSurfaceLoad = 100, kSurfaceFree = 101, kSurfaceGetWidth = 102;

Quad QuadOn(SurfaceId surface) {
  Quad quad = {};
  const float corners[4][2] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFFFF0000u, 0, 0};
  }
  quad.surface = surface;
  quad.blend = MIX_ALPHA;
  return quad;
}

// One frame for the window with one quad on `surface`.
void QuadFrame(ORVO* plugin, SurfaceId surface) {
  Quad quad = QuadOn(surface);
  CallSlot<bool, CanvasId>(plugin, kFrameBegin, 0);
  CallSlot<void, const Quad*>(plugin, kDrawQuad, &quad);
  CallSlot<void>(plugin, kFrameEnd);
}

void CheckBeforeSetup(CheckReport& report, const PluginLibrary& library) {
  RecordingHost host;
  host.assets["image.tga"] = {1, 2, 3, 4};
  ORVO* plugin = InitializeForTheChecks(library, &host);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  int32_t capacity = -7;
  Quad quad = QuadOn(0);

  bool began = CallSlot<bool, CanvasId>(plugin, kFrameBegin, 0);
  CallSlot<void, const Quad*>(plugin, kDrawQuad, &quad);
  CallSlot<void, float, float, float, float, uint32_t, float>(plugin, kDrawLine, 1, 2, 3, 4, ~0u,
                                                              0);
  Vertex* buffer = CallSlot<Vertex*, int32_t, SurfaceId, int32_t, int32_t*>(plugin, kBatchOpen, 4,
                                                                            0, 2, &capacity);
  CallSlot<void, int32_t>(plugin, kBatchClose, 5);
  CallSlot<void, int32_t, int32_t, int32_t, int32_t>(plugin, kSetClip, 0, 0, 0, 0);
  CallSlot<void, float, float, float, float, float, float, float>(plugin, kSetTransform, 1, 2, 0, 0,
                                                                 30, 2, 2);
  CallSlot<void, uint32_t>(plugin, kFrameClear, 0);
  SurfaceId created = CallSlot<SurfaceId, int32_t, int32_t>(plugin, kSurfaceCreate, 8, 8);
  SurfaceId loaded = CallSlot<SurfaceId, const void*, uint32_t, bool>(plugin, kSurfaceLoad, bytes,
                                                                      4u, false);
  SurfaceId asset = CallSlot<SurfaceId, const void*, uint32_t, bool>(plugin, kSurfaceLoad,
                                                                     "image.tga", 0u, false);
  CanvasId canvas = CallSlot<CanvasId, int32_t, int32_t, bool>(plugin, kCanvasCreate, 8, 8, false);
  int32_t width = CallSlot<int32_t, SurfaceId, bool>(plugin, kSurfaceGetWidth, 1u, false);
  CallSlot<void, SurfaceId>(plugin, kSurfaceFree, 1u);
  CallSlot<void>(plugin, kFrameEnd);

  report.Check(!began && buffer == nullptr && capacity == -7 && created == 0 && loaded == 0 &&
                   asset == 0 && canvas == 0 && width == 0,
               "before Core_Setup every operation gives its empty answer");
  report.Check(host.calls.empty(), "before Core_Setup nothing reaches the host", CallsSeen(host));
  CallSlot<void>(plugin, kCoreRelease);
}

// A name OpenGL 1.1 would turn into a texture of its own if it were bound.
constexpr SurfaceId kNeverMade = 999;

void CheckOutOfProtocolOnWindow(CheckReport& report, const PluginLibrary& library) {
  std::unique_ptr<WindowedHost> windowed =
      OpenWindowedHost("orvo out of protocol", kWindowWidth, kWindowHeight);
  if (!report.Check(windowed != nullptr, "a host window opens")) return;
  RecordingHost& host = windowed->host;
  ORVO* plugin = InitializeForTheChecks(library, &host);
  if (!report.Check(CallSlot<bool>(plugin, kCoreSetup), "Core_Setup on a real window")) return;

  host.calls.clear();
  report.Check(CallSlot<bool>(plugin, kCoreSetup) && host.calls.empty() &&
                   host.logLines.size() == 4,
               "a second Core_Setup returns true and redoes nothing", CallsSeen(host));
  CallSlot<void>(plugin, kFrameEnd);
  CallSlot<bool, CanvasId>(plugin, kFrameBegin, 0);
  QuadFrame(plugin, kNeverMade);
  CallSlot<void>(plugin, kFrameEnd);
  CallSlot<bool, CanvasId>(plugin, kFrameBegin, 0);
  CallSlot<void, int32_t, int32_t, int32_t, int32_t>(plugin, kSetClip, 1, 2, -3, -4);
  CallSlot<void, float, float, float, float, float, float, float>(plugin, kSetTransform, NAN, 0, 0,
                                                                 0, INFINITY, 1, NAN);
  CallSlot<void>(plugin, kFrameEnd);
  GLenum error = glGetError();
  report.Check(error == GL_NO_ERROR,
               "frames out of order, a negative clip and a transform not a number: no OpenGL error",
               "error " + std::to_string(error));
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  report.Check(bound == 0 && !glIsTexture(kNeverMade),
               "a surface never made is drawn with none and never becomes a texture",
               "bound " + std::to_string(bound));

  // The host destroys its window while the renderer still draws to it.
  windowed->window.reset();
  for (int frame = 0; frame < 3; ++frame) QuadFrame(plugin, 0);
  SurfaceId surface = CallSlot<SurfaceId, int32_t, int32_t>(plugin, kSurfaceCreate, 4, 4);
  CallSlot<void, SurfaceId>(plugin, kSurfaceFree, surface);
  report.Check(true, "drawing on after the host destroyed its window returns");
  CallSlot<void>(plugin, kCoreRelease);

  std::unique_ptr<WindowedHost> next = OpenWindowedHost("orvo after", kWindowWidth, kWindowHeight);
  if (!report.Check(next != nullptr, "a new host window opens")) return;
  ORVO* fresh = InitializeForTheChecks(library, &next->host);
  bool ready = CallSlot<bool>(fresh, kCoreSetup);
  uint8_t pixel[4] = {};
  if (ready) {
    CallSlot<bool, CanvasId>(fresh, kFrameBegin, 0);
    CallSlot<void, uint32_t>(fresh, kFrameClear, 0x0000FFu);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    CallSlot<void>(fresh, kFrameEnd);
  }
  report.Check(ready && pixel[0] == 0 && pixel[2] == 255,
               "a new renderer on a new window clears it as usual",
               "ready " + std::to_string(ready) + ", blue " + std::to_string(pixel[2]));
  CallSlot<void>(fresh, kCoreRelease);
}

}  // namespace

int main(int argc, char** argv) {
  return CheckEachPluginFile(argc, argv, [](CheckReport& report, PluginLibrary& library) {
    CheckForwarding(report, library);
    CheckLog(report, library);
    CheckSilentOperations(report, library);
    CheckLifetime(report, library);
    CheckSetupOnWindow(report, library);
    CheckBeforeSetup(report, library);
    CheckOutOfProtocolOnWindow(report, library);
  });
}
