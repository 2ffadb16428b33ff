// A small game for the capture's tests of a game's end
// (capture_writer_tests.cpp): it loads the capture plug-in as a game does,
// with a recording engine, draws frames of a few quads, and ends as the
// scenario on its command line says. The capture's renderer and file come
// from the environment (ORVO_CAPTURE_RENDERER, ORVO_CAPTURE_FILE).
//
//   frames N MS    N frames MS milliseconds apart, then the end of main,
//                  without Core_Release
//   fork HOW       3 frames, a fork whose child draws 2 frames of its own
//                  and ends by HOW (exit: without Core_Release; release:
//                  with it), 3 frames more, Core_Release
//   unload N       N frames, then the plug-in file unloaded without
//                  Core_Release; says whether it was unloaded and how many
//                  threads the process has then
//   killed N       N frames 2 ms apart, each loading and freeing a source
//                  of 100 kB, then killed by SIGKILL, as by a crash that
//                  no handler sees (keep_last_tests.cpp)
//   pipe WHAT      frames 10 ms apart for half a second into a capture file
//                  whose reader goes away after the header; WHAT is frames
//                  alone or source (a source larger than the capture's
//                  buffer after the first 100 ms too); says whether SIGPIPE
//                  is as the game left it
//
// Prints the engine's log lines ("log: ...") at the end; exits 0 unless it
// cannot run its scenario.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "recording_host.h"

namespace {

using Initialize = ORVO* (*)(ORVO* host);

void SleepMilliseconds(long milliseconds) {
  timespec pause = {milliseconds / 1000, milliseconds % 1000 * 1000000};
  nanosleep(&pause, nullptr);
}

void DrawFrame(ORVO& renderer, int frame) {
  Quad quad = {};
  for (int i = 0; i < 10; ++i) {
    quad.vertices[0].x = float(frame * 10 + i);
    quad.surface = SurfaceId(i % 2);
    renderer.Draw_Quad(&quad);
  }
  renderer.Frame_End();
}

void PrintLog(const RecordingHost& engine) {
  for (const std::string& line : engine.logLines) printf("log: %s\n", line.c_str());
}

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

bool Mapped(const char* path) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return false;
  char line[4096];
  bool found = false;
  while (fgets(line, sizeof line, maps)) found = found || strstr(line, path) != nullptr;
  fclose(maps);
  return found;
}

// SIGPIPE with its default action and not blocked: as this game leaves it.
bool PipeSignalAsItWas() {
  struct sigaction action;
  sigset_t blocked;
  sigaction(SIGPIPE, nullptr, &action);
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  return action.sa_handler == SIG_DFL && !sigismember(&blocked, SIGPIPE);
}

int Frames(ORVO& renderer, int frames, long milliseconds) {
  for (int frame = 0; frame < frames; ++frame) {
    if (frame > 0) SleepMilliseconds(milliseconds);
    DrawFrame(renderer, frame);
  }
  return 0;  // and the game ends without Core_Release
}

// The first two frames reach the file before the fork (the capture hands
// a frame to its threads once 8 ms have passed since the last time); the
// third is in the capture's buffer at the fork.
int Fork(ORVO& renderer, const char* how) {
  DrawFrame(renderer, 0);
  SleepMilliseconds(20);
  DrawFrame(renderer, 1);
  SleepMilliseconds(3);
  DrawFrame(renderer, 2);
  fflush(stdout);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    alarm(20);  // a child that hangs ends, and says so in its status
    DrawFrame(renderer, 100);
    DrawFrame(renderer, 101);
    if (strcmp(how, "release") == 0) renderer.Core_Release();
    exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  printf("child ended: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  for (int frame = 3; frame < 6; ++frame) DrawFrame(renderer, frame);
  renderer.Core_Release();
  return 0;
}

int Pipe(ORVO& renderer, const char* what) {
  std::vector<uint8_t> source(5u << 20, 0x3C);
  for (int frame = 0; frame < 50; ++frame) {
    SleepMilliseconds(10);
    DrawFrame(renderer, frame);
    if (frame == 10 && strcmp(what, "source") == 0) {
      renderer.Surface_Load(source.data(), static_cast<uint32_t>(source.size()), false);
    }
  }
  renderer.Core_Release();
  return 0;
}

}  // namespace

int Killed(ORVO& renderer, int frames) {
  std::vector<uint8_t> source(100 * 1024);
  for (int frame = 0; frame < frames; ++frame) {
    source[frame % source.size()] = static_cast<uint8_t>(frame);
    renderer.Surface_Free(renderer.Surface_Load(source.data(), uint32_t(source.size()), false));
    DrawFrame(renderer, frame);
    SleepMilliseconds(2);
  }
  printf("frames drawn: %d\n", frames);
  fflush(stdout);
  raise(SIGKILL);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: capture_test_game frames N MS | fork HOW | unload N | killed N | pipe WHAT\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string scenario = argv[1];
  // A sanitizer's runtime may start a thread of its own at the process's
  // first new thread: one started and ended here first, so that the count
  // before holds it.
  pthread_t first;
  if (pthread_create(&first, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
    pthread_join(first, nullptr);
  }
  const int threadsBefore = ThreadCount();
  void* plugin = dlopen(ORVO_CAPTURE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  Initialize initialize =
      plugin ? reinterpret_cast<Initialize>(dlsym(plugin, "Plugin_Initialize")) : nullptr;
  if (!initialize) {
    fprintf(stderr, "capture_test_game: cannot load %s\n", ORVO_CAPTURE_PLUGIN);
    return 1;
  }
  // The engine outlives the plug-in, to the process's very end.
  RecordingHost& engine = *new RecordingHost;
  ORVO* renderer = initialize(&engine);
  if (!renderer) {
    PrintLog(engine);
    return 1;
  }
  int result = 2;
  if (scenario == "frames" && argc == 4) {
    result = Frames(*renderer, atoi(argv[2]), atol(argv[3]));
  } else if (scenario == "fork") {
    result = Fork(*renderer, argv[2]);
  } else if (scenario == "unload") {
    result = Frames(*renderer, atoi(argv[2]), 0);
    dlclose(plugin);
    printf("unloaded: %s\n", Mapped("orvo_capture") ? "no" : "yes");
    // Counted against the threads before the plug-in came.
    printf("threads after: %d more than before\n", ThreadCount() - threadsBefore);
    SleepMilliseconds(100);  // a thread left in the unloaded code would crash by now
  } else if (scenario == "killed") {
    result = Killed(*renderer, atoi(argv[2]));
  } else if (scenario == "pipe") {
    result = Pipe(*renderer, argv[2]);
    printf("%s\n", PipeSignalAsItWas() ? "SIGPIPE as it was" : "SIGPIPE changed");
  }
  PrintLog(engine);
  return result;
}
