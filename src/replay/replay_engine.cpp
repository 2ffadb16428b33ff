/*
 * Serves a renderer's calls out of recorded data: state values are looked up in a map, and each
 * asset answer is used up as it is given. An asset goes out as a malloc block of its own, which
 * blocksOut_ holds until Asset_Free or the destructor releases it.
 */
#include "replay_engine.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

ReplayEngine::~ReplayEngine() {
  for (void* block : blocksOut_) free(block);
}

OrvoWord ReplayEngine::Core_Log(const char* format, ...) {
  if (quiet || !format) return 0;
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  size_t length = strlen(format);
  if (length == 0 || format[length - 1] != '\n') fputc('\n', stderr);
  return 0;
}

OrvoWord ReplayEngine::State_GetHandle(StateOp15 id) { return id == STATE_WINDOW ? window : 0; }

int32_t ReplayEngine::State_GetValue(StateOp16 id) {
  auto value = values.find(id);
  return value == values.end() ? 0 : value->second;
}

// The answer recorded for this name; one recorded for another name (the
// game asked in another order) is left for its own call.
void* ReplayEngine::Asset_Load(const char* name, uint32_t* size) {
  auto recorded = std::find_if(assets.begin(), assets.end(), [name](const RecordedAsset& asset) {
    return name ? asset.nameGiven && asset.name == name : !asset.nameGiven;
  });
  if (recorded == assets.end()) return nullptr;
  // Moved out before the erase, which invalidates the iterator. A recorded "not found" is used up
  // as well, so the next call for the name gets the answer after it.
  RecordedAsset asset = std::move(*recorded);
  assets.erase(recorded);
  if (!asset.found) return nullptr;
  void* block = malloc(asset.bytes.size() + 1);  // an empty asset still gets a block
  if (!block) return nullptr;
  if (!asset.bytes.empty()) memcpy(block, asset.bytes.data(), asset.bytes.size());
  blocksOut_.push_back(block);
  if (size) *size = static_cast<uint32_t>(asset.bytes.size());
  return block;
}

OrvoWord ReplayEngine::Asset_Free(void* data) {
  // A pointer that is not in blocksOut_ is ignored.
  auto out = std::find(blocksOut_.begin(), blocksOut_.end(), data);
  if (out != blocksOut_.end()) {
    free(*out);
    blocksOut_.erase(out);
  }
  return 0;
}
