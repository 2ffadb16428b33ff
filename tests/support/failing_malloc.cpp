#include "failing_malloc.h"

namespace {
size_t failingSize = 0;
int failuresLeft = 0;
int failures = 0;
}  // namespace

extern "C" void* __real_malloc(size_t size);

extern "C" void* __wrap_malloc(size_t size) {
  if (failuresLeft > 0 && size == failingSize) {
    --failuresLeft;
    ++failures;
    return nullptr;
  }
  return __real_malloc(size);
}

namespace failing_malloc {

void FailNext(size_t size, int count) {
  failingSize = size;
  failuresLeft = count;
}

int Failures() { return failures; }

void Reset() {
  failingSize = 0;
  failuresLeft = 0;
  failures = 0;
}

}  // namespace failing_malloc
