// Makes malloc fail on demand in unit tests. The test executable is linked
// with -Wl,--wrap=malloc, so every malloc in the renderer's objects comes
// here; the C++ runtime's own allocations are not affected.
#pragma once

#include <stddef.h>

namespace failing_malloc {

// The next `count` calls asking for exactly `size` bytes return null.
void FailNext(size_t size, int count = 1);
// Calls for `size` that have failed since the last Reset.
int Failures();
void Reset();

}  // namespace failing_malloc
