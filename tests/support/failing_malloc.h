// Makes malloc, realloc and calloc fail on demand in unit tests. The test
// executable is linked with -Wl,--wrap=malloc, -Wl,--wrap=realloc and
// -Wl,--wrap=calloc, so every such call in the renderer's objects comes
// here; the C++ runtime's own allocations are not affected.
#pragma once

#include <stddef.h>

namespace failing_malloc {

// The next `count` mallocs or reallocs asking for exactly `size` bytes
// return null.
void FailNext(size_t size, int count = 1);
// The next `count` callocs asking for exactly `bytes` in all (count of
// elements x element size) return null.
void FailNextCalloc(size_t bytes, int count = 1);
// Calls (malloc or calloc) that have failed since the last Reset.
int Failures();
void Reset();

}  // namespace failing_malloc
