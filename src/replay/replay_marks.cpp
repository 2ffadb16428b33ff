/*
 * Turns the bookmark texts of the command line into frame numbers, in two stages. ReadMarkText and
 * ReadFrameOption work from the text alone, so they can run while the options are parsed, leaving
 * a bookmark's number behind where no frame is known yet. FramesOfBookmarks needs the capture's
 * bookmark map, so it has to run once that is filled and before the options' frames are used. A
 * failure at either stage leaves a one-line reason in `error`.
 */
#include "replay_marks.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>

namespace {

const char kMarkPrefix[] = "mark:";
// sizeof counts the terminating zero, which is no part of the prefix: 6 - 1 = 5.
constexpr size_t kMarkPrefixLength = sizeof kMarkPrefix - 1;

// What the capture has: "it has bookmarks 1 to 3", "it has bookmarks 2, 5",
// "it has no bookmark".
std::string BookmarksHeld(const std::map<uint32_t, uint32_t>& bookmarks) {
  if (bookmarks.empty()) return "it has no bookmark";
  if (bookmarks.size() == 1) return "it has bookmark " + std::to_string(bookmarks.begin()->first);
  const uint32_t first = bookmarks.begin()->first;
  const uint32_t last = bookmarks.rbegin()->first;
  // Map keys are distinct and sorted, so the span equals the count only when no number is missing:
  // 1, 2, 3 span 3 with 3 entries, but 2, 5 span 4 with 2 and are listed one by one.
  if (last - first + 1 == bookmarks.size()) {
    return "it has bookmarks " + std::to_string(first) + " to " + std::to_string(last);
  }
  std::string listed;
  for (const auto& bookmark : bookmarks) {
    listed += (listed.empty() ? "" : ", ") + std::to_string(bookmark.first);
  }
  return "it has bookmarks " + listed;
}

// The frame of bookmark `number` given to `option` as `text`; false with
// the reason when the capture has none of that number.
bool FrameOf(const std::map<uint32_t, uint32_t>& bookmarks, const std::string& capture,
             const std::string& option, const std::string& text, uint32_t number,
             uint32_t* frame, std::string* error) {
  const auto found = bookmarks.find(number);
  if (found == bookmarks.end()) {
    *error = option + " " + text + ": " + capture + " has no bookmark " + std::to_string(number) +
             "; " + BookmarksHeld(bookmarks);
    return false;
  }
  // A faulty file's frame past any capture's is still past its last frame,
  // and never "to the end".
  *frame = std::min(found->second, static_cast<uint32_t>(ReplayOptions::kToTheEnd - 1));
  return true;
}

std::string MarkTextOf(uint32_t number) { return kMarkPrefix + std::to_string(number); }

}  // namespace

MarkText ReadMarkText(const std::string& text, uint32_t* number) {
  // A text shorter than the prefix, even an empty one, simply compares unequal here. `number` is
  // written only when the result is kMark.
  if (text.compare(0, kMarkPrefixLength, kMarkPrefix) != 0) return MarkText::kNoMark;
  const std::string digits = text.substr(kMarkPrefixLength);
  // strtoull would accept blanks and a sign, so only digits get through. Ten are enough for
  // 4294967295 and cannot overflow 64 bits.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 10) {
    return MarkText::kFaultyMark;
  }
  const unsigned long long value = strtoull(digits.c_str(), nullptr, 10);
  // 0 has to be refused because firstMark and lastMark use it for "none"; 4294967296 has ten
  // digits but does not fit `number`.
  if (value < 1 || value > UINT32_MAX) return MarkText::kFaultyMark;
  *number = static_cast<uint32_t>(value);
  return MarkText::kMark;
}

bool ReadFrameOption(const char* name, const std::string& text, int* frame, uint32_t* mark,
                     std::string* error) {
  const MarkText kind = ReadMarkText(text, mark);
  if (kind == MarkText::kMark) return true;
  // A faulty mark skips the number reading and goes straight to the message below.
  if (kind == MarkText::kNoMark) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an earlier error would otherwise be
    // taken for this one.
    errno = 0;
    const long value = strtol(text.c_str(), &end, 10);
    // An empty text also leaves `end` at a zero byte, hence its own test. Where long has 32 bits,
    // 99999999999 is clamped to exactly kToTheEnd, and only ERANGE tells it apart.
    if (!text.empty() && *end == '\0' && errno != ERANGE && value >= 0 &&
        value <= ReplayOptions::kToTheEnd) {
      *frame = static_cast<int>(value);
      return true;
    }
  }
  *error = std::string(name) + " takes a whole number from 0 to " +
           std::to_string(ReplayOptions::kToTheEnd) + ", or mark:N for the frame of bookmark N " +
           "(from 1)";
  return false;
}

bool FramesOfBookmarks(const std::map<uint32_t, uint32_t>& bookmarks, const std::string& capture,
                       ReplayOptions* options, std::string* error) {
  uint32_t frame = 0;
  if (options->firstMark) {
    if (!FrameOf(bookmarks, capture, "--first", MarkTextOf(options->firstMark), options->firstMark,
                 &frame, error)) {
      return false;
    }
    // The cast keeps the value, since FrameOf caps the frame at kToTheEnd - 1.
    options->first = static_cast<int>(frame);
  }
  if (options->lastMark) {
    if (!FrameOf(bookmarks, capture, "--last", MarkTextOf(options->lastMark), options->lastMark,
                 &frame, error)) {
      return false;
    }
    options->last = static_cast<int>(frame);
  }
  for (std::string& text : options->frameTexts) {
    uint32_t number = 0;
    const MarkText kind = ReadMarkText(text, &number);
    // ParseReplayOptions passes --frame texts on unread, so a faulty mark among them is first
    // noticed here.
    if (kind == MarkText::kFaultyMark) {
      *error = "--frame " + text + ": a bookmark is mark:N, N a whole number from 1";
      return false;
    }
    if (kind == MarkText::kNoMark) continue;
    if (!FrameOf(bookmarks, capture, "--frame", text, number, &frame, error)) return false;
    text = std::to_string(frame);
  }
  // Two plain numbers were already compared by ParseReplayOptions. With a mark the order is known
  // only now: --first mark:2 at frame 40 with --last 10 is refused here.
  if ((options->firstMark || options->lastMark) && options->first > options->last) {
    *error = "--first comes after --last: --first is frame " + std::to_string(options->first) +
             ", --last frame " + std::to_string(options->last);
    return false;
  }
  return true;
}
