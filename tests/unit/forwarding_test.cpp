// The forwarding base as the host meets it: every operation the renderer
// does not answer reaches the host's operation of the same number once, with
// the same bits, and the host's result comes back as it was. The table of
// operations is generated from the engine interface's own list, so no
// operation is written out here.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "distinct_calls.h"
#include "renderer_fixture.h"

namespace {

// An operation that ORVO_OGL does not declare is named, through ORVO_OGL,
// as the member of ORVO_Plugin that declares it.
template <typename ThroughRenderer, typename ThroughBase>
constexpr bool LeftToTheBase(ThroughRenderer, ThroughBase) {
  return std::is_same_v<ThroughRenderer, ThroughBase>;
}

struct Operation {
  int number;
  const char* name;
  bool forwarded;       // ORVO_OGL leaves it to the forwarding base
  Caller direct;        // the operation itself; empty for the log, tested apart
  Caller stateRoutine;  // through State_Set or State_Get; empty for the others
};

#define DESCRIBE_OP(number, result, name, params, args)                          \
  Operation{number, #name, LeftToTheBase(&ORVO_OGL::name, &ORVO_Plugin::name),  \
            MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->name(a...); }), {}},
#define DESCRIBE_LOG(number, result, name) \
  Operation{number, #name, LeftToTheBase(&ORVO_OGL::name, &ORVO_Plugin::name), {}, {}},
#define DESCRIBE_SET(number, result, name, params, args)                           \
  Operation{number, #name, LeftToTheBase(&ORVO_OGL::name, &ORVO_Plugin::name),    \
            MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->name(a...); }), \
            MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->State_Set(a...); })},
#define DESCRIBE_GET(number, result, name, params, args)                           \
  Operation{number, #name, LeftToTheBase(&ORVO_OGL::name, &ORVO_Plugin::name),    \
            MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->name(a...); }), \
            MakeCaller(&ORVO::name, [](ORVO* o, auto... a) { return o->State_Get(a...); })},

const std::vector<Operation>& AllOperations() {
  static const std::vector<Operation> operations = {
      ORVO_OPERATIONS(DESCRIBE_OP, DESCRIBE_LOG, DESCRIBE_SET, DESCRIBE_GET)};
  return operations;
}

// For gtest's messages: the operation, not the bytes of its callers.
void PrintTo(const Operation& op, std::ostream* out) { *out << op.number << " " << op.name; }

#undef DESCRIBE_OP
#undef DESCRIBE_LOG
#undef DESCRIBE_SET
#undef DESCRIBE_GET

// The operations the renderer leaves to the host, by number.
std::set<int> ForwardedNumbers() {
  std::set<int> numbers;
  for (int op = 2; op <= 82; ++op) numbers.insert(op);
  numbers.insert({93, 106, 107});
  return numbers;
}

// Those of them that take fixed arguments: all but the log, tested apart.
std::vector<Operation> ForwardedWithArguments() {
  std::vector<Operation> forwarded;
  for (const Operation& op : AllOperations()) {
    if (ForwardedNumbers().count(op.number) && op.direct) forwarded.push_back(op);
  }
  return forwarded;
}

const Operation& OperationNumber(int number) {
  for (const Operation& op : AllOperations()) {
    if (op.number == number) return op;
  }
  static const Operation none{-1, "none", false, {}, {}};
  return none;
}

const char* FormatTheHostGot(const HostCall& call) {
  const char* format = nullptr;
  memcpy(&format, call.argumentBytes.data(), sizeof format);
  return format;
}

}  // namespace

// An operation the renderer declares is one it answers itself.
TEST(ForwardedOperations, AreExactlyTheOnesTheRendererDoesNotDeclare) {
  std::set<int> forwarded;
  for (const Operation& op : AllOperations()) {
    if (op.forwarded) forwarded.insert(op.number);
  }
  EXPECT_EQ(AllOperations().size(), static_cast<size_t>(ORVO_OPERATION_COUNT));
  EXPECT_EQ(forwarded.size(), 84u);
  EXPECT_EQ(forwarded, ForwardedNumbers());
}

class ForwardingTest : public RendererTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(ForwardingTest, ReachesTheHostOnceWithTheSameBitsAndHandsBackItsResult) {
  const Operation& op = GetParam();
  for (int round = 0; round < kRounds; ++round) {
    for (const Caller* route : {&op.direct, &op.stateRoutine}) {
      if (!*route) continue;
      SCOPED_TRACE(std::string(route == &op.direct ? "called directly" : "through State_Set/Get") +
                   ", round " + std::to_string(round));
      host.calls.clear();
      RecordingHost reference;
      Outcome hostsOwn = op.direct(&reference, op.number, round);

      Outcome forwarded = (*route)(api, op.number, round);

      ASSERT_EQ(host.calls.size(), 1u);
      EXPECT_EQ(host.calls[0].op, op.number);
      EXPECT_EQ(ArgumentsInHex(host.calls[0].argumentBytes, forwarded.argumentSizes),
                ArgumentsInHex(forwarded.argumentBytes, forwarded.argumentSizes));
      EXPECT_EQ(ArgumentsInHex(forwarded.resultBytes, {forwarded.resultBytes.size()}),
                ArgumentsInHex(hostsOwn.resultBytes, {hostsOwn.resultBytes.size()}));
    }
  }
  EXPECT_EQ(call_trace::Texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryForwardedOperation, ForwardingTest,
                         ::testing::ValuesIn(ForwardedWithArguments()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RendererTest, OperationsAnsweredByDoingNothingNeverReachTheHost) {
  for (int number : {94, 95, 104, 105}) {
    const Operation& op = OperationNumber(number);
    SCOPED_TRACE(op.name);
    ASSERT_TRUE(op.direct) << "operation " << number;
    for (int round = 0; round < kRounds; ++round) {
      Outcome outcome = op.direct(api, op.number, round);
      if (number == 104) {
        EXPECT_EQ(outcome.resultBytes, ArgumentBytes<void*>(nullptr));
      }
    }
  }
  for (OrvoWord argument : {OrvoWord{0}, OrvoWord{1}, ~OrvoWord{0}}) {
    EXPECT_EQ(renderer->Op_108(argument), OrvoWord{0});
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(call_trace::Texts(), std::vector<std::string>{});
}

TEST_F(RendererTest, LogReachesTheHostAsOneFinishedString) {
  OrvoWord result = api->Core_Log("Mode: %d x %d\n", 800, 600);

  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].op, 5);
  EXPECT_STREQ(FormatTheHostGot(host.calls[0]), "%s");
  EXPECT_EQ(host.logLines, std::vector<std::string>{"Mode: 800 x 600\n"});
  EXPECT_EQ(result, ResultFor<OrvoWord>(5));
}

// Around the forwarder's 512-byte buffer: a message that does not fit is
// formatted again, from a copy of the arguments, into a block of its size.
TEST_F(RendererTest, LogMessagesOfAnyLengthArriveWhole) {
  for (size_t length : {1u, 511u, 512u, 513u, 70000u}) {
    SCOPED_TRACE("message of " + std::to_string(length) + " bytes");
    host.logLines.clear();
    std::string text(length - 1, 'x');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);

    api->Core_Log("%s%d", text.c_str(), 7);

    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines[0].size(), length);
    EXPECT_EQ(host.logLines[0], text + "7");
  }
}

TEST_F(RendererTest, LogArgumentsAreNeverReadAsAFormat) {
  struct Case {
    const char* format;
    const char* argument;
    const char* written;
  };
  const Case cases[] = {
      {"%s", "100% sure: %n %s %d", "100% sure: %n %s %d"},
      {"rate %s%%, then %%s", "5", "rate 5%, then %s"},
      {"%s", "%%", "%%"},
  };
  for (const Case& c : cases) {
    host.logLines.clear();
    api->Core_Log(c.format, c.argument);
    EXPECT_EQ(host.logLines, std::vector<std::string>{c.written}) << "format " << c.format;
  }
}

// In the "C" locale a wide character beyond ASCII has no conversion, so
// formatting fails; the host gets an empty text rather than whatever the
// buffer held.
TEST_F(RendererTest, LogThatCannotBeFormattedReachesTheHostEmpty) {
  api->Core_Log("caf%ls and more", L"\u00e9");

  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_STREQ(FormatTheHostGot(host.calls[0]), "%s");
  EXPECT_EQ(host.logLines, std::vector<std::string>{""});
}

// Without memory for a long message the host still gets one: the part that
// fitted the forwarder's own buffer.
TEST_F(RendererTest, LogWithoutMemoryForALongMessageSendsWhatFitted) {
  std::string text(1000, 'q');
  failing_malloc::FailNext(text.size() + 1);

  api->Core_Log("%s", text.c_str());

  EXPECT_EQ(failing_malloc::Failures(), 1);
  EXPECT_EQ(host.logLines, std::vector<std::string>{text.substr(0, 511)});
}
