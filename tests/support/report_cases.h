// The wrong calls the debug plug-in reports, and its figures of the frames
// drawn, as a table: each row drives the renderer through the engine
// interface and names the lines it must write.
// The same rows run natively on the renderer built with reports (standard
// error) and under Wine on both Windows files (the debug file's
// OutputDebugStringA; the release file must write nothing).
//
// Portable C++ with no test framework, like the recording host.
#pragma once

#include <string>
#include <vector>

#include <orvo/orvo.h>

#include "recording_host.h"

namespace report_cases {

enum class Start {
  SetUp,    // the row gets a renderer on which Core_Setup succeeded
  NotSetUp  // the row calls Core_Setup itself
};

enum class OpenGL {
  Any,  // the recording OpenGL and a real one
  Real  // needs a real OpenGL's error checking
};

enum class End {
  Open,     // the harness releases the renderer after the row's lines are taken
  Released  // the harness makes the last Core_Release, and its lines are the row's last
};

struct Case {
  const char* name;
  Start start;
  OpenGL openGL;
  void (*run)(ORVO& renderer, RecordingHost& host);
  // The lines in order, each without its newline; '*' matches any text,
  // '?' any one character.
  std::vector<const char*> lines;
  End end = End::Open;
};

const std::vector<Case>& Cases();

// Splits captured text into lines without their newlines.
std::vector<std::string> Lines(const std::string& text);

// True when `line` is `pattern` with each '*' standing for any text and
// each '?' for one character.
bool LineMatches(const char* pattern, const std::string& line);

// Empty when `lines` match `expected` one by one; otherwise what differed.
std::string Mismatch(const std::vector<const char*>& expected,
                     const std::vector<std::string>& lines);

}  // namespace report_cases
