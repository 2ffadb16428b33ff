// Makes operator new fail on demand in the unit tests that link
// failing_new.cpp, which replaces the global operator new and delete of the
// whole program: the next allocation of an armed size throws
// std::bad_alloc, as an exhausted heap would, and every other one is
// served by malloc.
#pragma once

#include <stddef.h>

namespace failing_new {

// The next operator new asking for exactly `size` bytes throws.
void FailNext(size_t size);
// Allocations that have failed since the last Reset.
int Failures();
void Reset();

}  // namespace failing_new
