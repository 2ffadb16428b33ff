// Runs the pixel scenarios against each plug-in file named on the command
// line, the way a host engine uses the plug-in: the file is loaded with
// LoadLibrary, Plugin_Initialize bound by name, and each scenario gets a new
// window and a fresh renderer object. One line per scenario and file, then
// "N passed, N failed". When ORVO_TEST_DRIVER names the OpenGL driver the
// run was started for, each scenario also checks that the renderer drew on
// it (its Core_Setup logs the renderer's name).
//
// Usage: orvo_pixel_scenario_runner [--share K/N] PLUGIN_FILE...
// (see row_share.h: a share of the scenarios).
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_start_line.h"
#include "check_report.h"
#include "host_window.h"
#include "pixel_scenarios.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "row_share.h"
#include "windowed_host.h"

namespace {

std::string Joined(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
  return text;
}

void RunOnFreshRenderer(CheckReport& report, const PluginLibrary& library,
                        const pixel_scenarios::Scenario& scenario) {
  std::unique_ptr<WindowedHost> windowed = OpenWindowedHost(
      scenario.name, pixel_scenarios::kWindowWidth, pixel_scenarios::kWindowHeight);
  if (!windowed) {
    report.Check(false, scenario.name, "no window");
    return;
  }
  RecordingHost& host = windowed->host;
  ORVO* renderer = InitializeForTheChecks(library, &host);
  if (!renderer) {
    report.Check(false, scenario.name, "Plugin_Initialize gave null");
    return;
  }

  std::vector<std::string> failures = pixel_scenarios::RunScenario(scenario, *renderer, host);
  renderer->Core_Release();
  if (const char* driver = getenv("ORVO_TEST_DRIVER")) {
    const std::string expected = std::string("OGL Driver: ") + driver;
    if (host.logLines.empty() || host.logLines[0].rfind(expected, 0) != 0) {
      failures.push_back("not drawn on " + std::string(driver) + ": Core_Setup logged \"" +
                         (host.logLines.empty() ? std::string() : host.logLines[0]) + "\"");
    }
  }
  report.Check(failures.empty(), scenario.name, Joined(failures));
}

}  // namespace

int main(int argc, char** argv) {
  RowShare share;
  if (!TakeRowShare(argc, argv, &share)) return 2;
  return CheckEachPluginFile(argc, argv, [&share](CheckReport& report, PluginLibrary& library) {
    const std::vector<pixel_scenarios::Scenario>& scenarios = pixel_scenarios::Scenarios();
    for (size_t row = 0; row < scenarios.size(); ++row) {
      if (share.Takes(row)) RunOnFreshRenderer(report, library, scenarios[row]);
    }
  });
}
