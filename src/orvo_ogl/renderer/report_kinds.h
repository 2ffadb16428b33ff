// The one list of the lines the debug plug-in writes (report.h): each kind
// of report with its name and its exact format, after the prefix
// "orvo_ogl: ". Each kind is one fault, counted apart by the flood limit;
// an operation's name in "%s" stands for each operation that meets the same
// fault. FrameEndHeldBack is the flood limit's own summary, never held back;
// nor are FrameEndPoorBatching, CoreReleaseSummary and CoreReleaseRunEnds,
// the lines of the figures of how frames are drawn (frame_figures.h).
// Every line fits in REPORT_LINE_CHARS (report.h): a caller's text, such as
// an asset name, is cut to a length that leaves room for the rest.
// The tests' tables are checked against this list (tests/unit/reports_test.cpp).
//
// Plain data with no code, so that the release builds, which write none of
// it, compile it away.
#pragma once

// clang-format off
#define ORVO_REPORT_KINDS(X) \
  X(CoreSetupAgain, "Core_Setup(): set up already; nothing redone, returned true") \
  X(CoreSetupNoWindow, "Core_Setup: the engine's window (STATE_WINDOW) is 0; returned false") \
  X(CoreSetupNoDeviceContext, "Core_Setup: GetDC(0x%llX) gave no device context") \
  X(CoreSetupNoPixelFormat, \
    "Core_Setup: ChoosePixelFormat found no 16-bit colour, 16-bit depth, double-buffered " \
    "OpenGL format; returned false") \
  X(CoreSetupPixelFormatRefused, "Core_Setup: SetPixelFormat(%d) failed; returned false") \
  X(CoreSetupNoContext, "Core_Setup: wglCreateContext failed; returned false") \
  X(CoreSetupNotCurrent, "Core_Setup: wglMakeCurrent failed; returned false") \
  X(CoreSetupNoVertexBuffer, \
    "Core_Setup: no memory for the %d-byte vertex buffer; returned false") \
  X(FrameBeginNotSetUp, "Frame_Begin(0x%llX): before a successful Core_Setup; returned false") \
  X(FrameBeginInFrame, \
    "Frame_Begin(0x%llX): a frame is open; it was ended unshown and begun again") \
  X(FrameBeginQueued, \
    "Frame_Begin(0x%llX): %d %s still queued%s from before the frame; dropped") \
  X(FrameEndNoFrame, "Frame_End(): no frame open; nothing drawn, popped or shown") \
  X(FrameEndHeldBack, \
    "Frame_End: %lld more reports of %d %s in this frame not shown; at most %d of each kind " \
    "are shown per frame") \
  X(FrameEndPoorBatching, \
    "Frame_End: batching is poor in frames %lld to %lld: %.1f runs a frame of %.1f primitives " \
    "each, %.1f%% of them ended by %s; %s") \
  X(FrameClearNotSetUp, "Frame_Clear(0x%08X): before a successful Core_Setup; nothing done") \
  X(DrawNotQueued, "%s: between frames or before a successful Core_Setup; nothing drawn") \
  X(DrawTriangleNull, "Draw_Triangle(null): no triangle; nothing drawn") \
  X(DrawQuadNull, "Draw_Quad(null): no quad; nothing drawn") \
  X(DrawNoTexture, "%s(surface 0x%X): not a texture; drawn with none") \
  X(DrawIntoOpenRun, \
    "%s: inside an open Batch_Open run of %s with its state; drawn as its primitive %d, over " \
    "what the application wrote there") \
  X(DrawEndsOpenRun, \
    "%s: inside an open Batch_Open run of %s with another state; the run ended unclosed, " \
    "nothing the application wrote in it drawn") \
  X(BatchOpenNotQueued, \
    "Batch_Open(%d, 0x%X, 0x%X): between frames or before a successful Core_Setup; returned " \
    "null") \
  X(BatchOpenTypeNotPositive, \
    "Batch_Open(%d, 0x%X, 0x%X): a primitive type of 0 or less has no capacity; returned " \
    "null") \
  X(BatchOpenNoCapacity, \
    "Batch_Open(%d, 0x%X, 0x%X, null): no capacity to write; opened %d %s") \
  X(BatchCloseNoRun, "Batch_Close(%d): no Batch_Open run is open; nothing changed") \
  X(BatchCloseNegative, "Batch_Close(%d): a negative count; drew 0") \
  X(BatchCloseAboveCapacity, \
    "Batch_Close(%d): above the open run's capacity of %d %s; drew %d") \
  X(ViewSetClipNotSetUp, \
    "View_SetClip(%d, %d, %d, %d): before a successful Core_Setup; nothing done") \
  X(ViewSetClipNegative, \
    "View_SetClip(%d, %d, %d, %d): a negative size; clipped to an empty rectangle") \
  X(ViewSetTransformNotSetUp, \
    "View_SetTransform(%g, %g, %g, %g, %g, %g, %g): before a successful Core_Setup; nothing " \
    "done") \
  X(ViewSetTransformNotFinite, \
    "View_SetTransform(%g, %g, %g, %g, %g, %g, %g): a value that is not finite; the view " \
    "reset") \
  X(OpenGLError, \
    "%s: OpenGL error %s (0x%04X) %s; set by a call since the last check, drawing goes on") \
  X(SurfaceCreateNotSetUp, "Surface_Create(%d, %d): before a successful Core_Setup; returned 0") \
  X(SurfaceCreateTooLarge, \
    "Surface_Create(%d, %d): a side above the driver's largest, %d; returned 0") \
  X(SurfaceCreateNoMemory, \
    "Surface_Create(%d, %d): no memory for the pixels of a %d x %d texture; returned 0") \
  X(SurfaceLoadNoSource, "Surface_Load(null, %u): no source; returned 0") \
  X(SurfaceLoadNotSetUp, "Surface_Load(%p, %u): before a successful Core_Setup; returned 0") \
  X(SurfaceLoadNoAsset, "Surface_Load(%.120s, 0): the engine has no such asset; returned 0") \
  X(SurfaceLoadTooLong, "Surface_Load(%.120s, %u): a length above 2^31 - 1; returned 0") \
  X(SurfaceLoadRefused, \
    "Surface_Load(%.120s, %u): the decoder refused the image: %.80s; returned 0") \
  X(SurfaceLoadTooLarge, \
    "Surface_Load(%.120s, %u): a %d x %d image, a side above the driver's largest, %d; " \
    "returned 0") \
  X(NoMemoryForRecords, "%s: no memory for the renderer's records; nothing made, returned 0") \
  X(SurfaceFreeNotSetUp, "Surface_Free(0x%X): before a successful Core_Setup; nothing done") \
  X(SurfaceFreeCanvas, "Surface_Free(0x%X): the texture of a canvas; left to Canvas_Free") \
  X(SurfaceSizeNotSetUp, \
    "Surface_Get%s(0x%X, false): before a successful Core_Setup; returned 0") \
  X(SurfaceSizeNoTexture, "Surface_Get%s(0x%X, false): not a texture; returned 0") \
  X(CanvasCreateNotSetUp, "Canvas_Create(%d, %d): before a successful Core_Setup; returned 0") \
  X(CanvasCreateNoTexture, \
    "Canvas_Create(%d, %d): Surface_Create made no texture; returned 0") \
  X(CanvasFreeNotLive, "Canvas_Free(0x%llX): not a live canvas; nothing freed") \
  X(CanvasGetSurfaceNotLive, "Canvas_GetSurface(0x%llX): not a live canvas; returned 0") \
  X(CoreReleaseSummary, \
    "Core_Release: %lld %s drawn; a frame averaged %.1f primitives, %.1f runs, %.1f texture " \
    "binds and %.1f blend-mode changes; %lld %s and %lld %s still live") \
  X(CoreReleaseRunEnds, "Core_Release: runs ended by %s")
// clang-format on

enum class ReportKind : int {
#define ORVO_REPORT_KIND_NAME(name, format) name,
  ORVO_REPORT_KINDS(ORVO_REPORT_KIND_NAME)
#undef ORVO_REPORT_KIND_NAME
};

#define ORVO_REPORT_KIND_ONE(name, format) +1
constexpr int kReportKindCount = 0 ORVO_REPORT_KINDS(ORVO_REPORT_KIND_ONE);
#undef ORVO_REPORT_KIND_ONE

// Each kind's format as an array of its own, so that the compiler checks
// the values of every report against it.
namespace report_formats {
#define ORVO_REPORT_FORMAT(name, format) constexpr char name[] = format;
ORVO_REPORT_KINDS(ORVO_REPORT_FORMAT)
#undef ORVO_REPORT_FORMAT
}  // namespace report_formats
