// The engine a replay gives the renderer: it answers the renderer's calls
// from the capture instead of from a game. State_GetValue gets the value
// the capture recorded last before the operation being played (a game's
// window may be resized), each Asset_Load gets the next recorded answer for
// that name (its bytes, or none), the window is the replayer's own, and the
// log goes to standard error. Every other operation answers 0 (QuietHost):
// a renderer forwards nothing to its engine that a replay would need.
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "quiet_host.h"

struct RecordedAsset {
  std::string name;
  bool nameGiven = true;
  bool found = false;
  std::vector<uint8_t> bytes;
};

class ReplayEngine final : public QuietHost {
 public:
  OrvoWord Core_Log(const char* format, ...) override;
  OrvoWord State_GetHandle(StateOp15 id) override;
  int32_t State_GetValue(StateOp16 id) override;
  void* Asset_Load(const char* name, uint32_t* size) override;
  OrvoWord Asset_Free(void* data) override;

  ~ReplayEngine();

  OrvoWord window = 0;
  bool quiet = false;  // the renderer's log lines are not shown
  std::map<uint32_t, int32_t> values;  // State_GetValue's answers, by identifier
  std::deque<RecordedAsset> assets;    // Asset_Load's answers still to be given

 private:
  std::vector<void*> blocksOut_;
};
