#include "replay_pass.h"

#include <stdio.h>

#include "capture_format/capture_format.h"
#include "quiet_host.h"
#include "replay_options.h"
#include "replay_swaps.h"

int Pass::StartRenderer(std::string* error) {
  window_ = HostWindow::Open("orvo_replay", plan_.windowWidth, plan_.windowHeight);
  if (!window_) {
    *error = "cannot open a window (is DISPLAY set?)";
    return kCannotRun;
  }
  engine_.window = window_->Handle();
  engine_.quiet = plan_.quiet;
  swapsWatched_ = WatchSwaps(library_);
  renderer_ = library_.Initialize(&engine_);
  if (!renderer_) {
    *error = pluginPath_ + ": Plugin_Initialize gave no renderer";
    return kCannotRun;
  }
  SetSwapWatcher([this] { ReadBack(); });
  return kDone;
}

// Just before a chosen frame's Frame_End: its picture is read at the swap,
// or, for a file whose swaps are not seen, now, the renderer made to draw
// what it queued.
void Pass::ArmReadBack(uint32_t frame) {
  if (!readingBack_ || !plan_.chosen.count(frame)) return;
  armed_ = true;
  armedFrame_ = frame;
  if (!swapsWatched_) ReadBack();
}

// The frame's own screen size, as the capture last answered it: a game's
// window may be resized.
void Pass::ScreenSize(int* width, int* height) const {
  auto side = [this](StateOp16 id, int window) {
    auto answered = engine_.values.find(id);
    return answered == engine_.values.end() || answered->second <= 0 ? window : answered->second;
  };
  *width = side(STATE_WIDTH, plan_.windowWidth);
  *height = side(STATE_HEIGHT, plan_.windowHeight);
}

ReplayPicture Pass::ReadDrawnSoFar() {
  int width, height;
  ScreenSize(&width, &height);
  return ReadBackBuffer(width, height);
}

void Pass::ReadBack() {
  if (!armed_) return;
  armed_ = false;
  int width, height;
  ScreenSize(&width, &height);
  Clock::time_point reading = Clock::now();
  result_->pictures[armedFrame_] = swapsWatched_
                                       ? ReadBackBuffer(width, height)
                                       : ReadFrameBeforeSwap(*renderer_, width, height);
  readBack_ += Clock::now() - reading;
}

// A frame's time ends at its frame mark, its read-back left out.
void Pass::NoteFrameEnd(uint32_t frame) {
  Clock::time_point now = Clock::now();
  if (frame >= plan_.first) {
    result_->times[frame].push_back(
        std::chrono::duration<double, std::milli>(now - frameStart_ - readBack_).count());
  }
  frameStart_ = now;
  readBack_ = {};
  window_->PumpEvents();
}

bool Pass::PlayAgain(const std::vector<CaptureRecord>& range, std::string* error) {
  readingBack_ = false;
  for (int play = 1; play < plan_.plays; ++play) {
    frameStart_ = Clock::now();
    uint32_t frame = plan_.first;
    for (const CaptureRecord& kept : range) {
      if (!player_->Play(kept, error)) return false;
      if (kept.kind == capture_format::kFrameMarkRecord) NoteFrameEnd(frame++);
    }
  }
  return true;
}

int Pass::Run(PassResult* result, std::string* error) {
  result_ = result;
  FILE* file = fopen(plan_.capture.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return kBadCapture;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  if (!reader.Open(file, error)) return kBadCapture;

  // The records of the frames from `first` to `last`, kept for the plays
  // after the first when timing.
  std::vector<CaptureRecord> range;
  bool rangePlayed = false;
  CaptureRecord record;
  frameStart_ = Clock::now();
  for (;;) {
    CaptureReader::Result next = reader.Next(&record, error);
    if (next == CaptureReader::kEndOfFile) break;
    // Past a cut capture's whole part, the record cut short among them.
    if (next != CaptureReader::kFault && record.offset >= plan_.end) break;
    if (next != CaptureReader::kRecord) return kBadCapture;
    if (!player_ && record.kind != capture_format::kOperationRecord &&
        record.kind != capture_format::kDrawRunRecord &&
        record.kind != capture_format::kKeyFrameRecord) {
      // Answers the engine gave before the first operation (the screen size
      // Core_Setup asks for) need no renderer yet.
      QuietHost none;
      ReplayPlayer early(none, engine_, reader.WordSize());
      if (!early.Play(record, error)) return kBadCapture;
      continue;
    }
    if (!player_) {
      if (int status = StartRenderer(error)) return status;
      player_ = std::make_unique<ReplayPlayer>(*renderer_, engine_, reader.WordSize());
      player_->beforeFrameEnd = [this](uint32_t frame) { ArmReadBack(frame); };
      player_->runs = plan_.runs;
    }
    if (plan_.plays > 1 && !rangePlayed && player_->Frame() >= plan_.first) {
      range.push_back(record);
    }
    if (!player_->Play(record, error)) return kBadCapture;
    // A Frame_End that did not swap (no frame open) left the back buffer
    // as it was.
    ReadBack();
    if (record.kind == capture_format::kFrameMarkRecord && !rangePlayed) {
      NoteFrameEnd(player_->Frame() - 1);
      if (player_->Frame() > plan_.last) {
        if (!PlayAgain(range, error)) return kBadCapture;
        range.clear();
        rangePlayed = true;
        if (!plan_.toTheEnd) break;
      }
    }
  }
  SetSwapWatcher(nullptr);
  if (!player_) return kDone;
  // The replay's one holder gives the renderer back, as a game does at its
  // end: a debug file then writes its summary of the frames.
  renderer_->Core_Release();
  return kDone;
}
