// The capture and listener the compressed-video and sequence player suites
// hand their players, and the clip objects of a QuickTime file and of an
// image sequence as the structure scan makes them.
#pragma once

#include "TestSupport.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "readers/MovNrtMeta.h"
#include "readers/VespNrtMeta.h"
#include "sequence/SeqNrtMeta.h"

#include <fendrel/Player.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kind_player_test {

struct Delivered {
  int frame = -1;
  int item = -1;     // GetClipIndex: the playlist item (or clip file)
  int inClip = -1;   // GetClipFrame: the frame within that item's clip
  int status = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool white = false;  // every byte of the first plane is 255
  std::uint32_t bytes = 0;
  std::uint64_t sum = 0;  // of the first plane's bytes
};

class Capture final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    Delivered d;
    d.frame = buffer->GetFrameNumber();
    d.item = buffer->GetClipIndex();
    d.inClip = buffer->GetClipFrame();
    d.status = buffer->GetStatus();
    d.width = buffer->GetWidth();
    d.height = buffer->GetHeight();
    const std::uint8_t* p = buffer->GetPicture();
    const std::uint32_t n = buffer->GetPictureSize();
    d.white = p != nullptr && n != 0 && std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
    d.bytes = n;
    if (p != nullptr) {
      for (std::uint32_t i = 0; i < n; ++i) d.sum += p[i];
    }
    std::lock_guard lock(m_mutex);
    m_frames.push_back(d);
    m_last = std::move(buffer);
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) override {
    std::lock_guard lock(m_mutex);
    m_metas.push_back(std::move(meta));
    m_cond.notify_all();
    return 0;
  }
  // Waits for n metadata deliveries (they follow their frame's).
  bool WaitMetas(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_metas.size() >= n; });
  }
  bool WaitFrames(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_frames.size() >= n; });
  }
  std::vector<Delivered> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  std::vector<int> Numbers() {
    std::lock_guard lock(m_mutex);
    std::vector<int> out;
    for (const Delivered& d : m_frames) out.push_back(d.frame);
    return out;
  }
  std::size_t MetaCount() {
    std::lock_guard lock(m_mutex);
    return m_metas.size();
  }
  boost::shared_ptr<corvel::IClipMeta> Meta(std::size_t i) {
    std::lock_guard lock(m_mutex);
    return i < m_metas.size() ? m_metas[i] : nullptr;
  }
  // The frame delivered last, still held.
  boost::shared_ptr<corvel::IVideoDeliverBuffer> Last() {
    std::lock_guard lock(m_mutex);
    return m_last;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_last.reset();
    m_metas.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<Delivered> m_frames;
  std::vector<boost::shared_ptr<corvel::IClipMeta>> m_metas;
  boost::shared_ptr<corvel::IVideoDeliverBuffer> m_last;
};

class Listener final : public corvel::IPlayStateListener {
 public:
  corvel::RESULT NotifyStateChanged(std::int32_t kind, std::int32_t state) override {
    std::lock_guard lock(m_mutex);
    m_states.push_back(kind * 1000 + state);
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyAudioOutput(corvel::CAudioDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyVideoOutput(corvel::CVideoDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyError(std::int32_t, corvel::RESULT) override { return 0; }
  corvel::RESULT NotifyReadyCompleted(std::int32_t kind, corvel::RESULT code) override {
    std::lock_guard lock(m_mutex);
    m_ready.emplace_back(kind, code);
    return 0;
  }
  // Waits for the play state to be reported (after Clear, a new report).
  bool WaitState(std::int32_t state) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] {
      return std::find(m_states.begin(), m_states.end(), 1000 + state) != m_states.end();
    });
  }
  std::vector<std::pair<std::int32_t, corvel::RESULT>> Ready() {
    std::lock_guard lock(m_mutex);
    return m_ready;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_states.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<std::int32_t> m_states;
  std::vector<std::pair<std::int32_t, corvel::RESULT>> m_ready;
};

inline std::unique_ptr<CClip> FinishClip(const std::wstring& path, std::unique_ptr<CNrtMeta> meta,
                                         std::int32_t kind) {
  MXFRational rate{0, 0};
  meta->GetMXFRational(rate);
  auto clip = std::make_unique<CClip>(path, std::wstring(), kind, nullptr);
  clip->SetNrtMeta(std::move(meta));
  clip->SetParameters(&rate);
  clip->SetAvailable();
  return clip;
}

// The clip of a QuickTime file.
inline std::unique_ptr<CClip> MovClip(const std::filesystem::path& path,
                                      std::int32_t kind = corvel::CLIP_STATE_SINGLE) {
  auto meta = std::make_unique<CMovNrtMeta>();
  CMovNrtMeta::ReadFromMOV(meta.get(), path.wstring());
  return FinishClip(path.wstring(), std::move(meta), kind);
}

// The clip of a compressed-video MXF file (H.264 intra, codec 10).
inline std::unique_ptr<CClip> MxfVideoClip(const std::filesystem::path& path,
                                           std::int32_t kind = corvel::CLIP_STATE_SINGLE) {
  CMxfMeta mxf;
  mxf.ReadMeta(path.wstring(), 0);
  auto meta = std::make_unique<CVespNrtMeta>();
  meta->Read(corvel::METADATATYPE_MXF, path.wstring(), &mxf);
  return FinishClip(path.wstring(), std::move(meta), kind);
}

// The ffmpeg arguments of an H.264 4:2:2 10-bit intra clip in MXF (the
// only picture sizes such clips have are HD and UHD).
inline std::string H264MxfArgs(int frames, const std::filesystem::path& out) {
  return "-f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v " + std::to_string(frames) +
         " -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf " + out.string();
}

// The clip of the sequence whose frame file is path (codec 20 DPX, 21 TIFF,
// 22 OpenEXR).
inline std::unique_ptr<CClip> SeqClip(const std::filesystem::path& path, std::int32_t codec,
                                      std::int32_t kind = corvel::CLIP_STATE_SINGLE) {
  auto meta = std::make_unique<CSeqNrtMeta>();
  meta->ReadFromSequence(path.wstring(), codec, false);
  const std::wstring first = meta->GetFirstFramePath();
  return FinishClip(first, std::move(meta), kind);
}

}  // namespace kind_player_test
