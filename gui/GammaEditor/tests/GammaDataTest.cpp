// The classic gamma: copy, snapshots and their equality rule, undo and redo,
// the conversion of a parametric gamma and who keeps the two alive.
#include "GammaData.h"
#include "WexGammaData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// rebuildPoints is needed because a new gamma has no points, and its conversion would then have no
// knots. Comment and knee flag are set so that the conversion test can see them carried over.
std::shared_ptr<WexGammaData> parametricGamma() {
  auto gamma = WexGammaData::newWexGamma("Wex1");
  gamma->setComment("from the curve editor");
  gamma->setKneeOff(true);
  gamma->rebuildPoints();
  return gamma;
}

// -1 stands for both an empty history and no selected knot.
TEST(GammaData, FreshGammaIsAllZeroAndCannotUndoOrRedo) {
  GammaData gamma;
  EXPECT_TRUE(gamma.name().isEmpty());
  EXPECT_EQ(gamma.historyPos(), -1);
  EXPECT_FALSE(gamma.canUndo());
  EXPECT_FALSE(gamma.canRedo());
  EXPECT_EQ(gamma.selectedKnot(), -1);
  EXPECT_EQ(gamma.conf().mode, 0);
  EXPECT_EQ(gamma.params().peak, 0);
  EXPECT_EQ(gamma.params().DataMode, 0);
  EXPECT_TRUE(gamma.cameraBlack0());
  EXPECT_FALSE(gamma.isParametric());
  EXPECT_FALSE(gamma.canEditFree());
  EXPECT_EQ(gamma.source(), nullptr);
  gamma.undo();  // nothing to undo: no change
  gamma.redo();
  EXPECT_EQ(gamma.historyPos(), -1);
}

TEST(GammaData, SnapshotsUndoAndRedo) {
  GammaData gamma("G1", "c");
  gamma.params().gain = 1.5f;
  gamma.pushSnapshot();
  // The first snapshot is the base state. Undo moves from one snapshot to the one before, so a
  // single snapshot leaves nowhere to go.
  EXPECT_FALSE(gamma.canUndo());
  gamma.params().gain = 3.0f;
  gamma.conf().eotf = 1;
  // Set before the push, so the selection belongs to snapshot 1: undo brings back the -1 of
  // snapshot 0, redo the 2.
  gamma.setSelectedKnot(2);
  gamma.pushSnapshot();
  EXPECT_EQ(gamma.historyPos(), 1);
  EXPECT_TRUE(gamma.canUndo());
  EXPECT_FALSE(gamma.canRedo());

  // Changed after the last push and still true after the undo, since this flag is not part of what
  // undo restores.
  gamma.setShowNits(true);
  gamma.undo();
  EXPECT_EQ(gamma.params().gain, 1.5f);
  EXPECT_EQ(gamma.conf().eotf, 0);
  EXPECT_EQ(gamma.selectedKnot(), -1);
  EXPECT_TRUE(gamma.canRedo());
  EXPECT_EQ(gamma.name(), "G1");  // never undone
  EXPECT_TRUE(gamma.showNits());
  gamma.redo();
  EXPECT_EQ(gamma.params().gain, 3.0f);
  EXPECT_EQ(gamma.selectedKnot(), 2);

  // A snapshot after an undo removes what redo could reach.
  gamma.undo();
  // The undo left the position at 0, so this push replaces the entry at index 1: gain 3.0 is gone,
  // 6.0 takes its place and the size stays 2.
  gamma.params().gain = 6.0f;
  gamma.pushSnapshot();
  EXPECT_EQ(gamma.historySize(), 2);
  EXPECT_FALSE(gamma.canRedo());
  EXPECT_EQ(gamma.snapshot(1)->params().gain, 6.0f);
  // Snapshots hold no name, which fits with undo leaving the gamma's name alone.
  EXPECT_TRUE(gamma.snapshot(1)->name().isEmpty());
}

// Gains 0 to 100 are pushed into a history limited to 100 entries. The entry with gain 0 falls
// out, so index 0 holds 1 and index 99 holds 100, and the position stops at 99.
TEST(GammaData, HundredAndFirstSnapshotEvictsTheOldest) {
  GammaData gamma;
  for (int i = 0; i < 101; ++i) {
    gamma.params().gain = static_cast<float>(i);
    gamma.pushSnapshot();
  }
  EXPECT_EQ(gamma.historySize(), 100);
  EXPECT_EQ(gamma.historyPos(), 99);
  EXPECT_EQ(gamma.snapshot(0)->params().gain, 1.0f);
  EXPECT_EQ(gamma.snapshot(99)->params().gain, 100.0f);
}

// Each case starts from a gamma equal to its snapshot, applies one change and checks whether the
// two still count as equal.
TEST(GammaData, EqualityRuleOfTheSnapshots) {
  struct Case {
    const char* what;
    int dataMode;
    void (*change)(GammaData&);
    bool equal;
  };
  // Data mode 0 compares the parameters and ignores the knots; mode 1 does the reverse. Output
  // curve, range, clip and camera flags count, while view mode, selection, name and comment do
  // not. A knot moved by 1e-12 is already a difference, so the comparison has no tolerance.
  const Case cases[] = {
      {"view mode", 0, [](GammaData& g) { g.conf().mode = 2; }, true},
      {"selected knot", 1, [](GammaData& g) { g.setSelectedKnot(4); }, true},
      {"name and comment", 0, [](GammaData& g) { g.setName("x"), g.setComment("y"); }, true},
      {"knots while parametric", 0, [](GammaData& g) { g.params().knots.emplace_back(0.5, 0.5); }, true},
      {"gain while knots", 1, [](GammaData& g) { g.params().gain = 2; }, true},
      {"gain", 0, [](GammaData& g) { g.params().gain = 2; }, false},
      {"peak", 0, [](GammaData& g) { g.params().peak = 90; }, false},
      {"a knot", 1, [](GammaData& g) { g.params().knots[1].second += 1e-12; }, false},
      {"knot count", 1, [](GammaData& g) { g.params().knots.pop_back(); }, false},
      {"eotf", 1, [](GammaData& g) { g.conf().eotf = 2; }, false},
      {"extended range", 0, [](GammaData& g) { g.conf().drange26 = true; }, false},
      {"black clip", 1, [](GammaData& g) { g.params().blackClip = true; }, false},
      {"camera flag", 0, [](GammaData& g) { g.setGammaFix(true); }, false},
      {"data mode", 0, [](GammaData& g) { g.params().DataMode = 1; }, false},
  };
  for (const Case& c : cases) {
    GammaData gamma;
    // With an empty history there is nothing to be equal to, and the answer is false.
    EXPECT_FALSE(gamma.equalsCurrentSnapshot()) << "no snapshot yet";
    // The mode and knots are set before the push, so that c.change is the only difference
    // afterwards.
    gamma.params().DataMode = c.dataMode;
    gamma.params().knots = {{0, 0}, {0.5, 0.6}, {1, 1}};
    gamma.pushSnapshot();
    EXPECT_TRUE(gamma.equalsCurrentSnapshot()) << c.what;
    c.change(gamma);
    EXPECT_EQ(gamma.equalsCurrentSnapshot(), c.equal) << c.what;
  }
}

TEST(GammaData, CopyTakesDataButNotNameOrHistory) {
  const auto wex = parametricGamma();
  GammaData original("Orig", "comment");
  original.params().DataMode = 1;
  original.params().knots = {{0, 0}, {0.5, 0.4}, {1, 1}};
  original.conf().eotf = 1;
  original.setBlackClipOff(true);
  original.setSelectedKnot(1);
  original.setSource(wex);
  original.pushSnapshot();
  const GammaData copy(original);
  EXPECT_TRUE(copy.name().isEmpty());
  EXPECT_EQ(copy.comment(), "comment");
  EXPECT_EQ(copy.params().knots, original.params().knots);
  EXPECT_EQ(copy.conf().eotf, 1);
  EXPECT_TRUE(copy.blackClipOff());
  // The selection is reset although the original had knot 1 selected; it is treated as editing
  // state, like the history.
  EXPECT_EQ(copy.selectedKnot(), -1);
  EXPECT_EQ(copy.historyPos(), -1);
  EXPECT_EQ(copy.historySize(), 0);
  // The source is shared, not cloned: original and copy refer to the same parametric gamma.
  EXPECT_EQ(copy.source(), wex);
  // The curve object was fed: it answers with the knots.
  EXPECT_EQ(copy.userGamma().getKnots().size(), 3u);
}

// Output curve 0 is the only one of the three that does not count as HDR.
TEST(GammaData, HdrMarkerFollowsTheOutputCurve) {
  GammaData gamma;
  for (const auto& [eotf, hdr] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, true}}) {
    gamma.conf().eotf = eotf;
    EXPECT_EQ(gamma.isHdr(), hdr) << eotf;
  }
}

TEST(GammaData, ConversionOfAParametricGamma) {
  const auto wex = parametricGamma();
  const std::shared_ptr<GammaData> gamma = wex->toGammaData();
  EXPECT_EQ(gamma->name(), "Wex1");
  EXPECT_EQ(gamma->comment(), "from the curve editor");
  EXPECT_TRUE(gamma->kneeOff());
  EXPECT_EQ(gamma->params().DataMode, 1);
  EXPECT_EQ(gamma->params().gain, 0.0f);
  EXPECT_EQ(gamma->conf().mode, 0);
  EXPECT_EQ(gamma->conf().eotf, 0);
  EXPECT_FALSE(gamma->conf().drange26);
  const auto& knots = gamma->params().knots;
  ASSERT_EQ(knots.size(), 27u);
  // x is scaled so that the last knot lies at 1.0. The first stays below zero: -10.32 / 1310.95 is
  // about -0.00787.
  EXPECT_DOUBLE_EQ(knots.front().first, -10.32258064516129 / 1310.9475806451612);
  EXPECT_DOUBLE_EQ(knots.back().first, 1.0);
  // Strictly ascending, so two knots with the same x fail as well.
  for (std::size_t i = 1; i < knots.size(); ++i) EXPECT_LT(knots[i - 1].first, knots[i].first);
  EXPECT_EQ(gamma->userGamma().getKnots().size(), 27u);
  EXPECT_TRUE(std::isfinite(gamma->userGamma().getVal(0.5)));
  // A conversion leaves two snapshots. The first carries the parametric source and the second,
  // current one does not, so undoing to position 0 is what makes source() lead back.
  EXPECT_EQ(gamma->historyPos(), 1);
  EXPECT_EQ(gamma->snapshot(0)->source(), wex);
  EXPECT_EQ(gamma->source(), nullptr);

  // Undo onto the first snapshot leads back, knots unchanged.
  gamma->params().knots[5].second += 0.01;
  gamma->pushSnapshot();
  gamma->undo();
  EXPECT_EQ(gamma->source(), nullptr);
  // Taken at position 1. The undo to position 0 must change the source alone, so the knots have to
  // compare equal exactly.
  const auto knotsBefore = gamma->params().knots;
  gamma->undo();
  EXPECT_EQ(gamma->source(), wex);
  EXPECT_EQ(gamma->params().knots, knotsBefore);

  // No points, no knots.
  EXPECT_TRUE(WexGammaData::newWexGamma("empty")->toGammaData()->params().knots.empty());
}

TEST(GammaData, SwitchToFreeEditRecordsOnceAndReturnsTheSameGammaOnRedo) {
  auto wex = parametricGamma();
  std::shared_ptr<GammaData> classic = wex->switchToFreeEdit();
  ASSERT_TRUE(classic);
  EXPECT_TRUE(wex->isFreeEdit());
  ASSERT_EQ(wex->history().size(), 1);
  EXPECT_EQ(wex->history()[0].kind, WexGammaData::ChangeFreeEdit);
  EXPECT_FALSE(wex->history()[0].oldValue.isValid());

  // The editor shows the classic gamma and drops the parametric one; the
  // classic gamma keeps it alive.
  const std::weak_ptr<WexGammaData> weakWex = wex;
  // Drops the last outside owner. classic->source() is null at this point, but the first snapshot
  // still refers to the parametric gamma.
  wex.reset();
  ASSERT_FALSE(weakWex.expired());

  // Back: undo onto the conversion, the editor deletes the classic gamma's
  // item and undoes the parametric gamma's conversion step.
  classic->undo();
  // source() is set only because the undo has returned to the first snapshot. It has to be fetched
  // before classic is released below.
  wex = classic->source();
  ASSERT_EQ(wex, weakWex.lock());
  // Used only to compare addresses later. The object stays alive in the conversion entry, so no
  // new gamma can take its address and make the check pass by chance.
  GammaData* const classicObject = classic.get();
  const std::weak_ptr<GammaData> weakClassic = classic;
  classic.reset();
  ASSERT_TRUE(wex->canUndo());
  wex->undo();
  EXPECT_FALSE(wex->isFreeEdit());
  EXPECT_FALSE(weakClassic.expired()) << "the conversion entry keeps the classic gamma for a redo";

  // Redo and Free Edit again: the same classic gamma, moved on by its redo.
  wex->redo();
  EXPECT_TRUE(wex->isFreeEdit());
  // With the conversion already redone, this call hands back the kept gamma and records no second
  // entry. Its own undo had left it at position 0, and it returns at position 1.
  classic = wex->switchToFreeEdit();
  EXPECT_EQ(classic.get(), classicObject);
  EXPECT_EQ(classic->historyPos(), 1);
  EXPECT_EQ(classic->source(), nullptr);
  EXPECT_EQ(wex->history().size(), 1);

  // Deleting the shown classic gamma lets both go.
  wex.reset();
  classic.reset();
  EXPECT_TRUE(weakClassic.expired());
  EXPECT_TRUE(weakWex.expired());
}

TEST(GammaData, ConvertUndoNewChangeAndDeleteLeavesNothingBehind) {
  auto wex = parametricGamma();
  const std::weak_ptr<WexGammaData> weakWex = wex;
  std::shared_ptr<GammaData> classic = wex->switchToFreeEdit();
  const std::weak_ptr<GammaData> weakClassic = classic;
  wex.reset();

  classic->undo();
  wex = classic->source();
  classic.reset();
  wex->undo();
  // Guards the next step: the undone entry is now the only owner, so the later expiry can be put
  // down to the new change.
  ASSERT_FALSE(weakClassic.expired());

  // A new change drops the undone conversion, and the classic gamma with it.
  wex->blackChanged(1.0, true);
  EXPECT_TRUE(weakClassic.expired());
  // The black change takes the place of the undone conversion, so the count is 1 and not 2.
  EXPECT_EQ(wex->history().size(), 1);
  // i % 9 makes successive values differ. With the black change, 151 changes are made and the
  // history stops at 100.
  for (int i = 0; i < 150; ++i) wex->whiteLimitChanged(100.0 + (i % 9), true);
  EXPECT_EQ(wex->history().size(), 100);

  // The next Free Edit is a new conversion.
  classic = wex->switchToFreeEdit();
  EXPECT_EQ(classic->historyPos(), 1);
  classic.reset();
  EXPECT_FALSE(weakWex.expired());  // the caller still holds it

  wex.reset();
  EXPECT_TRUE(weakWex.expired());
}

// After the undo the conversion entry is the last owner of the classic gamma, so destroying the
// parametric one has to free both. A strong reference back from the kept classic gamma would
// prevent it.
TEST(GammaData, DeletingTheShownParametricGammaTakesTheKeptClassicGamma) {
  auto wex = parametricGamma();
  std::shared_ptr<GammaData> classic = wex->switchToFreeEdit();
  const std::weak_ptr<GammaData> weakClassic = classic;
  classic->undo();
  classic.reset();
  wex->undo();
  ASSERT_FALSE(weakClassic.expired());
  wex.reset();
  EXPECT_TRUE(weakClassic.expired());
}

TEST(GammaData, HistoryLimitDropsTheConversionEntry) {
  auto wex = parametricGamma();
  std::shared_ptr<GammaData> classic = wex->switchToFreeEdit();
  const std::weak_ptr<GammaData> weakClassic = classic;
  classic->undo();
  classic.reset();
  wex->undo();
  // The redo matters: while the conversion is undone, the first new change would drop it at once
  // and the limit would never be tested.
  wex->redo();  // the conversion is in effect again, its gamma kept
  ASSERT_FALSE(weakClassic.expired());
  // The conversion and 99 changes make exactly 100 entries, which still fit.
  for (int i = 0; i < 99; ++i) wex->blackChanged(i % 5, true);
  EXPECT_FALSE(weakClassic.expired());
  wex->blackChanged(4.5, true);  // the 101st entry pushes the conversion out
  EXPECT_TRUE(weakClassic.expired());
}

}  // namespace
