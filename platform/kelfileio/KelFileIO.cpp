// libKelFileIO.so: reads compressed-video clips (MXF and QuickTime) frame by
// frame through libavformat and libavcodec and hands out each picture in one
// of the reader's pixel types, converted with libswscale.
//
// Frames are addressed in display order. Opening the file indexes every
// video packet (presentation and decode time, key flag), so frame k is the
// packet with the k-th smallest presentation time; a read decodes forward
// from where the decoder stands, or seeks to the key packet that starts the
// picture's group, and falls back to decoding from the file's start when a
// seek lands past the picture.
#include "kelfileio/KelFileIO.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#define KEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<std::uint32_t> g_forcedNative{0};

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    auto c = static_cast<std::uint32_t>(*text);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using SwsPtr = std::unique_ptr<SwsContext, SwsCloser>;

bool Producible(std::uint32_t type) {
  switch (type) {
    case KEL_PIXEL_GBR10:
    case KEL_PIXEL_GBR12:
    case KEL_PIXEL_UYVY:
    case KEL_PIXEL_V210:
    case KEL_PIXEL_Y416:
    case KEL_PIXEL_P210:
    case KEL_PIXEL_YUV10:
    case KEL_PIXEL_YVU10:
      return true;
    default:
      return false;
  }
}

class Instance;

// A decoded picture handed to the caller; holds its instance alive.
class Frame final : public IQuarroFrame {
 public:
  Frame(Instance* owner, std::vector<std::uint8_t> data);
  void Release() override;
  std::uint8_t* Data() { return m_data.data(); }

 private:
  ~Frame() = default;
  Instance* m_owner;
  std::vector<std::uint8_t> m_data;
};

struct PacketEntry {
  std::int64_t pts = AV_NOPTS_VALUE;
  std::int64_t dts = AV_NOPTS_VALUE;
  bool key = false;
};

class Instance final : public IKelFileIO {
 public:
  std::int32_t Open(const wchar_t* path, std::uint32_t pixelType) override;
  std::int32_t Reserved() override { return -1; }
  std::int32_t Read(std::int32_t frame, std::int32_t endFrame, QuarroFrameInfo* info, std::intptr_t,
                    std::intptr_t, std::intptr_t) override;
  std::int32_t GetAudioInfo(KelAudioInfo* info) override;
  std::int32_t ReadAudio(std::int32_t frame, std::uint8_t* buffer, std::uint32_t bytes, std::int32_t* written,
                         std::int32_t channels, std::intptr_t) override;

  void AddRef() { m_refs.fetch_add(1); }
  void Unref() {
    if (m_refs.fetch_sub(1) == 1) delete this;
  }
  void HandBack() {
    m_gone.store(true);
    Unref();
  }

 private:
  ~Instance() = default;
  bool OpenContainer();
  bool OpenDecoder();
  bool Index();
  // Positions the decoder so that the next decoded pictures lead to the one
  // with presentation time pts; restart from the file's start when asked.
  bool Seek(std::size_t target, bool fromStart);
  // Decodes until the picture of display index target comes out: 1 found,
  // 0 passed it (or the file ended), negative on a decoder failure.
  int DecodeTo(std::size_t target, AVFrame* out);
  std::int32_t Convert(const AVFrame* frame, QuarroFrameInfo* info);
  std::uint32_t NativeType(const AVFrame* frame) const;
  // The sound: its own demuxer and decoder on the file, opened at the first
  // question about it. False when the file has none (or it cannot be read).
  bool OpenAudio();
  // Positions the sound's decoder so that the next samples it gives are at
  // or before sample `first` (from the file's start when no time stamps tell).
  bool SeekAudio(std::int64_t first);
  // Decodes until the samples [first, end) are held (fewer at the end of the
  // sound); false on a decoder failure.
  bool FillAudio(std::int64_t first, std::int64_t end);
  // Appends a decoded frame's samples as 24-bit values.
  void AppendAudio(const AVFrame* frame);

  std::atomic<int> m_refs{1};
  std::atomic<bool> m_gone{false};
  std::mutex m_mutex;
  std::string m_path;
  FormatPtr m_format;
  CodecPtr m_codec;
  int m_stream = -1;
  std::uint32_t m_requested = 0;
  std::uint32_t m_forcedNative = 0;
  std::vector<PacketEntry> m_packets;     // decode order
  std::vector<std::int64_t> m_displayPts;  // sorted presentation times
  // No usable presentation times: pictures are counted from the key packet
  // the decoder starts at, whose picture is shown at its decode position
  // (closed groups).
  bool m_byCount = false;
  bool m_awaitKey = true;                  // counting waits for the first key packet
  std::int64_t m_lastOut = -1;             // display index of the last decoded picture
  bool m_fresh = true;                     // the decoder stands at the file's start
  bool m_ended = false;                    // the decoder was drained at the end of the file
  PacketPtr m_packet{av_packet_alloc()};

  // Sound.
  bool m_audioTried = false;
  FormatPtr m_audioFormat;
  CodecPtr m_audioCodec;
  int m_audioStream = -1;
  int m_audioChannels = 0;
  int m_audioRate = 0;
  std::int64_t m_audioAnnounced = 0;
  AVRational m_videoRate{0, 1};
  std::vector<std::int32_t> m_pcm;  // interleaved 24-bit values from sample m_pcmStart on
  std::int64_t m_pcmStart = 0;
  bool m_pcmKnown = false;          // m_pcmStart is a sample position (after a seek: from the first time stamp)
  bool m_audioEnded = false;
  PacketPtr m_audioPacket{av_packet_alloc()};
  FramePtr m_audioFrame{av_frame_alloc()};
};

Frame::Frame(Instance* owner, std::vector<std::uint8_t> data) : m_owner(owner), m_data(std::move(data)) {
  m_owner->AddRef();
}

void Frame::Release() {
  Instance* owner = m_owner;
  delete this;
  owner->Unref();
}

bool Instance::OpenContainer() {
  m_format.reset();
  m_codec.reset();
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, m_path.c_str(), nullptr, nullptr) < 0) return false;
  m_format.reset(raw);
  if (avformat_find_stream_info(m_format.get(), nullptr) < 0) return false;
  m_stream = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m_stream < 0) return false;
  for (unsigned i = 0; i < m_format->nb_streams; ++i) {
    m_format->streams[i]->discard = static_cast<int>(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  return OpenDecoder();
}

bool Instance::OpenDecoder() {
  const AVCodecParameters* par = m_format->streams[m_stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (decoder == nullptr) return false;
  m_codec.reset(avcodec_alloc_context3(decoder));
  if (!m_codec || avcodec_parameters_to_context(m_codec.get(), par) < 0) return false;
  m_codec->pkt_timebase = m_format->streams[m_stream]->time_base;
  m_codec->thread_count = 0;
  if (avcodec_open2(m_codec.get(), decoder, nullptr) < 0) return false;
  m_lastOut = -1;
  m_fresh = true;
  m_ended = false;
  m_awaitKey = true;
  return true;
}

bool Instance::Index() {
  m_packets.clear();
  bool times = true;
  for (;;) {
    int r = av_read_frame(m_format.get(), m_packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return false;
    if (m_packet->stream_index == m_stream && (m_packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
      PacketEntry e;
      e.pts = m_packet->pts;
      e.dts = m_packet->dts;
      e.key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
      if (e.pts == AV_NOPTS_VALUE) e.pts = e.dts;
      if (e.pts == AV_NOPTS_VALUE) times = false;
      m_packets.push_back(e);
    }
    av_packet_unref(m_packet.get());
  }
  if (m_packets.empty()) return false;
  m_displayPts.clear();
  if (times) {
    for (const auto& p : m_packets) m_displayPts.push_back(p.pts);
    std::sort(m_displayPts.begin(), m_displayPts.end());
    times = std::adjacent_find(m_displayPts.begin(), m_displayPts.end()) == m_displayPts.end();
    // Presentation times that merely repeat the decode times say nothing
    // about the order of display (some MXF indexes carry no reordering).
    const bool copies = std::all_of(m_packets.begin(), m_packets.end(),
                                    [](const PacketEntry& p) { return p.pts == p.dts; });
    if (copies && m_format->streams[m_stream]->codecpar->video_delay > 0) times = false;
    if (copies && (m_codec->has_b_frames > 0 || m_codec->codec_id == AV_CODEC_ID_H264 ||
                   m_codec->codec_id == AV_CODEC_ID_HEVC || m_codec->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
                   m_codec->codec_id == AV_CODEC_ID_MPEG4)) {
      times = false;
    }
  }
  m_byCount = !times;
  return true;
}

std::int32_t Instance::Open(const wchar_t* path, std::uint32_t pixelType) {
  std::lock_guard lock(m_mutex);
  if (m_gone.load() || path == nullptr || !m_packet) return -1;
  m_path = WideToUtf8(path);
  m_requested = pixelType;
  m_forcedNative = g_forcedNative.load();
  if (!OpenContainer() || !Index()) {
    m_format.reset();
    m_codec.reset();
    return -1;
  }
  // Back to the start for the reads (reopening is the one sure way for
  // every demuxer).
  if (!OpenContainer()) return -1;
  if (m_packets.size() > 0x7FFFFFFF) return -1;
  const AVStream* video = m_format->streams[m_stream];
  m_videoRate = video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0 ? video->avg_frame_rate : video->r_frame_rate;
  m_audioTried = false;
  m_audioFormat.reset();
  m_audioCodec.reset();
  return static_cast<std::int32_t>(m_packets.size());
}

bool Instance::Seek(std::size_t target, bool fromStart) {
  if (fromStart) return OpenContainer();
  if (m_byCount) {
    std::size_t key = 0;
    for (std::size_t i = 0; i <= target; ++i) {
      if (m_packets[i].key) key = i;
    }
    if (key == 0 || m_packets[key].dts == AV_NOPTS_VALUE) return OpenContainer();
    if (av_seek_frame(m_format.get(), m_stream, m_packets[key].dts, AVSEEK_FLAG_BACKWARD) < 0) return OpenContainer();
    avcodec_flush_buffers(m_codec.get());
    m_lastOut = -1;
    m_fresh = false;
    m_ended = false;
    m_awaitKey = true;
    return true;
  }
  // The key packet that starts the target's group: the last key packet, in
  // decode order up to the target's packet, whose picture is not shown after
  // the target.
  const std::int64_t pts = m_displayPts[target];
  std::size_t targetPacket = 0;
  for (std::size_t i = 0; i < m_packets.size(); ++i) {
    if (m_packets[i].pts == pts) {
      targetPacket = i;
      break;
    }
  }
  std::int64_t seekTs = AV_NOPTS_VALUE;
  for (std::size_t i = 0; i <= targetPacket; ++i) {
    if (m_packets[i].key && m_packets[i].pts <= pts) seekTs = m_packets[i].dts != AV_NOPTS_VALUE ? m_packets[i].dts : m_packets[i].pts;
  }
  if (seekTs == AV_NOPTS_VALUE || targetPacket == 0) return OpenContainer();
  if (av_seek_frame(m_format.get(), m_stream, seekTs, AVSEEK_FLAG_BACKWARD) < 0) return OpenContainer();
  avcodec_flush_buffers(m_codec.get());
  m_lastOut = -1;
  m_fresh = false;
  m_ended = false;
  return true;
}

int Instance::DecodeTo(std::size_t target, AVFrame* out) {
  const std::int64_t pts = m_byCount ? 0 : m_displayPts[target];
  bool ended = false;
  for (;;) {
    int r = avcodec_receive_frame(m_codec.get(), out);
    if (r == 0) {
      std::int64_t index;
      if (m_byCount) {
        index = m_lastOut + 1;
      } else {
        std::int64_t t = out->best_effort_timestamp;
        auto it = std::lower_bound(m_displayPts.begin(), m_displayPts.end(), t);
        if (it == m_displayPts.end() || *it != t) {
          av_frame_unref(out);
          continue;  // a picture of no indexed packet
        }
        index = it - m_displayPts.begin();
      }
      m_lastOut = index;
      if (static_cast<std::size_t>(index) == target && (m_byCount || out->best_effort_timestamp == pts)) return 1;
      av_frame_unref(out);
      if (index > static_cast<std::int64_t>(target)) return 0;
      continue;
    }
    if (r == AVERROR_EOF) return 0;
    if (r != AVERROR(EAGAIN)) return -1;
    if (ended) return 0;
    r = av_read_frame(m_format.get(), m_packet.get());
    if (r == AVERROR_EOF) {
      ended = true;
      m_ended = true;
      if (avcodec_send_packet(m_codec.get(), nullptr) < 0) return 0;
      continue;
    }
    if (r < 0) return -1;
    const bool fromStart = m_fresh;
    m_fresh = false;
    if (m_packet->stream_index == m_stream && m_byCount && m_awaitKey) {
      // Counting starts at a key packet whose place in the file is known.
      std::int64_t place = -1;
      if ((m_packet->flags & AV_PKT_FLAG_KEY) != 0 && m_packet->dts != AV_NOPTS_VALUE) {
        for (std::size_t i = 0; i < m_packets.size(); ++i) {
          if (m_packets[i].dts == m_packet->dts) {
            place = static_cast<std::int64_t>(i);
            break;
          }
        }
      }
      if (place < 0 && m_packets.front().dts == AV_NOPTS_VALUE && fromStart) place = 0;
      if (place < 0) {
        av_packet_unref(m_packet.get());
        continue;
      }
      m_lastOut = place - 1;
      m_awaitKey = false;
    }
    if (m_packet->stream_index == m_stream) {
      r = avcodec_send_packet(m_codec.get(), m_packet.get());
      av_packet_unref(m_packet.get());
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) return -1;
    } else {
      av_packet_unref(m_packet.get());
    }
  }
}

std::uint32_t Instance::NativeType(const AVFrame* frame) const {
  if (m_forcedNative != 0) return m_forcedNative;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) != 0) {
    // A decoder's 16-bit RGB may carry fewer significant bits (a 10-bit JPEG
    // 2000 stream decodes to rgb48): the stream's own depth decides.
    const int depth = m_codec->bits_per_raw_sample > 0 ? m_codec->bits_per_raw_sample : d->comp[0].depth;
    return depth > 10 ? KEL_PIXEL_GBR12 : KEL_PIXEL_GBR10;
  }
  const AVCodecID id = m_codec->codec_id;
  if (id == AV_CODEC_ID_PRORES && d != nullptr) {
    return d->log2_chroma_w == 0 ? KEL_PIXEL_Y416 : KEL_PIXEL_V210;
  }
  if (id == AV_CODEC_ID_H264) return KEL_PIXEL_P210;
  return KEL_PIXEL_YUV10;
}

// The frame's Y'CbCr codes are full range: the stream says so, or the
// decoder gave one of its full-range formats.
bool FullRange(const AVFrame* frame) {
  if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) return frame->color_range == AVCOL_RANGE_JPEG;
  switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
  }
}

// Converts frame into the planes of fmt, each at its own offset of out.
// Y'CbCr keeps the range of the frame's codes (the frame record says which);
// R'G'B' comes out full range.
bool Scale(const AVFrame* frame, AVPixelFormat fmt, std::uint8_t* const planes[4], const int pitches[4]) {
  const int w = frame->width;
  const int h = frame->height;
  SwsPtr sws(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, fmt, SWS_BICUBIC, nullptr, nullptr,
                            nullptr));
  if (!sws) return false;
  // The colour matrix and ranges the picture declares, as the scale filter sets them.
  int* invTable = nullptr;
  int srcRange = 0;
  int* table = nullptr;
  int dstRange = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (sws_getColorspaceDetails(sws.get(), &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                               &saturation) >= 0) {
    const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT
                                                                                             : frame->colorspace);
    if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) srcRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(fmt);
    if (out != nullptr && (out->flags & AV_PIX_FMT_FLAG_RGB) == 0) dstRange = srcRange;
    sws_setColorspaceDetails(sws.get(), coefficients, srcRange, coefficients, dstRange, brightness, contrast,
                             saturation);
  }
  return sws_scale(sws.get(), frame->data, frame->linesize, 0, h, planes, pitches) == h;
}

std::int32_t Instance::Convert(const AVFrame* frame, QuarroFrameInfo* info) {
  const std::uint32_t type = Producible(m_requested) ? m_requested : NativeType(frame);
  const std::size_t w = static_cast<std::size_t>(frame->width);
  const std::size_t h = static_cast<std::size_t>(frame->height);
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return -6;
  const std::size_t cw = (w + 1) / 2;
  std::vector<std::uint8_t> data;
  try {
    switch (type) {
      case KEL_PIXEL_YUV10:
      case KEL_PIXEL_YVU10: {
        data.resize(2 * w * h + 4 * cw * h);
        std::uint8_t* u = data.data() + 2 * w * h;
        std::uint8_t* v = u + 2 * cw * h;
        if (type == KEL_PIXEL_YVU10) std::swap(u, v);
        std::uint8_t* planes[4] = {data.data(), u, v, nullptr};
        const int pitches[4] = {static_cast<int>(2 * w), static_cast<int>(2 * cw), static_cast<int>(2 * cw), 0};
        if (!Scale(frame, AV_PIX_FMT_YUV422P10LE, planes, pitches)) return -7;
        break;
      }
      case KEL_PIXEL_P210: {
        data.resize(2 * w * h + 4 * cw * h);
        std::uint8_t* planes[4] = {data.data(), data.data() + 2 * w * h, nullptr, nullptr};
        const int pitches[4] = {static_cast<int>(2 * w), static_cast<int>(4 * cw), 0, 0};
        if (!Scale(frame, AV_PIX_FMT_P210LE, planes, pitches)) return -7;
        break;
      }
      case KEL_PIXEL_GBR10:
      case KEL_PIXEL_GBR12: {
        data.resize(6 * w * h);
        std::uint8_t* planes[4] = {data.data(), data.data() + 2 * w * h, data.data() + 4 * w * h, nullptr};
        const int pitches[4] = {static_cast<int>(2 * w), static_cast<int>(2 * w), static_cast<int>(2 * w), 0};
        if (!Scale(frame, type == KEL_PIXEL_GBR10 ? AV_PIX_FMT_GBRP10LE : AV_PIX_FMT_GBRP12LE, planes, pitches))
          return -7;
        break;
      }
      case KEL_PIXEL_UYVY: {
        data.resize(4 * cw * h);
        std::uint8_t* planes[4] = {data.data(), nullptr, nullptr, nullptr};
        const int pitches[4] = {static_cast<int>(4 * cw), 0, 0, 0};
        if (!Scale(frame, AV_PIX_FMT_UYVY422, planes, pitches)) return -7;
        break;
      }
      case KEL_PIXEL_Y416: {
        std::vector<std::uint16_t> planar(4 * w * h);
        auto* base = reinterpret_cast<std::uint8_t*>(planar.data());
        std::uint8_t* planes[4] = {base, base + 2 * w * h, base + 4 * w * h, base + 6 * w * h};
        const int pitches[4] = {static_cast<int>(2 * w), static_cast<int>(2 * w), static_cast<int>(2 * w),
                                static_cast<int>(2 * w)};
        if (!Scale(frame, AV_PIX_FMT_YUVA444P10LE, planes, pitches)) return -7;
        data.resize(8 * w * h);
        auto put = [&](std::size_t at, std::uint16_t value) {
          data[at] = static_cast<std::uint8_t>(value & 0xFF);
          data[at + 1] = static_cast<std::uint8_t>(value >> 8);
        };
        const std::size_t n = w * h;
        for (std::size_t i = 0; i < n; ++i) {
          put(8 * i, planar[3 * n + i]);  // A
          put(8 * i + 2, planar[i]);      // Y
          put(8 * i + 4, planar[n + i]);  // Cb
          put(8 * i + 6, planar[2 * n + i]);  // Cr
        }
        break;
      }
      case KEL_PIXEL_V210: {
        std::vector<std::uint16_t> planar(w * h + 2 * cw * h);
        auto* base = reinterpret_cast<std::uint8_t*>(planar.data());
        std::uint8_t* planes[4] = {base, base + 2 * w * h, base + 2 * w * h + 2 * cw * h, nullptr};
        const int pitches[4] = {static_cast<int>(2 * w), static_cast<int>(2 * cw), static_cast<int>(2 * cw), 0};
        if (!Scale(frame, AV_PIX_FMT_YUV422P10LE, planes, pitches)) return -7;
        const std::size_t groups = (w + 47) / 48;
        const std::size_t pitch = groups * 128;
        data.assign(pitch * h, 0);
        const std::uint16_t* yp = planar.data();
        const std::uint16_t* up = yp + w * h;
        const std::uint16_t* vp = up + cw * h;
        auto legal = [](std::uint16_t v) -> std::uint32_t { return std::clamp<std::uint32_t>(v & 0x3FF, 4, 1019); };
        for (std::size_t row = 0; row < h; ++row) {
          // The samples of one row in v210 order: Cb Y Cr Y, repeated, each
          // kept within 4 ... 1019 (the codes outside are reserved for
          // timing references); the row's last group is completed with zeros.
          std::vector<std::uint32_t> seq;
          seq.reserve(groups * 96);
          for (std::size_t x = 0; x < w; x += 2) {
            seq.push_back(legal(up[row * cw + x / 2]));
            seq.push_back(legal(yp[row * w + x]));
            seq.push_back(legal(vp[row * cw + x / 2]));
            seq.push_back(x + 1 < w ? legal(yp[row * w + x + 1]) : 0);
          }
          // Whole 32-bit words only: three samples a word.
          const std::size_t words = (seq.size() + 2) / 3;
          seq.resize(words * 3, 0);
          std::uint8_t* dst = data.data() + row * pitch;
          for (std::size_t i = 0; i < words && 4 * i + 3 < pitch; ++i) {
            const std::uint32_t word = seq[3 * i] | (seq[3 * i + 1] << 10) | (seq[3 * i + 2] << 20);
            dst[4 * i] = static_cast<std::uint8_t>(word);
            dst[4 * i + 1] = static_cast<std::uint8_t>(word >> 8);
            dst[4 * i + 2] = static_cast<std::uint8_t>(word >> 16);
            dst[4 * i + 3] = static_cast<std::uint8_t>(word >> 24);
          }
        }
        break;
      }
      default:
        return -8;
    }
  } catch (const std::bad_alloc&) {
    return -9;
  }
  auto* f = new (std::nothrow) Frame(this, std::move(data));
  if (f == nullptr) return -9;
  info->frame = f;
  info->data = f->Data();
  info->width = static_cast<std::uint32_t>(w);
  info->height = static_cast<std::uint32_t>(h);
  info->pixelType = type;
  const bool rgbOut = type == KEL_PIXEL_GBR10 || type == KEL_PIXEL_GBR12;
  info->reserved[0] = !rgbOut && FullRange(frame) ? 1 : 0;
  return 0;
}

std::int32_t Instance::Read(std::int32_t frame, std::int32_t, QuarroFrameInfo* info, std::intptr_t, std::intptr_t,
                            std::intptr_t) {
  if (info == nullptr) return -1;
  *info = QuarroFrameInfo{};
  std::lock_guard lock(m_mutex);
  if (m_gone.load()) return KELFILEIO_GONE;
  if (!m_format || !m_codec) return -2;
  if (frame < 0 || static_cast<std::size_t>(frame) >= m_packets.size()) return -4;
  const auto target = static_cast<std::size_t>(frame);
  FramePtr picture(av_frame_alloc());
  if (!picture) return -9;
  // Forward from where the decoder stands when the target lies ahead in
  // reach; otherwise seek.
  const auto t = static_cast<std::int64_t>(target);
  const bool ahead = (m_fresh && t <= 32) || (!m_ended && !m_fresh && m_lastOut >= 0 && t > m_lastOut && t - m_lastOut <= 32);
  if (!ahead) {
    if (!Seek(target, false)) return -5;
  }
  int found = DecodeTo(target, picture.get());
  if (found != 1) {
    // The seek landed past the picture, or the decoder failed on the way:
    // once more from the start of the file.
    if (!Seek(target, true)) return -5;
    found = DecodeTo(target, picture.get());
  }
  if (found != 1) return -5;
  return Convert(picture.get(), info);
}


bool Instance::OpenAudio() {
  m_audioCodec.reset();
  m_audioFormat.reset();
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, m_path.c_str(), nullptr, nullptr) < 0) return false;
  m_audioFormat.reset(raw);
  if (avformat_find_stream_info(m_audioFormat.get(), nullptr) < 0) return false;
  m_audioStream = av_find_best_stream(m_audioFormat.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (m_audioStream < 0) return false;
  for (unsigned i = 0; i < m_audioFormat->nb_streams; ++i) {
    m_audioFormat->streams[i]->discard = static_cast<int>(i) == m_audioStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  const AVStream* stream = m_audioFormat->streams[m_audioStream];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return false;
  m_audioCodec.reset(avcodec_alloc_context3(decoder));
  if (!m_audioCodec || avcodec_parameters_to_context(m_audioCodec.get(), stream->codecpar) < 0) return false;
  m_audioCodec->pkt_timebase = stream->time_base;
  if (avcodec_open2(m_audioCodec.get(), decoder, nullptr) < 0) return false;
  m_audioChannels = m_audioCodec->ch_layout.nb_channels;
  m_audioRate = m_audioCodec->sample_rate;
  if (m_audioChannels < 1 || m_audioChannels > 64 || m_audioRate < 1) return false;
  m_audioAnnounced = stream->duration != AV_NOPTS_VALUE
                         ? av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_audioRate})
                         : 0;
  m_pcm.clear();
  m_pcmStart = 0;
  m_pcmKnown = true;
  m_audioEnded = false;
  return true;
}

bool Instance::SeekAudio(std::int64_t first) {
  m_pcm.clear();
  m_audioEnded = false;
  const AVStream* stream = m_audioFormat->streams[m_audioStream];
  const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const std::int64_t ts = start + av_rescale_q(first, AVRational{1, m_audioRate}, stream->time_base);
  if (first > 0 && av_seek_frame(m_audioFormat.get(), m_audioStream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
    avcodec_flush_buffers(m_audioCodec.get());
    m_pcmKnown = false;  // the first decoded frame's time stamp tells where the samples stand
    return true;
  }
  if (!OpenAudio()) return false;
  return true;
}

void Instance::AppendAudio(const AVFrame* frame) {
  const int channels = m_audioChannels;
  const int n = frame->nb_samples;
  if (n <= 0 || frame->ch_layout.nb_channels != channels) return;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const int bytes = av_get_bytes_per_sample(fmt);
  const std::size_t at = m_pcm.size();
  m_pcm.resize(at + static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
  const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      const std::uint8_t* src = planar ? frame->extended_data[c] + static_cast<std::size_t>(i) * bytes
                                       : frame->extended_data[0] + (static_cast<std::size_t>(i) * channels + c) * bytes;
      std::int32_t v = 0;
      switch (packed) {
        case AV_SAMPLE_FMT_U8: v = (static_cast<std::int32_t>(*src) - 128) * 65536; break;
        case AV_SAMPLE_FMT_S16: {
          std::int16_t x;
          std::memcpy(&x, src, 2);
          v = static_cast<std::int32_t>(x) * 256;
          break;
        }
        case AV_SAMPLE_FMT_S32: {
          std::int32_t x;
          std::memcpy(&x, src, 4);
          v = x >> 8;
          break;
        }
        case AV_SAMPLE_FMT_S64: {
          std::int64_t x;
          std::memcpy(&x, src, 8);
          v = static_cast<std::int32_t>(x >> 40);
          break;
        }
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL: {
          double x;
          if (packed == AV_SAMPLE_FMT_FLT) {
            float f;
            std::memcpy(&f, src, 4);
            x = f;
          } else {
            std::memcpy(&x, src, 8);
          }
          if (!(x == x)) x = 0.0;
          x = std::clamp(x, -1.0, 1.0);
          v = static_cast<std::int32_t>(std::lround(x * 8388607.0));
          break;
        }
        default: break;
      }
      m_pcm[at + static_cast<std::size_t>(i) * channels + c] = std::clamp(v, -8388608, 8388607);
    }
  }
}

bool Instance::FillAudio(std::int64_t first, std::int64_t end) {
  const auto channels = static_cast<std::size_t>(m_audioChannels);
  auto held = [&] { return static_cast<std::int64_t>(m_pcm.size() / channels); };
  if (!m_pcmKnown || first < m_pcmStart) {
    if (!SeekAudio(first)) return false;
  }
  for (;;) {
    if (m_pcmKnown) {
      // Samples before the span are not wanted again by a forward reader.
      if (first > m_pcmStart) {
        const std::int64_t drop = std::min(first - m_pcmStart, held());
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(drop * static_cast<std::int64_t>(channels)));
        m_pcmStart += drop;
      }
      if (m_pcmStart + held() >= end || m_audioEnded) return true;
    }
    int r = avcodec_receive_frame(m_audioCodec.get(), m_audioFrame.get());
    if (r == 0) {
      if (!m_pcmKnown) {
        const AVStream* stream = m_audioFormat->streams[m_audioStream];
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        if (m_audioFrame->pts == AV_NOPTS_VALUE) {
          av_frame_unref(m_audioFrame.get());
          if (!OpenAudio()) return false;
          continue;
        }
        m_pcmStart = av_rescale_q(m_audioFrame->pts - start, stream->time_base, AVRational{1, m_audioRate});
        m_pcmKnown = true;
        if (m_pcmStart > first) {
          // The seek landed past the span: from the file's start.
          av_frame_unref(m_audioFrame.get());
          if (!OpenAudio()) return false;
          continue;
        }
      }
      AppendAudio(m_audioFrame.get());
      av_frame_unref(m_audioFrame.get());
      continue;
    }
    if (r == AVERROR_EOF) {
      m_audioEnded = true;
      if (!m_pcmKnown) return false;
      continue;
    }
    if (r != AVERROR(EAGAIN)) return false;
    r = av_read_frame(m_audioFormat.get(), m_audioPacket.get());
    if (r == AVERROR_EOF) {
      if (avcodec_send_packet(m_audioCodec.get(), nullptr) < 0) {
        m_audioEnded = true;
        if (!m_pcmKnown) return false;
      }
      continue;
    }
    if (r < 0) return false;
    if (m_audioPacket->stream_index == m_audioStream) {
      r = avcodec_send_packet(m_audioCodec.get(), m_audioPacket.get());
      av_packet_unref(m_audioPacket.get());
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) return false;
    } else {
      av_packet_unref(m_audioPacket.get());
    }
  }
}

std::int32_t Instance::GetAudioInfo(KelAudioInfo* info) {
  if (info == nullptr) return -1;
  std::lock_guard lock(m_mutex);
  if (m_gone.load()) return KELFILEIO_GONE;
  if (!m_format) return -3;
  if (!m_audioTried) {
    m_audioTried = true;
    if (!OpenAudio()) {
      m_audioFormat.reset();
      m_audioCodec.reset();
    }
  }
  KelAudioInfo out;
  if (!m_audioCodec) {
    out.sampleRate = 48000.0;
    *info = out;
    return KELFILEIO_NO_AUDIO;
  }
  out.streamIndex = static_cast<std::uint32_t>(m_audioStream);
  out.sampleRate = m_audioRate;
  out.channels = m_audioChannels;
  out.bitsPerSample = m_audioCodec->bits_per_raw_sample > 0 ? m_audioCodec->bits_per_raw_sample
                                                            : av_get_bytes_per_sample(m_audioCodec->sample_fmt) * 8;
  out.sampleCount = m_audioAnnounced;
  *info = out;
  return 0;
}

std::int32_t Instance::ReadAudio(std::int32_t frame, std::uint8_t* buffer, std::uint32_t bytes, std::int32_t* written,
                                 std::int32_t channels, std::intptr_t) {
  if (written != nullptr) *written = 0;
  std::lock_guard lock(m_mutex);
  if (m_gone.load()) return KELFILEIO_GONE;
  if (!m_format) return -3;
  if (!m_audioTried) {
    m_audioTried = true;
    if (!OpenAudio()) {
      m_audioFormat.reset();
      m_audioCodec.reset();
    }
  }
  if (!m_audioCodec) return KELFILEIO_NO_AUDIO;
  if (buffer == nullptr || channels != m_audioChannels) return -1;
  if (frame < 0) return -4;
  if (m_videoRate.num <= 0 || m_videoRate.den <= 0) return -6;
  // Frame k's span of the sound: [k, k + 1) frame durations in samples.
  const std::int64_t rateNum = static_cast<std::int64_t>(m_audioRate) * m_videoRate.den;
  const std::int64_t first = av_rescale_rnd(frame, rateNum, m_videoRate.num, AV_ROUND_DOWN);
  const std::int64_t end = av_rescale_rnd(static_cast<std::int64_t>(frame) + 1, rateNum, m_videoRate.num, AV_ROUND_DOWN);
  try {
    if (!FillAudio(first, end)) return -5;
  } catch (const std::bad_alloc&) {
    return -9;
  }
  const auto ch = static_cast<std::size_t>(channels);
  const std::int64_t heldEnd = m_pcmStart + static_cast<std::int64_t>(m_pcm.size() / ch);
  std::int64_t n = std::max<std::int64_t>(0, std::min(end, heldEnd) - std::max(first, m_pcmStart));
  n = std::min<std::int64_t>(n, bytes / (3 * ch));
  const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(0, first - m_pcmStart)) * ch;
  std::uint8_t* out = buffer;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n) * ch; ++i) {
    const auto v = static_cast<std::uint32_t>(m_pcm[from + i]);
    *out++ = static_cast<std::uint8_t>(v);
    *out++ = static_cast<std::uint8_t>(v >> 8);
    *out++ = static_cast<std::uint8_t>(v >> 16);
  }
  if (written != nullptr) *written = static_cast<std::int32_t>(out - buffer);
  return static_cast<std::int32_t>(n);
}

}  // namespace

KEL_EXPORT std::int32_t GetFileIOInstance(IKelFileIO** instance) {
  if (instance == nullptr) return -1;
  *instance = new (std::nothrow) Instance();
  return *instance == nullptr ? -1 : 0;
}

KEL_EXPORT std::int32_t ReleaseFileIOInstance(IKelFileIO* instance) {
  if (instance == nullptr) return -1;
  static_cast<Instance*>(instance)->HandBack();
  return 0;
}

KEL_EXPORT void KelFileIOTestForceNative(std::uint32_t pixelType) { g_forcedNative.store(pixelType); }

namespace {

std::atomic<FileIOLogFn> g_logHandler{nullptr};

// The libraries' messages at the level they are set to print, one line (or
// the part of one a call gives) to the handler.
void ForwardLibraryMessage(void* object, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  const FileIOLogFn handler = g_logHandler.load();
  if (handler == nullptr) return;
  thread_local int printPrefix = 1;
  char line[1024];
  av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return;
  handler(level <= AV_LOG_ERROR ? 1 : level <= AV_LOG_WARNING ? 2 : 3, text.c_str());
}

}  // namespace

KEL_EXPORT void SetFileIOLog(FileIOLogFn handler) {
  g_logHandler.store(handler);
  av_log_set_callback(&ForwardLibraryMessage);
}
