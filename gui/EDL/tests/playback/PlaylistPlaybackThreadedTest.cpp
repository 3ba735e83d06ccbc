// A two-item playlist on the real engine: the demo clip (RAW) and an H.264
// MXF clip, added through the playlist manager and played through the
// player into the clip viewer. The items follow each other in the
// playlist's timeline, and each item's colour settings reach the player:
// changing one item's settings changes that item's pictures only.
#include "GuiTest.h"
#include "TestSupport.h"
#include "Tools.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "Engine/ParameterMng/parametermng.h"

#include <fendrel/Clip.h>
#include <fendrel/DeliverBuffer.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QPair>
#include <QTest>

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kItemFrames = 12;

bool loadFileReader() {
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

QString makeDemoClip(const QString& folder) {
  return QString::fromStdString(testsupport::DemoClip(DEMO_CLIP_PROGRAM, folder.toStdString(), kItemFrames).string());
}

QString makeH264Clip(const QString& folder) {
  QDir().mkpath(folder);
  const QString file = folder + "/H001.MXF";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v " + std::to_string(kItemFrames) +
      " -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" + file.toStdString() +
      "'";
  const auto [status, out] = testsupport::Run(command);
  return status == 0 ? file : QString();
}

// One painted frame: where it sits and a digest of its picture.
struct Shown {
  int clipIndex = -1;
  int clipFrame = -1;
  int status = -1;
  QByteArray digest;
};

// Records each frame the picture area paints for the first time.
class PaintLog : public QObject {
 public:
  explicit PaintLog(CViewRadar* radar) : m_radar(radar) { radar->installEventFilter(this); }
  QMap<int, Shown> frames;  // by playlist frame
  int last = -1;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched != m_radar || m_radar->paintState() != 5) return false;
    const auto held = m_radar->heldBuffer();
    if (!held) return false;
    const int frame = held->GetFrameNumber();
    if (!frames.contains(frame)) {
      Shown shown{held->GetClipIndex(), held->GetClipFrame(), held->GetStatus(), {}};
      if (held->GetPicture() != nullptr) {
        shown.digest = QCryptographicHash::hash(
            QByteArrayView(held->GetPicture(), static_cast<qsizetype>(held->GetPictureSize())),
            QCryptographicHash::Sha1);
      }
      frames.insert(frame, shown);
    }
    last = frame;
    return false;
  }

 private:
  CViewRadar* m_radar;
};

ColorParam ownParam(CClipDataNotifier* clip);

// The clip's own colour settings with another output colour space: a
// choice of the item's that the player develops with.
ColorParam gradedParam(CClipDataNotifier* clip) {
  ColorParam param = ownParam(clip);
  param.ict_color = param.ict_color == ColorParam::COLOR_REC709 ? ColorParam::COLOR_REC2020 : ColorParam::COLOR_REC709;
  return param;
}

ColorParam ownParam(CClipDataNotifier* clip) {
  ColorParam param;
  corvel::IClipMeta* meta = nullptr;
  if (clip->getIClip() != nullptr && corvel::Succeeded(clip->getIClip()->GetClipMeta(&meta)) && meta != nullptr)
    meta->GetDefaultColorParam(0, &param);
  return param;
}

template <typename Done>
bool runUntil(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

class PlaylistPlaybackThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Pairs of clips: two RAW clips (the demo clip, twice), two H.264 MXF
  // clips, and the demo clip with an H.264 MXF clip, which the playlist's
  // check refuses (another frame rate, and RAW with Helvo): nothing of it is
  // played.
  void twoItemsFollowEachOtherWithTheirColourSettings_data() {
    QTest::addColumn<QString>("firstKind");
    QTest::addColumn<QString>("secondKind");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("RAW, RAW") << "demo" << "demo" << QString();
    QTest::newRow("H.264, H.264") << "h264" << "h264" << QString();
    QTest::newRow("RAW, H.264 refused")
        << "demo" << "h264" << QStringLiteral("H001.MXF: FPS is different from the existing Clip in EDL.");
  }

  void twoItemsFollowEachOtherWithTheirColourSettings() {
    QFETCH(QString, firstKind);
    QFETCH(QString, secondKind);
    QFETCH(QString, refusal);
    if (firstKind == "h264" || secondKind == "h264") QM_QT_REQUIRE_TOOL("ffmpeg");
    QVERIFY(loadFileReader());
    const auto make = [&](const QString& kind, const QString& folder) {
      return kind == "demo" ? makeDemoClip(folder) : makeH264Clip(folder);
    };
    const QString firstPath = make(firstKind, home().path() + "/one");
    const QString secondPath = make(secondKind, home().path() + "/two");
    QVERIFY(!firstPath.isEmpty());
    QVERIFY(!secondPath.isEmpty());

    CEngine engine;
    QVERIFY(engine.localHost() != nullptr);
    CClipViewer viewer;
    viewer.resize(960, 540);
    viewer.show();
    QVERIFY(viewer.setEngine(&engine));
    PlaylistManager* manager = engine.playlistManager();
    QVERIFY(manager != nullptr);
    QCOMPARE(manager->player, viewer.mediaPlayer());
    QList<errorInfoList> refused;
    manager->rejectionBox = [&](const QList<errorInfoList>& rows) { refused += rows; };

    CClipDataNotifier* first = engine.clipManager().clipThread().openClip(firstPath);
    CClipDataNotifier* second = engine.clipManager().clipThread().openClip(secondPath);
    QVERIFY(first != nullptr);
    QVERIFY(second != nullptr);

    // The two items, added as the viewer's "add to playlist" does, each
    // request answered by the clip thread before the next.
    manager->slotAddPlaylist(QString(), "two", "PL1");
    manager->currentPlaylistId = "PL1";
    const QSharedPointer<Playlist> pl = manager->playlists.value("PL1");
    QVERIFY(pl);
    ColorParam firstParam = ownParam(first);
    ColorParam secondParam = ownParam(second);
    for (CClipDataNotifier* clip : {first, second}) {
      // The clip in the viewer is the one added.
      engine.setCurrentClip(clip);
      // The grading panel's reset that follows a selection.
      if (ParameterDataNotifier* block = engine.parameterMng()->getParameterData(clip)) block->notifyDataReseted();
      QVERIFY(runUntil(
          [&] { return viewer.mediaPlayer()->currentClip() == clip && !viewer.mediaPlayer()->isReadying(); },
          guitest::kWaitMs));
      manager->slotInsertClipToCurrentPlaylist(clip, corvel::FLIP_TYPE_NONE, 100,
                                               clip == first ? &firstParam : &secondParam);
      QVERIFY(runUntil([&] { return manager->dispatchedCount == 0 && manager->pendingRequests.isEmpty(); },
                       guitest::kWaitMs));
    }
    QStringList reasons;
    for (const auto& row : refused) reasons << row.path + ": " + row.message;
    if (!refusal.isEmpty()) {
      QCOMPARE(reasons, QStringList{refusal});
      QCOMPARE(pl->size(), 1);
      return;
    }
    QVERIFY2(refused.isEmpty(), qPrintable(reasons.join("; ")));
    QCOMPARE(pl->size(), 2);
    // The items hold the manager's own clip objects of those files.
    QVERIFY(pl->item(0)->clip != nullptr && pl->item(1)->clip != nullptr);
    QCOMPARE(pl->item(0)->clip->clipPath(), first->clipPath());
    QCOMPARE(pl->item(1)->clip->clipPath(), second->clipPath());
    const int length = pl->framesBefore(-1);
    QCOMPARE(length, 2 * kItemFrames);

    PaintLog log(viewer.viewRadar());
    // Plays the playlist from its start; the frames painted, by playlist frame.
    const auto playThrough = [&]() -> std::optional<QMap<int, Shown>> {
      log.frames.clear();
      log.last = -1;
      manager->slotPlay("PL1");
      if (!runUntil([&] { return viewer.mediaPlayer()->mode() == 2 && !viewer.mediaPlayer()->isReadying(); },
                    guitest::kWaitMs))
        return std::nullopt;
      viewer.mediaPlayer()->cueup(0);
      viewer.mediaPlayer()->play(0);
      if (!runUntil([&] { return log.last == length - 1; }, 120000)) return std::nullopt;
      viewer.mediaPlayer()->stop();
      return log.frames;
    };

    const auto plain = playThrough();
    QVERIFY2(plain.has_value(), qPrintable(QString("last painted frame %1 of %2").arg(log.last).arg(length)));
    // The items follow each other: the first item's frames, then the second's.
    // "playlist frame: item / frame in the item's clip / status" of every
    // painted frame, against the timeline of the two items.
    QStringList shown;
    QStringList expected;
    for (auto it = plain->cbegin(); it != plain->cend(); ++it) {
      const int frame = it.key();
      shown << QString("%1: %2/%3/%4").arg(frame).arg(it->clipIndex).arg(it->clipFrame).arg(it->status);
      expected << QString("%1: %2/%3/0").arg(frame).arg(frame < kItemFrames ? 0 : 1).arg(frame % kItemFrames);
      QVERIFY(!it->digest.isEmpty());
    }
    QVERIFY2(shown == expected, qPrintable(shown.join(", ")));
    QStringList numbers;
    for (int frame : plain->keys()) numbers << QString::number(frame);
    QVERIFY2(plain->firstKey() == 0 && plain->lastKey() == length - 1, qPrintable(numbers.join(", ")));
    QVERIFY2(plain->contains(kItemFrames - 1) || plain->contains(kItemFrames),
             "no frame painted at the boundary between the items");
    QVERIFY(shown.size() >= length / 2);

    // Each item's colour settings reach the player: a change to one item
    // changes that item's pictures and leaves the other's.
    for (int graded : {0, 1}) {
      pl->setItemColorParam(graded, gradedParam(graded == 0 ? first : second));
      pl->setItemColorParam(1 - graded, 1 - graded == 0 ? firstParam : secondParam);
      const auto changed = playThrough();
      QVERIFY(changed.has_value());
      int differing = 0;
      int same = 0;
      for (auto it = changed->cbegin(); it != changed->cend(); ++it) {
        if (!plain->contains(it.key())) continue;
        const bool differs = plain->value(it.key()).digest != it->digest;
        const int item = it.key() / kItemFrames;  // by the playlist's timeline
        if (item == graded) {
          differing += differs ? 1 : 0;
        } else {
          QVERIFY2(!differs, qPrintable(QString("item %1 frame %2 changed").arg(item).arg(it.key())));
          ++same;
        }
      }
      QVERIFY2(differing > 0, qPrintable(QString("item %1's pictures did not change").arg(graded)));
      QVERIFY(same > 0);
    }
  }
};

std::unique_ptr<QObject> makePlaylistPlaybackThreadedTest() {
  return std::make_unique<PlaylistPlaybackThreadedTest>();
}

#include "PlaylistPlaybackThreadedTest.moc"
