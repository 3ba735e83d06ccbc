// The Original tab's files: ASC CDL files read by the real engine through
// the scripted open-file hook, and the "Original" template saved and loaded
// through its template class.
#include "OriginalTests.h"

#include "GuiMedia.h"
#include "GuiShots.h"
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/filedialoghook.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <vector>

using namespace originaltest;

namespace {

// The values go in as plain text and are not checked, so a caller can build a malformed file too:
// a slope of "0.5 0.5" gives a well-formed document with one number missing.
QString ascCdl(const QString& slope, const QString& offset, const QString& power, const QString& saturation) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">\n"
             " <ColorDecision>\n"
             "  <ColorCorrection id=\"take2\">\n"
             "   <SOPNode><Slope>%1</Slope><Offset>%2</Offset><Power>%3</Power></SOPNode>\n"
             "   <SatNode><Saturation>%4</Saturation></SatNode>\n"
             "  </ColorCorrection>\n"
             " </ColorDecision>\n"
             "</ColorDecisionList>\n")
      .arg(slope, offset, power, saturation);
}

// Values kept in single precision (template files, CDL records) compared
// with the doubles they stand for.
bool near(double a, double b) { return qAbs(a - b) < 1e-6; }

// The ten CDL values the tab shows: slope, offset, power (red, green,
// blue) and saturation.
std::vector<double> shownCdl(const Ui_CParameterSetting& ui) {
  // The order is the one the expected lists use: indexes 0 to 2 slope, 3 to 5 offset, 6 to 8
  // power, 9 saturation.
  std::vector<double> v;
  for (SmallWidget* w : {ui.m_wiSlopeRedSlider, ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider,
                         ui.m_wiOffsetRedSlider, ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider,
                         ui.m_wiPowerRedSlider, ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider,
                         ui.m_wiASCSaturationSlider})
    v.push_back(w->value());
  return v;
}

// Drives the tab through its real widgets. Each test gets its own temporary folder and an empty
// request list; load() answers the file dialog and returns the message boxes that came up.
class OriginalFileTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    QDir().mkpath(home().documents());
    m_folder = std::make_unique<QTemporaryDir>();
    m_requests.clear();
  }
  void tearDown() override {
    // The hook captures this and stays installed after load() returns, so it must be removed
    // before the test object goes.
    paramdialogs::setOpenFileHook({});
    m_folder.reset();
  }

  // The path is returned even if the file could not be opened; a load of it then meets a missing
  // file.
  QString writeFixture(const QString& name, const QString& text) {
    const QString path = m_folder->path() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    return path;
  }

  // Presses Load with the dialog answering path; returns the boxes shown.
  std::vector<guitest::BoxHook::Run> load(CParameterSetting& panel, const QString& path) {
    guitest::BoxHook hook;
    // The request is recorded before the answer is given, so a cancelled dialog counts too. An
    // empty path stands for cancelling. The path is captured by value because the hook outlives
    // this call.
    paramdialogs::setOpenFileHook([this, path](const paramdialogs::OpenFileRequest& request) {
      m_requests.push_back(request);
      return path;
    });
    panel.form().m_btnLoadASC->click();
    return hook.runs();
  }

 private slots:
  void loadsCdlFilesThroughTheEngine_data();
  void loadsCdlFilesThroughTheEngine();
  void badOrMissingCdlFilesChangeNothing();
  void templateRoundTrip();
  void templateWithAcesAndOutOfRangeIndexes();

 private:
  std::unique_ptr<QTemporaryDir> m_folder;
  // Requests add up over all load() calls of one test, so the last entry belongs to the latest
  // dialog.
  std::vector<paramdialogs::OpenFileRequest> m_requests;
};

// Qt Test runs the test of the same name once for each row added here.
void OriginalFileTest::loadsCdlFilesThroughTheEngine_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  // The ten values, then the slope and offset globals (the channels' mean
  // in slider steps, truncated toward zero).
  QTest::addColumn<QList<double>>("expected");
  // The offset global shows the truncation: (-0.1 + 0 + 0.05) / 3 is -0.01667, which becomes
  // -0.016 and not -0.017. In the next row the offset mean is about -0.0003, less than one step,
  // so it becomes 0.
  QTest::newRow(".cdl") << "take2.cdl" << ascCdl("1.1 1.2 1.3", "-0.1 0 0.05", "0.9 1 1.2", "0.8")
                        << QList<double>{1.1, 1.2, 1.3, -0.1, 0, 0.05, 0.9, 1, 1.2, 0.8, 1.2, -0.016};
  // Values to thousandths, half away from zero.
  QTest::newRow("rounded") << "fine.cdl" << ascCdl("1.2346 1 1", "-0.0006 0.0004 0", "1 1 1", "1.2346")
                           << QList<double>{1.235, 1, 1, -0.001, 0, 0, 1, 1, 1, 1.235, 1.078, 0};
  // Here the correction sits directly under a collection, with no ColorDecision level around it.
  // The globals are 3.5 / 3 = 1.1667, cut to 1.166, and -0.1 / 3 = -0.0333, cut to -0.033.
  QTest::newRow(".ccc") << "set.ccc"
                        << QStringLiteral(
                               "<?xml version=\"1.0\"?>\n<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
                               " <ColorCorrection id=\"c\"><SOPNode><Slope>1.5 1 1</Slope><Offset>-0.1 0 0"
                               "</Offset><Power>0.8 1 1.25</Power></SOPNode><SatNode><Saturation>0.5"
                               "</Saturation></SatNode></ColorCorrection>\n</ColorCorrectionCollection>\n")
                        << QList<double>{1.5, 1, 1, -0.1, 0, 0, 0.8, 1, 1.25, 0.5, 1.166, -0.033};
}

void OriginalFileTest::loadsCdlFilesThroughTheEngine() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(QList<double>, expected);
  // Declared before the panel, so the engine is destroyed after it.
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  corvel::IRawDevelopment* raw = nullptr;
  QCOMPARE(engine.host()->GetRawDevelopment(&raw), 0);
  OriginalPanel panel;
  Holder spy;
  panel.slotCurrentClipChanged(nullptr, &spy.holder);
  panel.setRawDevelopment(raw);
  // Drops whatever the setup signalled, so the count checked below comes from the load alone.
  spy.clear();

  const QString path = writeFixture(name, text);
  const auto runs = load(panel, path);
  QVERIFY(runs.empty());
  QCOMPARE(m_requests.size(), std::size_t{1});
  QCOMPARE(m_requests[0].caption, QStringLiteral("Select File"));
  // With no file chosen yet, the dialog starts in the Documents folder.
  QCOMPARE(m_requests[0].folder, home().documents());
  QCOMPARE(m_requests[0].filter, QStringLiteral("ASC-CDL (*.cdl *.ccc)"));
  QCOMPARE(m_requests[0].selectedFilter, QStringLiteral("*.cdl *.ccc"));

  const Ui_CParameterSetting& ui = panel.form();
  const std::vector<double> shown = shownCdl(ui);
  // Only the ten channel values are compared here; expected[10] and expected[11] are the globals,
  // checked further down with a tighter tolerance.
  for (int i = 0; i < 10; ++i)
    QVERIFY2(qAbs(shown[static_cast<std::size_t>(i)] - expected[i]) < 1e-6,
             qPrintable(QStringLiteral("value %1: %2").arg(i).arg(shown[static_cast<std::size_t>(i)])));
  // The stored values follow the widgets; the globals show the mean.
  QVERIFY(qAbs(panel.m_slope.red - expected[0]) < 1e-6);
  QVERIFY(qAbs(panel.m_power.blue - expected[8]) < 1e-6);
  QVERIFY(qAbs(panel.m_dCDLSaturation - expected[9]) < 1e-6);
  QVERIFY2(qAbs(ui.m_wiSlopeGlobalSlider->value() - expected[10]) < 1e-9,
           qPrintable(QString::number(ui.m_wiSlopeGlobalSlider->value())));
  QVERIFY2(qAbs(ui.m_wiOffsetGlobalSlider->value() - expected[11]) < 1e-9,
           qPrintable(QString::number(ui.m_wiOffsetGlobalSlider->value())));
  QVERIFY(qAbs(panel.m_slope.global - expected[10]) < 1e-9);
  QVERIFY(spy.changed.count() >= 1);

  // The next dialog starts at the file chosen.
  load(panel, QString());
  QCOMPARE(m_requests.size(), std::size_t{2});
  // The start folder is the full path of the file, not its directory.
  QCOMPARE(m_requests[1].folder, path);
  panel.setRawDevelopment(nullptr);
}

void OriginalFileTest::badOrMissingCdlFilesChangeNothing() {
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  corvel::IRawDevelopment* raw = nullptr;
  QCOMPARE(engine.host()->GetRawDevelopment(&raw), 0);
  OriginalPanel panel;
  Holder spy;
  panel.slotCurrentClipChanged(nullptr, &spy.holder);
  panel.setRawDevelopment(raw);
  const Ui_CParameterSetting& ui = panel.form();
  // Slope red is moved to 1.5 first, so the comparisons below would notice a failed load that
  // resets the values as well as one that writes some of them.
  ui.m_wiSlopeRedSlider->setValue(1.5, false);
  spy.clear();
  const std::vector<double> before = shownCdl(ui);

  // Only the name is built; no file is written there.
  const QString missing = m_folder->path() + QStringLiteral("/gone.cdl");
  // Three ways to fail: XML that ends with its elements still open, a slope with two numbers
  // instead of three, and a file that does not exist. The missing one must stay last, because the
  // folder checks after the loop rely on it being the latest path chosen.
  const QString paths[] = {
      writeFixture(QStringLiteral("broken.cdl"), QStringLiteral("<ColorDecisionList><ColorDecision>")),
      writeFixture(QStringLiteral("short.cdl"), ascCdl("0.5 0.5", "0 0 0", "1 1 1", "1")),
      missing,
  };
  for (const QString& path : paths) {
    // One load gives exactly one error box, and neither the widgets, the stored slope nor the
    // change signal may move.
    const auto runs = load(panel, path);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs[0].kind, QStringLiteral("critical"));
    QCOMPARE(runs[0].title, QStringLiteral("Error"));
    QCOMPARE(runs[0].text, QStringLiteral("Load error.Please make sure your selected file is valid."));
    QCOMPARE(shownCdl(ui), before);
    QCOMPARE(panel.m_slope.red, 1.5);
    QCOMPARE(spy.changed.count(), 0);
  }
  // A remembered file that is gone: the dialog starts at Documents again.
  QCOMPARE(m_requests.back().folder, m_folder->path() + QStringLiteral("/short.cdl"));
  // The previous dialog started at short.cdl, so a path is remembered even when its load fails.
  // The latest one, gone.cdl, does not exist, hence the fall back to Documents.
  load(panel, QString());
  QCOMPARE(m_requests.back().folder, home().documents());

  // Cancelled: no box, no change.
  QVERIFY(load(panel, QString()).empty());
  QCOMPARE(shownCdl(ui), before);

  // Without a RAW development object the load fails the same way.
  panel.setRawDevelopment(nullptr);
  const auto runs = load(panel, paths[1]);
  QCOMPARE(runs.size(), std::size_t{1});
  QCOMPARE(runs[0].text, QStringLiteral("Load error.Please make sure your selected file is valid."));
}

void OriginalFileTest::templateRoundTrip() {
  const QString path = m_folder->path() + QStringLiteral("/look.xml");
  // Kept outside the block, since it has to outlive the first panel for the comparison with the
  // second.
  OrignalTemplateData saved;
  {
    OriginalPanel panel;
    const Ui_CParameterSetting& ui = panel.form();
    // One or more controls of each group get a new value, so a field lost between saving and
    // loading shows up as a difference.
    ui.m_sliderExposure->setValue(13);
    ui.m_wiKelvinSlider->setValue(3200, false);
    ui.m_wiTintSlider->setValue(0.25, false);
    ui.m_comboColorSpace->setCurrentIndex(1);
    ui.m_wiSaturationSlider->setValue(1.5, false);
    ui.m_wiContrastSlider->setValue(-0.2, false);
    ui.m_wiBrightnessSlider->setValue(2.5, false);
    ui.m_wiRGBGreenSlider->setValue(0.9, false);
    ui.m_wiLiftBlueSlider->setValue(-0.05, false);
    ui.m_wiGainRedSlider->setValue(1.2, false);
    ui.m_wiGainGreenSlider->setValue(1.4, false);
    ui.m_wiGainBlueSlider->setValue(0.8, false);
    ui.m_wiGammaRedSlider->setValue(1.1, false);
    ui.m_wiSlopeGreenSlider->setValue(1.05, false);
    ui.m_wiOffsetRedSlider->setValue(0.012, false);
    ui.m_wiPowerBlueSlider->setValue(0.95, false);
    ui.m_wiASCSaturationSlider->setValue(1.25, false);
    ui.m_comboViewMatrix->setCurrentIndex(1);
    ui.m_comboMlut->setCurrentIndex(4);
    // Each click turns a switch off. The RGB switch is left on, so the test also sees that the
    // switches are stored separately.
    ui.m_checkImage->click();
    ui.m_checkASC->click();
    ui.m_checkViewer->click();
    COrignalTemplate file(nullptr);
    // The template reads from and writes to the panel given here, so it has to be set before
    // saving or loading.
    file.setPanel(&panel);
    QVERIFY(file.saveTemplate(path));
    // Nothing changes the panel between saving and collecting, so this record describes the same
    // state as the file.
    panel.collectTemplateData(saved);
  }
  QCOMPARE(saved.exposure, 13);
  QCOMPARE(saved.kelvin, 3200);
  // The second index is the channel in red, green, blue order, so [1] is the green gain of 1.4 set
  // above.
  QCOMPARE(saved.triples[OrignalTemplateData::Gain][1], 1.4);
  QVERIFY(!saved.checkLookImage);
  QVERIFY(saved.checkLookRgb);

  // A new panel, so the values found after loading can only come from the file or from its
  // defaults.
  OriginalPanel panel;
  Holder spy;
  panel.slotCurrentClipChanged(nullptr, &spy.holder);
  spy.clear();
  COrignalTemplate file(nullptr);
  file.setPanel(&panel);
  QVERIFY(file.loadTemplate(path));
  // One notification: the look switch's, after the updating ends.
  QCOMPARE(spy.changed.count(), 1);

  OrignalTemplateData loaded;
  panel.collectTemplateData(loaded);
  // Exposure and kelvin are compared exactly; the fractional values go through near() because the
  // file holds them in single precision.
  QCOMPARE(loaded.exposure, saved.exposure);
  QCOMPARE(loaded.kelvin, saved.kelvin);
  QVERIFY(near(loaded.tint, saved.tint));
  QCOMPARE(loaded.workspaceColor, 1);
  QVERIFY(near(loaded.imageSaturation, 1.5));
  QVERIFY(near(loaded.imageContrast, -0.2));
  QVERIFY(near(loaded.imageBrightness, 2.5));
  // All the triples are compared, including channels the test never touched, so a value loaded
  // into the wrong place is noticed.
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t)
    for (int c = 0; c < 3; ++c) QVERIFY(near(loaded.triples[t][c], saved.triples[t][c]));
  QVERIFY(near(loaded.ascSaturation, 1.25));
  QCOMPARE(loaded.viewerGamut, 1);
  QCOMPARE(loaded.viewerPostLut, 4);
  QCOMPARE(loaded.checkLookImage, false);
  QCOMPARE(loaded.checkLookAsc, false);
  QCOMPARE(loaded.checkViewer, false);
  QCOMPARE(loaded.checkInput, true);

  // The tab's state follows the controls; each global is its channels' mean.
  const Ui_CParameterSetting& ui = panel.form();
  // Slider position 13 corresponds to ISO 1600 and is shown as "+1".
  QCOMPARE(panel.m_dISOValue, 1600.0);
  QCOMPARE(ui.m_editISOSlider->text(), QStringLiteral("+1"));
  QCOMPARE(panel.m_nKelvin, 3200);
  QVERIFY(near(panel.m_gain.green, 1.4));
  // The mean is (1.2 + 1.4 + 0.8) / 3 = 1.1333. The gain global comes out in hundredths, 1.13,
  // where the slope global has thousandths.
  QCOMPARE(panel.m_gain.global, 1.13);
  QCOMPARE(ui.m_wiGainGlobalSlider->value(), 1.13);
  QCOMPARE(panel.m_strMlut, ui.m_comboMlut->itemText(4));
  QVERIFY(!panel.m_bImageOn);
  QVERIFY(!panel.m_bASCOn);
  // A switch that is off disables its own group only: image, ASC and viewer controls are greyed
  // out while the RGB ones stay usable.
  QVERIFY(!ui.m_wiImageContrast->isEnabled());
  QVERIFY(!ui.m_btnLoadASC->isEnabled());
  QVERIFY(!ui.m_wiViewerMatrix->isEnabled());
  QVERIFY(ui.m_wiRGBRed->isEnabled());
  // Later changes compare with the loaded values.
  ui.m_wiTintSlider->setValue(0.25, false);
  QCOMPARE(spy.changed.count(), 1);
  ui.m_wiTintSlider->setValue(0.0, false);
  QCOMPARE(spy.changed.count(), 2);
}

void OriginalFileTest::templateWithAcesAndOutOfRangeIndexes() {
  OriginalPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  OrignalTemplateData data;
  // Starting from the panel's own values keeps the fields not set below valid and unchanged.
  panel.collectTemplateData(data);
  data.workspaceColor = 2;
  data.checkLook = true;
  panel.applyTemplateData(data);
  // With colour space index 2 the view matrix and LUT boxes are locked and the ACES output box
  // takes their place.
  QVERIFY(!ui.m_comboViewMatrix->isEnabled());
  QVERIFY(!ui.m_comboMlut->isEnabled());
  QVERIFY(ui.m_comboAcesOdt->isEnabled());
  QCOMPARE(panel.m_colorSpaceIndex, 2);
  // The updating state must have ended once the data is applied.
  QVERIFY(!panel.isUpdating());

  // Indexes no entry has leave the combo boxes as they are; the exposure
  // stays inside the slider's range.
  ui.m_comboMlut->setCurrentIndex(2);
  data.workspaceColor = 9;
  data.viewerPostLut = 40;
  // A negative index matters as much as one too large: passed straight to a QComboBox it would
  // clear the selection and give -1.
  data.viewerGamut = -3;
  data.exposure = 99;
  panel.applyTemplateData(data);
  QCOMPARE(ui.m_comboMlut->currentIndex(), 2);
  QCOMPARE(ui.m_comboViewMatrix->currentIndex(), 0);
  // Still 2 from the first applyTemplateData, since 9 was ignored.
  QCOMPARE(ui.m_comboColorSpace->currentIndex(), 2);
  // 99 is limited to the slider's end at 26. That is 13 steps above the "+1" position of the round
  // trip test, and 13 thirds of a stop lead to "+5 1/3".
  QCOMPARE(ui.m_sliderExposure->value(), 26);
  QCOMPARE(panel.m_dISOValue, 32000.0);
  QCOMPARE(ui.m_editISOSlider->text(), QStringLiteral("+5 1/3"));
}

}  // namespace

// The class lives in the unnamed namespace, so other sources can create it only through this
// function.
std::unique_ptr<QObject> makeOriginalFileTest() { return std::make_unique<OriginalFileTest>(); }

#include "OriginalFileTest.moc"
