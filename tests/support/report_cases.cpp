/*
 * Pairs short sequences of calls on a renderer with the report lines they must produce, and
 * compares reported text with those lines. Cases() holds the table: a case's lambda drives the
 * renderer, and sometimes the host, and its list gives the expected lines as patterns. Lines()
 * splits the reported text, and Mismatch() sets the result against the patterns position by
 * position through LineMatches(), an empty string meaning agreement. Order therefore matters: a
 * call that reports needs its pattern at the same place in the list. The patterns spell out
 * numbers such as 5000, 1000 and 300, so they must change together with the constants and limits
 * behind them.
 */
#include "report_cases.h"

#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

#include "renderer/frame_figures.h"

namespace report_cases {
namespace {

// The expected Batch_Open lines show this value as 0x2, so they depend on the number behind
// MIX_ALPHA.
constexpr int32_t kAlpha = MIX_ALPHA;
// Above the largest side a texture can be made with.
constexpr int32_t kTooLargeSide = (1 << 30) + 1;
// Not the address of any record the renderer made.
constexpr OrvoWord kStrangerCanvas = 0x1234;
// No texture the renderer made has this name.
constexpr SurfaceId kStrangerSurface = 0x4321;
// A length the decoder cannot be handed; the block is never read.
constexpr uint32_t kLengthAboveInt = 0x80000000u;
// Enough wrong calls of one kind in a frame to be held back.
constexpr int kFlood = 10;

// Starts from a zeroed quad, so the surface is 0 (no texture) and all the positions are 0; just
// the colours and the blend mode are set. Its state equals that of Batch_Open(PRIM_QUADS, 0,
// kAlpha, ...), which the case of a draw inside an open run relies on.
Quad PlainQuad() {
  Quad quad = {};
  for (Vertex& vertex : quad.vertices) vertex.colour = 0xFFFFFFFFu;
  quad.blend = kAlpha;
  return quad;
}

// The order quad, triangle, line is the order of the expected lines where these draws are refused.
void DrawOneOfEach(ORVO& renderer) {
  Quad quad = PlainQuad();
  Triangle triangle = {};
  triangle.blend = kAlpha;
  renderer.Draw_Quad(&quad);
  renderer.Draw_Triangle(&triangle);
  renderer.Draw_Line(0, 0, 10, 10, 0xFF00FF00u, 0);
}

// Opens a new run before each close, so that the count is measured against an open run's capacity
// and not reported as a close without one. With times = 10 it makes ten equal reports of one kind,
// of which the flood case expects three and a summary.
void CloseAboveCapacity(ORVO& renderer, int times) {
  for (int i = 0; i < times; ++i) {
    int32_t capacity = 0;
    renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
    renderer.Batch_Close(5000);
  }
}

// More sprites a frame than a frame of many runs has.
constexpr int kSpritesPerFrame = MANY_RUNS_PER_FRAME + 10;

// Differs from PlainQuad in surface and blend mode, the two parts of a quad's state by which these
// cases make runs end or merge.
Quad QuadWith(SurfaceId surface, int32_t blend = kAlpha) {
  Quad quad = PlainQuad();
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}

// A span of frames of figures, each of kSpritesPerFrame quads that take
// `surfaces` in turn.
void DrawASpanOfSprites(ORVO& renderer, const std::vector<SurfaceId>& surfaces) {
  // The frame count has to fill a whole span, because the report on poor batching covers one: its
  // expected text names frames 1 to 300.
  for (int frame = 0; frame < FIGURES_SPAN_FRAMES; ++frame) {
    renderer.Frame_Begin(0);
    for (int i = 0; i < kSpritesPerFrame; ++i) {
      // The turn starts again at the first surface in each frame. The list must not be empty,
      // since the remainder by a size of 0 is undefined.
      Quad quad = QuadWith(surfaces[i % surfaces.size()]);
      renderer.Draw_Quad(&quad);
    }
    renderer.Frame_End();
  }
}

// Sixteen characters with no terminating null, so sizeof gives 16, the length that the expected
// Surface_Load lines print. It must be passed with its length and not as a C string.
const unsigned char kNotAnImage[16] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i',
                                       'm', 'a', 'g', 'e', ' ', 'a', 't', '!'};

// These texts are macros and not constants because adjacent string literals join at compile time,
// which lets NOT_QUEUED sit in the middle of a longer pattern. The 5000 here is the count that
// CloseAboveCapacity passes.
#define ABOVE_CAPACITY \
  "orvo_ogl: Batch_Close(5000): above the open run's capacity of 1000 quads; drew 1000"
// The 7 is kFlood less the three lines shown: 10 - 3. A change to kFlood or to the limit per kind
// changes this text.
#define FLOOD_SUMMARY                                                                        \
  "orvo_ogl: Frame_End: 7 more reports of 1 kind in this frame not shown; at most 3 of " \
  "each kind are shown per frame"
// One wording serves two situations, so the cases for draws before set-up and for draws after a
// Frame_End share it.
#define NOT_QUEUED "between frames or before a successful Core_Setup"

}  // namespace

// The table is built at the first call and lives until the program ends, so references to its
// cases stay valid. An empty list of lines means that the calls must report nothing. Besides the
// calls, a case names the state it starts from and the OpenGL it needs, and may name the point at
// which it ends.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a frame of well-formed calls", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // The counterpart to the cases below: the same operations used within their rules, with a
         // count inside the capacity and a live canvas given back, must leave no line at all.
         renderer.Frame_Begin(0);
         DrawOneOfEach(renderer);
         int32_t capacity = 0;
         renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
         renderer.Batch_Close(1);
         renderer.Canvas_Free(renderer.Canvas_Create(8, 8, false));
         renderer.Frame_End();
       },
       {}},
      {"Batch_Close above the open run's capacity", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         CloseAboveCapacity(renderer, 1);
         renderer.Frame_End();
       },
       {ABOVE_CAPACITY}},
      {"Batch_Close with a negative count", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         int32_t capacity = 0;
         // Opens lines and not quads; the negative count is reported as drawing 0, whatever the
         // type.
         renderer.Batch_Open(PRIM_LINES, 0, kAlpha, &capacity);
         renderer.Batch_Close(-3);
         renderer.Frame_End();
       },
       {"orvo_ogl: Batch_Close(-3): a negative count; drew 0"}},
      {"Batch_Close with no run open", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         // The frame has opened no run yet, so this close is the first report. The closes with 1
         // and 2 further down are accepted, and the last one is reported because Draw_Quad has
         // ended the run by then.
         renderer.Batch_Close(7);
         int32_t capacity = 0;
         renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
         renderer.Batch_Close(1);
         renderer.Batch_Close(2);  // counts again: nothing was appended since
         Quad quad = PlainQuad();
         renderer.Draw_Quad(&quad);  // appended behind the run, which it ends
         renderer.Batch_Close(1);
         renderer.Frame_End();
       },
       {"orvo_ogl: Batch_Close(7): no Batch_Open run is open; nothing changed",
        "orvo_ogl: Batch_Close(1): no Batch_Open run is open; nothing changed"}},
      {"a draw inside an open Batch_Open run", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         int32_t capacity = 0;
         renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
         Quad quad = PlainQuad();
         // The quad has the run's type, surface and blend mode, so it joins the open run and takes
         // its first free place, 0; the second call takes place 1. Each of them is reported.
         renderer.Draw_Quad(&quad);
         renderer.Draw_Quad(&quad);
         // Accepted without a report: the count covers places 0 to 2, including the two that
         // Draw_Quad filled.
         renderer.Batch_Close(3);
         renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
         // A line cannot join a run of quads, so this draw ends the run before any Batch_Close has
         // given it a count, and what was written in it is lost.
         renderer.Draw_Line(0, 0, 10, 10, 0xFFFFFFFFu, 0);
         renderer.Frame_End();
       },
       {"orvo_ogl: Draw_Quad: inside an open Batch_Open run of quads with its state; drawn as "
        "its primitive 0, over what the application wrote there",
        "orvo_ogl: Draw_Quad: inside an open Batch_Open run of quads with its state; drawn as "
        "its primitive 1, over what the application wrote there",
        "orvo_ogl: Draw_Line: inside an open Batch_Open run of quads with another state; the run "
        "ended unclosed, nothing the application wrote in it drawn"}},
      {"Batch_Open with a type of 0 or less", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         int32_t capacity = 0;
         // Zero is the edge of the refused range and -4 lies inside it. The second call also has a
         // surface and a blend mode of its own, so arguments printed in the wrong order would
         // show.
         renderer.Batch_Open(0, 0, kAlpha, &capacity);
         renderer.Batch_Open(-4, 0x21, 0x7, &capacity);
         renderer.Frame_End();
       },
       {"orvo_ogl: Batch_Open(0, 0x0, 0x2): a primitive type of 0 or less has no capacity; "
        "returned null",
        "orvo_ogl: Batch_Open(-4, 0x21, 0x7): a primitive type of 0 or less has no capacity; "
        "returned null"}},
      {"Batch_Open with a null capacity", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         // A null capacity is reported but the run still opens, which is why the Batch_Close(0)
         // after it adds no line. The 1333 triangles take 3999 vertices, where the 1000 quads of
         // the other cases take 4000.
         renderer.Batch_Open(PRIM_TRIANGLES, 0, kAlpha, nullptr);
         renderer.Batch_Close(0);
         renderer.Frame_End();
       },
       {"orvo_ogl: Batch_Open(3, 0x0, 0x2, null): no capacity to write; opened 1333 "
        "triangles"}},
      {"null primitives", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         renderer.Draw_Quad(nullptr);
         renderer.Draw_Triangle(nullptr);
         renderer.Frame_End();
       },
       {"orvo_ogl: Draw_Quad(null): no quad; nothing drawn",
        "orvo_ogl: Draw_Triangle(null): no triangle; nothing drawn"}},
      {"drawing between frames", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // An empty frame comes first because draws are refused once a frame has ended. After
         // set-up but before the first frame they are queued instead, as the next case shows.
         renderer.Frame_Begin(0);
         renderer.Frame_End();
         DrawOneOfEach(renderer);
         int32_t capacity = 0;
         renderer.Batch_Open(PRIM_QUADS, 0, kAlpha, &capacity);
       },
       {"orvo_ogl: Draw_Quad: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Triangle: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Line: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Batch_Open(4, 0x0, 0x2): " NOT_QUEUED "; returned null"}},
      {"Frame_Begin with primitives queued", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // No Frame_Begin has come since set-up, so both quads are queued without a report of
         // their own. The one line comes from Frame_Begin, which counts the 2 quads and drops
         // them.
         Quad quad = PlainQuad();
         renderer.Draw_Quad(&quad);
         renderer.Draw_Quad(&quad);
         renderer.Frame_Begin(0);
         renderer.Frame_End();
       },
       {"orvo_ogl: Frame_Begin(0x0): 2 quads still queued from before the frame; dropped"}},
      {"Surface_Create and Canvas_Create above the size limit", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // One call exceeds the limit in width, the other in height. Canvas_Create gets its
         // texture through Surface_Create, so its failure gives two lines, the inner one first.
         // The driver's largest side is left as '*' because it differs between drivers.
         renderer.Surface_Create(kTooLargeSide, 4);
         renderer.Canvas_Create(4, kTooLargeSide, false);
       },
       {"orvo_ogl: Surface_Create(1073741825, 4): a side above the driver's largest, *; "
        "returned 0",
        "orvo_ogl: Surface_Create(4, 1073741825): a side above the driver's largest, *; "
        "returned 0",
        "orvo_ogl: Canvas_Create(4, 1073741825): Surface_Create made no texture; returned 0"}},
      {"ids that are not a live canvas", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Canvas_GetSurface(kStrangerCanvas);
         renderer.Canvas_Free(kStrangerCanvas);
         // An id that was valid once must be refused like one that never was. Its value is not
         // known beforehand, hence the '*' after 0x in the pattern.
         CanvasId freed = renderer.Canvas_Create(8, 8, false);
         renderer.Canvas_Free(freed);
         renderer.Canvas_GetSurface(freed);
       },
       {"orvo_ogl: Canvas_GetSurface(0x1234): not a live canvas; returned 0",
        "orvo_ogl: Canvas_Free(0x1234): not a live canvas; nothing freed",
        "orvo_ogl: Canvas_GetSurface(0x*): not a live canvas; returned 0"}},
      {"Surface_Load refusals", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost& host) {
         // The host answers Asset_Load from this map, so junk.png is found and fails in the
         // decoder, while missing.png fails one step earlier, at the engine.
         host.assets["junk.png"].assign(kNotAnImage, kNotAnImage + sizeof kNotAnImage);
         // The length chooses the kind of source: above 0 the pointer is an image in memory, and 0
         // makes it the name of an asset. In the decoder's lines "?*" asks for at least one
         // character, so a refusal without a reason does not match.
         renderer.Surface_Load(nullptr, 10, false);
         renderer.Surface_Load(kNotAnImage, kLengthAboveInt, false);
         renderer.Surface_Load(kNotAnImage, sizeof kNotAnImage, false);
         renderer.Surface_Load("missing.png", 0, false);
         renderer.Surface_Load("junk.png", 0, false);
       },
       {"orvo_ogl: Surface_Load(null, 10): no source; returned 0",
        "orvo_ogl: Surface_Load(memory, 2147483648): a length above 2^31 - 1; returned 0",
        "orvo_ogl: Surface_Load(memory, 16): the decoder refused the image: ?*; returned 0",
        "orvo_ogl: Surface_Load(missing.png, 0): the engine has no such asset; returned 0",
        "orvo_ogl: Surface_Load(junk.png, 0): the decoder refused the image: ?*; returned 0"}},
      {"Core_Setup on window 0", Start::NotSetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost& host) {
         host.window = 0;
         renderer.Core_Setup();
       },
       {"orvo_ogl: Core_Setup: the engine's window (STATE_WINDOW) is 0; returned false"}},
      {"an OpenGL error found after drawing", Start::SetUp, OpenGL::Real,
       [](ORVO& renderer, RecordingHost&) {
         // The engine's own call in the renderer's context, which OpenGL
         // refuses; the renderer finds the error where it next asks.
         renderer.Frame_Begin(0);
         // Needs a real OpenGL, which answers a negative size with GL_INVALID_VALUE. The recording
         // one notes such a call in Faults() instead, and its glGetError answers what RaiseError
         // queued.
         glViewport(0, 0, -1, -1);
         Quad quad = PlainQuad();
         // Gives Frame_End a run to draw; the expected line places the error after drawing a run.
         renderer.Draw_Quad(&quad);
         renderer.Frame_End();
       },
       {"orvo_ogl: Frame_End: OpenGL error GL_INVALID_VALUE (0x0501) after drawing a run; set "
        "by a call since the last check, drawing goes on"}},
      {"calls before Core_Setup", Start::NotSetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // Each operation is called once, so the limit per kind holds nothing back and all the
         // lines appear. Canvas_Create reports for itself here and adds no line from
         // Surface_Create, unlike above the size limit. Draw_Quad has the wording for draws that
         // cannot be queued.
         renderer.Frame_Begin(0);
         renderer.Frame_Clear(0xFF102030u);
         renderer.View_SetClip(1, 2, 3, 4);
         renderer.View_SetTransform(1, 2, 0, 0, 0, 1, 1);
         renderer.Surface_Create(8, 8);
         renderer.Canvas_Create(8, 8, false);
         renderer.Surface_Load(kNotAnImage, sizeof kNotAnImage, false);
         renderer.Surface_Free(0x5);
         renderer.Surface_GetHeight(0x5, false);
         Quad quad = PlainQuad();
         renderer.Draw_Quad(&quad);
       },
       {"orvo_ogl: Frame_Begin(0x0): before a successful Core_Setup; returned false",
        "orvo_ogl: Frame_Clear(0xFF102030): before a successful Core_Setup; nothing done",
        "orvo_ogl: View_SetClip(1, 2, 3, 4): before a successful Core_Setup; nothing done",
        "orvo_ogl: View_SetTransform(*): before a successful Core_Setup; nothing done",
        "orvo_ogl: Surface_Create(8, 8): before a successful Core_Setup; returned 0",
        "orvo_ogl: Canvas_Create(8, 8): before a successful Core_Setup; returned 0",
        "orvo_ogl: Surface_Load(*, 16): before a successful Core_Setup; returned 0",
        "orvo_ogl: Surface_Free(0x5): before a successful Core_Setup; nothing done",
        "orvo_ogl: Surface_GetHeight(0x5, false): before a successful Core_Setup; returned 0",
        "orvo_ogl: Draw_Quad: " NOT_QUEUED "; nothing drawn"}},
      {"a flood of one call before Core_Setup: three lines", Start::NotSetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // Five calls give three lines, and no summary follows because no Frame_End comes to write
         // it. The Frame_Clear after them is still shown, as the limit counts each kind apart.
         for (int i = 0; i < 5; ++i) renderer.Surface_Create(8, 8);
         renderer.Frame_Clear(0);
       },
       {"orvo_ogl: Surface_Create(8, 8): before a successful Core_Setup; returned 0",
        "orvo_ogl: Surface_Create(8, 8): before a successful Core_Setup; returned 0",
        "orvo_ogl: Surface_Create(8, 8): before a successful Core_Setup; returned 0",
        "orvo_ogl: Frame_Clear(0x00000000): before a successful Core_Setup; nothing done"}},
      {"Core_Setup twice", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) { renderer.Core_Setup(); },
       {"orvo_ogl: Core_Setup(): set up already; nothing redone, returned true"}},
      {"frames out of order", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // With no frame open this is reported and changes nothing, so the Frame_Begin after it is
         // accepted. The second Frame_Begin ends the first frame itself, which leaves one frame
         // for the last Frame_End to close without a report.
         renderer.Frame_End();
         renderer.Frame_Begin(0);
         renderer.Frame_Begin(0);
         renderer.Frame_End();
       },
       {"orvo_ogl: Frame_End(): no frame open; nothing drawn, popped or shown",
        "orvo_ogl: Frame_Begin(0x0): a frame is open; it was ended unshown and begun again"}},
      {"values that are not finite, and a negative clip", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         const float notANumber = __builtin_nanf("");
         renderer.Frame_Begin(0);
         // Expects no line: a line with a coordinate that is not a number is not reported, unlike
         // a view transform with an infinite value.
         renderer.Draw_Line(0, notANumber, 10, 10, 0xFF00FF00u, 0);
         renderer.View_SetClip(0, 0, -5, 10);
         renderer.View_SetTransform(__builtin_inff(), 0, 0, 0, 0, 1, 1);
         // A clip of size 0 is accepted without a report; it is the negative width above that
         // gives a line.
         renderer.View_SetClip(0, 0, 0, 0);
         renderer.Frame_End();
       },
       {"orvo_ogl: View_SetClip(0, 0, -5, 10): a negative size; clipped to an empty rectangle",
        "orvo_ogl: View_SetTransform(*): a value that is not finite; the view reset"}},
      {"ids that are not a live texture", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         CanvasId canvas = renderer.Canvas_Create(8, 8, false);
         renderer.Frame_Begin(0);
         Quad quad = PlainQuad();
         // The unknown name is replaced by no texture and the quad is still drawn, so the report
         // comes from the draw and the frame goes on as usual.
         quad.surface = kStrangerSurface;
         renderer.Draw_Quad(&quad);
         renderer.Frame_End();
         renderer.Surface_GetWidth(kStrangerSurface, false);
         // The texture belongs to the canvas, so the call is refused and the texture kept. The
         // Canvas_Free after it then succeeds without a line, which it would not do for a canvas
         // that was no longer live.
         renderer.Surface_Free(renderer.Canvas_GetSurface(canvas));
         renderer.Canvas_Free(canvas);
       },
       {"orvo_ogl: Draw_Quad(surface 0x4321): not a texture; drawn with none",
        "orvo_ogl: Surface_GetWidth(0x4321, false): not a texture; returned 0",
        "orvo_ogl: Surface_Free(0x*): the texture of a canvas; left to Canvas_Free"}},
      {"a flood of one wrong call: a few lines and a summary, each frame", Start::SetUp,
       OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // Two frames show that the count starts again: in each one, 10 closes give three lines
         // and a summary of 7, which makes eight lines in all.
         for (int frame = 0; frame < 2; ++frame) {
           renderer.Frame_Begin(0);
           CloseAboveCapacity(renderer, kFlood);
           renderer.Frame_End();
         }
       },
       {ABOVE_CAPACITY, ABOVE_CAPACITY, ABOVE_CAPACITY, FLOOD_SUMMARY, ABOVE_CAPACITY,
        ABOVE_CAPACITY, ABOVE_CAPACITY, FLOOD_SUMMARY}},
      {"a flood of draws before Core_Setup: three lines of each kind", Start::NotSetUp,
       OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // No frame ends here, so the seven draws held back are not summed up anywhere.
         for (int i = 0; i < kFlood; ++i) renderer.Draw_Line(0, 0, 10, 10, 0xFFFFFFFFu, 0);
       },
       {"orvo_ogl: Draw_Line: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Line: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Line: " NOT_QUEUED "; nothing drawn"}},
      // Draws between frames count towards the frame that follows: its end
      // says how many were held back.
      {"a flood of draws between frames: three lines, the rest counted at the next frame's end",
       Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         renderer.Frame_Begin(0);
         renderer.Frame_End();
         Quad quad = PlainQuad();
         // These draws come after a Frame_End, so nothing is queued and the next Frame_Begin has
         // no primitives to report as dropped. The 7 held back appear when that frame ends.
         for (int i = 0; i < kFlood; ++i) renderer.Draw_Quad(&quad);
         renderer.Frame_Begin(0);
         renderer.Frame_End();
       },
       {"orvo_ogl: Draw_Quad: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Quad: " NOT_QUEUED "; nothing drawn",
        "orvo_ogl: Draw_Quad: " NOT_QUEUED "; nothing drawn", FLOOD_SUMMARY}},
      {"textures alternating between sprites over a span of frames", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // Two surfaces in turn make neighbouring quads differ, so the 60 quads of a frame give 60
         // runs. Of these, 59 end by another texture and one by Frame_End: 59 / 60 = 98.3%.
         DrawASpanOfSprites(renderer,
                            {renderer.Surface_Create(8, 8), renderer.Surface_Create(8, 8)});
       },
       // Each quad is a run; the last of each frame ends with it.
       {"orvo_ogl: Frame_End: batching is poor in frames 1 to 300: 60.0 runs a frame of 1.0 "
        "primitives each, 98.3% of them ended by another texture; a texture atlas shared by the "
        "sprites would merge them"}},
      {"one texture for every sprite over a span of frames", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         // The same number of quads with one texture merges into a single run a frame, so the
         // report must depend on runs and not on how much is drawn.
         DrawASpanOfSprites(renderer, {renderer.Surface_Create(8, 8)});
       },
       {}},
      {"the summary at the last release", Start::SetUp, OpenGL::Any,
       [](ORVO& renderer, RecordingHost&) {
         SurfaceId first = renderer.Surface_Create(8, 8);
         SurfaceId second = renderer.Surface_Create(8, 8);
         // Left alive on purpose, like the two surfaces, so that the summary has something to
         // count. The canvas's own texture is not added to the surfaces: the text says 2 surfaces
         // and 1 canvas.
         renderer.Canvas_Create(16, 16, false);
         // Both frames are alike, so the averages come out whole: 10 primitives and 8 runs over 2
         // frames give 5.0 and 4.0.
         for (int frame = 0; frame < 2; ++frame) {
           renderer.Frame_Begin(0);
           Quad quad = QuadWith(first);
           renderer.Draw_Quad(&quad);
           renderer.Draw_Quad(&quad);
           quad = QuadWith(second);
           renderer.Draw_Quad(&quad);  // another texture
           renderer.Draw_Line(0, 0, 10, 10, 0xFF00FF00u, 0);  // another type
           quad = QuadWith(second, 0);
           // A run that ends for several reasons is counted once, under the type: the line before
           // this quad differs in type, texture and blend mode. So of the 4 runs a frame, one ends
           // by texture, two by type and one by Frame_End, which gives 25%, 50% and 25%.
           renderer.Draw_Quad(&quad);  // another type, and another blend mode
           renderer.Frame_End();
         }
       },
       // A frame: 4 runs (2 + 1 + 1 + 1 primitives), binds of the first,
       // the second, none and the second, one change of blend mode.
       {"orvo_ogl: Core_Release: 2 frames drawn; a frame averaged 5.0 primitives, 4.0 runs, 4.0 "
        "texture binds and 1.0 blend-mode changes; 2 surfaces and 1 canvas still live",
        "orvo_ogl: Core_Release: runs ended by another texture 25.0%, another primitive type "
        "50.0%, Frame_End 25.0%"},
       End::Released},
  };
  return cases;
}

// A newline ends a line and does not start another, so "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines. Empty lines in the middle are kept, since they would count as reports
// nobody expected.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text after the last newline still counts as a line; start then passes the end of the text
    // and the loop stops.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// '?' in a pattern stands for one character, '*' for any number.
bool LineMatches(const char* pattern, const std::string& line) {
  // Matches the whole line, not a part of it. There is no escape, so a '*' or '?' meant literally
  // in an expected text also accepts other characters.
  const char* text = line.c_str();
  const char* star = nullptr;
  const char* afterStar = nullptr;
  while (*text) {
    if (*pattern == '*') {
      // The '*' first stands for nothing. Its place in the pattern and the current place in the
      // line are kept, so that a later mismatch can come back and let it take more.
      star = pattern++;
      afterStar = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      // Lets the last '*' take one more character and tries again from there. With "a*bc" and
      // "abbc", the '*' takes nothing, 'c' fails against the second 'b', and the retry with '*' as
      // "b" matches. Going back to the last '*' is enough, because an earlier one taking more
      // could not help.
      pattern = star + 1;
      text = ++afterStar;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Trailing '*' may stand for nothing and are skipped above. Whatever else is left, a '?'
  // included, means that the line was too short.
  return *pattern == '\0';
}

// Returns an empty string when the lines agree in number, order and text. Lines are compared by
// position without realigning, so one missing or extra line can make those after it differ too;
// the first difference is the one to look at.
std::string Mismatch(const std::vector<const char*>& expected,
                     const std::vector<std::string>& lines) {
  std::string difference;
  // Runs to the longer of the two lists, so that missing and surplus lines are both listed, with
  // "nothing" on the side that has run out.
  for (size_t i = 0; i < expected.size() || i < lines.size(); ++i) {
    if (i < expected.size() && i < lines.size() && LineMatches(expected[i], lines[i])) continue;
    difference += "\n  line " + std::to_string(i + 1) + ": expected " +
                  (i < expected.size() ? std::string("'") + expected[i] + "'" : "nothing") +
                  ", got " + (i < lines.size() ? "'" + lines[i] + "'" : "nothing");
  }
  return difference;
}

}  // namespace report_cases
