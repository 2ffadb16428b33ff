// Where the reports of report.h go: on Windows to OutputDebugStringA, which
// a debugger's output window or a debug-output viewer shows; natively to
// standard error. Only the debug builds have any of this.
//
// The counts are module-level, zero before any code runs: there is one
// renderer object, and nothing here needs a constructor.
#include "report.h"

#if defined(ORVO_REPORTS)

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../frame/orvo.h"
#include "../platform/win_api.h"

namespace {

constexpr char kPrefix[] = "orvo_ogl: ";
constexpr size_t kLineBytes = 512;
// More than there are report sites; a site past them is counted with the
// last.
constexpr int kKinds = 64;
// OpenGL keeps at most one flag per kind of error; without a current
// context an implementation may answer an error on every call, so the
// asking stops after this many.
constexpr int kMaxErrorsPerCheck = 8;

struct KindCount {
  const char* format;  // the kind: the format string of its call site
  long long thisFrame;  // reports of it since the last Frame_End
};

KindCount kinds[kKinds];

struct NamedError {
  GLenum error;
  const char* name;
};

const NamedError kOpenGLErrors[] = {
    {0x0500, "GL_INVALID_ENUM"},     {0x0501, "GL_INVALID_VALUE"},
    {0x0502, "GL_INVALID_OPERATION"}, {0x0503, "GL_STACK_OVERFLOW"},
    {0x0504, "GL_STACK_UNDERFLOW"},  {0x0505, "GL_OUT_OF_MEMORY"},
    {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
};

const char* OpenGLErrorName(GLenum error) {
  for (const NamedError& entry : kOpenGLErrors) {
    if (entry.error == error) return entry.name;
  }
  return "an unknown error";
}

void WriteLine(const char* line) {
#if defined(_WIN32)
  OutputDebugStringA(line);
#else
  fputs(line, stderr);
  fflush(stderr);
#endif
}

void WriteFormatted(const char* format, va_list arguments) {
  char line[kLineBytes];
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  memcpy(line, kPrefix, kPrefixLength);
  // One byte kept for the newline; a longer text is cut. The length is
  // measured, not taken from vsnprintf, whose result for a cut text differs
  // between C runtimes.
  const size_t room = sizeof line - kPrefixLength - 1;
  line[kPrefixLength] = '\0';
  vsnprintf(line + kPrefixLength, room, format, arguments);
  size_t length = kPrefixLength + strnlen(line + kPrefixLength, room - 1);
  // One report, one line, whatever text an asset name brings.
  for (size_t i = kPrefixLength; i < length; ++i) {
    if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  }
  line[length] = '\n';
  line[length + 1] = '\0';
  WriteLine(line);
}

void WriteLineOf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLineOf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteFormatted(format, arguments);
  va_end(arguments);
}

KindCount& CountOf(const char* format) {
  for (KindCount& kind : kinds) {
    if (kind.format == format || kind.format == nullptr) {
      kind.format = format;
      return kind;
    }
  }
  return kinds[kKinds - 1];
}

}  // namespace

void ReportMended(const char* format, ...) {
  KindCount& kind = CountOf(format);
  if (++kind.thisFrame > REPORTS_PER_KIND_PER_FRAME) return;
  va_list arguments;
  va_start(arguments, format);
  WriteFormatted(format, arguments);
  va_end(arguments);
}

void ReportFigures(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteFormatted(format, arguments);
  va_end(arguments);
}

void ReportOpenGLErrors(const char* operation, const char* when) {
  for (int i = 0; i < kMaxErrorsPerCheck; ++i) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    ORVO_REPORT("%s: OpenGL error %s (0x%04X) %s; set by a call since the last check, "
                "drawing goes on",
                operation, OpenGLErrorName(error), static_cast<unsigned>(error), when);
  }
}

void ReportFrameEnd() {
  long long heldBack = 0;
  int kindsHeldBack = 0;
  for (const KindCount& kind : kinds) {
    if (kind.thisFrame <= REPORTS_PER_KIND_PER_FRAME) continue;
    heldBack += kind.thisFrame - REPORTS_PER_KIND_PER_FRAME;
    ++kindsHeldBack;
  }
  if (heldBack > 0) {
    WriteLineOf("Frame_End: %lld more reports of %d %s in this frame not shown; at most %d of "
                "each kind are shown per frame",
                heldBack, kindsHeldBack, kindsHeldBack == 1 ? "kind" : "kinds",
                REPORTS_PER_KIND_PER_FRAME);
  }
  ReportStart();
}

void ReportStart() { memset(kinds, 0, sizeof kinds); }

const char* ReportPrimitiveName(int32_t type) {
  switch (type) {
    case PRIM_LINES: return "lines";
    case PRIM_TRIANGLES: return "triangles";
    case PRIM_QUADS: return "quads";
    default: return "primitives";
  }
}

#endif
