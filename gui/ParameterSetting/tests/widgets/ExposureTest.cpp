/*
 * Drives ExposureWidget mostly through setValues and checks what its slider, text fields, combos
 * and signals show afterwards. Exposure is handled as an index into a table of 27 ISO values, one
 * index being a third of a stop, and the step text is the exposure's index minus the ISO's. The
 * chosen material decides which inverse OOTF entries are offered. The list of colours depends on a
 * settings file that must exist before the widget is built, and its RAW entry on the current clip,
 * reached through the CMasterFlow singleton and its main window.
 */
#include "WidgetTests.h"

#include "CommonUi/customcontrols.h"
#include "Engine/cclipdatanotifier.h"
#include "GuiShots.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "CommonUi/isotable.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringList>

// Qt Test runs the private slots as test cases. A slot ending in _data runs first and fills the
// table from which the slot of the same name fetches its rows.
class ExposureTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void stepTextsAndTheSharedTable();
  void exposureSteps_data();
  void exposureSteps();
  void isoBeyondTheTableFallsBackTo800();
  void exposureOffTheTableSnapsAndEmits();
  void inverseOotfFollowsTheMaterial_data();
  void inverseOotfFollowsTheMaterial();
  void defaultSettingsOfferNineColours();
  void rawEntryFollowsTheCurrentClip();
  void wheelOverTheSliderChangesNothing();
  void dataRangeAndEnableRules();

 protected:
  // The RAW test registers a main window that lives on its stack, and a failed check returns from
  // the test at once. Clearing the pointer here keeps the singleton from holding a dead window in
  // the next test.
  void tearDown() override {
    if (CMasterFlow* flow = CMasterFlow::instance()) flow->setMainWindow(nullptr);
  }

 private:
  void allowHdrColours();
};

// Writes the settings that raise the colour combo from nine colours to thirteen. Call it before
// building an ExposureWidget, whose list is already complete after construction. The QFile
// destructor closes the file on return, so the text is on disk by then.
void ExposureTest::allowHdrColours() {
  const QString folder = home().documents() + QStringLiteral("/Tavrin/Quillmar");
  QVERIFY(QDir().mkpath(folder));
  QFile ini(folder + QStringLiteral("/Quillmar.ini"));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[Debug]\nImportColorSpace=true\n");
}

// The texts run from 26 thirds below to 26 thirds above, which makes 53, with "0" in the middle at
// index 26. Index 24 is two thirds below it, and index 29 is three thirds above it, one full stop.
void ExposureTest::stepTextsAndTheSharedTable() {
  const QStringList& texts = exposureStepTexts();
  QCOMPARE(texts.size(), 53);
  QCOMPARE(texts.at(0), QStringLiteral("-8 2/3"));
  QCOMPARE(texts.at(24), QStringLiteral("-2/3"));
  QCOMPARE(texts.at(26), QStringLiteral("0"));
  QCOMPARE(texts.at(29), QStringLiteral("+1"));
  QCOMPARE(texts.at(30), QStringLiteral("+1 1/3"));
  QCOMPARE(texts.at(52), QStringLiteral("+8 2/3"));
  QCOMPARE(&exposureStepTexts(), &texts);  // built once
  QCOMPARE(kIsoTable.front(), 80);
  QCOMPARE(kIsoTable[10], 800);
  QCOMPARE(kIsoTable.back(), 32000);
  // The search rounds up: 850 lies between 800 at index 10 and 1000 at index 11, so it gives 11.
  // Nothing reaches 40000, so the result is 27, one past the last index, and a caller must check
  // for it before reading the table.
  QCOMPARE(isoIndexAtLeast(850), 11);
  QCOMPARE(isoIndexAtLeast(40000), 27);
}

// The slider column is the exposure's index and the text is its distance from the ISO's index. For
// 800/500 that is 8 - 10 = -2 thirds, and for 80/32000 it is 26 - 0 = 26 thirds, or 8 2/3 stops.
void ExposureTest::exposureSteps_data() {
  QTest::addColumn<int>("iso");
  QTest::addColumn<int>("exposure");
  QTest::addColumn<int>("slider");
  QTest::addColumn<QString>("text");
  QTest::newRow("800/800") << 800 << 800 << 10 << QStringLiteral("0");
  QTest::newRow("800/1600") << 800 << 1600 << 13 << QStringLiteral("+1");
  QTest::newRow("800/500") << 800 << 500 << 8 << QStringLiteral("-2/3");
  QTest::newRow("80/32000") << 80 << 32000 << 26 << QStringLiteral("+8 2/3");
  QTest::newRow("32000/80") << 32000 << 80 << 0 << QStringLiteral("-8 2/3");
  // 50000 is held at the last index, so the text counts 26 - 10 = 16 thirds, which is +5 1/3.
  QTest::newRow("exposure above the table") << 800 << 50000 << 26 << QStringLiteral("+5 1/3");
}

void ExposureTest::exposureSteps() {
  QFETCH(int, iso);
  QFETCH(int, exposure);
  QFETCH(int, slider);
  QFETCH(QString, text);
  ExposureWidget w;
  w.resize(400, 144);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w, guitest::kWaitMs));
  w.setValues(QString(), QString(), QStringLiteral("Rec709"), iso, iso, exposure, true, QStringLiteral("Bypass"),
              false);
  QCOMPARE(w.m_sliderExposure->value(), slider);
  // The loaded exposure also becomes the slider's default position.
  QCOMPARE(w.m_sliderExposure->defaultValue(), slider);
  QCOMPARE(w.m_editISOSlider->text(), text);
  // Both fields show the ISO because the call above passes it as the recorded exposure index too;
  // the exposure itself appears only as slider position and step text.
  QCOMPARE(w.m_editISOShow->text(), QString::number(iso));
  QCOMPARE(w.m_editExposure->text(), QString::number(iso));
  // Both markers stand over the ISO's slider position.
  QVERIFY(w.m_wiInputControl->isoMarker() > 0);
  // Equality alone would also hold if both markers were -1, the value for a text that is not in
  // the table, hence the check for a positive position before it.
  QCOMPARE(w.m_wiInputControl->eiMarker(), w.m_wiInputControl->isoMarker());
}

// One sensitivity beyond the table discards the whole set: the ISO of 40000 turns the valid 1600
// and 3200 into 800 as well. The second call shows the same for a recorded index of 40000 next to
// a valid ISO.
void ExposureTest::isoBeyondTheTableFallsBackTo800() {
  ExposureWidget w;
  w.setValues(QString(), QString(), QString(), 40000, 1600, 3200, true, QStringLiteral("Bypass"), false);
  QCOMPARE(w.isoSensitivity(), 800);
  QCOMPARE(w.recordedExposureIndex(), 800);
  QCOMPARE(w.storedExposure(), 800);
  QCOMPARE(w.m_sliderExposure->value(), 10);
  w.setValues(QString(), QString(), QString(), 1600, 40000, 3200, true, QStringLiteral("Bypass"), false);
  QCOMPARE(w.isoSensitivity(), 800);
}

void ExposureTest::exposureOffTheTableSnapsAndEmits() {
  ExposureWidget w;
  w.setValues(QString(), QString(), QString(), 800, 800, 800, true, QStringLiteral("Bypass"), false);
  // The spy is attached after the first setValues, so that the signals of the set-up are not
  // counted.
  QSignalSpy spy(&w, &ExposureWidget::sigDataChanged);
  w.setValues(QString(), QString(), QString(), 800, 800, 850, true, QStringLiteral("Bypass"), false);
  // 850 is not in the table and rounds up to index 11. The slider moves from 10 to 11, and that
  // move replaces the stored 850 by the table's 1000 and emits once.
  QCOMPARE(w.m_sliderExposure->value(), 11);
  QCOMPARE(w.storedExposure(), 1000);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(w.m_editISOSlider->text(), QStringLiteral("+1/3"));
  // With the slider already there the stored number stays as given.
  w.setValues(QString(), QString(), QString(), 800, 800, 850, true, QStringLiteral("Bypass"), false);
  QCOMPARE(w.storedExposure(), 850);
  // storedExposure() keeps the number handed in, while exposure() still gives the table value of
  // position 11. The two differ until the slider moves again.
  QCOMPARE(w.exposure(), 1000);
  QCOMPARE(spy.count(), 1);
  // With true as the last argument the signal comes even though no value has changed.
  w.setValues(QString(), QString(), QString(), 800, 800, 850, true, QStringLiteral("Bypass"), true);
  QCOMPARE(spy.count(), 2);
  // 2000 sits at index 14. The call takes over the selection text along with the exposure and
  // emits once for both.
  w.setExposureIndex(QStringLiteral("sel"), 2000);
  QCOMPARE(w.m_sliderExposure->value(), 14);
  QCOMPARE(w.materialSelection(), QStringLiteral("sel"));
  QCOMPARE(spy.count(), 3);
}

// The order of the entries matters, because the test expects the first one to be selected. Where
// "Bypass" is not on offer, as for Rec2020/PQ, the "Bypass" passed to setValues finds no entry and
// the widget ends on "Q-Log3(Live)".
void ExposureTest::inverseOotfFollowsTheMaterial_data() {
  QTest::addColumn<QString>("material");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("Rec2020/Q-Log3") << QStringLiteral("Rec2020/Q-Log3")
                                  << QStringList{QStringLiteral("Bypass"), QStringLiteral("Q-Log3(Live)")};
  QTest::newRow("Rec2020/Q-Log3(Live)") << QStringLiteral("Rec2020/Q-Log3(Live)") << QStringList{QStringLiteral("Bypass")};
  QTest::newRow("Rec2020/PQ") << QStringLiteral("Rec2020/PQ")
                              << QStringList{QStringLiteral("Q-Log3(Live)"), QStringLiteral("PQ")};
  QTest::newRow("Rec2020/HLG") << QStringLiteral("Rec2020/HLG")
                               << QStringList{QStringLiteral("Q-Log3(Live)"), QStringLiteral("HLG")};
  QTest::newRow("Rec709(toHDR)") << QStringLiteral("Rec709(toHDR)")
                                 << QStringList{QStringLiteral("Q-Log3(Live)"), QStringLiteral("Rec709")};
  QTest::newRow("Rec2020(toHDR)") << QStringLiteral("Rec2020(toHDR)")
                                  << QStringList{QStringLiteral("Q-Log3(Live)"), QStringLiteral("Rec2020")};
  QTest::newRow("Rec709") << QStringLiteral("Rec709") << QStringList{QStringLiteral("Bypass")};
}

void ExposureTest::inverseOotfFollowsTheMaterial() {
  QFETCH(QString, material);
  QFETCH(QStringList, entries);
  // This has to come before the constructor below, otherwise the combo holds only the default
  // colours and the HDR materials cannot be selected.
  allowHdrColours();
  ExposureWidget w;
  QCOMPARE(w.m_comboColorSpace->count(), 14);  // thirteen colours and the separator
  QSignalSpy colour(&w, &ExposureWidget::sigColorSpaceChanged);
  w.setValues(QString(), QString(), material, 800, 800, 800, true, QStringLiteral("Bypass"), false);
  QCOMPARE(w.m_comboColorSpace->currentText(), material);
  // Selecting the material from code is reported like a change, once and with the material's name.
  QCOMPARE(colour.count(), 1);
  QCOMPARE(colour.at(0).at(0).toString(), material);
  QStringList got;
  for (int i = 0; i < w.m_comboInvOOTF->count(); ++i) got << w.m_comboInvOOTF->itemText(i);
  QCOMPARE(got, entries);
  QCOMPARE(w.inverseOotf(), entries.first());
  w.setControlsEnabled(true, true);
  // The material decides this, not the number of entries: Rec2020/Q-Log3(Live) also has "Bypass"
  // alone, yet its combo stays enabled.
  QCOMPARE(w.m_comboInvOOTF->isEnabled(), material != QStringLiteral("Rec709"));
}

// Needs a home without the file that allowHdrColours() writes. The ten rows are nine colours and a
// separator at index 7, right behind ACES.
void ExposureTest::defaultSettingsOfferNineColours() {
  ExposureWidget w;
  QCOMPARE(w.m_comboColorSpace->count(), 10);
  const int aces = w.m_comboColorSpace->findText(QStringLiteral("ACES"));
  QCOMPARE(aces, 6);
  // QComboBox marks a separator row by this text under the accessible description role, so the
  // role tells it from a colour.
  QCOMPARE(w.m_comboColorSpace->itemData(aces + 1, Qt::AccessibleDescriptionRole).toString(),
           QStringLiteral("separator"));
  QCOMPARE(w.m_comboColorSpace->findText(QStringLiteral("Rec2020/PQ")), -1);
  // An unknown material leaves the combo without selection.
  w.setValues(QString(), QString(), QStringLiteral("rec709"), 800, 800, 800, true, QStringLiteral("Bypass"), false);
  // Case counts in the lookup: "rec709" does not find the entry "Rec709".
  QCOMPARE(w.m_comboColorSpace->currentIndex(), -1);
  // The inverse OOTF entries before the first change of material.
  ExposureWidget fresh;
  // A new widget starts with six entries; choosing a material cuts them down to the one or two
  // that belong to it.
  QCOMPARE(fresh.m_comboInvOOTF->count(), 6);
  QCOMPARE(fresh.inverseOotf(), QStringLiteral("Bypass"));
}

// Goes through four states in order: no main window, a window without a clip, a clip of another
// material, and a RAW clip. The counters add up over the whole test, so a step put in between
// shifts the later numbers.
void ExposureTest::rawEntryFollowsTheCurrentClip() {
  ExposureWidget w;
  int sections = 0;
  int bakes = 0;
  QList<QList<bool>> enables;
  // The first hook receives three flags. In the steps below the third is true once a clip is
  // current, and the first two swap when the material becomes RAW.
  w.setHooks({[&](bool a, bool b, bool c) {
                ++sections;
                enables << QList<bool>{a, b, c};
              },
              [&] { ++bakes; }});
  const QString raw = QStringLiteral("RAW/V-QRL");
  // Without a main window the combo keeps its entries and the owner hears nothing.
  w.setValues(QStringLiteral("Rec709"), QString(), QStringLiteral("Rec709"), 800, 800, 800, true,
              QStringLiteral("Bypass"), false);
  QCOMPARE(w.m_comboColorSpace->itemText(0), raw);
  QCOMPARE(sections, 0);

  CMasterFlow* flow = CMasterFlow::createInstance();
  CMainWindow window;
  flow->setMainWindow(&window);
  // No clip: "RAW/V-QRL" stays on top.
  w.m_comboColorSpace->removeItem(0);
  // The entry was removed by hand just before, so finding it on top again proves that refresh()
  // puts it back and does not merely leave it alone.
  w.refresh(false);
  QCOMPARE(w.m_comboColorSpace->itemText(0), raw);
  QCOMPARE(sections, 1);
  QCOMPARE(bakes, 1);
  QCOMPARE(enables.last(), (QList<bool>{false, true, false}));

  CClipDataNotifier clip;
  clip.setFileName(QStringLiteral("/cards/A001/clip.mxf"));
  window.parameterSetting()->slotCurrentClipChanged(&clip, nullptr);
  w.setValues(QStringLiteral("Rec709"), QString(), QStringLiteral("Rec709"), 800, 800, 800, true,
              QStringLiteral("Bypass"), false);
  QVERIFY(w.m_comboColorSpace->itemText(0) != raw);
  // Searching the whole list rules out that the entry was only moved away from the top.
  QCOMPARE(w.m_comboColorSpace->findText(raw), -1);
  QCOMPARE(w.m_comboColorSpace->currentText(), QStringLiteral("Rec709"));
  QCOMPARE(sections, 2);
  QCOMPARE(bakes, 2);
  QCOMPARE(enables.last(), (QList<bool>{false, true, true}));

  // A RAW clip gets the entry back, once.
  w.setValues(raw, QString(), raw, 800, 800, 800, true, QStringLiteral("Bypass"), false);
  QCOMPARE(w.m_comboColorSpace->itemText(0), raw);
  // Nine colours and the separator again, so the entry was not inserted twice.
  QCOMPARE(w.m_comboColorSpace->count(), 10);
  QCOMPARE(w.m_comboColorSpace->currentIndex(), 0);
  QCOMPARE(enables.last(), (QList<bool>{true, false, true}));
  QCOMPARE(sections, 3);
  // The clip and the window are locals, and the clip is destroyed first. Clearing the current clip
  // here keeps the parameter setting from pointing at it during that time.
  window.parameterSetting()->slotCurrentClipChanged(nullptr, nullptr);
}

// Position 10 is away from both ends of the slider's 0 to 26, so a wheel step in either direction
// would show if the slider took it.
void ExposureTest::wheelOverTheSliderChangesNothing() {
  ExposureWidget w;
  w.resize(400, 144);
  w.setValues(QString(), QString(), QString(), 800, 800, 800, true, QStringLiteral("Bypass"), false);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w, guitest::kWaitMs));
  QSignalSpy spy(&w, &ExposureWidget::sigDataChanged);
  for (int angle : {120, -120, 360}) widgettest::spontaneousWheel(w.m_sliderExposure, QPoint(20, 10), angle);
  QCOMPARE(w.m_sliderExposure->value(), 10);
  QCOMPARE(spy.count(), 0);
}

void ExposureTest::dataRangeAndEnableRules() {
  ExposureWidget w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w, guitest::kWaitMs));
  w.setValues(QString(), QString(), QStringLiteral("Rec709"), 800, 800, 800, false, QStringLiteral("Bypass"), false);
  QVERIFY(w.m_radioLegal->isChecked());
  QSignalSpy range(&w, &ExposureWidget::sigDataRangeChanged);
  // The click only reports the wish for full range. fullRange() keeps the old value until the
  // receiver hands the new one back.
  w.m_radioFull->click();
  QCOMPARE(range.count(), 1);
  QCOMPARE(range.at(0).at(0).toBool(), true);
  QVERIFY(!w.fullRange());  // the owner passes it back
  w.setControlsEnabled(true, true);
  QVERIFY(w.m_radioFull->isEnabled());
  w.setValues(QString(), QString(), QStringLiteral("Q-Gamut3/Q-Log3"), 800, 800, 800, true, QStringLiteral("Bypass"),
              false);
  // The slider is locked while the colour combo stays usable, so the two flags govern different
  // controls.
  w.setControlsEnabled(false, true);
  QVERIFY(!w.m_radioFull->isEnabled());
  QVERIFY(!w.m_sliderExposure->isEnabled());
  QVERIFY(w.m_comboColorSpace->isEnabled());
}

// The class is defined in this source only, so the factory returns it as a plain QObject. The moc
// output included below is needed because a Q_OBJECT class in a .cpp file has no header for moc to
// process.
std::unique_ptr<QObject> makeExposureTest() { return std::make_unique<ExposureTest>(); }

#include "ExposureTest.moc"
