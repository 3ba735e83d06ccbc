#include "ClipViewerTests.h"
#include "ViewerRig.h"

#include "WindowPropertyConfig/clipviewerproperty.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewradar.h"
#include "Engine/Playlist/playlist.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSharedPointer>
#include <QStringList>
#include <QToolButton>

#include <string>
#include <vector>

using viewertest::Frame;
using viewertest::NumberedFrame;
using viewertest::ViewerRig;

namespace {

// The display settings the fake player logs: "width,height,reduction,
// markerAspect,markerTarget anamorphic quality,extra thickness,intensity,
// mask displayOutput". The panel below gives the line 3, Low, Black.
QString displayCall(const QString& scale, int anamorphic, int quality) {
  return QStringLiteral("SetDisplaySetting(%1 %2 %3,0 3,0,2 0)").arg(scale).arg(anamorphic).arg(quality);
}

ViewerConfigProperty displayPanel(int scaling, const QString& aspect, bool aspectOn) {
  ViewerConfigProperty p;
  p.Config_Scaling = scaling;
  p.Config_AspectMode = aspect;
  p.Config_AspectMark = aspectOn;
  p.Config_LineThick = 3;
  p.Config_LineIntent = QStringLiteral("Low");
  p.Config_AspectMask = QStringLiteral("Black");
  return p;
}

// The calls of the fake player that begin with the prefix.
QStringList callsOf(const std::vector<std::string>& calls, const std::string& prefix) {
  QStringList out;
  for (const std::string& call : calls) {
    if (call.rfind(prefix, 0) == 0) out << QString::fromStdString(call);
  }
  return out;
}

}  // namespace

void ViewerDisplayThreadedTest::newPlayerGetsTheViewerSettings() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  // The default output size " 2K 2048*1080" is fixed; the settings panel
  // starts with a line of 1, High, mask Off.
  QCOMPARE(callsOf(rig.startCalls, "SetDisplaySetting"),
           QStringList{QStringLiteral("SetDisplaySetting(2048,1080,0,0,0 100 0,0 1,1,0 0)")});
  QCOMPARE(callsOf(rig.startCalls, "SetFlipType"), QStringList{QStringLiteral("SetFlipType(1)")});
  QCOMPARE(callsOf(rig.startCalls, "SetLoopMode"), QStringList{QStringLiteral("SetLoopMode(1)")});
  QVERIFY(rig.viewer->isFixedOutput());
  QCOMPARE(rig.viewer->anamorphicCombo()->count(), 3);
}

void ViewerDisplayThreadedTest::displaySettingsFollowTheChoices_data() {
  QTest::addColumn<QString>("size");
  QTest::addColumn<QString>("quality");
  QTest::addColumn<int>("anamorphic");  // index among the size's items
  QTest::addColumn<int>("scaling");     // 0 Entire Image Fit, 1 Crop and Fit
  QTest::addColumn<QString>("aspect");
  QTest::addColumn<bool>("markerButton");
  QTest::addColumn<QString>("sent");
  QTest::addColumn<bool>("fixed");
  QTest::addColumn<bool>("markerInPicture");
  QTest::newRow("2K fitted") << " 2K 2048*1080" << "Speed" << 0 << 0 << "OFF" << false
                             << displayCall("2048,1080,0,0,0", 100, 0) << true << false;
  QTest::newRow("HD, 1.3 de-squeezed, quality") << " HD 1920*1080" << "Quality" << 1 << 0 << "OFF" << false
                                                << displayCall("1920,1080,0,0,0", 130, 1) << true << false;
  QTest::newRow("UHD, 2.0") << "UHD 3840*2160" << "Speed" << 2 << 0 << "16:9" << false
                            << displayCall("3840,2160,0,5,0", 200, 0) << true << false;
  QTest::newRow("4K cropped to 2.39") << " 4K 4096*2160" << "Speed" << 0 << 1 << "2.39:1" << false
                                      << displayCall("4096,2160,0,15,3", 100, 0) << true << false;
  QTest::newRow("8K marked at 1.85") << "8K 8192*4320" << "Speed" << 0 << 0 << "1.85:1" << true
                                     << displayCall("8192,4320,0,11,4", 100, 0) << true << true;
  QTest::newRow("8K UHD, marker button off") << "8KUHD 7680*4320" << "Speed" << 0 << 0 << "1.85:1" << false
                                             << displayCall("7680,4320,0,11,0", 100, 0) << true << false;
  // Free sizes: the player reduces the clip's size; de-squeeze and markers
  // stay with the picture area.
  QTest::newRow("half, 2.0 in the picture") << "1/2" << "Speed" << 6 << 0 << "2.39:1" << true
                                            << displayCall("0,0,3,0,0", 100, 0) << false << false;
  QTest::newRow("full") << "Full" << "Quality" << 0 << 0 << "OFF" << false << displayCall("0,0,2,0,0", 100, 1)
                        << false << false;
  QTest::newRow("eighth") << "1/8" << "Speed" << 0 << 0 << "OFF" << false << displayCall("0,0,5,0,0", 100, 0)
                          << false << false;
  QTest::newRow("quality not offered") << " 2K 2048*1080" << "Fast" << 0 << 0 << "OFF" << false
                                       << displayCall("2048,1080,0,0,0", 100, 2) << true << false;
  // A text that is none of the items (an older plain size, a size the
  // viewer does not offer) is the default item, " 2K 2048*1080": fixed, with
  // the crop choice kept.
  QTest::newRow("older 2K text") << "2048*1080" << "Speed" << 2 << 1 << "2.39:1" << true
                                 << displayCall("2048,1080,0,15,3", 200, 0) << true << false;
  QTest::newRow("stored size not offered") << "4K Scope 4096*1716" << "Speed" << 0 << 0 << "OFF" << false
                                           << displayCall("2048,1080,0,0,0", 100, 0) << true << false;
}

void ViewerDisplayThreadedTest::displaySettingsFollowTheChoices() {
  QFETCH(QString, size);
  QFETCH(QString, quality);
  QFETCH(int, anamorphic);
  QFETCH(int, scaling);
  QFETCH(QString, aspect);
  QFETCH(bool, markerButton);
  QFETCH(QString, sent);
  QFETCH(bool, fixed);
  QFETCH(bool, markerInPicture);
  ViewerRig rig;
  QVERIFY(rig.ok);
  rig.cover->viewerConfig()->applyProperty(displayPanel(scaling, aspect, true));
  ClipViewerProperty property;
  property.ViewerClipSelect = size;
  property.ViewerQualitySelect = quality;
  property.ViewerAnamorphicSelect = anamorphic;
  property.ViewerMarker = markerButton;
  rig.viewer->applyProperty(property);
  const QStringList calls = callsOf(rig.fake->log.Calls(), "SetDisplaySetting");
  QVERIFY(!calls.isEmpty());
  QCOMPARE(calls.last(), sent);
  QCOMPARE(rig.viewer->isFixedOutput(), fixed);
  QCOMPARE(rig.viewer->viewLayout().fixedOutput, fixed);
  QCOMPARE(rig.viewer->viewLayout().markerInPicture, markerInPicture);
  QCOMPARE(rig.viewer->anamorphicCombo()->count(), fixed ? 3 : 7);
  QCOMPARE(rig.viewer->viewLayout().anamorphicIndex, anamorphic);
  // The choices shown (the default size item for a stored text the viewer
  // does not offer, no quality item) and stored back as shown.
  const QString shownSize = CClipViewer::outputSizeItems().contains(size) ? size : QStringLiteral(" 2K 2048*1080");
  QCOMPARE(rig.viewer->outputSizeCombo()->currentText(), shownSize);
  QCOMPARE(rig.viewer->qualityCombo()->currentIndex(), CClipViewer::qualityItems().indexOf(quality));
  ClipViewerProperty collected;
  rig.viewer->collectProperty(collected);
  QCOMPARE(collected.ViewerClipSelect, shownSize);
  QCOMPARE(collected.ViewerQualitySelect, quality);
  QCOMPARE(collected.ViewerAnamorphicSelect, anamorphic);
}

void ViewerDisplayThreadedTest::reconfiguredWhereTheSizeIsFixed_data() {
  QTest::addColumn<QString>("size");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("sends");
  const char* const fixedSize = " HD 1920*1080";
  const char* const freeSize = "1/2";
  QTest::newRow("fixed: aspect") << fixedSize << "aspect" << 1;
  QTest::newRow("fixed: line intensity") << fixedSize << "intensity" << 1;
  QTest::newRow("fixed: marker button") << fixedSize << "marker button" << 1;
  // Without the aspect marker the button changes no marker of the player.
  QTest::newRow("fixed: marker button, aspect marker off") << fixedSize << "marker button, no aspect marker" << 0;
  QTest::newRow("fixed: area size") << fixedSize << "area size" << 0;
  QTest::newRow("fixed: anamorphic") << fixedSize << "anamorphic" << 1;
  QTest::newRow("fixed: quality") << fixedSize << "quality" << 1;
  QTest::newRow("free: aspect") << freeSize << "aspect" << 0;
  QTest::newRow("free: line intensity") << freeSize << "intensity" << 0;
  QTest::newRow("free: marker button") << freeSize << "marker button" << 0;
  QTest::newRow("free: area size") << freeSize << "area size" << 0;
  QTest::newRow("free: anamorphic") << freeSize << "anamorphic" << 0;
  QTest::newRow("free: quality") << freeSize << "quality" << 1;
  QTest::newRow("free to fixed") << freeSize << "size HD" << 1;
}

void ViewerDisplayThreadedTest::reconfiguredWhereTheSizeIsFixed() {
  QFETCH(QString, size);
  QFETCH(QString, action);
  QFETCH(int, sends);
  ViewerRig rig;
  QVERIFY(rig.ok);
  CViewerConfig* panel = rig.cover->viewerConfig();
  panel->applyProperty(displayPanel(0, QStringLiteral("OFF"), action != "marker button, no aspect marker"));
  ClipViewerProperty property;
  property.ViewerClipSelect = size;
  rig.viewer->applyProperty(property);
  // A shown frame, held from its delivery.
  const Frame frame(new NumberedFrame(3, rig.bridge->currentVersion()));
  QVERIFY(rig.deliver({frame}));
  CViewRadar* radar = rig.viewer->viewRadar();
  QCOMPARE(radar->heldBuffer().get(), frame.get());
  rig.fake->log.Clear();

  if (action == "aspect") panel->findChild<QComboBox*>(QStringLiteral("cmbAspect"))->setCurrentIndex(15);
  if (action == "intensity") panel->findChild<QComboBox*>(QStringLiteral("cmbLineIntent"))->setCurrentIndex(0);
  if (action.startsWith("marker button")) rig.viewer->markerButton()->click();
  if (action == "area size") panel->findChild<QComboBox*>(QStringLiteral("cmbAreaSize"))->setCurrentIndex(3);
  if (action == "anamorphic") rig.viewer->anamorphicCombo()->setCurrentIndex(1);
  if (action == "quality") rig.viewer->qualityCombo()->setCurrentIndex(1);
  if (action == "size HD") rig.viewer->outputSizeCombo()->setCurrentText(QStringLiteral(" HD 1920*1080"));

  QCOMPARE(rig.fake->log.Count("SetDisplaySetting"), sends);
  if (sends > 0) {
    // The player stopped first; the picture keeps a copy of its frame and
    // holds no delivery across the change.
    const std::vector<std::string> calls = rig.fake->log.Calls();
    QCOMPARE(QString::fromStdString(calls.front()), QStringLiteral("Stop()"));
    QVERIFY(!radar->heldBuffer());
    QCOMPARE(frame.use_count(), 1L);
    QCOMPARE(radar->frameImage().size(), QSize(64, 36));
    const QRgb kept = radar->frameImage().pixel(0, 0);
    QCOMPARE(qRed(kept), 3);
    QCOMPARE(qBlue(kept), 3);
  } else {
    QCOMPARE(radar->heldBuffer().get(), frame.get());
  }
}

void ViewerDisplayThreadedTest::anamorphicChoiceAcrossSizes_data() {
  // The anamorphic item chosen at one size, the size chosen next, and the
  // item then selected: the same factor where the other size offers it.
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("to");
  QTest::addColumn<int>("expected");
  QTest::addColumn<QString>("factor");
  QTest::newRow("free 1.3 to fixed") << "Full" << 2 << " 4K 4096*2160" << 1 << "1.3";
  QTest::newRow("free 2.0 to fixed") << "1/4" << 6 << " HD 1920*1080" << 2 << "2.0";
  QTest::newRow("free 1.5 to fixed") << "1/4" << 3 << " HD 1920*1080" << 0 << "1.0";
  QTest::newRow("fixed 2.0 to free") << "UHD 3840*2160" << 2 << "1/2" << 6 << "2.0";
  QTest::newRow("fixed 1.3 to fixed") << "UHD 3840*2160" << 1 << " 2K 2048*1080" << 1 << "1.3";
}

void ViewerDisplayThreadedTest::anamorphicChoiceAcrossSizes() {
  QFETCH(QString, from);
  QFETCH(int, index);
  QFETCH(QString, to);
  QFETCH(int, expected);
  QFETCH(QString, factor);
  ViewerRig rig;
  QVERIFY(rig.ok);
  rig.viewer->outputSizeCombo()->setCurrentText(from);
  QCOMPARE(rig.viewer->outputSizeText(), from);
  rig.viewer->anamorphicCombo()->setCurrentIndex(index);
  rig.viewer->outputSizeCombo()->setCurrentText(to);
  QCOMPARE(rig.viewer->outputSizeText(), to);
  QCOMPARE(rig.viewer->anamorphicCombo()->currentIndex(), expected);
  QCOMPARE(rig.viewer->anamorphicCombo()->currentText(), factor);
  QCOMPARE(rig.viewer->viewLayout().anamorphicIndex, expected);
  // The settings panel offers scaling exactly at the fixed sizes.
  QCOMPARE(rig.cover->viewerConfig()->isScalingEnabled(), rig.viewer->isFixedOutput());
}

void ViewerDisplayThreadedTest::flipAndLoopGoToThePlayer() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  QCOMPARE(rig.viewer->flipCombo()->currentIndex(), 0);
  QVERIFY(rig.viewer->loopButton()->isChecked());
  rig.viewer->flipCombo()->setCurrentIndex(1);
  rig.viewer->flipCombo()->setCurrentIndex(3);
  rig.viewer->loopButton()->click();
  QCOMPARE(callsOf(rig.fake->log.Calls(), "SetFlipType"),
           (QStringList{QStringLiteral("SetFlipType(2)"), QStringLiteral("SetFlipType(4)")}));
  QCOMPARE(callsOf(rig.fake->log.Calls(), "SetLoopMode"), QStringList{QStringLiteral("SetLoopMode(0)")});
  ClipViewerProperty collected;
  rig.viewer->collectProperty(collected);
  QCOMPARE(collected.ViewerFlipSelect, 3);
  QCOMPARE(collected.ViewerLoopOn, false);

  // Stored values: applied to the controls and the player; a flip index
  // outside the four leaves the flip as it is.
  rig.fake->log.Clear();
  ClipViewerProperty property;
  property.ViewerFlipSelect = 2;
  property.ViewerLoopOn = true;
  rig.viewer->applyProperty(property);
  QCOMPARE(rig.viewer->flipCombo()->currentIndex(), 2);
  QVERIFY(rig.viewer->loopButton()->isChecked());
  QCOMPARE(callsOf(rig.fake->log.Calls(), "SetFlipType"), QStringList{QStringLiteral("SetFlipType(3)")});
  QCOMPARE(callsOf(rig.fake->log.Calls(), "SetLoopMode"), QStringList{QStringLiteral("SetLoopMode(1)")});
  rig.fake->log.Clear();
  property.ViewerFlipSelect = 7;
  rig.viewer->applyProperty(property);
  QCOMPARE(rig.viewer->flipCombo()->currentIndex(), 2);
  QCOMPARE(rig.fake->log.Count("SetFlipType"), 0);
}

// While a playlist is shown, the anamorphic choice goes to its current item
// in hundredths and the player gets the items' parameters again.
void ViewerDisplayThreadedTest::anamorphicGoesToTheShownPlaylistItem() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  auto playlist = QSharedPointer<Playlist>::create(QStringLiteral("P1"), QString(), QStringLiteral("reel"),
                                                   QStringLiteral("00:00:00:00"));
  PlaylistItem item;
  item.clip = &rig.clip;
  item.inPoint = corvel::CTimecode(0, corvel::FRAMEMODE_24);
  item.outPoint = corvel::CTimecode(100, corvel::FRAMEMODE_24);
  playlist->appendItem(item);
  rig.engine.setCurrentPlaylist(playlist.toWeakRef());
  QCOMPARE(rig.bridge->mode(), 2);
  rig.fake->log.Clear();
  // The fixed default size offers 1.0, 1.3 and 2.0.
  rig.viewer->anamorphicCombo()->setCurrentIndex(1);
  QCOMPARE(playlist->item(0)->anamorphic, 130U);
  QCOMPARE(rig.fake->log.Count("SetEDLParameters"), 1);
  // At a free size the picture stretches; the item keeps the value.
  rig.viewer->outputSizeCombo()->setCurrentText(QStringLiteral("Full"));
  rig.viewer->anamorphicCombo()->setCurrentIndex(4);
  QCOMPARE(playlist->item(0)->anamorphic, 165U);
}
