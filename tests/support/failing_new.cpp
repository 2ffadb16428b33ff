// The replacement global operator new and delete of failing_new.h. They sit
// on malloc and free, so the sanitizers still see every block.
#include "failing_new.h"

#include <stdlib.h>

#include <new>

namespace {
size_t failingSize = 0;
bool armed = false;
int failures = 0;
}  // namespace

void* operator new(size_t size) {
  if (armed && size == failingSize) {
    armed = false;
    ++failures;
    throw std::bad_alloc();
  }
  void* block = malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

namespace failing_new {

void FailNext(size_t size) {
  failingSize = size;
  armed = true;
}

int Failures() { return failures; }

void Reset() {
  armed = false;
  failingSize = 0;
  failures = 0;
}

}  // namespace failing_new
