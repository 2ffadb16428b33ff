// What the host guide answers where the interface's header leaves it open,
// measured on a plug-in file loaded as a host loads it: which pixels a line
// lights, the text Core_Log hands on, the contract of Asset_Load, which
// OpenGL state a frame gives back and which the renderer keeps, that
// loaded alpha is straight, how many surfaces and canvases live at once,
// and that the renderer touches its engine no more once the last
// Core_Release has returned.
//
// Portable C++ with no test framework: the native tests (tests/gl, Mesa
// under Xvfb) and a Windows program run under Wine (tests/wine) run the
// same table. CMake target: orvo_host_answers, in both configurations.
//
// Each answer runs on a new window and a fresh renderer object whose
// engine is an AnswerHost; empty failures mean the answer holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pixel_scenarios.h"
#include "plugin_library.h"
#include "recording_host.h"

namespace host_answers {

// A recording host whose Asset_Load answers one image in the way an answer
// asks, and notes what the renderer handed it.
class AnswerHost : public RecordingHost {
 public:
  enum class Answer { Block, Null, BlockWithoutSize };

  Answer answer = Answer::Block;
  size_t blockOffset = 0;          // the block's address is this far past an 8-byte boundary
  std::vector<uint8_t> file;       // the asset
  const char* nameSeen = nullptr;  // what Asset_Load got
  std::string nameBytes;
  uint32_t sizeOnEntry = 0xFFFFFFFFu;
  int frees = 0;

  void* Asset_Load(const char* name, uint32_t* size) override;
  OrvoWord Asset_Free(void* block) override;

 private:
  void* Block();
  std::vector<uint8_t> storage_;
};

struct Answer {
  const char* name;  // letters, digits and underscores: usable as a test name
  void (*run)(pixel_scenarios::ScenarioContext& context);
};

const std::vector<Answer>& Answers();

// Runs the answer on a new window with a fresh renderer of `plugin`, and
// releases it. Null for no window or no renderer is a failure too.
std::vector<std::string> RunAnswer(const Answer& answer, const PluginLibrary& plugin);

// The last Core_Release calls nothing of the engine, and a renderer made
// after it, with an engine of its own, sets up and draws while the first
// engine is gone.
std::vector<std::string> TheLastReleaseLeavesTheEngineAlone(const PluginLibrary& plugin);

}  // namespace host_answers
