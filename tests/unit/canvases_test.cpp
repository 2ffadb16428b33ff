// Canvases on the recording OpenGL: the record, its texture, and handles
// that are 0, freed or never made.
#include <limits.h>

#include <string>
#include <vector>

#include "expectations.h"
#include "renderer_fixture.h"
#include "returns_in_bounded_time.h"

namespace {

using Trace = std::vector<std::string>;

// The largest power of two an int32_t holds. A longer side could not be rounded up, as 2^31 does
// not fit.
constexpr int32_t kLargestSide = 1 << 30;

class CanvasesTest : public ReadyRendererTest {
 protected:
  // Walks the renderer's own list, since the interface has no call that counts canvases. An empty
  // list gives 0.
  size_t CanvasCount() const {
    size_t count = 0;
    for (CanvasRecord* record = renderer->canvasList; record; record = record->next) ++count;
    return count;
  }

  // A canvas id is the address of its record. The result may be read only while the canvas is
  // live; after Canvas_Free it points to freed memory.
  static CanvasRecord* Record(CanvasId canvas) { return reinterpret_cast<CanvasRecord*>(canvas); }
};

}  // namespace

TEST_F(CanvasesTest, CreateRecordsThePowerOfTwoSizeOfAFreshTexture) {
  SurfaceId previous = api->Surface_Create(2, 2);
  // Binds a texture other than 0, so that the trace can show whether Canvas_Create puts the
  // earlier binding back.
  BindThroughBatcher(previous);
  ForgetCalls();

  CanvasId canvas = api->Canvas_Create(300, 200, true);

  ASSERT_NE(canvas, 0u);
  ASSERT_EQ(Record(canvas), renderer->canvasList) << "the id is the newest record's address";
  const CanvasRecord& record = *Record(canvas);
  // Each side is rounded up by itself: 300 to 512 and 200 to 256.
  EXPECT_EQ(record.width, 512);
  EXPECT_EQ(record.height, 256);
  EXPECT_EQ(record.reserved, 0u);
  EXPECT_EQ(record.next, nullptr);
  SurfaceId surface = api->Canvas_GetSurface(canvas);
  EXPECT_EQ(surface, record.surface);

  EXPECT_EQ(call_trace::Texts(),
            (Trace{"glGetIntegerv(GL_TEXTURE_BINDING_2D)", "glGenTextures(1)", BindText(surface),
                   "glTexImage2D(GL_TEXTURE_2D, 0, 4, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                   "pixels)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                   BindText(previous)}));
  EXPECT_EQ(recording_gl::BoundTexture(), previous);
  // OpenGL's binding and the renderer's record of it must agree, or the batcher would leave out a
  // bind it needs.
  EXPECT_EQ(renderer->boundSurface, previous);
  ASSERT_NE(recording_gl::Level0(surface), nullptr);
  EXPECT_TRUE(AllZero(recording_gl::Level0(surface)->rgba));

  EXPECT_EQ(api->Surface_GetWidth(surface, true), 0) << "a canvas texture has no surface record";
  EXPECT_EQ(api->Surface_GetWidth(surface, false), 512);
  EXPECT_EQ(api->Surface_GetHeight(surface, false), 256);
  // Empty although Surface_Create ran as well: neither call adds a surface record.
  EXPECT_EQ(renderer->surfaceList, nullptr);

  api->Canvas_Free(canvas);
}

TEST_F(CanvasesTest, SidesOfOneOrLessGiveOne) {
  struct Case {
    int32_t width, height;
    int32_t pw, ph;
  };
  // The last row shows the rounding next to the clamping: 513 is just above 512 and becomes 1024,
  // while 2 is a power of two already and stays.
  const Case cases[] = {{0, 0, 1, 1}, {-3, -7, 1, 1}, {1, 1, 1, 1}, {513, 2, 1024, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CanvasId canvas = api->Canvas_Create(c.width, c.height, false);
    ASSERT_NE(canvas, 0u);
    EXPECT_EQ(Record(canvas)->width, c.pw);
    EXPECT_EQ(Record(canvas)->height, c.ph);
    const recording_gl::TextureImage* image = recording_gl::Level0(Record(canvas)->surface);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.pw);
    EXPECT_EQ(image->height, c.ph);
    api->Canvas_Free(canvas);
  }
}

TEST_F(CanvasesTest, CreateRefusesWhatSurfaceCreateRefuses) {
  // In the last pair each side is at the limit and not above it, but 2^60 pixels of 4 bytes would
  // take 2^62 bytes.
  const int32_t sides[][2] = {{kLargestSide + 1, 1}, {1, INT_MAX}, {kLargestSide, kLargestSide}};
  for (const auto& side : sides) {
    ReturnsInBoundedTime bound("Canvas_Create(" + std::to_string(side[0]) + ", " +
                        std::to_string(side[1]) + ")");
    EXPECT_EQ(api->Canvas_Create(side[0], side[1], false), 0u) << side[0] << " x " << side[1];
  }
  // The size named is that of the rounded texture, 512 x 256 x 4 = 524288 bytes, not that of 300 x
  // 200.
  failing_malloc::FailNextCalloc(512 * 256 * 4);
  EXPECT_EQ(api->Canvas_Create(300, 200, false), 0u);

  EXPECT_EQ(renderer->canvasList, nullptr);
  // Each refusal comes before the first OpenGL call, so there is no texture to give back and no
  // binding to restore.
  EXPECT_EQ(call_trace::Texts(), Trace{});
}

TEST_F(CanvasesTest, FreeOfZeroAnUnknownValueOrTwiceIsHarmless) {
  CanvasId canvas = api->Canvas_Create(16, 16, false);
  SurfaceId surface = api->Canvas_GetSurface(canvas);
  // The copy holds the real texture's name, so a Canvas_Free that read through the pointer would
  // delete a texture still in use.
  CanvasRecord lookalike = *Record(canvas);
  ForgetCalls();

  api->Canvas_Free(0);
  api->Canvas_Free(reinterpret_cast<CanvasId>(&lookalike));
  EXPECT_EQ(call_trace::Texts(), Trace{});
  EXPECT_EQ(CanvasCount(), 1u);

  api->Canvas_Free(canvas);
  EXPECT_EQ(call_trace::Texts(), Trace{DeleteText(surface)});
  EXPECT_EQ(renderer->canvasList, nullptr);

  call_trace::Clear();
  // The record is gone, so the id must be found missing from the list. A second delete could hit a
  // texture that had since been given the same name.
  api->Canvas_Free(canvas);
  EXPECT_EQ(call_trace::Texts(), Trace{});
}

// A copy of a live record at another address is no canvas: the value is
// looked up, not read through.
TEST_F(CanvasesTest, GetSurfaceGivesZeroForAnythingButALiveCanvas) {
  CanvasId live = api->Canvas_Create(8, 8, false);
  CanvasId freed = api->Canvas_Create(8, 8, false);
  // Copied while the canvas is live; its surface also serves as the expected answer for the live
  // id below.
  CanvasRecord lookalike = *Record(live);
  api->Canvas_Free(freed);
  ForgetCalls();

  EXPECT_EQ(api->Canvas_GetSurface(0), 0u);
  EXPECT_EQ(api->Canvas_GetSurface(freed), 0u);
  EXPECT_EQ(api->Canvas_GetSurface(reinterpret_cast<CanvasId>(&lookalike)), 0u);
  EXPECT_EQ(api->Canvas_GetSurface(live), lookalike.surface);
  EXPECT_EQ(call_trace::Texts(), Trace{});

  api->Canvas_Free(live);
}

TEST_F(CanvasesTest, TwoCanvasesAreIndependent) {
  CanvasId older = api->Canvas_Create(64, 32, false);
  CanvasId newer = api->Canvas_Create(64, 32, false);
  SurfaceId olderSurface = api->Canvas_GetSurface(older);
  SurfaceId newerSurface = api->Canvas_GetSurface(newer);
  EXPECT_NE(older, newer);
  EXPECT_NE(olderSurface, newerSurface);
  EXPECT_EQ(CanvasCount(), 2u);

  // The newest record heads the list, so freeing it has to make the older one the head.
  api->Canvas_Free(newer);

  EXPECT_EQ(CanvasCount(), 1u);
  EXPECT_EQ(api->Canvas_GetSurface(older), olderSurface);
  EXPECT_FALSE(recording_gl::TextureExists(newerSurface));
  ASSERT_TRUE(recording_gl::TextureExists(olderSurface));
  const recording_gl::TextureImage* image = recording_gl::Level0(olderSurface);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 32);

  api->Canvas_Free(older);
  EXPECT_EQ(renderer->canvasList, nullptr);
}

// As for Surface_Free: the run that uses the canvas's texture is drawn
// before the texture goes, and a reused name is bound again.
TEST_F(CanvasesTest, FreeingACanvasWhoseTextureIsBoundDrawsTheRunFirst) {
  // With reuse on, a deleted name is handed out again, which is the case where a stale record of
  // the bound texture would do harm.
  recording_gl::SetNameReuse(true);
  api->Frame_Begin(0);
  CanvasId canvas = api->Canvas_Create(4, 4, false);
  SurfaceId surface = api->Canvas_GetSurface(canvas);
  Quad quad = QuadAt(11.0f, surface);
  api->Draw_Quad(&quad);
  call_trace::Clear();

  api->Canvas_Free(canvas);

  EXPECT_EQ(FirstVertexXOfEachDraw(), std::vector<float>{11.0f});
  // An absent call has position -1, which would pass as the smaller side; the check above has
  // already shown that the draw took place.
  EXPECT_LT(TracePosition("glDrawArrays(GL_QUADS, 0, 4)"), TracePosition(DeleteText(surface)));
  // Had the freed name stayed on record, the batcher would take the reused name for bound and skip
  // the bind expected below.
  EXPECT_EQ(renderer->boundSurface, 0u);

  CanvasId next = api->Canvas_Create(4, 4, false);
  SurfaceId reused = api->Canvas_GetSurface(next);
  ASSERT_EQ(reused, surface) << "the name is handed out again";
  call_trace::Clear();
  Quad again = QuadAt(22.0f, reused);
  api->Draw_Quad(&again);
  // One bind and no draw: the quad waits in the batch until Frame_End, so the canvas is freed
  // after that.
  EXPECT_EQ(call_trace::Texts(), Trace{BindText(reused)});

  api->Frame_End();
  api->Canvas_Free(next);
}
