// The preset library against the reference, the registered meta-types and
// the group record.
#include "GammaData.h"
#include "GammaPresets.h"
#include "GroupData.h"
#include "Reference.h"
#include "WexGammaData.h"

#include <QBuffer>
#include <QDataStream>
#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The lists are paired by index. A menu entry may carry a leading number or a longer name, as "1
// QD3250G36 3P" does for "QD3250G36 3P".
TEST(GammaPresets, TwoParallelListsOf27Names) {
  const QStringList menu = presetMenuNames();
  const QStringList internal = presetInternalNames();
  ASSERT_EQ(menu.size(), 27);
  ASSERT_EQ(internal.size(), 27);
  EXPECT_EQ(menu[0], "INITIAL5.0 3P");
  EXPECT_EQ(internal[0], "INITIAL5 3P");
  EXPECT_EQ(menu[3], "ITU-R709(800) 3P");
  EXPECT_EQ(internal[3], "R709(800) 3P");
  EXPECT_EQ(menu[4], "1 QD3250G36 3P");
  EXPECT_EQ(internal[4], "QD3250G36 3P");
  EXPECT_EQ(internal[12], "Q-LOG A");
  EXPECT_EQ(menu[24], "8 QD8009G33 0P");
  EXPECT_EQ(internal[26], "Q-LOG3");
  QStringList unique = internal;
  // Knots are looked up by internal name, so a duplicate would make two entries yield the same
  // curve.
  EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(GammaPresetsReference, KnotsOfEveryPresetMatchTheReference) {
  QJsonArray names;
  for (const QString& name : presetInternalNames()) names.append(name);
  // These names are not menu entries; they check that the rules for prefixes and unknown names
  // agree with the reference too.
  for (const char* extra : {"Q-LOG 3P", "Other 3P", "Other"}) names.append(extra);
  GAMMA_REFERENCE(answer, (QJsonArray{QJsonObject{{"op", "presets"}, {"names", names}}}));
  const QJsonObject all = answer.results.at(0).toObject().value("knots").toObject();

  for (const QJsonValue& nameValue : names) {
    const QString name = nameValue.toString();
    const auto knots = presetKnots(name);
    const auto expected = gamma_test::pairsOf(all.value(name));
    ASSERT_EQ(knots.size(), 23u) << name.toStdString();
    ASSERT_EQ(expected.size(), 23u) << name.toStdString();
    for (std::size_t i = 0; i < knots.size(); ++i) {
      EXPECT_NEAR(knots[i].first, expected[i].first, 1e-12) << name.toStdString() << " knot " << i;
      EXPECT_NEAR(knots[i].second, expected[i].second, 1e-9) << name.toStdString() << " knot " << i;
    }
    // Exact on purpose, unlike the comparisons above: the last knot must sit at 1.0 without
    // rounding error.
    EXPECT_EQ(knots.back().first, 1.0) << name.toStdString();
  }
}

// Written out here so the test does not depend on the code it checks. The branches nearly meet at
// 0.018, with 0.081 on the linear side and about 0.0812 on the other, and a negative u stays on
// the linear one, away from pow.
double bt709(double u) { return u < 0.018 ? 4.5 * u : 1.099 * std::pow(u, 0.45) - 0.099; }

TEST(GammaPresets, RuleSelection) {
  // "ITU-R709 3P" and "0P" fall to the BT.709 rule and differ by the offset.
  for (const double x : {-0.05, 0.0, 0.01, 0.2, 1.0, 5.0}) {
    // The 3P variant adds 1/150 to the input before the curve. At x = 0 it gives 4.5 / 150 = 0.03,
    // where 0P gives 0.
    EXPECT_NEAR(presetOutput("ITU-R709 3P", x), bt709(x + 1.0 / 150), 1e-15) << x;
    EXPECT_NEAR(presetOutput("ITU-R709 0P", x), bt709(x), 1e-15) << x;
  }
  EXPECT_NE(presetKnots("ITU-R709 3P"), presetKnots("ITU-R709 0P"));
  // "Q-LOG A" takes the log rule (prefix with the blank) and no offset.
  EXPECT_EQ(presetKnots("Q-LOG A"), presetKnots("Q-LOG 3P"));
  // Evaluates to about 0.6535.
  EXPECT_NEAR(presetOutput("Q-LOG A", 1.0), 0.432699 * std::log10(1.037584) + 0.646596, 1e-15);
  // Below zero another branch applies and gives about -0.47; the log formula has no value there,
  // as -0.1 + 0.037584 is negative.
  EXPECT_NEAR(presetOutput("Q-LOG A", -0.1), -0.5 + 0.0300012228518893, 1e-15);
  // "Q-LOG2" and "Q-LOG3" never match it.
  EXPECT_NE(presetOutput("Q-LOG2", 1.0), presetOutput("Q-LOG A", 1.0));
  EXPECT_NE(presetOutput("Q-LOG3", 1.0), presetOutput("Q-LOG A", 1.0));
  // The same log formula, but with the input first scaled by 155 / 219, about 0.708.
  EXPECT_NEAR(presetOutput("Q-LOG2", 1.0), 0.432699 * std::log10(155.0 / 219 + 0.037584) + 0.646596, 1e-15);
}

// Checks each row at two inputs, one at its full range and one inside the linear toe, both with
// and without the 3P offset.
TEST(GammaPresets, ExtendedRangeRowsReachTheirWhiteAtD) {
  struct Row {
    const char* name;
    double toe, dRange, white;
  };
  const Row rows[] = {{"QD3250G36", 0.027707, 3.25, 1.0}, {"QD4600G30", 0.019904, 4.6, 1.0},
                      {"QD3259G40", 0.0325, 3.25, 1.09},  {"QD4609G33", 0.0234, 4.6, 1.09},
                      {"QD8000G36", 0.028, 8.0, 1.0},     {"QD8000G30", 0.024469, 8.0, 1.0},
                      {"QD8009G40", 0.034419, 8.0, 1.09}, {"QD8009G33", 0.024, 8.0, 1.09}};
  for (const Row& row : rows) {
    for (const bool threeP : {true, false}) {
      const QString name = QString::fromLatin1(row.name) + (threeP ? " 3P" : " 0P");
      const double offset = threeP ? 1.0 / 150 : 0.0;
      // The preset adds the offset back, so it is subtracted first: for "QD4609G33 3P" the input
      // 4.6 - 1/150 lands on 4.6 and yields 1.09.
      EXPECT_NEAR(presetOutput(name, row.dRange - offset), row.white, 1e-12) << name.toStdString();
      // Half the toe lies safely within the linear part. For a toe of 0.028 the shifted input is
      // 0.014 and the output 4.5 * 0.014 = 0.063.
      const double belowToe = row.toe * 0.5 - offset;
      EXPECT_NEAR(presetOutput(name, belowToe), 4.5 * (belowToe + offset), 1e-15) << name.toStdString();
    }
  }
  // An unknown QD name takes the first row.
  EXPECT_EQ(presetOutput("QDXYZ 3P", 0.9), presetOutput("QD3250G36 3P", 0.9));
}

// The first argument only names the gamma and the second selects the preset, so a suffix such as
// "(2)" has no effect on the knots.
TEST(GammaPresets, NewLibraryGamma) {
  const std::shared_ptr<GammaData> gamma = newPresetGamma("ITU-R709 3P(2)", "ITU-R709 3P");
  EXPECT_EQ(gamma->name(), "ITU-R709 3P(2)");
  EXPECT_EQ(gamma->comment(), "Comment");
  EXPECT_EQ(gamma->params().DataMode, 1);
  EXPECT_EQ(gamma->params().knots, presetKnots("ITU-R709 3P"));
  EXPECT_EQ(gamma->conf().mode, 0);
  EXPECT_EQ(gamma->conf().eotf, 0);
  EXPECT_FALSE(gamma->isHdr());
  EXPECT_EQ(gamma->userGamma().getKnots().size(), 23u);
}

TEST(GammaModelTypes, RegisteredUnderTheirNames) {
  registerGammaModelTypes();
  const QMetaType t = QMetaType::fromName("T");
  ASSERT_TRUE(t.isValid());
  // "T" is a further name for double, not a type of its own, so what is registered for it applies
  // to plain doubles too.
  EXPECT_EQ(t, QMetaType::fromType<double>());
  EXPECT_TRUE(t.hasRegisteredDataStreamOperators());
  EXPECT_TRUE(t.hasRegisteredDebugStreamOperator());
  EXPECT_TRUE(t.isEqualityComparable());
  EXPECT_TRUE(t.isOrdered());
  const QVariant a = QVariant::fromValue<wex::T>(1.25);
  const QVariant b = QVariant::fromValue<wex::T>(2.5);
  EXPECT_EQ(QVariant::compare(a, b), QPartialOrdering::Less);
  EXPECT_TRUE(a == QVariant::fromValue<wex::T>(1.25));

  QByteArray bytes;
  {
    // The inner scope closes the writing stream before the bytes are read. 1.25 is exact in
    // binary, so the value read back can be compared with ==.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    EXPECT_TRUE(t.save(out, a.constData()));
  }
  double back = 0;
  QDataStream in(bytes);
  EXPECT_TRUE(t.load(in, &back));
  EXPECT_EQ(back, 1.25);

  for (const char* name : {"WexCurveType", "wex::CurveSmoothing", "QList<GroupData*>"}) {
    EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
  }
}

// Places run from 0 to 4. An index outside is refused by setGamma with false and answered by gamma
// with null.
TEST(GroupData, FivePlacesThatDoNotOwnTheirGammas) {
  GroupData group;
  EXPECT_TRUE(group.name().isEmpty());
  EXPECT_TRUE(group.comment().isEmpty());
  for (int i = 0; i < GroupData::kPlaces; ++i) EXPECT_EQ(group.gamma(i), nullptr);
  auto classic = std::make_shared<GammaData>("G");
  auto wex = WexGammaData::newWexGamma("W");
  EXPECT_TRUE(group.setGamma(0, classic.get()));
  EXPECT_TRUE(group.setGamma(4, wex.get()));
  EXPECT_FALSE(group.setGamma(5, wex.get()));
  EXPECT_FALSE(group.setGamma(-1, wex.get()));
  EXPECT_EQ(group.gamma(0), classic.get());
  EXPECT_EQ(group.gamma(4), wex.get());
  EXPECT_EQ(group.gamma(7), nullptr);
  // The grading panel tells the kinds apart and reads the HDR marker.
  EXPECT_NE(qobject_cast<GammaData*>(group.gamma(0)), nullptr);
  EXPECT_EQ(qobject_cast<GammaData*>(group.gamma(4)), nullptr);
  wex.reset();
  // The place reads null once its gamma is destroyed, so the group neither keeps it alive nor is
  // left with a dangling pointer.
  EXPECT_EQ(group.gamma(4), nullptr);

  QList<GroupData*> list{&group};
  // The variant copies the list of pointers, not the groups, so group must outlive it.
  const QVariant held = QVariant::fromValue(list);
  EXPECT_EQ(held.value<QList<GroupData*>>().front()->gamma(0), classic.get());
}

}  // namespace
