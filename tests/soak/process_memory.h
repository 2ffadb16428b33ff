// How much memory the process has in use, for runs that must stay flat.
#pragma once

struct MemoryInUse {
  // Bytes of live allocations. Windows: the busy blocks of every heap of
  // the process, where the C runtime's malloc lives. Linux: what malloc has
  // handed out and not got back, in every arena and mapped block.
  long long heapBytes = 0;
  // The resident set, in bytes; -1 where it is not measured (Windows, whose
  // private-bytes figure reads 0 under Wine).
  long long residentBytes = -1;
};

MemoryInUse MeasureMemoryInUse();
