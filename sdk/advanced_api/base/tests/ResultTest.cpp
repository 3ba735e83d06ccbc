/*
 * Exercises the result objects that carry an operation's state, progress, error and payload back
 * to a caller, singly and as Multi containers with one element per index. The cases set values
 * through the setters, apply Clear, SetSize or a copy, then read back what survived and what was
 * reset. Small helpers supply recognisable entries and a standard failure, with made-up addresses
 * in place of clips. The last two cases run worker threads against a reader, and there the
 * finishing signal is written last so that the reader may rely on everything before it.
 */
#include <fendrel/Result.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using corvel::CImageResult;
using corvel::CImageResultMulti;
using corvel::COperationResult;
using corvel::CResult;
using corvel::CStructureOperationResult;
using corvel::CStructureOperationResultMulti;
using corvel::IClip;
using corvel::UPDATE_CLIP;
using corvel::UPDATE_CLIP_LIST;
namespace rc = corvel::rc;

namespace {

// Clips are only carried by results, never called: distinct addresses do.
IClip* ClipAt(std::uintptr_t n) { return reinterpret_cast<IClip*>(0x1000 * n); }

UPDATE_CLIP Exists(std::uintptr_t n) { return {corvel::UPDATE_STATUS_EXISTS, ClipAt(n)}; }
UPDATE_CLIP Removed(std::uintptr_t n) { return {corvel::UPDATE_STATUS_REMOVED, ClipAt(n)}; }

bool IsFinished(CResult::RESULT_STATE s) {
  return s == CResult::RESULT_STATE_COMPLETED || s == CResult::RESULT_STATE_FAILED ||
         s == CResult::RESULT_STATE_CANCELLED;
}

// Marks a result the way the engine does after a failed request.
void Fail(CResult& r) {
  // Every value here differs from what a new object holds, so a later check can tell a field that
  // Clear reset from one it left alone: sub-state 12 against 0, NO_MEDIA against OK, a text
  // against none.
  r.SetState(CResult::RESULT_STATE_FAILED);
  r.SetSubState(12);
  r.SetErrorResult(rc::NO_MEDIA);
  r.SetErrorString(L"card removed");
  r.SetProgress(40);
}

}  // namespace

TEST(Result, NewObjectsStartInitial) {
  std::vector<std::unique_ptr<CResult>> results;
  // Held as CResult pointers, the derived objects are read through the base getters and also
  // deleted through the base, which the language permits only with a virtual destructor.
  results.push_back(std::make_unique<CResult>());
  results.push_back(std::make_unique<CStructureOperationResult>());
  results.push_back(std::make_unique<CStructureOperationResultMulti>());
  results.push_back(std::make_unique<CImageResult>());
  results.push_back(std::make_unique<CImageResultMulti>());
  results.push_back(std::make_unique<corvel::CHostOperationResult>());
  results.push_back(std::make_unique<corvel::CMediaOperationResult>());
  for (const auto& r : results) {
    EXPECT_EQ(r->GetState(), CResult::RESULT_STATE_INITIAL);
    EXPECT_EQ(r->GetSubState(), 0);
    EXPECT_EQ(r->GetProgress(), CResult::INVALID_PROGRESS);
    EXPECT_EQ(r->GetErrorResult(), rc::OK);
    EXPECT_TRUE(r->GetErrorString().empty());
  }
}

TEST(Result, ClearAfterFailureKeepsProgressOnly) {
  CResult r;
  Fail(r);
  EXPECT_EQ(r.GetState(), CResult::RESULT_STATE_FAILED);
  EXPECT_EQ(r.GetErrorString(), L"card removed");
  // Clear takes back the state, sub-state, error code and text but leaves progress at 40, so a
  // result that is used again shows the old progress until SetProgress is called.
  r.Clear();
  EXPECT_EQ(r.GetState(), CResult::RESULT_STATE_INITIAL);
  EXPECT_EQ(r.GetSubState(), 0);
  EXPECT_EQ(r.GetErrorResult(), rc::OK);
  EXPECT_TRUE(r.GetErrorString().empty());
  EXPECT_EQ(r.GetProgress(), 40);
}

TEST(Result, NullTextsAreRefusedAndKeepTheOldValue) {
  CResult r;
  ASSERT_EQ(r.SetErrorString(L"first"), rc::OK);
  EXPECT_EQ(r.SetErrorString(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(r.GetErrorString(), L"first");

  CStructureOperationResult s;
  ASSERT_EQ(s.SetTargetClipName(L"A001C002"), rc::OK);
  EXPECT_EQ(s.SetTargetClipName(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(s.GetTargetClipName(), L"A001C002");

  COperationResult o;
  EXPECT_EQ(o.GetErrorHint(nullptr), rc::INVALID_ARG);
}

TEST(OperationResult, HintRoundTripAndClear) {
  COperationResult o;
  ASSERT_EQ(o.SetErrorHint({L"disk full", L"free space and retry"}), rc::OK);
  Fail(o);
  // A getter that filled only one field would leave "stale" behind. After Clear the same variable
  // still holds the old hint, so the empty texts must be written too.
  COperationResult::ERROR_HINT out{L"stale", L"stale"};
  ASSERT_EQ(o.GetErrorHint(&out), rc::OK);
  EXPECT_EQ(out.firstText, L"disk full");
  EXPECT_EQ(out.secondText, L"free space and retry");

  o.Clear();
  ASSERT_EQ(o.GetErrorHint(&out), rc::OK);
  EXPECT_TRUE(out.firstText.empty());
  EXPECT_TRUE(out.secondText.empty());
  EXPECT_EQ(o.GetState(), CResult::RESULT_STATE_INITIAL);
  EXPECT_EQ(o.GetErrorResult(), rc::OK);
}

TEST(StructureResult, GetUpdateClipsReplacesTheCallersList) {
  CStructureOperationResult s;
  s.SetUpdateClip(Exists(1));
  s.SetUpdateClip(Removed(2));
  // Three old entries against two new ones separate the outcomes: appending would give five,
  // overwriting in place three, and replacing gives two. The Multi version of this call appends
  // instead.
  UPDATE_CLIP_LIST list{Exists(9), Exists(9), Exists(9)};
  ASSERT_EQ(s.GetUpdateClips(&list), rc::OK);
  EXPECT_EQ(list, (UPDATE_CLIP_LIST{Exists(1), Removed(2)}));
  EXPECT_EQ(s.GetUpdateClips(nullptr), rc::INVALID_ARG);
}

TEST(StructureResult, InvalidateAllMarksEveryEntryRemoved) {
  CStructureOperationResult s;
  EXPECT_EQ(s.InvalidateAllUpdateClip(), rc::OK);  // empty list
  s.SetUpdateClip(Exists(1));
  s.SetUpdateClip(Exists(2));
  // Entries stay in the list with their order and clip; only the status turns, so Exists(1) is
  // read back as Removed(1).
  ASSERT_EQ(s.InvalidateAllUpdateClip(), rc::OK);
  UPDATE_CLIP_LIST list;
  s.GetUpdateClips(&list);
  EXPECT_EQ(list, (UPDATE_CLIP_LIST{Removed(1), Removed(2)}));
}

TEST(StructureResult, ClearEmptiesTheListButKeepsTheTargetName) {
  CStructureOperationResult s;
  s.SetTargetClipName(L"A001C003");
  s.SetUpdateClip(Exists(1));
  Fail(s);
  s.Clear();
  UPDATE_CLIP_LIST list{Exists(7)};
  s.GetUpdateClips(&list);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(s.IsNeedUpdate());
  EXPECT_EQ(s.GetTargetClipName(), L"A001C003");
  EXPECT_EQ(s.GetState(), CResult::RESULT_STATE_INITIAL);
}

TEST(ResultMulti, SetCurrentNumberRange) {
  CStructureOperationResultMulti m;
  ASSERT_EQ(m.SetSize(3), rc::OK);
  EXPECT_EQ(m.GetCurrentNumber(), -1);
  struct Case {
    std::int32_t number;
    corvel::RESULT expected;
  };
  // Valid numbers run from 0 to size - 1, so with three elements 3 is the first one refused and 2
  // the last one taken. Before any is accepted the current number is -1, meaning none.
  for (const Case c : {Case{-1, rc::INVALID_ARG}, Case{3, rc::INVALID_ARG}, Case{4, rc::INVALID_ARG},
                       Case{2, rc::OK}, Case{0, rc::OK}}) {
    EXPECT_EQ(m.SetCurrentNumber(c.number), c.expected) << c.number;
  }
  EXPECT_EQ(m.GetCurrentNumber(), 0);  // the last accepted number
  m.Clear();
  EXPECT_EQ(m.GetCurrentNumber(), -1);
  EXPECT_EQ(m.SetCurrentNumber(0), rc::INVALID_ARG);  // no elements left
}

TEST(ResultMulti, NegativeSizeDiffersBetweenStructureAndImage) {
  CStructureOperationResultMulti s;
  ASSERT_EQ(s.SetSize(2), rc::OK);
  // The structure container refuses a negative size and keeps both elements; the image container
  // below takes -1 like 0 and empties itself. Code that handles both kinds must not expect the
  // same answer.
  EXPECT_EQ(s.SetSize(-1), rc::INVALID_ARG);
  EXPECT_EQ(s.GetTotalCount(), 2);

  CImageResultMulti i;
  ASSERT_EQ(i.SetSize(2), rc::OK);
  EXPECT_EQ(i.SetSize(-1), rc::OK);
  EXPECT_EQ(i.GetTotalCount(), 0);
  ASSERT_EQ(i.SetSize(2), rc::OK);
  EXPECT_EQ(i.SetSize(0), rc::OK);
  EXPECT_EQ(i.GetTotalCount(), 0);
}

TEST(ResultMulti, ResizeReplacesEveryElementWithAQueuedOne) {
  CStructureOperationResultMulti s;
  ASSERT_EQ(s.SetSize(5), rc::OK);
  for (int i = 0; i < 5; ++i) {
    // Marks all five elements in three ways; if the resize kept the first three as they were,
    // indexes 0 to 2 would still show COMPLETED, the clip or the name.
    s.GetResult(i)->SetState(CResult::RESULT_STATE_COMPLETED);
    s.GetResult(i)->SetUpdateClip(Exists(1));
    s.SetTargetClipName(i, L"old");
  }
  ASSERT_EQ(s.SetSize(3), rc::OK);
  ASSERT_EQ(s.GetTotalCount(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(s.GetResult(i), nullptr);
    // Elements made by SetSize start QUEUED, unlike a standalone object, which starts INITIAL.
    EXPECT_EQ(s.GetResult(i)->GetState(), CResult::RESULT_STATE_QUEUED);
    EXPECT_TRUE(s.GetTargetClipName(i).empty());
  }
  UPDATE_CLIP_LIST list;
  ASSERT_EQ(s.GetUpdateClips(&list), rc::OK);
  EXPECT_TRUE(list.empty());

  CImageResultMulti im;
  ASSERT_EQ(im.SetSize(5), rc::OK);
  im.GetResult(0)->SetState(CResult::RESULT_STATE_COMPLETED);
  ASSERT_EQ(im.SetSize(3), rc::OK);
  ASSERT_EQ(im.GetTotalCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(im.GetResult(i)->GetState(), CResult::RESULT_STATE_QUEUED);
}

TEST(ResultMulti, BadIndexesAnswerNothing) {
  CStructureOperationResultMulti s;
  ASSERT_EQ(s.SetSize(2), rc::OK);
  CImageResultMulti im;
  ASSERT_EQ(im.SetSize(2), rc::OK);
  // -1 and 2 sit just outside the valid 0 to 1, and the two 32-bit extremes catch a range check
  // that overflows or mishandles the sign.
  for (std::int32_t index : {-1, 2, 7, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(s.GetResult(index), nullptr) << index;
    EXPECT_EQ(im.GetResult(index), nullptr) << index;
    EXPECT_TRUE(s.GetTargetClipName(index).empty()) << index;
    EXPECT_EQ(s.SetTargetClipName(index, L"x"), rc::INVALID_ARG) << index;
  }
  EXPECT_EQ(s.SetTargetClipName(1, nullptr), rc::INVALID_ARG);
  ASSERT_EQ(s.SetTargetClipName(1, L"A001C007"), rc::OK);
  EXPECT_EQ(s.GetTargetClipName(1), L"A001C007");
  EXPECT_EQ(s.GetResult(1)->GetTargetClipName(), L"A001C007");
}

TEST(ResultMulti, GetUpdateClipsAppendsElementByElement) {
  CStructureOperationResultMulti s;
  ASSERT_EQ(s.SetSize(3), rc::OK);
  s.GetResult(0)->SetUpdateClip(Removed(1));
  // Element 1 is left empty and adds nothing, so the entries of element 2 follow directly on those
  // of element 0.
  s.GetResult(2)->SetUpdateClip(Exists(3));
  s.GetResult(2)->SetUpdateClip(Removed(4));
  // The entry already present stays in front, so a caller who wants only this container's clips
  // must pass an empty list.
  UPDATE_CLIP_LIST list{Exists(9)};
  ASSERT_EQ(s.GetUpdateClips(&list), rc::OK);
  EXPECT_EQ(list, (UPDATE_CLIP_LIST{Exists(9), Removed(1), Exists(3), Removed(4)}));
  EXPECT_EQ(s.GetUpdateClips(nullptr), rc::INVALID_ARG);
}

TEST(ResultMulti, ClearDeletesElements) {
  CStructureOperationResultMulti s;
  ASSERT_EQ(s.SetSize(4), rc::OK);
  s.SetCurrentNumber(3);
  Fail(s);
  s.Clear();
  EXPECT_EQ(s.GetTotalCount(), 0);
  EXPECT_EQ(s.GetResult(0), nullptr);
  EXPECT_EQ(s.GetCurrentNumber(), -1);
  EXPECT_EQ(s.GetState(), CResult::RESULT_STATE_INITIAL);
  EXPECT_EQ(s.GetProgress(), 40);
}

TEST(ResultMulti, ImportAndDuplicateMultisCreateNothing) {
  corvel::CImportClipResultMulti imp;
  corvel::CDuplicateClipResultMulti dup;
  // OK here does not mean that elements exist: the count stays 0, so callers must ask
  // GetTotalCount before using an index.
  EXPECT_EQ(imp.SetSize(3), rc::OK);
  EXPECT_EQ(dup.SetSize(3), rc::OK);
  EXPECT_EQ(imp.GetTotalCount(), 0);
  EXPECT_EQ(dup.GetTotalCount(), 0);
}

TEST(ImageResult, ClearForgetsTheSourceButKeepsTheParameters) {
  CImageResult r;
  EXPECT_EQ(r.GetRequestedFrame(), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetSourceClip(), nullptr);
  EXPECT_EQ(r.GetImage(), nullptr);

  corvel::EDL_PARAM param;
  param.anamorphic = 130;
  param.flip = corvel::FLIP_TYPE_VERTICAL;
  r.SetImageParam(param);
  r.SetImageSourceInfo(ClipAt(5), 120);
  // The image address is made up as well, so neither the setter nor Clear may follow or release
  // it; Clear just has to forget it.
  r.SetImage(reinterpret_cast<corvel::IImage*>(ClipAt(6)));
  r.SetState(CResult::RESULT_STATE_COMPLETED);
  EXPECT_EQ(r.GetSourceClip(), ClipAt(5));
  EXPECT_EQ(r.GetRequestedFrame(), 120u);

  r.Clear();
  EXPECT_EQ(r.GetSourceClip(), nullptr);
  EXPECT_EQ(r.GetImage(), nullptr);
  EXPECT_EQ(r.GetRequestedFrame(), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetImageParam().anamorphic, 130u);
  EXPECT_EQ(r.GetImageParam().flip, corvel::FLIP_TYPE_VERTICAL);
  EXPECT_EQ(r.GetState(), CResult::RESULT_STATE_INITIAL);
}

// A copy owns its lock and its elements: destroying the source leaves the
// copy whole, and changes to one never show in the other.
TEST(ResultCopy, MultiCopiesOwnTheirElements) {
  auto source = std::make_unique<CStructureOperationResultMulti>();
  ASSERT_EQ(source->SetSize(2), rc::OK);
  source->GetResult(1)->SetUpdateClip(Exists(1));
  source->SetTargetClipName(0, L"A001C001");
  source->SetState(CResult::RESULT_STATE_COMPLETED);

  CStructureOperationResultMulti copy(*source);
  CStructureOperationResultMulti assigned;
  // The target of the assignment already has five elements, which must all give way to the
  // source's two.
  ASSERT_EQ(assigned.SetSize(5), rc::OK);
  assigned = *source;
  ASSERT_NE(copy.GetResult(0), source->GetResult(0));
  source.reset();

  for (CStructureOperationResultMulti* m : {&copy, &assigned}) {
    EXPECT_EQ(m->GetState(), CResult::RESULT_STATE_COMPLETED);
    ASSERT_EQ(m->GetTotalCount(), 2);
    EXPECT_EQ(m->GetTargetClipName(0), L"A001C001");
    UPDATE_CLIP_LIST list;
    ASSERT_EQ(m->GetUpdateClips(&list), rc::OK);
    EXPECT_EQ(list, (UPDATE_CLIP_LIST{Exists(1)}));
  }
  copy.GetResult(0)->SetState(CResult::RESULT_STATE_FAILED);
  EXPECT_EQ(assigned.GetResult(0)->GetState(), CResult::RESULT_STATE_QUEUED);

  CImageResultMulti images;
  ASSERT_EQ(images.SetSize(1), rc::OK);
  images.GetResult(0)->SetImageSourceInfo(ClipAt(3), 7);
  {
    CImageResultMulti imageCopy(images);
    images.SetSize(0);
    ASSERT_NE(imageCopy.GetResult(0), nullptr);
    EXPECT_EQ(imageCopy.GetResult(0)->GetRequestedFrame(), 7u);
  }
}

TEST(ResultCopy, SingleCopiesAreIndependent) {
  auto source = std::make_unique<CStructureOperationResult>();
  source->SetUpdateClip(Exists(1));
  source->SetTargetClipName(L"A001C001");
  source->SetErrorHint({L"a", L"b"});
  CStructureOperationResult copy(*source);
  source->SetUpdateClip(Exists(2));
  source.reset();
  copy.SetErrorString(L"still usable");
  UPDATE_CLIP_LIST list;
  copy.GetUpdateClips(&list);
  EXPECT_EQ(list, (UPDATE_CLIP_LIST{Exists(1)}));
  EXPECT_EQ(copy.GetTargetClipName(), L"A001C001");
  COperationResult::ERROR_HINT hint;
  copy.GetErrorHint(&hint);
  EXPECT_EQ(hint.secondText, L"b");
  // Assigning through a reference avoids the warning some compilers give for copy = copy. An
  // implementation that cleared the target before reading the source would lose the text.
  const CStructureOperationResult& self = copy;
  copy = self;  // self-assignment keeps everything
  EXPECT_EQ(copy.GetErrorString(), L"still usable");
}

// An engine worker writes progress, error text and the final state while the
// caller's thread polls until the state is finished.
TEST(ResultThreaded, PollingThreadSeesAConsistentFinish) {
  CStructureOperationResult r;
  r.SetState(CResult::RESULT_STATE_QUEUED);
  std::thread worker([&r] {
    r.SetState(CResult::RESULT_STATE_EXECUTING);
    for (std::int16_t p = 0; p <= 100; ++p) {
      r.SetProgress(p);
      r.SetUpdateClip(Exists(static_cast<std::uintptr_t>(p) + 1));
    }
    r.SetErrorResult(rc::FAIL);
    r.SetErrorString(L"one clip could not be read");
    // Must stay the last write: the poller stops at the first finished state it sees and then
    // reads error, text and list.
    r.SetState(CResult::RESULT_STATE_FAILED);
  });
  std::int16_t last = CResult::INVALID_PROGRESS;
  CResult::RESULT_STATE state;
  while (!IsFinished(state = r.GetState())) {
    const std::int16_t p = r.GetProgress();
    // Progress only rises in the worker, so a smaller value would be an inconsistent read. The
    // first comparison needs INVALID_PROGRESS to be no greater than 0.
    EXPECT_GE(p, last);
    last = p;
    UPDATE_CLIP_LIST list;
    r.GetUpdateClips(&list);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(state, CResult::RESULT_STATE_FAILED);
  EXPECT_EQ(r.GetProgress(), 100);
  EXPECT_EQ(r.GetErrorResult(), rc::FAIL);
  EXPECT_EQ(r.GetErrorString(), L"one clip could not be read");
  UPDATE_CLIP_LIST list;
  r.GetUpdateClips(&list);
  EXPECT_EQ(list.size(), 101u);
}

// Workers fill the elements of a Multi while the caller reads the combined
// update list through the Multi (Multi lock first, element lock second).
TEST(ResultThreaded, MultiReadWhileElementsAreWritten) {
  CStructureOperationResultMulti m;
  constexpr int kElements = 4;
  constexpr int kEntries = 200;
  ASSERT_EQ(m.SetSize(kElements), rc::OK);
  // Pointers are taken once, after sizing, and used by the workers throughout; a SetSize or Clear
  // on m meanwhile would replace or delete the elements under them.
  std::vector<CStructureOperationResult*> elements;
  for (int i = 0; i < kElements; ++i) elements.push_back(m.GetResult(i));

  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kElements; ++i) {
    // i is captured by value because the loop changes it while earlier workers run; the rest is
    // captured by reference and outlives the join.
    workers.emplace_back([&, i] {
      CStructureOperationResult* e = elements[static_cast<std::size_t>(i)];
      e->SetState(CResult::RESULT_STATE_EXECUTING);
      for (int k = 0; k < kEntries; ++k) e->SetUpdateClip(Exists(static_cast<std::uintptr_t>(k) + 1));
      m.SetTargetClipName(i, L"done");
      e->SetState(CResult::RESULT_STATE_COMPLETED);
      // Counted after the last write, so once the counter reaches four, all names and entries are
      // in place.
      finished.fetch_add(1);
    });
  }
  std::size_t lastSize = 0;
  while (finished.load() < kElements) {
    // A new list each round, because the Multi getter appends: reusing one would add up the
    // entries of every round.
    UPDATE_CLIP_LIST list;
    ASSERT_EQ(m.GetUpdateClips(&list), rc::OK);
    EXPECT_GE(list.size(), lastSize);
    lastSize = list.size();
    (void)m.GetTargetClipName(0);
  }
  for (auto& w : workers) w.join();
  UPDATE_CLIP_LIST list;
  ASSERT_EQ(m.GetUpdateClips(&list), rc::OK);
  EXPECT_EQ(list.size(), static_cast<std::size_t>(kElements * kEntries));
  for (int i = 0; i < kElements; ++i) EXPECT_EQ(m.GetTargetClipName(i), L"done");
}
