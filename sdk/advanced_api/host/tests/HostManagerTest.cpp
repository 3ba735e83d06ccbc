// The exported entry points and the host manager: one manager per process,
// the XML library's start and stop, the local host's creation and deletion,
// teardown of everything and a clean restart.
#include <fendrel/Host.h>

#include <fendrel/Clip.h>
#include "HostTestSupport.h"
#include <fendrel/Log.h>
#include <fendrel/Structure.h>
#include "TestSupport.h"
#include "host/HostManager.h"
#include "host/LocalHost.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QM_HAVE_LSAN 1
#endif

namespace fs = std::filesystem;
using namespace corvel;

namespace {

// Every test starts without an engine and without the XML library, as a
// program does, and leaves none behind.
class EngineEntry : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Finalize();
    if (CXMLParser::IsInitialized()) CXMLParser::OneTimeTerminate();
  }
};

TEST_F(EngineEntry, InitializeTwiceGivesTheSameManagerAndStartsXmlOnce) {
  IHostManager* first = nullptr;
  ASSERT_EQ(Initialize(nullptr, &first), rc::OK);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(CXMLParser::IsInitialized());
  EXPECT_EQ(host_manager::Current(), first);

  IHostManager* second = nullptr;
  EXPECT_EQ(Initialize(nullptr, &second), rc::ALREADY_DONE);
  EXPECT_EQ(second, first);
  // The manager's own operation says the same.
  EXPECT_EQ(first->Initialize(), rc::ALREADY_DONE);
  EXPECT_TRUE(CXMLParser::IsInitialized());

  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(host_manager::Current(), nullptr);
  EXPECT_FALSE(CXMLParser::IsInitialized());

  // A later Initialize starts from the beginning, the XML library included.
  IHostManager* again = nullptr;
  EXPECT_EQ(Initialize(nullptr, &again), rc::OK);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(CXMLParser::IsInitialized());
}

TEST_F(EngineEntry, NullOutCreatesNothing) {
  EXPECT_EQ(Initialize(nullptr, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host_manager::Current(), nullptr);
  EXPECT_FALSE(CXMLParser::IsInitialized());
}

TEST_F(EngineEntry, FinalizeWithoutInitializeDoesNothing) {
  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(host_manager::Current(), nullptr);
}

TEST_F(EngineEntry, XmlLibraryRefusalTearsTheManagerDown) {
  // Someone else started the library: the manager cannot start it again.
  ASSERT_EQ(CXMLParser::OneTimeInitialize(), rc::OK);
  testsupport::TempDir dir;
  const fs::path log = dir / "engine.log";
  ASSERT_EQ(StartLogger(log.string().c_str(), 2, nullptr, 1024, 1), 0);

  IHostManager* out = reinterpret_cast<IHostManager*>(0x1);
  EXPECT_EQ(Initialize(nullptr, &out), rc::FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host_manager::Current(), nullptr);
  // The failed start ran the manager's teardown: library and logger stopped.
  EXPECT_FALSE(CXMLParser::IsInitialized());
  EXPECT_EQ(GetLogLevel(), 0);
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("[0] [ERROR] FAILED to Initialize Xerces"), std::string::npos) << text.str();

  // Nothing is left half made: a new start works.
  EXPECT_EQ(Initialize(nullptr, &out), rc::OK);
}

TEST_F(EngineEntry, FinalizeStopsTheEngineLogger) {
  testsupport::TempDir dir;
  ASSERT_EQ(StartLogger((dir / "engine.log").string().c_str(), 1, nullptr, 1024, 1), 0);
  IHostManager* manager = nullptr;
  ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);
  EXPECT_EQ(GetLogLevel(), 1);
  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(GetLogLevel(), 0);
}

TEST_F(EngineEntry, LocalHostIsCreatedOnceAndDeletedOnce) {
  IHostManager* manager = nullptr;
  ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);

  ILocalHost* host = nullptr;
  EXPECT_EQ(manager->GetLocalHost(&host), rc::NOT_FOUND);
  EXPECT_EQ(manager->DeleteLocalHost(), rc::NOT_FOUND);
  EXPECT_EQ(manager->CreateLocalHost(nullptr), rc::INVALID_ARG);

  ASSERT_EQ(manager->CreateLocalHost(&host), rc::OK);
  ASSERT_NE(host, nullptr);
  ILocalHost* again = nullptr;
  EXPECT_EQ(manager->CreateLocalHost(&again), rc::ALREADY_DONE);
  EXPECT_EQ(again, host);
  ILocalHost* got = nullptr;
  EXPECT_EQ(manager->GetLocalHost(&got), rc::OK);
  EXPECT_EQ(got, host);
  EXPECT_EQ(manager->GetLocalHost(nullptr), rc::INVALID_ARG);

  EXPECT_EQ(manager->DeleteLocalHost(), rc::OK);
  EXPECT_EQ(manager->DeleteLocalHost(), rc::NOT_FOUND);
  EXPECT_EQ(manager->GetLocalHost(&got), rc::NOT_FOUND);
  // A new host after the deletion.
  EXPECT_EQ(manager->CreateLocalHost(&host), rc::OK);
}

TEST_F(EngineEntry, QueryInterfaceAndReservedSlots) {
  IHostManager* manager = nullptr;
  ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);

  void* out = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_HOST_MANAGER, &out), rc::OK);
  EXPECT_EQ(out, manager);
  for (std::int32_t id : {1, 2, 12, 6, 13, -1}) {
    out = &out;
    EXPECT_EQ(manager->QueryInterface(id, &out), rc::NO_INTERFACE) << id;
    EXPECT_EQ(out, &out) << id;
  }
  for (std::int32_t id : {0, 1}) EXPECT_EQ(manager->QueryInterface(id, nullptr), rc::INVALID_ARG) << id;

  EXPECT_EQ(manager->Reserved5(), rc::INVALID_ARG);
  EXPECT_EQ(manager->Reserved6(), rc::NOT_FOUND);
  EXPECT_EQ(manager->Reserved7(), rc::NOT_FOUND);
  EXPECT_EQ(manager->Reserved8(), rc::INVALID_ARG);
  EXPECT_EQ(manager->Reserved9(), rc::INVALID_ARG);

  ILocalHost* host = nullptr;
  ASSERT_EQ(manager->CreateLocalHost(&host), rc::OK);
  for (std::int32_t id : {IID_LOCAL_HOST, IID_LOCAL_HOST_2, IID_LOCAL_HOST_3}) {
    out = nullptr;
    EXPECT_EQ(host->QueryInterface(id, &out), rc::OK) << id;
    EXPECT_EQ(out, host) << id;
  }
  for (std::int32_t id : {0, 3, 6, 13, 20, 21}) {
    out = &out;
    EXPECT_EQ(host->QueryInterface(id, &out), rc::NO_INTERFACE) << id;
    EXPECT_EQ(out, &out) << id;
  }
  EXPECT_EQ(host->QueryInterface(IID_LOCAL_HOST, nullptr), rc::INVALID_ARG);
}

TEST(SdkVersion, RecordHoldsTheInterfaceVersion) {
  EXPECT_EQ(GetSDKVersion(nullptr), rc::INVALID_ARG);
  SDK_VERSION v;
  v.name = L"old";
  ASSERT_EQ(GetSDKVersion(&v), rc::OK);
  EXPECT_EQ(v.name, L"K90RAW SDK");
  EXPECT_EQ(v.versionWord1, 0x00010000u);
  EXPECT_EQ(v.versionWord2, 0x03200006u);
  EXPECT_EQ(v.versionName, L"Alpha 6");
  EXPECT_FALSE(v.notice.empty());
}

// --- a whole session twice, checked for leaks ----------------------------------------------------

struct RescanDone : IStateListener {
  int calls = 0;
  RESULT NotifyStateChanged(CResult*, std::uint32_t) override {
    ++calls;
    return rc::OK;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }
};

// Initialize, open the folder, rescan it synchronously, read every clip's
// information, Finalize without closing anything. The number of clips.
std::size_t Session(const fs::path& folder) {
  IHostManager* manager = nullptr;
  EXPECT_EQ(Initialize(nullptr, &manager), rc::OK);
  if (manager == nullptr) return 0;
  ILocalHost* host = nullptr;
  EXPECT_EQ(manager->CreateLocalHost(&host), rc::OK);
  bool exists = false;
  EXPECT_EQ(host->StructureExists(folder.wstring().c_str(), 4, &exists, nullptr, nullptr), rc::OK);
  IStructure* structure = nullptr;
  EXPECT_EQ(host->CreateStructure(folder.wstring().c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  EXPECT_EQ(structure->GetOperator(&op), rc::OK);
  RescanDone listener;
  EXPECT_EQ(op->AddStateListener(&listener), rc::OK);
  CStructureOperationResult result;
  EXPECT_EQ(op->Update(false, &result), rc::OK);
  EXPECT_EQ(listener.calls, 1);
  std::vector<IClip*> clips;
  EXPECT_EQ(structure->GetClipList(&clips), rc::OK);
  for (IClip* clip : clips) {
    IClipMeta* meta = nullptr;
    EXPECT_EQ(clip->GetClipMeta(&meta), rc::OK);
    CLIP_INFO info;
    if (meta != nullptr) {
      EXPECT_EQ(meta->GetClipInfo(0, &info), rc::OK);
    }
  }
  // The listener goes out of scope after the engine is gone.
  EXPECT_EQ(Finalize(), rc::OK);
  return clips.size();
}

TEST_F(EngineEntry, SessionsAfterFinalizeStartCleanAndLeaveNoLeak) {
  testsupport::TempDir dir;
  if (!host_test::CopyProResMxf(dir / "CLIPS" / "P0001.MXF")) GTEST_SKIP() << "ffmpeg cannot make the MXF fixture";
  ASSERT_TRUE(host_test::CopyProResMxf(dir / "CLIPS" / "P0002.MXF"));

  EXPECT_EQ(Session(dir / "CLIPS"), 2u);
  EXPECT_EQ(host_manager::Current(), nullptr);
  EXPECT_EQ(Session(dir / "CLIPS"), 2u);
#if defined(QM_HAVE_LSAN)
  // Everything the two sessions made is gone (or still reachable from the
  // process-wide objects that live until exit).
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
