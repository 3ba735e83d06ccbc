// The overlay settings panel, the cover's settings toggle and the viewer
// dock's stored layout state.
#include "SettingsTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "WindowPropertyConfig/clipviewerproperty.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/qsplitterex.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "WindowPropertyConfig/windowconfig.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Searches the panel's children by object name and class, so a renamed control or one of another
// class ends the program in qFatal. Callers can therefore use the result without a null check.
template <typename T>
T* control(CViewerConfig& panel, const char* name) {
  T* found = panel.findChild<T*>(QLatin1String(name));
  if (found == nullptr) qFatal("no control %s", name);
  return found;
}

// The tests vary scaling, aspect text and the aspect radio; the other values are fixed here and
// compared as literals further down (6, Low, Black, 95%). The 95% also differs from the 90% that a
// record keeps when its key is missing, so a lost value shows up.
ViewerConfigProperty panelProperty(int scaling, const QString& aspect, bool aspectOn) {
  ViewerConfigProperty p;
  p.Config_Scaling = scaling;
  p.Config_AspectMode = aspect;
  p.Config_AspectMark = aspectOn;
  p.Config_LineThick = 6;
  p.Config_LineIntent = QStringLiteral("Low");
  p.Config_AspectMask = QStringLiteral("Black");
  p.Config_AreaMark = true;
  p.Config_AreaSize = QStringLiteral("95%");
  return p;
}

// A short write counts as a failure. The file is closed when the QFile goes out of scope, so the
// text is on disk before the caller opens the path again.
bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

// How stored scaling, the enabled switch and the marker switch combine: stored 0 gives 4 with
// markers and 2 without, stored 1 gives 3, and disabled scaling gives 1 with or without markers.
// The last column is the index of the aspect text in its combo box.
void OverlaySettingsTest::markerSettingTable_data() {
  QTest::addColumn<bool>("scalingEnabled");
  QTest::addColumn<int>("scaling");
  QTest::addColumn<QString>("aspect");
  QTest::addColumn<bool>("markersShown");
  QTest::addColumn<int>("expectScaling");
  QTest::addColumn<bool>("expectAspectMark");
  QTest::addColumn<bool>("expectAreaMark");
  QTest::addColumn<int>("expectAspect");
  QTest::newRow("entire with marker") << true << 0 << "16:9" << true << 4 << true << true << 5;
  QTest::newRow("scaling disabled") << false << 0 << "16:9" << true << 1 << true << true << 5;
  QTest::newRow("scaling disabled, markers off") << false << 0 << "16:9" << false << 1 << false << false << 5;
  // The aspect radio is On in the applied record, but "OFF" without scaling disables the radios,
  // and a disabled On does not count. The area mark does not depend on that and stays.
  QTest::newRow("OFF with disabled radios") << false << 0 << "OFF" << true << 1 << false << true << 0;
  // With scaling enabled the radios stay usable, so the aspect mark is reported as on although the
  // aspect itself is 0.
  QTest::newRow("OFF with scaling") << true << 0 << "OFF" << true << 4 << true << true << 0;
  // Crop turns the aspect mark off even with the radio On; the area mark is kept.
  QTest::newRow("crop") << true << 1 << "2.39:1" << true << 3 << false << true << 15;
  QTest::newRow("markers off") << true << 0 << "4:3" << false << 2 << false << false << 1;
  QTest::newRow("17:9") << true << 0 << "17:9" << true << 4 << true << true << 6;
}

// The aspect radio is applied as On in each row, so an expected false for the aspect mark comes
// from the scaling, the "OFF" text or the marker switch, not from the stored value.
void OverlaySettingsTest::markerSettingTable() {
  QFETCH(bool, scalingEnabled);
  QFETCH(int, scaling);
  QFETCH(QString, aspect);
  QFETCH(bool, markersShown);
  QFETCH(int, expectScaling);
  QFETCH(bool, expectAspectMark);
  QFETCH(bool, expectAreaMark);
  QFETCH(int, expectAspect);
  CViewerConfig panel;
  panel.applyProperty(panelProperty(scaling, aspect, true));
  // Follows applyProperty, so the stored scaling is already in the panel when the switch changes
  // what may be used of it.
  panel.setScalingEnabled(scalingEnabled);
  MarkerSetting setting;
  panel.getMarkerSetting(setting, markersShown);
  QCOMPARE(setting.scaling, expectScaling);
  QCOMPARE(setting.aspectMark, expectAspectMark);
  QCOMPARE(setting.areaMark, expectAreaMark);
  QCOMPARE(setting.aspect, expectAspect);
  QCOMPARE(panel.getAspectMode(), expectAspect);
  // The rest as the controls say, whatever the switches.
  QCOMPARE(setting.intensity, static_cast<int>(corvel::MARKER_INTENSITY_LOW));
  QCOMPARE(setting.thickness, 6);
  QCOMPARE(setting.mask, static_cast<int>(corvel::MARKER_MASK_BLACK));
  QCOMPARE(setting.areaSize, 95.0F);
  // The radios are disabled exactly without scaling and with "OFF"; a
  // disabled On stays checked.
  const bool radios = scalingEnabled || aspect != QLatin1String("OFF");
  QCOMPARE(control<QRadioButton>(panel, "rdoAspectMarkOn")->isEnabled(), radios);
  QCOMPARE(control<QRadioButton>(panel, "rdoAspectMarkOff")->isEnabled(), radios);
  QVERIFY(control<QRadioButton>(panel, "rdoAspectMarkOn")->isChecked());
  // Crop depends on scaling alone. With scaling disabled and "16:9" chosen, the aspect radios
  // remain enabled while Crop does not.
  QCOMPARE(control<QRadioButton>(panel, "rdoCrop")->isEnabled(), scalingEnabled);
}

// Texts that match no item must still give a usable marker setting: aspect 0, high intensity, half
// mask and area size 0.
void OverlaySettingsTest::unknownStoredTextsFallBack() {
  CViewerConfig panel;
  ViewerConfigProperty p;
  p.Config_AspectMode = QStringLiteral("off");  // case counts
  p.Config_LineIntent = QStringLiteral("Medium");
  p.Config_AspectMask = QStringLiteral("Grey");
  p.Config_AreaSize = QStringLiteral("85%");
  p.Config_LineThick = 12;
  panel.applyProperty(p);
  // Index -1 is a combo box without a current item. The setting below must turn that into 0, the
  // value of "OFF", and not pass -1 on.
  QCOMPARE(control<QComboBox>(panel, "cmbAspect")->currentIndex(), -1);
  MarkerSetting setting;
  panel.getMarkerSetting(setting, true);
  QCOMPARE(setting.aspect, 0);
  QCOMPARE(setting.intensity, static_cast<int>(corvel::MARKER_INTENSITY_HIGH));
  QCOMPARE(setting.mask, static_cast<int>(corvel::MARKER_MASK_HALF));
  QCOMPARE(setting.areaSize, 0.0F);
  QCOMPARE(setting.thickness, 8);  // clamped by the spin box
}

// Loading stored values must not look like a user's edit. The spies count from their construction,
// so they are set up before the property is applied.
void OverlaySettingsTest::applyingAPropertyEmitsNothing() {
  CViewerConfig panel;
  QSignalSpy aspect(&panel, &CViewerConfig::sigAspectChanged);
  QSignalSpy marker(&panel, &CViewerConfig::sigMarkerChanged);
  const ViewerConfigProperty applied = panelProperty(1, QStringLiteral("1.85:1"), false);
  panel.applyProperty(applied);
  // Enabling scaling afterwards must be silent too, and must leave the stored crop alone:
  // Config_Scaling is still 1 when collected below.
  panel.setScalingEnabled(true);
  QCOMPARE(aspect.count(), 0);
  QCOMPARE(marker.count(), 0);
  ViewerConfigProperty collected;
  panel.collectProperty(collected);
  QCOMPARE(collected.Config_Scaling, 1);
  QCOMPARE(collected.Config_AspectMode, QStringLiteral("1.85:1"));
  QCOMPARE(collected.Config_AspectMark, false);
  QCOMPARE(collected.Config_LineThick, 6);
  QCOMPARE(collected.Config_LineIntent, QStringLiteral("Low"));
  QCOMPARE(collected.Config_AspectMask, QStringLiteral("Black"));
  QCOMPARE(collected.Config_AreaMark, true);
  QCOMPARE(collected.Config_AreaSize, QStringLiteral("95%"));
}

// Each edit must give exactly one signal of the right kind: area controls give sigMarkerChanged,
// the line, mask, aspect and crop controls sigAspectChanged.
void OverlaySettingsTest::eachControlEmitsItsOwnSignal() {
  CViewerConfig panel;
  QSignalSpy aspect(&panel, &CViewerConfig::sigAspectChanged);
  QSignalSpy marker(&panel, &CViewerConfig::sigMarkerChanged);
  // Clears both spies after comparing, so each call judges just the edit before it. For example,
  // expect(0, 1) means no aspect signal and one marker signal since the last call.
  auto expect = [&](int aspects, int markers) {
    const bool ok = aspect.count() == aspects && marker.count() == markers;
    aspect.clear();
    marker.clear();
    return ok;
  };
  // Qt reports a change just when the value really changes, so the indexes and numbers in these
  // steps must differ from the panel's initial ones. If a default moves onto one of them, that
  // step counts 0 signals.
  control<QComboBox>(panel, "cmbAreaSize")->setCurrentIndex(2);
  QVERIFY(expect(0, 1));
  control<QSpinBox>(panel, "spinLineThick")->setValue(5);
  QVERIFY(expect(1, 0));
  control<QComboBox>(panel, "cmbLineIntent")->setCurrentIndex(1);
  QVERIFY(expect(1, 0));
  control<QComboBox>(panel, "cmbAspectMask")->setCurrentIndex(2);
  QVERIFY(expect(1, 0));
  control<QComboBox>(panel, "cmbAspect")->setCurrentIndex(3);
  QVERIFY(expect(1, 0));
  // Checking one radio button of a group also unchecks the previous one, yet a single signal is
  // expected for the pair.
  control<QRadioButton>(panel, "rdoCrop")->setChecked(true);
  QVERIFY(expect(1, 0));
  // Area Marker Off disables Area Size.
  control<QRadioButton>(panel, "rdoAreaMarkOff")->setChecked(true);
  QVERIFY(expect(0, 1));
  QVERIFY(!control<QComboBox>(panel, "cmbAreaSize")->isEnabled());
  control<QRadioButton>(panel, "rdoAreaMarkOn")->setChecked(true);
  QVERIFY(expect(0, 1));
  QVERIFY(control<QComboBox>(panel, "cmbAreaSize")->isEnabled());
  // The viewer takes the values over for its picture areas.
  ClipViewerCover cover;
  // Panel and viewer are reached through the cover, which connects them; the panel used above
  // stands alone and drives no viewer.
  CViewerConfig* viewerPanel = cover.viewerConfig();
  CClipViewer* viewer = cover.clipViewer();
  viewer->markerButton()->setChecked(true);
  // Index 15 is "2.39:1", as in the table of markerSettingTable. It reaches the layout as 1024 by
  // 429, a ratio of about 2.387.
  control<QComboBox>(*viewerPanel, "cmbAspect")->setCurrentIndex(15);
  control<QComboBox>(*viewerPanel, "cmbAreaSize")->setCurrentIndex(0);
  // Held by reference, so the check after the marker button is switched off reads the updated
  // record without fetching it again.
  const ViewLayout& layout = viewer->viewLayout();
  QVERIFY(layout.aspectMarker && layout.areaMarker);
  QCOMPARE(layout.aspectWidth, 1024.0F);
  QCOMPARE(layout.aspectHeight, 429.0F);
  QCOMPARE(layout.areaPercent, 80.0F);
  // Crop is not chosen in this panel, so scaling with markers on gives the entire picture with
  // marker.
  QCOMPARE(layout.scalingMode, static_cast<int>(corvel::SCALING_MODE_ENTIRE_WITH_MARKER));
  viewer->markerButton()->setChecked(false);
  QVERIFY(!layout.aspectMarker && !layout.areaMarker);
}

void OverlaySettingsTest::firstStartAndTheToggle() {
  // The loads with a null file and the store in the cover's destructor use the window property
  // file, so WindowConfig is created before them and destroyed after the last load.
  QVERIFY(WindowConfig::create() != nullptr);
  ClipViewerProperty first;
  WindowConfig::loadClipViewerProperty(nullptr, first);
  QCOMPARE(first.ViewerWidth, 500);
  QCOMPARE(first.ConfigWidth, 250);
  QCOMPARE(first.ConfigShow, false);
  {
    // The inner block ends the cover's life before the state is loaded again, since its destructor
    // is what stores it.
    ClipViewerCover cover;
    cover.resize(1400, 500);  // wider than the viewer's bars need
    cover.loadClipViewerProperty();
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover, guitest::kWaitMs));
    CViewerConfig* panel = cover.viewerConfig();
    QVERIFY(panel->isHidden());
    QCOMPARE(cover.configWidth(), 250);
    // Mode 1 is the single view, in which picture B is shown and picture A is not.
    QCOMPARE(cover.clipViewer()->showMode(), 1);
    QVERIFY(cover.clipViewer()->pictureB()->isShownView());
    QVERIFY(!cover.clipViewer()->pictureA()->isShownView());
    // Set up after loading and showing, so the counts below belong to the two toggles alone.
    QSignalSpy resize(&cover, &CCustomWidget::sigResize);
    cover.slotShowConfigWidget(1);
    // Lets the pending layout events run, so the panel has its real width before it is measured.
    QCoreApplication::processEvents();
    QVERIFY(panel->isVisible());
    QVERIFY(cover.isConfigPinned());
    QVERIFY(panel->width() >= 190);
    QCOMPARE(resize.count(), 1);
    QCOMPARE(resize.at(0).at(0).toInt(), 0);
    // Opening asks for the panel's 250 plus 2 more in width; closing asks for -252, so the two
    // cancel out and the window returns to its former width.
    QCOMPARE(resize.at(0).at(1).toInt(), 252);
    // Read while the panel is open, because configWidth must go on reporting this width once the
    // panel is hidden.
    const int shownWidth = panel->width();
    QCOMPARE(shownWidth, 250);
    cover.slotShowConfigWidget(1);
    QVERIFY(panel->isHidden());
    QVERIFY(!cover.isConfigPinned());
    QCOMPARE(resize.at(1).at(1).toInt(), -252);
    QCOMPARE(cover.configWidth(), shownWidth);
  }
  // The destructor stored the state in the window property file.
  ClipViewerProperty stored;
  WindowConfig::loadClipViewerProperty(nullptr, stored);
  QCOMPARE(stored.ConfigShow, false);
  QVERIFY(stored.ConfigWidth >= 190);
  WindowConfig::destroy();
}

// The panel can be shown in two ways: pinned, by the button or toggle, which resizes the window,
// or automatically from the edge band, which does not. An automatic hide must not close a pinned
// panel.
void OverlaySettingsTest::pinnedAgainstAutomaticShowing() {
  ClipViewerCover cover;
  cover.resize(900, 500);
  cover.show();
  QVERIFY(QTest::qWaitForWindowExposed(&cover, guitest::kWaitMs));
  CViewerConfig* panel = cover.viewerConfig();
  QSignalSpy resize(&cover, &CCustomWidget::sigResize);
  // Unpinned: the edge band shows and hides it, without resizing.
  cover.slotFullShowConfig(true, true);
  QVERIFY(!panel->isHidden());
  cover.slotFullShowConfig(false, true);
  QVERIFY(panel->isHidden());
  QCOMPARE(resize.count(), 0);
  // Opened with the viewer's Config button: pinned.
  CClipViewer* viewer = cover.clipViewer();
  viewer->configButton()->click();
  QVERIFY(!panel->isHidden());
  QVERIFY(cover.isConfigPinned());
  // The same call that hid the unpinned panel above has no effect now.
  cover.slotFullShowConfig(false, true);
  QVERIFY(!panel->isHidden());
  // A double click into full screen with the button on closes it and
  // disables the button.
  QSignalSpy doubleClicked(viewer, &CClipViewer::sigViewerDoubleClicked);
  // The viewer is not in full screen yet, so this is the way in: the panel closes, and the button
  // is switched off and disabled.
  viewer->slotViewerDoubleClicked();
  QVERIFY(panel->isHidden());
  QVERIFY(!viewer->configButton()->isChecked());
  QVERIFY(!viewer->configButton()->isEnabled());
  QCOMPARE(doubleClicked.count(), 1);
  // The viewer must know it is in full screen before the second double click, which is then taken
  // as the way out and enables the button again.
  viewer->setFullScreen(true);
  viewer->slotViewerDoubleClicked();
  QVERIFY(viewer->configButton()->isEnabled());
  // One resize for opening by the button and one for closing by the first double click. Leaving
  // full screen adds none, so the panel is not reopened then.
  QCOMPARE(resize.count(), 2);
}

// Sets values in one cover, saves them, reads the file with a separate tool and loads it into a
// second cover. Both the key order in the file and the restored state are checked.
void OverlaySettingsTest::propertyRoundTripInKeyOrder() {
  const QString path = home().path() + QStringLiteral("/layout.xml");
  // Declared outside the block, because it is compared after the first cover is gone.
  ClipViewerProperty saved;
  {
    ClipViewerCover cover;
    cover.resize(900, 500);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover, guitest::kWaitMs));
    cover.viewerConfig()->applyProperty(panelProperty(1, QStringLiteral("2.2:1"), true));
    CClipViewer* viewer = cover.clipViewer();
    viewer->slotChangeMode(3);
    // Entry 9 of the fit combo is the zoom of 200 percent; the second cover's layout must show
    // zoomMode 200 at the end.
    viewer->fitCombo()->setCurrentIndex(9);
    viewer->anamorphicCombo()->setCurrentIndex(2);
    viewer->markerButton()->setChecked(true);
    // Opens and pins the panel. The open state goes into ConfigShow; the pin does not come back on
    // loading.
    cover.slotShowConfigWidget(1);
    QCoreApplication::processEvents();
    CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
    cover.saveClipViewerProperty(&file);
    QVERIFY(file.save());
    WindowConfig::loadClipViewerProperty(&file, saved);
  }
  QCOMPARE(saved.ViewerShowMode, 3);
  QCOMPARE(saved.ViewerFitSelect, 9);
  QCOMPARE(saved.ViewerAnamorphicSelect, 2);
  QCOMPARE(saved.ViewerMarker, true);
  QCOMPARE(saved.ConfigShow, true);
  QCOMPARE(saved.ViewerRadarSatus, true);
  QCOMPARE(saved.ViewerLineWaveFormLeft, 101);
  QCOMPARE(saved.config.Config_AspectMode, QStringLiteral("2.2:1"));
  // The keys in their order, read by an independent parser.
  QM_QT_REQUIRE_TOOL("xmllint");
  QProcess lint;
  // The path selects the child elements of ClipViewer, and xmllint prints them in document order,
  // which is what makes the order comparison below possible.
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("/Root/ClipViewer/*"), path});
  QVERIFY(lint.waitForFinished(30000));
  QCOMPARE(lint.exitCode(), 0);
  const QString out = QString::fromUtf8(lint.readAllStandardOutput());
  QStringList keys;
  // Takes the element name and its value attribute: <ConfigShow value="1"/> gives ConfigShow and
  // 1.
  QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<(\\w+) value=\"([^\"]*)\"")).globalMatch(out);
  // A QMap sorts by key and would lose the file's order, so the order is kept in the list and the
  // map serves for looking up values.
  QMap<QString, QString> values;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    keys << m.captured(1);
    values[m.captured(1)] = m.captured(2);
  }
  // The viewer's keys come first, then the panel's Config_ keys. A missing, additional or repeated
  // key fails the comparison as well as a moved one.
  const QStringList expected = {
      "ViewerWidth",          "ConfigWidth",           "ConfigShow",             "ViewerClipSelect",
      "ViewerQualitySelect",  "ViewerFitSelect",       "ViewerFlipSelect",       "ViewerShowMode",
      "ViewerRadarSatus",     "ViewerAnamorphicSelect", "ViewerMarker",          "ViewerLoopOn",
      "ViewerLineWaveForm",   "ViewerLineWaveFormTop", "ViewerLineWaveFormDown", "ViewerLineWaveFormLeft",
      "ViewerLineWaveFormRight", "Config_Scaling",     "Config_AspectMode",      "Config_AspectMark",
      "Config_LineThick",     "Config_LineIntent",     "Config_AspectMask",      "Config_AreaMark",
      "Config_AreaSize"};
  QCOMPARE(keys, expected);
  QCOMPARE(values.value("ConfigShow"), QStringLiteral("1"));
  QCOMPARE(values.value("ViewerShowMode"), QStringLiteral("3"));
  QCOMPARE(values.value("Config_AspectMark"), QStringLiteral("1"));
  QCOMPARE(values.value("Config_AreaSize"), QStringLiteral("95%"));
  // The leading space belongs to the item's text and must survive writing and parsing, or the text
  // would no longer match the combo box item.
  QCOMPARE(values.value("ViewerClipSelect"), QStringLiteral(" 2K 2048*1080"));
  // Loaded into a second cover: the same state, the panel open and unpinned.
  ClipViewerCover again;
  again.resize(900, 500);
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again, guitest::kWaitMs));
  // A new object opened for reading, so the second cover gets its values from the saved file.
  CXmlPropertyFile read(path, QIODevice::ReadOnly);
  again.loadClipViewerProperty(&read);
  QVERIFY(!again.viewerConfig()->isHidden());
  QVERIFY(!again.isConfigPinned());
  QCOMPARE(again.configWidth(), saved.ConfigWidth);
  // One record is filled in two halves: the viewer collects its own fields, the panel those of the
  // nested config.
  ClipViewerProperty loaded;
  again.clipViewer()->collectProperty(loaded);
  again.viewerConfig()->collectProperty(loaded.config);
  QCOMPARE(loaded.ViewerShowMode, 3);
  QCOMPARE(loaded.ViewerFitSelect, 9);
  QCOMPARE(loaded.ViewerAnamorphicSelect, 2);
  QCOMPARE(loaded.ViewerMarker, true);
  QCOMPARE(loaded.ViewerClipSelect, saved.ViewerClipSelect);
  QCOMPARE(loaded.config.Config_Scaling, 1);
  QCOMPARE(loaded.config.Config_AspectMode, QStringLiteral("2.2:1"));
  QCOMPARE(loaded.config.Config_LineThick, 6);
  QCOMPARE(loaded.config.Config_AreaSize, QStringLiteral("95%"));
  // Show mode 3 is the split view, so the restored mode must have reached the picture area too.
  QVERIFY(again.clipViewer()->pictureA()->isSplitMode());
  QCOMPARE(again.clipViewer()->viewLayout().zoomMode, 200);
  QCOMPARE(again.clipViewer()->viewLayout().anamorphicIndex, 2);
}

// The columns are the stored size text, whether that size allows scaling, and the item the viewer
// then shows.
void OverlaySettingsTest::cropSurvivesOnlyWhereTheSizeScales_data() {
  QTest::addColumn<QString>("size");
  QTest::addColumn<bool>("scales");
  QTest::addColumn<QString>("shown");
  QTest::newRow("2K") << " 2K 2048*1080" << true << " 2K 2048*1080";
  QTest::newRow("UHD") << "UHD 3840*2160" << true << "UHD 3840*2160";
  QTest::newRow("quarter") << "1/4" << false << "1/4";
  QTest::newRow("full") << "Full" << false << "Full";
  // None of the viewer's items: the default item, which scales.
  QTest::newRow("4K scope") << "4K Scope 4096*1716" << true << " 2K 2048*1080";
}

// Each row stores crop (Config_Scaling 1) together with a size. Where the size does not scale, as
// with "1/4", loading must disable scaling and bring the collected value back to 0.
void OverlaySettingsTest::cropSurvivesOnlyWhereTheSizeScales() {
  QFETCH(QString, size);
  QFETCH(bool, scales);
  QFETCH(QString, shown);
  const QString path = home().path() + QStringLiteral("/layout.xml");
  QVERIFY(writeText(path, "<Root version=\"Quillmar 5.1\"><ClipViewer><ViewerClipSelect value=\"" + size.toUtf8() +
                              "\"/><Config_Scaling value=\"1\"/></ClipViewer></Root>"));
  ClipViewerCover cover;
  CXmlPropertyFile file(path, QIODevice::ReadOnly);
  // Connected before loading, so a crop that is dropped because of the size would be noticed if it
  // emitted a signal.
  QSignalSpy aspect(cover.viewerConfig(), &CViewerConfig::sigAspectChanged);
  cover.loadClipViewerProperty(&file);
  QCOMPARE(aspect.count(), 0);
  QCOMPARE(cover.clipViewer()->outputSizeText(), shown);
  QCOMPARE(cover.clipViewer()->outputSizeCombo()->currentText(), shown);
  QCOMPARE(cover.viewerConfig()->isScalingEnabled(), scales);
  ViewerConfigProperty panel;
  cover.viewerConfig()->collectProperty(panel);
  QCOMPARE(panel.Config_Scaling, scales ? 1 : 0);
  QCOMPARE(cover.clipViewer()->markerSetting().scaling,
           static_cast<int>(scales ? corvel::SCALING_MODE_CROP : corvel::SCALING_MODE_OFF_WITH_MARKER));
}

// Older files hold other size texts, and the file's version decides which are converted. An empty
// quality column leaves that key out too; the quality then comes from the size text or is Speed.
void OverlaySettingsTest::outputSizeMigration_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("stored");  // empty: no key
  QTest::addColumn<QString>("storedQuality");
  QTest::addColumn<QString>("expectSize");
  QTest::addColumn<QString>("expectQuality");
  // "4K(Speed)" is kept as it is for 2.0, while the same text becomes an item in the 3.3 row
  // below.
  QTest::newRow("2.0 old text stays") << "Quillmar 2.0" << "4K(Speed)" << "" << "4K(Speed)" << "Speed";
  QTest::newRow("2.0 plain size") << "Quillmar 2.0" << "4096*2160" << "" << " 4K 4096*2160" << "Speed";
  // 1024*540 is a quarter of 4096*2160 along each side, hence "1/4"; likewise 512*270 becomes
  // "1/8".
  QTest::newRow("2.0 quarter") << "Quillmar 2.0" << "1024*540" << "" << "1/4" << "Speed";
  QTest::newRow("2.0 default") << "Quillmar 2.0" << "" << "" << " 2K 2048*1080" << "Speed";
  QTest::newRow("3.0 quality text") << "Quillmar 3.0" << "2K(Quality)" << "" << " 2K 2048*1080" << "Quality";
  QTest::newRow("3.0 eighth") << "Quillmar 3.0" << "0.5K" << "" << "1/8" << "Speed";
  // The size text says Quality and the separate key says Speed: the key wins, and the text
  // supplies the size alone.
  QTest::newRow("3.0 stored quality wins") << "Quillmar 3.0" << "4K(Quality)" << "Speed" << " 4K 4096*2160" << "Speed";
  QTest::newRow("3.3 old text") << "Quillmar 3.3" << "4K(Speed)" << "" << " 4K 4096*2160" << "Speed";
  QTest::newRow("3.3 8K") << "Quillmar 3.3" << "8K" << "" << "8192*4320" << "Speed";
  QTest::newRow("3.3 6K quality kept") << "Quillmar 3.3" << "6K" << "Quality" << "6144*3240" << "Quality";
  // The plain sizes, the default among them, become items whatever the version.
  QTest::newRow("3.3 plain 2K") << "Quillmar 3.3" << "2048*1080" << "" << " 2K 2048*1080" << "Speed";
  QTest::newRow("3.3 default") << "Quillmar 3.3" << "" << "" << " 2K 2048*1080" << "Speed";
  QTest::newRow("5.1 default") << "Quillmar 5.1" << "" << "" << " 2K 2048*1080" << "Speed";
  QTest::newRow("5.1 plain eighth") << "Quillmar 5.1" << "512*270" << "" << "1/8" << "Speed";
  QTest::newRow("5.1 item stays") << "Quillmar 5.1" << "UHD 3840*2160" << "" << "UHD 3840*2160" << "Speed";
}

// The conversion happens while the record is loaded, so no cover is needed: the record must
// already hold item texts, or the old text where it is kept.
void OverlaySettingsTest::outputSizeMigration() {
  QFETCH(QString, version);
  QFETCH(QString, stored);
  QFETCH(QString, storedQuality);
  QFETCH(QString, expectSize);
  QFETCH(QString, expectQuality);
  const QString path = home().path() + QStringLiteral("/old.xml");
  QByteArray text = "<Root version=\"" + version.toUtf8() + "\"><ClipViewer><ViewerWidth value=\"640\"/>";
  // An empty column writes no element at all, which tests a missing key and not a key with an
  // empty value.
  if (!stored.isEmpty()) text += "<ViewerClipSelect value=\"" + stored.toUtf8() + "\"/>";
  if (!storedQuality.isEmpty()) text += "<ViewerQualitySelect value=\"" + storedQuality.toUtf8() + "\"/>";
  text += "<ConfigShow value=\"2\"/></ClipViewer></Root>";
  QVERIFY(writeText(path, text));
  CXmlPropertyFile file(path, QIODevice::ReadOnly);
  ClipViewerProperty record;
  WindowConfig::loadClipViewerProperty(&file, record);
  QCOMPARE(record.ViewerClipSelect, expectSize);
  QCOMPARE(record.ViewerQualitySelect, expectQuality);
  QCOMPARE(record.ViewerWidth, 640);
  QCOMPARE(record.ConfigShow, false);  // only 1 is true
  QCOMPARE(record.ViewerShowMode, 1);  // missing keys keep the defaults
  QCOMPARE(record.config.Config_AreaSize, QStringLiteral("90%"));
}
