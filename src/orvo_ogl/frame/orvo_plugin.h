// ORVO_Plugin: the forwarding base. Every operation of the engine interface
// calls the host's operation of the same number with the same arguments and
// hands back the host's result; the renderer overrides the ones it answers.
#pragma once

#include "orvo.h"

#define ORVO_DECLARE_FORWARDER(number, result, name, params, args) result name params override;
#define ORVO_DECLARE_LOG_FORWARDER(number, result, name) \
  result name(const char* format, ...) override;

class ORVO_Plugin : public ORVO {
 public:
  ORVO_OPERATIONS(ORVO_DECLARE_FORWARDER, ORVO_DECLARE_LOG_FORWARDER, ORVO_DECLARE_FORWARDER,
                  ORVO_DECLARE_FORWARDER)

  ORVO* host = nullptr;  // the host's interface, set once by the renderer's constructor
};

#undef ORVO_DECLARE_FORWARDER
#undef ORVO_DECLARE_LOG_FORWARDER
