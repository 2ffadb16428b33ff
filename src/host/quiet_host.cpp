/*
 * Expands the operation list into one definition per entry, each discarding its arguments and
 * returning zero.
 */
#include "quiet_host.h"

namespace {

// The zero of any result type, void included.
template <typename Result>
Result Nothing() {
  return Result();
}

template <typename... Arguments>
void Ignore(const Arguments&...) {}

}  // namespace

// The list supplies args with its parentheses, so "Ignore args" becomes a call, which counts as
// using the parameters.
#define QUIET_HOST_DEFINE(number, result, name, params, args) \
  result QuietHost::name params {                             \
    Ignore args;                                              \
    return Nothing<result>();                                 \
  }
#define QUIET_HOST_DEFINE_LOG(number, result, name) \
  result QuietHost::name(const char*, ...) { return Nothing<result>(); }

ORVO_OPERATIONS(QUIET_HOST_DEFINE, QUIET_HOST_DEFINE_LOG, QUIET_HOST_DEFINE, QUIET_HOST_DEFINE)
