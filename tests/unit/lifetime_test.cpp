// The export and the one shared renderer object: holders, release, hosts,
// and the library's entry point.
#include <stdlib.h>

#include <string>
#include <vector>

#include "renderer_fixture.h"

// Natively the library entry point is an ordinary function.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

// No object exists at the start; whatever a test leaves alive is released
// at its end, so that the module is empty for the next one.
class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_gl::Reset();
    fake_platform::Reset();
    failing_malloc::Reset();
    ASSERT_EQ(instance, nullptr);
    ASSERT_EQ(refCount, 0);
  }

  void TearDown() override {
    while (instance) instance->Core_Release();
  }
};

constexpr OrvoWord kWord = 0x1234;

}  // namespace

TEST_F(LifetimeTest, ConstructionSetsTheHostAndCallsNothing) {
  RecordingHost host;
  ORVO* api = Plugin_Initialize(&host);

  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api, static_cast<ORVO*>(instance));
  EXPECT_EQ(refCount, 1);
  EXPECT_EQ(instance->host, &host);
  EXPECT_EQ(instance->hdc, nullptr);
  EXPECT_EQ(instance->hglrc, nullptr);
  EXPECT_EQ(instance->canvasList, nullptr);
  EXPECT_EQ(instance->surfaceList, nullptr);
  EXPECT_EQ(instance->block.vertexBuffer(), nullptr);
  EXPECT_EQ(instance->block.primCount(), 0);
  EXPECT_EQ(instance->primType, 0);
  EXPECT_EQ(instance->blendMode, 0);
  EXPECT_EQ(instance->boundSurface, 0u);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(call_trace::Texts(), std::vector<std::string>{});
}

TEST_F(LifetimeTest, EveryHolderGetsTheSameObjectAndTheLastReleaseFreesIt) {
  for (int holders : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(holders) + " holders");
    RecordingHost host;
    ORVO* first = Plugin_Initialize(&host);
    for (int held = 2; held <= holders; ++held) {
      EXPECT_EQ(Plugin_Initialize(&host), first);
      EXPECT_EQ(refCount, held);
    }

    for (int left = holders - 1; left >= 1; --left) {
      first->Core_Release();
      EXPECT_EQ(refCount, left);
      EXPECT_EQ(static_cast<ORVO*>(instance), first);
    }
    first->Core_Release();
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(refCount, 0);
  }
}

TEST_F(LifetimeTest, AfterTheLastReleaseANewObjectForwardsToItsOwnHost) {
  RecordingHost oldHost;
  Plugin_Initialize(&oldHost)->Core_Release();

  RecordingHost newHost;
  ORVO* api = Plugin_Initialize(&newHost);
  EXPECT_EQ(refCount, 1);
  EXPECT_EQ(instance->host, &newHost);
  api->Op_06(kWord);

  EXPECT_TRUE(oldHost.calls.empty());
  EXPECT_EQ(newHost.CallsTo(6), 1);
}

TEST_F(LifetimeTest, ALaterHostPointerIsIgnored) {
  RecordingHost first;
  RecordingHost second;
  ORVO* api = Plugin_Initialize(&first);

  EXPECT_EQ(Plugin_Initialize(&second), api);
  api->Op_06(kWord);

  EXPECT_EQ(instance->host, &first);
  EXPECT_EQ(first.CallsTo(6), 1);
  EXPECT_TRUE(second.calls.empty());
}

TEST_F(LifetimeTest, ANullHostGetsNullAndChangesNothing) {
  EXPECT_EQ(Plugin_Initialize(nullptr), nullptr);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(refCount, 0);

  RecordingHost host;
  ORVO* api = Plugin_Initialize(&host);
  EXPECT_EQ(Plugin_Initialize(nullptr), nullptr);
  EXPECT_EQ(static_cast<ORVO*>(instance), api);
  EXPECT_EQ(refCount, 1);
}

// The object's memory is the C runtime's: without it the answer is null,
// as for a null host, where operator new would throw into the engine.
TEST_F(LifetimeTest, NoMemoryForTheObjectGetsNullAndChangesNothing) {
  RecordingHost host;
  failing_malloc::FailNext(sizeof(ORVO_OGL));
  EXPECT_EQ(Plugin_Initialize(&host), nullptr);
  EXPECT_EQ(failing_malloc::Failures(), 1);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(refCount, 0);

  ORVO* api = Plugin_Initialize(&host);
  EXPECT_NE(api, nullptr);
  EXPECT_EQ(refCount, 1);
}

// Release gives back the object's memory and nothing else: the context
// stays current and no host operation (its own 0 least of all) is called.
TEST_F(LifetimeTest, ReleaseCallsNeitherTheHostNorOpenGl) {
  RecordingHost host;
  host.window = reinterpret_cast<OrvoWord>(fake_platform::Window());
  ORVO* api = Plugin_Initialize(&host);
  Plugin_Initialize(&host);
  ASSERT_TRUE(api->Core_Setup());
  // The buffer is one of the things release keeps by design; given back
  // here so that only a real leak is reported.
  free(instance->block.vertexBuffer());
  call_trace::Clear();
  host.calls.clear();

  api->Core_Release();
  api->Core_Release();

  EXPECT_EQ(instance, nullptr);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(call_trace::Texts(), std::vector<std::string>{});
  EXPECT_TRUE(fake_platform::ContextCurrent());
}

TEST_F(LifetimeTest, DllMainSwitchesOffThreadNotificationsAtProcessAttachOnly) {
  struct Case {
    DWORD reason;
    std::vector<std::string> calls;
  };
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(0x4000);
  const Case cases[] = {
      {DLL_PROCESS_ATTACH, {"DisableThreadLibraryCalls(0x4000)"}},
      {DLL_THREAD_ATTACH, {}},
      {DLL_THREAD_DETACH, {}},
      {DLL_PROCESS_DETACH, {}},
  };
  for (const Case& c : cases) {
    call_trace::Clear();
    EXPECT_EQ(DllMain(module, c.reason, nullptr), TRUE) << "reason " << c.reason;
    EXPECT_EQ(call_trace::Texts(), c.calls) << "reason " << c.reason;
  }
  EXPECT_EQ(instance, nullptr);
}
