// The host guide's answers (host_answers.h) on the native plug-in file
// orvo_ogl.so, on real OpenGL (Mesa under the X display of DISPLAY): each
// answer as its own test case, on a new window and a fresh renderer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_answers.h"
#include "host_window.h"
#include "plugin_library.h"

namespace host_answers {

// Names the answer in gtest's messages.
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

}  // namespace host_answers

namespace {

using host_answers::Answer;

// Loaded once and kept: the renderer never releases its contexts.
const PluginLibrary* Plugin() {
  static std::string error;
  static std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(ORVO_PLUGIN_PATH, &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin.get();
}

bool HaveADisplay() { return HostWindow::Open("display?", 16, 16) != nullptr; }

class HostAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(HostAnswer, HoldsOnThePlugin) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  for (const std::string& failure : host_answers::RunAnswer(GetParam(), *plugin)) {
    ADD_FAILURE() << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Guide, HostAnswer, ::testing::ValuesIn(host_answers::Answers()),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                           return std::string(info.param.name);
                         });

TEST(HostAnswers, TheLastReleaseLeavesTheEngineAlone) {
  if (!HaveADisplay()) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  for (const std::string& failure : host_answers::TheLastReleaseLeavesTheEngineAlone(*plugin)) {
    ADD_FAILURE() << failure;
  }
}

}  // namespace
