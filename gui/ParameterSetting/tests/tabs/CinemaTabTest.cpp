// The cinema tab: one change signal per template load (none when nothing
// changed), the import of template files, All Reset, the Save As choices,
// the section flags and the form's heights on screenshots taken with the
// application style sheet.
#include "TabTests.h"

#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "ParameterSetting/viewersettingwidget.h"

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

namespace {

using Flags = std::array<bool, ParameterCinemaWidget::kExpandStates>;

bool sameViewer(const ViewerParam& a, const ViewerParam& b) {
  return a.check == b.check && a.monitorLut == b.monitorLut && a.acesLmt == b.acesLmt && a.acesOdt == b.acesOdt &&
         a.hdrEotf == b.hdrEotf && a.hdrOotf == b.hdrOotf;
}

// A template that changes a value in each of the three sections.
CinemaParam changedCinema(const ParameterCinemaWidget& tab) {
  // Starts from what the tab shows, so values not set here stay equal. The two switches are
  // flipped rather than set, which makes them differ whatever their state was; the numbers are
  // fixed so that tests can compare with 0.25, 1.5 and 120.
  CinemaParam p;
  tab.getParam(&p);
  p.cdl.check = !p.cdl.check;
  p.cdl.contrast = 0.25;
  p.cdl.slope[1] = 1.5;
  p.input.sharpness = 120;
  p.viewer.check = !p.viewer.check;
  return p;
}

// Apart from the two hidden-value tables, which call static functions, each test builds its own
// tab and brings it to the start-up state with tabtest::startCinemaTab. It then drives the tab
// through its calls or child widgets and reads the outcome back with getParam, a signal spy or a
// screenshot.
class CinemaTabTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    // The import test writes its template files here, and opening a file for writing does not
    // create a missing folder.
    QDir().mkpath(home().documents());
    m_panel = std::make_unique<saveastest::RecordingPanel>();
  }
  void tearDown() override {
    m_panel.reset();
    // The style sheet belongs to the whole application, so one set by the screenshot test would
    // otherwise carry over to later tests.
    qApp->setStyleSheet(QString());
  }

 private slots:
  void templateLoadEmitsOnceAndNoneWhenEqual();
  void importLoadsACinemaTemplateAndRejectsOthers();
  void allResetLeavesTheViewerSection();
  void setParamKeepsTheClipValuesAsRecorded();
  void saveAsHiddenKindTable_data();
  void saveAsHiddenKindTable();
  void saveAsHiddenInputTable();
  void saveAsOffersByTheShownValues_data();
  void saveAsOffersByTheShownValues();
  void materialColourReachesTheInputSection();
  void expandStatesRoundTrip_data();
  void expandStatesRoundTrip();
  void expandStatesCarryTheTemporaryTemplate();
  void blocksAndTitleBandsOnScreen();

 private:
  // materialColourReachesTheInputSection drops the panel early to see how the tab behaves without
  // one; the reset in tearDown then finds an empty pointer and does nothing.
  std::unique_ptr<saveastest::RecordingPanel> m_panel;
};

// One spy counts over the whole chain, so each expected size is a running total: 0 after the equal
// set, 1 after the changed one, still 1 after the repeat and the video set, 2 after the
// viewer-only set and 3 after the click.
void CinemaTabTest::templateLoadEmitsOnceAndNoneWhenEqual() {
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  QSignalSpy changes(&tab, &ParameterCinemaWidget::sigUserControlDataChange);

  CinemaTemplateData same;
  tab.getTemplateData(&same);
  tab.setTemplateData(&same);
  QCOMPARE(changes.size(), 0);

  CinemaTemplateData changed;
  changed.param = changedCinema(tab);
  tab.setTemplateData(&changed);
  QCOMPARE(changes.size(), 1);
  CinemaParam shown;
  tab.getParam(&shown);
  QCOMPARE(shown.cdl.check, changed.param.cdl.check);
  QCOMPARE(shown.cdl.contrast, 0.25);
  QCOMPARE(shown.cdl.slope[1], 1.5);
  QCOMPARE(shown.input.sharpness, 120);
  QCOMPARE(shown.viewer.check, changed.param.viewer.check);

  // The same set again changes nothing; a set of another kind is ignored.
  tab.setTemplateData(&changed);
  VideoTemplateData video;
  tab.setTemplateData(&video);
  QCOMPARE(changes.size(), 1);

  // A set that changes only one section still emits once.
  changed.param.viewer.check = !changed.param.viewer.check;
  tab.setTemplateData(&changed);
  QCOMPARE(changes.size(), 2);

  // Outside a batch every section change reaches the panel.
  tab.m_wiViewSetting->m_checkViewer->click();
  QCOMPARE(changes.size(), 3);
}

// Writes one file of each kind, then imports the right file, the same file again, two unsuitable
// files and a cancelled question. One tab, one spy and one box recorder run through the sequence,
// so later counts build on earlier ones.
void CinemaTabTest::importLoadsACinemaTemplateAndRejectsOthers() {
  const QString folder = home().documents();
  const QString cinemaFile = folder + QStringLiteral("/grade.XML");
  const QString videoFile = folder + QStringLiteral("/look.xml");
  {
    ParameterCinemaWidget source;
    tabtest::startCinemaTab(source);
    CinemaTemplateData data;
    data.param = changedCinema(source);
    source.setTemplateData(&data);
    CCinemaTemplate writer(nullptr);
    // The writer takes its values from this tab. The video template below gets no panel, because
    // only its kind matters here.
    writer.setPanel(&source);
    QVERIFY(writer.saveTemplate(cinemaFile));
    CVideoTemplate other(nullptr);
    QVERIFY(other.saveTemplate(videoFile));
  }

  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  QVERIFY(tab.m_btnImport->isHidden());
  QSignalSpy changes(&tab, &ParameterCinemaWidget::sigUserControlDataChange);
  guitest::BoxHook boxes;
  {
    tabtest::OpenFileScript script(cinemaFile);
    tab.slotBtnImport();
    QCOMPARE(script.asked, 1);
    QCOMPARE(script.last.caption, QStringLiteral("Select File"));
    QCOMPARE(script.last.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // Both spellings: the template tree writes ".XML".
    QCOMPARE(script.last.filter, QStringLiteral("XML files (*.xml *.XML)"));
  }
  QCOMPARE(changes.size(), 1);
  QCOMPARE(tab.lastFile(), cinemaFile);
  CinemaParam loaded;
  tab.getParam(&loaded);
  QCOMPARE(loaded.cdl.contrast, 0.25);
  QCOMPARE(loaded.input.sharpness, 120);

  // The same file again: nothing changes, nothing is announced. The dialog
  // starts at the last file.
  {
    tabtest::OpenFileScript script(cinemaFile);
    tab.slotBtnImport();
    QCOMPARE(script.last.folder, cinemaFile);
  }
  QCOMPARE(changes.size(), 1);

  // A video template and a file that is no template: the error box, the
  // values kept.
  const QString broken = folder + QStringLiteral("/broken.xml");
  QFile junk(broken);
  QVERIFY(junk.open(QIODevice::WriteOnly));
  junk.write("<not a template");
  // Closing writes the buffered text to disk before the import reads it. The unclosed tag keeps it
  // from parsing as XML.
  junk.close();
  for (const QString& wrong : {videoFile, broken}) {
    tabtest::OpenFileScript script(wrong);
    tab.slotBtnImport();
  }
  QCOMPARE(boxes.runs().size(), std::size_t{2});
  for (const auto& run : boxes.runs()) {
    QCOMPARE(run.kind, QStringLiteral("critical"));
    QCOMPARE(run.title, QStringLiteral("Error"));
    QCOMPARE(run.text, QStringLiteral("The selected XML is not suitable to this tab."));
  }
  QCOMPARE(changes.size(), 1);
  CinemaParam kept;
  tab.getParam(&kept);
  QCOMPARE(kept.cdl.contrast, 0.25);

  // A cancelled question does nothing.
  {
    // Braces are needed: with round brackets, script(QString()) would declare a function and no
    // hook would be set.
    tabtest::OpenFileScript script{QString()};
    tab.slotBtnImport();
  }
  QCOMPARE(boxes.runs().size(), std::size_t{2});
  // A rejected file still becomes the last file, and broken was the second of the two; the
  // cancelled question leaves it alone.
  QCOMPARE(tab.lastFile(), broken);
}

void CinemaTabTest::allResetLeavesTheViewerSection() {
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  CinemaTemplateData data;
  data.param = changedCinema(tab);
  // changedCinema only flips the CDL switch from its shown state. Setting both switches off here
  // gives the later checks for true a meaning whatever the tab started with.
  data.param.cdl.check = false;
  data.param.input.checkInput = false;
  tab.setTemplateData(&data);
  CinemaParam before;
  tab.getParam(&before);
  QCOMPARE(before.viewer.check, data.param.viewer.check);
  QCOMPARE(before.input.checkInput, false);

  QSignalSpy changes(&tab, &ParameterCinemaWidget::sigUserControlDataChange);
  tab.m_btnAllReset->click();
  QVERIFY(!changes.isEmpty());
  CinemaParam after;
  tab.getParam(&after);
  QVERIFY(sameViewer(after.viewer, before.viewer));
  QCOMPARE(after.cdl.check, true);
  QCOMPARE(after.cdl.contrast, 0.0);
  QCOMPARE(after.cdl.slope[1], 1.0);
  QCOMPARE(after.input.checkInput, true);
  QVERIFY(tab.m_wiInPutSeting->m_checkInput->isChecked());
  QCOMPARE(after.input.sharpness, 0);
}

// The recorded set differs from the shown one in contrast, viewer switch and sharpness. The first
// tab takes it in without showing it and must bring it out on request; a second, fresh tab must
// show the input and viewer parts right away.
void CinemaTabTest::setParamKeepsTheClipValuesAsRecorded() {
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  CinemaParam meta;
  tab.getParam(&meta);
  const CinemaParam shownBefore = meta;
  meta.cdl.contrast = 0.2;
  meta.cdl.check = true;
  meta.viewer.check = !shownBefore.viewer.check;
  meta.input.sharpness = 60;

  // With a clip current and applyCdl false nothing shown changes; Meta and
  // the viewer's reset bring the recorded values.
  tab.setParam(meta, false, false);
  CinemaParam shown;
  tab.getParam(&shown);
  QCOMPARE(shown.cdl.contrast, shownBefore.cdl.contrast);
  QCOMPARE(shown.viewer.check, shownBefore.viewer.check);
  // The Meta button brings back the CDL part and slotResetUI the viewer part, so both steps come
  // before the values are read again.
  tab.m_wiCDL->metaButton()->click();
  tab.m_wiViewSetting->slotResetUI();
  tab.getParam(&shown);
  QCOMPARE(shown.cdl.contrast, 0.2);
  QCOMPARE(shown.viewer.check, meta.viewer.check);

  // Without a clip (full) the input and viewer values are shown at once.
  ParameterCinemaWidget fresh;
  tabtest::startCinemaTab(fresh);
  fresh.setParam(meta, true, false);
  fresh.getParam(&shown);
  QCOMPARE(shown.viewer.check, meta.viewer.check);
  QCOMPARE(shown.input.sharpness, 60);
}

// A profile other than NoLUT gives 4, and the material Rec709 or Rec2020 gives 5 with or without a
// profile. Since the texts must match exactly, rec709 is treated like an ordinary material (0) and
// nolut like a profile name (4).
void CinemaTabTest::saveAsHiddenKindTable_data() {
  QTest::addColumn<QString>("material");
  QTest::addColumn<QString>("profile");
  QTest::addColumn<int>("hidden");
  QTest::newRow("NoLUT, Q-Gamut3") << "Q-Gamut3/Q-Log3" << "NoLUT" << 0;
  QTest::newRow("a profile") << "Q-Gamut3/Q-Log3" << "Look01" << 4;
  QTest::newRow("Embedded3DLUT counts as a profile") << "Q-Gamut3/Q-Log3" << "Embedded3DLUT" << 4;
  QTest::newRow("Rec709") << "Rec709" << "NoLUT" << 5;
  QTest::newRow("Rec2020 with a profile") << "Rec2020" << "Look01" << 5;
  // Exact, case-sensitive texts.
  QTest::newRow("rec709 lower case") << "rec709" << "NoLUT" << 0;
  QTest::newRow("nolut lower case") << "Q-Gamut3/Q-Log3" << "nolut" << 4;
}

void CinemaTabTest::saveAsHiddenKindTable() {
  QFETCH(QString, material);
  QFETCH(QString, profile);
  QFETCH(int, hidden);
  CinemaParam p;
  p.input.materialColor = material;
  p.input.lut.profile = profile;
  QCOMPARE(ParameterCinemaWidget::saveAsHiddenKinds(p), hidden);
}

// The colour comes as a bare name here, "Q-Gamut3" and not "Q-Gamut3/Q-Log3" as in the kind table.
// Spelling decides: REC2020 gives -15 like Q-Gamut3, but q-gamut3 falls to 48, the value the empty
// text gets too.
void CinemaTabTest::saveAsHiddenInputTable() {
  const struct {
    const char* colour;
    int hidden;
  } rows[] = {{"Q-Gamut", -2},         {"Q-Gamut3", -15},        {"Q-Gamut3.Cine", -15}, {"REC2020", -15},
              {"ACES Primaries 1", 0}, {"REC709", 48},          {"q-gamut3", 48},       {"", 48}};
  for (const auto& row : rows)
    QVERIFY2(ParameterCinemaWidget::saveAsHiddenInputs(QString::fromLatin1(row.colour)) == row.hidden, row.colour);
}

// The proposed name is the clip's file name cut at the last dot: A001C003.take2.MXF gives
// A001C003.take2, and a name without a dot is kept whole. Without a clip the name is empty.
void CinemaTabTest::saveAsOffersByTheShownValues_data() {
  QTest::addColumn<QString>("clip");
  QTest::addColumn<QString>("material");
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<QString>("name");
  const QStringList all{"3D-LUT", "ASC-CDL", "Camera LUT"};
  QTest::newRow("no dot") << "A001C003" << "Q-Gamut3/Q-Log3" << all << "A001C003";
  QTest::newRow("two dots") << "A001C003.take2.MXF" << "Q-Gamut3/Q-Log3" << all << "A001C003.take2";
  QTest::newRow("no clip") << "" << "Q-Gamut3/Q-Log3" << all << "";
  // The kind table gives 5 for Rec709, which is bits 0 and 2. This row fits that: the first and
  // third kinds drop out and ASC-CDL remains.
  QTest::newRow("Rec709 material") << "B002.MXF" << "Rec709" << QStringList{"ASC-CDL"} << "B002";
}

void CinemaTabTest::saveAsOffersByTheShownValues() {
  QFETCH(QString, clip);
  QFETCH(QString, material);
  QFETCH(QStringList, kinds);
  QFETCH(QString, name);
  m_panel->clipFileName = clip;
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  QComboBox* colour = tab.m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
  const int row = colour->findText(material, Qt::MatchExactly | Qt::MatchCaseSensitive);
  QVERIFY(row >= 0);
  colour->setCurrentIndex(row);
  CinemaParam shown;
  tab.getParam(&shown);
  QCOMPARE(shown.input.materialColor, material);

  tabtest::SaveAsOffer offer;
  // Must be armed before the click, which runs the modal dialog and comes back only when it
  // closes. The zero timer fires inside the dialog's event loop, fills offer and cancels the
  // dialog.
  tabtest::inspectNextSaveAs(offer);
  tab.m_btnParmCtrlSaveAs->click();
  QVERIFY(offer.ran);
  QCOMPARE(offer.kinds, kinds);
  QCOMPARE(offer.name, name);
  QVERIFY(m_panel->saves.empty());
}

void CinemaTabTest::materialColourReachesTheInputSection() {
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  QComboBox* colour = tab.m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
  const int rec709 = colour->findText(QStringLiteral("Rec709"), Qt::MatchExactly | Qt::MatchCaseSensitive);
  const int qlog3 = colour->findText(QStringLiteral("Q-Gamut3/Q-Log3"), Qt::MatchExactly | Qt::MatchCaseSensitive);
  QVERIFY(rec709 >= 0 && qlog3 >= 0 && rec709 != qlog3);
  // Puts the combo box on a known row first, so that the next selection is a real change; choosing
  // the current row again would signal nothing. The spy follows, to leave this step out of the
  // count.
  colour->setCurrentIndex(qlog3);
  QSignalSpy changes(&tab, &ParameterCinemaWidget::sigUserControlDataChange);
  colour->setCurrentIndex(rec709);
  CinemaParam p;
  tab.getParam(&p);
  QCOMPARE(p.input.materialColor, QStringLiteral("Rec709"));
  QVERIFY(!changes.isEmpty());

  // Before the grading panel exists the choice is not passed on.
  m_panel.reset();
  colour->setCurrentIndex(qlog3);
  tab.getParam(&p);
  // The combo box now stands on Q-Gamut3/Q-Log3 while the parameter keeps Rec709, the last choice
  // made while the panel existed.
  QCOMPARE(p.input.materialColor, QStringLiteral("Rec709"));
}

// Bit i holds section flag i, and a set bit means open. 0x1f is 011111 and clears flag 5, the
// circle; 0x3d is 111101 and clears flag 1, the control block; 0x15 opens flags 0, 2 and 4, and
// 0x2a opens 1, 3 and 5.
void CinemaTabTest::expandStatesRoundTrip_data() {
  QTest::addColumn<int>("bits");
  QTest::newRow("all open") << 0x3f;
  QTest::newRow("all folded") << 0x00;
  QTest::newRow("alternating") << 0x15;
  QTest::newRow("other alternation") << 0x2a;
  QTest::newRow("only the circle folded") << 0x1f;
  QTest::newRow("only the control block folded") << 0x3d;
}

void CinemaTabTest::expandStatesRoundTrip() {
  QFETCH(int, bits);
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  tab.show();
  QCoreApplication::processEvents();
  Flags wanted{};
  for (int i = 0; i < ParameterCinemaWidget::kExpandStates; ++i) wanted[static_cast<std::size_t>(i)] = (bits >> i) & 1;
  Flags open;
  open.fill(true);
  struct Heights {
    int control, holder, input, body, gain, cdl, viewer;
    bool operator==(const Heights&) const = default;
  };
  const auto heights = [&tab] {
    return Heights{tab.m_wiParmCtrlCinema->height(), tab.m_wiXControl->height(),  tab.m_wiInPutSeting->height(),
                   tab.m_wiInPutSeting->m_wiInput->height(), tab.m_wiInPutSeting->m_wiCircleRGB->height(),
                   tab.m_wiCDL->height(),  tab.m_wiViewSetting->height()};
  };

  // Two rounds of folding as asked and opening everything again (with the
  // events in between, as in the running program): the flags come back,
  // the blocks add up, and the second round leaves every height as the
  // first left it.
  Heights afterFirst{};
  for (int round = 0; round < 2; ++round) {
    tab.setExpandState(wanted.data(), false);
    QCoreApplication::processEvents();
    Flags got{};
    tab.getExpandState(got.data(), false);
    QCOMPARE(got, wanted);
    tab.setExpandState(open.data(), false);
    QCoreApplication::processEvents();
    tab.getExpandState(got.data(), false);
    QCOMPARE(got, open);
    const Heights h = heights();
    // The input section is 25 higher than its body. The gain block lies inside the input section,
    // which is why the sum for the control block below leaves it out.
    QCOMPARE(h.input, 1030);
    QCOMPARE(h.body, 1005);
    QCOMPARE(h.gain, 321);
    QCOMPARE(h.viewer, 225);
    QCOMPARE(h.control, 25 + h.input + h.cdl + h.viewer);
    QCOMPARE(h.holder, h.control);
    if (round == 0) afterFirst = h;
    else QVERIFY(h == afterFirst);
  }
}

// With true as second argument getExpandState also stores the shown values, and setExpandState
// brings them back. The test stores contrast 0.25 and sharpness 120, shows -0.5 and -40 instead,
// and expects the first pair again.
void CinemaTabTest::expandStatesCarryTheTemporaryTemplate() {
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  CinemaTemplateData data;
  data.param = changedCinema(tab);
  tab.setTemplateData(&data);
  Flags states{};
  tab.getExpandState(states.data(), true);

  // Other values shown, then the stored state comes back with the flags.
  CinemaTemplateData other;
  other.param = data.param;
  other.param.cdl.contrast = -0.5;
  other.param.input.sharpness = -40;
  tab.setTemplateData(&other);
  // Flag 3 belongs to the CDL section, as the check of its list button at the end shows.
  states[3] = false;
  QSignalSpy changes(&tab, &ParameterCinemaWidget::sigUserControlDataChange);
  tab.setExpandState(states.data(), true);
  QCOMPARE(changes.size(), 1);
  CinemaParam back;
  tab.getParam(&back);
  QCOMPARE(back.cdl.contrast, 0.25);
  QCOMPARE(back.input.sharpness, 120);
  QVERIFY(!tab.m_wiCDL->listButton()->isExpanded());
}

void CinemaTabTest::blocksAndTitleBandsOnScreen() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  ParameterCinemaWidget tab;
  tabtest::startCinemaTab(tab);
  // The window is 900 high and the control block 1730, so the heights below are the block's own
  // and do not follow the window.
  tab.resize(420, 900);
  tab.show();
  const QImage shot = guitest::grabShot(tab.m_wiParmCtrlCinema, QStringLiteral("control"));
  QCOMPARE(shot.height(), 1730);
  QCOMPARE(tab.m_wiXControl->height(), 1730);
  const QColor band(46, 46, 46);
  // Each top is the sum of the heights above it: 25 + 1030 = 1055, 1055 + 450 = 1505, and 1505 +
  // 225 gives the 1730 of the whole block.
  const struct {
    QWidget* block;
    int top;
    int height;
  } blocks[] = {{tab.m_wiParamControlTitle, 0, 25},
                {tab.m_wiInPutSeting, 25, 1030},
                {tab.m_wiCDL, 1055, 450},
                {tab.m_wiViewSetting, 1505, 225}};
  const int x = shot.width() / 2;
  for (const auto& b : blocks) {
    QCOMPARE(b.block->mapTo(tab.m_wiParmCtrlCinema, QPoint(0, 0)).y(), b.top);
    QCOMPARE(b.block->height(), b.height);
    // The title band: its first rows, in the middle and at the right edge.
    for (const QPoint at : {QPoint(x, b.top), QPoint(x, b.top + 1), QPoint(shot.width() - 2, b.top + 12)})
      QVERIFY2(guitest::pixelNear(shot, at, band), qPrintable(guitest::describePixel(shot, at)));
  }

  // Folding the CDL section moves the viewer section up by 425 and shrinks
  // the whole block by as much.
  QWidget* viewerTitle = tab.m_wiViewSetting->m_wiViewerTitle;
  // Measured before the fold, when it is 1505. The CDL section goes from 450 to 25, a loss of 425,
  // so the viewer title must land at 1080 and the block must end up 1305 high.
  const int viewerTop = viewerTitle->mapTo(tab.m_wiParmCtrlCinema, QPoint(0, 0)).y();
  tab.m_wiCDL->listButton()->click();
  const QImage folded = guitest::grabShot(tab.m_wiParmCtrlCinema, QStringLiteral("cdl_folded"));
  QCOMPARE(viewerTitle->mapTo(tab.m_wiParmCtrlCinema, QPoint(0, 0)).y(), viewerTop - 425);
  QCOMPARE(tab.m_wiXControl->height(), 1730 - 425);
  QCOMPARE(folded.height(), 1730 - 425);
  QVERIFY2(guitest::pixelNear(folded, QPoint(x, viewerTop - 425), band),
           qPrintable(guitest::describePixel(folded, QPoint(x, viewerTop - 425))));
  guitest::grabShot(&tab, QStringLiteral("tab"));
}

}  // namespace

std::unique_ptr<QObject> makeCinemaTabTest() { return std::make_unique<CinemaTabTest>(); }

#include "CinemaTabTest.moc"
