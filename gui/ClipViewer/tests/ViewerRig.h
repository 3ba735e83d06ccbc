// The fake engine's viewer rig the viewer suites share: a readied clip, a
// shown viewer whose player is the fake engine's, and numbered frames
// handed to it from an engine thread.
#pragma once

#include "EngineRig.h"
#include "GuiTest.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <fendrel/DeliverBuffer.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace viewertest {

// A delivered frame of one grey level with its number, stamp and status;
// the picture may be given fewer bytes than width x height x 4.
class NumberedFrame : public corvel::IVideoDeliverBuffer {
 public:
  NumberedFrame(int number, std::uint32_t stamp, std::int32_t status = 0, std::uint32_t width = 64,
                std::uint32_t height = 36, std::uint32_t bytesPerPixel = 4)
      : m_number(number),
        m_stamp(stamp),
        m_status(status),
        m_width(width),
        m_height(height),
        m_bytes(static_cast<std::size_t>(width) * height * bytesPerPixel, static_cast<std::uint8_t>(number)) {}
  const std::uint8_t* GetPicture() const override { return m_bytes.data(); }
  std::uint32_t GetPictureSize() const override { return static_cast<std::uint32_t>(m_bytes.size()); }
  std::int32_t GetFrameNumber() const override { return m_number; }
  std::int32_t GetClipIndex() const override { return 0; }
  std::int32_t GetClipFrame() const override { return m_number; }
  std::uint32_t GetColorStamp() const override { return m_stamp; }
  std::int32_t GetStatus() const override { return m_status; }
  std::uint32_t GetWidth() const override { return m_width; }
  std::uint32_t GetHeight() const override { return m_height; }
  corvel::FLIP_TYPE GetFlipType() const override { return corvel::FLIP_TYPE_NONE; }
  std::uint32_t GetAnamorphic() const override { return 100; }

 private:
  int m_number;
  std::uint32_t m_stamp;
  std::int32_t m_status;
  std::uint32_t m_width;
  std::uint32_t m_height;
  std::vector<std::uint8_t> m_bytes;
};

using Frame = boost::shared_ptr<corvel::IVideoDeliverBuffer>;

// The fake engine, a readied clip and a shown viewer whose player is the
// fake engine's.
struct ViewerRig {
  ViewerRig() : clipEngine(L"/media/card/A001C001.MXF") {
    clip.setIClip(&clipEngine);
    METADATE record;
    record.startTimecode = corvel::CTimecode(0, corvel::FRAMEMODE_24);
    record.durationTimecode = corvel::CTimecode(250, corvel::FRAMEMODE_24);
    // As the engine's clip information fills it: the out point on the last
    // frame.
    record.outOffset = 249;
    clip.setMetadata(record);
    cover = std::make_unique<ClipViewerCover>();
    viewer = cover->clipViewer();
    ok = viewer->setEngine(&engine);
    if (!ok) return;
    bridge = viewer->mediaPlayer();
    fake = hook.manager.host()->players().at(0);
    // What the viewer set on its new player.
    startCalls = fake->log.Calls();
    // After, as the stored layout starts: the frames the suites deliver
    // carry the current parameters' versions, which develop After.
    viewer->slotChangeMode(1);
    cover->resize(640, 360);
    cover->show();
    ok = QTest::qWaitForWindowExposed(cover.get(), guitest::kWaitMs);
    engine.setCurrentClip(&clip);
    engine.parameterMng()->getParameterData(&clip)->notifyDataReseted();
    ok = ok && bridge->currentClip() == &clip && !bridge->isReadying();
    fake->log.Clear();
  }
  ~ViewerRig() { cover.reset(); }

  // Hands the frames to the viewer one after another from an engine thread
  // (each call returns once the viewer took the frame), turning the event
  // loop meanwhile, and waits for the last frame's paint (the displays'
  // hand-off complete). False when that did not all happen within the time.
  bool deliver(const std::vector<Frame>& frames, int timeoutMs = guitest::kWaitMs) {
    std::atomic<bool> done{false};
    corvel::IVideoCapture* capture = fake->capture.load();
    std::thread thread([&] {
      for (const Frame& frame : frames) capture->NotifyVideoBuffer(frame);
      done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done.load() && timer.elapsed() < timeoutMs) QTest::qWait(5);
    const bool finished = done.load();
    thread.join();
    return finished &&
           QTest::qWaitFor([this] { return viewer->displaysReady(); }, static_cast<int>(timeoutMs - timer.elapsed()));
  }

  clipdata::EntryHook hook;
  CEngine engine;
  fakes::FakeClip clipEngine;
  CClipDataNotifier clip;
  std::unique_ptr<ClipViewerCover> cover;
  CClipViewer* viewer = nullptr;
  MediaPlayer* bridge = nullptr;
  clipdata::FakePlayer* fake = nullptr;
  std::vector<std::string> startCalls;
  bool ok = false;
};


}  // namespace viewertest
