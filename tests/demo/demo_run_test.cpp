// Runs the demo program as a user runs it and checks what it leaves behind:
// the screenshot of a fixed frame, the rates and log lines it prints, and a
// plain refusal, never a crash, for what it cannot do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screenshot_probes.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct DemoRunResult {
  int exitCode;        // -1 when the program did not exit by itself (a signal)
  std::string output;  // standard output and standard error together
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// `environment` goes in front of the command, e.g. "env -u DISPLAY".
DemoRunResult RunDemo(const std::vector<std::string>& arguments,
                      const std::string& environment = "",
                      const std::string& program = ORVO_DEMO_PROGRAM) {
  std::string command = environment + " " + Quoted(program);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " 2>&1";
  DemoRunResult run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, got);
  int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// A fresh folder of the build for one test, and for the driver it runs on
// (the same test runs on each driver at the same time).
std::string TestFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* driver = getenv("ORVO_TEST_DRIVER");
  std::string folder = std::string(ORVO_DEMO_TEST_FOLDER) + "/" + test->test_suite_name() + "." +
                       test->name() + (driver ? std::string(".") + driver : std::string());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The short run that CheckDemoScreenshot is made for.
std::vector<std::string> FixedFrameArguments(const std::string& folder) {
  return {"--frames",     std::to_string(kTestFrames), "--sprites", std::to_string(kTestSprites),
          "--screenshot", folder + "/screenshot.png",  "--assets",  folder + "/assets"};
}

TEST(DemoRun, FixedFrameShowsEveryFeature) {
  std::string folder = TestFolder();
  DemoRunResult run = RunDemo(FixedFrameArguments(folder));

  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Mode: 800 x 600\n"));
  EXPECT_THAT(run.output, HasSubstr(std::to_string(kTestFrames) + " frames in"));
  EXPECT_THAT(run.output, HasSubstr("frames per second"));
  EXPECT_THAT(run.output, HasSubstr("primitives per second"));
  EXPECT_THAT(run.output, HasSubstr(folder + "/screenshot.png"));
  EXPECT_THAT(CheckDemoScreenshot(folder + "/screenshot.png"), IsEmpty()) << run.output;
  // Run once per driver, the driver named in the environment: the frame
  // must come from that one.
  if (const char* driver = getenv("ORVO_TEST_DRIVER")) {
    EXPECT_THAT(run.output, HasSubstr(std::string("OGL Driver: ") + driver));
  }
}

// The animation takes its time from the frame number, not from the clock, so
// a frame is the same whatever the speed of the run.
TEST(DemoRun, FrameDependsOnItsNumberAlone) {
  std::string folder = TestFolder();
  std::vector<std::string> arguments = FixedFrameArguments(folder);
  ASSERT_EQ(RunDemo(arguments).exitCode, 0);
  std::string first = FileBytes(folder + "/screenshot.png");
  ASSERT_EQ(RunDemo(arguments).exitCode, 0);
  std::string second = FileBytes(folder + "/screenshot.png");

  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "two runs drew the same frame differently";
}

struct RefusedRun {
  const char* why;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;
};

TEST(DemoRun, RefusesWhatItCannotDo) {
  std::string folder = TestFolder();
  std::string screenshot = folder + "/screenshot.png";
  std::ofstream(folder + "/not-a-folder") << "a file";
  std::ofstream(folder + "/not-a-plugin.so") << "no library";
  const RefusedRun kRuns[] = {
      {"no frame", {"--frames", "0"}, 2, "--frames takes a whole number from 1"},
      {"not a number", {"--frames", "three"}, 2, "--frames takes a whole number"},
      {"trailing letters", {"--frames", "3x"}, 2, "--frames takes a whole number"},
      {"missing value", {"--frames"}, 2, "--frames needs a value"},
      {"negative count", {"--sprites", "-1"}, 2, "--sprites takes a whole number from 0"},
      {"too many sprites", {"--sprites", "100001"}, 2, "to 100000"},
      {"unknown option", {"--fast"}, 2, "unknown option --fast"},
      {"no plug-in file", {"--plugin", folder + "/missing.so"}, 1, "cannot load"},
      {"not a plug-in", {"--plugin", folder + "/not-a-plugin.so"}, 1, "cannot load"},
      {"asset folder is a file",
       {"--assets", folder + "/not-a-folder"},
       1,
       "cannot make the asset folder"},
      {"screenshot folder missing",
       {"--screenshot", folder + "/missing/screenshot.png"},
       1,
       "cannot write the screenshot"},
  };
  for (const RefusedRun& refused : kRuns) {
    std::vector<std::string> arguments = {"--frames", "1",        "--screenshot",
                                          screenshot, "--assets", folder + "/assets"};
    arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
    DemoRunResult run = RunDemo(arguments);
    EXPECT_EQ(run.exitCode, refused.exitCode) << refused.why << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(refused.message)) << refused.why;
    EXPECT_FALSE(std::filesystem::exists(screenshot)) << refused.why;
  }
}

// A copy of the demo in a folder of its own, far from the build's plug-in, as
// one taken out of its package without the plug-in beside it.
TEST(DemoRun, WithoutAPluginSaysWhereItLooked) {
  std::string folder = TestFolder();
  std::string alone = folder + "/orvo_demo";
  std::filesystem::copy_file(ORVO_DEMO_PROGRAM, alone);
  DemoRunResult run = RunDemo({"--frames", "1", "--assets", folder + "/assets"}, "", alone);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("beside the demo, in " + folder));
  EXPECT_THAT(run.output, HasSubstr("nor where the build made it"));
  EXPECT_THAT(run.output, HasSubstr("--plugin FILE"));
}

struct BarePluginName {
  const char* where;
  bool besideTheDemo;  // else in the current folder
};

// `--plugin orvo_capture.so`, as a user types it beside the package's files,
// names the file beside the demo, else the one in the current folder: the
// system's library search would find neither. A copy of the demo alone, so
// that it cannot fall back on the build's plug-in, under a name of its own.
TEST(DemoRun, TakesABarePluginNameFromBesideItOrTheCurrentFolder) {
  const BarePluginName kPlaces[] = {{"beside the demo", true}, {"in the current folder", false}};
  for (const BarePluginName& place : kPlaces) {
    std::string folder = TestFolder();
    std::string game = folder + "/game", current = folder + "/current";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(current);
    std::filesystem::copy_file(ORVO_DEMO_PROGRAM, game + "/orvo_demo");
    std::filesystem::copy_file(ORVO_DEMO_PLUGIN,
                               (place.besideTheDemo ? game : current) + "/renderer_copy.so");
    std::vector<std::string> arguments = FixedFrameArguments(folder);
    arguments.insert(arguments.end(), {"--plugin", "renderer_copy.so"});
    DemoRunResult run = RunDemo(arguments, "cd " + Quoted(current) + " &&", game + "/orvo_demo");
    EXPECT_EQ(run.exitCode, 0) << place.where << "\n" << run.output;
    EXPECT_THAT(CheckDemoScreenshot(folder + "/screenshot.png"), IsEmpty()) << place.where;
  }
  // Found in neither place, the name goes to the system's search as it is.
  std::string folder = TestFolder();
  std::vector<std::string> arguments = FixedFrameArguments(folder);
  arguments.insert(arguments.end(), {"--plugin", "no_such_renderer.so"});
  DemoRunResult run = RunDemo(arguments, "cd " + Quoted(folder) + " &&");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("cannot load no_such_renderer.so: "));
}

TEST(DemoRun, NeedsADisplay) {
  std::string folder = TestFolder();
  DemoRunResult run = RunDemo(FixedFrameArguments(folder), "env -u DISPLAY");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("cannot open a window"));
}

}  // namespace
