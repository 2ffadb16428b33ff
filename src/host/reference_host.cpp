#include "reference_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "formatted_text.h"

namespace {

bool IsPortableFilenameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool IsSafeComponent(const std::string& component) {
  if (component.empty() || component.front() == '.' || component.back() == '.') return false;
  return std::all_of(component.begin(), component.end(), IsPortableFilenameCharacter);
}

// The whole content of a regular file, in a block of the ordinary allocator
// with its length in `length`; null when the file cannot be had whole.
void* ReadWholeFile(const std::string& path, uint32_t* length) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  void* block = nullptr;
  struct stat status;
  // Only a regular file: not a folder, and not a device that Windows finds
  // under names such as CON in every folder (reading one could block).
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<unsigned long long>(status.st_size) <= UINT32_MAX) {
    size_t bytes = static_cast<size_t>(status.st_size);
    block = malloc(bytes + 1);  // an empty file still gets a block of its own
    if (block && fread(block, 1, bytes, file) == bytes) {
      *length = static_cast<uint32_t>(bytes);
    } else {
      free(block);
      block = nullptr;
    }
  }
  fclose(file);
  return block;
}

}  // namespace

// Asset names come from the application and from its data files, so they are
// taken the way file names from outside are: in the standard safe form, a
// relative path of components separated by '/', each made only of the
// portable filename characters (A-Z a-z 0-9 . _ -), not empty, and neither
// beginning nor ending with '.'. That refuses absolute paths, drive letters
// and network names, '\' separators, "." and ".." (no step leads out of the
// folder), hidden files, and the trailing dots that Windows drops from names.
bool IsSafeAssetName(const char* name) {
  if (!name) return false;
  std::string path(name);
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    if (!IsSafeComponent(path.substr(start, end - start))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

ReferenceHost::ReferenceHost(OrvoWord window, std::string assetFolder)
    : window_(window), assetFolder_(std::move(assetFolder)) {}

ReferenceHost::~ReferenceHost() {
  for (void* block : blocksOut_) free(block);
}

// The engine's log is line by line: a message without a line feed of its
// own (three of the renderer's four) gets one.
OrvoWord ReferenceHost::Core_Log(const char* format, ...) {
  if (!format) return 0;
  va_list arguments;
  va_start(arguments, format);
  std::string message = FormattedText(format, arguments);
  va_end(arguments);

  if (message.empty() || message.back() != '\n') message += '\n';
  fputs(message.c_str(), stderr);
  return 0;
}

OrvoWord ReferenceHost::State_GetHandle(StateOp15 id) { return id == STATE_WINDOW ? window_ : 0; }

int32_t ReferenceHost::State_GetValue(StateOp16 id) {
  switch (id) {
    case STATE_WIDTH:
      return kScreenWidth;
    case STATE_HEIGHT:
      return kScreenHeight;
  }
  return 0;
}

void* ReferenceHost::Asset_Load(const char* name, uint32_t* size) {
  if (!IsSafeAssetName(name)) return nullptr;
  uint32_t length = 0;
  void* block = ReadWholeFile(assetFolder_ + "/" + name, &length);
  if (!block) return nullptr;
  blocksOut_.push_back(block);
  if (size) *size = length;
  return block;
}

// Only blocks of Asset_Load are freed, each once; anything else is ignored.
OrvoWord ReferenceHost::Asset_Free(void* data) {
  auto out = std::find(blocksOut_.begin(), blocksOut_.end(), data);
  if (out != blocksOut_.end()) {
    free(*out);
    blocksOut_.erase(out);
  }
  return 0;
}
