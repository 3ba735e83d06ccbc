// Edits of the NRT model: the queue rule of the queued setters, their
// argument checks, frame offsets of marks and the index picture, the aspect
// text, the direct setters of blocks 0 and 1 and the saved copies of block 1.
#include "NrtEditTestAccess.h"
#include "NrtLogText.h"
#include "NrtMetaTest.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using corvel::CLIP_INFO;
using corvel::RESULT;
using corvel::CTimecode;
using corvel::FRAMEMODE_24;
using corvel::FRAMEMODE_25;
using nrt_test::LogLines;
namespace rc = corvel::rc;

namespace {

using Queue = std::vector<std::pair<std::wstring, std::wstring>>;


// h:m:s:f at 24 fps as a frame number.
std::uint32_t At24(unsigned h, unsigned m, unsigned s, unsigned f) { return ((h * 60 + m) * 60 + s) * 24 + f; }

// A model whose clip file starts at `start` and lasts `duration` frames (24 fps).
void SetClip(CNrtMeta& meta, std::uint32_t start, std::uint32_t duration) {
  // The tests of marks and the index picture measure against this block, so its start and duration
  // decide which points are accepted.
  CLIP_INFO& clip = CNrtMetaTestAccess::Block(meta, 0);
  clip.bValid = true;
  clip.ltcStart = CTimecode(start, FRAMEMODE_24);
  clip.duration = CTimecode(duration, FRAMEMODE_24);
}

}  // namespace

// Setting an item again drops its earlier entry and adds the new one at the back. Description,
// Circle, Description therefore leaves Circle first and "second" last, with no trace of "first".
TEST(NrtEdits, QueueKeepsOneEntryPerItemInOrderOfLastSet) {
  CNrtMeta meta;
  EXPECT_EQ(meta.SetDescription(L"first"), rc::OK);
  EXPECT_EQ(meta.SetCircle(L"true"), rc::OK);
  EXPECT_EQ(meta.SetDescription(L"second"), rc::OK);
  EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{L"Circle", L"true"}, {L"Description", L"second"}}));

  // The empty text is a removal request, queued like any other value.
  EXPECT_EQ(meta.SetCircle(L""), rc::OK);
  // The removal request replaces the queued "true" and moves Circle behind Description; the entry
  // does not simply vanish.
  EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{L"Description", L"second"}, {L"Circle", L""}}));

  bool modified = false;
  EXPECT_EQ(meta.IsModified(&modified), rc::OK);
  EXPECT_TRUE(modified);
  EXPECT_EQ(meta.IsModified(nullptr), rc::INVALID_ARG);
  meta.ClearModified();
  // With no edits left the answer is FAIL, which here means "not modified" and not a broken call.
  // The variable still holds true from the call above, so the next check shows that the output is
  // written on this path too.
  EXPECT_EQ(meta.IsModified(&modified), rc::FAIL);
  EXPECT_FALSE(modified);
}

// Runs the twelve text setters through one table of member pointers, so a setter that queues under
// the wrong item name or logs another setter's line fails in its own row.
TEST(NrtEdits, EachTextSetterQueuesItsItemAndRefusesNull) {
  using Setter = RESULT (CNrtMeta::*)(const wchar_t*);
  struct Row {
    Setter setter;
    const wchar_t* item;
    const char* nullLine;
  };
  const Row rows[] = {
      {&CNrtMeta::SetDescription, L"Description", "<CNrtMeta::SetDescription> <pDescription == NULL>"},
      {&CNrtMeta::SetCircle, L"Circle", "<CNrtMeta::SetCircle> <pCircle == NULL>"},
      {&CNrtMeta::SetProject, L"Project", "<CNrtMeta::SetProject> <pProject == NULL>"},
      {&CNrtMeta::SetDirectorName, L"DirectorName", "<CNrtMeta::SetDirectorName> <pDName == NULL>"},
      {&CNrtMeta::SetDirectorOfPhotographyName, L"DirectorOfPhotographyName",
       "<CNrtMeta::SetDirectorOfPhotographyName> <pDPName == NULL>"},
      {&CNrtMeta::SetProduction, L"Production", "<CNrtMeta::SetProduction> <pProduction == NULL>"},
      {&CNrtMeta::SetScene, L"Scene", "<CNrtMeta::SetScene> <pScene == NULL>"},
      {&CNrtMeta::SetCut, L"Cut", "<CNrtMeta::SetCut> <pCut == NULL>"},
      {&CNrtMeta::SetTake, L"Take", "<CNrtMeta::SetTake> <pTake == NULL>"},
      {&CNrtMeta::SetCameraIndex, L"CameraIndex", "<CNrtMeta::SetCameraIndex> <pCameraIndex == NULL>"},
      {&CNrtMeta::SetReel, L"Reel", "<CNrtMeta::SetReel> <pReel == NULL>"},
      {&CNrtMeta::SetShot, L"Shot", "<CNrtMeta::SetShot> <pShot == NULL>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "item " << std::string(row.item, row.item + wcslen(row.item)));
    // A new model for each row, so the queue can hold nothing but this row's entry.
    CNrtMeta meta;
    // Contains the item name, so each row has its own text, and characters beyond ASCII, which
    // must reach the queue unchanged.
    const std::wstring value = std::wstring(row.item) + L" \u00e9\u6f22 text";
    EXPECT_EQ((meta.*row.setter)(value.c_str()), rc::OK);
    EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{row.item, value}}));

    RESULT result = 0;
    const auto lines = LogLines([&] { result = (meta.*row.setter)(nullptr); });
    EXPECT_EQ(result, rc::INVALID_ARG);
    EXPECT_EQ(lines, std::vector<std::string>{E(row.nullLine)});
    // A null argument leaves the earlier entry in place. A refused mark behaves differently: it
    // takes the queued one back, as the point tests below show.
    EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{row.item, value}}));
  }
}

TEST(NrtEdits, NullPointsAndGradeAreRefusedWithTheirLines) {
  CNrtMeta meta;
  // Gives the model a usable clip, so that the null pointer is the only reason left for a refusal.
  SetClip(meta, At24(1, 0, 0, 0), 1000);
  meta.SetTake(L"3");
  struct Row {
    // The setters take different argument types, so each call is wrapped in a function without
    // arguments instead of being listed as a member pointer.
    std::function<RESULT()> call;
    const char* line;
  };
  const Row rows[] = {
      {[&] { return meta.SetMarkIn(nullptr); }, "<CNrtMeta::SetMarkIn> <pMarkIn == NULL>"},
      {[&] { return meta.SetMarkOut(nullptr); }, "<CNrtMeta::SetMarkOut> <pMarkOut == NULL>"},
      {[&] { return meta.SetIndexPicture(nullptr); }, "<CNrtMeta::SetIndexPicture> <pIndexPicture == NULL>"},
      {[&] { return meta.SetAscCdl(nullptr); }, "<CNrtMeta::SetAscCdl> <pCC == NULL>"},
  };
  for (const Row& row : rows) {
    RESULT result = 0;
    const auto lines = LogLines([&] { result = row.call(); });
    EXPECT_EQ(result, rc::INVALID_ARG) << row.line;
    EXPECT_EQ(lines, std::vector<std::string>{E(row.line)});
  }
  // The Take entry queued beforehand is still the only one, so the refused calls neither added nor
  // removed anything.
  EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{L"Take", L"3"}}));
}

// Points of the clip become frame offsets from block 0's start time code.
TEST(NrtEdits, PointsBecomeFrameOffsetsFromTheClipStart) {
  struct Row {
    const char* what;
    std::uint32_t start;
    std::uint32_t duration;  // 0: the clip's duration is not known
    CTimecode point;
    RESULT result;
    const wchar_t* queued;  // null: no entry
  };
  const std::uint32_t start = At24(10, 0, 0, 0);
  // With a known duration, accepted offsets run from 0 to duration - 1, counted round the end of
  // the day. A day at 24 fps has 86400 * 24 = 2073600 frames, so one frame before the start wraps
  // to 2073599, far beyond 1000. Across midnight, 10 s before plus 5 s after gives 15 * 24 = 360,
  // inside 480, while 00:00:10:00 gives exactly 480 and is refused.
  const Row rows[] = {
      {"25 frames after the start", start, 1000, CTimecode(start + 25, FRAMEMODE_24), rc::OK, L"25"},
      {"the start itself", start, 1000, CTimecode(start, FRAMEMODE_24), rc::OK, L"0"},
      {"last frame of the clip", start, 1000, CTimecode(start + 999, FRAMEMODE_24), rc::OK, L"999"},
      {"invalid time code asks for removal", start, 1000, CTimecode(), rc::OK, L""},
      {"one frame past the end", start, 1000, CTimecode(start + 1000, FRAMEMODE_24), rc::FAIL, nullptr},
      {"one frame before the start", start, 1000, CTimecode(start - 1, FRAMEMODE_24), rc::FAIL, nullptr},
      // A clip from 23:59:50:00 for 20 s crosses midnight: 00:00:05:00 lies
      // 15 s into it.
      {"inside a clip across midnight", At24(23, 59, 50, 0), 480, CTimecode(At24(0, 0, 5, 0), FRAMEMODE_24), rc::OK,
       L"360"},
      {"after a clip across midnight", At24(23, 59, 50, 0), 480, CTimecode(At24(0, 0, 10, 0), FRAMEMODE_24),
       rc::FAIL, nullptr},
      // Without a known duration the day-wrapped offset is all there is.
      {"unknown duration", start, 0, CTimecode(start - 1, FRAMEMODE_24), rc::OK, L"2073599"},
  };
  using Setter = RESULT (CNrtMeta::*)(const CTimecode*);
  // The three setters share the same rules and differ only in the item they queue; the index
  // picture goes under KeyFrame.
  const std::pair<Setter, const wchar_t*> setters[] = {
      {&CNrtMeta::SetMarkIn, L"MarkIn"}, {&CNrtMeta::SetMarkOut, L"MarkOut"}, {&CNrtMeta::SetIndexPicture, L"KeyFrame"}};
  for (const Row& row : rows) {
    for (const auto& [setter, item] : setters) {
      SCOPED_TRACE(row.what);
      CNrtMeta meta;
      SetClip(meta, row.start, row.duration);
      // SetClip has stored a count of zero frames, but an unknown duration is an invalid time
      // code, so it is replaced by a default-constructed one.
      if (row.duration == 0) CNrtMetaTestAccess::Block(meta, 0).duration = CTimecode();
      // A point queued before, then another item: a new point goes to the
      // back, a refused one takes the earlier point back.
      const CTimecode inside(row.start, FRAMEMODE_24);
      // The start has offset 0, which is accepted in every row, so an earlier entry of this item
      // is sure to be queued before the point under test.
      ASSERT_EQ((meta.*setter)(&inside), rc::OK);
      ASSERT_EQ(meta.SetShot(L"s"), rc::OK);
      RESULT result = 0;
      // Before C++20 a lambda cannot capture a structured binding, so the pointer is copied into
      // an ordinary variable first.
      const auto set = setter;
      const auto lines = LogLines([&] { result = (meta.*set)(&row.point); });
      EXPECT_EQ(result, row.result);
      // Shot stays first in both outcomes, because the earlier point is gone either way. An empty
      // queued text still means an entry, the removal request; only a null pointer in the row
      // means none.
      Queue expected{{L"Shot", L"s"}};
      if (row.queued != nullptr) expected.emplace_back(item, row.queued);
      EXPECT_EQ(CNrtEditTestAccess::Queue(meta), expected);
      if (row.queued == nullptr) {
        ASSERT_EQ(lines.size(), 1u);
        // Only this fragment is compared, since the same row runs for three setters.
        EXPECT_NE(lines[0].find("<outside the Duration of the clip>"), std::string::npos) << lines[0];
      } else {
        EXPECT_TRUE(lines.empty());
      }
    }
  }
}

// Unlike a null pointer, a point in the wrong frame mode also cancels what was queued for that
// item, so an older mark is not kept after a failed attempt to replace it.
TEST(NrtEdits, PointInAnotherFrameModeIsRefusedAndTakesBackTheQueuedOne) {
  struct Row {
    std::function<RESULT(CNrtMeta&, const CTimecode*)> set;
    const wchar_t* item;
    const char* line;
  };
  const Row rows[] = {
      {[](CNrtMeta& m, const CTimecode* t) { return m.SetMarkIn(t); }, L"MarkIn",
       "<CNrtMeta::SetMarkIn> <differ from the FrameMode of NRT XML>"},
      {[](CNrtMeta& m, const CTimecode* t) { return m.SetMarkOut(t); }, L"MarkOut",
       "<CNrtMeta::SetMarkOut> <differ from the FrameMode of NRT XML>"},
      {[](CNrtMeta& m, const CTimecode* t) { return m.SetIndexPicture(t); }, L"KeyFrame",
       "<CNrtMeta::SetIndexPicture> <differ from the FrameMode of NRT XML>"},
  };
  for (const Row& row : rows) {
    CNrtMeta meta;
    // Start 1000 and point 1010 give the queued offset 10.
    SetClip(meta, 1000, 500);
    const CTimecode good(1010, FRAMEMODE_24);
    ASSERT_EQ(row.set(meta, &good), rc::OK);
    ASSERT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{row.item, L"10"}}));

    // The same frame number as the accepted point and well inside the clip, so only the frame mode
    // can cause the refusal.
    const CTimecode other(1010, FRAMEMODE_25);
    RESULT result = 0;
    const auto lines = LogLines([&] { result = row.set(meta, &other); });
    EXPECT_EQ(result, rc::FAIL);
    EXPECT_EQ(lines, std::vector<std::string>{E(row.line)});
    EXPECT_TRUE(CNrtEditTestAccess::Queue(meta).empty());
  }
}

TEST(NrtEdits, AspectRatioQueuesTheTextOfTheReducedRatios) {
  struct Row {
    std::uint16_t w, h, p, q;
    const wchar_t* text;
  };
  // The picture size is multiplied by the pixel ratio and reduced, and the result is looked at as
  // a known aspect: 4096x2160 divides by 16 to 256:135. The text is not always the plain quotient:
  // 5760:2160 is 8:3, about 2.67, and is queued as 2.7:1. In the last row 65535 * 65535 is
  // 4294836225, more than the signed 32-bit maximum of 2147483647.
  const Row rows[] = {
      {1920, 1080, 1, 1, L"16:9"},
      {4096, 2160, 1, 1, L"256:135"},
      {4096, 1716, 1, 1, L"2.39:1"},
      {2880, 2160, 2, 1, L"2.7:1"},           // 5760:2160 with 2:1 pixels
      {3840, 2160, 26, 20, L"2.39:1"},        // pixel ratio reduced to 13:10 first: 4992:2160 = 104:45
      {4096, 2160, 13, 10, L""},              // 1664:675 with 13:10: no known aspect
      {0, 2160, 1, 1, L"0:2160"},             // a zero side leaves the ratio unreduced
      {1920, 0, 1, 1, L""},                   // no height: no ratio
      {65535, 65535, 65535, 1, L""},          // beyond a signed rational: no known aspect
  };
  for (const Row& row : rows) {
    CNrtMeta meta;
    const corvel::NRT_PICTURE_SIZE size{row.w, row.h};
    const corvel::NRT_PIXEL_RATIO ratio{row.p, row.q};
    // The call succeeds even when no aspect is known. It then queues the empty text, which is the
    // removal request, instead of leaving the queue alone.
    EXPECT_EQ(meta.SetAspectRatio(&size, &ratio), rc::OK);
    EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (Queue{{L"aspectRatio", row.text}}))
        << row.w << "x" << row.h << " " << row.p << ":" << row.q;
  }
  CNrtMeta meta;
  const corvel::NRT_PICTURE_SIZE size{1920, 1080};
  // A missing pixel ratio is an argument error and not taken as 1:1, so nothing is queued, not
  // even a removal.
  EXPECT_EQ(meta.SetAspectRatio(&size, nullptr), rc::INVALID_ARG);
  EXPECT_TRUE(CNrtEditTestAccess::Queue(meta).empty());
}

TEST(NrtEdits, EnumerationsAndGradeAreQueuedUnchanged) {
  CNrtMeta meta;
  // The cast passes a bare number through the enum type, to show that the queue holds just what
  // was given.
  EXPECT_EQ(meta.SetPixelAspect(static_cast<corvel::PIXEL_ASPECT>(9)), rc::OK);
  EXPECT_EQ(meta.SetFlipType(corvel::FLIP_TYPE_VERTICAL), rc::OK);
  corvel::ColorCorrection cc;
  for (int i = 0; i < 3; ++i) {
    cc.slope[i] = 1.0f + 0.1f * static_cast<float>(i);
    cc.offset[i] = -0.01f * static_cast<float>(i);
    cc.power[i] = 0.9f + 0.05f * static_cast<float>(i);
  }
  cc.saturation = 1.25f;
  EXPECT_EQ(meta.SetAscCdl(&cc), rc::OK);
  cc.saturation = 0.0f;  // the queued copy does not follow the caller's record

  // These entries hold values of their own types, not texts, so each any_cast must name exactly
  // the type the setter stored; by value it throws on a mismatch. Their order is the order of the
  // calls above.
  auto& edits = CNrtEditTestAccess::Edits(meta);
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].name, L"pixelAspect");
  EXPECT_EQ(boost::any_cast<corvel::PIXEL_ASPECT>(edits[0].value), 9);
  EXPECT_EQ(edits[1].name, L"flip");
  EXPECT_EQ(boost::any_cast<corvel::FLIP_TYPE>(edits[1].value), corvel::FLIP_TYPE_VERTICAL);
  EXPECT_EQ(edits[2].name, L"cdl:ColorCorrection");
  const auto queued = boost::any_cast<corvel::ColorCorrection>(edits[2].value);
  // Exact comparison works for the elements picked here: doubling 0.1f gives exactly 0.2f,
  // multiplying by 1 changes nothing, and adding 0 leaves 0.9f as it is.
  EXPECT_EQ(queued.slope[2], 1.0f + 0.2f);
  EXPECT_EQ(queued.offset[1], -0.01f);
  EXPECT_EQ(queued.power[0], 0.9f);
  EXPECT_EQ(queued.saturation, 1.25f);
}

// Start, end, duration and last update replace a value only where the block is valid and already
// holds a valid value of that kind. The two blocks are set up to differ in this, so one call can
// write the one and pass over the other.
TEST(NrtEdits, DirectSettersWriteOnlyValidBlocksWithValidValues) {
  CNrtMeta meta;
  CLIP_INFO& clip = CNrtMetaTestAccess::Block(meta, 0);
  CLIP_INFO& sidecar = CNrtMetaTestAccess::Block(meta, 1);
  clip.bValid = true;
  clip.ltcStart = CTimecode(100, FRAMEMODE_24);
  clip.ltcEnd = CTimecode(200, FRAMEMODE_24);
  clip.duration = CTimecode(101, FRAMEMODE_24);
  sidecar.bValid = true;  // its start time code stays invalid
  sidecar.ltcEnd = CTimecode(300, FRAMEMODE_24);
  sidecar.duration = CTimecode(50, FRAMEMODE_24);

  // The three values are written independently: the duration becomes the 9 passed in and is not
  // worked out from start 7 and end 8.
  meta.SetStartTimecode(CTimecode(7, FRAMEMODE_24));
  meta.SetEndTimecode(CTimecode(8, FRAMEMODE_24));
  meta.SetDuration(CTimecode(9, FRAMEMODE_24));
  EXPECT_EQ(clip.ltcStart, CTimecode(7, FRAMEMODE_24));
  // The block is valid, but its stored start is not, so the setter must not fill it in.
  EXPECT_FALSE(sidecar.ltcStart.IsValid());
  EXPECT_EQ(clip.ltcEnd, CTimecode(8, FRAMEMODE_24));
  EXPECT_EQ(sidecar.ltcEnd, CTimecode(8, FRAMEMODE_24));
  EXPECT_EQ(clip.duration, CTimecode(9, FRAMEMODE_24));
  EXPECT_EQ(sidecar.duration, CTimecode(9, FRAMEMODE_24));

  // Last update: only a valid stored time is replaced.
  const corvel::CTime when(2024, 5, 1, 19, 20, 30, nullptr);
  // No last update is stored yet, so this first call changes nothing; the same call after a valid
  // time is put in place does.
  meta.SetLastUpdate(when);
  EXPECT_FALSE(sidecar.lastUpdate.IsValid());
  sidecar.lastUpdate = corvel::CTime(2020, 1, 1, 0, 0, 0, nullptr);
  meta.SetLastUpdate(when);
  EXPECT_EQ(sidecar.lastUpdate, when);

  // Each of these setters has one block: the target material goes to block 1 and the original one
  // to block 0. Neither block was given a text before, so here a valid block is enough.
  meta.SetTargetMaterial(L"sidecar-umid");
  meta.SetOriginalTargetMaterial(L"clip-umid");
  EXPECT_EQ(sidecar.targetMaterialUmidRef, L"sidecar-umid");
  EXPECT_EQ(clip.targetMaterialUmidRef, L"clip-umid");
  // Source and destination are the same member, so the text must survive being assigned from
  // itself.
  meta.SetTargetMaterial(sidecar.targetMaterialUmidRef);  // its own member
  EXPECT_EQ(sidecar.targetMaterialUmidRef, L"sidecar-umid");

  // A block that is not valid is never written; the queue is never touched.
  clip.bValid = false;
  sidecar.bValid = false;
  meta.SetStartTimecode(CTimecode(1, FRAMEMODE_24));
  meta.SetTargetMaterial(L"x");
  meta.SetOriginalTargetMaterial(L"y");
  meta.SetLastUpdate(corvel::CTime(2030, 1, 1, 0, 0, 0, nullptr));
  EXPECT_EQ(clip.ltcStart, CTimecode(7, FRAMEMODE_24));
  EXPECT_EQ(sidecar.targetMaterialUmidRef, L"sidecar-umid");
  EXPECT_EQ(clip.targetMaterialUmidRef, L"clip-umid");
  EXPECT_EQ(sidecar.lastUpdate, when);
  // None of the direct setters in this test queues an edit; they change the blocks themselves.
  EXPECT_TRUE(CNrtEditTestAccess::Queue(meta).empty());
}

TEST(NrtEdits, StoreKeepsCopiesOfTheSidecarBlockUnderConsecutiveKeys) {
  CNrtMeta meta;
  std::int32_t id = 5;
  EXPECT_EQ(meta.StoreNrtData(nullptr), rc::INVALID_ARG);
  // Block 1 is not valid yet, so there is nothing to copy. The output is still written: it goes
  // from 5 to -1.
  EXPECT_EQ(meta.StoreNrtData(&id), rc::FAIL);
  EXPECT_EQ(id, -1);

  CLIP_INFO& sidecar = CNrtMetaTestAccess::Block(meta, 1);
  sidecar.bValid = true;
  sidecar.description = L"one";
  ASSERT_EQ(meta.StoreNrtData(&id), rc::OK);
  // The failed call above used up no key, so the first stored copy gets 0.
  EXPECT_EQ(id, 0);
  // Changing the block after storing must not reach the copy under key 0, which the loads below
  // confirm by finding "one" and "two" apart.
  sidecar.description = L"two";
  ASSERT_EQ(meta.StoreNrtData(&id), rc::OK);
  EXPECT_EQ(id, 1);

  CLIP_INFO out;
  ASSERT_EQ(meta.LoadNrtData(0, &out), rc::OK);
  EXPECT_EQ(out.description, L"one");
  ASSERT_EQ(meta.LoadNrtData(1, &out), rc::OK);
  EXPECT_EQ(out.description, L"two");

  // The counter goes round after the largest key; a copy still held under
  // the next key is kept as it is.
  CNrtEditTestAccess::SetNextStoreId(meta, std::numeric_limits<std::int32_t>::max());
  CLIP_INFO old;
  old.description = L"held";
  // Replaces the copy "one" under key 0 with a text that block 1 never had, so it can be
  // recognised afterwards.
  CNrtEditTestAccess::Stored(meta)[0] = old;
  // The keys given out from here are 2147483647, 0 and 1: the counter restarts at 0 and does not
  // overflow into negative numbers, which would include the -1 that marks a failed store.
  ASSERT_EQ(meta.StoreNrtData(&id), rc::OK);
  EXPECT_EQ(id, std::numeric_limits<std::int32_t>::max());
  ASSERT_EQ(meta.StoreNrtData(&id), rc::OK);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(CNrtEditTestAccess::Stored(meta)[0].description, L"held");
  ASSERT_EQ(meta.StoreNrtData(&id), rc::OK);
  EXPECT_EQ(id, 1);
}
