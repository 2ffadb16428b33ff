// The reference host's own answers: its asset loader, which must never read
// outside its folder, its state, its log, and the 0 of everything else.
#include "reference_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr OrvoWord kWindow = 0x5A17;

class ReferenceHostTest : public ::testing::Test {
 protected:
  // <build>/ReferenceHostTest.<test>/assets/... and a file beside the asset
  // folder that no name may reach. A folder of its own for each test, since
  // CTest runs them side by side.
  void SetUp() override {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ + "/assets/sprites");
    Write(root_ + "/assets/ball.png", std::string("PNG\0bytes", 9));
    Write(root_ + "/assets/sprites/star.png", "star");
    Write(root_ + "/assets/empty.png", "");
    Write(root_ + "/secret.png", "secret");
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The loaded bytes, or "(null)" when Asset_Load refused.
  std::string Load(const char* name) {
    uint32_t size = 0xDEAD;
    void* block = host_.Asset_Load(name, &size);
    if (!block) return size == 0xDEAD ? "(null)" : "(null, size written)";
    std::string bytes(static_cast<const char*>(block), size);
    host_.Asset_Free(block);
    return bytes;
  }

  static std::string TestFolder() {
    return std::string(ORVO_DEMO_TEST_FOLDER) + "/ReferenceHostTest." +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::string root_ = TestFolder();
  ReferenceHost host_{kWindow, root_ + "/assets"};
};

TEST_F(ReferenceHostTest, LoadsWholeFilesOfItsFolder) {
  EXPECT_EQ(Load("ball.png"), std::string("PNG\0bytes", 9));
  EXPECT_EQ(Load("sprites/star.png"), "star");
  EXPECT_EQ(Load("empty.png"), "");
}

TEST_F(ReferenceHostTest, RefusesWhatItCannotHave) {
  EXPECT_EQ(Load("missing.png"), "(null)");
  EXPECT_EQ(Load("sprites"), "(null)") << "a folder is not an asset";
  EXPECT_EQ(Load("../secret.png"), "(null)") << "outside the folder";
  EXPECT_EQ(Load(nullptr), "(null)");
}

TEST_F(ReferenceHostTest, LoadsWithoutASizeToWrite) {
  void* block = host_.Asset_Load("ball.png", nullptr);
  EXPECT_NE(block, nullptr);
  host_.Asset_Free(block);
}

// Only its own blocks are freed, each once (the sanitizer build would see a
// wrong free); anything else is ignored.
TEST_F(ReferenceHostTest, FreesOnlyItsOwnBlocksOnce) {
  uint32_t size = 0;
  void* block = host_.Asset_Load("ball.png", &size);
  ASSERT_NE(block, nullptr);
  int notItsOwn = 0;
  EXPECT_EQ(host_.Asset_Free(block), 0u);
  EXPECT_EQ(host_.Asset_Free(block), 0u);
  EXPECT_EQ(host_.Asset_Free(&notItsOwn), 0u);
  EXPECT_EQ(host_.Asset_Free(nullptr), 0u);
}

TEST(AssetNames, OnlyRelativeNamesInsideTheFolderAreSafe) {
  const struct {
    const char* name;
    bool safe;
  } kNames[] = {
      {"ball.png", true},
      {"sprites/ball.png", true},
      {"a-b_c.1.png", true},
      {"", false},
      {"/etc/passwd", false},
      {"../secret.png", false},
      {"sprites/../../secret.png", false},
      {"..", false},
      {"./ball.png", false},
      {"sprites/./ball.png", false},
      {"sprites//ball.png", false},
      {"sprites/", false},
      {".hidden", false},
      {"ball.png.", false},  // Windows drops trailing dots: another name for ball.png
      {"...", false},
      {"sprites\\ball.png", false},
      {"..\\secret.png", false},
      {"C:\\Windows\\win.ini", false},
      {"C:ball.png", false},
      {"\\\\server\\share\\ball.png", false},
      {"ball png", false},
      {"ball.png\n", false},
  };
  for (const auto& name : kNames) {
    EXPECT_EQ(IsSafeAssetName(name.name), name.safe) << '"' << name.name << '"';
  }
  EXPECT_FALSE(IsSafeAssetName(nullptr));
}

TEST(ReferenceHostState, AnswersTheWindowAndTheScreenSize) {
  ReferenceHost host(kWindow, ".");
  ORVO& engine = host;
  EXPECT_EQ(engine.State_Get(STATE_WINDOW), kWindow);
  EXPECT_EQ(engine.State_Get(STATE_WIDTH), 800);
  EXPECT_EQ(engine.State_Get(STATE_HEIGHT), 600);
  EXPECT_EQ(engine.State_Get(static_cast<StateOp15>(3)), 0u);
  EXPECT_EQ(engine.State_Get(static_cast<StateOp16>(3)), 0);
}

// The operations a renderer never needs, reached through the interface.
TEST(ReferenceHostState, AnswersEverythingElseWithNothing) {
  ReferenceHost host(kWindow, ".");
  ORVO& engine = host;
  int32_t capacity = -7;
  EXPECT_FALSE(engine.Core_Setup());
  EXPECT_EQ(engine.Op_02(), 0u);
  EXPECT_EQ(engine.Op_41(1, 2, 3, 4.0f, true), 0u);
  EXPECT_EQ(engine.Op_93(1, 2, 3), 0u);
  EXPECT_EQ(engine.Op_107(1), 0u);
  EXPECT_EQ(engine.Batch_Open(PRIM_QUADS, 1, MIX_ALPHA, &capacity), nullptr);
  EXPECT_EQ(capacity, -7);
  EXPECT_EQ(engine.Surface_Map(1, true, 0, 0, 8, 8), nullptr);
  EXPECT_EQ(engine.Surface_Load("ball.png", 0, false), 0u);
}

TEST(ReferenceHostLog, WritesEachMessageAsALineToStandardError) {
  ReferenceHost host(kWindow, ".");
  ::testing::internal::CaptureStderr();
  host.Core_Log("OGL Driver: %s (hrmmm)", "llvmpipe");
  host.Core_Log("Mode: %d x %d\n", 800, 600);
  host.Core_Log(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OGL Driver: llvmpipe (hrmmm)\nMode: 800 x 600\n");
}

}  // namespace
