// Reads a command line against a table of options (command_line.h).
#include "command_line.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The whole of `text` as a decimal integer from least to most.
bool ReadCount(const char* text, int least, int most, int* count) {
  char* end = nullptr;
  // strtol reports overflow only by setting errno and doesn't clear it on success, so an ERANGE
  // left by an earlier call would refuse a good value.
  errno = 0;
  long value = strtol(text, &end, 10);
  // No digits at all ("abc", "") leaves end at text, and trailing characters ("12x") leave *end
  // non-null. The range, both ends included, is tested on the long, so the cast below cannot lose
  // anything.
  if (end == text || *end != '\0' || errno == ERANGE || value < least || value > most) {
    return false;
  }
  *count = static_cast<int>(value);
  return true;
}

// The whole of `text` as a decimal number from least to most; NaN and the
// infinities are refused by the range.
bool ReadNumber(const char* text, double least, double most, double* number) {
  char* end = nullptr;
  errno = 0;
  double value = strtod(text, &end);
  // The range test is a negated "inside" because each comparison with NaN is false: `value < least
  // || value > most` would let NaN through.
  if (end == text || *end != '\0' || errno == ERANGE || !(value >= least && value <= most)) {
    return false;
  }
  *number = value;
  return true;
}

// %g drops trailing zeros, so a limit of 0.5 reads "0.5" where std::to_string would give
// "0.500000".
std::string Shortest(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// Stores `value` in the option's field; false with the reason otherwise.
bool Store(const CommandLineOption& option, const char* value, std::string* error) {
  if (option.count) {
    if (ReadCount(value, static_cast<int>(option.least), static_cast<int>(option.most),
                  option.count)) {
      return true;
    }
    *error = std::string(option.name) + " takes a whole number from " +
             std::to_string(static_cast<int>(option.least)) + " to " +
             std::to_string(static_cast<int>(option.most));
    return false;
  }
  if (option.number) {
    if (ReadNumber(value, option.least, option.most, option.number)) return true;
    *error = std::string(option.name) + " takes a number from " + Shortest(option.least) +
             " to " + Shortest(option.most);
    return false;
  }
  // Only the two text kinds are left here, since ReadCommandLine deals with switches itself. Given
  // twice, a plain text option keeps the last value, while a repeated one gathers both in order.
  if (option.text) {
    *option.text = value;
  } else {
    option.texts->push_back(value);
  }
  return true;
}

// The result points into `options`, so it lasts only as long as that vector; the first entry with
// exactly this name wins.
const CommandLineOption* Find(const std::vector<CommandLineOption>& options,
                              const std::string& name) {
  for (const CommandLineOption& option : options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

CommandLineOption SwitchOption(const char* name, bool* on) {
  // Only the name is given, so the other pointers stay null; the reader tells an option's kind by
  // which pointer is set.
  CommandLineOption option{name};
  option.on = on;
  return option;
}

CommandLineOption CountOption(const char* name, int least, int most, int* count) {
  CommandLineOption option{name};
  option.count = count;
  option.least = least;
  option.most = most;
  return option;
}

CommandLineOption NumberOption(const char* name, double least, double most, double* number) {
  CommandLineOption option{name};
  option.number = number;
  option.least = least;
  option.most = most;
  return option;
}

CommandLineOption TextOption(const char* name, std::string* text) {
  CommandLineOption option{name};
  option.text = text;
  return option;
}

CommandLineOption RepeatedTextOption(const char* name, std::vector<std::string>* texts) {
  CommandLineOption option{name};
  option.texts = texts;
  return option;
}

bool ReadCommandLine(int argc, char** argv, const std::vector<CommandLineOption>& options,
                     std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const CommandLineOption* option = Find(options, name);
    if (!option) {
      *error = "unknown option " + name;
      return false;
    }
    if (option->on) {
      *option->on = true;
      continue;
    }
    if (i + 1 == argc) {
      *error = name + " needs a value";
      return false;
    }
    // ++i steps over the value, so it isn't read as an option next. The value may itself look like
    // one: "--plugin --help" stores "--help". Fields set by earlier arguments stay set on failure.
    if (!Store(*option, argv[++i], error)) return false;
  }
  return true;
}
