// Runs the host guide's answers (tests/gl/host_answers.h) against each
// plug-in file named on the command line, loaded as a host engine loads it:
// each answer on a new window and a fresh renderer object, then the engine
// after the last Core_Release. One line per answer and file, then
// "N passed, N failed".
//
// Usage: orvo_host_answer_runner [--share K/N] PLUGIN_FILE...
// (see row_share.h: a share of the answers).
#include <string>
#include <vector>

#include "check_report.h"
#include "host_answers.h"
#include "plugin_files.h"
#include "plugin_library.h"
#include "row_share.h"

namespace {

std::string Joined(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  RowShare share;
  if (!TakeRowShare(argc, argv, &share)) return 2;
  return CheckEachPluginFile(argc, argv, [&share](CheckReport& report, PluginLibrary& library) {
    const std::vector<host_answers::Answer>& answers = host_answers::Answers();
    for (size_t row = 0; row < answers.size(); ++row) {
      if (!share.Takes(row)) continue;
      std::vector<std::string> failures = host_answers::RunAnswer(answers[row], library);
      report.Check(failures.empty(), answers[row].name, Joined(failures));
    }
    if (share.Takes(answers.size())) {
      std::vector<std::string> failures = host_answers::TheLastReleaseLeavesTheEngineAlone(library);
      report.Check(failures.empty(), "the_last_release_leaves_the_engine_alone", Joined(failures));
    }
  });
}
