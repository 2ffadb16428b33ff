// Runs every pixel scenario against each plug-in file named on the command
// line, the way a host engine uses the plug-in: the file is loaded with
// LoadLibrary, Plugin_Initialize bound by name, and each scenario gets a new
// window and a fresh renderer object. One line per scenario and file, then
// "N passed, N failed".
//
// Usage: orvo_pixel_scenario_runner PLUGIN_FILE...
#include <memory>
#include <string>
#include <vector>

#include "check_report.h"
#include "host_window.h"
#include "pixel_scenarios.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "recording_host.h"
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
  ORVO* renderer = library.Initialize(&host);
  if (!renderer) {
    report.Check(false, scenario.name, "Plugin_Initialize gave null");
    return;
  }

  const std::vector<std::string> failures =
      pixel_scenarios::RunScenario(scenario, *renderer, host);
  renderer->Core_Release();
  report.Check(failures.empty(), scenario.name, Joined(failures));
}

}  // namespace

int main(int argc, char** argv) {
  return CheckEachPluginFile(argc, argv, [](CheckReport& report, PluginLibrary& library) {
    for (const pixel_scenarios::Scenario& scenario : pixel_scenarios::Scenarios()) {
      RunOnFreshRenderer(report, library, scenario);
    }
  });
}
