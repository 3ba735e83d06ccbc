// Deleting clips through the structure operator: which files go, the
// per-clip results, folders that are never removed, a read-only file system,
// and a delete cancelled while it runs.
#include "ClipTree.h"
#include "TestSupport.h"

#include "host/ClipObject.h"
#include "host/StructureOperator.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

using namespace clip_tree;
using namespace std::chrono_literals;

// Builds small clip folders on disk, deletes clips from them through the operator and checks the
// outcome twice: in the per-clip results and in the files that are left. Most tests open a
// structure, rescan it so that clip handles exist, pass the handles to Delete and read the result
// object once that call has returned. ExpectEntry compares one result with its expected state and
// clip status. ReadOnlyMount and HookClip set up the two conditions that plain files cannot: a
// file system that refuses removal, and a cancel that arrives at a known entry.
class DeleteThreaded : public StructureTest {
 protected:
  corvel::RESULT Delete(IStructure& s, const std::vector<IClip*>& clips, corvel::CStructureOperationResultMulti* multi) {
    return Op(s)->DeleteClips(clips, false, multi);
  }
  // A negative status means the entry must list no clip at all; any other value must be the status
  // of exactly one listed clip. So a null handle is checked with -1, a removed clip with
  // UPDATE_STATUS_REMOVED.
  static void ExpectEntry(corvel::CStructureOperationResultMulti& multi, int i, corvel::CResult::RESULT_STATE state,
                          int status) {
    // Adds the entry's index to a failure message, since all entries are checked by the same
    // lines.
    SCOPED_TRACE(i);
    corvel::CStructureOperationResult* entry = multi.GetResult(i);
    // A failed ASSERT leaves this helper, not the test, so the remaining entries are still
    // checked.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetState(), state);
    corvel::UPDATE_CLIP_LIST list;
    entry->GetUpdateClips(&list);
    if (status < 0) {
      EXPECT_TRUE(list.empty());
    } else {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(static_cast<int>(list[0].first), status);
    }
  }
};

TEST_F(DeleteThreaded, RemovesTheMediaFileAndSidecarOnly) {
  const fs::path r = dir_ / "del";
  fs::create_directories(r);
  WriteMxf(r / "C0001.MXF", Mxf(Essence::K70, 1));
  ASSERT_TRUE(WriteSidecar(r / "C0001.MXF", r / "C0001M01.xml"));
  WriteMxf(r / "C0002.MXF", Mxf(Essence::K70, 2));
  // A take: its list and its first chunk's sidecar go, the chunks stay.
  WriteMxf(r / "T0001_000.mxf", Mxf(Essence::K70, 10));
  // Both sidecars are made from the same chunk, but their fates differ: T0001M01.xml, named after
  // the take, survives the delete, while T0001_000M01.xml, named after the chunk, goes.
  ASSERT_TRUE(WriteSidecar(r / "T0001_000.mxf", r / "T0001M01.xml"));
  ASSERT_TRUE(WriteSidecar(r / "T0001_000.mxf", r / "T0001_000M01.xml"));
  // The list refers to its chunk by UMID, so the 10 here has to match the 10 the chunk was written
  // with.
  WriteSmil(r / "T0001.SMI", UmidText(90), {UmidText(10)});
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  IClip* one = Clip(*s, r / "C0001.MXF");
  // Asked for with a lower-case extension although the file on disk is T0001.SMI; the clip's
  // reported name is lower-case too.
  IClip* take = Clip(*s, r / "T0001.smi");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(take, nullptr);

  corvel::CStructureOperationResultMulti multi;
  // The null handle in the middle keeps its own entry, so result indexes match positions in the
  // list. It fails alone: the clip after it is still deleted and the call as a whole returns OK.
  ASSERT_EQ(Delete(*s, {one, nullptr, take}, &multi), rc::OK);
  ASSERT_EQ(multi.GetTotalCount(), 3);
  ExpectEntry(multi, 0, corvel::CResult::RESULT_STATE_COMPLETED, corvel::UPDATE_STATUS_REMOVED);
  ExpectEntry(multi, 1, corvel::CResult::RESULT_STATE_FAILED, -1);
  ExpectEntry(multi, 2, corvel::CResult::RESULT_STATE_COMPLETED, corvel::UPDATE_STATUS_REMOVED);
  EXPECT_EQ(multi.GetTargetClipName(0), L"C0001.MXF");
  EXPECT_EQ(multi.GetTargetClipName(2), L"T0001.smi");

  EXPECT_FALSE(fs::exists(r / "C0001.MXF"));
  EXPECT_FALSE(fs::exists(r / "C0001M01.xml"));
  EXPECT_TRUE(fs::exists(r / "C0002.MXF"));
  EXPECT_FALSE(fs::exists(r / "T0001.SMI"));  // found whatever the case of its name
  EXPECT_FALSE(fs::exists(r / "T0001_000M01.xml"));
  EXPECT_TRUE(fs::exists(r / "T0001_000.mxf"));
  EXPECT_TRUE(fs::exists(r / "T0001M01.xml"));

  // The clip map changes only with the next rescan.
  EXPECT_EQ(ClipPaths(*s).size(), 3u);
  ASSERT_EQ(Rescan(*s), rc::OK);
  // The handles from before the delete are still used here: a rescan marks a vanished clip
  // unavailable and leaves its object in place.
  EXPECT_FALSE(Available(one));
  EXPECT_FALSE(Available(take));
}

TEST_F(DeleteThreaded, AFolderNamedLikeTheClipIsNeverRemoved) {
  const fs::path r = dir_ / "del";
  Touch(r / "X0001.MXF" / "footage.bin", "keep me");
  auto s = Open(r);
  // A clip object whose path names the folder, as a stale clip would.
  CClip stale(W(r / "X0001.MXF"), L"", 1, s.get());
  corvel::CStructureOperationResultMulti multi;
  // With no entry completed the call itself fails, unlike a list in which some clips were deleted.
  EXPECT_EQ(Delete(*s, {&stale}, &multi), rc::FAIL);
  ExpectEntry(multi, 0, corvel::CResult::RESULT_STATE_FAILED, corvel::UPDATE_STATUS_EXISTS);
  EXPECT_EQ(testsupport::ReadFile(r / "X0001.MXF" / "footage.bin"), "keep me");
}

// A read-only bind mount of a folder, removed again at the end.
class ReadOnlyMount {
 public:
  // Works in two steps: bind the folder, then remount that bind read-only. If the second step
  // fails, the still writable bind is undone and Mounted() reports false, so the test skips
  // instead of deleting through a writable mount.
  ReadOnlyMount(const fs::path& source, const fs::path& target) : target_(target) {
    fs::create_directories(target);
    const std::string t = "'" + target.string() + "'";
    mounted_ = std::system(("mount --bind '" + source.string() + "' " + t + " >/dev/null 2>&1").c_str()) == 0;
    if (mounted_ && std::system(("mount -o remount,bind,ro " + t + " >/dev/null 2>&1").c_str()) != 0) {
      Unmount();
    }
  }
  ~ReadOnlyMount() { Unmount(); }
  // A copy would unmount the same target a second time.
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  // Clearing the flag makes a repeated call harmless, as when the constructor has already undone
  // the mount and the destructor follows.
  void Unmount() {
    if (mounted_) std::system(("umount '" + target_.string() + "' >/dev/null 2>&1").c_str());
    mounted_ = false;
  }
  fs::path target_;
  bool mounted_ = false;
};

TEST_F(DeleteThreaded, ReadOnlyFileSystemFailsPerClip) {
  const fs::path source = dir_ / "source";
  fs::create_directories(source);
  // The files are written through the source folder, which stays writable; the mount shows the
  // same files read-only.
  WriteMxf(source / "C0001.MXF", Mxf(Essence::K70, 1));
  ASSERT_TRUE(WriteSidecar(source / "C0001.MXF", source / "C0001M01.xml"));
  WriteMxf(source / "C0002.MXF", Mxf(Essence::K70, 2));
  const fs::path mounted = dir_ / "ro";
  ReadOnlyMount mount(source, mounted);
  // Mounting usually needs privileges that a test run may not have.
  if (!mount.Mounted()) GTEST_SKIP() << "a read-only bind mount is refused here";
  {
    // The inner block closes the structure before the source is checked and before the mount is
    // removed.
    auto s = Open(mounted);
    ASSERT_EQ(Rescan(*s), rc::OK);
    std::vector<IClip*> clips;
    s->GetClipList(&clips);
    ASSERT_EQ(clips.size(), 2u);
    corvel::CStructureOperationResultMulti multi;
    EXPECT_EQ(Delete(*s, clips, &multi), rc::FAIL);
    ExpectEntry(multi, 0, corvel::CResult::RESULT_STATE_FAILED, corvel::UPDATE_STATUS_EXISTS);
    ExpectEntry(multi, 1, corvel::CResult::RESULT_STATE_FAILED, corvel::UPDATE_STATUS_EXISTS);
  }
  EXPECT_TRUE(fs::exists(source / "C0001.MXF"));
  EXPECT_TRUE(fs::exists(source / "C0001M01.xml"));
  EXPECT_TRUE(fs::exists(source / "C0002.MXF"));
}

// A clip handle that runs a hook when the delete asks for its name.
class HookClip final : public corvel::IClip {
 public:
  explicit HookClip(std::function<void()> hook) : hook_(std::move(hook)) {}
  corvel::RESULT QueryInterface(std::int32_t, void**) override { return rc::NO_INTERFACE; }
  corvel::RESULT IsAvailable(bool* a) override { return *a = true, rc::OK; }
  corvel::RESULT Reserved3() override { return rc::FAIL; }
  corvel::RESULT Reserved4() override { return rc::FAIL; }
  // Without an owner, this clip's result entry lists no clip.
  corvel::RESULT GetOwner(IStructure** o) override { return *o = nullptr, rc::OK; }
  corvel::RESULT GetClipState(std::int32_t* s) override { return *s = 1, rc::OK; }
  corvel::RESULT Reserved7() override { return rc::FAIL; }
  corvel::RESULT Reserved8() override { return rc::FAIL; }
  corvel::RESULT Reserved9() override { return rc::FAIL; }
  corvel::RESULT GetClipName(std::wstring* name) override {
    hook_();
    *name = L"hook";
    return rc::OK;
  }
  corvel::RESULT Reserved11() override { return rc::FAIL; }
  corvel::RESULT Reserved12() override { return rc::FAIL; }
  corvel::RESULT GetClipPath(std::wstring* p) override { return *p = L"/nonexistent/hook.mxf", rc::OK; }
  corvel::RESULT GetFilePath(std::wstring* p) override { return *p = L"/nonexistent/hook.mxf", rc::OK; }
  corvel::RESULT Reserved15() override { return rc::FAIL; }
  corvel::RESULT GetNrtXmlPath(std::wstring*) override { return rc::NOT_FOUND; }
  corvel::RESULT Reserved17() override { return rc::FAIL; }
  corvel::RESULT Reserved18() override { return rc::FAIL; }
  corvel::RESULT Reserved19() override { return rc::FAIL; }
  corvel::RESULT GetClipSize(std::uint64_t*) override { return rc::FAIL; }
  corvel::RESULT Reserved21() override { return rc::FAIL; }
  corvel::RESULT GetClipMeta(corvel::IClipMeta**) override { return rc::FAIL; }
  corvel::RESULT GetChunkList(std::vector<corvel::CHUNK_INFO>*) override { return rc::FAIL; }
  corvel::RESULT GetTimecodeAt(std::uint32_t, corvel::CTimecode*) override { return rc::FAIL; }
  corvel::RESULT Reserved25() override { return rc::OK; }
  // The test keeps this object on its stack, so releasing it must not free anything.
  corvel::RESULT Release() override { return rc::OK; }
  corvel::RESULT Reserved27() override { return rc::FAIL; }
  corvel::RESULT SetUnavailable() override { return rc::OK; }
  corvel::RESULT SetAvailable() override { return rc::OK; }

 private:
  std::function<void()> hook_;
};

TEST_F(DeleteThreaded, CancelledWhileRunningRemovesNothingAfterTheCancel) {
  const fs::path r = dir_ / "del";
  fs::create_directories(r);
  for (int i = 1; i <= 3; ++i) {
    WriteMxf(r / ("C000" + std::to_string(i) + ".MXF"), Mxf(Essence::K70, static_cast<std::uint8_t>(i)));
  }
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  auto* op = dynamic_cast<CStructureOperator*>(Op(*s));
  ASSERT_NE(op, nullptr);
  corvel::CStructureOperationResultMulti multi;
  // Declared outside the hook because a future from std::async blocks in its destructor. Inside
  // the hook, the worker would wait there for WaitOperation, which itself waits for the worker's
  // delete to end.
  std::future<corvel::RESULT> waiting;
  // On the worker, at the second entry: another thread cancels the delete
  // with WaitOperation; the entry goes on once the cancel is seen.
  HookClip hook([&] {
    waiting = std::async(std::launch::async, [&] { return op->WaitOperation(&multi); });
    // Holding the worker here until the flag is set fixes the outcome: the cancel always falls
    // between C0001 and C0002, however the threads are scheduled.
    testsupport::WaitUntil([&] { return op->IsCurrentCancelled(); }, 1ms);
  });
  // The position of the hook decides the expected results: entry 0 is finished before the cancel,
  // entry 1 triggers it, entries 2 and 3 come after it.
  std::vector<IClip*> clips = {Clip(*s, r / "C0001.MXF"), &hook, Clip(*s, r / "C0002.MXF"),
                               Clip(*s, r / "C0003.MXF")};
  // A cancelled delete returns FAIL even though its first clip was removed.
  EXPECT_EQ(Delete(*s, clips, &multi), rc::FAIL);
  // Stays invalid if the hook never ran, and waiting on an invalid future is undefined.
  ASSERT_TRUE(waiting.valid());
  ASSERT_EQ(waiting.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(waiting.get(), rc::OK);

  EXPECT_FALSE(fs::exists(r / "C0001.MXF"));
  EXPECT_TRUE(fs::exists(r / "C0002.MXF"));
  EXPECT_TRUE(fs::exists(r / "C0003.MXF"));
  ExpectEntry(multi, 0, corvel::CResult::RESULT_STATE_COMPLETED, corvel::UPDATE_STATUS_REMOVED);
  ExpectEntry(multi, 1, corvel::CResult::RESULT_STATE_CANCELLED, -1);  // no owner: no entry
  ExpectEntry(multi, 2, corvel::CResult::RESULT_STATE_CANCELLED, corvel::UPDATE_STATUS_EXISTS);
  ExpectEntry(multi, 3, corvel::CResult::RESULT_STATE_CANCELLED, corvel::UPDATE_STATUS_EXISTS);
}

}  // namespace
