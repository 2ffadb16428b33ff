/*
 * Keeps every recorded call in one process-wide list, in recording order, until Clear empties it.
 */
#include "call_trace.h"

namespace call_trace {
namespace {
std::vector<Call>& Trace() {
  static std::vector<Call> calls;
  return calls;
}
}  // namespace

void Record(std::string text, std::vector<uint8_t> vertexBytes) {
  Trace().push_back(Call{std::move(text), std::move(vertexBytes)});
}

const std::vector<Call>& Calls() { return Trace(); }

std::vector<std::string> Texts() { return TextsStartingWith(""); }

std::vector<std::string> TextsStartingWith(const std::string& prefix) {
  std::vector<std::string> texts;
  for (const Call& call : Trace()) {
    // A text shorter than the prefix does not match; an empty prefix matches every text, which
    // Texts relies on.
    if (call.text.compare(0, prefix.size(), prefix) == 0) texts.push_back(call.text);
  }
  return texts;
}

std::vector<std::string> TextsSince(size_t mark) {
  std::vector<std::string> texts;
  // A mark at or past the end gives an empty list.
  for (size_t i = mark; i < Trace().size(); ++i) texts.push_back(Trace()[i].text);
  return texts;
}

void Clear() { Trace().clear(); }

}  // namespace call_trace
