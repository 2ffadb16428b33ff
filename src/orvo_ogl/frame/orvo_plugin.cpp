#include "orvo_plugin.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#define ORVO_FORWARD(number, result, name, params, args) \
  result ORVO_Plugin::name params { return host->name args; }
#define ORVO_FORWARD_STATE_SET(number, result, name, params, args) \
  result ORVO_Plugin::name params { return host->State_Set args; }
#define ORVO_FORWARD_STATE_GET(number, result, name, params, args) \
  result ORVO_Plugin::name params { return host->State_Get args; }
// Declared here and defined below: the log needs a body of its own.
#define ORVO_SKIP_LOG(number, result, name)

ORVO_OPERATIONS(ORVO_FORWARD, ORVO_SKIP_LOG, ORVO_FORWARD_STATE_SET, ORVO_FORWARD_STATE_GET)

// A variable argument list cannot be passed on to another variadic function,
// so the message is formatted here and the host gets the finished text as the
// one argument of "%s". The host then writes exactly what the caller asked
// for, and nothing that reached the plug-in is ever read as a format by it.
OrvoWord ORVO_Plugin::Core_Log(const char* format, ...) {
  char small[512];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);

  char* text = small;
  if (length < 0) {
    small[0] = '\0';  // an encoding error leaves nothing worth writing
  } else if (static_cast<size_t>(length) >= sizeof small) {
    text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (text) {
      vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
    } else {
      text = small;  // out of memory: the cut message is the best there is
    }
  }
  va_end(again);

  OrvoWord result = host->Core_Log("%s", text);
  if (text != small) free(text);
  return result;
}
