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
constexpr size_t kLineBytes = REPORT_LINE_CHARS + 1;
// OpenGL keeps at most one flag per kind of error; without a current
// context an implementation may answer an error on every call, so the
// asking stops after this many.
constexpr int kMaxErrorsPerCheck = 8;

// Reports of each kind since the last Frame_End.
long long thisFrame[kReportKindCount];

// The innermost ReportOperationScope's name; null outside every scope.
const char* runningOperation = nullptr;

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

// The flood limit's own count and the figures' lines come at most once a
// frame: they are never held back, and never counted.
bool IsNeverHeldBack(ReportKind kind) {
  switch (kind) {
    case ReportKind::FrameEndHeldBack:
    case ReportKind::FrameEndPoorBatching:
    case ReportKind::CoreReleaseSummary:
    case ReportKind::CoreReleaseRunEnds: return true;
    default: return false;
  }
}

// Counts one report of `kind`; false once the kind has had its lines in
// this frame.
bool CountIsWithinLimit(ReportKind kind) {
  if (IsNeverHeldBack(kind)) return true;
  return ++thisFrame[static_cast<int>(kind)] <= REPORTS_PER_KIND_PER_FRAME;
}

}  // namespace

void Report(ReportKind kind, const char* format, ...) {
  if (!CountIsWithinLimit(kind)) return;
  va_list arguments;
  va_start(arguments, format);
  WriteFormatted(format, arguments);
  va_end(arguments);
}

ReportOperationScope::ReportOperationScope(const char* operation) : outer_(runningOperation) {
  runningOperation = operation;
}

ReportOperationScope::~ReportOperationScope() { runningOperation = outer_; }

const char* ReportRunningOperation() {
  return runningOperation ? runningOperation : "the renderer";
}

void ReportOpenGLErrors(const char* when) {
  for (int i = 0; i < kMaxErrorsPerCheck; ++i) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    ORVO_REPORT(OpenGLError, ReportRunningOperation(), OpenGLErrorName(error), error, when);
  }
}

void ReportFrameEnd() {
  long long heldBack = 0;
  int kindsHeldBack = 0;
  for (long long count : thisFrame) {
    if (count <= REPORTS_PER_KIND_PER_FRAME) continue;
    heldBack += count - REPORTS_PER_KIND_PER_FRAME;
    ++kindsHeldBack;
  }
  if (heldBack > 0) {
    ORVO_REPORT(FrameEndHeldBack, heldBack, kindsHeldBack, kindsHeldBack == 1 ? "kind" : "kinds",
                REPORTS_PER_KIND_PER_FRAME);
  }
  ReportStart();
}

void ReportStart() { memset(thisFrame, 0, sizeof thisFrame); }

const char* ReportPrimitiveName(int32_t type) {
  switch (type) {
    case PRIM_LINES: return "lines";
    case PRIM_TRIANGLES: return "triangles";
    case PRIM_QUADS: return "quads";
    default: return "primitives";
  }
}

#endif
