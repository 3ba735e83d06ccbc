// The video tab: a template load applies look, CDL and viewer in that order
// and emits once (none when nothing changed), the look selection reaches the
// panel through the section's change signal, the import of video template
// files, Save as offering every kind, and the form's heights.
#include "TabTests.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/lookcontrolinput.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parametervideowidget.h"
#include "CommonUi/valuecontrols.h"
#include "ParameterSetting/viewersettingwidget.h"

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A set that changes a value in each of the three sections.
void changeVideoSet(VideoTemplateData& data) {
  // Switches between two look names, so the result differs from the look passed in whichever one
  // it was: ACES becomes Look Profile, and anything else becomes ACES. The two check flags are
  // flipped for the same reason.
  data.look.lookSelect = data.look.lookSelect == QStringLiteral("ACES") ? QStringLiteral("Look Profile")
                                                                        : QStringLiteral("ACES");
  data.cdl.check = !data.cdl.check;
  data.cdl.saturation = 1.25;
  data.viewer.check = !data.viewer.check;
}

// The tests use the tab as it is built, with no start-up step like the cinema tab's. Values go in
// and out as VideoTemplateData, and sigLookControlDataChange is the signal whose count tells what
// reached the panel.
class VideoTabTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    QDir().mkpath(home().documents());
    m_panel = std::make_unique<saveastest::RecordingPanel>();
  }
  void tearDown() override {
    m_panel.reset();
    qApp->setStyleSheet(QString());
  }

 private slots:
  void templateLoadAppliesLookCdlViewerInOrder();
  void viewerSwitchAloneIsAnnounced();
  void lookSelectionReachesThePanelOnce();
  void getParamFillsOnlyTheVideoPart();
  void importLoadsAVideoTemplateAndRejectsACinemaOne();
  void saveAsOffersEveryKindWithoutAName();
  void blocksOnScreen();

 private:
  std::unique_ptr<saveastest::RecordingPanel> m_panel;
};

// Listens on two levels: the three sections' own signals write their names into order, while the
// spy counts what the tab passes on. A load may thus stir several sections and still have to end
// in one signal from the tab.
void VideoTabTest::templateLoadAppliesLookCdlViewerInOrder() {
  ParameterVideoWidget tab;
  QStringList order;
  QObject::connect(tab.m_wiInPutSeting, &LookControlInput::sigNotifyDataChange, &tab, [&] { order << "look"; });
  QObject::connect(tab.m_wiCDL, &ParameterCDLWidget::sigNotifyDataChange, &tab, [&] { order << "cdl"; });
  QObject::connect(tab.m_wiViewSetting, &ViewerSettingWidget::sigNotifyDataChange, &tab, [&] { order << "viewer"; });
  QSignalSpy changes(&tab, &ParameterVideoWidget::sigLookControlDataChange);

  VideoTemplateData same;
  tab.getTemplateData(&same);
  tab.setTemplateData(&same);
  QCOMPARE(changes.size(), 0);
  // With equal values the sections themselves stay silent too, so the zero above does not come
  // from the tab holding their signals back.
  QVERIFY(order.isEmpty());

  VideoTemplateData changed;
  tab.getTemplateData(&changed);
  changeVideoSet(changed);
  tab.setTemplateData(&changed);
  QCOMPARE(changes.size(), 1);
  // A section may announce itself more than once during a load. Only the first entry of each name
  // is kept, so look, look, cdl, viewer would still pass as look, cdl, viewer.
  order.removeDuplicates();
  QCOMPARE(order, (QStringList{"look", "cdl", "viewer"}));

  VideoTemplateData shown;
  tab.getTemplateData(&shown);
  QCOMPARE(shown.look.lookSelect, changed.look.lookSelect);
  QCOMPARE(shown.cdl.check, changed.cdl.check);
  QCOMPARE(shown.cdl.saturation, 1.25);
  QCOMPARE(shown.viewer.check, changed.viewer.check);

  tab.setTemplateData(&changed);
  CinemaTemplateData cinema;
  tab.setTemplateData(&cinema);
  QCOMPARE(changes.size(), 1);
}

// In look mode the viewer's switch is its only value: a set that turns only
// the switch must still reach the panel.
void VideoTabTest::viewerSwitchAloneIsAnnounced() {
  ParameterVideoWidget tab;
  QSignalSpy changes(&tab, &ParameterVideoWidget::sigLookControlDataChange);
  VideoTemplateData data;
  tab.getTemplateData(&data);
  // Nothing else in the set is touched, so the one signal expected below can only come from the
  // switch.
  data.viewer.check = !data.viewer.check;
  tab.setTemplateData(&data);
  QCOMPARE(changes.size(), 1);
  QCOMPARE(tab.m_wiViewSetting->m_checkViewer->isChecked(), data.viewer.check);
}

void VideoTabTest::lookSelectionReachesThePanelOnce() {
  ParameterVideoWidget tab;
  QSignalSpy changes(&tab, &ParameterVideoWidget::sigLookControlDataChange);
  QSignalSpy selections(tab.m_wiInPutSeting, &LookControlInput::sigCombolLookSelecdChanged);
  CustomComboBox* look = tab.m_wiInPutSeting->lookCombo();
  const int aces = look->findText(QStringLiteral("ACES"), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Rejects -1, which findText returns for a missing text, and also row 0. The selection below
  // must move the combo box to another row, because choosing the current one would signal nothing
  // and both counts would stay at 0.
  QVERIFY(aces > 0);
  look->setCurrentIndex(aces);
  QCOMPARE(selections.size(), 1);
  QCOMPARE(changes.size(), 1);
}

// ParamSettingData carries the video values beside a whole cinema set. The cinema fields are
// filled with 0.3 and 77 beforehand, so that any write by the video tab would show, while the
// video fields must take on the tab's values.
void VideoTabTest::getParamFillsOnlyTheVideoPart() {
  ParameterVideoWidget tab;
  VideoTemplateData data;
  tab.getTemplateData(&data);
  changeVideoSet(data);
  tab.setTemplateData(&data);

  ParamSettingData out;
  out.cinema.cdl.saturation = 0.3;
  out.cinema.input.sharpness = 77;
  tab.getParam(&out);
  QCOMPARE(out.look.lookSelect, data.look.lookSelect);
  QCOMPARE(out.cdl.saturation, 1.25);
  QCOMPARE(out.viewer.check, data.viewer.check);
  QCOMPARE(out.cinema.cdl.saturation, 0.3);
  QCOMPARE(out.cinema.input.sharpness, 77);
}

// The unsuitable file goes first, while the tab still has its initial values, so that the kept
// values can be compared with before. The video file follows on the same tab and must load without
// a second error box.
void VideoTabTest::importLoadsAVideoTemplateAndRejectsACinemaOne() {
  const QString folder = home().documents();
  const QString videoFile = folder + QStringLiteral("/look.XML");
  const QString cinemaFile = folder + QStringLiteral("/grade.xml");
  {
    ParameterVideoWidget source;
    VideoTemplateData data;
    source.getTemplateData(&data);
    changeVideoSet(data);
    source.setTemplateData(&data);
    CVideoTemplate writer(nullptr);
    writer.setPanel(&source);
    QVERIFY(writer.saveTemplate(videoFile));
    CCinemaTemplate other(nullptr);
    QVERIFY(other.saveTemplate(cinemaFile));
  }

  ParameterVideoWidget tab;
  QVERIFY(!tab.m_btnImport->isHidden());
  VideoTemplateData before;
  tab.getTemplateData(&before);
  QSignalSpy changes(&tab, &ParameterVideoWidget::sigLookControlDataChange);
  guitest::BoxHook boxes;
  {
    tabtest::OpenFileScript script(cinemaFile);
    tab.m_btnImport->click();
    QCOMPARE(script.last.filter, QStringLiteral("XML files (*.xml *.XML)"));
  }
  QCOMPARE(boxes.runs().size(), std::size_t{1});
  QCOMPARE(boxes.runs()[0].kind, QStringLiteral("critical"));
  QCOMPARE(boxes.runs()[0].title, QStringLiteral("Error"));
  QCOMPARE(boxes.runs()[0].text, QStringLiteral("The selected XML is not suitable to this tab."));
  QCOMPARE(changes.size(), 0);
  VideoTemplateData kept;
  tab.getTemplateData(&kept);
  QCOMPARE(kept.cdl.saturation, before.cdl.saturation);
  QCOMPARE(kept.viewer.check, before.viewer.check);

  {
    tabtest::OpenFileScript script(videoFile);
    tab.m_btnImport->click();
    // The rejected cinema file was still remembered as the last file, so the next question starts
    // there.
    QCOMPARE(script.last.folder, cinemaFile);
  }
  QCOMPARE(boxes.runs().size(), std::size_t{1});
  QCOMPARE(changes.size(), 1);
  VideoTemplateData loaded;
  tab.getTemplateData(&loaded);
  QCOMPARE(loaded.cdl.saturation, 1.25);
  QCOMPARE(loaded.viewer.check, !before.viewer.check);
  QCOMPARE(tab.lastFile(), videoFile);
}

// A clip name is set on purpose: the cinema tab would propose A001C003 from it, but this tab must
// leave the name empty. The kinds are the full list of three, with no material or profile to
// narrow it.
void VideoTabTest::saveAsOffersEveryKindWithoutAName() {
  m_panel->clipFileName = QStringLiteral("A001C003.MXF");
  ParameterVideoWidget tab;
  tabtest::SaveAsOffer offer;
  // Comes before the click because the click blocks in the modal dialog; without the armed timer
  // nothing would cancel it and the test would hang.
  tabtest::inspectNextSaveAs(offer);
  tab.m_btnParmCtrlSaveAs->click();
  QVERIFY(offer.ran);
  QCOMPARE(offer.kinds, (QStringList{"3D-LUT", "ASC-CDL", "Camera LUT"}));
  QCOMPARE(offer.name, QString());
}

void VideoTabTest::blocksOnScreen() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  ParameterVideoWidget tab;
  tab.resize(600, 900);
  tab.show();
  const QImage shot = guitest::grabShot(tab.m_wiParmCtrlVideo, QStringLiteral("control"));
  QCOMPARE(shot.height(), 704);
  QCOMPARE(tab.m_wiXControl->height(), 704);
  // The tops add up from the heights above: 25 + 179 = 204, 204 + 450 = 654, and 654 + 50 gives
  // the 704 checked before. A changed section height therefore moves each row below it as well.
  const struct {
    QWidget* block;
    int top;
    int height;
  } rows[] = {{tab.m_wiParamControlTitle, 0, 25},
              {tab.m_wiInPutSeting, 25, 179},
              {tab.m_wiCDL, 204, 450},
              {tab.m_wiViewSetting, 654, 50}};
  for (const auto& r : rows) {
    QCOMPARE(r.block->mapTo(tab.m_wiParmCtrlVideo, QPoint(0, 0)).y(), r.top);
    QCOMPARE(r.block->height(), r.height);
    const QPoint at(shot.width() / 2, r.top);
    QVERIFY2(guitest::pixelNear(shot, at, QColor(46, 46, 46)), qPrintable(guitest::describePixel(shot, at)));
  }
  // The viewer section shows its title and the post LUT row only, unsqueezed.
  QCOMPARE(tab.m_wiViewSetting->m_comboColorSpace->parentWidget()->height(), 25);
  QVERIFY(tab.m_wiViewSetting->m_comboColorSpace->isVisible());
  QVERIFY(!tab.m_wiViewSetting->m_comboHdrEotf->isVisible());

  // Folding a section shrinks the block by what the section lost; unfolding
  // gives it back, the viewer's unused rows staying hidden.
  tab.m_wiInPutSeting->listButton()->click();
  QCOMPARE(tab.m_wiInPutSeting->height(), 25);
  QCOMPARE(tab.m_wiXControl->height(), 704 - 154);
  guitest::grabShot(&tab, QStringLiteral("look_folded"));
  tab.m_wiInPutSeting->listButton()->click();
  tab.m_wiViewSetting->m_btnViewerList->click();
  QCOMPARE(tab.m_wiXControl->height(), 704 - 25);
  // Lets pending layout work run between folding and unfolding, as it would between two clicks of
  // a user. The heights must come back to 50 and 704 even then.
  QCoreApplication::processEvents();
  tab.m_wiViewSetting->m_btnViewerList->click();
  QCoreApplication::processEvents();
  QCOMPARE(tab.m_wiViewSetting->height(), 50);
  QCOMPARE(tab.m_wiXControl->height(), 704);
  QVERIFY(!tab.m_wiViewSetting->m_comboHdrEotf->isVisible());
  guitest::grabShot(&tab, QStringLiteral("tab"));
}

}  // namespace

// Gives the test program access to the class, which is local to this file.
std::unique_ptr<QObject> makeVideoTabTest() { return std::make_unique<VideoTabTest>(); }

#include "VideoTabTest.moc"
