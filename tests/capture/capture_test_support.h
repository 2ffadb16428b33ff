// What the capture's GoogleTest programs share: the capture plug-in loaded
// as a game loads it, with the recording renderer (recording_renderer.h)
// behind it, and a capture file played back through the replayer's player.
// The programs define ORVO_CAPTURE_PLUGIN, ORVO_CAPTURE_TEST_RENDERER and
// ORVO_CAPTURE_TEST_FOLDER.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "capture_format/capture_reader.h"
#include "plugin_library.h"
#include "recording_renderer.h"
#include "replay_engine.h"
#include "replay_player.h"

inline std::string CaptureFilePath(const std::string& name) {
  return std::string(ORVO_CAPTURE_TEST_FOLDER) + "/" + name + ".orvocap";
}

// The capture plug-in loaded once for the whole program, as a game loads
// it, with the recording renderer as its real renderer.
inline PluginLibrary& CapturePlugin() {
  static std::unique_ptr<PluginLibrary> library = [] {
    setenv("ORVO_CAPTURE_RENDERER", ORVO_CAPTURE_TEST_RENDERER, 1);
    std::string error;
    auto loaded = PluginLibrary::Load(ORVO_CAPTURE_PLUGIN, &error);
    EXPECT_NE(loaded, nullptr) << error;
    return loaded;
  }();
  return *library;
}

// The recording renderer the capture plug-in made, in the file it loaded.
inline RecordingRenderer* RendererBehindTheCapture() {
  void* module = dlopen(ORVO_CAPTURE_TEST_RENDERER, RTLD_NOW | RTLD_NOLOAD);
  auto made = module ? reinterpret_cast<RecordingRenderer* (*)()>(
                           dlsym(module, "RecordingRendererMade"))
                     : nullptr;
  return made ? made() : nullptr;
}

// A capture played through the replayer's player onto `target`; the
// reason of the first fault, or empty.
inline std::string Replay(const std::string& path, ORVO& target, ReplayEngine& engine) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path;
  std::string error;
  CaptureReader reader;
  if (reader.Open(file, &error)) {
    ReplayPlayer player(target, engine, reader.WordSize());
    CaptureRecord record;
    while (reader.Next(&record, &error) == CaptureReader::kRecord && player.Play(record, &error)) {
    }
  }
  fclose(file);
  return error;
}

inline long FileSize(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return -1;
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fclose(file);
  return size;
}
