/*
 * Works out from the environment where the renderer and the capture file lie and how large a
 * capture may grow, and creates the capture file under the first free name. An unset or empty
 * variable gives way to a file name beside the plug-in or to the default limit. Nothing is kept
 * between calls: each reads the environment anew and writes its answer into the caller's buffer or
 * returns it.
 */
#include "capture_settings.h"

#include <string.h>

#include "capture_log.h"
#include "capture_platform.h"

namespace {

const char kRendererVariable[] = "ORVO_CAPTURE_RENDERER";
const char kFileVariable[] = "ORVO_CAPTURE_FILE";
const char kLimitVariable[] = "ORVO_CAPTURE_LIMIT_MB";
#if defined(_WIN32)
const char kRendererBeside[] = "orvo_ogl.orvop";
#else
const char kRendererBeside[] = "orvo_ogl.so";
#endif
const char kCaptureBeside[] = "orvo_capture.orvocap";

// The variable's value, else `name` beside the capture plug-in's own file.
void NamedOrBeside(const char* variable, const char* name, char* path, size_t size) {
  if (const char* named = EnvironmentValue(variable)) {
    snprintf(path, size, "%s", named);
    return;
  }
  char folder[512];
  CapturePluginFolder(folder, sizeof folder);
  // The folder brings its own trailing separator; when it is empty, the bare file name is left.
  snprintf(path, size, "%s%s", folder, name);
}

// `path` with "-number" before its extension (at its end when its last
// part has none) into `numbered`; false when it does not fit.
bool NumberedName(const char* path, uint32_t number, char* numbered, size_t size) {
  const char* extension = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  const char* backslash = strrchr(path, '\\');
  const char* separator = slash && (!backslash || slash > backslash) ? slash : backslash;
  // A dot before the last separator belongs to a folder: number 2 turns "a.b/run" into
  // "a.b/run-2", but "a/run.x" into "a/run-2.x".
  if (!extension || (separator && extension < separator)) extension = path + strlen(path);
  const int written = snprintf(numbered, size, "%.*s-%u%s", static_cast<int>(extension - path),
                               path, static_cast<unsigned>(number), extension);
  // snprintf returns the length it needed, so a result of `size` or more means the name was cut.
  return written > 0 && static_cast<size_t>(written) < size;
}

}  // namespace

void RendererPath(char* path, size_t size) {
  NamedOrBeside(kRendererVariable, kRendererBeside, path, size);
}

void CapturePath(char* path, size_t size) {
  NamedOrBeside(kFileVariable, kCaptureBeside, path, size);
}

uint64_t SizeLimit(ORVO* log) {
  const char* value = EnvironmentValue(kLimitVariable);
  if (!value) return kDefaultLimitMiB << 20;
  bool whole = true;
  uint64_t mebibytes = 0;
  for (const char* at = value; *at; ++at) {
    if (*at < '0' || *at > '9') {
      whole = false;
      break;
    }
    // Held just past the largest, however many digits follow.
    mebibytes = mebibytes * 10 + static_cast<uint64_t>(*at - '0');
    // Without this cap a long row of digits could wrap around to a number within the range.
    if (mebibytes > kMostLimitMiB) mebibytes = kMostLimitMiB + 1;
  }
  if (whole && mebibytes >= kLeastLimitMiB && mebibytes <= kMostLimitMiB) return mebibytes << 20;
  // Only a whole number too large gets the largest limit; one too small, or text such as "2GB",
  // gets the default.
  const uint64_t taken = whole && mebibytes > kMostLimitMiB ? kMostLimitMiB : kDefaultLimitMiB;
  LogCaptureLine(log,
                 "ORVO capture: %s \"%s\" is not a whole number of MiB from %llu to %llu; the "
                 "limit is %llu MiB",
                 kLimitVariable, value, static_cast<unsigned long long>(kLeastLimitMiB),
                 static_cast<unsigned long long>(kMostLimitMiB),
                 static_cast<unsigned long long>(taken));
  return taken << 20;
}

// Tries `path` itself, then "-2", "-3" and on. Create both tests and claims a name, so two
// processes starting together cannot share one. `taken` is written only on success.
bool CreateCaptureFile(const char* path, CaptureOutput* output, char* taken, size_t size) {
  char name[1024];
  for (uint32_t number = 1; number <= kMostNumberedName; ++number) {
    const char* tried = path;
    if (number > 1) {
      if (!NumberedName(path, number, name, sizeof name)) return false;
      tried = name;
    }
    bool nameTaken = false;
    if (output->Create(tried, &nameTaken)) {
      snprintf(taken, size, "%s", tried);
      return true;
    }
    if (!nameTaken) return false;  // no folder, no right to write there: no other name will do
  }
  return false;
}
