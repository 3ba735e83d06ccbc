#include "ClipDataTests.h"
#include "GuiMedia.h"
#include "RawClipFixture.h"
#include "Tools.h"

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class EngineAnswers : public IClipCallback, public IThumCallback {
 public:
  void onClipReady(CClipDataNotifier* clip, const QUuid*) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clips.push_back(clip);
  }
  void onThumReady(CClipDataNotifier* clip, const QUuid*) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_thumbs.push_back(clip);
  }
  std::vector<CClipDataNotifier*> clips() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clips;
  }
  std::size_t thumbs() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_thumbs.size();
  }

 private:
  mutable std::mutex m_lock;
  std::vector<CClipDataNotifier*> m_clips;
  std::vector<CClipDataNotifier*> m_thumbs;
};

// The file reader the engine decodes RAW pictures with, loaded once before
// the engine first looks it up by name.
bool preloadFileReader() {
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

}  // namespace

void EndToEndThreadedTest::clipsAndMetadata() {
  QVERIFY(preloadFileReader());
  const QString folder = home().path() + "/card";
  QVERIFY(QDir().mkpath(folder));
  const QString first = folder + "/A001C001.MXF";
  const QString second = folder + "/A001C002.MXF";
  guimedia::writeRawClip(first.toStdString(), 6, 0, 1);
  guimedia::writeRawClip(second.toStdString(), 4, 100, 2);
  CEngine engine;
  QVERIFY(engine.localHost() != nullptr);
  EngineAnswers owner;
  const QUuid id = QUuid::createUuid();
  engine.clipManager().requestClip(&owner, id, first);
  engine.clipManager().requestClip(&owner, id, second);
  QTRY_COMPARE_WITH_TIMEOUT(owner.clips().size(), std::size_t{2}, guitest::kWaitMs);
  const auto clips = owner.clips();
  QCOMPARE(clips[0]->clipPath(), first);
  QCOMPARE(clips[0]->metadata(0).durationTimecode.GetFrame(), 6u);
  QCOMPARE(clips[1]->metadata(0).durationTimecode.GetFrame(), 4u);
  QCOMPARE(clips[1]->metadata(0).startTimecode.GetFrame(), 100u);
  for (CClipDataNotifier* clip : clips) QCOMPARE(clip->thread(), QCoreApplication::instance()->thread());
  // The synchronous open answers the cached object.
  QCOMPARE(engine.clipManager().clipThread().openClip(first), clips[0]);
}

// A folder of RAW clips of our coding and an H.264 4:2:2 intra clip in MXF
// from the ffmpeg command line: the clip data manager gives each a
// thumbnail made by the engine's image generator, and the bars' red patch
// of the H.264 clip comes out red.
void EndToEndThreadedTest::thumbnailsOfCodedRawAndH264Clips() {
  QM_QT_REQUIRE_TOOL("ffmpeg");
  QVERIFY(preloadFileReader());
  const QString folder = home().path() + "/card";
  QVERIFY(QDir().mkpath(folder));
  const QStringList raws{folder + "/A001C004.MXF", folder + "/A001C005.MXF"};
  for (int i = 0; i < raws.size(); ++i) {
    testsupport::WriteKitMxf(raws[i].toStdString(), playback_test::RawClip(3, static_cast<std::uint32_t>(11 + i)));
  }
  const QString h264 = folder + "/H001.MXF";
  QVERIFY(testsupport::Ffmpeg("-f lavfi -i smptehdbars=size=1920x1080:rate=24 -frames:v 3 -c:v libx264 "
                              "-profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf " +
                              h264.toStdString()));
  CEngine engine;
  QVERIFY(engine.localHost() != nullptr);
  QVERIFY(engine.clipDataManager() != nullptr);
  QList<CClipDataNotifier*> clips;
  for (const QString& path : QStringList{raws[0], raws[1], h264}) {
    CClipDataNotifier* clip = engine.clipManager().clipThread().openClip(path);
    QVERIFY2(clip != nullptr, qPrintable(path));
    clips.append(clip);
  }
  engine.clipDataManager()->requestClipDataList(clips);
  for (CClipDataNotifier* clip : clips) {
    QTRY_VERIFY_WITH_TIMEOUT(!clip->thumbnailPending(), 120000);
    const QImage& picture = clip->thumbnail();
    QVERIFY2(!picture.isNull(), qPrintable(clip->clipPath()));
    // Not one flat colour: a picture came out of the clip.
    const QRgb corner = picture.pixel(0, 0);
    bool varies = false;
    for (int y = 0; y < picture.height() && !varies; y += 7) {
      for (int x = 0; x < picture.width() && !varies; x += 7) varies = picture.pixel(x, y) != corner;
    }
    QVERIFY2(varies, qPrintable(clip->clipPath()));
  }
  // The bars: the sixth of the seven top bars is red (in the top two thirds,
  // between 5/7 and 6/7 of the width; the left and right eighths are side
  // panels on HD bars).
  const QImage& bars = clips[2]->thumbnail();
  QCOMPARE(bars.size(), QSize(240, 135));
  const int left = 30;
  const int barWidth = (240 - 2 * left) / 7;
  const QColor red = bars.pixelColor(left + barWidth * 5 + barWidth / 2, 40);
  QVERIFY2(red.red() > 120 && red.green() < 60 && red.blue() < 60, qPrintable(red.name()));
  // Metadata for every clip: the H.264 clip is 3 frames long.
  engine.clipDataManager()->requestMetadataList(clips);
  QTRY_VERIFY_WITH_TIMEOUT(clips[2]->metadata(0).durationTimecode.GetFrame() == 3u, guitest::kWaitMs);
  QCOMPARE(clips[0]->metadata(0).durationTimecode.GetFrame(), 3u);
}

void EndToEndThreadedTest::bridgeDeliversEveryFrameInOrder() {
  QVERIFY(preloadFileReader());
  const QString file = home().path() + "/A001C003.MXF";
  const int frames = 48;
  guimedia::writeRawClip(file.toStdString(), frames, 0, 3);
  CEngine engine;
  QVERIFY(engine.localHost() != nullptr);
  CClipDataNotifier* clip = engine.clipManager().clipThread().openClip(file);
  QVERIFY(clip != nullptr);
  QObject* object = nullptr;
  QVERIFY(engine.createMediaPlayer(&object));
  auto* bridge = qobject_cast<MediaPlayer*>(object);
  PaintWakeup wakeup;
  bridge->setPaintWakeup(&wakeup);
  // The viewer's side: a worker takes each frame once woken.
  std::atomic<bool> stop{false};
  std::mutex takenLock;
  std::vector<std::int32_t> taken;
  std::vector<std::uint32_t> stamps;
  std::thread viewer([&] {
    while (!stop.load()) {
      {
        std::unique_lock<std::mutex> lock(wakeup.mutex);
        wakeup.condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakeup.pending > 0; });
        wakeup.pending = 0;
      }
      if (auto frame = bridge->takeVideoBuffer()) {
        std::lock_guard<std::mutex> lock(takenLock);
        taken.push_back(frame->GetFrameNumber());
        stamps.push_back(frame->GetColorStamp());
      }
    }
  });
  engine.setCurrentClip(clip);
  ParameterDataNotifier* block = engine.parameterMng()->getParameterData(clip);
  QVERIFY(block != nullptr);
  bridge->setShowMode(1);
  block->notifyDataReseted();
  QVERIFY(!bridge->isReadying());
  QCOMPARE(bridge->currentClip(), clip);
  bridge->sendColorSetting(1);
  const std::uint32_t version = bridge->currentVersion();
  {
    std::lock_guard<std::mutex> lock(takenLock);
    taken.clear();
    stamps.clear();
  }
  bridge->play(0);
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard<std::mutex> lock(takenLock);
        return !taken.empty() && taken.back() == frames - 1;
      }(),
      120000);
  // The viewer goes first; releasing the player while it plays is clean
  // (a frame waiting for the viewer is dropped and its thread freed).
  stop = true;
  viewer.join();
  engine.releaseMediaPlayer(bridge);
  std::lock_guard<std::mutex> lock(takenLock);
  std::vector<std::int32_t> played;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (played.empty() || taken[i] != played.back()) played.push_back(taken[i]);
  }
  QCOMPARE(static_cast<int>(played.size()), frames);
  for (int i = 0; i < frames; ++i) QCOMPARE(played[static_cast<std::size_t>(i)], i);
  // Every frame after the push carries its version (the player may add
  // feature bits above the low 28).
  QVERIFY(!stamps.empty());
  QCOMPARE(stamps.back() & 0xF000FFFFU, version);
}

void EndToEndThreadedTest::twoEnginesInEitherOrder_data() {
  QTest::addColumn<bool>("firstGoesFirst");
  QTest::newRow("first made, first gone") << true;
  QTest::newRow("last made, first gone") << false;
}

// Two facades on the real library in one process: each has its own image
// generator on the one shared host. The first to go must leave the host
// whole for the other (ASan reports any use of a freed host, as in the
// thumbnail generator's teardown), which still reads and writes EDLs.
void EndToEndThreadedTest::twoEnginesInEitherOrder() {
  QFETCH(bool, firstGoesFirst);
  auto first = std::make_unique<CEngine>();
  auto second = std::make_unique<CEngine>();
  QVERIFY(first->localHost() != nullptr);
  QCOMPARE(second->localHost(), first->localHost());
  std::unique_ptr<CEngine>& gone = firstGoesFirst ? first : second;
  std::unique_ptr<CEngine>& kept = firstGoesFirst ? second : first;
  gone.reset();
  QVERIFY(kept->localHost() != nullptr);
  EDL_EVENT event;
  event.eventNumber = L"001";
  event.reel = L"A001C002";
  event.track = L"V";
  event.editType = L"C";
  event.sourceIn = L"01:00:00:00";
  event.sourceOut = L"01:00:01:00";
  event.recordIn = L"01:00:00:00";
  event.recordOut = L"01:00:01:00";
  const QString path = home().path() + "/Left.EDL";
  QCOMPARE(kept->exportEdl(path, 24, {event}), corvel::rc::OK);
  QList<EDL_EVENT> read;
  QCOMPARE(kept->importEdl(path, 24, &read), corvel::rc::OK);
  QCOMPARE(read.size(), 1);
  QVERIFY(read[0].reel == L"A001C002");
  kept.reset();
  // The library starts again for a facade made afterwards.
  CEngine again;
  QVERIFY(again.localHost() != nullptr);
}
