/*
 * Follows requests through the ClipManager from its queue to the owner's callback. A request names
 * an owner and an id; a generation thread takes it, asks the fake engine and calls the owner on
 * that same thread, so whatever an owner records needs a lock. Clip objects are cached by path and
 * live on the GUI thread, and thumbnails become pixmaps only when that thread runs its queued
 * calls. Requests made before start stay in the queue, where a test can count or cancel them
 * without a race.
 */
#include "ClipDataTests.h"
#include "FakeImageGenerator.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/clipmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records the answers (on the generation threads).
class Answers : public IClipCallback, public IThumCallback {
 public:
  // The id is copied by value under the lock, so the record does not depend on the pointer after
  // the callback returns.
  void onClipReady(CClipDataNotifier* clip, const QUuid* operateId) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clips.emplace_back(clip, *operateId);
  }
  void onThumReady(CClipDataNotifier* clip, const QUuid* operateId) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_thumbs.emplace_back(clip, *operateId);
  }
  // Returns a copy, so the GUI thread can poll and index the answers while a generation thread
  // appends more.
  std::vector<std::pair<CClipDataNotifier*, QUuid>> clips() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clips;
  }
  std::vector<std::pair<CClipDataNotifier*, QUuid>> thumbs() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_thumbs;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::pair<CClipDataNotifier*, QUuid>> m_clips;
  std::vector<std::pair<CClipDataNotifier*, QUuid>> m_thumbs;
};

// A host whose structures hold `clipsPerFile` clips at the opened path.
struct FileHost {
  explicit FileHost(int clipsPerFile = 1) {
    // The count is captured by value because the handler runs later, once for each structure the
    // engine creates. The first clip takes the opened path itself and a second one the path with
    // #2 appended, so the two can be told apart.
    host.onCreateStructure = [clipsPerFile](fakes::FakeStructure& s) {
      for (int i = 0; i < clipsPerFile; ++i) {
        fakes::FakeClip* clip = s.AddClip(s.root + (i == 0 ? L"" : L"#2"));
        corvel::CLIP_INFO& info = clip->meta->info[0];
        info.bValid = true;
        info.videoFormatPresent = true;
        info.cameraType = L"Camera B";
        info.formatFps = L"23.98p";
        info.duration = corvel::CTimecode(100, corvel::FRAMEMODE_24);
        info.ltcStart = corvel::CTimecode(1000, corvel::FRAMEMODE_24);
      }
    };
  }
  clipdata::ImageHost host;
};

// The file has to exist, since requestClip queues only paths of real files. Its one byte of
// content plays no part, as the clips come from the fake structure.
QString makeFile(const QString& folder, const QString& name) {
  const QString path = folder + "/" + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write("x");
  return path;
}

// Deferred deletions are sent by their own call, after the queued slots, because Qt may keep them
// back from the plain one.
void drainEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Warnings Qt writes while a test runs (pixmaps off the GUI thread among them).
std::mutex g_warningLock;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
// Qt can call a message handler from any thread, hence the lock. It is released before the text is
// passed on, so the previous handler never runs under it.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    std::lock_guard<std::mutex> lock(g_warningLock);
    g_warnings.append(text);
  }
  if (g_previous != nullptr) g_previous(type, context, text);
}

}  // namespace

void ClipManagerThreadedTest::cancelKeepsOtherOwnersAndTheKeptId() {
  FileHost files;
  Answers first;
  Answers second;
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  ClipManager manager;
  const QString dir = home().path();
  // Queued before the threads start, so the queue is seen whole.
  manager.requestClip(&first, a, makeFile(dir, "1.MXF"));
  manager.requestClip(&second, a, makeFile(dir, "2.MXF"));
  manager.requestClip(&first, a, makeFile(dir, "3.MXF"));
  manager.requestClip(&first, b, makeFile(dir, "4.MXF"));
  manager.requestClip(&second, b, makeFile(dir, "5.MXF"));
  manager.cancelClipRequests(&first, b);
  QCOMPARE(manager.clipThread().queued(), 3);
  manager.start(&files.host);
  QTRY_COMPARE_WITH_TIMEOUT(first.clips().size() + second.clips().size(), std::size_t{3}, guitest::kWaitMs);
  QCOMPARE(first.clips().size(), std::size_t{1});
  QCOMPARE(first.clips()[0].second, b);
  QCOMPARE(first.clips()[0].first->clipPath(), dir + "/4.MXF");
  // The second owner's answers come in the order of its requests, file 2 before file 5.
  QCOMPARE(second.clips()[0].first->clipPath(), dir + "/2.MXF");
  QCOMPARE(second.clips()[1].first->clipPath(), dir + "/5.MXF");
  // Each object's clip record was read on the thread.
  QCOMPARE(second.clips()[1].first->metadata(0).camera, QString("Camera B"));
}

void ClipManagerThreadedTest::forgetOwnerWaitsForTheAnswerInHand() {
  // An owner whose first answer is still running when it is forgotten.
  struct SlowOwner : IClipCallback {
    std::atomic<bool> entered{false};
    std::atomic<bool> forgetting{false};
    std::atomic<int> answers{0};
    std::mutex lock;
    QStringList events;
    // Holds the generation thread inside the callback until the forgetting thread has announced
    // itself. The 30 ms pause then gives forgetOwner time to be entered, so a version that did not
    // wait would write "forgot" first.
    void onClipReady(CClipDataNotifier*, const QUuid*) override {
      ++answers;
      entered = true;
      while (!forgetting) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::lock_guard<std::mutex> guard(lock);
      events.append("answered");
    }
  };
  FileHost files;
  SlowOwner owner;
  Answers other;
  ClipManager manager;
  const QString dir = home().path();
  manager.requestClip(&owner, QUuid(), makeFile(dir, "1.MXF"));
  manager.requestClip(&owner, QUuid(), makeFile(dir, "2.MXF"));
  manager.requestClip(&other, QUuid(), makeFile(dir, "3.MXF"));
  manager.start(&files.host);
  // The test goes on only when the first answer is running, so the forget meets one request in
  // hand and one still queued.
  QTRY_VERIFY_WITH_TIMEOUT(owner.entered.load(), guitest::kWaitMs);
  std::thread forget([&owner, &manager] {
    // The flag must be set before the call: the callback spins until it sees it, and forgetOwner
    // waits for the callback, so the reverse order would lock up both threads.
    owner.forgetting = true;
    manager.forgetOwner(&owner, nullptr);
    std::lock_guard<std::mutex> guard(owner.lock);
    owner.events.append("forgot");
  });
  forget.join();
  // The answer in hand ended before forgetOwner returned; the second
  // request was dropped; other owners are still served.
  QCOMPARE(owner.events, QStringList({"answered", "forgot"}));
  QTRY_COMPARE_WITH_TIMEOUT(other.clips().size(), std::size_t{1}, guitest::kWaitMs);
  // Checked after the other owner's answer. Its request stood behind the dropped one in the queue,
  // so a second answer to the forgotten owner would have been counted by now.
  QCOMPARE(owner.answers.load(), 1);
  // Forgetting an owner with nothing queued or in hand returns at once.
  manager.forgetOwner(&owner, nullptr);
}

void ClipManagerThreadedTest::sameFileTwiceAnswersFromTheCache() {
  FileHost files;
  Answers owner;
  ClipManager manager;
  manager.start(&files.host);
  const QString path = makeFile(home().path(), "A.MXF");
  const QUuid id = QUuid::createUuid();
  manager.requestClip(&owner, id, path);
  manager.requestClip(&owner, id, path);
  QTRY_COMPARE_WITH_TIMEOUT(owner.clips().size(), std::size_t{2}, guitest::kWaitMs);
  // Both answers carry the same object, and the engine created one structure for two requests, so
  // the second was served from the cache.
  QCOMPARE(owner.clips()[0].first, owner.clips()[1].first);
  QCOMPARE(files.host.log.Count("CreateStructure("), 1);
  // The synchronous open answers the same object without the engine.
  QCOMPARE(manager.clipThread().openClip(path), owner.clips()[0].first);
  QCOMPARE(files.host.log.Count("CreateStructure("), 1);
}

void ClipManagerThreadedTest::structureWithTwoClipsAnswersTwice() {
  FileHost files(2);
  Answers owner;
  ClipManager manager;
  manager.start(&files.host);
  const QString path = makeFile(home().path(), "B.MXF");
  manager.requestClip(&owner, QUuid::createUuid(), path);
  QTRY_COMPARE_WITH_TIMEOUT(owner.clips().size(), std::size_t{2}, guitest::kWaitMs);
  QVERIFY(owner.clips()[0].first != owner.clips()[1].first);
  // One request gives one answer for each clip of the structure, with distinct objects. Asked for
  // the path itself, openClip returns the object of the last answer.
  QCOMPARE(manager.clipThread().openClip(path), owner.clips()[1].first);
}

void ClipManagerThreadedTest::pathsThatAreNotQueued() {
  Answers owner;
  ClipManager manager;  // not started: nothing is taken from the queue
  manager.requestClip(&owner, QUuid(), home().path() + "/missing.MXF");
  manager.requestClip(&owner, QUuid(), home().path());  // a folder
  QCOMPARE(manager.clipThread().queued(), 0);
  // Existing files of 1,023 and 1,024 characters: only the first fits the
  // engine's buffer with its terminator; the second is refused, not cut.
  QString folder = home().path();
  while (folder.size() < 1024 - 220) folder += "/" + QString(200, 'd');
  QVERIFY(QDir().mkpath(folder));
  // The extra 1 stands for the slash: a folder of 850 characters gets a name of 172, and 850 + 1 +
  // 172 = 1023.
  const QString fits = makeFile(folder, QString(1023 - folder.size() - 1, 'f'));
  const QString tooLong = makeFile(folder, QString(1024 - folder.size() - 1, 'g'));
  QCOMPARE(fits.size(), 1023);
  QCOMPARE(tooLong.size(), 1024);
  QVERIFY(QFileInfo(tooLong).isFile());
  manager.requestClip(&owner, QUuid(), tooLong);
  QCOMPARE(manager.clipThread().queued(), 0);
  manager.requestClip(&owner, QUuid(), fits);
  QCOMPARE(manager.clipThread().queued(), 1);
  QVERIFY(manager.clipThread().openClip(tooLong) == nullptr);
}

void ClipManagerThreadedTest::failingEngineDropsTheRequest() {
  FileHost files;
  Answers owner;
  ClipManager manager;
  manager.start(&files.host);
  const QString refused = makeFile(home().path(), "R.MXF");
  const QString failed = makeFile(home().path(), "F.MXF");
  const QString good = makeFile(home().path(), "G.MXF");
  // Both failures are set up before the first request, because the threads are already running.
  // One path is refused when the structure is created; the other gets its structure, but the
  // operation on it ends as failed.
  files.host.refuseStructure.insert(refused.toStdWString());
  files.host.onCreateStructure = [&failed](fakes::FakeStructure& s) {
    fakes::FakeClip* clip = s.AddClip(s.root);
    (void)clip;
    if (s.root == failed.toStdWString()) s.op.ScriptEndStates({corvel::CResult::RESULT_STATE_FAILED});
  };
  manager.requestClip(&owner, QUuid(), refused);
  manager.requestClip(&owner, QUuid(), failed);
  // The good file is requested last, so its answer shows that the two before it were dealt with
  // and did not stop the thread.
  manager.requestClip(&owner, QUuid(), good);
  QTRY_COMPARE_WITH_TIMEOUT(owner.clips().size(), std::size_t{1}, guitest::kWaitMs);
  QCOMPARE(owner.clips()[0].first->clipPath(), good);
  // Each request reached the engine once, the refused one included, so a failure is not tried
  // again.
  QCOMPARE(files.host.log.Count("CreateStructure("), 3);
}

void ClipManagerThreadedTest::thumbnailOfTheEdlMarkInAndItsPixmapOnTheGuiThread() {
  {
    std::lock_guard<std::mutex> lock(g_warningLock);
    g_warnings.clear();
  }
  // The handler is installed before the manager exists, so warnings from its threads are recorded
  // from the start.
  g_previous = qInstallMessageHandler(recordWarnings);
  clipdata::ImageHost host;
  clipdata::FakeImageGenerator* generator = host.prepare();
  clipdata::Outcome outcome;
  outcome.width = 64;
  outcome.height = 34;
  generator->Script({outcome});
  Answers owner;
  fakes::FakeClip engineClip(L"/media/card/A.MXF");
  CClipDataNotifier clip;
  clip.setIClip(&engineClip);
  METADATE record;
  // The frame asked for is the mark-in less the clip's start: 1048 - 1000 = 48, the first argument
  // of CreateImage below.
  record.startTimecode = corvel::CTimecode(1000, corvel::FRAMEMODE_24);
  record.durationTimecode = corvel::CTimecode(200, corvel::FRAMEMODE_24);
  clip.setMetadata(record);
  clip.setTimecodeSource(3);
  clip.setEdlMarkIn(corvel::CTimecode(1048, corvel::FRAMEMODE_24));
  {
    // The inner scope ends the manager before the log is compared and the queued calls are run.
    // The clip and its engine clip are declared outside and outlive it.
    ClipManager manager;
    manager.start(&host);
    const QUuid id = QUuid::createUuid();
    manager.requestThumbnail(&owner, id, &clip, corvel::EDL_PARAM{nullptr, 100, corvel::FLIP_TYPE_NONE});
    QTRY_COMPARE_WITH_TIMEOUT(owner.thumbs().size(), std::size_t{1}, guitest::kWaitMs);
    QCOMPARE(owner.thumbs()[0].second, id);
  }
  QCOMPARE(generator->log.Calls(),
           (std::vector<std::string>{"SetSizeMode(5)", "CreateImage(48,2,0,0)", "ReleaseImage"}));
  // The picture became a pixmap when the GUI thread ran its queued call.
  drainEvents();
  // The pixmap keeps the 64 x 34 of the scripted image; it is not scaled to 135 rows as the clip
  // data manager does.
  QCOMPARE(clip.thumbnailPixmap().size(), QSize(64, 34));
  qInstallMessageHandler(g_previous);
  std::lock_guard<std::mutex> lock(g_warningLock);
  // Qt warns when a pixmap is used off the GUI thread. Only texts that mention pixmaps count, so
  // unrelated warnings do not fail the test.
  for (const QString& warning : g_warnings) QVERIFY2(!warning.contains("pixmap", Qt::CaseInsensitive), qPrintable(warning));
}

// A salvaged clip's thumbnail is the salvage picture of the common widgets'
// resources, without an engine request.
void ClipManagerThreadedTest::salvagedClipGetsTheSalvagePicture() {
  clipdata::ImageHost host;
  clipdata::FakeImageGenerator* generator = host.prepare();
  Answers owner;
  fakes::FakeClip engineClip(L"/media/card/A001C009.MXF");
  // This engine state alone makes the clip a salvage clip, as the check on the object confirms.
  engineClip.state = corvel::CLIP_STATE_INTERRUPTED;
  CClipDataNotifier clip;
  clip.setIClip(&engineClip);
  QVERIFY(clip.isSalvageClip());
  {
    ClipManager manager;
    manager.start(&host);
    manager.requestThumbnail(&owner, QUuid::createUuid(), &clip, corvel::EDL_PARAM{nullptr, 0, corvel::FLIP_TYPE_NONE});
    // The owner's answer is not what is waited for: the pixmap itself is polled, and the wait runs
    // the GUI thread's events that bring it.
    QTRY_COMPARE_WITH_TIMEOUT(clip.thumbnailPixmap().size(), QSize(240, 135), guitest::kWaitMs);
  }
  const QImage picture = clip.thumbnailPixmap().toImage();
  const QColor centre = picture.pixelColor(120, 67);
  QVERIFY2(centre.red() > 200 && centre.green() > 120 && centre.blue() < 80, qPrintable(centre.name()));
  // Not even the size mode was set, so the generator was left untouched.
  QVERIFY(generator->log.Calls().empty());
}

void ClipManagerThreadedTest::cachedClipRunsItsQueuedSlots() {
  FileHost files;
  Answers owner;
  ClipManager manager;
  manager.start(&files.host);
  manager.requestClip(&owner, QUuid(), makeFile(home().path(), "C.MXF"));
  QTRY_COMPARE_WITH_TIMEOUT(owner.clips().size(), std::size_t{1}, guitest::kWaitMs);
  CClipDataNotifier* clip = owner.clips()[0].first;
  // Queued calls run on the thread an object belongs to. If the object belonged to the generation
  // thread that answered, the drain below would not run its slot.
  QCOMPARE(clip->thread(), QCoreApplication::instance()->thread());
  QSignalSpy updated(clip, &CClipDataNotifier::sigNotifyClipMetaUpdate);
  METADATE record;
  record.camera = "Camera Z";
  // The slot is found by name, and queued arguments must be of types known to Qt's meta system.
  // The call returns false if either is not so, before any event is involved.
  QVERIFY(QMetaObject::invokeMethod(clip, "metadataReady", Qt::QueuedConnection, Q_ARG(METADATE, record),
                                    Q_ARG(bool, false), Q_ARG(METADATE, METADATE())));
  drainEvents();
  QCOMPARE(updated.count(), 1);
  QCOMPARE(clip->metadata(0).camera, QString("Camera Z"));
}
