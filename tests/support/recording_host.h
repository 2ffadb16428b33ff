// A host engine for tests: implements all 108 operations of the engine
// interface, records every call with its operation number and the raw bits
// of its arguments, and answers with values that tell the operations apart.
//
// Portable C++ with no test framework, so the native tests and the Windows
// programs run under Wine use the same host.
//
// What it answers:
//   State_GetHandle(STATE_WINDOW)       -> `window`
//   State_GetValue(STATE_WIDTH/HEIGHT)  -> `width` / `height`
//   Asset_Load(name, &size)             -> a copy of `assets[name]`, or null
//   Asset_Free(block)                   -> frees a block it handed out
//   Core_Log(format, ...)               -> appends the formatted text to `logLines`
//   every other operation               -> ResultFor<type>(number)
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <orvo/orvo.h>

struct HostCall {
  int op;
  std::vector<uint8_t> argumentBytes;  // each argument's bytes at its own size, in order
};

// Raw bits of one argument, appended to a call record.
template <typename T>
void AppendArgumentBytes(std::vector<uint8_t>& bytes, const T& value) {
  size_t at = bytes.size();
  bytes.resize(at + sizeof(T));
  memcpy(bytes.data() + at, &value, sizeof(T));
}

template <typename... Args>
std::vector<uint8_t> ArgumentBytes(const Args&... args) {
  std::vector<uint8_t> bytes;
  (AppendArgumentBytes(bytes, args), ...);
  return bytes;
}

// The answer of an operation that has no configured one: distinct for every
// operation number and result type.
template <typename T>
T ResultFor(int op) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else if constexpr (std::is_same_v<T, bool>) {
    return op % 2 == 1;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x100000 + 16 * op));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<T>(-1000 - op);
  } else {
    return static_cast<T>(0xC0DE0000u + static_cast<unsigned>(op));
  }
}

class RecordingHost : public ORVO {
 public:
  RecordingHost() = default;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  virtual ~RecordingHost();

#define RECORDING_HOST_DECLARE(number, result, name, params, args) result name params override;
#define RECORDING_HOST_DECLARE_LOG(number, result, name) \
  result name(const char* format, ...) override;
  ORVO_OPERATIONS(RECORDING_HOST_DECLARE, RECORDING_HOST_DECLARE_LOG, RECORDING_HOST_DECLARE,
                  RECORDING_HOST_DECLARE)
#undef RECORDING_HOST_DECLARE
#undef RECORDING_HOST_DECLARE_LOG

  // How many recorded calls reached operation `op`.
  int CallsTo(int op) const;

  std::vector<HostCall> calls;
  std::vector<std::string> logLines;

  OrvoWord window = 0;
  int32_t width = 800;
  int32_t height = 600;
  std::map<std::string, std::vector<uint8_t>> assets;
  int assetLoads = 0;  // answered with a block
  int assetFrees = 0;  // blocks given back

 private:
  // The answer to a recorded call, worked out from its raw argument bytes so
  // that one definition serves every operation.
  template <typename R>
  R Answer(const HostCall& call);

  OrvoWord AnswerWord(const HostCall& call);
  int32_t AnswerValue(const HostCall& call);
  void* AnswerAssetLoad(const HostCall& call);

  std::vector<void*> blocksOut;  // handed out by Asset_Load, not yet freed
};
