/*
 * Drives the clip data manager along its two ways to a clip object. Thumbnails go as requests to
 * the fake generator, while metadata is read by pool jobs that pendingJobs counts. Both results
 * reach the object on the GUI thread, so a test waits for both sides and then drains the event
 * queue before it looks at the object. Outcomes are scripted before the request they are meant
 * for. A closed generator gate holds requests back, which lets a test look at the state between a
 * request and its answer.
 */
#include "ClipDataTests.h"
#include "FakeImageGenerator.h"

#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using clipdata::FakeImageGenerator;
using clipdata::ImageHost;
using clipdata::Outcome;

namespace {

using Tc = corvel::CTimecode;

// Builds a valid 24 frame record, 100 frames long and starting at frame 1000. Only the camera name
// differs between calls, so the tests tell by it which record arrived in which slot of the object.
corvel::CLIP_INFO clipInfo(const wchar_t* camera) {
  corvel::CLIP_INFO info;
  info.bValid = true;
  info.videoFormatPresent = true;
  info.videoCodecName = L"Codec A";
  info.cameraType = camera;
  info.formatFps = L"23.98p";
  info.pixel = 4096;
  info.numOfVerticalLine = 2160;
  info.duration = Tc(100, corvel::FRAMEMODE_24);
  info.ltcStart = Tc(1000, corvel::FRAMEMODE_24);
  return info;
}

// A clip object on a fake engine clip.
struct Clip {
  // The object is given the address of the engine clip, which is declared first and therefore
  // outlives it.
  explicit Clip(const std::wstring& path = L"/media/card/A001C001.MXF") : engine(path) {
    object.setIClip(&engine);
    object.setClipPath(QString::fromStdWString(path));
  }
  fakes::FakeClip engine;
  CClipDataNotifier object;
};

// Runs the GUI thread's queued calls and deferred deletions.
void drain() {
  // Queued slots run first. Deferred deletions are then asked for by type, because Qt can hold
  // them back from a plain sendPostedEvents that is called outside the event loop they wait for.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the generator to finish and the pool's jobs, then drains.
void settle(FakeImageGenerator* generator, CClipDataManager& manager) {
  // Two waits are needed because pendingJobs does not count requests that sit in the generator.
  // The drain follows since QTRY handles events only while its condition is still false, so
  // results may be queued when it returns at once.
  QVERIFY(generator->WaitIdle());
  QTRY_COMPARE_WITH_TIMEOUT(manager.pendingJobs(), 0, guitest::kWaitMs);
  drain();
}

// The manager on a host whose generator exists before the manager asks.
struct Rig {
  Rig() {
    // The generator is prepared before setHost, so the test can script the very one that the
    // manager will use.
    generator = host.prepare();
    manager = std::make_unique<CClipDataManager>();
    manager->setHost(&host);
  }
  // The host is declared before the manager, so the manager is destroyed first and still finds its
  // host. A test's clips are declared after the rig and die before the manager, which is why work
  // on them is waited for before a test ends.
  ImageHost host;
  FakeImageGenerator* generator = nullptr;
  std::unique_ptr<CClipDataManager> manager;
};

}  // namespace

// The picture is scaled to 135 rows with its proportions kept: 512 x 270 gives 512 * 135 / 270 =
// 256 columns, and 270 x 512 gives 270 * 135 / 512 = 71.2, cut to 71. A width of 0 must give a
// null image.
void ClipDataThreadedTest::thumbnailSizes_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QSize>("expected");
  QTest::newRow("generator size") << 512 << 270 << QSize(256, 135);
  QTest::newRow("portrait") << 270 << 512 << QSize(71, 135);
  QTest::newRow("full HD") << 1920 << 1080 << QSize(240, 135);
  QTest::newRow("width 0") << 0 << 270 << QSize(0, 0);
}

void ClipDataThreadedTest::thumbnailSizes() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QSize, expected);
  Rig rig;
  // The size mode is set while the manager takes its host, before any request, and nothing else
  // has been called by then.
  QVERIFY(rig.generator->log.Calls() == std::vector<std::string>{"SetSizeMode(5)"});
  Outcome outcome;
  outcome.width = static_cast<std::uint32_t>(width);
  outcome.height = static_cast<std::uint32_t>(height);
  outcome.bgrx = 0x00FF0000U;  // bytes blue 0, green 0, red 255, x 0
  rig.generator->Script({outcome});
  Clip clip;
  QSignalSpy shown(&clip.object, &CClipDataNotifier::sigNotifyClipThnUpdate);
  // Setting the flag by hand gives the later check something to see cleared. It also keeps
  // requestClipData from starting a metadata job for this clip.
  clip.object.setThumbnailPending(true);
  rig.manager->requestClipData(&clip.object);
  settle(rig.generator, *rig.manager);
  // One signal is expected for each row, even for width 0, where the picture it announces is null.
  QCOMPARE(shown.count(), 1);
  QVERIFY(!clip.object.thumbnailPending());
  const QImage& thumb = clip.object.thumbnail();
  QCOMPARE(thumb.size(), expected);
  QCOMPARE(thumb.isNull(), expected.isEmpty());
  if (!expected.isEmpty()) {
    // Red 255 and blue 0 show that the channel order survived the conversion; swapped bytes would
    // turn the centre blue.
    const QRgb centre = thumb.pixel(thumb.width() / 2, thumb.height() / 2);
    QCOMPARE(qRed(centre), 255);
    QCOMPARE(qBlue(centre), 0);
  }
  // The engine image went back.
  QCOMPARE(rig.generator->log.Count("ReleaseImage"), 1);
  QCOMPARE(rig.generator->Outstanding(), 0);
}

void ClipDataThreadedTest::failedAndCancelledEndsSendNothing_data() {
  QTest::addColumn<int>("state");
  QTest::newRow("failed") << int(corvel::CResult::RESULT_STATE_FAILED);
  QTest::newRow("cancelled") << int(corvel::CResult::RESULT_STATE_CANCELLED);
}

void ClipDataThreadedTest::failedAndCancelledEndsSendNothing() {
  QFETCH(int, state);
  Rig rig;
  Outcome outcome;
  outcome.state = static_cast<corvel::CResult::RESULT_STATE>(state);
  // Only the first request gets the bad end. The request at the end of the test finds no script
  // left and succeeds.
  rig.generator->Script({outcome});
  Clip clip;
  const QImage before(8, 8, QImage::Format_RGB32);
  // An earlier picture is put in place to show that a bad end leaves it alone instead of clearing
  // it.
  clip.object.thumbnail() = before;
  clip.object.setThumbnailPending(true);
  QSignalSpy shown(&clip.object, &CClipDataNotifier::sigNotifyClipThnUpdate);
  rig.manager->requestClipDataList({&clip.object});
  settle(rig.generator, *rig.manager);
  QCOMPARE(shown.count(), 0);
  QVERIFY(clip.object.thumbnail() == before);
  // The pending flag stays until a later request succeeds.
  QVERIFY(clip.object.thumbnailPending());
  // A failed or cancelled end hands over no image, so there is none to give back.
  QCOMPARE(rig.generator->log.Count("ReleaseImage"), 0);
  // The proxy is gone (a leak fails the sanitizer build); a later request
  // succeeds.
  rig.manager->requestClipDataList({&clip.object});
  settle(rig.generator, *rig.manager);
  QCOMPARE(shown.count(), 1);
  QVERIFY(!clip.object.thumbnailPending());
}

void ClipDataThreadedTest::unreadableImageSendsNothingButIsReleased() {
  Rig rig;
  Outcome outcome;
  // Here the generator does deliver an image, but its buffer cannot be read. The image must still
  // go back exactly once, or Outstanding would stay above 0.
  outcome.bufferFails = true;
  rig.generator->Script({outcome});
  Clip clip;
  QSignalSpy shown(&clip.object, &CClipDataNotifier::sigNotifyClipThnUpdate);
  rig.manager->requestClipDataList({&clip.object});
  settle(rig.generator, *rig.manager);
  QCOMPARE(shown.count(), 0);
  QCOMPARE(rig.generator->log.Count("ReleaseImage"), 1);
  QCOMPARE(rig.generator->Outstanding(), 0);
}

void ClipDataThreadedTest::refusedRequestClearsThePendingFlag() {
  Rig rig;
  // The refusal comes from CreateImage itself, so no completion will follow that could clear the
  // flag. The manager has to clear it within the call, and the check below runs before any event
  // is handled. The fake logs the refused call too, hence the count of 1.
  rig.generator->createResult = corvel::rc::code(0x82000010);
  Clip clip;
  QSignalSpy shown(&clip.object, &CClipDataNotifier::sigNotifyClipThnUpdate);
  rig.manager->requestClipDataList({&clip.object});
  QCOMPARE(rig.generator->log.Count("CreateImage("), 1);
  QVERIFY(!clip.object.thumbnailPending());
  settle(rig.generator, *rig.manager);
  QCOMPARE(shown.count(), 0);
}

void ClipDataThreadedTest::salvagedClipGetsItsPictureAtOnce() {
  Rig rig;
  // With the gate closed no answer can come from the generator, so the picture below must have
  // been set by the request call itself.
  rig.generator->SetGate(true);  // the engine is busy
  Clip busy(L"/media/card/A001C002.MXF");
  rig.manager->requestClipDataList({&busy.object});
  Clip clip;
  clip.engine.state = corvel::CLIP_STATE_INTERRUPTED;
  clip.object.setThumbnailPending(true);
  QSignalSpy shown(&clip.object, &CClipDataNotifier::sigNotifyClipThnUpdate);
  rig.manager->requestClipData(&clip.object);
  // On the calling thread, before any event runs; no engine request.
  QCOMPARE(shown.count(), 1);
  QVERIFY(!clip.object.thumbnailPending());
  // The salvage picture of the common widgets' resources: a thumbnail's
  // size, its mark's amber at the centre.
  const QImage& picture = clip.object.thumbnail();
  QVERIFY(!picture.isNull());
  QCOMPARE(picture.size(), QSize(240, 135));
  // Column 120 and row 67 are the middle of 240 x 135.
  const QColor centre = picture.pixelColor(120, 67);
  QVERIFY2(centre.red() > 200 && centre.green() > 120 && centre.blue() < 80, qPrintable(centre.name()));
  // The single engine request is the one for the busy clip.
  QCOMPARE(rig.generator->log.Count("CreateImage("), 1);
  rig.generator->SetGate(false);
  settle(rig.generator, *rig.manager);
}

void ClipDataThreadedTest::secondRequestGoesAheadWithoutASecondJob() {
  Rig rig;
  // The closed gate keeps both thumbnails unanswered, so the pending flag is still set when the
  // metadata jobs have finished.
  rig.generator->SetGate(true);
  Clip other(L"/media/card/A001C002.MXF");
  Clip clip;
  clip.engine.meta->info[0] = clipInfo(L"Camera B");
  rig.manager->requestClipData(&other.object);
  clip.object.setThumbnailPending(true);
  rig.manager->requestClipData(&clip.object);  // first: pending, so urgent
  QTRY_COMPARE_WITH_TIMEOUT(rig.manager->pendingJobs(), 0, guitest::kWaitMs);
  // Only the other clip's job ran: the pending clip's metadata is on its way.
  QCOMPARE(clip.engine.meta->log.Count("GetClipInfo("), 0);
  QCOMPARE(other.engine.meta->log.Count("GetClipInfo(0)"), 1);
  // Entry 0 is SetSizeMode from the rig. The two requests differ in the third argument, which is 0
  // for the clip that was not pending and 1 for the one that was.
  const auto calls = rig.generator->log.Calls();
  QCOMPARE(calls.size(), std::size_t{3});
  QCOMPARE(calls[1], std::string("CreateImage(0,1,0,1)"));
  QCOMPARE(calls[2], std::string("CreateImage(0,1,1,1)"));
  rig.generator->SetGate(false);
  settle(rig.generator, *rig.manager);
  QVERIFY(!clip.object.thumbnailPending());
}

void ClipDataThreadedTest::listRequestStartsNoMetadataJob() {
  Rig rig;
  Clip a(L"/media/card/A001C001.MXF");
  Clip b(L"/media/card/A001C002.MXF");
  rig.manager->requestClipDataList({&a.object, &b.object});
  QVERIFY(a.object.thumbnailPending());
  QVERIFY(b.object.thumbnailPending());
  // Read straight after the call, before a job could have finished unseen by the later checks; the
  // logs of both clips confirm it afterwards.
  QCOMPARE(rig.manager->pendingJobs(), 0);
  settle(rig.generator, *rig.manager);
  QCOMPARE(a.engine.meta->log.Count("GetClipInfo("), 0);
  QCOMPARE(b.engine.meta->log.Count("GetClipInfo("), 0);
  QCOMPARE(rig.generator->log.Count("CreateImage(0,1,1,1)"), 2);
  QVERIFY(!a.object.thumbnailPending());
  QVERIFY(!b.object.thumbnailPending());
}

void ClipDataThreadedTest::metadataOfTheClipAndItsSidecar() {
  Rig rig;
  Clip clip;
  clip.engine.meta->info[0] = clipInfo(L"Camera B");
  // Record 0 is the clip's own and record 1 the sidecar's. The sidecar is reported through
  // nrtResult and nrtPath and ends up in slot 2 of the object, while slot 0 keeps the clip's
  // values.
  clip.engine.meta->info[1] = clipInfo(L"Camera C");
  clip.engine.meta->infoResult[1] = corvel::rc::OK;
  clip.engine.nrtResult = corvel::rc::OK;
  clip.engine.nrtPath = L"/media/card/A001C001M01.XML";
  QSignalSpy updated(&clip.object, &CClipDataNotifier::sigNotifyClipMetaUpdate);
  rig.manager->requestMetadata(&clip.object);
  QTRY_COMPARE_WITH_TIMEOUT(rig.manager->pendingJobs(), 0, guitest::kWaitMs);
  drain();
  // Both records arrive with a single signal, so a view never has to combine two updates.
  QCOMPARE(updated.count(), 1);
  QVERIFY(clip.object.hasM01());
  QCOMPARE(clip.object.metadata(0).camera, QString("Camera B"));
  QCOMPARE(clip.object.metadata(2).camera, QString("Camera C"));
  QCOMPARE(clip.object.metadata(0).durationTimecode.GetFrame(), 100u);
}

void ClipDataThreadedTest::unreadableSidecarKeepsTheClipsValues() {
  Rig rig;
  Clip clip;
  clip.engine.meta->info[0] = clipInfo(L"Camera B");
  // The sidecar exists but its record cannot be read. hasM01 still becomes true, slot 2 falls back
  // to the clip's own record, and the read is tried just once.
  clip.engine.meta->infoResult[1] = corvel::rc::FAIL;
  clip.engine.nrtResult = corvel::rc::OK;
  rig.manager->requestMetadata(&clip.object);
  QTRY_COMPARE_WITH_TIMEOUT(rig.manager->pendingJobs(), 0, guitest::kWaitMs);
  drain();
  QVERIFY(clip.object.hasM01());
  QCOMPARE(clip.object.metadata(2).camera, QString("Camera B"));
  QCOMPARE(clip.engine.meta->log.Count("GetClipInfo(1)"), 1);
}

void ClipDataThreadedTest::clipWithoutEngineClipGetsOnlyItsThumbnail() {
  Rig rig;
  CClipDataNotifier clip;
  rig.manager->requestClipData(&clip);
  // Without an engine clip there is no metadata to read, so no job is started.
  QCOMPARE(rig.manager->pendingJobs(), 0);
  // The generator refuses a request without engine clip in the engine; the
  // fake takes it, so a thumbnail was asked for.
  QCOMPARE(rig.generator->log.Count("CreateImage("), 1);
  settle(rig.generator, *rig.manager);
}

void ClipDataThreadedTest::destroyedWithJobsRunningAndCompletionsQueued() {
  ImageHost host;
  FakeImageGenerator* generator = host.prepare();
  // The gate stays closed for the whole test, so no thumbnail is ever finished and the manager is
  // destroyed with its requests still waiting.
  generator->SetGate(true);
  std::vector<std::unique_ptr<Clip>> clips;
  auto manager = std::make_unique<CClipDataManager>();
  manager->setHost(&host);
  for (int i = 0; i < 40; ++i) {
    clips.push_back(std::make_unique<Clip>(L"/media/card/A001C" + std::to_wstring(100 + i) + L".MXF"));
    clips.back()->engine.meta->info[0] = clipInfo(L"Camera B");
    manager->requestClipData(&clips.back()->object);
  }
  // The generator's queue holds 40 requests, the pool up to 40 jobs.
  manager.reset();
  // Every job ran to its end or was taken back; the generator is deleted
  // (its waiting requests ended cancelled through the manager's listener).
  QVERIFY(host.generator() == nullptr);
  QCOMPARE(host.log.Count("DeleteImageGenerator"), 1);
  int ran = 0;
  // How many jobs got to run depends on timing, so the test counts them instead of expecting a
  // number. Taken before the drain, the count is compared with the delivered records and then with
  // a second count.
  for (const auto& clip : clips) ran += clip->engine.meta->log.Count("GetClipInfo(0)");
  drain();
  int withMetadata = 0;
  for (const auto& clip : clips) {
    QVERIFY(clip->object.thumbnail().isNull());
    QVERIFY(clip->object.thumbnailPending() == false);
    if (clip->object.metadata(0).camera == QString("Camera B")) ++withMetadata;
  }
  // Every job that ran delivered its record; the ones taken back read
  // nothing and sent nothing. No job runs on after the manager is gone.
  QCOMPARE(withMetadata, ran);
  int after = 0;
  for (const auto& clip : clips) after += clip->engine.meta->log.Count("GetClipInfo(0)");
  QCOMPARE(after, ran);
}
