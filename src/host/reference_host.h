// The reference host engine: the least a host must offer for the plug-in to
// draw. Of the engine interface it answers only the five services the
// renderer calls; every other operation answers 0 (QuietHost).
//
//   Core_Log(format, ...)            writes the message to standard error
//   State_GetHandle(STATE_WINDOW)    the window to draw in
//   State_GetValue(STATE_WIDTH)      kScreenWidth (scene_screen.h)
//   State_GetValue(STATE_HEIGHT)     kScreenHeight
//   Asset_Load(name, &size)          the whole file `name` of the asset folder
//   Asset_Free(block)                gives back a block of Asset_Load
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "quiet_host.h"
#include "scene_screen.h"

class ReferenceHost final : public QuietHost {
 public:
  ReferenceHost(OrvoWord window, std::string assetFolder);
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  OrvoWord Core_Log(const char* format, ...) override;
  OrvoWord State_GetHandle(StateOp15 id) override;
  int32_t State_GetValue(StateOp16 id) override;
  void* Asset_Load(const char* name, uint32_t* size) override;
  OrvoWord Asset_Free(void* data) override;

 private:
  OrvoWord window_;
  std::string assetFolder_;
  std::vector<void*> blocksOut_;  // handed out by Asset_Load, not yet given back
};

// Whether an asset name stays inside the asset folder; see reference_host.cpp.
bool IsSafeAssetName(const char* name);
