// Calls of engine operations with arguments whose bits show any change on
// their way, and the raw bytes of what went in and came back: what the
// forwarding checks of the renderer and of the capture plug-in compare.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <orvo/orvo.h>
#include "recording_host.h"

// Argument values that show any change on the way to the host.
// Floats whose bits a conversion or an x87 round trip would alter:
constexpr uint32_t kFloatBits[] = {
    0x7FC0BEEFu,  // a quiet NaN with a payload
    0x80000000u,  // -0.0
    0x00000001u,  // the smallest denormal
    0xC2F6E979u,  // -123.456
};
// Every float parameter takes each of the values above over the rounds, and
// every bool parameter both values.
constexpr int kRounds = 4;

const char kUnknownAssetName[] = "no such asset";

// Records for the operations that take them (the capture plug-in reads
// them), with bits that differ from round to round.
constexpr int kSurfaceLoadOp = 100;
inline const uint8_t kSourceBytes[24] = {0x42, 0x4D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
inline const Triangle kDistinctTriangles[4] = {
    {{{1, 2, 3, 0xFF0000FFu, 0.25f, 0.5f}, {4, 5, 6, 7, 8, 9}, {-1, -2, -3, 4, 5, 6}}, 7, 2},
    {{{10, 20, 30, 40, 50, 60}}, 0, 0},
    {{{-0.0f, 1e30f, 3, 0x80808080u, 0, 1}}, 3, 5},
    {{{7, 7, 7, 7, 7, 7}}, 0xFFFFFFFFu, -1}};
inline const Quad kDistinctQuads[4] = {
    {{{1, 2, 3, 0xFF00FF00u, 0, 0}, {4, 5, 6, 7, 1, 0}, {8, 9, 10, 11, 1, 1}, {12, 13, 14, 15, 0, 1}},
     9, 2},
    {{{0.5f, 0.5f, 0, 1, 2, 3}}, 0, 1},
    {{{100, 200, 0.5f, 0xFFFFFFFFu, 0.125f, 0.875f}}, 4, 7},
    {{{-5, -6, -7, 8, 9, 10}}, 0x7FFFFFFFu, 4}};
// Somewhere real for pointer arguments to point: a host may write through
// the count pointer of Asset_Load.
constexpr int kMaxParameters = 8;
inline uint64_t pointees[kMaxParameters * kRounds];

// The argument at `position` of operation `op` in round `round`: words are
// distinct for every operation, position and round, and natively use the
// upper half of the word too, so a cut to 32 bits shows.
template <typename T>
T DistinctArgument(int op, size_t position, int round) {
  if constexpr (std::is_same_v<T, bool>) {
    return (position + round) % 2 == 0;
  } else if constexpr (std::is_same_v<T, float>) {
    float value;
    memcpy(&value, &kFloatBits[(position + round) % kRounds], sizeof value);
    return value;
  } else if constexpr (std::is_same_v<T, const char*>) {
    return kUnknownAssetName;
  } else if constexpr (std::is_same_v<T, const Triangle*>) {
    return &kDistinctTriangles[round];
  } else if constexpr (std::is_same_v<T, const Quad*>) {
    return &kDistinctQuads[round];
  } else if constexpr (std::is_same_v<T, const void*>) {
    // Surface_Load's source: an asset name in the rounds that pass size 0,
    // else bytes of that size.
    return round % 2 ? static_cast<const void*>(kUnknownAssetName) : kSourceBytes;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(&pointees[position + kMaxParameters * round]);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(0x5E000000u | op << 8 | position << 4 | round);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    if (op == kSurfaceLoadOp && position == 1) return round % 2 ? 0 : sizeof kSourceBytes;
    return 0xA5000000u | op << 12 | position << 4 | round;
  } else {
    static_assert(std::is_integral_v<T>, "a parameter kind without a distinct value");
    uint64_t value = 0xA5000000u | op << 12 | position << 4 | round;
    if (sizeof(T) > 4) value |= 0x5A5A000000000000ull;
    return static_cast<T>(value);
  }
}

// What one call passed and got back, as raw bytes.
struct Outcome {
  std::vector<uint8_t> argumentBytes;
  std::vector<size_t> argumentSizes;
  std::vector<uint8_t> resultBytes;  // empty for an operation without a result
};

// Bytes as one hexadecimal value per argument ("0x5a5a0000a5029000, 0x01"),
// so a failure shows which argument changed and how.
inline std::string ArgumentsInHex(const std::vector<uint8_t>& bytes, const std::vector<size_t>& sizes) {
  std::string text;
  size_t offset = 0;
  for (size_t size : sizes) {
    if (!text.empty()) text += ", ";
    text += "0x";
    for (size_t i = size; i-- > 0;) {
      char digits[3];
      snprintf(digits, sizeof digits, "%02x", offset + i < bytes.size() ? bytes[offset + i] : 0);
      text += digits;
    }
    offset += size;
  }
  if (offset != bytes.size()) text += " (and " + std::to_string(bytes.size()) + " bytes in all)";
  return text;
}

// Calls an operation on `target` with the distinct arguments of `op` and `round`.
using Caller = std::function<Outcome(ORVO* target, int op, int round)>;

template <typename R, typename... Params, typename Call, size_t... I>
Outcome CallWithDistinctArguments(const Call& call, ORVO* target, [[maybe_unused]] int op,
                                  [[maybe_unused]] int round, std::index_sequence<I...>) {
  std::tuple<Params...> arguments{DistinctArgument<Params>(op, I, round)...};
  Outcome outcome;
  outcome.argumentSizes = {sizeof(Params)...};
  outcome.argumentBytes =
      std::apply([](const auto&... a) { return ArgumentBytes(a...); }, arguments);
  auto invoke = [&](const auto&... a) { return call(target, a...); };
  if constexpr (std::is_void_v<R>) {
    std::apply(invoke, arguments);
  } else {
    outcome.resultBytes = ArgumentBytes(std::apply(invoke, arguments));
  }
  return outcome;
}

// The operation's type gives its parameters; `call` says which way to reach it.
template <typename R, typename... Params, typename Call>
Caller MakeCaller(R (ORVO::*)(Params...), Call call) {
  return [call](ORVO* target, int op, int round) {
    return CallWithDistinctArguments<R, Params...>(call, target, op, round,
                                                   std::index_sequence_for<Params...>{});
  };
}

