/*
 * Plays a capture once and prints a CSV row for each frame the pass timed, joining three sources
 * by frame number: the follower's run counts, the pass's own times, and the player's times, which
 * need a second reading of the file. Printing starts after the play has succeeded, so a failed
 * play leaves no partial table.
 */
#include "replay_figures.h"

#include <stdio.h>

#include <map>
#include <memory>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "replay_runs.h"

using namespace capture_format;

namespace {

bool IsFrameMark(const CaptureRecord& record) { return record.kind == kFrameMarkRecord; }

// The player's time of each frame, in milliseconds, from the frame marks:
// the time from the mark before. A file that cannot be read leaves none;
// the play says why.
std::map<uint32_t, double> PlayerTimes(const std::string& path) {
  std::map<uint32_t, double> times;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return times;
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  CaptureReader reader;
  std::string error;
  if (!reader.Open(file, &error)) return times;
  CaptureRecord record;
  bool before = false;
  uint64_t last = 0;
  // The end of the file, a cut and a fault all end the loop, and the times found up to there are
  // kept.
  while (reader.Skip(&record, &error, IsFrameMark) == CaptureReader::kRecord) {
    if (record.kind != kFrameMarkRecord) continue;
    PayloadReader in(record.payload, reader.WordSize());
    const uint32_t frame = in.U32();
    const uint64_t at = in.U64();
    if (!in.Whole()) continue;
    // Marks are in microseconds: 1000000 then 1016700 gives 16.7 ms. A mark earlier than the last
    // gets no entry, since the unsigned difference would wrap, but it still becomes the base for
    // the next.
    if (before && at >= last) times[frame] = static_cast<double>(at - last) / 1000.0;
    before = true;
    last = at;
  }
  return times;
}

}  // namespace

int PrintFigures(const ReplayOptions& options, PassPlan plan, const PluginLibrary& renderer,
                 std::string* error) {
  plan.plays = 1;
  std::map<uint32_t, FrameRunCounts> counted;
  RunFollower follower;
  plan.runs = &follower;
  // Kept to the end of the process, as every pass is.
  Pass* pass = new Pass(plan, renderer, options.plugin);
  // Set after the pass is made, because the counts carry no frame number here and the pass is
  // asked which frame is playing.
  follower.frameCounted = [&](const FrameRunCounts& counts) {
    counted[pass->PlayingFrame()] = counts;
  };
  PassResult played;
  if (int status = pass->Run(&played, error)) {
    if (status == kBadCapture) *error = options.capture + " " + *error;
    return status;
  }
  const std::map<uint32_t, double> playerTimes = PlayerTimes(options.capture);

  printf("frame,calls,primitives,runs,texture_binds");
#define FIGURES_COLUMN(name, text, remedy) printf(",ended_%s", #name);
  ORVO_RUN_ENDS(FIGURES_COLUMN)
#undef FIGURES_COLUMN
  printf(",player_ms,replay_ms\n");
  for (const auto& [frame, times] : played.times) {
    const FrameRunCounts& counts = counted[frame];
    printf("%u,%lld,%lld,%lld,%lld", frame, counts.calls, counts.primitives, counts.runs,
           counts.binds);
    for (long long ended : counts.endedBy) printf(",%lld", ended);
    auto player = playerTimes.find(frame);
    if (player != playerTimes.end()) {
      printf(",%.3f", player->second);
    } else {
      // The empty field keeps replay_ms in its column.
      printf(",");
    }
    printf(",%.3f\n", times.empty() ? 0.0 : times.front());
  }
  return kDone;
}
