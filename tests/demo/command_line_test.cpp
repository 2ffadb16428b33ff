// The command-line reader the demo, the soak and the comparison benchmark
// share: what each kind of option takes, and the defined answer to every
// command line it refuses (the reason, and the field keeping its value).
#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// One of each kind, with defaults that no accepted case gives.
struct Fields {
  bool on = false;
  int count = 7;
  double number = 2.5;
  std::string text = "default";
  std::vector<std::string> texts;
};

struct Outcome {
  bool accepted;
  std::string error;
};

// Runs the reader on the arguments as a program would get them, with its name in front. The
// arguments are taken by value because argv needs writable characters, and these copies live until
// the reader has returned.
Outcome Read(std::vector<std::string> arguments, Fields* fields) {
  // Has to come before the pointers are gathered, since inserting moves the strings and may
  // reallocate them.
  arguments.insert(arguments.begin(), "program");
  std::vector<char*> argv;
  // By reference, so that the pointers lead into the vector's own strings and not into a copy gone
  // after each turn. No null pointer closes argv: its length is given by the count alone.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  std::string error;
  const bool accepted =
      ReadCommandLine(static_cast<int>(argv.size()), argv.data(),
                      {
                          SwitchOption("--on", &fields->on),
                          CountOption("--count", -3, 100, &fields->count),
                          NumberOption("--number", 0.5, 1000, &fields->number),
                          TextOption("--text", &fields->text),
                          RepeatedTextOption("--texts", &fields->texts),
                      },
                      &error);
  return {accepted, error};
}

TEST(CommandLine, NothingGivenKeepsTheDefaults) {
  Fields fields;
  ASSERT_TRUE(Read({}, &fields).accepted);
  EXPECT_FALSE(fields.on);
  EXPECT_EQ(fields.count, 7);
  EXPECT_EQ(fields.number, 2.5);
  EXPECT_EQ(fields.text, "default");
  EXPECT_TRUE(fields.texts.empty());
}

TEST(CommandLine, EachKindTakesItsValue) {
  Fields fields;
  // The first --on sets the switch; the second is taken as the value of --text. The values of
  // --texts are kept in order, with the empty one and the duplicate.
  ASSERT_TRUE(Read({"--texts", "a", "--on", "--count", "-3", "--number", "1e3", "--text",
                    "--on", "--texts", "", "--texts", "a"},
                   &fields)
                  .accepted);
  EXPECT_TRUE(fields.on);
  EXPECT_EQ(fields.count, -3) << "the least of the range is in it";
  EXPECT_EQ(fields.number, 1000) << "the most of the range is in it";
  EXPECT_EQ(fields.text, "--on") << "the argument after a text option is its value";
  EXPECT_EQ(fields.texts, (std::vector<std::string>{"a", "", "a"}));
}

TEST(CommandLine, TheLastOfARepeatedOptionCounts) {
  Fields fields;
  // A later value replaces the earlier one, where --texts would append it.
  ASSERT_TRUE(Read({"--count", "1", "--count", "100", "--text", "x", "--text", "y"}, &fields)
                  .accepted);
  EXPECT_EQ(fields.count, 100);
  EXPECT_EQ(fields.text, "y");
}

struct Refused {
  std::vector<std::string> arguments;
  // Looked for anywhere in the error, so a shorter reason leaves the rest of the message, such as
  // the range, unchecked.
  const char* reason;
};

TEST(CommandLine, RefusesWithTheReasonAndKeepsTheField) {
  // The numbers fail in different ways: -4 and 101 lie just outside the range, "3x" has a rest
  // after its digits, 99999999999999999999 is too large for 64 bits and 1e400 for a double. A nan
  // compares false with both bounds, so a test for "below or above" alone would let it through. In
  // the case of "yes", the switch takes no value, so the word is read as an option of its own.
  const Refused kCases[] = {
      {{"--fast"}, "unknown option --fast"},
      {{"-on"}, "unknown option -on"},
      {{""}, "unknown option "},
      {{"--on", "yes"}, "unknown option yes"},
      {{"--count"}, "--count needs a value"},
      {{"--text"}, "--text needs a value"},
      {{"--count", "-4"}, "--count takes a whole number from -3 to 100"},
      {{"--count", "101"}, "--count takes a whole number from -3 to 100"},
      {{"--count", ""}, "--count takes a whole number"},
      {{"--count", "3x"}, "--count takes a whole number"},
      {{"--count", "2.0"}, "--count takes a whole number"},
      {{"--count", "99999999999999999999"}, "--count takes a whole number"},
      {{"--number", "0.4"}, "--number takes a number from 0.5 to 1000"},
      {{"--number", "1000.5"}, "--number takes a number from 0.5 to 1000"},
      {{"--number", "nan"}, "--number takes a number"},
      {{"--number", "inf"}, "--number takes a number"},
      {{"--number", "1e400"}, "--number takes a number"},
      {{"--number", "two"}, "--number takes a number"},
  };
  for (const Refused& refused : kCases) {
    // New for each case, so that a value stored by one cannot show up in the next.
    Fields fields;
    Outcome outcome = Read(refused.arguments, &fields);
    const std::string given = ::testing::PrintToString(refused.arguments);
    EXPECT_FALSE(outcome.accepted) << given;
    EXPECT_THAT(outcome.error, HasSubstr(refused.reason)) << given;
    // The switch is not compared here, as --on comes before the refused word in one of the cases.
    EXPECT_EQ(fields.count, 7) << given;
    EXPECT_EQ(fields.number, 2.5) << given;
  }
}

TEST(CommandLine, StopsAtTheFirstRefusal) {
  Fields fields;
  // The --text at the end is valid by itself, so its field keeps the default only if reading ends
  // at --fast. The values read before that are not taken back.
  Outcome outcome = Read({"--count", "5", "--fast", "--text", "late"}, &fields);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(outcome.error, "unknown option --fast");
  EXPECT_EQ(fields.count, 5) << "what came before the refusal was read";
  EXPECT_EQ(fields.text, "default") << "nothing after it was";
}

}  // namespace
