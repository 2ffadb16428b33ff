// The main loop of a Windows test program: for each plug-in file named on
// the command line, load it and bind its export, then run the checks.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "check_report.h"
#include "plugin_library.h"

// Runs check(report, library) for every file in argv[1..], then ends the
// program with its exit code once the report is written, without the exit
// handlers of the libraries loaded: the renderer keeps its OpenGL contexts
// to the end, and the result must not depend on what a driver does with
// them at exit. Gives 2 for a missing argument.
template <typename Checks>
int CheckEachPluginFile(int argc, char** argv, Checks check) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PLUGIN_FILE...\n", argv[0]);
    return 2;
  }
  CheckReport report;
  for (int file = 1; file < argc; ++file) {
    const std::string path = argv[file];
    const size_t slash = path.find_last_of("/\\");
    report.SetSubject(slash == std::string::npos ? path : path.substr(slash + 1));
    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(path, &error);
    if (!report.Check(library != nullptr, "loads and binds Plugin_Initialize", error)) continue;
    check(report, *library);
  }
  const int status = report.Finish();
  fflush(stdout);
  fflush(stderr);
  _Exit(status);
}
