// One trace of every OpenGL and platform call the renderer makes in a unit
// test, in order, each with its arguments as text. The recording OpenGL and
// the fake platform both write to it, so a test can state the expected order
// across the two (the buffers are swapped after the matrices are popped...).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace call_trace {

struct Call {
  std::string text;                  // e.g. "glBlendFunc(GL_SRC_ALPHA, GL_ONE)"
  std::vector<uint8_t> vertexBytes;  // glDrawArrays only: the bytes of the vertices drawn
};

void Record(std::string text, std::vector<uint8_t> vertexBytes = {});
const std::vector<Call>& Calls();
// The texts alone, for comparing with an expected trace.
std::vector<std::string> Texts();
// The texts from position `mark` of the trace on (a size of Calls() taken
// earlier).
std::vector<std::string> TextsSince(size_t mark);
// Texts of the calls whose text starts with `prefix` (e.g. "glDrawArrays").
std::vector<std::string> TextsStartingWith(const std::string& prefix);
void Clear();

}  // namespace call_trace
