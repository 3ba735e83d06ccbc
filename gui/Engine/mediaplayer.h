// The bridge between one viewer and its engine player: it follows the
// current clip, playlist or playlist item, readies and cues the player, keeps
// the player's colour settings in step with the grading panel and hands each
// developed frame to the viewer, one at a time, with a bounded wait.
#pragma once

#include <fendrel/ColorParam.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Player.h>

#include <QElapsedTimer>
#include <QObject>
#include <QWeakPointer>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CClipDataNotifier;
class MediaPlayer;
class ParameterDataNotifier;
class Playlist;
struct PaintWakeup;

class PlayStateListenerImpl : public corvel::IPlayStateListener {
 public:
  explicit PlayStateListenerImpl(MediaPlayer* owner) : m_owner(owner) {}
  corvel::RESULT NotifyStateChanged(std::int32_t runMode, std::int32_t playState) override;
  corvel::RESULT NotifyAudioOutput(corvel::CAudioDeliverBuffer* buffer) override;
  corvel::RESULT NotifyVideoOutput(corvel::CVideoDeliverBuffer* buffer) override;
  corvel::RESULT NotifyError(std::int32_t kind, corvel::RESULT code) override;
  corvel::RESULT NotifyReadyCompleted(std::int32_t kind, corvel::RESULT code) override;

 private:
  MediaPlayer* m_owner;
};

class VideoCaptureImpl : public corvel::IVideoCapture {
 public:
  explicit VideoCaptureImpl(MediaPlayer* owner) : m_owner(owner) {}
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override;
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT* format) override;
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) override;

 private:
  MediaPlayer* m_owner;
};

class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  // Versions: current parameters 0x1000xxxx, default parameters 0x0000xxxx.
  static constexpr std::uint32_t kCurrentBase = 0x10000000U;

  explicit MediaPlayer(corvel::IPlayer* player);
  ~MediaPlayer() override;

  bool isReadying() const { return m_readying.load(); }
  void setReadying(bool readying) { m_readying = readying; }
  // 0 nothing shown, 1 a clip, 2 a playlist, 3 one playlist item.
  int mode() const { return m_mode; }
  CClipDataNotifier* currentClip() const { return m_currentClip.load(); }
  corvel::IPlayer* player() const { return m_player; }
  std::uint32_t currentVersion() const { return m_currentVersion; }
  std::uint32_t defaultVersion() const { return m_defaultVersion; }
  bool gammaEditorVisible() const { return m_gammaEditorVisible.load(); }
  void setPaintWakeup(PaintWakeup* wakeup) { m_paintWakeup = wakeup; }
  void setElZone(bool on) { m_elZone = on; }
  void setPlaylistItem(int index) { m_playlistItem = index; }
  // The loaded playlist (modes 2 and 3) and the loaded item (mode 3).
  QWeakPointer<Playlist> playlist() const { return m_playlist; }
  int playlistItem() const { return m_playlistItem; }

  void stop();
  void clearPlayClip();
  int play(int frame);
  bool cueup(std::uint32_t frame);
  std::uint32_t getCurrentFrame();
  corvel::RESULT setSpeed(float speed);
  void setLoopMode(int loop);
  void getEffectiveArea(corvel::EFFECTIVE_AREA* area);
  corvel::RESULT enableFrameMetadata(bool enable);
  void setDisplaySetting(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5,
                         std::int32_t a6, std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10,
                         bool* a11);
  void setShowMode(int mode) { m_showMode = mode; }
  void applyShowMode(int which);
  void sendColorSetting(int which);
  // The show mode's parameters again, the way the loaded kind takes them:
  // a whole playlist rebuilds its items' colours (a single-clip setting
  // would only restamp the frames it develops), a clip or one item gets
  // the single-clip setting.
  void resendColorSetting() { applyShowMode(m_showMode != 0 ? 1 : 0); }
  void updatePLColorParam() { changePLColorParam(m_showMode != 0 ? 1 : 0); }
  void changePLColorParam(int which);
  bool applyColorSetting(std::uint32_t version, bool force);
  void setFlip(int flipType);
  void setAnamorphic(int value);
  boost::shared_ptr<corvel::IVideoDeliverBuffer> takeVideoBuffer();

  // Colour parameters equal for the player (groups compared only when
  // enabled; the gamma-editor flag is ignored).
  static bool isSameColorParam(const ColorParam& a, const ColorParam& b);

  // Engine callbacks.
  void NotifyStateChanged(std::int32_t runMode, std::int32_t playState);
  void NotifyReadyCompleted() {}
  corvel::RESULT NotifyVideoBufferCapture(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer);
  void notifyVideoScale();
  void notifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta);

 signals:
  void sigPlayClipChanged(CClipDataNotifier* pClip);
  void sigClearClip();
  void sigStateChanged(int runMode, int playState);
  void sigVideoBufferReady();
  void sigVideoOutput(uint frame);
  // The record travels by value: the receiver runs later on the GUI thread.
  void sigVideoScale(corvel::VIDEO_SCALE scale);
  void sigAddToEdlBtnEnabled(bool bEnabled);
  void sigMetadataUpdated(boost::shared_ptr<corvel::IClipMeta> meta);

 public slots:
  void slotCurrentClipChanged(CClipDataNotifier* pClip, ParameterDataNotifier* pVpData);
  void slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pVpData);
  void slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pVpData);
  void slotVpDataChanged();
  void slotVpDataReseted();
  void slotGammaEditorVisiblityChanged(bool bVisible);

 private:
  void initPlayer();
  void disconnectVpData();
  void dropPendingFrame();
  void readyClip();
  void ReadyPlayList();
  void readyPLItem();
  std::uint32_t nextCurrentVersion() { return m_currentVersion = kCurrentBase | ((m_currentVersion + 1) & 0xFFFFU); }
  std::uint32_t nextDefaultVersion() { return m_defaultVersion = (m_defaultVersion + 1) & 0xFFFFU; }
  void sendPlaylistParams(bool current, std::uint32_t version);

  std::atomic<bool> m_readying{false};
  corvel::IPlayer* m_player = nullptr;
  PlayStateListenerImpl m_stateListener;
  VideoCaptureImpl m_videoCapture;
  std::atomic<CClipDataNotifier*> m_currentClip{nullptr};
  ParameterDataNotifier* m_vpData = nullptr;
  int m_showMode = 0;
  corvel::VIDEO_FORMAT m_lastScale{};
  std::atomic<std::int32_t> m_runMode{0};
  std::atomic<std::int32_t> m_playState{0};
  boost::shared_ptr<corvel::IVideoDeliverBuffer> m_pendingFrame;
  std::mutex m_frameMutex;
  std::condition_variable m_frameTaken;
  QElapsedTimer m_frameTimer;
  ColorParam m_currentParams;
  ColorParam m_defaultParams;
  int m_currentParamsSet = 0;
  int m_defaultParamsSet = 0;
  std::uint32_t m_currentVersion = kCurrentBase;
  std::uint32_t m_defaultVersion = 0;
  std::atomic<bool> m_gammaEditorVisible{false};
  std::atomic<PaintWakeup*> m_paintWakeup{nullptr};
  bool m_playlistMode = false;
  QWeakPointer<Playlist> m_playlist;
  int m_playlistItem = -1;
  int m_mode = 0;
  bool m_elZone = false;
};
