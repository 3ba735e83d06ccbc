/*
 * Plays RAW clips on the CKindPlayer base: one file, one take in chunk files, or a playlist. Ready
 * and ReadyClips turn their input into a record list, open it through OpenList, and only then
 * store the clips in the command setting and call FinishReady. PrepareDecoders picks a reduction
 * code for each clip and sets up the active colour set, while PrepareNextItem sets up the other
 * one for a given playlist item. The setters change the current setting and commit it as a
 * command. m_cmd and m_list are shared under m_cmdLock.
 */
#include "playback/RawPlayer.h"

#include "nrt/NrtMeta.h"
#include "playback/PlayerFactory.h"
#include "readers/K70RawNrtMeta.h"
#include "readers/K90RawNrtMeta.h"

#include "platform/os/PathText.h"

#include <filesystem>
#include <new>
#include <utility>

namespace corvel {

namespace {

constexpr std::int32_t kFull = 0x100;

// Only these codes can take a reduced decode when the setting names one; PrepareDecoders keeps the
// others at full size.
bool CompressedRaw(std::uint32_t codec) {
  return codec == 11 || codec == 12 || codec == 14 || codec == 15 || codec == 16 || codec == 17;
}

using kind_player_detail::ClearArea;
using kind_player_detail::FormatOf;
using kind_player_detail::MetaOf;

}  // namespace

CRawPlayer::CRawPlayer() : CKindPlayer("corvel::CRawPlayer", "corvel::CRawPlayer::~CRawPlayer", "player") {}

CRawPlayer::~CRawPlayer() { FinalizeFrame(); }

// ---------------------------------------------------------------- sizes

void CRawPlayer::GetDecodeSize(std::int32_t code, const VIDEO_FORMAT& format, std::int32_t* width,
                               std::int32_t* height) {
  // Codes 0x200 to 0x500 divide the recorded size by 2, 4, 8 and 16 and round up, so a height of
  // 2161 at 0x300 gives 541. The fixed codes ignore the recorded size, and the remaining ones,
  // 0x100 and 0xF001 among them, return it unchanged.
  const std::int32_t w = format.width;
  const std::int32_t h = format.height;
  auto ceilDiv = [](std::int32_t v, std::int32_t d) { return (v + d - 1) / d; };
  std::int32_t ow = w;
  std::int32_t oh = h;
  switch (code) {
    case 0x200: ow = ceilDiv(w, 2), oh = ceilDiv(h, 2); break;
    case 0x300: ow = ceilDiv(w, 4), oh = ceilDiv(h, 4); break;
    case 0x400: ow = ceilDiv(w, 8), oh = ceilDiv(h, 8); break;
    case 0x500: ow = ceilDiv(w, 16), oh = ceilDiv(h, 16); break;
    case 0x7200: ow = 1920, oh = 1080; break;
    case 0x7100: ow = 2048, oh = 1080; break;
    case 0x5200: ow = 3840, oh = 2160; break;
    case 0x5100: ow = 4096, oh = 2160; break;
    case 0xF200: ow = 7680, oh = 4320; break;
    case 0xF100: ow = 8192, oh = 4320; break;
    default: break;
  }
  if (width != nullptr) *width = ow;
  if (height != nullptr) *height = oh;
}

std::int32_t CRawPlayer::DecodeSizeOf(std::int32_t wo, std::int32_t ho, const VIDEO_FORMAT& format) {
  struct Fixed {
    std::int32_t w, h, code;
  };
  static constexpr Fixed kFixed[] = {{8192, 4320, 0xF100}, {7680, 4320, 0xF200}, {4096, 2160, 0x5100},
                                     {3840, 2160, 0x5200}, {2048, 1080, 0x7100}, {1920, 1080, 0x7200}};
  // Fixed sizes are tried first, so an output of 4096x2160 from a clip of that same size gives
  // 0x5100 and not 0x100.
  for (const Fixed& f : kFixed) {
    if (wo == f.w && ho == f.h) return f.code;
  }
  const std::int32_t w = format.width;
  const std::int32_t h = format.height;
  static constexpr std::int32_t kDivisors[] = {1, 2, 4, 8, 16};
  for (std::int32_t i = 0; i < 5; ++i) {
    const std::int32_t d = kDivisors[i];
    // One matching side is enough, which covers the difference in rounding: 5952x3141 at half size
    // is 2976x1571, where the height misses the truncated 1570 but the width fits, giving 0x200.
    if (wo == w / d || ho == h / d) return 0x100 * (i + 1);
  }
  // No match: GetDecodeSize answers this code with the recorded size.
  return 0xF001;
}

RawChunkRecord CRawPlayer::ChunkRecord(const std::wstring& path, std::int32_t g, std::int32_t a, std::int32_t b,
                                       std::int32_t day) {
  std::int64_t length = 0;
  std::int64_t first = 0;
  // A frame number below the clip start g lies past midnight and is moved up by one day. With a
  // day of 2073600 and g 2073500, a chunk from 2073550 to 49 crosses midnight: length 100, frames
  // 50 to 149. One from 100 to 299 lies wholly after it: frames 200 to 399.
  if (a < g || b < g) {
    length = b < a ? std::int64_t{day} - a + b + 1 : std::int64_t{b} - a + 1;
    first = a < g ? std::int64_t{a} + day - g : std::int64_t{a} - g;
  } else {
    length = std::int64_t{b} - a + 1;
    first = std::int64_t{a} - g;
  }
  // A length of 0, when b is one below a, would put last before first; the record then covers one
  // frame.
  const std::int64_t last = length == 0 ? first : first + length - 1;
  return RawChunkRecord{path, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), 0};
}

std::vector<std::int32_t> CRawPlayer::ItemCodes() {
  std::lock_guard cmd(m_cmdLock);
  return m_itemCodes;
}

std::vector<RawChunkRecord> CRawPlayer::ChunkListForChecks() {
  std::lock_guard cmd(m_cmdLock);
  return m_list;
}

// ---------------------------------------------------------------- decoders

RawCtlDecDevice CRawPlayer::DeviceOf(const VIDEO_FORMAT& format, IClip* clip) {
  RawCtlDecDevice device{};
  device.recordedWidth = format.width;
  device.recordedHeight = format.height;
  bool hfr = false;
  if (IClipMeta* meta = MetaOf(clip)) meta->IsHighFrameRate(&hfr);
  device.highFrameRate = hfr ? 1 : 0;
  device.codecType = format.formatCode;
  return device;
}

std::vector<DeviceSetting> CRawPlayer::PlayerDevices() {
  std::vector<DeviceSetting> entries;
  if (CRawDevelopment* dev = CRawDevelopment::GetInstance()) dev->GetDeviceEx("player", &entries, 8);
  // Callers rely on 1 to 8 entries: PrepareDecoders shrinks the active set to this count, and the
  // default entry keeps it from being emptied.
  if (entries.size() > 8) entries.resize(8);
  if (entries.empty()) entries.push_back(DeviceSetting{});
  return entries;
}

std::int32_t CRawPlayer::PrepareDecoders(_SRawPlayCmd& command) {
  IClip* current = m_currentClip.load();
  VIDEO_FORMAT format = current != nullptr ? FormatOf(current) : m_defaultFormat;
  {
    std::lock_guard lock(m_formatLock);
    m_notifiedScale = VIDEO_FORMAT{};
    m_videoFormat = format;
    m_itemFormatItem = -1;
  }
  _SRawPlaySetting& s = command.setting;
  std::vector<std::int32_t> codes;
  const std::int32_t o = s.decodeSize;
  const std::size_t clips = std::max<std::size_t>(s.clips.size(), 1);
  if (o >= 2 && o <= 6) {
    for (std::size_t i = 0; i < clips; ++i) {
      IClip* clip = i < s.clips.size() ? s.clips[i] : nullptr;
      if (clip == nullptr) {
        // An empty playlist place still gets a code, which keeps the codes in step with the clip
        // indexes.
        codes.push_back(kFull);
        continue;
      }
      const VIDEO_FORMAT f = FormatOf(clip);
      std::int32_t code = kFull;
      if (CompressedRaw(f.formatCode)) {
        static constexpr std::int32_t kByOverride[] = {0x100, 0x200, 0x300, 0x400};
        // Settings 2 to 5 stand for full, half, quarter and eighth size. Setting 6 asks for a
        // sixteenth, except that clips up to 2048 wide stop at an eighth.
        code = o == 6 ? (f.width <= 2048 ? 0x400 : 0x500) : kByOverride[o - 2];
      }
      codes.push_back(code);
    }
  } else {
    // Without an override the code follows from the requested output size, measured against the
    // current clip, and is the same for all clips.
    codes.assign(clips, DecodeSizeOf(s.outputWidth, s.outputHeight, format));
  }
  m_itemCodes = codes;
  m_read.SetDecodeModes(codes, 1);
  const std::size_t item = s.currentItem >= 0 && static_cast<std::size_t>(s.currentItem) < codes.size()
                               ? static_cast<std::size_t>(s.currentItem)
                               : 0;
  // Replaces the requested size by the real one: for a 4096x2160 clip, an output of 1500x1000
  // matches nothing and becomes 4096x2160.
  GetDecodeSize(codes[item], format, &s.outputWidth, &s.outputHeight);
  ClearArea(format);
  RawCtlDecDevice device = DeviceOf(format, current);
  const std::vector<DeviceSetting> entries = PlayerDevices();
  ColourSet& active = m_sets[m_activeSet.load()];
  if (active.size() > entries.size()) active.resize(entries.size());
  if (const std::int32_t r = InitStages(active, active.size(), device, entries, command, 0); r != 0) return r;
  TakeEffectiveArea(active);
  SetGroup(active, KIND_SET_ACTIVE);
  return 0;
}

std::int32_t CRawPlayer::PrepareNextItem(_SRawPlayCmd& command, std::int32_t index) {
  _SRawPlaySetting& s = command.setting;
  // A single clip has no items, so index 0 must pass with an item count of 0; the test against the
  // clips is what bounds it.
  if (index < 0 || static_cast<std::size_t>(index) > s.items.size() ||
      static_cast<std::size_t>(index) >= s.clips.size()) {
    return -1;
  }
  IClip* clip = s.clips[static_cast<std::size_t>(index)];
  VIDEO_FORMAT format = m_defaultFormat;
  if (clip != nullptr) {
    format = FormatOf(clip);
    kind_player_detail::ApplyClipWhiteBalance(clip, s);
    if (IClipMeta* meta = MetaOf(clip)) meta->GetAutoWhiteBalanceMode(&s.whiteBalanceMode);
  }
  // In a playlist the output size follows each item: setting 4 turns 4096x2160 into 1024x540. A
  // single clip keeps its size.
  if (s.clips.size() > 1 && !s.singleClip) {
    static constexpr std::int32_t kDivisors[] = {1, 2, 4, 8, 16};
    if (s.decodeSize >= 2 && s.decodeSize <= 6) {
      s.outputWidth = format.width / kDivisors[s.decodeSize - 2];
      s.outputHeight = format.height / kDivisors[s.decodeSize - 2];
    }
  }
  RawCtlDecDevice device = DeviceOf(format, clip);
  // High frame rate material is prepared with quality 0 whatever the command asked, and the
  // command keeps that value.
  if (device.highFrameRate != 0) s.debayerQuality = 0;
  const std::vector<DeviceSetting> entries = PlayerDevices();
  // The set that is not active, so the one in use stays untouched; this method does not switch
  // m_activeSet.
  ColourSet& other = m_sets[1 - m_activeSet.load()];
  const std::size_t n = std::min(other.size(), entries.size());
  if (const std::int32_t r = InitStages(other, n, device, entries, command, index); r != 0) return r;
  SetGroup(other, KIND_SET_PREPARED);
  return 0;
}

// ---------------------------------------------------------------- readying

RESULT CRawPlayer::OpenList(const std::vector<RawChunkRecord>& list) {
  {
    std::lock_guard cmd(m_cmdLock);
    m_list = list;
  }
  const auto depth = static_cast<std::int32_t>(2 * m_sets[m_activeSet.load()].size());
  const std::int32_t r = m_read.Initialize(&list, depth);
  if (r != 0) {
    m_read.Initialize(nullptr, 0);
    return r;
  }
  // A list that opens but holds no frames is refused, so m_frameCount is only set to a positive
  // count here.
  const std::int32_t count = m_read.Reader().m_duration;
  if (count <= 0) {
    m_read.Initialize(nullptr, 0);
    return rc::INVALID_ARG;
  }
  m_frameCount.store(count);
  return rc::OK;
}

RESULT CRawPlayer::Ready(IClip* clip, bool) {
  const char* name = Name("Ready");
  CFuncTrace t(this, name);
  PlayerClipFacts facts;
  std::int32_t state = 0;
  if (const RESULT r = ReadyPrologue(name, clip, &facts, &state, nullptr); r != rc::OK) return r;
  const std::int32_t s = facts.startFrame;
  const std::int32_t d = facts.durationFrames;
  // Last frames are inclusive: 100 frames give 0 to 99. A duration of 0 still gives frame 0.
  const std::int32_t last = d == 0 ? 0 : d - 1;
  std::vector<RawChunkRecord> list;
  bool single = false;
  if (state == 1 || state == 64) {
    std::wstring path;
    clip->GetFilePath(&path);
    list.push_back(RawChunkRecord{path, 0, last, 0});
  } else {
    std::vector<CHUNK_INFO> chunks;
    clip->GetChunkList(&chunks);
    if (chunks.empty()) {
      CRV_LOG1(2, "<CRawPlayer::Ready> <No valid file in chunk>");
      return rc::INVALID_ARG;
    }
    list.push_back(RawChunkRecord{L"DUMMY", 0, last, 0});
    for (const CHUNK_INFO& c : chunks) {
      const std::int32_t day = Common::CTimecodeHelper::DayValue(c.start.GetFrameMode());
      list.push_back(ChunkRecord(c.path, s, static_cast<std::int32_t>(c.start.GetFrame()),
                                 static_cast<std::int32_t>(c.end.GetFrame()), day));
    }
    single = true;
  }
  {
    std::lock_guard cmd(m_cmdLock);
    m_cmd.setting.singleClip = single;
    m_cmd.setting.reprepare = false;
  }
  if (const RESULT r = OpenList(list); r != rc::OK) return r;
  UseClipRate(facts);
  try {
    std::lock_guard cmd(m_cmdLock);
    TakeClip(clip);
    m_cmd.setting.clips = {clip};
    m_cmd.setting.items.clear();
    m_cmd.setting.currentItem = 0;
  } catch (...) {
    m_read.Initialize(nullptr, 0);
    m_currentClip.store(nullptr);
    return rc::EXCEPTION;
  }
  return FinishReady(name);
}

RESULT CRawPlayer::ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                              const std::vector<EDL_PARAM>& params, bool, std::int32_t) {
  const char* name = Name("ReadyClips");
  CFuncTrace t(this, name);
  // Runs before the arguments are checked, so it takes effect even when the list is then refused.
  UnReady();
  // The ranges are read item by item: a list of another length is refused
  // as well.
  if (clips.empty() || clips.size() != params.size() || clips.size() != ranges.size()) return rc::INVALID_ARG;
  std::size_t firstIndex = 0;
  IClip* first = PlaylistPrologue(clips, params, 11, &firstIndex);
  // The playlist's own record first, then its items.
  std::vector<RawChunkRecord> list = ItemRecords(clips, ranges);
  // The last item ends the playlist: items 0 to 99 and 100 to 149 give 150 frames and a leading
  // record of 0 to 149.
  const std::int32_t total = list.empty() ? 0 : list.back().lastFrame + 1;
  list.insert(list.begin(), RawChunkRecord{L"PLAYLIST", 0, total - 1, 0});
  if (const RESULT r = OpenList(list); r != rc::OK) return r;
  UsePlaylistRate(first, ranges);
  try {
    std::lock_guard cmd(m_cmdLock);
    if (first != nullptr) {
      TakeClip(first);
    } else {
      m_currentClip.store(nullptr);
    }
    m_cmd.setting.clips = clips;
    m_cmd.setting.currentItem = static_cast<std::int32_t>(firstIndex);
    RebuildItems(params);
    m_cmd.setting.singleClip = false;
    m_cmd.setting.reprepare = false;
  } catch (...) {
    m_read.Initialize(nullptr, 0);
    m_currentClip.store(nullptr);
    return rc::EXCEPTION;
  }
  return FinishReady(name);
}

// ---------------------------------------------------------------- settings

RESULT CRawPlayer::SetDebayerSetting(const DEBAYER_SETTING* debayer) {
  const char* name = Name("SetDebayerSetting");
  CFuncTrace t(this, name);
  if (debayer == nullptr) return rc::INVALID_ARG;
  try {
    std::int32_t oldQuality = 0;
    bool oldFlag = false;
    {
      std::lock_guard cmd(m_cmdLock);
      oldQuality = m_cmd.setting.debayerQuality;
      oldFlag = m_cmd.setting.extraParam;
    }
    if (debayer->quality == oldQuality && debayer->extraParam == oldFlag) return rc::OK;
    if (m_currentClip.load() != nullptr) {
      CRV_LOG1(3, "<%s> <%d %d>", name, oldQuality, oldFlag ? 1 : 0);
      Sync();
      for (const ColourPtr& s : m_sets[m_activeSet.load()]) s->ChangeQuality(debayer->quality, debayer->extraParam);
    }
    std::lock_guard cmd(m_cmdLock);
    m_cmd.setting.debayerQuality = debayer->quality;
    m_cmd.setting.extraParam = debayer->extraParam;
    // From the next frame on, with the end unchanged: the command carries the new setting without
    // moving the read position.
    m_cmd.setting.firstFrame = -1;
    m_cmd.setting.lastFrame = -1;
    m_cmd.kind = RAW_CMD_DEBAYER;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

RESULT CRawPlayer::SetSharpness(std::int32_t sharpness) {
  try {
    std::lock_guard cmd(m_cmdLock);
    // No call on the stages as in SetDebayerSetting: the value reaches them with the copy of the
    // command.
    if (m_cmd.setting.sharpness == sharpness) return rc::OK;
    m_cmd.setting.sharpness = sharpness;
    m_cmd.setting.firstFrame = -1;
    m_cmd.setting.lastFrame = -1;
    m_cmd.kind = RAW_CMD_SHARPNESS;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

// ---------------------------------------------------------------- metadata

void CRawPlayer::SendFrameMetadata(std::int32_t frame, bool newItem) {
  if (m_capture == nullptr || frame < 0) return;
  const auto f = static_cast<std::uint32_t>(frame);
  std::shared_ptr<CMxfMeta> reader = m_read.GetFrameMeta(f);
  if (!reader) return;
  std::unique_ptr<CNrtMeta> model;
  if (m_read.GetCodecType(f) == 5) {
    model = std::make_unique<CK90RawNrtMeta>();
  } else {
    model = std::make_unique<CK70RawNrtMeta>();
  }
  model->Read(METADATATYPE_MXF, m_read.GetFilePath(f), reader.get());
  if (newItem) {
    // The sidecar of the clip the frame belongs to: the playlist item's, or
    // the readied clip's (also for every chunk of a take).
    IClip* clip = nullptr;
    {
      // Held only to pick the clip; the file work below runs without it, so commands are not held
      // up by the disk.
      std::lock_guard cmd(m_cmdLock);
      const std::vector<IClip*>& clips = m_cmd.setting.clips;
      std::uint32_t chunk = 0;
      // In a playlist the chunk index is used as the clip index, so the records must stay in clip
      // order.
      if (clips.size() > 1 && m_read.Reader().GetChunkIndex(f, &chunk) && chunk < clips.size()) {
        clip = clips[chunk];
      } else if (!clips.empty()) {
        clip = clips.front();
      }
    }
    std::wstring sidecar;
    std::error_code error;
    // With the error code, a failed file check counts as no sidecar and does not throw.
    if (clip != nullptr && Succeeded(clip->GetNrtXmlPath(&sidecar)) && !sidecar.empty() &&
        std::filesystem::is_regular_file(platform::os::PathFromWide(sidecar), error)) {
      model->Read(METADATATYPE_NRT_XML, sidecar, reader.get());
    }
  }
  boost::shared_ptr<IClipMeta> meta = MakePlayerMetaClip(std::move(model));
  if (meta) m_capture->NotifyFrameMetadata(meta);
}

}  // namespace corvel

// ---------------------------------------------------------------- factory

corvel::RESULT CreateRawPlayer(CLocalHost*, corvel::IPlayer** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  // Whatever the constructor throws is reported as out of memory, with *out set to null.
  try {
    *out = new corvel::CRawPlayer();
  } catch (...) {
    *out = nullptr;
    return corvel::rc::OUT_OF_MEMORY;
  }
  return corvel::rc::OK;
}
