/*
 * Checks how CMainWindow connects the grading panel with the dock, the LUT view and the engine.
 * Each test builds its own window, and the settings file has to be written before that, because
 * the window's LUT view depends on it from construction. The last test follows a value from the
 * panel through the playlist manager's callback.
 */
#include "PanelTests.h"

#include "ClipViewer/clutview.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cengine.h"
#include "cmainwindow.h"

namespace {

class WindowTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void panelInItsDock();
  void lutViewHandedOver_data();
  void lutViewHandedOver();
  void engineWiring();
};

void WindowTest::panelInItsDock() {
  CMainWindow window;
  CParameterSetting* panel = window.parameterSetting();
  QVERIFY(panel != nullptr);
  QCOMPARE(window.parameterSettingDock()->widget(), panel);
  QCOMPARE(window.parameterSettingDock()->objectName(), QString("Parameter Setting"));
  QCOMPARE(panel->panelId(), CParameterSetting::kPanelId);
  QCOMPARE(window.dockWidgetArea(window.parameterSettingDock()), Qt::RightDockWidgetArea);
}

void WindowTest::lutViewHandedOver_data() {
  QTest::addColumn<bool>("debugView");
  QTest::newRow("off") << false;
  QTest::newRow("on") << true;
}

void WindowTest::lutViewHandedOver() {
  QFETCH(bool, debugView);
  // With no settings written, the "off" row also covers the default: both lutView() calls must
  // then return null.
  if (debugView) paneltest::writeSettings(home().documents(), "[Debug]\n3DLutView=true\n");
  CMainWindow window;
  QCOMPARE(window.parameterSetting()->lutView() != nullptr, debugView);
  QCOMPARE(window.parameterSetting()->lutView(), window.lutView());
}

void WindowTest::engineWiring() {
  CEngine engine;
  // A stack object would be deleted twice, since the window owns the panel once it is passed in.
  auto* panel = new paneltest::TestPanel();  // the window's from here on
  CMainWindow window(panel);
  window.setEngine(&engine);
  // The engine's RAW development object.
  QVERIFY(engine.localHost() != nullptr);
  QVERIFY(panel->rawDevelopment() != nullptr);
  // The playlist manager reads the panel's current values.
  PlaylistManager* playlists = engine.playlistManager();
  QVERIFY(playlists != nullptr);
  QVERIFY(static_cast<bool>(playlists->currentParamSource));
  // Changing the value after setEngine proves that the callback reads the panel at call time and
  // holds no earlier copy.
  panel->changeCinema([](CinemaParam& c) { c.input.kelvin = 4700; });
  ParamSettingData values;
  playlists->currentParamSource(values);
  QCOMPARE(values.cinema.input.kelvin, 4700);
}

}  // namespace

std::unique_ptr<QObject> makeWindowTest() { return std::make_unique<WindowTest>(); }

#include "WindowTest.moc"
