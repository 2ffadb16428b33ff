// One play of a capture through a renderer plug-in file, on a window of its
// own: the frames up to the last one asked for, read back and timed as
// asked, and then, when the capture is played to its end, what the game did
// after its last frame (freeing its surfaces and canvases).
#pragma once

#include <stdint.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_format/capture_reader.h"
#include "host_window.h"
#include "plugin_library.h"
#include "replay_engine.h"
#include "replay_pictures.h"
#include "replay_player.h"

// What a pass plays.
struct PassPlan {
  std::string capture;
  uint32_t first = 0;  // the first frame timed
  uint32_t last = 0;   // the last frame played in every play
  // After the last frame, the records up to `end` are played too (once,
  // after the repeated plays): `end` is the file's end, or where a cut
  // capture's whole part ends.
  bool toTheEnd = true;
  uint64_t end = UINT64_MAX;
  std::set<uint32_t> chosen;  // the frames read back
  int plays = 1;              // of the frames from `first` to `last`
  int windowWidth = 0;        // the largest screen the capture answered
  int windowHeight = 0;
  bool quiet = false;
  RunFollower* runs = nullptr;  // told every call played, when given
};

// What one pass gave.
struct PassResult {
  std::map<uint32_t, ReplayPicture> pictures;     // of the chosen frames
  std::map<uint32_t, std::vector<double>> times;  // milliseconds of each play, by frame
};

class Pass {
 public:
  Pass(PassPlan plan, const PluginLibrary& library, std::string pluginPath)
      : plan_(std::move(plan)), library_(library), pluginPath_(std::move(pluginPath)) {}

  // A replay status (replay_options.h): kDone, or the status with the
  // reason in `error`. The window and the renderer stay to the end of the
  // process: the renderer never gives back its OpenGL context.
  int Run(PassResult* result, std::string* error);

  // While playing: the frame being played, and what its screen shows in
  // the back buffer now (the size as for the frames read back).
  uint32_t PlayingFrame() const { return player_ ? player_->Frame() : 0; }
  SurfaceId CapturedSurface(SurfaceId replayed) const {
    return player_ ? player_->CapturedSurface(replayed) : replayed;
  }
  ReplayPicture ReadDrawnSoFar();

 private:
  using Clock = std::chrono::steady_clock;

  int StartRenderer(std::string* error);
  void ArmReadBack(uint32_t frame);
  void ReadBack();
  void ScreenSize(int* width, int* height) const;
  void NoteFrameEnd(uint32_t frame);
  bool PlayAgain(const std::vector<CaptureRecord>& range, std::string* error);

  const PassPlan plan_;
  const PluginLibrary& library_;
  std::string pluginPath_;
  PassResult* result_ = nullptr;

  ReplayEngine engine_;
  std::unique_ptr<HostWindow> window_;
  ORVO* renderer_ = nullptr;
  std::unique_ptr<ReplayPlayer> player_;
  bool swapsWatched_ = false;
  bool readingBack_ = true;  // only the first play of the range reads back
  bool armed_ = false;       // a chosen frame is to be read at the next swap
  uint32_t armedFrame_ = 0;
  Clock::time_point frameStart_;
  Clock::duration readBack_{};
};
