// The viewer's share of the EDL storyboard on the fake engine: a loaded
// playlist on the timeline (a mark at each item start, the second mark at
// items whose clip is missing), the storyboard's cues and the storyboard
// following the position, the command that adds the shown clip to the
// current playlist, and an item's parameters applied again.
#include "ClipViewerTests.h"
#include "ViewerRig.h"

#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"

#include <QComboBox>
#include <QFile>
#include <QSharedPointer>

#include <vector>

using viewertest::ViewerRig;

namespace {

// The storyboard as the manager sees it: the items made current, in order.
class RecordingStoryboard : public IPlaylistStoryboard {
 public:
  void initItemWidgets(int) override {}
  void showPlaylist(const QSharedPointer<Playlist>&) override {}
  void clearItems() override {}
  void setPlaylistId(const QString&) override {}
  void selectItem(int) override {}
  void setCurrentItem(int index) override { current.push_back(index); }
  void updatePlaylistItem(int, PlaylistItem*) override {}
  std::vector<int> current;
};

PlaylistItem playlistItemOf(CClipDataNotifier* clip, std::uint32_t frames) {
  PlaylistItem item;
  item.clip = clip;
  item.inPoint = corvel::CTimecode(0, corvel::FRAMEMODE_24);
  item.outPoint = corvel::CTimecode(frames, corvel::FRAMEMODE_24);
  return item;
}

// Items of 10, 20 and 5 frames; the second has no clip. The rig's clip
// gets a path that exists, so only the second counts as missing.
QSharedPointer<Playlist> threeItems(ViewerRig& rig, const QString& folder, const QString& id) {
  const QString path = folder + QStringLiteral("/A001C001.MXF");
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write("clip");
  rig.clip.setClipPath(path);
  auto playlist = QSharedPointer<Playlist>::create(id, QString(), QStringLiteral("reel"), QStringLiteral("01:00:00:00"));
  playlist->fps = corvel::FRAMEMODE_24;
  playlist->appendItem(playlistItemOf(&rig.clip, 10));
  playlist->appendItem(playlistItemOf(nullptr, 20));
  playlist->appendItem(playlistItemOf(&rig.clip, 5));
  return playlist;
}

}  // namespace

void ViewerPlaylistThreadedTest::playlistOnTheTimeline() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  const auto playlist = threeItems(rig, home().path(), QStringLiteral("PL3"));
  rig.engine.setCurrentPlaylist(playlist.toWeakRef());
  QCOMPARE(rig.bridge->mode(), 2);
  CViewSlider* timeline = rig.viewer->viewSlider();
  QSliderView* track = timeline->sliderView();
  QVERIFY(track->isPlaylistMode());
  QCOMPARE(track->chunkStartValues(), (QList<std::int32_t>{0, 10, 30}));
  QCOMPARE(track->gapStartValues(), (QList<std::int32_t>{10}));
  QCOMPARE(track->maximum(), 34);
  QCOMPARE(timeline->markOut(), 34);
  // The boxes count from the record start 01:00:00:00 at 24 frames.
  QCOMPARE(rig.viewer->inBox()->frame(), 86400U);
  QCOMPARE(rig.viewer->outBox()->frame(), 86400U + 34U);
  QCOMPARE(rig.viewer->durationBox()->frame(), 35U);
  // A single clip again: no item marks, the marks back.
  rig.engine.setCurrentClip(&rig.clip);
  QCOMPARE(rig.bridge->mode(), 1);
  QVERIFY(!track->isPlaylistMode());
  QVERIFY(track->chunkStartValues().isEmpty());
  QVERIFY(track->gapStartValues().isEmpty());
  QCOMPARE(track->maximum(), 249);
}

// The storyboard's cue (sigCueup, connected by the viewer) moves the player
// and the position; the storyboard follows the item the position enters,
// once per item.
void ViewerPlaylistThreadedTest::storyboardCuesAndFollowsThePosition() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  PlaylistManager* manager = rig.engine.playlistManager();
  RecordingStoryboard storyboard;
  manager->setStoryboard(&storyboard);
  const auto playlist = threeItems(rig, home().path(), QStringLiteral("PL3"));
  rig.engine.setCurrentPlaylist(playlist.toWeakRef());
  QCOMPARE(rig.bridge->mode(), 2);
  storyboard.current.clear();
  rig.fake->log.Clear();
  emit manager->sigCueup(12);
  QVERIFY(rig.fake->log.Count("Cueup(12)") == 1);
  QCOMPARE(rig.viewer->positionBox()->frame(), 86400U + 12U);
  QCOMPARE(rig.viewer->playSlider()->value(), 12);
  emit manager->sigCueup(13);  // the same item: nothing new
  emit manager->sigCueup(31);
  emit manager->sigCueup(0);
  QCOMPARE(storyboard.current, (std::vector<int>{1, 2, 0}));
  // A cue beyond the end stops at the last frame.
  emit manager->sigCueup(500);
  QCOMPARE(rig.viewer->playSlider()->value(), 34);
  QCOMPARE(storyboard.current.back(), 2);
  manager->setStoryboard(nullptr);
}

// The command adds the shown single clip after the current item with the
// viewer's flip and anamorphic choice and the clip's current colour
// settings; with a playlist shown it adds nothing.
void ViewerPlaylistThreadedTest::addPlayClipToEdl() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  // A RAW clip whose file exists passes the playlist's clip checks.
  const QString path = home().path() + QStringLiteral("/A001C001.MXF");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  rig.clip.setClipPath(path);
  rig.clipEngine.meta->codec = 5;
  PlaylistManager* manager = rig.engine.playlistManager();
  int refusals = 0;
  manager->rejectionBox = [&refusals](const QList<errorInfoList>&) { ++refusals; };
  auto target = QSharedPointer<Playlist>::create(QStringLiteral("PL5"), QString(), QStringLiteral("cuts"),
                                                 QStringLiteral("00:00:00:00"));
  manager->playlists.insert(target->id, target);
  manager->currentPlaylistId = target->id;
  ParameterDataNotifier* parameters = rig.engine.parameterMng()->getParameterData(&rig.clip);
  QVERIFY(parameters != nullptr);
  parameters->currentParam().ict_gain1 = 0.5f;
  rig.viewer->flipCombo()->setCurrentIndex(2);        // vertical
  rig.viewer->anamorphicCombo()->setCurrentIndex(1);  // 1.3 at the fixed default size
  QVERIFY(QMetaObject::invokeMethod(rig.viewer, "slotAddPlayClipToEdl", Qt::DirectConnection));
  QCOMPARE(target->size(), 1);
  const auto item = target->item(0);
  QCOMPARE(refusals, 0);
  QCOMPARE(item->path, path);
  QCOMPARE(item->flip, corvel::FLIP_TYPE_VERTICAL);
  QCOMPARE(item->anamorphic, 130U);
  QVERIFY(item->haveParam);
  QCOMPARE(item->colorParam.ict_gain1, 0.5f);
  // A shown playlist is not added to a playlist.
  const auto shown = threeItems(rig, home().path(), QStringLiteral("PL3"));
  rig.engine.setCurrentPlaylist(shown.toWeakRef());
  QCOMPARE(rig.bridge->mode(), 2);
  rig.viewer->slotAddPlayClipToEdl();
  QCOMPARE(target->size(), 1);
  manager->rejectionBox = nullptr;
}

void ViewerPlaylistThreadedTest::itemParametersAppliedAgain_data() {
  QTest::addColumn<bool>("wholePlaylist");
  QTest::addColumn<QString>("changedPlaylist");
  QTest::addColumn<int>("changedItem");
  QTest::addColumn<QString>("expectedCall");
  QTest::addColumn<int>("expectedCount");
  QTest::newRow("loaded playlist") << true << "PL3" << 2 << "SetEDLParameters" << 1;
  QTest::newRow("another playlist") << true << "PL4" << 2 << "SetEDLParameters" << 0;
  QTest::newRow("loaded item") << false << "PL3" << 2 << "Ready(" << 1;
  QTest::newRow("another item") << false << "PL3" << 0 << "Ready(" << 0;
  QTest::newRow("item of another playlist") << false << "PL4" << 2 << "Ready(" << 0;
}

void ViewerPlaylistThreadedTest::itemParametersAppliedAgain() {
  QFETCH(bool, wholePlaylist);
  QFETCH(QString, changedPlaylist);
  QFETCH(int, changedItem);
  QFETCH(QString, expectedCall);
  QFETCH(int, expectedCount);
  ViewerRig rig;
  QVERIFY(rig.ok);
  const auto playlist = threeItems(rig, home().path(), QStringLiteral("PL3"));
  if (wholePlaylist) {
    rig.engine.setCurrentPlaylist(playlist.toWeakRef());
    QCOMPARE(rig.bridge->mode(), 2);
  } else {
    rig.engine.setCurPLItem(playlist.toWeakRef(), 2);
    QCOMPARE(rig.bridge->mode(), 3);
  }
  rig.fake->log.Clear();
  emit rig.engine.playlistManager()->sigPLItemParamChange(changedPlaylist, changedItem);
  // Without the main window's wiring nothing reaches the viewer.
  QCOMPARE(rig.fake->log.Count(expectedCall.toStdString()), 0);
  rig.viewer->slotPLItemParamChange(changedPlaylist, changedItem);
  QCOMPARE(rig.fake->log.Count(expectedCall.toStdString()), expectedCount);
  QCOMPARE(rig.bridge->mode(), wholePlaylist ? 2 : 3);
}
