#include "ClipDataTests.h"
#include "EngineRig.h"
#include "FakePlayer.h"
#include "LogCapture.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "Engine/paintwakeup.h"
#include "Engine/Playlist/playlistmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using clipdata::FakeFrame;
using clipdata::FakePlayer;

namespace {

// A clip of `frames` frames on a fake engine clip.
struct BridgeClip {
  explicit BridgeClip(std::uint32_t frames = 250) : engine(L"/media/card/A001C001.MXF") {
    object.setIClip(&engine);
    METADATE record;
    record.startTimecode = corvel::CTimecode(0, corvel::FRAMEMODE_24);
    record.durationTimecode = corvel::CTimecode(frames, corvel::FRAMEMODE_24);
    object.setMetadata(record);
  }
  fakes::FakeClip engine;
  CClipDataNotifier object;
};

// A bridge showing a readied clip, with a wake-up block.
struct Shown {
  Shown() : bridge(&player) {
    bridge.setPaintWakeup(&wakeup);
    bridge.setReadying(true);
    bridge.slotCurrentClipChanged(&clip.object, &block);
    block.notifyDataReseted();
    player.log.Clear();
  }
  FakePlayer player;
  PaintWakeup wakeup;
  BridgeClip clip;
  ParameterDataNotifier block;
  MediaPlayer bridge;
};

// Waits until the bridge has signalled the wake-up `count` times in all,
// however many signals one wake brings. False when they do not come within
// the suites' bound, or once `over` (set under the block's mutex, with a
// notification) says no more will come.
bool waitWakeups(PaintWakeup& wakeup, int count = 1, const bool* over = nullptr) {
  const auto until = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  std::unique_lock<std::mutex> lock(wakeup.mutex);
  int seen = 0;
  while (seen < count) {
    const auto signalled = [&] { return wakeup.pending > 0 || (over != nullptr && *over); };
    if (!wakeup.condition.wait_until(lock, until, signalled) || wakeup.pending == 0) return false;
    seen += wakeup.pending;
    wakeup.pending = 0;
  }
  return true;
}

int countWith(testsupport::LogCapture& log, const std::string& text) { return log.Count(text); }

// The milliseconds a hand-off line reports ("... Retry 512"), one per line
// that holds the text.
std::vector<int> handOffWaits(testsupport::LogCapture& log, const std::string& text) {
  std::vector<int> waits;
  const std::string key = "<MediaPlayer::NotifyVideoBufferCapture> " + text + " ";
  for (const std::string& line : log.Lines()) {
    const auto at = line.find(key);
    if (at != std::string::npos) waits.push_back(std::stoi(line.substr(at + key.size())));
  }
  return waits;
}

// The bridge's hand-off: it offers a frame for half a second at a time
// and drops it once a second has gone by.
constexpr qint64 kOfferMs = 500;
constexpr qint64 kDropMs = 1000;

}  // namespace

void BridgeThreadedTest::setUpFailuresAreLoggedInOrder_data() {
  QTest::addColumn<QString>("failing");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("calls");
  QTest::newRow("priority") << "SetMediaPriority" << "Player->SetMediaPriority(1) error" << 1;
  QTest::newRow("listener") << "SetStateListener" << "Player->SetStateListener Error" << 2;
  QTest::newRow("capture") << "SetVideoCapture" << "Player->SetVideoCapture Error" << 3;
}

void BridgeThreadedTest::setUpFailuresAreLoggedInOrder() {
  QFETCH(QString, failing);
  QFETCH(QString, text);
  QFETCH(int, calls);
  FakePlayer player;
  player.failing.insert(failing.toStdString());
  testsupport::LogCapture log(2);
  {
    MediaPlayer bridge(&player);
    QCOMPARE(static_cast<int>(player.log.Calls().size()), calls);
  }
  QVERIFY(log.Has("<MediaPlayer::initPlayer> " + text.toStdString()));
}

void BridgeThreadedTest::failedReadyDropsTheClip() {
  FakePlayer player;
  player.failing.insert("Ready");
  BridgeClip clip;
  ParameterDataNotifier block;
  MediaPlayer bridge(&player);
  testsupport::LogCapture log(2);
  bridge.setReadying(true);
  QSignalSpy shown(&bridge, &MediaPlayer::sigPlayClipChanged);
  bridge.slotCurrentClipChanged(&clip.object, &block);
  QCOMPARE(shown.count(), 1);
  QCOMPARE(bridge.mode(), 1);
  QVERIFY(bridge.isReadying());  // until the panel loads the parameters
  block.notifyDataReseted();
  QVERIFY(!bridge.isReadying());
  QVERIFY(bridge.currentClip() == nullptr);
  QCOMPARE(player.log.Count("Cueup("), 0);
  QVERIFY(log.Has("<MediaPlayer::readyClip> Player->Ready Error"));
}

void BridgeThreadedTest::failedCueupMarksTheClipFaulty() {
  FakePlayer player;
  player.failing.insert("Cueup");
  BridgeClip clip;
  clip.object.setCurrentFrame(12);
  ParameterDataNotifier block;
  MediaPlayer bridge(&player);
  QSignalSpy faulty(&clip.object, &CClipDataNotifier::sigClipError);
  bridge.setReadying(true);
  bridge.slotCurrentClipChanged(&clip.object, &block);
  block.notifyDataReseted();
  QCOMPARE(faulty.count(), 1);
  QVERIFY(bridge.currentClip() == nullptr);
  QVERIFY(!bridge.isReadying());
  QCOMPARE(player.log.Count("Cueup(12)"), 1);
}

void BridgeThreadedTest::cueAndPlayLimits() {
  Shown s;
  QVERIFY(s.bridge.cueup(250));
  QVERIFY(s.bridge.cueup(249));
  s.bridge.play(249);
  s.bridge.play(248);
  s.player.currentFrame = 17;
  s.bridge.play(-1);
  QCOMPARE(s.player.log.Calls(), (std::vector<std::string>{"Cueup(0)", "Cueup(249)", "Play(0,-1)", "Play(248,-1)",
                                                            "Play(17,-1)"}));
  // A playing player is stopped before the cue-up.
  s.player.log.Clear();
  s.bridge.NotifyStateChanged(1, 2);
  QVERIFY(s.bridge.cueup(5));
  QCOMPARE(s.player.log.Calls(), (std::vector<std::string>{"Stop()", "Cueup(5)"}));
}

void BridgeThreadedTest::playlistPlayLimits() {
  FakePlayer player;
  MediaPlayer bridge(&player);
  BridgeClip a(100);
  BridgeClip b(50);
  auto playlist = QSharedPointer<Playlist>::create("p", "", "Reel", "00:00:00:00");
  for (BridgeClip* clip : {&a, &b}) {
    PlaylistItem item;
    item.clip = &clip->object;
    item.inPoint = corvel::CTimecode(0, corvel::FRAMEMODE_24);
    item.outPoint = clip->object.metadata(1).durationTimecode;
    playlist->appendItem(item);
  }
  const int length = playlist->framesBefore(-1);
  QCOMPARE(length, 150);
  ParameterDataNotifier block;
  bridge.setReadying(true);
  QSignalSpy edl(&bridge, &MediaPlayer::sigAddToEdlBtnEnabled);
  bridge.slotCurrentPlaylistChanged(playlist.toWeakRef(), &block);
  QCOMPARE(edl.takeFirst().at(0).toBool(), false);
  QCOMPARE(bridge.mode(), 2);
  QVERIFY(!bridge.isReadying());
  QCOMPARE(player.log.Count("ReadyClips(2,0x1)"), 1);  // a default version: show mode 0
  player.log.Clear();
  bridge.play(length);
  bridge.play(length + 1);
  QVERIFY(bridge.cueup(static_cast<std::uint32_t>(length)));
  QCOMPARE(player.log.Calls(), (std::vector<std::string>{"Play(150,-1)", "Play(0,-1)", "Cueup(0)"}));
}

void BridgeThreadedTest::versionsWrapWithinTheirSpaces() {
  Shown s;
  // Readying sent the block of the show mode (0: the default block).
  QCOMPARE(s.bridge.currentVersion(), MediaPlayer::kCurrentBase);
  QCOMPARE(s.bridge.defaultVersion(), 1u);
  for (int i = 0; i < 0xFFFF; ++i) s.bridge.sendColorSetting(1);
  QCOMPARE(s.bridge.currentVersion(), 0x1000FFFFu);
  s.bridge.sendColorSetting(1);
  QCOMPARE(s.bridge.currentVersion(), 0x10000000u);
  for (int i = 0; i < 0xFFFE; ++i) s.bridge.sendColorSetting(0);
  QCOMPARE(s.bridge.defaultVersion(), 0xFFFFu);
  s.bridge.sendColorSetting(0);
  QCOMPARE(s.bridge.defaultVersion(), 0u);
  s.player.log.Clear();
  s.bridge.sendColorSetting(2);  // any other value sends nothing
  QCOMPARE(s.player.log.Calls().size(), std::size_t{0});
  // The gamma-editor flag and the EL-zone flag travel with the current copy.
  s.bridge.slotGammaEditorVisiblityChanged(true);
  s.bridge.setElZone(true);
  s.bridge.sendColorSetting(1);
  QVERIFY(s.player.lastColor.force_apply);
  QVERIFY(s.player.lastColor.elzone_enable);
  s.bridge.sendColorSetting(0);
  QVERIFY(s.player.lastColor.force_apply);
  QVERIFY(!s.player.lastColor.elzone_enable);
}

void BridgeThreadedTest::resetSendsTheShownBlockBeforeReady_data() {
  QTest::addColumn<int>("showMode");
  QTest::addColumn<QString>("sent");
  QTest::newRow("Before") << 0 << "SetColorSetting(0x1)";
  QTest::newRow("After") << 1 << "SetColorSetting(0x10000001)";
  QTest::newRow("S By S") << 2 << "SetColorSetting(0x10000001)";
}

// The grading panel's reset of a new clip: the player gets the block the
// viewer's show mode develops, then readies and cues the clip, so that its
// first frame carries the block.
void BridgeThreadedTest::resetSendsTheShownBlockBeforeReady() {
  QFETCH(int, showMode);
  QFETCH(QString, sent);
  FakePlayer player;
  PaintWakeup wakeup;
  BridgeClip clip;
  ParameterDataNotifier block;
  MediaPlayer bridge(&player);
  bridge.setPaintWakeup(&wakeup);
  bridge.setShowMode(showMode);
  bridge.setReadying(true);
  bridge.slotCurrentClipChanged(&clip.object, &block);
  player.log.Clear();
  block.notifyDataReseted();
  std::vector<std::string> calls = player.log.Calls();
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.rfind("Stop", 0) == 0 || c.rfind("Get", 0) == 0; }),
              calls.end());
  QCOMPARE(calls.size(), std::size_t{3});
  QCOMPARE(QString::fromStdString(calls[0]), sent);
  QVERIFY(calls[1].rfind("Ready(", 0) == 0);
  QVERIFY(calls[2].rfind("Cueup(", 0) == 0);
  QVERIFY(!bridge.isReadying());
}

void BridgeThreadedTest::applyColorSettingVersions() {
  Shown s;
  s.bridge.sendColorSetting(1);  // 0x10000001, copy set
  s.player.log.Clear();
  // Another space: false, nothing sent.
  QVERIFY(!s.bridge.applyColorSetting(0x20000001, false));
  QVERIFY(!s.bridge.applyColorSetting(0x20000001, true));
  // Unchanged at the present version, editor hidden: nothing to send.
  QVERIFY(!s.bridge.applyColorSetting(0x10000001, false));
  QCOMPARE(s.player.log.Calls().size(), std::size_t{0});
  // Editor shown: sent again with the present version.
  s.bridge.slotGammaEditorVisiblityChanged(true);
  QVERIFY(s.bridge.applyColorSetting(0x10000001, false));
  s.bridge.slotGammaEditorVisiblityChanged(false);
  // Forced, unchanged: the next version.
  QVERIFY(s.bridge.applyColorSetting(0x10000001, true));
  // An older frame, unchanged, not forced: the present version again.
  QVERIFY(s.bridge.applyColorSetting(0x10000001, false));
  // Changed in the block: the next version.
  s.block.currentParam().ict_sharpness = 3;
  QVERIFY(s.bridge.applyColorSetting(0x10000002, false));
  QCOMPARE(s.player.lastColor.ict_sharpness, 3);
  // The default copy was never set: changed, so sent with the next default version.
  QVERIFY(s.bridge.applyColorSetting(0x00000000, false));
  QCOMPARE(s.player.log.Calls(),
           (std::vector<std::string>{"SetColorSetting(0x10000001)", "SetColorSetting(0x10000002)",
                                     "SetColorSetting(0x10000002)", "SetColorSetting(0x10000003)",
                                     "SetColorSetting(0x1)"}));
}

void BridgeThreadedTest::sameColorParam() {
  ColorParam a;
  ColorParam b;
  QVERIFY(MediaPlayer::isSameColorParam(a, b));
  b.ict_gain0 = 2.0f;  // disabled group
  b.force_apply = true;
  QVERIFY(MediaPlayer::isSameColorParam(a, b));
  a.ict_gain_enable = b.ict_gain_enable = true;
  QVERIFY(!MediaPlayer::isSameColorParam(a, b));
  a.ict_gain0 = 0.0f;
  b.ict_gain0 = -0.0f;
  QVERIFY(!MediaPlayer::isSameColorParam(a, b));  // bit for bit
  b.ict_gain0 = 0.0f;
  QVERIFY(MediaPlayer::isSameColorParam(a, b));
  b.elzone_enable = true;
  QVERIFY(!MediaPlayer::isSameColorParam(a, b));
  b.elzone_enable = false;
  b.ict_lut_name = L"Other";  // disabled group
  QVERIFY(MediaPlayer::isSameColorParam(a, b));
  a.ict_lut_enable = b.ict_lut_enable = true;
  QVERIFY(!MediaPlayer::isSameColorParam(a, b));
  a.ict_lut_name = L"Other";
  b.ict_lut_data[1000] = 0.5f;
  QVERIFY(MediaPlayer::isSameColorParam(a, b));
  a.ict_lut_data_enable = b.ict_lut_data_enable = true;
  QVERIFY(!MediaPlayer::isSameColorParam(a, b));
}

void BridgeThreadedTest::expiredPlaylistGetsNothing() {
  FakePlayer player;
  MediaPlayer bridge(&player);
  BridgeClip clip(10);
  ParameterDataNotifier block;
  {
    auto playlist = QSharedPointer<Playlist>::create("p", "", "Reel", "00:00:00:00");
    PlaylistItem item;
    item.clip = &clip.object;
    item.outPoint = corvel::CTimecode(10, corvel::FRAMEMODE_24);
    playlist->appendItem(item);
    bridge.slotCurrentPlaylistChanged(playlist.toWeakRef(), &block);
    bridge.changePLColorParam(1);
    QCOMPARE(player.log.Count("SetEDLParameters("), 1);
    QCOMPARE(player.lastEdlParams, std::size_t{1});
  }
  player.log.Clear();
  bridge.changePLColorParam(1);
  bridge.updatePLColorParam();
  QVERIFY(bridge.applyColorSetting(0x10000005, true));
  QCOMPARE(player.log.Count("SetEDLParameters("), 0);
}

// A frame not taken within the first half second is offered again (the
// wake-up signalled a second time), and a taker that comes then gets it.
// The bridge counts its second from after `sent` started: a take that ends
// within a second of that must find the frame; on a machine that kept the
// taker longer, the frame is either taken or dropped, never both. (A first
// wait that a loaded machine stretched past the second drops the frame
// without offering it again.)
void BridgeThreadedTest::takerAfterTheFirstRetryGetsTheFrame() {
  Shown s;
  testsupport::LogCapture log(2);
  auto frame = boost::shared_ptr<corvel::IVideoDeliverBuffer>(new FakeFrame(true, 0x10000001));
  boost::shared_ptr<corvel::IVideoDeliverBuffer> taken;
  bool delivered = false;  // under the wake-up block's mutex
  bool offeredTwice = false;
  qint64 takenAfter = -1;
  QElapsedTimer sent;
  sent.start();
  std::thread taker([&] {
    offeredTwice = waitWakeups(s.wakeup, 2, &delivered);
    if (!offeredTwice) return;
    taken = s.bridge.takeVideoBuffer();
    takenAfter = sent.elapsed();
  });
  corvel::RESULT result = -1;
  std::thread engine([&] {
    result = s.player.capture.load()->NotifyVideoBuffer(frame);
    {
      std::lock_guard<std::mutex> lock(s.wakeup.mutex);
      delivered = true;
    }
    s.wakeup.condition.notify_all();
  });
  engine.join();
  taker.join();
  QCOMPARE(result, 0);
  const std::vector<int> retries = handOffWaits(log, "Retry");
  const std::vector<int> skips = handOffWaits(log, "Skip frame by Timeout");
  if (!offeredTwice) {
    QVERIFY(retries.empty());
    QCOMPARE(skips.size(), std::size_t{1});
    QVERIFY2(skips.front() >= kDropMs, qPrintable(QString::number(skips.front())));
    return;
  }
  QCOMPARE(retries.size(), std::size_t{1});
  QVERIFY2(retries.front() >= kOfferMs && retries.front() < kDropMs, qPrintable(QString::number(retries.front())));
  if (takenAfter < kDropMs) {
    QVERIFY(taken == frame);
    QVERIFY(skips.empty());
    QCOMPARE(countWith(log, "emit sigVideoBufferReady"), 2);
  } else {
    QCOMPARE(taken == frame, skips.empty());
  }
}

// Nobody takes the frame: offered once more after the first half second,
// then dropped once a second has gone by. (A wait that a loaded machine
// stretched past the second drops it without the second offer.)
void BridgeThreadedTest::noTakerSkipsTheFrame() {
  Shown s;
  testsupport::LogCapture log(2);
  auto frame = boost::shared_ptr<corvel::IVideoDeliverBuffer>(new FakeFrame);
  corvel::RESULT result = -1;
  std::thread engine([&] { result = s.player.capture.load()->NotifyVideoBuffer(frame); });
  engine.join();
  QCOMPARE(result, 0);
  QVERIFY(!s.bridge.takeVideoBuffer());
  QCOMPARE(frame.use_count(), 1L);  // released
  const std::vector<int> retries = handOffWaits(log, "Retry");
  QVERIFY(retries.size() <= 1);
  for (const int waited : retries) QVERIFY2(waited >= kOfferMs && waited < kDropMs, qPrintable(QString::number(waited)));
  const std::vector<int> skips = handOffWaits(log, "Skip frame by Timeout");
  QCOMPARE(skips.size(), std::size_t{1});
  QVERIFY2(skips.front() >= kDropMs, qPrintable(QString::number(skips.front())));
  if (!retries.empty()) QVERIFY(skips.front() >= retries.front() + kOfferMs);
}

void BridgeThreadedTest::readyingAndEmptyFrames() {
  Shown s;
  auto frame = boost::shared_ptr<corvel::IVideoDeliverBuffer>(new FakeFrame);
  corvel::IVideoCapture* capture = s.player.capture.load();
  s.bridge.setReadying(true);
  corvel::RESULT readying = -1;
  std::thread([&] { readying = capture->NotifyVideoBuffer(frame); }).join();
  QCOMPARE(readying, 0);
  QCOMPARE(frame.use_count(), 1L);
  QCOMPARE(s.wakeup.pending, 0);
  s.bridge.setReadying(false);
  corvel::RESULT empty = -1;
  std::thread([&] { empty = capture->NotifyVideoBuffer({}); }).join();
  QCOMPARE(empty, 1);
  // A frame without picture, or without wake-up block, is released.
  auto blank = boost::shared_ptr<corvel::IVideoDeliverBuffer>(new FakeFrame(false));
  corvel::RESULT none = -1;
  std::thread([&] { none = capture->NotifyVideoBuffer(blank); }).join();
  QCOMPARE(none, 0);
  QCOMPARE(blank.use_count(), 1L);
  QCOMPARE(s.wakeup.pending, 0);
}

void BridgeThreadedTest::clearPlayClipFreesTheDeliveringThread() {
  Shown s;
  testsupport::LogCapture log(2);
  auto frame = boost::shared_ptr<corvel::IVideoDeliverBuffer>(new FakeFrame);
  QElapsedTimer sent;
  sent.start();
  std::thread engine([&] { s.player.capture.load()->NotifyVideoBuffer(frame); });
  const bool offered = waitWakeups(s.wakeup);
  // The viewer changes clip instead of taking the frame: the engine thread
  // leaves its wait without a retry (when the change came within the first
  // half second, as it does unless a loaded machine held this thread back).
  s.bridge.clearPlayClip();
  const qint64 clearedAfter = sent.elapsed();
  engine.join();
  QVERIFY(offered);
  if (clearedAfter < kOfferMs) {
    QCOMPARE(countWith(log, "Retry"), 0);
    QCOMPARE(countWith(log, "Skip frame"), 0);
  }
  QCOMPARE(frame.use_count(), 1L);
  QCOMPARE(s.bridge.mode(), 0);
}

void BridgeThreadedTest::scaleRecordIsReadAfterTheCallReturned() {
  Shown s;
  s.player.scale.width = 1920;
  s.player.scale.height = 1080;
  s.player.scale.markerTarget = 3;
  QList<corvel::VIDEO_SCALE> received;
  QObject receiver;
  QObject::connect(&s.bridge, &MediaPlayer::sigVideoScale, &receiver,
                   [&](corvel::VIDEO_SCALE scale) { received.append(scale); }, Qt::QueuedConnection);
  corvel::VIDEO_FORMAT format{};
  std::thread([&] { s.player.capture.load()->NotifyVideoScale(&format); }).join();
  QCOMPARE(received.size(), 0);
  QCoreApplication::sendPostedEvents();
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].width, 1920);
  QCOMPARE(received[0].height, 1080);
  QCOMPARE(received[0].markerTarget, 3);
  // While readying nothing is sent.
  s.bridge.setReadying(true);
  std::thread([&] { s.player.capture.load()->NotifyVideoScale(&format); }).join();
  QCoreApplication::sendPostedEvents();
  QCOMPARE(received.size(), 1);
}

void BridgeThreadedTest::facadeGuardsClipChanges() {
  clipdata::EntryHook hook;
  CEngine engine;
  QObject* object = nullptr;
  QVERIFY(engine.createMediaPlayer(&object));
  auto* player = qobject_cast<MediaPlayer*>(object);
  QVERIFY(player != nullptr);
  BridgeClip clip;
  testsupport::LogCapture log(2);
  player->setReadying(true);
  engine.setCurrentClip(&clip.object);
  QVERIFY(log.Has("<CEngine::setCurrentClip> Someclip ready ing"));
  QVERIFY(engine.parameterMng()->currentClip() == nullptr);
  QCOMPARE(player->mode(), 0);
  player->setReadying(false);
  engine.setCurrentClip(&clip.object);
  QCOMPARE(engine.parameterMng()->currentClip(), &clip.object);
  QCOMPARE(player->mode(), 1);
  QVERIFY(player->isReadying());  // until the panel loads the parameters
  engine.parameterMng()->getParameterData(&clip.object)->notifyDataReseted();
  QVERIFY(!player->isReadying());
  FakePlayer* fake = hook.manager.host()->players().at(0);
  QCOMPARE(fake->log.Count("Ready(clip)"), 1);
  QCOMPARE(fake->log.Count("Cueup(0)"), 1);
  // Nothing to show: the readying flags are reset at once.
  engine.clearCurrentClip(0);
  engine.setCurrentClip(nullptr);
  QVERIFY(!player->isReadying());
  // A clip whose cue-up fails is marked faulty and the parameter manager
  // drops it; the next change is accepted.
  fake->failing.insert("Cueup");
  BridgeClip faulty;
  engine.setCurrentClip(&faulty.object);
  QCOMPARE(engine.parameterMng()->currentClip(), &faulty.object);
  engine.parameterMng()->getParameterData(&faulty.object)->notifyDataReseted();
  QVERIFY(player->currentClip() == nullptr);
  QVERIFY(engine.parameterMng()->currentClip() == nullptr);
  QVERIFY(!player->isReadying());
  fake->failing.clear();
  engine.setCurrentClip(&clip.object);
  QCOMPARE(engine.parameterMng()->currentClip(), &clip.object);
}

void BridgeThreadedTest::failedPlaylistCueupIsOnlyLogged_data() {
  QTest::addColumn<bool>("item");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("text");
  QTest::newRow("playlist") << false << 2 << "<MediaPlayer::ReadyPlayList> Playlist cueup to frame 100 failed.";
  QTest::newRow("item") << true << 3 << "<MediaPlayer::readyPLItem> Playlist item cueup to frame 7 failed.";
}

// Unlike a single clip's, a playlist's or an item's failed cue-up is only
// logged: no clip is marked faulty, and the parameter manager and the bridge
// keep what they show.
void BridgeThreadedTest::failedPlaylistCueupIsOnlyLogged() {
  QFETCH(bool, item);
  QFETCH(int, mode);
  QFETCH(QString, text);
  clipdata::EntryHook hook;
  CEngine engine;
  QObject* object = nullptr;
  QVERIFY(engine.createMediaPlayer(&object));
  auto* player = qobject_cast<MediaPlayer*>(object);
  QVERIFY(player != nullptr);
  FakePlayer* fake = hook.manager.host()->players().at(0);
  fake->failing.insert("Cueup");
  BridgeClip a(100);
  BridgeClip b(50);
  b.object.setCurrentFrame(7);
  auto playlist = QSharedPointer<Playlist>::create("p", "", "Reel", "00:00:00:00");
  for (BridgeClip* clip : {&a, &b}) {
    PlaylistItem entry;
    entry.clip = &clip->object;
    entry.inPoint = corvel::CTimecode(0, corvel::FRAMEMODE_24);
    entry.outPoint = clip->object.metadata(1).durationTimecode;
    playlist->appendItem(entry);
  }
  playlist->currentIndex = 1;
  QSignalSpy faultyA(&a.object, &CClipDataNotifier::sigClipError);
  QSignalSpy faultyB(&b.object, &CClipDataNotifier::sigClipError);
  testsupport::LogCapture log(2);
  if (item) {
    engine.setCurPLItem(playlist.toWeakRef(), 1);
  } else {
    engine.setCurrentPlaylist(playlist.toWeakRef());
  }
  QVERIFY(log.Has(text.toStdString()));
  QCOMPARE(fake->log.Count(item ? "Cueup(7)" : "Cueup(100)"), 1);
  QCOMPARE(faultyA.count() + faultyB.count(), 0);
  QCOMPARE(engine.parameterMng()->currentClip(), item ? &b.object : &a.object);
  QCOMPARE(player->mode(), mode);
  QVERIFY(player->currentClip() != nullptr);
  QVERIFY(!player->isReadying());
  // The next change is accepted.
  fake->failing.clear();
  engine.setCurrentClip(&a.object);
  QCOMPARE(engine.parameterMng()->currentClip(), &a.object);
}

void BridgeThreadedTest::facadeClearsByScope() {
  for (int source : {0, 3}) {
    for (int scope : {0, 1}) {
      clipdata::EntryHook hook;
      CEngine engine;
      QObject* object = nullptr;
      QVERIFY(engine.createMediaPlayer(&object));
      auto* player = qobject_cast<MediaPlayer*>(object);
      FakePlayer* fake = hook.manager.host()->players().at(0);
      // No clip: scope 0 stops and clears the players, scope 1 does nothing.
      fake->log.Clear();
      engine.clearCurrentClip(scope);
      QCOMPARE(fake->log.Count("UnReady("), scope == 0 ? 1 : 0);
      BridgeClip clip;
      clip.object.setTimecodeSource(source);
      engine.setCurrentClip(&clip.object);
      engine.parameterMng()->getParameterData(&clip.object)->notifyDataReseted();
      const bool clears = (source == 3) == (scope == 1);
      engine.clearCurrentClip(scope);
      QCOMPARE(engine.parameterMng()->currentClip() == nullptr, clears);
      QCOMPARE(player->mode() == 0, clears);
    }
  }
}

void BridgeThreadedTest::facadePlayersAndGammaEditor() {
  clipdata::EntryHook hook;
  CEngine engine;
  QObject* first = nullptr;
  QObject* second = nullptr;
  QVERIFY(engine.createMediaPlayer(&first));
  QVERIFY(engine.createMediaPlayer(&second));
  QCOMPARE(engine.players().size(), std::size_t{2});
  // The gamma editor's visibility reaches both players.
  GammaEditorSignal editor;
  engine.connectGammaEditor(&editor);
  emit editor.sigVisiblityChanged(true);
  QVERIFY(qobject_cast<MediaPlayer*>(first)->gammaEditorVisible());
  QVERIFY(qobject_cast<MediaPlayer*>(second)->gammaEditorVisible());
  emit editor.sigVisiblityChanged(false);
  QVERIFY(!qobject_cast<MediaPlayer*>(first)->gammaEditorVisible());
  // The last player made shows the playlists.
  QCOMPARE(static_cast<QObject*>(engine.playlistManager()->player), second);
  // A refused CreatePlayer logs and makes no player.
  hook.manager.host()->createPlayerResult = corvel::rc::FAIL;
  testsupport::LogCapture log(2);
  QObject* third = nullptr;
  QVERIFY(!engine.createMediaPlayer(&third));
  QVERIFY(third == nullptr);
  QVERIFY(log.Has("<CEngine::createMediaPlayer> LocalHost->CreatePlayer error"));
  // Releasing an object of no table deletes nothing.
  QObject stranger;
  engine.releaseMediaPlayer(&stranger);
  engine.releaseMediaPlayer(nullptr);
  QCOMPARE(hook.manager.order.Count("DeletePlayer"), 0);
  engine.releaseMediaPlayer(first);
  QCOMPARE(hook.manager.order.Count("DeletePlayer"), 1);
  QCOMPARE(engine.players().size(), std::size_t{1});
  QCOMPARE(hook.manager.host()->players().size(), std::size_t{1});
}
