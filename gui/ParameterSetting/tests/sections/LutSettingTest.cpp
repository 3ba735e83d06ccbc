// The LUT settings section: input classes and their lists, the ACES items,
// remembered choices across workspaces, profile prefixes, the engine's
// display curves and the change signals.
#include "SectionTests.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/lutsettingwidget.h"

#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

using sectiontest::comboItems;

namespace {

// Puts `text` in the exposure section's colour-space combo (added when the
// combo does not offer it) without the section reacting.
void setInputColour(ExposureWidget& exposure, const QString& text) {
  // The blocker holds back the combo's signals until the function returns, covering both the added
  // item and the index change. The LUT section therefore learns of the new colour only when a test
  // calls updateForInputColorSpace itself.
  const QSignalBlocker block(exposure.m_comboColorSpace);
  int i = exposure.m_comboColorSpace->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) {
    exposure.m_comboColorSpace->addItem(text);
    i = exposure.m_comboColorSpace->count() - 1;
  }
  exposure.m_comboColorSpace->setCurrentIndex(i);
}

// Unlike setInputColour this leaves signals on, so the section reacts as it would to a user's
// choice. Choosing the item that is already current emits no index change, so a test that needs a
// reaction has to pick a different text.
void selectItem(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // QVERIFY2 returns from this helper alone. On a missing text the failure is recorded and the
  // combo keeps its index, while the calling test runs on to its next line.
  QVERIFY2(i >= 0, qPrintable(text));
  combo->setCurrentIndex(i);
}

// Qt Test runs the private slots one by one and calls a slot's _data partner first, so each row
// becomes one run of the test. Every test builds its own widgets, either through Rig or directly.
class LutSettingTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void defaultListsFollowTheDebugKey_data();
  void defaultListsFollowTheDebugKey();
  void inputClassTable_data();
  void inputClassTable();
  void acesProxyInput();
  void customRestoresRememberedChoices();
  void gamutProfileIsPrefixedAndForgotten();
  void profileAsksForThrough();
  void failedOrMissingEngineGivesIdentity();
  void userGammaSeparator();
  void gammaEditorLocksCustom();
  void longToneCurveNameReachesTheEngine();
  void loadEmitsOnceAndOnlyOnChange();

 private:
  // Member order matters here. The panel registers itself before the sections are built, and
  // because members are destroyed in reverse, the LUT section goes first, then the exposure
  // section it points to, and the panel last.
  struct Rig {
    sectiontest::RecordingPanel panel;
    ExposureWidget exposure;
    LUTSettingWidget lut;
    Rig() { lut.setExposureWidget(&exposure); }
    // Plays an input change from start to end: the camera model is set first so that the panel
    // already answers with it, then the colour is placed silently, then the section is told to
    // update. Leaving out the model resets it to empty.
    void input(const QString& colour, const QString& model = QString()) {
      panel.cameraModel = model;
      setInputColour(exposure, colour);
      // The section is updated from a snapshot of its own present settings, so what a test chose
      // earlier is carried into the new input class. Whatever the update writes to the copy is
      // dropped.
      LutParam p = lut.getParam();
      lut.updateForInputColorSpace(&p, false, false);
    }
  };
};

// With the key on, the tone list grows from 10 to 13 names by "709(800)", "DozoDor" and "LogC".
// They sit inside the list rather than at its end, so the whole list is compared and not just its
// size.
void LutSettingTest::defaultListsFollowTheDebugKey_data() {
  QTest::addColumn<bool>("extra");
  QTest::addColumn<QStringList>("tones");
  QTest::addColumn<int>("spaces");
  QTest::addColumn<int>("colours");
  QTest::newRow("off") << false
                       << QStringList{"QD8009G40", "QD8009G33", "Q-Log2", "Q-Log3", "PQ", "HLG", "REC709",
                                      "Gamma2.2", "Gamma2.4", "Gamma2.6"}
                       << 7 << 7;
  QTest::newRow("on") << true
                      << QStringList{"709(800)", "QD8009G40", "QD8009G33", "Q-Log2", "Q-Log3", "PQ", "HLG",
                                     "DozoDor", "LogC", "REC709", "Gamma2.2", "Gamma2.4", "Gamma2.6"}
                      << 10 << 16;
}

void LutSettingTest::defaultListsFollowTheDebugKey() {
  QFETCH(bool, extra);
  QFETCH(QStringList, tones);
  QFETCH(int, spaces);
  QFETCH(int, colours);
  // The key has to be in the ini file before the widget is built, since the checks below read the
  // lists just as the constructor left them.
  sectiontest::writeDebugKey(home().documents(), "DAvovo1", extra);
  LUTSettingWidget lut;
  QCOMPARE(comboItems(lut.m_comboLUT), tones);
  QCOMPARE(lut.m_comboWorkSpace->count(), spaces);
  QCOMPARE(lut.m_comboColorSpace->count(), colours);
  // One comparison covers both rows: "ACEScc.QG1" must be found with the key on and must be absent
  // with it off.
  QCOMPARE(lut.m_comboWorkSpace->findText(QStringLiteral("ACEScc.QG1")) >= 0, extra);
  // Before the name lists exist the first workspace counts as unknown.
  QVERIFY(!lut.m_comboColorSpace->isEnabled());
  QVERIFY(!lut.m_comboLUT->isEnabled());
  QCOMPARE(lut.getParam().profile, QStringLiteral("NoLUT"));
  QCOMPARE(lut.height(), 387);
}

// Each row gives an input colour and camera model, the class number they must lead to, and the
// workspaces and colours that class must offer with the debug key on or off.
void LutSettingTest::inputClassTable_data() {
  QTest::addColumn<bool>("extra");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("model");
  QTest::addColumn<int>("cls");
  QTest::addColumn<QStringList>("spaces");
  QTest::addColumn<QStringList>("colours");
  const QStringList three{"Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc", "ACEScct", "Custom"};
  const QStringList all{"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc",
                        "ACEScct", "Custom"};
  QStringList allExtra = all;
  // Index 6 is where "Custom" stands in the seven-item list, so the extra workspace lands between
  // "ACEScct" and "Custom", and "Custom" stays last.
  allExtra.insert(6, QStringLiteral("ACEScc.QG1"));
  const QStringList wide{"REC709", "Q-Gamut", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "P3DCI", "P3D60"};
  const QStringList wideExtra{"REC709",      "REC709.QG1", "Q-Gamut",   "Q-Gamut3", "Q-Gamut3.Cine", "REC2020",
                              "REC2020.NG",  "REC2020.QG1", "P3DCI",    "P3DCI.QG1", "P3D60",        "P3D60.QG1",
                              "P3D65",       "P3D65.QG1",  "K20",       "K20.QG1"};
  // This is the wide list without "Q-Gamut". With the debug key on it gains just "P3D65" and "K20"
  // at the end, and none of the ".QG1" variants that the wide list gets.
  const QStringList narrow{"REC709", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "P3DCI", "P3D60"};
  QStringList narrowExtra = narrow;
  narrowExtra << "P3D65" << "K20";
  QTest::newRow("raw other camera") << false << "RAW/V-QRL" << "K90" << 0 << all << wide;
  QTest::newRow("raw other camera, extra") << true << "RAW/V-QRL" << "K90" << 0 << allExtra << wideExtra;
  // The input text is the same as in the two rows above and only the camera model differs, which
  // moves the class from 0 to 1. That drops "Q-Gamut/Q-Log2" from the workspaces and "Q-Gamut"
  // from the colours.
  QTest::newRow("raw GVX7100") << false << "RAW/V-QRL" << "GVX7100" << 1 << three << narrow;
  // The debug key widens the colours of this class but not its workspaces, which stay the same
  // six. "ACEScc.QG1" shows up only in the class 0 row with the key on.
  QTest::newRow("raw QG3RAW, extra") << true << "RAW/V-QRL" << "QG3RAW" << 1 << three << narrowExtra;
  QTest::newRow("q-log2") << false << "Q-Gamut/Q-Log2" << "" << 2
                          << QStringList{"Q-Gamut/Q-Log2", "ACEScc", "ACEScct", "Custom"}
                          << QStringList{"REC709", "Q-Gamut", "P3DCI", "P3D60"};
  // The extra colours of class 2 are no plain extension of the short list: "REC2020.NG" and
  // "REC2020.QG1" appear although "REC2020" itself is not offered, and no Q-Gamut3 entry is added.
  QTest::newRow("q-log2, extra") << true << "Q-Gamut/Q-Log2" << "" << 2
                                 << QStringList{"Q-Gamut/Q-Log2", "ACEScc", "ACEScct", "Custom"}
                                 << QStringList{"REC709",    "REC709.QG1", "Q-Gamut", "REC2020.NG", "REC2020.QG1",
                                                "P3DCI",     "P3DCI.QG1",  "P3D60",   "P3D60.QG1",  "P3D65",
                                                "P3D65.QG1", "K20",        "K20.QG1"};
  QTest::newRow("q-log3 cine") << false << "Q-Gamut3.Cine/Q-Log3" << "" << 3 << three << narrow;
  QTest::newRow("hdr pq") << false << "Rec2020/PQ" << "" << 5 << three
                          << QStringList{"REC709", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "P3DCI", "P3D60"};
  QTest::newRow("aces proxy ap0") << false << "ACESproxyAP0" << "" << 8 << all << wide;
  QTest::newRow("video") << false << "Rec709" << "" << 6 << all << wide;
}

// Checks one row in two stages. The workspaces are read right after the input change, but the
// colours only after switching to "Custom", because other workspaces can alter what the colour
// combo holds.
void LutSettingTest::inputClassTable() {
  QFETCH(bool, extra);
  QFETCH(QString, input);
  QFETCH(QString, model);
  QFETCH(int, cls);
  QFETCH(QStringList, spaces);
  QFETCH(QStringList, colours);
  sectiontest::writeDebugKey(home().documents(), "DAvovo1", extra);
  Rig rig;
  // Start from another class so that every row rebuilds the lists.
  rig.input(QStringLiteral("ACESproxy"));
  // The spy starts after the first input, so it counts just the signals from the row's own input
  // and from the switch to "Custom".
  QSignalSpy workspace(&rig.lut, &LUTSettingWidget::sigWorkspaceChanged);
  rig.input(input, model);
  QCOMPARE(rig.lut.inputClass(), cls);
  QCOMPARE(comboItems(rig.lut.m_comboWorkSpace), spaces);
  // Custom shows the colours as the class offers them.
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Custom"));
  QCOMPARE(comboItems(rig.lut.m_comboColorSpace), colours);
  QVERIFY(!workspace.isEmpty());
  // Class 6 always reports no grading workspace.
  if (cls == 6)
    for (const QList<QVariant>& args : workspace) QCOMPARE(args.at(0).toInt(), 0);
}

// An "ACESproxy" input leaves a single workspace and a single colour, and puts the matching tone
// curve last in its list. Three combos change, yet one workspace signal and one data signal are
// expected.
void LutSettingTest::acesProxyInput() {
  Rig rig;
  QSignalSpy workspace(&rig.lut, &LUTSettingWidget::sigWorkspaceChanged);
  QSignalSpy changes(&rig.lut, &LUTSettingWidget::sigNotifyDataChange);
  rig.input(QStringLiteral("ACESproxy"));
  QCOMPARE(comboItems(rig.lut.m_comboWorkSpace), QStringList{"ACEScc"});
  QCOMPARE(comboItems(rig.lut.m_comboColorSpace), QStringList{"ACES Primaries 1"});
  QCOMPARE(rig.lut.m_comboLUT->currentText(), QStringLiteral("ACESproxy"));
  QCOMPARE(rig.lut.m_comboLUT->itemText(rig.lut.m_comboLUT->count() - 1), QStringLiteral("ACESproxy"));
  QCOMPARE(workspace.size(), 1);
  // The signal's argument is the code for the workspace, here 2 for "ACEScc". ViewerSettingTest
  // feeds codes of this kind to the viewer section.
  QCOMPARE(workspace.at(0).at(0).toInt(), 2);
  QCOMPARE(changes.size(), 1);
  const LutParam p = rig.lut.getParam();
  QCOMPARE(p.workSpace, QStringLiteral("ACEScc"));
  QCOMPARE(p.lutColor, QStringLiteral("ACES Primaries 1"));
  QCOMPARE(p.toneCurve, QStringLiteral("ACESproxy"));
  // The same input again changes nothing and says nothing.
  rig.lut.updateForInputColorSpace(nullptr, false, false);
  // The count is still 1 from the first input, which also shows that a null parameter is accepted
  // and that repeating an input is silent.
  QCOMPARE(changes.size(), 1);
}

// Choices made under "Custom" are remembered, survive a detour through both ACES workspaces, and
// come back when "Custom" is chosen again.
void LutSettingTest::customRestoresRememberedChoices() {
  Rig rig;
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Custom"));
  selectItem(rig.lut.m_comboColorSpace, QStringLiteral("P3DCI"));
  selectItem(rig.lut.m_comboLUT, QStringLiteral("HLG"));
  QCOMPARE(rig.lut.rememberedColour(), QStringLiteral("P3DCI"));
  QCOMPARE(rig.lut.rememberedToneCurve(), QStringLiteral("HLG"));

  // The counts are taken while no ACES item is in the lists, so they are the sizes that both
  // combos must return to later.
  const int tones = rig.lut.m_comboLUT->count();
  const int colours = rig.lut.m_comboColorSpace->count();
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("ACEScc"));
  QCOMPARE(rig.lut.m_comboLUT->currentText(), QStringLiteral("ACESproxy"));
  QCOMPARE(rig.lut.m_comboColorSpace->currentText(), QStringLiteral("ACES Primaries 1"));
  QCOMPARE(rig.lut.primariesCode(), 2);
  // ACEScct replaces the ACES items rather than adding a second pair.
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("ACEScct"));
  // If the lists held 10 tones before, "ACEScc" makes 11 and "ACEScct" must leave 11. A count of
  // 12 would mean that "ACESproxy" was left behind.
  QCOMPARE(rig.lut.m_comboLUT->count(), tones + 1);
  QCOMPARE(rig.lut.m_comboLUT->currentText(), QStringLiteral("ACEScct"));

  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Custom"));
  // Equal counts and the two failed searches together show that the ACES items were taken out
  // again, not merely deselected.
  QCOMPARE(rig.lut.m_comboLUT->count(), tones);
  QCOMPARE(rig.lut.m_comboColorSpace->count(), colours);
  QCOMPARE(rig.lut.m_comboLUT->findText(QStringLiteral("ACESproxy")), -1);
  QCOMPARE(rig.lut.m_comboColorSpace->findText(QStringLiteral("ACES Primaries 1")), -1);
  QCOMPARE(rig.lut.m_comboColorSpace->currentText(), QStringLiteral("P3DCI"));
  QCOMPARE(rig.lut.m_comboLUT->currentText(), QStringLiteral("HLG"));
  QVERIFY(rig.lut.m_comboColorSpace->isEnabled());
  QVERIFY(rig.lut.m_comboLUT->isEnabled());
  // "Custom" opens the colour and tone combos and closes the profile combo. The named workspaces
  // used in the next test work the other way round for the colour combo.
  QVERIFY(!rig.lut.m_comboProfile->isEnabled());
}

// Separates the stored profile from the remembered one: getParam adds a prefix for the gamut list
// a profile comes from, while the remembered name stays bare so that it can be looked up in
// another workspace's list.
void LutSettingTest::gamutProfileIsPrefixedAndForgotten() {
  Rig rig;
  lutListRecord lists;
  lists.lists[lutListRecord::LookCommon] = QStringList{"common1"};
  lists.lists[lutListRecord::LookQGamut3] = QStringList{"Look3"};
  lists.lists[lutListRecord::User3D] = QStringList{"user3d"};
  rig.lut.setLutLists(lists);
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  QSignalSpy workspace(&rig.lut, &LUTSettingWidget::sigWorkspaceChanged);
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Q-Gamut3/Q-Log3"));
  QCOMPARE(workspace.last().at(0).toInt(), 4);
  // "NoLUT", "Embedded3DLUT", separator, list 2, list 0, separator, list 7.
  const QStringList profiles = comboItems(rig.lut.m_comboProfile);
  // Separators read back as empty texts, so they count as items and the comparison fixes the
  // position of both.
  QCOMPARE(profiles, (QStringList{"NoLUT", "Embedded3DLUT", "", "Look3", "common1", "", "user3d"}));
  selectItem(rig.lut.m_comboProfile, QStringLiteral("Look3"));
  QCOMPARE(rig.lut.getParam().profile, QStringLiteral("QGamut3/Look3"));
  QCOMPARE(rig.lut.rememberedProfile(), QStringLiteral("Look3"));
  // A list-0 profile carries no prefix.
  selectItem(rig.lut.m_comboProfile, QStringLiteral("common1"));
  QCOMPARE(rig.lut.getParam().profile, QStringLiteral("common1"));
  // "Look3" is chosen again so that the next workspace change starts from a remembered name that
  // the new list does not offer.
  selectItem(rig.lut.m_comboProfile, QStringLiteral("Look3"));

  // Q-Gamut3.Cine lacks "Look3": the remembered profile becomes "NoLUT".
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Q-Gamut3.Cine/Q-Log3"));
  QCOMPARE(workspace.last().at(0).toInt(), 5);
  QCOMPARE(rig.lut.rememberedProfile(), QStringLiteral("NoLUT"));
  QCOMPARE(rig.lut.getParam().profile, QStringLiteral("NoLUT"));
  QCOMPARE(rig.lut.m_comboColorSpace->currentText(), QStringLiteral("Q-Gamut3.Cine"));
  QCOMPARE(rig.lut.m_comboLUT->currentText(), QStringLiteral("Q-Log3"));
  // Outside "Custom" the workspace dictates colour and tone curve, so the two texts above were set
  // by the section and the user cannot alter the colour.
  QVERIFY(!rig.lut.m_comboColorSpace->isEnabled());

  // A common profile survives a workspace change.
  selectItem(rig.lut.m_comboProfile, QStringLiteral("common1"));
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Rec2020/Q-Log3"));
  QCOMPARE(rig.lut.m_comboProfile->currentText(), QStringLiteral("common1"));
  QCOMPARE(workspace.last().at(0).toInt(), 6);
}

// For the embedded profile two paths ask the engine for different curves: choosing the profile
// asks for "_THROUGH_", while a curve edit still asks for the workspace's tone curve.
void LutSettingTest::profileAsksForThrough() {
  Rig rig;
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Q-Gamut3/Q-Log3"));
  // This refers to the engine's own record, so clearing it before each step makes the last entry
  // belong to that step alone.
  auto& names = rig.panel.engine.names;
  names.clear();
  selectItem(rig.lut.m_comboProfile, QStringLiteral("Embedded3DLUT"));
  QVERIFY(!names.empty());
  QCOMPARE(names.back(), std::wstring(L"_THROUGH_"));
  // The edit-curve reaction passes the tone curve for profile index 1.
  names.clear();
  // The profile is still "Embedded3DLUT", at index 1 right after "NoLUT", so the different name
  // below comes from the edit path and not from a changed profile.
  rig.lut.m_wiCurves->emitCurves(true);
  QVERIFY(!names.empty());
  QCOMPARE(names.back(), std::wstring(L"Q-Log3"));
  // Back to "NoLUT": the tone curve itself.
  names.clear();
  selectItem(rig.lut.m_comboProfile, QStringLiteral("NoLUT"));
  QCOMPARE(names.back(), std::wstring(L"Q-Log3"));
}

// Three ways of getting no curve must each end in identity tables: an engine that reports failure,
// a panel without an engine, and no panel at all. A successful answer comes between the first two,
// so that leftover identity tables cannot pass for a new result.
void LutSettingTest::failedOrMissingEngineGivesIdentity() {
  Rig rig;
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Custom"));
  selectItem(rig.lut.m_comboLUT, QStringLiteral("PQ"));
  // The scripted engine writes 255 - (i % 256). Entry 10 of channel 2 is i = 522, and 522 % 256 =
  // 10, which gives 245. Since 255 is odd, no entry of that table equals its own index.
  QCOMPARE(rig.lut.getParam().curves.base[2][10], 245);  // the engine's answer

  // Identity means that entry i holds i in all four channels, for the base and the result tables
  // alike. One differing value is enough to return false.
  const auto isIdentity = [](const LutParam& p) {
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 256; ++i)
        if (p.curves.base[c][i] != i || p.curves.result[c][i] != i) return false;
    return true;
  };
  // From here GetLutCurve records the name and returns FAIL without touching the tables, so the
  // identity must come from the section itself.
  rig.panel.engine.failCurves = true;
  selectItem(rig.lut.m_comboLUT, QStringLiteral("HLG"));
  QVERIFY(isIdentity(rig.lut.getParam()));

  rig.panel.engine.failCurves = false;
  selectItem(rig.lut.m_comboLUT, QStringLiteral("PQ"));
  QVERIFY(!isIdentity(rig.lut.getParam()));
  // The panel stays registered but rawDevelopment() now returns null. Going from "PQ" to "HLG" is
  // a real change, which makes the section ask again.
  rig.panel.withEngine = false;
  selectItem(rig.lut.m_comboLUT, QStringLiteral("HLG"));
  QVERIFY(isIdentity(rig.lut.getParam()));
  // No panel at all (start order) is no engine either.
  LUTSettingWidget alone;
  setGradingPanel(nullptr);
  selectItem(alone.m_comboLUT, QStringLiteral("PQ"));
  QVERIFY(isIdentity(alone.getParam()));
  // Registers the panel again so that it is in place while the widgets of this test are destroyed.
  // The panel's own destructor clears the registration at the end.
  setGradingPanel(&rig.panel);
}

// User gammas follow the built-in tones behind one separator, which arrives with the first gamma
// and leaves with the last.
void LutSettingTest::userGammaSeparator() {
  LUTSettingWidget lut;
  const int base = lut.m_comboLUT->count();
  lut.addUserGamma(QStringLiteral("g1"));
  lut.addUserGamma(QStringLiteral("g2"));
  // With 10 built-in tones the separator is at index 10, "g1" at 11 and "g2" at 12, so the count
  // is 13, three more than the base.
  QCOMPARE(lut.m_comboLUT->count(), base + 3);
  QVERIFY(lut.m_comboLUT->itemText(base).isEmpty());  // the separator
  lut.renameUserGamma(QStringLiteral("G1"), QStringLiteral("x"));  // case differs: nothing
  QCOMPARE(lut.m_comboLUT->itemText(base + 1), QStringLiteral("g1"));
  lut.renameUserGamma(QStringLiteral("g1"), QStringLiteral("h1"));
  QCOMPARE(lut.m_comboLUT->itemText(base + 1), QStringLiteral("h1"));
  lut.removeUserGamma(QStringLiteral("absent"));
  QCOMPARE(lut.userGammaCount(), 2);
  lut.removeUserGamma(QStringLiteral("h1"));
  QCOMPARE(lut.m_comboLUT->count(), base + 2);
  // Removing the last user gamma takes two items away, the name and its separator, so the count
  // drops from base + 2 straight to base.
  lut.removeUserGamma(QStringLiteral("g2"));
  QCOMPARE(lut.m_comboLUT->count(), base);
  QCOMPARE(lut.userGammaCount(), 0);
  // updateUserGamma adds and selects an unknown name, with its separator.
  lut.updateUserGamma(QStringLiteral("g3"));
  QCOMPARE(lut.m_comboLUT->currentText(), QStringLiteral("g3"));
  QCOMPARE(lut.m_comboLUT->count(), base + 2);
}

// Showing the gamma editor forces "Custom" and locks both the workspace and the tone combo. Hiding
// it must release them again.
void LutSettingTest::gammaEditorLocksCustom() {
  Rig rig;
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  rig.lut.setGammaEditorShown(true);
  QCOMPARE(rig.lut.m_comboWorkSpace->currentText(), QStringLiteral("Custom"));
  QVERIFY(!rig.lut.m_comboWorkSpace->isEnabled());
  QVERIFY(!rig.lut.m_comboLUT->isEnabled());
  // A workspace change while shown keeps the tone curve locked.
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("ACEScc"));
  // Choosing "Custom" normally enables the tone combo, so this return trip would unlock it if the
  // section forgot that the editor is open. The disabled workspace combo still accepts an index
  // set from code.
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Custom"));
  QVERIFY(!rig.lut.m_comboLUT->isEnabled());
  rig.lut.setGammaEditorShown(false);
  QVERIFY(rig.lut.m_comboWorkSpace->isEnabled());
  QVERIFY(rig.lut.m_comboLUT->isEnabled());
}

// The name is far longer than a usual fixed buffer and ends in a non-ASCII letter, so both a cut
// and a lossy conversion on the way to the engine would show.
void LutSettingTest::longToneCurveNameReachesTheEngine() {
  sectiontest::RecordingPanel panel;
  LUTSettingWidget lut;
  const QString name = QString(5000, QLatin1Char('g')) + QStringLiteral("ß");
  lut.addUserGamma(name);
  // Cleared after the name is added, so the entry checked below comes from updateUserGamma.
  panel.engine.names.clear();
  lut.updateUserGamma(name);
  QVERIFY(!panel.engine.names.empty());
  // 5000 letters plus one "ß" make 5001 wide characters, since "ß" takes a single unit whether
  // wchar_t has 16 or 32 bits.
  QCOMPARE(panel.engine.names.back().size(), std::size_t{5001});
  QCOMPARE(QString::fromStdWString(panel.engine.names.back()), name);
}

// Loading settings emits one signal when they differ from what is shown and none when they are
// equal or null.
void LutSettingTest::loadEmitsOnceAndOnlyOnChange() {
  Rig rig;
  rig.input(QStringLiteral("RAW/V-QRL"), QStringLiteral("K90"));
  selectItem(rig.lut.m_comboWorkSpace, QStringLiteral("Q-Gamut3/Q-Log3"));
  QSignalSpy changes(&rig.lut, &LUTSettingWidget::sigNotifyDataChange);
  const LutParam same = rig.lut.getParam();
  rig.lut.setParam(&same);
  QCOMPARE(changes.size(), 0);
  rig.lut.setParam(nullptr);
  QCOMPARE(changes.size(), 0);

  LutParam other = same;
  other.workSpace = QStringLiteral("Custom");
  other.lutColor = QStringLiteral("P3DCI");
  other.toneCurve = QStringLiteral("PQ");
  other.editChannel = 2;
  other.knots[1] = QList<QPointF>{QPointF(0, 0), QPointF(128, 100), QPointF(255, 255)};
  // Workspace, colour, tone curve, edit channel and one knot list are set together, yet a single
  // signal is allowed.
  rig.lut.setParam(&other);
  QCOMPARE(changes.size(), 1);
  const LutParam back = rig.lut.getParam();
  QCOMPARE(back.workSpace, QStringLiteral("Custom"));
  QCOMPARE(back.lutColor, QStringLiteral("P3DCI"));
  QCOMPARE(back.toneCurve, QStringLiteral("PQ"));
  QCOMPARE(back.editChannel, 2);
  QCOMPARE(back.knots[1].size(), 3);
  // An unknown workspace text falls back to Q-Gamut3.Cine on a list rebuild.
  LutParam unknown = back;
  // Names are matched with case, so "custom" is not "Custom" and counts as unknown.
  unknown.workSpace = QStringLiteral("custom");
  // The colour is set directly instead of through Rig::input, which would pass the section's
  // current settings and not the record with the unknown workspace.
  setInputColour(rig.exposure, QStringLiteral("Q-Gamut3/Q-Log3"));
  rig.lut.updateForInputColorSpace(&unknown, true, false);
  QCOMPARE(rig.lut.getParam().workSpace, QStringLiteral("Q-Gamut3.Cine/Q-Log3"));
  QCOMPARE(changes.size(), 2);
}

}  // namespace

// The class lives in an unnamed namespace, so this function is how the rest of the program gets at
// it. The caller owns the test and sees it as a plain QObject.
std::unique_ptr<QObject> makeLutSettingTest() { return std::make_unique<LutSettingTest>(); }

#include "LutSettingTest.moc"
