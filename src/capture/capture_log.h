// The capture plug-in's own lines in the engine's log. The text is
// formatted here and handed over as the one argument of "%s", as the
// forwarding base hands over the renderer's, so no engine's formatter is
// ever asked for more than a string.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include "frame/orvo.h"

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void LogCaptureLine(ORVO* engine, const char* format, ...) {
  char text[768];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  engine->Core_Log("%s", text);
}
