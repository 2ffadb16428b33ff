// A printf-style message made into one string: the text a host's Core_Log
// writes, whatever it then does with it. The caller starts and ends the
// argument list; a format the C library refuses gives the empty text.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>

inline std::string FormattedText(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(nullptr, 0, format, arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}
