#include "process_memory.h"

#if defined(_WIN32)
#include <windows.h>

#include <vector>
#else
#include <malloc.h>
#include <stdio.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

long long BusyBytes(HANDLE heap) {
  long long bytes = 0;
  if (!HeapLock(heap)) return 0;
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return bytes;
}

}  // namespace

MemoryInUse MeasureMemoryInUse() {
  // A heap may be made between the two calls: ask again until all fit.
  std::vector<HANDLE> heaps(16);
  DWORD count = 0;
  while ((count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data())) >
         heaps.size()) {
    heaps.resize(count);
  }
  MemoryInUse memory;
  for (DWORD i = 0; i < count; ++i) memory.heapBytes += BusyBytes(heaps[i]);
  return memory;
}

#else

namespace {

// The second figure of /proc/self/statm: resident pages.
long long ResidentBytes() {
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  long long totalPages = 0, residentPages = -1;
  if (fscanf(statm, "%lld %lld", &totalPages, &residentPages) != 2) residentPages = -1;
  fclose(statm);
  return residentPages < 0 ? -1 : residentPages * sysconf(_SC_PAGESIZE);
}

}  // namespace

MemoryInUse MeasureMemoryInUse() {
  struct mallinfo2 info = mallinfo2();
  MemoryInUse memory;
  // Blocks from the arenas and blocks mapped on their own.
  memory.heapBytes = static_cast<long long>(info.uordblks + info.hblkhd);
  memory.residentBytes = ResidentBytes();
  return memory;
}

#endif
