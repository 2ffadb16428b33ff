/*
 * Answers the engine's operations for tests. Each generated operation stores its number and raw
 * argument bytes in calls, then passes that record to Answer, whose result type picks the helper
 * that decodes the bytes. The helpers serve the window, its size and the assets, and fall back to
 * ResultFor. Asset blocks are tracked in blocksOut from load until free.
 */
#include "recording_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "formatted_text.h"

namespace {

// Copies with memcpy because an argument packed behind others may not be aligned for T. Offset and
// type must match what ArgumentBytes wrote.
template <typename T>
T ArgumentAt(const HostCall& call, size_t offset) {
  T value;
  memcpy(&value, call.argumentBytes.data() + offset, sizeof(T));
  return value;
}

}  // namespace

// Frees the blocks that were not given back, so that they don't show up as leaks of the host.
RecordingHost::~RecordingHost() {
  for (void* block : blocksOut) free(block);
}

int RecordingHost::CallsTo(int op) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [op](const HostCall& c) { return c.op == op; }));
}

template <typename R>
R RecordingHost::Answer(const HostCall& call) {
  return ResultFor<R>(call.op);
}
// These specializations must stand before the macro expansions below, which would otherwise
// instantiate the general template.
template <>
OrvoWord RecordingHost::Answer<OrvoWord>(const HostCall& call) {
  return AnswerWord(call);
}
template <>
int32_t RecordingHost::Answer<int32_t>(const HostCall& call) {
  return AnswerValue(call);
}
template <>
void* RecordingHost::Answer<void*>(const HostCall& call) {
  return call.op == 18 ? AnswerAssetLoad(call) : ResultFor<void*>(call.op);
}

// State_GetHandle(STATE_WINDOW) and Asset_Free.
OrvoWord RecordingHost::AnswerWord(const HostCall& call) {
  if (call.op == 15 && ArgumentAt<StateOp15>(call, 0) == STATE_WINDOW) return window;
  if (call.op == 19) {
    void* block = ArgumentAt<void*>(call, 0);
    auto out = std::find(blocksOut.begin(), blocksOut.end(), block);
    // Only a block still listed is freed and counted, so a null, foreign or repeated pointer
    // changes nothing.
    if (out != blocksOut.end()) {
      free(block);
      blocksOut.erase(out);
      ++assetFrees;
    }
  }
  return ResultFor<OrvoWord>(call.op);
}

// State_GetValue(STATE_WIDTH / STATE_HEIGHT).
int32_t RecordingHost::AnswerValue(const HostCall& call) {
  if (call.op == 16) {
    StateOp16 id = ArgumentAt<StateOp16>(call, 0);
    if (id == STATE_WIDTH) return width;
    if (id == STATE_HEIGHT) return height;
  }
  return ResultFor<int32_t>(call.op);
}

// A fresh copy of the named asset, which Asset_Free gives back.
void* RecordingHost::AnswerAssetLoad(const HostCall& call) {
  const char* name = ArgumentAt<const char*>(call, 0);
  uint32_t* size = ArgumentAt<uint32_t*>(call, sizeof(const char*));
  auto asset = name ? assets.find(name) : assets.end();
  if (asset == assets.end()) return nullptr;
  // The extra byte keeps the request above zero, since malloc(0) may return null, which would look
  // like a missing asset.
  void* block = malloc(asset->second.size() + 1);
  // An empty asset's data() may be null, which memcpy must not be given.
  if (!asset->second.empty()) memcpy(block, asset->second.data(), asset->second.size());
  blocksOut.push_back(block);
  ++assetLoads;
  if (size) *size = static_cast<uint32_t>(asset->second.size());
  return block;
}

#define RECORDING_HOST_DEFINE(number, result, name, params, args) \
  result RecordingHost::name params {                              \
    calls.push_back(HostCall{number, ArgumentBytes args});         \
    return Answer<result>(calls.back());                           \
  }
#define RECORDING_HOST_SKIP_LOG(number, result, name)

ORVO_OPERATIONS(RECORDING_HOST_DEFINE, RECORDING_HOST_SKIP_LOG, RECORDING_HOST_DEFINE,
                RECORDING_HOST_DEFINE)

// Records the format pointer and keeps the text the host would write.
OrvoWord RecordingHost::Core_Log(const char* format, ...) {
  // Only the format can be recorded this way; the variable arguments have no types here and are
  // read through va_list.
  calls.push_back(HostCall{5, ArgumentBytes(format)});
  va_list arguments;
  va_start(arguments, format);
  logLines.push_back(FormattedText(format, arguments));
  va_end(arguments);
  return ResultFor<OrvoWord>(5);
}
