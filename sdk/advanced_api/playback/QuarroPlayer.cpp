/*
 * Readies a clip or a playlist whose frames arrive already decoded, and sets up the colour stages
 * that process them. Ready and ReadyClips turn clips into chunk records, open them in the read
 * stage, keep the frame count, pixel type and range flag, then fill the play command under its
 * lock and end in FinishReady. PrepareColorStages sets up the active set from those kept values,
 * while PrepareNextItem sets up the other set from the values of the item's own chunk.
 * SendFrameMetadata goes back to the read stage for the MXF metadata of a single frame.
 */
#include "playback/QuarroPlayer.h"

#include "nrt/NrtMeta.h"
#include "playback/PlayerFactory.h"
#include "readers/VespNrtMeta.h"

#include <new>
#include <utility>

namespace corvel {

namespace {

using kind_player_detail::ClearArea;
using kind_player_detail::FormatOf;
using kind_player_detail::MetaOf;

constexpr const char* kClass = "corvel::CQuarroPlayer";

}  // namespace

CQuarroPlayer::CQuarroPlayer() : CKindPlayer(kClass, "corvel::CQuarroPlayer::~CQuarroPlayer", "single") {
  m_useReduction = false;
  m_colourSetsSharpness = false;
  m_defaultFormatWithoutClip = true;
}

// Called here because virtual calls made from the base destructor would no longer reach this
// class's overrides, such as CloseRead.
CQuarroPlayer::~CQuarroPlayer() { FinalizeFrame(); }

std::vector<RawChunkRecord> CQuarroPlayer::ChunkListForChecks() {
  std::lock_guard cmd(m_cmdLock);
  return m_list;
}

RESULT CQuarroPlayer::Initialize(std::uint64_t value) {
  const RESULT r = CKindPlayer::Initialize(value);
  CRV_LOG1(3, "%s: instanceCount %d", Name("Initialize"), static_cast<int>(m_sets[m_activeSet.load()].size()));
  return r;
}

RESULT CQuarroPlayer::SetDebayerSetting(const DEBAYER_SETTING*) {
  CFuncTrace t(this, Name("SetDebayerSetting"));
  return rc::NOT_SUPPORTED;
}

RESULT CQuarroPlayer::SetSharpness(std::int32_t) { return rc::NOT_PROVIDED; }

// ---------------------------------------------------------------- stages

QuarroColorDevice CQuarroPlayer::DeviceOf(const VIDEO_FORMAT& format, std::uint32_t pixelType, bool fullRange) {
  QuarroColorDevice device;
  device.recordedWidth = format.width;
  device.recordedHeight = format.height;
  device.bitDepth = format.bitDepth;
  device.formatCode = static_cast<std::int32_t>(format.formatCode);
  device.colorCode = static_cast<std::int32_t>(format.colorCode);
  // The stream's range flag wins over the clip's format: full-range pictures get kind 2, others
  // keep the clip's own transfer kind.
  device.transferKind = fullRange ? 2 : static_cast<std::int32_t>(format.transferKind);
  device.readerPixelType = pixelType;
  return device;
}

std::vector<DeviceSetting> CQuarroPlayer::Devices(const char* role) {
  std::vector<DeviceSetting> entries;
  if (CRawDevelopment* dev = CRawDevelopment::GetInstance()) dev->GetDeviceEx(role, &entries, 8);
  if (entries.size() > 8) entries.resize(8);
  // At least one entry is returned, so a caller that cuts its set of stages to the number of
  // entries never cuts it to zero.
  if (entries.empty()) entries.push_back(DeviceSetting{});
  return entries;
}

std::int32_t CQuarroPlayer::PrepareColorStages(_SRawPlayCmd& command) {
  IClip* current = m_currentClip.load();
  if (current == nullptr) return -1;
  VIDEO_FORMAT format = FormatOf(current);
  {
    std::lock_guard lock(m_formatLock);
    m_notifiedScale = VIDEO_FORMAT{};
    m_videoFormat = format;
    m_itemFormatItem = -1;
  }
  // Per-item decode-size codes: only their number (the items) is used.
  const std::size_t clips = std::max<std::size_t>(command.setting.clips.size(), 1);
  m_itemCodes.assign(clips, 0x100);
  ClearArea(format);
  QuarroColorDevice device = DeviceOf(format, m_pixelType.load(), m_fullRange.load());
  const std::vector<DeviceSetting> entries = Devices("single");
  ColourSet& active = m_sets[m_activeSet.load()];
  // The set itself shrinks to the number of devices: four stages and one entry leave one stage
  // from here on. PrepareNextItem only limits how many stages it sets up and leaves the size of
  // its set alone.
  if (active.size() > entries.size()) active.resize(entries.size());
  if (const std::int32_t r = InitStages(active, active.size(), device, entries, command, 0); r != 0) return r;
  TakeEffectiveArea(active);
  // Already so after the flush that precedes every preparation.
  SetGroup(active, KIND_SET_ACTIVE);
  return 0;
}

std::int32_t CQuarroPlayer::PrepareNextItem(_SRawPlayCmd& command, std::int32_t index) {
  _SRawPlaySetting& s = command.setting;
  // After Ready the item list is empty while the clip list holds one entry, so index 0 has to pass
  // the first test; that is why it compares with > and the clip test with >=. The clip test is the
  // one that protects the element access below.
  if (index < 0 || static_cast<std::size_t>(index) > s.items.size() ||
      static_cast<std::size_t>(index) >= s.clips.size()) {
    return -1;
  }
  IClip* clip = s.clips[static_cast<std::size_t>(index)];
  // A null clip is a playlist item without a usable clip; its stages are still set up, with the
  // default format.
  VIDEO_FORMAT format = m_defaultFormat;
  if (clip != nullptr) {
    format = FormatOf(clip);
    // The clip's white balance has to be in the command before InitStages receives it below.
    kind_player_detail::ApplyClipWhiteBalance(clip, s);
    if (IClipMeta* meta = MetaOf(clip)) meta->GetAutoWhiteBalanceMode(&s.whiteBalanceMode);
  }
  QuarroColorDevice device = DeviceOf(format, m_read.GetPixelType(static_cast<std::uint32_t>(index)),
                                      m_read.FullRange(static_cast<std::uint32_t>(index)));
  // The role "player" here, as the RAW player asks: every stage of the set
  // is set up, though only the first is fed.
  const std::vector<DeviceSetting> entries = Devices("player");
  // The active index is 0 or 1, so this picks the set that is not playing. It is marked as
  // prepared only after its stages were set up without an error.
  ColourSet& other = m_sets[1 - m_activeSet.load()];
  const std::size_t n = std::min(other.size(), entries.size());
  if (const std::int32_t r = InitStages(other, n, device, entries, command, index); r != 0) return r;
  SetGroup(other, KIND_SET_PREPARED);
  return 0;
}

// ---------------------------------------------------------------- readying

RESULT CQuarroPlayer::Ready(IClip* clip, bool) {
  const char* name = Name("Ready");
  CFuncTrace t(this, name);
  PlayerClipFacts facts;
  std::int32_t state = 0;
  if (const RESULT r = ReadyPrologue(name, clip, &facts, &state, "<CQuarroPlayer::Ready> <Not support chunks>");
      r != rc::OK) {
    return r;
  }
  const std::int32_t d = facts.durationFrames;
  std::wstring path;
  clip->GetFilePath(&path);
  // Both ends of a record are inclusive: 100 frames become 0 to 99. A duration of 0 gives 0 to 0
  // instead of a last frame of -1.
  const std::vector<RawChunkRecord> list{RawChunkRecord{path, 0, d == 0 ? 0 : d - 1, 0}};
  {
    std::lock_guard cmd(m_cmdLock);
    m_list = list;
    m_cmd.setting.singleClip = false;
    m_cmd.setting.reprepare = false;
  }
  if (const std::int32_t r = m_read.Initialize(&list, 0); r != 0) return r;
  std::int32_t count = m_read.GetFrameCount();
  // A file that fails to open is not reported as a negative result: the reader stops at it and
  // counts 0 frames, so this test is what catches it.
  if (count <= 0) {
    m_read.Close();
    return rc::INVALID_ARG;
  }
  if (count != d) {
    CRV_LOG1(3, "<%s><Quarro duration %d not match with Clip duration %d>", name, count, d);
    // The clip's duration replaces the reader's count, in the read stage as well, so both work
    // with the same length.
    count = d;
    m_read.SetFrameCount(d);
  }
  m_frameCount.store(count);
  // The single record is chunk 0. PrepareColorStages reads both values when it builds the device
  // record, so they are stored before FinishReady.
  m_pixelType.store(m_read.GetPixelType(0));
  m_fullRange.store(m_read.FullRange(0));
  UseClipRate(facts);
  try {
    std::lock_guard cmd(m_cmdLock);
    TakeClip(clip);
    FillOutputSize(name, clip);
    m_cmd.setting.clips = {clip};
    m_cmd.setting.items.clear();
    m_cmd.setting.currentItem = 0;
  } catch (...) {
    // An exception while the command is being filled must not leave an open reader or a current
    // clip behind.
    m_read.Close();
    m_currentClip.store(nullptr);
    return rc::EXCEPTION;
  }
  return FinishReady(name);
}

RESULT CQuarroPlayer::ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                                 const std::vector<EDL_PARAM>& params, bool, std::int32_t) {
  const char* name = Name("ReadyClips");
  CFuncTrace t(this, name);
  // Runs before the arguments are checked, so a refused call also leaves the player without its
  // earlier clip.
  UnReady();
  // The ranges are read item by item: a list of another length is refused.
  if (clips.empty() || clips.size() != params.size() || clips.size() != ranges.size()) return rc::INVALID_ARG;
  std::size_t firstIndex = 0;
  IClip* first = PlaylistPrologue(clips, params, 10, &firstIndex);
  const std::vector<RawChunkRecord> list = ItemRecords(clips, ranges);
  {
    std::lock_guard cmd(m_cmdLock);
    m_list = list;
  }
  const auto depth = static_cast<std::int32_t>(2 * m_sets[m_activeSet.load()].size());
  if (const std::int32_t r = m_read.Initialize(&list, depth); r != 0) {
    m_read.Initialize(nullptr, 0);
    return r;
  }
  const std::int32_t count = m_read.GetFrameCount();
  // The count is 0 when the first file fails to open. When a later one fails, the count covers the
  // items before it and the playlist is readied at that shorter length.
  if (count <= 0) {
    m_read.Initialize(nullptr, 0);
    return rc::INVALID_ARG;
  }
  m_frameCount.store(count);
  m_pixelType.store(m_read.GetPixelType(0));
  m_fullRange.store(m_read.FullRange(0));
  UsePlaylistRate(first, ranges);
  try {
    std::lock_guard cmd(m_cmdLock);
    // No first clip means that no item is available; the current clip is then cleared, and
    // PrepareColorStages would answer -1.
    if (first != nullptr) {
      TakeClip(first);
      FillOutputSize(name, first);
    } else {
      m_currentClip.store(nullptr);
    }
    m_cmd.setting.clips = clips;
    m_cmd.setting.currentItem = static_cast<std::int32_t>(firstIndex);
    RebuildItems(params);
    m_cmd.setting.singleClip = false;
    m_cmd.setting.reprepare = false;
  } catch (...) {
    m_read.Close();
    m_currentClip.store(nullptr);
    return rc::EXCEPTION;
  }
  return FinishReady(name);
}

// ---------------------------------------------------------------- metadata

void CQuarroPlayer::SendFrameMetadata(std::int32_t frame, bool) {
  if (m_capture == nullptr || frame < 0) return;
  const auto f = static_cast<std::uint32_t>(frame);
  // This call also loads the frame's values into the metadata object that the chunk shares, so it
  // has to come before the model reads from it.
  std::shared_ptr<CMxfMeta> reader = m_read.GetFrameMeta(f);
  if (!reader) return;  // QuickTime, or a file not opened
  // The codec type of the readied clip (the first available item's for a
  // playlist): the read stage keeps none per frame.
  const std::int32_t codec = m_codec.load();
  if (codec != 9 && codec != 10 && codec != 18) return;
  auto model = std::make_unique<CVespNrtMeta>();
  model->Read(METADATATYPE_MXF, m_read.GetFilePath(f), reader.get());
  boost::shared_ptr<IClipMeta> meta = MakePlayerMetaClip(std::move(model));
  if (meta) m_capture->NotifyFrameMetadata(meta);
}

}  // namespace corvel

// ---------------------------------------------------------------- factory

corvel::RESULT CreateQuarroPlayer(CLocalHost*, corvel::IPlayer** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  try {
    *out = new corvel::CQuarroPlayer();
  } catch (...) {
    *out = nullptr;
    // Whatever the constructor throws is reported as out of memory, so no exception crosses this
    // entry point, and the caller finds a null pointer in out.
    return corvel::rc::OUT_OF_MEMORY;
  }
  return corvel::rc::OK;
}
