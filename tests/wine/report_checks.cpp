// The debug output of the plug-in files, caught in this process: a vectored
// exception handler sees each OutputDebugStringA as the exception
// DBG_PRINTEXCEPTION_C, with the text's address in its second parameter,
// and lets the program go on.
//
// For each file named on the command line, every row of the table of wrong
// calls (tests/support/report_cases.h) runs on a fresh window and renderer:
// the debug file (…_d.orvop) must write exactly the row's lines, the release
// file nothing at all. A row that ends with the last Core_Release has that
// release's lines among its own.
//
// Usage: orvo_report_checks [--share K/N] PLUGIN_FILE...
// (see row_share.h: a share of the rows).
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "check_report.h"
#include "host_window.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "windowed_host.h"
#include "report_cases.h"
#include "row_share.h"

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// Everything written with OutputDebugStringA since the last Take.
std::string debugOutput;

LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // The parameters: the length with its terminating zero, and the address.
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
  if (text) debugOutput.append(text, strnlen(text, length));
  return EXCEPTION_CONTINUE_EXECUTION;
}

std::string TakeDebugOutput() {
  std::string taken;
  taken.swap(debugOutput);
  return taken;
}

bool IsDebugFile(const std::string& fileName) {
  return fileName.find("_d.") != std::string::npos;
}

// The row's lines from the debug file, or what went wrong; empty when all is
// as expected.
std::string RunRow(const report_cases::Case& row, const PluginLibrary& library, bool debugFile) {
  std::unique_ptr<WindowedHost> windowed = OpenWindowedHost(row.name, kWindowWidth, kWindowHeight);
  if (!windowed) return "no window";
  RecordingHost& host = windowed->host;
  ORVO* renderer = library.Initialize(&host);
  if (!renderer) return "Plugin_Initialize gave null";
  TakeDebugOutput();

  std::string problem;
  if (row.start == report_cases::Start::SetUp && !renderer->Core_Setup()) {
    problem = "Core_Setup failed";
  } else {
    TakeDebugOutput();
    row.run(*renderer, host);
    if (row.end == report_cases::End::Released) {
      renderer->Core_Release();
      renderer = nullptr;
    }
    const std::vector<std::string> lines = report_cases::Lines(TakeDebugOutput());
    problem = report_cases::Mismatch(debugFile ? row.lines : std::vector<const char*>(), lines);
  }
  if (renderer) renderer->Core_Release();
  return problem;
}

}  // namespace

int main(int argc, char** argv) {
  RowShare share;
  if (!TakeRowShare(argc, argv, &share)) return 2;
  AddVectoredExceptionHandler(1, CatchDebugOutput);
  return CheckEachPluginFile(argc, argv, [&share](CheckReport& report, PluginLibrary& library) {
    const bool debugFile = IsDebugFile(report.Subject());
    const std::vector<report_cases::Case>& rows = report_cases::Cases();
    for (size_t index = 0; index < rows.size(); ++index) {
      if (!share.Takes(index)) continue;
      const report_cases::Case& row = rows[index];
      const std::string problem = RunRow(row, library, debugFile);
      report.Check(problem.empty(),
                   std::string(row.name) + (debugFile ? ": its lines" : ": nothing written"),
                   problem);
    }
  });
}
