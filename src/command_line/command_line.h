// The command lines of the programs that host the plug-in (the demo, the
// soak, the comparison benchmark), all read one way: each program lists its
// options in a table, each entry naming the option and the field it sets,
// and the reader fills the fields over the defaults they already hold.
//
// A switch takes no value; every other option takes the next argument. The
// reader prints nothing and knows no program's options: the program shows
// the error beside its usage text.
#pragma once

#include <string>
#include <vector>

struct CommandLineOption {
  const char* name;
  // Exactly one of these is set, by the makers below.
  bool* on = nullptr;                        // a switch: present or not
  int* count = nullptr;                      // a whole number in [least, most]
  double* number = nullptr;                  // a decimal number in [least, most]
  std::string* text = nullptr;               // any text, such as a path
  std::vector<std::string>* texts = nullptr;  // any text, once per time given
  double least = 0;
  double most = 0;
};

CommandLineOption SwitchOption(const char* name, bool* on);
CommandLineOption CountOption(const char* name, int least, int most, int* count);
CommandLineOption NumberOption(const char* name, double least, double most, double* number);
CommandLineOption TextOption(const char* name, std::string* text);
CommandLineOption RepeatedTextOption(const char* name, std::vector<std::string>* texts);

// Reads argv[1..] into the options' fields; false with the reason in `error`
// for an unknown option, a missing value, or a value that is not a number
// of the option's range. A field whose value is refused keeps what it held.
bool ReadCommandLine(int argc, char** argv, const std::vector<CommandLineOption>& options,
                     std::string* error);
