// A host engine that answers every operation of the engine interface with
// 0 (null, false, nothing) and does nothing else: what a host offers for the
// operations a renderer never needs. Generated from the one list of
// operations, so it always has all 108 in their slots.
#pragma once

#include <orvo/orvo.h>

class QuietHost : public ORVO {
 public:
#define QUIET_HOST_DECLARE(number, result, name, params, args) result name params override;
#define QUIET_HOST_DECLARE_LOG(number, result, name) result name(const char* format, ...) override;
  ORVO_OPERATIONS(QUIET_HOST_DECLARE, QUIET_HOST_DECLARE_LOG, QUIET_HOST_DECLARE,
                  QUIET_HOST_DECLARE)
#undef QUIET_HOST_DECLARE
#undef QUIET_HOST_DECLARE_LOG
};
