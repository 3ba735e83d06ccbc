// The main window's share of the EDL window: the docked panel, the EDL
// menu and its two stored settings, and the wiring to the playlist
// manager once the engine is set.
#include "ClipBrowser/cclipbrowser.h"
#include "ClipViewer/cclipviewer.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cengine.h"
#include "GuiTest.h"
#include "cmainwindow.h"
#include "quillmarsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>
#include <vector>

namespace {

// The browser's clip objects for any paths: clips at 24 frames whose files
// do not exist.
class GoneClips : public IPlaylistClipRequests {
 public:
  void dropRequests() override {}
  void dispatch(const PlaylistClipRequest&) override {}
  QList<CClipDataNotifier*> clipsByPaths(const QStringList& paths) override {
    QList<CClipDataNotifier*> out;
    for (const QString& path : paths) {
      auto clip = std::make_unique<CClipDataNotifier>();
      clip->setClipPath(path);
      clip->setFileName(path.section(QLatin1Char('/'), -1));
      METADATE record;
      record.startTimecode = corvel::CTimecode(0, corvel::FRAMEMODE_24);
      record.durationTimecode = corvel::CTimecode(48, corvel::FRAMEMODE_24);
      clip->setMetadata(record);
      out.append(clip.get());
      m_clips.push_back(std::move(clip));
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<CClipDataNotifier>> m_clips;
};

}  // namespace

class MainWindowEdlTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dockAndMenu() {
    CMainWindow window;
    CEDLImport* edl = window.edlImport();
    QVERIFY(edl != nullptr);
    QCOMPARE(window.edlImportDock()->widget(), edl);
    QCOMPARE(edl->panelId(), 7);
    QCOMPARE(window.edlMenu()->title(), QStringLiteral("EDL"));
    const QStringList names = {"CMX3600", "File16", "File32"};
    for (int f = 0; f < 3; ++f) {
      QAction* action = window.edlFormatAction(f);
      QVERIFY(action != nullptr);
      QCOMPARE(action->text(), names[f]);
      QVERIFY(action->isCheckable());
      QCOMPARE(action->isChecked(), f == 0);
      QVERIFY(action->actionGroup()->isExclusive());
    }
    QCOMPARE(window.useClipNameAction()->text(), QStringLiteral("UseClipName"));
    QVERIFY(window.useClipNameAction()->isCheckable());
    QVERIFY(!window.useClipNameAction()->isChecked());
    QCOMPARE(edl->edlNameFormat(), 0);
    QVERIFY(!edl->useClipName());
  }

  // The menu sets the window and the manager and stores both keys; the
  // next main window starts with them.
  void menuSettingsStored() {
    CEngine engine;
    {
      CMainWindow window;
      window.setEngine(&engine);
      window.edlFormatAction(2)->trigger();
      window.useClipNameAction()->trigger();
      QCOMPARE(window.edlImport()->edlNameFormat(), 2);
      QVERIFY(window.edlImport()->useClipName());
      QCOMPARE(engine.playlistManager()->edlNameFormat, 2);
      QVERIFY(engine.playlistManager()->useClipName);
      QVERIFY(!window.edlFormatAction(0)->isChecked());
    }
    const QSettings ini(QuillmarSettings::filePath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("EDLSetting/EdlFileName")).toInt(), 2);
    QCOMPARE(ini.value(QStringLiteral("EDLSetting/UseClipName")).toBool(), true);
    CMainWindow again;
    QCOMPARE(again.edlImport()->edlNameFormat(), 2);
    QVERIFY(again.edlImport()->useClipName());
    QVERIFY(again.edlFormatAction(2)->isChecked());
    QVERIFY(again.useClipNameAction()->isChecked());
    // The stored values reach the manager with the engine.
    engine.playlistManager()->edlNameFormat = 0;
    engine.playlistManager()->useClipName = false;
    again.setEngine(&engine);
    QCOMPARE(engine.playlistManager()->edlNameFormat, 2);
    QVERIFY(engine.playlistManager()->useClipName);
  }

  // A stored format outside 0..2 reads as CMX3600.
  void strayStoredFormat() {
    {
      QSettings ini(QuillmarSettings::filePath(), QSettings::IniFormat);
      ini.setValue(QStringLiteral("EDLSetting/EdlFileName"), 7);
    }
    CMainWindow window;
    QCOMPARE(window.edlImport()->edlNameFormat(), 0);
    QVERIFY(window.edlFormatAction(0)->isChecked());
  }

  // With the engine set, the manager and the window reach each other.
  void wiredToTheManager() {
    CEngine engine;
    CMainWindow window;
    window.setEngine(&engine);
    PlaylistManager* manager = engine.playlistManager();
    CEDLImport* edl = window.edlImport();
    emit manager->sigSetFPSText(corvel::FRAMEMODE_25);
    QCOMPARE(edl->fpsLabel()->text(), QStringLiteral("25"));
    emit manager->sigInit(3);
    QCOMPARE(edl->freeRowCount(), 3);
    emit manager->sigUpdateEdlRowCount(0, 2);
    QCOMPARE(edl->rows().size(), 2);
    emit manager->sigRemoveEdlItem(0);
    QCOMPARE(edl->rows().size(), 1);
    emit manager->sigClearEdlItem();
    QCOMPARE(edl->rows().size(), 0);
    edl->handleField()->setText(QStringLiteral("12"));
    QCOMPARE(manager->storyboardHandle, 12);
    // The record start comes from the manager (no current playlist: empty).
    QCOMPARE(emit edl->sigGetRecIn(), manager->slotGetRecIn());
    QCOMPARE(emit edl->sigGetUnlinkClipIndex(QStringLiteral("R1")), -1);
  }

  // An import in the wired main window: the tree makes the playlist, the
  // manager takes the items and fills the table through its row signals.
  void importThroughTheWiredWindow() {
    CEngine engine;
    CMainWindow window;
    window.setEngine(&engine);
    engine.playlistManager()->init();
    CEDLImport* edl = window.edlImport();
    edl->fpsCombo()->setCurrentIndex(1);
    edl->importEdlFile(QStringLiteral(QM_EDL_WINDOW_TEST_DIR "/fixtures/cuts.edl"));
    QCOMPARE(edl->table()->rowCount(), 3);
    QCOMPARE(edl->table()->item(1, CEDLImport::ColReel)->text(), QStringLiteral("B002C001"));
    QCOMPARE(edl->table()->item(2, CEDLImport::ColRecOut)->text(), QStringLiteral("01:00:03:19"));
    QCOMPARE(edl->fpsLabel()->text(), QStringLiteral("24"));
    QTreeWidgetItem* root = edl->playlistTree()->topLevelItem(0);
    QVERIFY(root != nullptr);
    bool named = false;
    for (int i = 0; i < root->childCount(); ++i) named = named || root->child(i)->text(0) == QStringLiteral("cuts.edl");
    QVERIFY(named);
  }

  // The clip browser's two insert commands reach the manager's insertion:
  // the bin's paths are checked in order (here clips whose files are gone,
  // so each is refused with its name); the other command takes the
  // browser's own clips (none here), never its argument. Neither leaves a
  // playlist behind for clips that were all refused.
  void insertCommandsWired() {
    CEngine engine;
    CMainWindow window;
    window.setEngine(&engine);
    PlaylistManager* manager = engine.playlistManager();
    manager->init();
    GoneClips requests;
    manager->setClipRequests(&requests);
    QList<QStringList> refused;
    manager->rejectionBox = [&refused](const QList<errorInfoList>& rows) {
      QStringList names;
      for (const errorInfoList& row : rows) names.append(row.path);
      refused.append(names);
    };
    const auto playlists = manager->playlists.size();
    const QStringList paths{QStringLiteral("/media/A001C001.MXF"), QStringLiteral("/media/A001C002.MXF")};
    emit window.clipBrowser()->sigInsertBinItem(QVector<QString>(paths.begin(), paths.end()));
    QCOMPARE(refused, (QList<QStringList>{QStringList{"A001C001.MXF", "A001C002.MXF"}}));
    emit window.clipBrowser()->sigInsertMXFItem(QVector<QString>{QStringLiteral("/media/ignored.MXF")});
    // The argument was not checked: no second refusal names it.
    QCOMPARE(refused.size(), 1);
    QCOMPARE(manager->playlists.size(), playlists);
    manager->setClipRequests(nullptr);
    manager->rejectionBox = nullptr;
  }

  // The manager's two viewer signals: the pasted parameters to the main
  // window's viewer (connected by the main window) and the storyboard's cue
  // (connected by the viewer). Each connection exists exactly once.
  void viewerSignalsWired() {
    CEngine engine;
    CMainWindow window;
    window.setEngine(&engine);
    window.setEngine(&engine);  // a second call adds nothing
    PlaylistManager* manager = engine.playlistManager();
    CClipViewer* viewer = window.clipViewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(QObject::disconnect(manager, &PlaylistManager::sigPLItemParamChange, viewer,
                                &CClipViewer::slotPLItemParamChange));
    QVERIFY(!QObject::disconnect(manager, &PlaylistManager::sigPLItemParamChange, viewer,
                                 &CClipViewer::slotPLItemParamChange));
    QVERIFY(QObject::disconnect(manager, &PlaylistManager::sigCueup, viewer, &CClipViewer::onPlayValueChange));
    QVERIFY(!QObject::disconnect(manager, &PlaylistManager::sigCueup, viewer, &CClipViewer::onPlayValueChange));
  }
};

std::unique_ptr<QObject> makeMainWindowEdlTest() { return std::make_unique<MainWindowEdlTest>(); }

#include "MainWindowEdlTest.moc"
