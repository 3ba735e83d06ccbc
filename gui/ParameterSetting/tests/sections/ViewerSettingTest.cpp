// The viewer settings section: the OOTF choices per EOTF, the debug key,
// post LUT lists and prefixes per workspace, look mode, ACES names and the
// change signals.
#include "SectionTests.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/viewersettingwidget.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

using sectiontest::comboItems;

namespace {

// The names are chosen to tell the lists apart once they are merged into one combo. "shared" is in
// both the Q-Gamut3 and the Q-Gamut3.Cine list, so that a choice can survive a move between those
// two workspaces.
lutListRecord viewerLists() {
  lutListRecord lists;
  lists.lists[lutListRecord::LookCommon] = QStringList{"common"};
  lists.lists[lutListRecord::LookQGamut] = QStringList{"g1look"};
  lists.lists[lutListRecord::LookQGamut3] = QStringList{"g3look", "shared"};
  lists.lists[lutListRecord::LookQGamut3Cine] = QStringList{"cinelook", "shared"};
  // The lengths 3, 4 and 1 lie on both sides of the limit at which a look transform is shown as an
  // emulation.
  lists.lists[lutListRecord::AcesLmt] = QStringList{"abc", "abcd", "x"};
  lists.lists[lutListRecord::AcesOdt] = QStringList{"Rec709 100nits", "P3D65 48nits"};
  lists.lists[lutListRecord::OutputViewing] = QStringList{"viewing"};
  lists.lists[lutListRecord::User3D] = QStringList{"mine"};
  // This list is addressed by its bare index. Its entry is expected for workspace code 4 alone,
  // next to the user's own LUTs.
  lists.lists[9] = QStringList{"g3extra"};
  return lists;
}

// The tests pass workspace codes straight to slotWorkspaceChaned, with no LUT section involved.
// Codes 4, 5 and 6 are the values LutSettingTest sees for Q-Gamut3, Q-Gamut3.Cine and Rec2020.
class ViewerSettingTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void ootfFollowsEotf_data();
  void ootfFollowsEotf();
  void sg12FollowsTheDebugKey();
  void postLutListAndPrefixByWorkspace_data();
  void postLutListAndPrefixByWorkspace();
  void postLutKeptAcrossWorkspacesWhenOffered();
  void acesWorkspaceEnables();
  void lookModeWritesOnlyTheSwitch();
  void shortLookTransformsAreEmulations();
  void resetShowsDefaultsWithOneSignal();
};

void ViewerSettingTest::ootfFollowsEotf_data() {
  QTest::addColumn<QString>("eotf");
  QTest::addColumn<QStringList>("ootf");
  QTest::newRow("Q-Log3") << "Q-Log3" << QStringList{"Bypass", "Q-Log3(Live)", "PQ"};
  QTest::newRow("PQ") << "PQ" << QStringList{"Bypass", "Q-Log3(Live)", "PQ"};
  QTest::newRow("HLG Variable") << "HLG Variable" << QStringList{"Bypass", "Q-Log3(Live)", "HLG"};
  QTest::newRow("HLG SG12") << "HLG SG12" << QStringList{"Bypass", "Q-Log3(Live)", "HLG"};
  // The live curve leaves a single OOTF, while the other rows offer three whose last entry depends
  // on the EOTF.
  QTest::newRow("Q-Log3(Live)") << "Q-Log3(Live)" << QStringList{"Q-Log3(Live)"};
}

void ViewerSettingTest::ootfFollowsEotf() {
  QFETCH(QString, eotf);
  QFETCH(QStringList, ootf);
  // Written before the widget is built, because the "HLG SG12" row needs an EOTF item that is
  // absent without this key.
  sectiontest::writeDebugKey(home().documents(), "HLG-SG12", true);
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  QSignalSpy changes(&w, &ViewerSettingWidget::sigNotifyDataChange);
  w.m_comboHdrEotf->setCurrentIndex(w.m_comboHdrEotf->findText(eotf));
  QCOMPARE(comboItems(w.m_comboHdrOotf), ootf);
  // "Q-Log3" is already current in a new widget, so selecting it changes nothing and 0 signals are
  // expected. The other rows refill the OOTF list as well, yet must report one change in total.
  QCOMPARE(changes.size(), eotf == QStringLiteral("Q-Log3") ? 0 : 1);
}

// The first widget is built without the key and is destroyed before the key is written. The second
// one then finds five EOTF items instead of four.
void ViewerSettingTest::sg12FollowsTheDebugKey() {
  {
    ViewerSettingWidget w;
    w.setCinemaMode(true);
    QCOMPARE(comboItems(w.m_comboHdrEotf), (QStringList{"Q-Log3", "PQ", "HLG Variable", "Q-Log3(Live)"}));
    ViewerParam p;
    p.hdrEotf = QStringLiteral("PQ");
    w.setParam(p);
    QCOMPARE(w.m_comboHdrEotf->currentText(), QStringLiteral("PQ"));
    // This EOTF is not offered without the key, so the section falls back to "Q-Log3". That list
    // has no "HLG" OOTF, so the OOTF falls back to "Bypass". Loading "PQ" first proves that the
    // fallback really moves the combo.
    p.hdrEotf = QStringLiteral("HLG SG12");
    p.hdrOotf = QStringLiteral("HLG");
    w.setParam(p);
    QCOMPARE(w.m_comboHdrEotf->currentText(), QStringLiteral("Q-Log3"));
    QCOMPARE(w.m_comboHdrOotf->currentText(), QStringLiteral("Bypass"));
  }
  sectiontest::writeDebugKey(home().documents(), "HLG-SG12", true);
  ViewerSettingWidget w;
  QCOMPARE(w.m_comboHdrEotf->count(), 5);
  // Going back from "Q-Log3(Live)" to "PQ" keeps the OOTF it showed.
  w.m_comboHdrEotf->setCurrentIndex(w.m_comboHdrEotf->findText(QStringLiteral("Q-Log3(Live)")));
  w.m_comboHdrEotf->setCurrentIndex(w.m_comboHdrEotf->findText(QStringLiteral("PQ")));
  // The "PQ" list has "Q-Log3(Live)" as its second entry, so the text is found again after the
  // refill and the combo does not drop to "Bypass".
  QCOMPARE(w.m_comboHdrOotf->currentText(), QStringLiteral("Q-Log3(Live)"));
}

// A pick from the workspace's own gamut list is stored with that gamut's prefix, so "shared"
// becomes "QGamut3/shared" under code 4 and "QGamut3Cine/shared" under code 5. Picks from the
// common, viewing and user lists are stored bare.
void ViewerSettingTest::postLutListAndPrefixByWorkspace_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<QString>("pick");
  QTest::addColumn<QString>("stored");
  QTest::newRow("q-gamut") << 3 << QStringList{"NoLUT", "g1look", "", "common", "viewing", "", "mine"} << "g1look"
                           << "QGamut1/g1look";
  QTest::newRow("q-gamut3") << 4
                            << QStringList{"NoLUT", "Embedded3DLUT", "", "g3look", "shared", "common", "viewing", "",
                                           "g3extra", "mine"}
                            << "shared" << "QGamut3/shared";
  QTest::newRow("q-gamut3 cine") << 5
                                 << QStringList{"NoLUT", "Embedded3DLUT", "", "cinelook", "shared", "common",
                                                "viewing", "", "mine"}
                                 << "shared" << "QGamut3Cine/shared";
  QTest::newRow("common in q-gamut3") << 4
                                      << QStringList{"NoLUT", "Embedded3DLUT", "", "g3look", "shared", "common",
                                                     "viewing", "", "g3extra", "mine"}
                                      << "common" << "common";
  // Without a gamut list of its own, the workspace shows "common" directly after "NoLUT" and puts
  // the separator behind it. Code 6 gives the same layout.
  QTest::newRow("custom") << 0 << QStringList{"NoLUT", "common", "", "viewing", "", "mine"} << "viewing" << "viewing";
  QTest::newRow("hdr") << 6 << QStringList{"NoLUT", "common", "", "viewing", "", "mine"} << "mine" << "mine";
}

void ViewerSettingTest::postLutListAndPrefixByWorkspace() {
  QFETCH(int, code);
  QFETCH(QStringList, items);
  QFETCH(QString, pick);
  QFETCH(QString, stored);
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  w.setLutLists(viewerLists());
  w.slotWorkspaceChaned(code);
  QCOMPARE(comboItems(w.m_comboColorSpace), items);
  w.m_comboColorSpace->setCurrentIndex(w.m_comboColorSpace->findText(pick));
  ViewerParam p;
  w.getParam(p);
  QCOMPARE(p.monitorLut, stored);
  // Loading finds the item again by its bare name.
  w.m_comboColorSpace->setCurrentIndex(0);
  // The combo was put back to "NoLUT" just before, so the text found below can only come from this
  // load, which has to match a stored value such as "QGamut3/shared" to the item "shared".
  w.setParam(p);
  QCOMPARE(w.m_comboColorSpace->currentText(), pick);
}

void ViewerSettingTest::postLutKeptAcrossWorkspacesWhenOffered() {
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  w.setLutLists(viewerLists());
  w.slotWorkspaceChaned(4);
  w.m_comboColorSpace->setCurrentIndex(w.m_comboColorSpace->findText(QStringLiteral("shared")));
  // Created after the user's choice, so that the choice itself is not among the counted signals.
  QSignalSpy changes(&w, &ViewerSettingWidget::sigNotifyDataChange);
  w.slotWorkspaceChaned(5);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("shared"));
  // The Q-Gamut list has no "shared", which forces the fallback to "NoLUT".
  w.slotWorkspaceChaned(3);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("NoLUT"));
  // A rebuild is no user choice: the remembered text survives the fallback.
  w.slotWorkspaceChaned(4);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("shared"));
  // The stored value changes its prefix with the workspace: the two
  // selections of "shared" are announced, the fallback is not.
  QCOMPARE(changes.size(), 2);
}

// Each workspace code opens one group of rows: 1 and 2 the ACES combos, 6 the post LUT together
// with the HDR combos, 4 and 0 the post LUT alone. The ACES version combo stays disabled for all
// of them.
void ViewerSettingTest::acesWorkspaceEnables() {
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  w.setLutLists(viewerLists());
  struct Row {
    int code;
    bool post, hdr, aces;
  };
  for (const Row& row : {Row{1, false, false, true}, Row{2, false, false, true}, Row{6, true, true, false},
                         Row{4, true, false, false}, Row{0, true, false, false}}) {
    w.slotWorkspaceChaned(row.code);
    QCOMPARE(w.m_comboColorSpace->isEnabled(), row.post);
    QCOMPARE(w.m_comboHdrEotf->isEnabled(), row.hdr);
    QCOMPARE(w.m_comboHdrOotf->isEnabled(), row.hdr);
    QCOMPARE(w.m_comboAcesLmt->isEnabled(), row.aces);
    QCOMPARE(w.m_comboAcesOut->isEnabled(), row.aces);
    QVERIFY(!w.m_comboAcesVer->isEnabled());
  }
  // Switching the section off disables every row.
  w.slotWorkspaceChaned(1);
  QSignalSpy changes(&w, &ViewerSettingWidget::sigNotifyDataChange);
  // A click goes through the same path as the user's and must give one signal. Under code 1 the
  // look transform combo was enabled, so finding it disabled afterwards is the effect of the
  // switch.
  w.m_checkViewer->click();
  QCOMPARE(changes.size(), 1);
  QVERIFY(!w.m_comboAcesLmt->isEnabled());
  QVERIFY(!w.m_comboColorSpace->isEnabled());
}

// Outside cinema mode getParam may write the check flag and nothing else. The marker "keep" in the
// other fields would be overwritten if it stored the combos too.
void ViewerSettingTest::lookModeWritesOnlyTheSwitch() {
  ViewerSettingWidget w;
  w.setCinemaMode(false);
  ViewerParam p;
  p.monitorLut = QStringLiteral("keep");
  p.hdrEotf = QStringLiteral("keep");
  p.acesOdt = QStringLiteral("keep");
  w.m_checkViewer->setChecked(false);
  w.getParam(p);
  QCOMPARE(p.check, false);
  QCOMPARE(p.monitorLut, QStringLiteral("keep"));
  QCOMPARE(p.hdrEotf, QStringLiteral("keep"));
  QCOMPARE(p.acesOdt, QStringLiteral("keep"));
}

void ViewerSettingTest::shortLookTransformsAreEmulations() {
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  w.setLutLists(viewerLists());
  // Names of up to three letters get the suffix, so "abc" and "x" have it and "abcd" does not. The
  // lists are already filled here, before any workspace code has arrived.
  QCOMPARE(comboItems(w.m_comboAcesLmt), (QStringList{"None", "abc emulation", "abcd", "x emulation"}));
  QCOMPARE(comboItems(w.m_comboAcesOut), (QStringList{"Rec709 100nits", "P3D65 48nits"}));
  w.slotWorkspaceChaned(1);
  w.m_comboAcesLmt->setCurrentIndex(1);
  ViewerParam p;
  w.getParam(p);
  // The suffix is part of the stored value and not just of the display. The post LUT, closed in an
  // ACES workspace, is stored as "NoLUT".
  QCOMPARE(p.acesLmt, QStringLiteral("abc emulation"));
  QCOMPARE(p.acesOdt, QStringLiteral("Rec709 100nits"));
  QCOMPARE(p.monitorLut, QStringLiteral("NoLUT"));
}

void ViewerSettingTest::resetShowsDefaultsWithOneSignal() {
  sectiontest::writeDebugKey(home().documents(), "HLG-SG12", true);
  ViewerSettingWidget w;
  w.setCinemaMode(true);
  w.setLutLists(viewerLists());
  w.slotWorkspaceChaned(4);
  ViewerParam clip;
  clip.check = false;
  // Each field holds something other than the first item of its combo, so a reset that skipped one
  // would show up in the comparisons below.
  clip.monitorLut = QStringLiteral("QGamut3/g3look");
  clip.acesLmt = QStringLiteral("abcd");
  clip.acesOdt = QStringLiteral("P3D65 48nits");
  clip.hdrEotf = QStringLiteral("HLG SG12");
  clip.hdrOotf = QStringLiteral("HLG");
  QSignalSpy changes(&w, &ViewerSettingWidget::sigNotifyDataChange);
  // With false as the second argument the settings are kept but not shown: there is no signal and
  // the combo still reads "NoLUT". They become the state that slotResetUI brings up.
  w.loadParam(&clip, false);
  QCOMPARE(changes.size(), 0);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("NoLUT"));
  w.slotResetUI();
  // The reset moves the switch and five combos, yet listeners must hear of it once.
  QCOMPARE(changes.size(), 1);
  ViewerParam shown;
  w.getParam(shown);
  QCOMPARE(shown.check, false);
  QCOMPARE(shown.monitorLut, QStringLiteral("QGamut3/g3look"));
  QCOMPARE(shown.acesLmt, QStringLiteral("abcd"));
  QCOMPARE(shown.acesOdt, QStringLiteral("P3D65 48nits"));
  QCOMPARE(shown.hdrEotf, QStringLiteral("HLG SG12"));
  QCOMPARE(shown.hdrOotf, QStringLiteral("HLG"));
  // Code 4 alone would enable the post LUT combo, but the loaded check flag is off and takes
  // precedence.
  QVERIFY(!w.m_comboColorSpace->isEnabled());
  // The stored indexes followed the reset: going back to item 0 is a change.
  w.m_comboHdrEotf->setCurrentIndex(0);
  QCOMPARE(changes.size(), 2);
  // A stored name the lists lack falls back to item 0.
  clip.acesOdt = QStringLiteral("gone");
  clip.monitorLut = QStringLiteral("gone");
  // With true the settings are shown at once, again with a single signal, although two of the
  // names cannot be found.
  w.loadParam(&clip, true);
  QCOMPARE(changes.size(), 3);
  QCOMPARE(w.m_comboAcesOut->currentIndex(), 0);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("NoLUT"));
}

}  // namespace

// Hands the test to the program as a plain QObject owned by the caller, since the class itself is
// hidden in the unnamed namespace.
std::unique_ptr<QObject> makeViewerSettingTest() { return std::make_unique<ViewerSettingTest>(); }

#include "ViewerSettingTest.moc"
