// Surfaces on the recording OpenGL, where the order of the texture calls and
// the binding of GL_TEXTURE_2D can be seen.
#include <limits.h>

#include <string>
#include <vector>

#include "expectations.h"
#include "renderer_fixture.h"
#include "tga_image.h"
#include "returns_in_bounded_time.h"

namespace {

using Trace = std::vector<std::string>;

constexpr int32_t kLargestSide = 1 << 30;

std::string Upload(int width, int height) {
  return "glTexImage2D(GL_TEXTURE_2D, 0, 4, " + std::to_string(width) + ", " +
         std::to_string(height) + ", 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels)";
}

std::string LevelZero(const char* parameter) {
  return std::string("glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, ") + parameter + ")";
}

const char kSaveBinding[] = "glGetIntegerv(GL_TEXTURE_BINDING_2D)";
const char kLinearMin[] = "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)";
const char kLinearMag[] = "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)";
const char kRepeatS[] = "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)";
const char kRepeatT[] = "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)";

// What Surface_Create does for a texture of pw x ph named `name`, with
// `previous` bound before it.
Trace CreateCalls(GLuint name, int pw, int ph, GLuint previous) {
  return {kSaveBinding, "glGenTextures(1)", BindText(name), Upload(pw, ph),
          kLinearMin,   kLinearMag,         BindText(previous)};
}

class SurfacesTest : public ReadyRendererTest {
 protected:
  // A surface the batcher has bound, so that a restored binding is told
  // apart from texture 0.
  SurfaceId BoundByBatcher() {
    SurfaceId surface = api->Surface_Create(2, 2);
    BindThroughBatcher(surface);
    ForgetCalls();
    return surface;
  }

  SurfaceId LoadFromMemory(const TgaImage& image) {
    return api->Surface_Load(image.encoded.data(), static_cast<uint32_t>(image.encoded.size()),
                             false);
  }

  int32_t Width(SurfaceId surface, bool imageSize) {
    return api->Surface_GetWidth(surface, imageSize);
  }
  int32_t Height(SurfaceId surface, bool imageSize) {
    return api->Surface_GetHeight(surface, imageSize);
  }

  size_t RecordCount() const {
    size_t count = 0;
    for (SurfaceRecord* record = renderer->surfaceList; record; record = record->next) ++count;
    return count;
  }
};

}  // namespace

TEST(NextPowerOfTwo, RoundsUpFromOne) {
  struct Case {
    int32_t n;
    int32_t power;
  };
  const Case cases[] = {
      {INT_MIN, 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024},
      {1025, 2048}, {(1 << 29) + 1, kLargestSide}, {kLargestSide, kLargestSide},
  };
  for (const Case& c : cases) {
    ReturnsInBoundedTime bound("NextPowerOfTwo(" + std::to_string(c.n) + ")");
    EXPECT_EQ(NextPowerOfTwo(c.n), c.power) << "n = " << c.n;
  }
}

TEST_F(SurfacesTest, CreateMakesAZeroFilledPowerOfTwoTextureAndRestoresTheBinding) {
  SurfaceId previous = BoundByBatcher();

  SurfaceId surface = api->Surface_Create(100, 60);

  ASSERT_NE(surface, 0u);
  EXPECT_EQ(call_trace::Texts(), CreateCalls(surface, 128, 64, previous));
  const recording_gl::TextureImage* image = recording_gl::Level0(surface);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 128);
  EXPECT_EQ(image->height, 64);
  EXPECT_EQ(image->rgba.size(), 128u * 64u * 4u);
  EXPECT_TRUE(AllZero(image->rgba));
  EXPECT_EQ(renderer->surfaceList, nullptr);

  // The batcher's record is still true: drawing with `previous` binds nothing.
  EXPECT_EQ(recording_gl::BoundTexture(), previous);
  EXPECT_EQ(renderer->boundSurface, previous);
  call_trace::Clear();
  Quad quad = QuadAt(2.0f, previous);
  api->Draw_Quad(&quad);
  EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture"), Trace{});
}

TEST_F(SurfacesTest, CreatedSizesComeFromOpenGlAndNotFromARecord) {
  struct Case {
    int32_t width, height;
    int32_t pw, ph;
  };
  const Case cases[] = {
      {100, 60, 128, 64}, {0, 0, 1, 1}, {-5, 3, 1, 4}, {1, 1, 1, 1}, {1024, 1025, 1024, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    SurfaceId surface = api->Surface_Create(c.width, c.height);
    EXPECT_EQ(Width(surface, false), c.pw);
    EXPECT_EQ(Height(surface, false), c.ph);
    EXPECT_EQ(Width(surface, true), 0);
    EXPECT_EQ(Height(surface, true), 0);
    api->Surface_Free(surface);
  }
}

// NextPowerOfTwo has no result above 2^30, and a block of 2^30 x 2^30
// pixels does not exist: both give 0 with nothing made.
TEST_F(SurfacesTest, CreateRefusesSidesAboveTwoToTheThirtyAndBlocksThatCannotBeHad) {
  struct Case {
    int32_t width, height;
  };
  const Case cases[] = {
      {kLargestSide + 1, 1},
      {1, kLargestSide + 1},
      {INT_MAX, INT_MAX},
      {kLargestSide, kLargestSide},
  };
  for (const Case& c : cases) {
    ReturnsInBoundedTime bound("Surface_Create(" + std::to_string(c.width) + ", " +
                        std::to_string(c.height) + ")");
    EXPECT_EQ(api->Surface_Create(c.width, c.height), 0u) << c.width << " x " << c.height;
  }
  failing_malloc::FailNextCalloc(128 * 64 * 4);
  EXPECT_EQ(api->Surface_Create(100, 60), 0u);
  EXPECT_EQ(failing_malloc::Failures(), 1);

  EXPECT_EQ(call_trace::Texts(), Trace{});
}

// A driver that names no largest side, or one above 2^30, leaves 2^30 as
// the largest: sides above it are refused before their power of two is
// sought, and the largest canvas side passes the check.
TEST(SidesAboveTwoToTheThirty, AreRefusedWhateverTheDriverSays) {
  for (GLint driverSide : {0, -1, INT_MAX, kLargestSide}) {
    SCOPED_TRACE(testing::Message() << "the driver's largest " << driverSide);
    RecordingHost host;
    ORVO* api = StartRecordedRenderer(host);
    recording_gl::SetMaxTextureSize(driverSide);
    ASSERT_TRUE(api->Core_Setup());
    for (int32_t side : {kLargestSide + 1, INT_MAX}) {
      ReturnsInBoundedTime bound("Surface_Create(" + std::to_string(side) + ", 1)");
      EXPECT_EQ(api->Surface_Create(side, 1), 0u);
      EXPECT_EQ(api->Canvas_Create(1, side, false), 0u);
    }
    GiveBackWhatReleaseKeeps(instance);
    api->Core_Release();
  }
}

TEST_F(SurfacesTest, LoadFromMemoryUploadsTheImageAtItsOwnSizeAndRestoresTheBinding) {
  SurfaceId previous = BoundByBatcher();
  const TgaImage image = MakeTgaImage(100, 60);
  const std::vector<uint8_t> callersBlock = image.encoded;

  SurfaceId surface = LoadFromMemory(image);

  // One saved binding and one upload of level 0, at the image's own size:
  // no power-of-two image of zeros goes up first.
  ASSERT_NE(surface, 0u);
  EXPECT_EQ(call_trace::Texts(),
            (Trace{kSaveBinding, "glGenTextures(1)", BindText(surface), Upload(100, 60),
                   kLinearMin, kLinearMag, kRepeatS, kRepeatT, BindText(previous)}));
  EXPECT_EQ(recording_gl::BoundTexture(), previous);

  const recording_gl::TextureImage* level0 = recording_gl::Level0(surface);
  ASSERT_NE(level0, nullptr);
  EXPECT_EQ(level0->width, 100);
  EXPECT_EQ(level0->height, 60);
  EXPECT_TRUE(level0->rgba == image.rgba) << "the pixels, rows top first, as decoded";

  for (bool imageSize : {true, false}) {
    EXPECT_EQ(Width(surface, imageSize), 100) << "imageSize " << imageSize;
    EXPECT_EQ(Height(surface, imageSize), 60) << "imageSize " << imageSize;
  }
  ASSERT_NE(renderer->surfaceList, nullptr);
  EXPECT_EQ(renderer->surfaceList->surface, surface);
  EXPECT_EQ(renderer->surfaceList->next, nullptr);

  // The block stays the caller's: untouched, never handed to the host.
  EXPECT_TRUE(image.encoded == callersBlock);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(SurfacesTest, LoadOfAHostAssetGivesTheBlockBackOnce) {
  const TgaImage image = MakeTgaImage(5, 3);
  host.assets["hero.tga"] = image.encoded;
  const char name[] = "hero.tga";

  SurfaceId surface = api->Surface_Load(name, 0, false);

  ASSERT_NE(surface, 0u);
  EXPECT_EQ(OperationsCalled(host), (std::vector<int>{18, 19}));
  const char* nameAsked = nullptr;
  memcpy(&nameAsked, host.calls[0].argumentBytes.data(), sizeof nameAsked);
  EXPECT_EQ(nameAsked, name);
  // The recording host counts only blocks it handed out.
  EXPECT_EQ(host.assetLoads, 1);
  EXPECT_EQ(host.assetFrees, 1);
  EXPECT_EQ(Width(surface, true), 5);
  EXPECT_EQ(Height(surface, true), 3);
  ASSERT_NE(recording_gl::Level0(surface), nullptr);
  EXPECT_TRUE(recording_gl::Level0(surface)->rgba == image.rgba);
}

// Nothing to decode: 0, no texture, no record, the binding untouched, and
// a host block goes back exactly when one was had.
TEST_F(SurfacesTest, LoadWithoutAnImageMakesNothing) {
  host.assets["notes.txt"] = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
  const uint8_t notAnImage[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  struct Case {
    const char* what;
    const void* source;
    uint32_t size;
    std::vector<int> hostOperations;
    int blocksGivenBack;
  };
  const Case cases[] = {
      {"an asset the host does not have", "missing.png", 0, {18}, 0},
      {"a host asset that is no image", "notes.txt", 0, {18, 19}, 1},
      {"a block in memory that is no image", notAnImage, sizeof notAnImage, {}, 0},
      {"a null name", nullptr, 0, {}, 0},
      {"a null block", nullptr, 64, {}, 0},
      // The decoder takes an int length; the block is never read.
      {"a length past the decoder's range", notAnImage, 0x80000000u, {}, 0},
  };
  SurfaceId previous = BoundByBatcher();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetCalls();
    host.assetFrees = 0;

    EXPECT_EQ(api->Surface_Load(c.source, c.size, true), 0u);

    EXPECT_EQ(OperationsCalled(host), c.hostOperations);
    EXPECT_EQ(host.assetFrees, c.blocksGivenBack);
    EXPECT_EQ(renderer->surfaceList, nullptr);
    EXPECT_EQ(call_trace::Texts(), Trace{});
    EXPECT_EQ(recording_gl::BoundTexture(), previous);
  }
}

// An image with a side above the driver's largest texture: no texture is
// tried, the engine's block still goes back. The image's own sides count,
// as they are what is uploaded.
TEST_F(SurfacesTest, LoadWhoseTextureCannotBeMadeGivesZeroAndStillGivesTheBlockBack) {
  GiveBackWhatReleaseKeeps();
  api->Core_Release();
  api = StartRecordedRenderer(host);
  renderer = instance;
  recording_gl::SetMaxTextureSize(100);
  ASSERT_TRUE(api->Core_Setup());
  SurfaceId previous = BoundByBatcher();
  host.assets["wide.tga"] = MakeTgaImage(101, 60).encoded;
  host.assets["fits.tga"] = MakeTgaImage(100, 60).encoded;

  EXPECT_EQ(api->Surface_Load("wide.tga", 0, false), 0u);

  EXPECT_EQ(host.assetFrees, 1);
  EXPECT_EQ(renderer->surfaceList, nullptr);
  EXPECT_EQ(call_trace::TextsStartingWith("glGenTextures"), Trace{});
  EXPECT_EQ(call_trace::TextsStartingWith("glTexImage2D"), Trace{});
  EXPECT_EQ(recording_gl::BoundTexture(), previous);

  // 128, its power of two, is above the largest too, and does not matter.
  SurfaceId surface = api->Surface_Load("fits.tga", 0, false);
  EXPECT_NE(surface, 0u);
  EXPECT_EQ(Width(surface, false), 100);
  EXPECT_EQ(host.assetFrees, 2);
}

TEST_F(SurfacesTest, TheSameImageLoadedTwiceGivesTwoSurfacesAndTwoRecords) {
  const TgaImage image = MakeTgaImage(4, 4);

  SurfaceId first = LoadFromMemory(image);
  SurfaceId second = LoadFromMemory(image);

  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_EQ(renderer->surfaceList->surface, second) << "newest first";
}

TEST_F(SurfacesTest, FreeDeletesTheTextureWithOrWithoutARecord) {
  SurfaceId loaded = LoadFromMemory(MakeTgaImage(3, 2));
  SurfaceId created = api->Surface_Create(8, 8);
  const SurfaceId unknown = 77;
  struct Case {
    const char* what;
    SurfaceId surface;
    Trace calls;
  };
  const Case cases[] = {
      {"a loaded surface", loaded, {DeleteText(loaded)}},
      {"a created surface", created, {DeleteText(created)}},
      {"an id without a record", unknown, {DeleteText(unknown)}},
      {"no surface", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    call_trace::Clear();
    api->Surface_Free(c.surface);
    EXPECT_EQ(call_trace::Texts(), c.calls);
    if (c.surface != 0) {
      EXPECT_FALSE(recording_gl::TextureExists(c.surface));
    }
  }
  EXPECT_EQ(renderer->surfaceList, nullptr);
  EXPECT_EQ(Width(loaded, true), 0);
}

TEST_F(SurfacesTest, FreeUnlinksOnlyItsOwnRecord) {
  SurfaceId oldest = LoadFromMemory(MakeTgaImage(3, 2));
  SurfaceId middle = LoadFromMemory(MakeTgaImage(5, 4));
  SurfaceId newest = LoadFromMemory(MakeTgaImage(7, 6));

  api->Surface_Free(middle);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_EQ(Width(middle, true), 0);
  EXPECT_EQ(Width(oldest, true), 3);
  EXPECT_EQ(Height(newest, true), 6);

  api->Surface_Free(newest);
  EXPECT_EQ(RecordCount(), 1u);
  EXPECT_EQ(Height(oldest, true), 2);

  api->Surface_Free(oldest);
  EXPECT_EQ(renderer->surfaceList, nullptr);
}

TEST_F(SurfacesTest, OpenGlSizeIsReadFromLevelZeroAndTheBindingRestored) {
  SurfaceId surface = api->Surface_Create(20, 10);
  SurfaceId previous = BoundByBatcher();

  EXPECT_EQ(Width(surface, false), 32);
  EXPECT_EQ(Height(surface, false), 16);
  EXPECT_EQ(call_trace::Texts(),
            (Trace{kSaveBinding, BindText(surface), LevelZero("GL_TEXTURE_WIDTH"),
                   BindText(previous), kSaveBinding, BindText(surface),
                   LevelZero("GL_TEXTURE_HEIGHT"), BindText(previous)}));
  EXPECT_EQ(recording_gl::BoundTexture(), previous);

  const SurfaceId withoutImage = 999;
  EXPECT_EQ(Width(withoutImage, false), 0);
  EXPECT_EQ(Height(withoutImage, true), 0);
  EXPECT_EQ(recording_gl::BoundTexture(), previous);
}

TEST_F(SurfacesTest, MapGivesNullAndUnmapDoesNothing) {
  SurfaceId surface = api->Surface_Create(4, 4);
  ForgetCalls();

  EXPECT_EQ(api->Surface_Map(surface, true, 0, 0, 4, 4), nullptr);
  EXPECT_EQ(api->Surface_Map(surface, false, -1, -1, INT_MAX, INT_MIN), nullptr);
  EXPECT_EQ(api->Surface_Map(0, true, 0, 0, 0, 0), nullptr);
  api->Surface_Unmap(surface);
  api->Surface_Unmap(0);

  EXPECT_EQ(call_trace::Texts(), Trace{});
  EXPECT_TRUE(host.calls.empty());
}

// The record of textures stays sorted when a lower name comes back while a
// higher one lives: the loaded surface is found as the renderer's own, so
// its draw asks OpenGL nothing, and its size is the image's.
TEST_F(SurfacesTest, ALowerNameMadeAgainWhileAHigherLivesIsFoundAsTheRenderersOwn) {
  recording_gl::SetNameReuse(true);
  SurfaceId lower = api->Surface_Create(2, 2);
  SurfaceId higher = api->Surface_Create(2, 2);
  ASSERT_LT(lower, higher);
  api->Surface_Free(lower);
  const TgaImage image = MakeTgaImage(6, 5);
  SurfaceId loaded = LoadFromMemory(image);
  ASSERT_EQ(loaded, lower) << "the lower name is handed out again";

  EXPECT_EQ(Width(loaded, true), 6);
  EXPECT_EQ(Height(loaded, true), 5);
  api->Frame_Begin(0);
  ForgetCalls();
  for (SurfaceId surface : {loaded, higher, loaded}) {
    Quad quad = QuadAt(1.0f, surface);
    api->Draw_Quad(&quad);
  }
  EXPECT_EQ(call_trace::TextsStartingWith("glIsTexture"), Trace{});
  EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture"),
            (Trace{BindText(loaded), BindText(higher), BindText(loaded)}));
  api->Frame_End();
  api->Surface_Free(loaded);
  api->Surface_Free(higher);
}

// Windows drivers hand a freed name out again at once. Freeing the surface
// that the queued run uses draws that run first; and since OpenGL unbinds a
// deleted texture, the next quad with the new texture of the same name
// must bind it.
TEST_F(SurfacesTest, FreeingTheBoundSurfaceDrawsItsRunFirstAndForgetsTheBinding) {
  recording_gl::SetNameReuse(true);
  api->Frame_Begin(0);
  SurfaceId first = api->Surface_Create(4, 4);
  Quad withFirst = QuadAt(11.0f, first);
  api->Draw_Quad(&withFirst);
  call_trace::Clear();

  api->Surface_Free(first);

  EXPECT_EQ(call_trace::TextsStartingWith("glDrawArrays"),
            Trace{"glDrawArrays(GL_QUADS, 0, 4)"});
  EXPECT_EQ(FirstVertexXOfEachDraw(), std::vector<float>{11.0f});
  EXPECT_LT(TracePosition("glDrawArrays(GL_QUADS, 0, 4)"), TracePosition(DeleteText(first)));
  EXPECT_EQ(renderer->boundSurface, 0u);
  EXPECT_EQ(renderer->block.primCount(), 0);

  SurfaceId second = api->Surface_Create(4, 4);
  ASSERT_EQ(second, first) << "the name is handed out again";
  call_trace::Clear();
  Quad withSecond = QuadAt(22.0f, second);
  api->Draw_Quad(&withSecond);

  EXPECT_EQ(call_trace::Texts(), Trace{BindText(second)});
  api->Frame_End();
  EXPECT_EQ(FirstVertexXOfEachDraw(), std::vector<float>{22.0f});
  EXPECT_EQ(recording_gl::BoundTexture(), second);
}

TEST_F(SurfacesTest, FreeingASurfaceTheRunDoesNotUseLeavesTheRunQueued) {
  api->Frame_Begin(0);
  SurfaceId inUse = api->Surface_Create(4, 4);
  SurfaceId other = api->Surface_Create(4, 4);
  Quad quad = QuadAt(3.0f, inUse);
  api->Draw_Quad(&quad);
  call_trace::Clear();

  api->Surface_Free(other);

  EXPECT_EQ(call_trace::Texts(), Trace{DeleteText(other)});
  EXPECT_EQ(renderer->block.primCount(), 1);
  EXPECT_EQ(renderer->boundSurface, inUse);
}
