/*
 * Drives the clip worker and the thumbnail worker on their own threads against a fake engine host,
 * and checks their answers, their calls to the host and what they give back when destroyed. A test
 * sets up the host's hooks and scripts first, then starts the worker, queues requests and calls
 * waitIdle(). Clip answers are recorded directly on the worker's thread and can be read right
 * after that, while thumbnail answers are queued and need the GUI thread to run its events. The
 * host is declared before the worker, because the worker returns its structures and its generator
 * to the host from its destructor.
 */
#include "WorkerTests.h"

#include "FakeImageGenerator.h"

#include "Engine/Playlist/playlist.h"
#include "EDL/playlistclipworker.h"
#include "Engine/cclipdatanotifier.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using corvel::CTimecode;

const QString kRoot = QStringLiteral("/media/card/CLIP/A001C002.MXF");

// The answers of a clip worker, recorded on its thread.
struct ClipAnswer {
  QString playlistId;
  int index = 0;
  CClipDataNotifier* clip = nullptr;
  QUuid requestId;
};

// Collects answers through a direct connection, so the slot runs on the emitting thread and an
// answer is stored before the signal returns. That lets a test read the answers after waitIdle()
// without running an event loop, and it is why the list needs a lock.
class ClipAnswers {
 public:
  explicit ClipAnswers(AsyncGenClip& worker) {
    QObject::connect(
        &worker, &AsyncGenClip::sigClipReady, &worker,
        [this](QString id, int index, CClipDataNotifier* clip, QUuid reqId) {
          std::lock_guard<std::mutex> lock(m_lock);
          m_answers.push_back({id, index, clip, reqId});
        },
        Qt::DirectConnection);
  }
  // Returns a copy taken under the lock, so the caller can index it while the worker may still be
  // adding. The clip pointers in it belong to the worker and die with it.
  std::vector<ClipAnswer> all() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answers;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<ClipAnswer> m_answers;
};

// Valid clip information of a 4096 x 2160 clip, 100 frames from frame 1000.
corvel::CLIP_INFO clipInfo() {
  corvel::CLIP_INFO info;
  info.bValid = true;
  info.videoFormatPresent = true;
  info.videoCodecName = L"Codec A";
  info.cameraType = L"Camera B";
  info.formatFps = L"24p";
  info.pixel = 4096;
  info.numOfVerticalLine = 2160;
  // With no mark-out the last offset is 99, one less than this duration. Marks are absolute
  // timecodes, so a mark 40 frames into the clip is frame 1040.
  info.duration = CTimecode(100, corvel::FRAMEMODE_24);
  info.ltcStart = CTimecode(1000, corvel::FRAMEMODE_24);
  return info;
}

// A host whose structures hold one clip at the opened path, or the clips
// named by `names` below it.
struct ClipHost {
  explicit ClipHost(std::vector<std::wstring> names = {}) {
    // The names are captured by value because the hook runs later, when the worker opens a path,
    // and by then the constructor's parameter is gone.
    host.onCreateStructure = [names](fakes::FakeStructure& s) {
      if (names.empty()) {
        s.AddClip(s.root)->meta->info[0] = clipInfo();
        return;
      }
      for (const std::wstring& name : names) s.AddClip(s.root + L"/" + name)->meta->info[0] = clipInfo();
    };
  }
  clipdata::ImageHost host;
};

// Gives each request a new id, so two requests for the same path can still be told apart by the id
// in their answers.
GenClipRequest request(const QString& path, const QString& playlist = QStringLiteral("PL1"), int index = 0) {
  return GenClipRequest{playlist, index, path, QUuid::createUuid()};
}

}  // namespace

// Asks for one path twice under different playlists and indexes. The second answer must come from
// the clip already held: same object, with no second structure and no second scan.
void PlaylistWorkerThreadedTest::cacheHitMakesNoEngineCall() {
  ClipHost rig;
  AsyncGenClip worker;
  ClipAnswers answers(worker);
  worker.setLocalHost(&rig.host);
  worker.start();
  const GenClipRequest first = request(kRoot, "PL1", 2);
  QVERIFY(worker.addRequest(first));
  worker.waitIdle();
  QCOMPARE(rig.host.log.Count("CreateStructure("), 1);
  QCOMPARE(rig.host.Structures().size(), std::size_t{1});
  fakes::FakeStructure* structure = rig.host.Structures().front();
  QCOMPARE(structure->op.Finished(), 1);

  const GenClipRequest second = request(kRoot, "PL2", 5);
  QVERIFY(worker.addRequest(second));
  worker.waitIdle();
  const auto all = answers.all();
  QCOMPARE(all.size(), std::size_t{2});
  QCOMPARE(all[0].playlistId, QString("PL1"));
  QCOMPARE(all[0].index, 2);
  QCOMPARE(all[0].requestId, first.requestId);
  // The same object, the new request's ids, and no engine work.
  QCOMPARE(all[1].clip, all[0].clip);
  QCOMPARE(all[1].playlistId, QString("PL2"));
  QCOMPARE(all[1].index, 5);
  QCOMPARE(all[1].requestId, second.requestId);
  QCOMPARE(rig.host.log.Count("CreateStructure("), 1);
  QCOMPARE(structure->op.Finished(), 1);
  QCOMPARE(all[0].clip->clipPath(), kRoot);
  // The worker announces the clip from its own thread, but the object must belong to the GUI
  // thread, where queued slots and events of a QObject are run.
  QCOMPARE(all[0].clip->thread(), QCoreApplication::instance()->thread());
}

void PlaylistWorkerThreadedTest::threeClipsGiveThreeSignals() {
  ClipHost rig({L"A.MXF", L"B.MXF", L"GONE.MXF", L"C.MXF"});
  // The base hook is copied before it is replaced. A new hook that called the host's member
  // instead would call itself without end.
  const auto base = rig.host.onCreateStructure;
  rig.host.onCreateStructure = [base](fakes::FakeStructure& s) {
    base(s);
    // The clips come in the order they were added, so index 1 is B.MXF, 2 is GONE.MXF and 3 is
    // C.MXF.
    const auto clips = s.Clips();
    clips[1]->meta->displayName = L"Take B";
    clips[2]->available = false;  // skipped
    clips[3]->nrtResult = corvel::rc::OK;  // an M01 sidecar with its own white balance
    clips[3]->meta->info[1] = clipInfo();
    clips[3]->meta->info[1].acquisitionRecordPresent = true;
    clips[3]->meta->info[1].acquisitionGroups[L"CameraUnitMetadataSet"] = {{L"WhiteBalance", L"5600"}};
    clips[3]->meta->infoResult[1] = corvel::rc::OK;
  };
  AsyncGenClip worker;
  ClipAnswers answers(worker);
  // A receiver on the GUI thread gets the answers queued.
  QObject receiver;
  QStringList received;
  QObject::connect(&worker, &AsyncGenClip::sigClipReady, &receiver,
                   [&received](QString id, int, CClipDataNotifier* clip, QUuid) {
                     QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
                     received.append(id + " " + clip->fileName());
                   });
  worker.setLocalHost(&rig.host);
  worker.start();
  // This request names the folder, not a clip. One request therefore gives several answers, and
  // they all carry its playlist id, index 3 and request id.
  const GenClipRequest req = request("/media/card/CLIP", "PL7", 3);
  QVERIFY(worker.addRequest(req));
  worker.waitIdle();
  const auto all = answers.all();
  QCOMPARE(all.size(), std::size_t{3});
  const QStringList names{"A.MXF", "B.MXF", "C.MXF"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    QCOMPARE(all[i].playlistId, QString("PL7"));
    QCOMPARE(all[i].index, 3);
    QCOMPARE(all[i].requestId, req.requestId);
    QCOMPARE(all[i].clip->clipPath(), "/media/card/CLIP/" + names[static_cast<int>(i)]);
    QCOMPARE(all[i].clip->fileName(), names[static_cast<int>(i)]);
    QCOMPARE(all[i].clip->metadata(0).width, 4096);
  }
  QCOMPARE(all[1].clip->clipName(), QString("Take B"));
  QVERIFY(!all[0].clip->hasM01());
  QVERIFY(all[2].clip->hasM01());
  // The sidecar's record, info[1] in the engine, appears as metadata(2). The clip's own record at
  // index 0 keeps its empty white balance, so the two are not merged.
  QCOMPARE(all[2].clip->metadata(2).whiteBalance, QString("5600"));
  QCOMPARE(all[2].clip->metadata(0).whiteBalance, QString());
  // These answers were posted to the GUI thread, so they arrive while the macro runs the event
  // loop. The list also checks that queueing keeps their order.
  QTRY_COMPARE_WITH_TIMEOUT(received, QStringList({"PL7 A.MXF", "PL7 B.MXF", "PL7 C.MXF"}), guitest::kWaitMs);
}

void PlaylistWorkerThreadedTest::clipInfoToMetadate_data() {
  QTest::addColumn<bool>("videoBlock");
  QTest::addColumn<QString>("marker");
  QTest::addColumn<int>("markIn");   // frames after the start; -1: no marks
  QTest::addColumn<int>("markOut");  // frames after the start; -1: none
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("markerWidth");
  QTest::addColumn<int>("markerHeight");
  QTest::addColumn<int>("inOffset");
  QTest::addColumn<int>("outOffset");
  QTest::newRow("3840:2160 fits") << true << "3840:2160" << -1 << -1 << 4096 << 2160 << 3840 << 2160 << 0 << 99;
  // The two sides are checked separately: 5000 exceeds the clip's width of 4096 and becomes 0,
  // while 2160 fits and is kept.
  QTest::newRow("5000:2160 too wide") << true << "5000:2160" << -1 << -1 << 4096 << 2160 << 0 << 2160 << 0 << 99;
  // Without a number before the colon the whole marker is rejected, so the height becomes 0 too,
  // unlike in the row above.
  QTest::newRow(":2160 leading colon") << true << ":2160" << -1 << -1 << 4096 << 2160 << 0 << 0 << 0 << 99;
  // Without a video block the size reads -1, and the marker is dropped although it is present, as
  // there is no picture size to hold it against.
  QTest::newRow("no video block") << false << "3840:2160" << -1 << -1 << -1 << -1 << 0 << 0 << 0 << 99;
  QTest::newRow("mark-in inside") << true << "" << 40 << 60 << 4096 << 2160 << 0 << 0 << 40 << 60;
  // Offset 100 is one past the last frame, 99, so the mark-in is ignored and the clip starts at 0.
  QTest::newRow("mark-in at the end") << true << "" << 100 << -1 << 4096 << 2160 << 0 << 0 << 0 << 99;
  // The mark-in at 150 falls back to 0, but the mark-out is not limited by the duration: 120 stays
  // although the last frame is 99.
  QTest::newRow("mark-in beyond the end") << true << "" << 150 << 120 << 4096 << 2160 << 0 << 0 << 0 << 120;
}

// Builds the clip information from the row and sends it through a real request, so the conversion
// is checked as the worker applies it. The start timecode must stay 1000 whatever the marks are.
void PlaylistWorkerThreadedTest::clipInfoToMetadate() {
  QFETCH(bool, videoBlock);
  QFETCH(QString, marker);
  QFETCH(int, markIn);
  QFETCH(int, markOut);
  corvel::CLIP_INFO info = clipInfo();
  info.videoFormatPresent = videoBlock;
  if (!marker.isEmpty()) {
    info.acquisitionRecordPresent = true;
    info.acquisitionGroups[L"TavrinK90CameraMetadataSet"] = {{L"EffectiveMarkerAspectRatio", marker.toStdWString()}};
  }
  if (markIn >= 0 || markOut >= 0) info.userDescriptiveMetadataPresent = true;
  // Marks are stored on the clip's own timecode: 40 becomes frame 1040, and the worker has to
  // subtract the start of 1000 to get back to 40.
  if (markIn >= 0) info.markIn = CTimecode(1000 + static_cast<std::uint32_t>(markIn), corvel::FRAMEMODE_24);
  if (markOut >= 0) info.markOut = CTimecode(1000 + static_cast<std::uint32_t>(markOut), corvel::FRAMEMODE_24);

  clipdata::ImageHost host;
  host.onCreateStructure = [info](fakes::FakeStructure& s) { s.AddClip(s.root)->meta->info[0] = info; };
  AsyncGenClip worker;
  ClipAnswers answers(worker);
  worker.setLocalHost(&host);
  worker.start();
  QVERIFY(worker.addRequest(request(kRoot)));
  worker.waitIdle();
  const auto all = answers.all();
  QCOMPARE(all.size(), std::size_t{1});
  const METADATE& m = all[0].clip->metadata(0);
  QTEST(m.width, "width");
  QTEST(m.height, "height");
  QTEST(m.markerWidth, "markerWidth");
  QTEST(m.markerHeight, "markerHeight");
  // QTEST compares values of the same type, so the offset is cast to the int of its column.
  QTEST(static_cast<int>(m.inOffset), "inOffset");
  QTEST(m.outOffset, "outOffset");
  QCOMPARE(m.startTimecode.GetFrame(), 1000u);
  QCOMPARE(m.camera, videoBlock ? QString("Camera B") : QString());
  QCOMPARE(m.formatFps, videoBlock ? QString("24p") : QString());
}

// Queues three requests that end differently: the first gets no structure, the second gets one
// whose scan fails, and the third finds that structure open and succeeds. A dropped request gives
// no answer and must not stop the queue.
void PlaylistWorkerThreadedTest::failedOpenIsDroppedAndNextServed() {
  ClipHost rig;
  rig.host.refuseStructure.insert(L"/media/refused.MXF");
  const auto base = rig.host.onCreateStructure;
  rig.host.onCreateStructure = [base](fakes::FakeStructure& s) {
    base(s);
    // The first rescan fails; later ones complete.
    if (s.root == kRoot.toStdWString()) s.op.ScriptEndStates({corvel::CResult::RESULT_STATE_FAILED});
  };
  AsyncGenClip worker;
  ClipAnswers answers(worker);
  worker.setLocalHost(&rig.host);
  worker.start();
  QVERIFY(worker.addRequest(request("/media/refused.MXF")));
  QVERIFY(worker.addRequest(request(kRoot, "PL1", 0)));
  QVERIFY(worker.addRequest(request(kRoot, "PL1", 1)));
  worker.waitIdle();
  const auto all = answers.all();
  // Only the third request is answered: the structure stayed open after
  // the failed rescan and is rescanned, not opened again.
  QCOMPARE(all.size(), std::size_t{1});
  QCOMPARE(all[0].index, 1);
  QCOMPARE(rig.host.log.Count("CreateStructure(" + fakes::Narrow(kRoot.toStdWString())), 1);
  QCOMPARE(rig.host.Structures().size(), std::size_t{1});
  // Two scans ended on the one structure: the failed one of the second request and the completed
  // one of the third.
  QCOMPARE(rig.host.Structures().front()->op.Finished(), 2);
}

// The length is checked in addRequest(), which refuses at once, so a path that is too long never
// reaches the queue or the host. The limit is tested from both sides: 1023 characters pass, 1024
// do not.
void PlaylistWorkerThreadedTest::overlongPathRefusedBeforeEngine() {
  ClipHost rig;
  AsyncGenClip worker;
  ClipAnswers answers(worker);
  worker.setLocalHost(&rig.host);
  worker.start();
  const QString longest = "/" + QString(1022, QChar('a'));  // 1023 characters: fits with its terminator
  QVERIFY(!worker.addRequest(request("/" + QString(1099, QChar('a')))));
  QVERIFY(!worker.addRequest(request(longest + "b")));
  QVERIFY(worker.addRequest(request(longest)));
  worker.waitIdle();
  QCOMPARE(rig.host.log.Count("CreateStructure("), 1);
  // The comma closes the path argument in the log, so a cut or lengthened path would not match.
  QCOMPARE(rig.host.log.Count("CreateStructure(" + longest.toStdString() + ","), 1);
  QCOMPARE(answers.all().size(), std::size_t{1});
}

void PlaylistWorkerThreadedTest::idleWorkerWokenAndJoined() {
  ClipHost rig;
  {
    auto worker = std::make_unique<AsyncGenClip>();
    worker->setLocalHost(&rig.host);
    worker->start();
    worker->waitIdle();
    // An empty queue does not end the thread; it waits for work until the destructor wakes it.
    QVERIFY(worker->isRunning());
    worker.reset();  // returns once the woken thread has ended
  }
  // A busy worker finishes its request before it stops.
  rig.host.onCreateStructure = [](fakes::FakeStructure& s) {
    s.AddClip(s.root)->meta->info[0] = clipInfo();
    // The closed gate holds the scan, which keeps the worker busy for as long as the test needs.
    s.op.SetGate(true);
  };
  auto worker = std::make_unique<AsyncGenClip>();
  ClipAnswers answers(*worker);
  worker->setLocalHost(&rig.host);
  worker->start();
  QVERIFY(worker->addRequest(request(kRoot)));
  QTRY_COMPARE_WITH_TIMEOUT(rig.host.Structures().size(), std::size_t{1}, guitest::kWaitMs);
  fakes::FakeStructure* structure = rig.host.Structures().front();
  // Destruction must begin while the scan is under way; without this wait the request might not
  // have got that far.
  QVERIFY(structure->op.WaitRunning());
  // The gate has to be opened from another thread, because worker.reset() blocks this one until
  // the request is done. The pause gives the destructor time to ask for the stop while the scan is
  // still held.
  std::thread opener([structure] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    structure->op.SetGate(false);
  });
  worker.reset();
  opener.join();
  QCOMPARE(answers.all().size(), std::size_t{1});
}

void PlaylistWorkerThreadedTest::destructionGivesBackThroughHost() {
  ClipHost rig;
  // A QPointer turns null when its object is destroyed, which shows below that the clips go away
  // with the worker.
  QPointer<CClipDataNotifier> first;
  {
    AsyncGenClip worker;
    ClipAnswers answers(worker);
    worker.setLocalHost(&rig.host);
    worker.start();
    QVERIFY(worker.addRequest(request(kRoot)));
    QVERIFY(worker.addRequest(request("/media/card/B.MXF")));
    worker.waitIdle();
    first = answers.all()[0].clip;
    QCOMPARE(rig.host.Structures().size(), std::size_t{2});
  }
  QCOMPARE(rig.host.log.Count("DeleteStructure"), 2);
  QVERIFY(rig.host.Structures().empty());
  QVERIFY(first.isNull());

  // The thumbnail worker gives its generator back.
  {
    AsyncGenClipThum thumbs;
    thumbs.setLocalHost(&rig.host);
    thumbs.start();
    fakes::FakeClip engineClip(L"/media/card/B.MXF");
    CClipDataNotifier clip;
    clip.setIClip(&engineClip);
    QPixmap target;
    thumbs.addRequest(GenThumRequest{&target, &clip, {nullptr, 100, corvel::FLIP_TYPE_NONE}, "PL1", nullptr});
    thumbs.waitIdle();
    QVERIFY(rig.host.generator() != nullptr);
  }
  QCOMPARE(rig.host.log.Count("DeleteImageGenerator"), 1);
  QVERIFY(rig.host.generator() == nullptr);
}

namespace {

// A thumbnail worker on a host with a scripted generator, and its answers.
struct ThumbRig {
  // The answers are filled in by the GUI thread's event loop, so waitIdle() alone does not make
  // them appear; tests wait for them with QTRY.
  ThumbRig() {
    worker.setLocalHost(&host);
    clip.setIClip(&engineClip);
    QObject::connect(&worker, &AsyncGenClipThum::sigClipThumReady, &worker,
                     [this](QString id, PlaylistItem* item) {
                       // Delivered on the GUI thread, the pixmap already written.
                       QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
                       answers.push_back({id, item});
                     });
  }
  // Requests share one clip and one playlist id, so the item pointer is what tells their answers
  // apart.
  GenThumRequest requestFor(QPixmap* target, PlaylistItem* item) {
    return GenThumRequest{target, &clip, {nullptr, 100, corvel::FLIP_TYPE_NONE}, "PL3", item};
  }
  clipdata::ImageHost host;
  fakes::FakeClip engineClip{L"/media/card/A.MXF"};
  CClipDataNotifier clip;
  AsyncGenClipThum worker;  // destroyed before the host
  std::vector<std::pair<QString, PlaylistItem*>> answers;
};

}  // namespace

void PlaylistWorkerThreadedTest::thumbnailLetterboxed_data() {
  QTest::addColumn<int>("sourceWidth");
  QTest::addColumn<int>("sourceHeight");
  QTest::addColumn<QRect>("picture");
  // The picture is fitted into 144 x 83. At full width the height is 144 * 1080 / 1920 = 81, which
  // leaves two rows, one above and one below.
  QTest::newRow("1920 x 1080") << 1920 << 1080 << QRect(0, 1, 144, 81);
  // Here the height is the limit: 83 * 1080 / 1920 is 46.7, cut to 46, and the 98 columns left
  // over put 49 on each side.
  QTest::newRow("1080 x 1920") << 1080 << 1920 << QRect(49, 0, 46, 83);
}

void PlaylistWorkerThreadedTest::thumbnailLetterboxed() {
  QFETCH(int, sourceWidth);
  QFETCH(int, sourceHeight);
  QFETCH(QRect, picture);
  ThumbRig rig;
  clipdata::Outcome outcome;
  outcome.width = static_cast<std::uint32_t>(sourceWidth);
  outcome.height = static_cast<std::uint32_t>(sourceHeight);
  outcome.bgrx = 0x0000FF00U;  // green
  rig.host.prepare()->Script({outcome});
  rig.worker.start();
  PlaylistItem item;
  rig.worker.addRequest(rig.requestFor(&item.thumbnail, &item));
  QTRY_COMPARE_WITH_TIMEOUT(rig.answers.size(), std::size_t{1}, guitest::kWaitMs);
  QCOMPARE(rig.answers[0].first, QString("PL3"));
  QCOMPARE(rig.answers[0].second, &item);
  const QImage shown = item.thumbnail.toImage();
  QCOMPARE(shown.size(), QSize(144, 83));
  const QRgb black = qRgb(0, 0, 0);
  const QRgb green = qRgb(0, 255, 0);
  // Compares the whole canvas exactly, so a picture shifted by one pixel or an edge blended into
  // the bars fails.
  for (int y = 0; y < 83; ++y) {
    for (int x = 0; x < 144; ++x) {
      const QRgb expected = picture.contains(x, y) ? green : black;
      if (shown.pixel(x, y) != expected) QFAIL(qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
    }
  }
  QCOMPARE(rig.host.generator()->log.Count("SetSizeMode(5)"), 1);
  QCOMPARE(rig.host.generator()->log.Count("CreateImage(0,2,0,0)"), 1);
  QCOMPARE(rig.host.generator()->Outstanding(), 0);
  const QImage saved = item.thumbnail.toImage();
  // Writes the result to the working directory for viewing; the return value is not checked, so a
  // failed write does not fail the test.
  saved.save(QString("playlist_thumbnail_%1x%2.png").arg(sourceWidth).arg(sourceHeight));
}

void PlaylistWorkerThreadedTest::emptyPicturesDropped() {
  QVERIFY(letterboxThumbnail(QImage()).isNull());
  QVERIFY(letterboxThumbnail(QImage(0, 10, QImage::Format_RGB32)).isNull());

  ThumbRig rig;
  rig.host.createGeneratorResult = corvel::rc::FAIL;  // the first request: no generator, retried later
  clipdata::Outcome zeroWidth;
  zeroWidth.width = 0;
  clipdata::Outcome failed;
  failed.state = corvel::CResult::RESULT_STATE_FAILED;  // no image
  clipdata::Outcome noBuffer;
  noBuffer.bufferFails = true;
  clipdata::Outcome good;
  // The first request gets no generator and so uses up no outcome. The four outcomes therefore
  // fall to items 1 to 4, and only the last one gives a picture.
  rig.host.prepare()->Script({zeroWidth, failed, noBuffer, good});
  rig.worker.start();
  PlaylistItem items[5];
  QPixmap targets[5];  // untouched unless a picture is delivered
  rig.worker.addRequest(rig.requestFor(&targets[0], &items[0]));
  // The first request must be finished before the host's result is changed, or it could already
  // find a working generator.
  rig.worker.waitIdle();
  rig.host.createGeneratorResult = corvel::rc::OK;
  for (int i = 1; i < 5; ++i) rig.worker.addRequest(rig.requestFor(&targets[i], &items[i]));
  rig.worker.waitIdle();
  QTRY_COMPARE_WITH_TIMEOUT(rig.answers.size(), std::size_t{1}, guitest::kWaitMs);
  // Runs whatever is still queued, so that a second, unwanted answer would show up in the count
  // below.
  QCoreApplication::processEvents();
  QCOMPARE(rig.answers.size(), std::size_t{1});
  QCOMPARE(rig.answers[0].second, &items[4]);
  for (int i = 0; i < 4; ++i) QVERIFY(targets[i].isNull());
  QCOMPARE(targets[4].size(), QSize(144, 83));
  // One failed attempt and one that succeeded; the generator is then kept for the remaining
  // requests.
  QCOMPARE(rig.host.log.Count("CreateImageGenerator"), 2);
  QCOMPARE(rig.host.generator()->Outstanding(), 0);
}

void PlaylistWorkerThreadedTest::thumbnailPixmapWrittenOnGuiThread() {
  ThumbRig rig;
  rig.host.prepare();
  rig.worker.start();
  PlaylistItem item;
  // The cache key changes when a pixmap is replaced or altered, so an equal key later means that
  // nothing has written to it.
  const qint64 before = item.thumbnail.cacheKey();
  rig.worker.addRequest(rig.requestFor(&item.thumbnail, &item));
  rig.worker.waitIdle();
  // Rendered, but the pixmap is the GUI thread's: untouched until the
  // delivery runs there.
  QCOMPARE(item.thumbnail.cacheKey(), before);
  QVERIFY(rig.answers.empty());
  QTRY_COMPARE_WITH_TIMEOUT(rig.answers.size(), std::size_t{1}, guitest::kWaitMs);
  QVERIFY(item.thumbnail.cacheKey() != before);
  QCOMPARE(item.thumbnail.size(), QSize(144, 83));
}
