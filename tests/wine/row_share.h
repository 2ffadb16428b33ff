// Which rows of a table of checks one run of a Windows test program takes,
// so that CTest can spread one table over several processes (each row gets
// a fresh window and renderer, which is what takes the time under Wine).
//
//   PROGRAM [--share K/N] PLUGIN_FILE...
// With --share K/N the run takes the rows whose position i in the table has
// i % N == K; without it, every row.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <string.h>

struct RowShare {
  int index = 0;
  int count = 1;

  bool Takes(size_t row) const { return static_cast<int>(row % count) == index; }
};

// Takes a leading "--share K/N" off argv, moving the rest up. False, with a
// message, when it is malformed (N < 1, K outside 0..N-1).
inline bool TakeRowShare(int& argc, char** argv, RowShare* share) {
  if (argc < 2 || strcmp(argv[1], "--share") != 0) return true;
  int index = -1, count = 0;
  char rest = 0;
  if (argc < 3 || sscanf(argv[2], "%d/%d%c", &index, &count, &rest) != 2 || count < 1 ||
      index < 0 || index >= count) {
    fprintf(stderr, "%s: --share takes K/N with 0 <= K < N\n", argv[0]);
    return false;
  }
  share->index = index;
  share->count = count;
  for (int i = 3; i <= argc; ++i) argv[i - 2] = argv[i];  // argv[argc] is null
  argc -= 2;
  return true;
}
