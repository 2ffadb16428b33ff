/*
 * Wraps the C allocation functions: a request whose size matches the armed one returns null and
 * uses up one pending failure, and any other goes to the real allocator. malloc and realloc draw
 * on one shared count, calloc on its own, and all three add to the same total of failures.
 */
#include "failing_malloc.h"

#include <stdint.h>

namespace {
size_t failingSize = 0;
int failuresLeft = 0;
int failures = 0;
size_t failingCallocBytes = 0;
int callocFailuresLeft = 0;
}  // namespace

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);

extern "C" void* __wrap_malloc(size_t size) {
  if (failuresLeft > 0 && size == failingSize) {
    --failuresLeft;
    ++failures;
    return nullptr;
  }
  return __real_malloc(size);
}

// A block that cannot grow stays as it was, as the C runtime leaves it.
extern "C" void* __wrap_realloc(void* block, size_t size) {
  if (failuresLeft > 0 && size == failingSize) {
    --failuresLeft;
    ++failures;
    return nullptr;
  }
  return __real_realloc(block, size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  // A product that overflows size_t cannot be the armed size.
  bool armed = callocFailuresLeft > 0 && (size == 0 || count <= SIZE_MAX / size) &&
               count * size == failingCallocBytes;
  // With 64 bytes armed, calloc(4, 16) and calloc(64, 1) both fail; the size == 0 test above
  // prevents a division by zero.
  if (armed) {
    --callocFailuresLeft;
    ++failures;
    return nullptr;
  }
  return __real_calloc(count, size);
}

namespace failing_malloc {

// Arming again replaces the earlier size and count instead of adding to them.
void FailNext(size_t size, int count) {
  failingSize = size;
  failuresLeft = count;
}

void FailNextCalloc(size_t bytes, int count) {
  failingCallocBytes = bytes;
  callocFailuresLeft = count;
}

int Failures() { return failures; }

void Reset() {
  failingSize = 0;
  failuresLeft = 0;
  failures = 0;
  failingCallocBytes = 0;
  callocFailuresLeft = 0;
}

}  // namespace failing_malloc
