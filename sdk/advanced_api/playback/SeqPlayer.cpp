/*
 * Plays one image sequence as a single clip, with one set of colour stages. Ready opens the
 * sequence in the read stage, settles the frame count and fills the play setting under the command
 * lock before FinishReady completes the work. PrepareColorStages sets the stages up from the
 * current clip's format and from the levels and code depth the read stage reports, so it relies on
 * a sequence being open. Playlists, debayer settings and sharpness are refused with a result code.
 */
#include "playback/SeqPlayer.h"

#include "nrt/NrtMeta.h"
#include "playback/PlayerFactory.h"
#include "playback/QuarroPlayer.h"
#include "sequence/SeqNrtMeta.h"

#include <algorithm>
#include <new>
#include <utility>

namespace corvel {

namespace {

using kind_player_detail::ClearArea;
using kind_player_detail::FormatOf;

}  // namespace

CSeqPlayer::CSeqPlayer() : CKindPlayer("corvel::CSeqPlayer", "corvel::CSeqPlayer::~CSeqPlayer", "single", 1) {
  m_useReduction = false;
  m_colourSetsSharpness = false;
  m_failedWhite = true;
}

CSeqPlayer::~CSeqPlayer() { FinalizeFrame(); }

RESULT CSeqPlayer::Initialize(std::uint64_t value) {
  const RESULT r = CKindPlayer::Initialize(value);
  CRV_LOG1(3, "%s: instanceCount %d", Name("Initialize"), static_cast<int>(m_sets[0].size()));
  return r;
}

RESULT CSeqPlayer::SetEDLParameters(const std::vector<EDL_PARAM>*, std::uint32_t) { return rc::OK; }

RESULT CSeqPlayer::ReadyClips(const std::vector<IClip*>&, const std::vector<EDIT_RANGE>&,
                              const std::vector<EDL_PARAM>&, bool, std::int32_t) {
  CFuncTrace t(this, Name("ReadyClips"));
  return rc::NOT_PROVIDED;
}

RESULT CSeqPlayer::SetDebayerSetting(const DEBAYER_SETTING*) {
  CFuncTrace t(this, Name("SetDebayerSetting"));
  return rc::NOT_SUPPORTED;
}

RESULT CSeqPlayer::SetSharpness(std::int32_t) { return rc::NOT_PROVIDED; }

// Any non-zero value turns the flag on. It is atomic, and SendFrameMetadata reads it anew for each
// frame.
RESULT CSeqPlayer::SetPlayerOptions(std::uint8_t options) {
  CFuncTrace t(this, Name("SetPlayerOptions"));
  m_use12M.store((options & 0xFF) != 0);
  return rc::OK;
}

// Returns 0, -1 without a current clip or without stages, or the first failing set-up result. The
// set is marked active only after every stage has been set up.
std::int32_t CSeqPlayer::PrepareColorStages(_SRawPlayCmd& command) {
  IClip* current = m_currentClip.load();
  if (current == nullptr) return -1;
  VIDEO_FORMAT format = FormatOf(current);
  {
    std::lock_guard lock(m_formatLock);
    m_notifiedScale = VIDEO_FORMAT{};
    m_videoFormat = format;
    ClearArea(m_videoFormat);
  }
  ClearArea(format);
  QuarroColorDevice device = CQuarroPlayer::DeviceOf(format, 0);
  // The levels the pictures are read at while no range is chosen (the
  // display and the SDI output alike): the sequences' one rule.
  device.transferKind = seq::RecordedRangeCode(m_read.GetRecordedRange(), device.transferKind);
  device.codeBits = m_read.GetCodeBits();
  const std::vector<DeviceSetting> entries = CQuarroPlayer::Devices("single");
  ColourSet& stages = m_sets[0];
  // The set is only ever cut down here: 4 stages with 2 device entries become 2, while 1 stage
  // stays 1.
  if (stages.size() > entries.size()) stages.resize(entries.size());
  if (stages.empty()) return -1;
  if (const std::int32_t r = InitStages(stages, stages.size(), device, entries, command, 0); r != 0) return r;
  TakeEffectiveArea(stages);
  SetGroup(stages, KIND_SET_ACTIVE);
  return 0;
}

RESULT CSeqPlayer::Ready(IClip* clip, bool) {
  const char* name = Name("Ready");
  CFuncTrace t(this, name);
  PlayerClipFacts facts;
  std::int32_t state = 0;
  if (const RESULT r = ReadyPrologue(name, clip, &facts, &state, "<CSeqPlayer::Ready> <Not support chunks>");
      r != rc::OK) {
    return r;
  }
  const std::int32_t d = facts.durationFrames;
  std::wstring path;
  clip->GetFilePath(&path);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  // Two read buffers per colour stage, so 4 stages ask for 8. The read stage caps the depth at 60.
  const auto depth = static_cast<std::int32_t>(2 * m_sets[0].size());
  // The read stage's codes -3, -7 and -8 are returned to the caller unchanged.
  if (const std::int32_t r = m_read.Initialize(path, depth, CSeqRdMng::kBufferThreads); r != 0) return r;
  std::int32_t count = m_read.GetFrameCount();
  if (count <= 0) return rc::INVALID_ARG;
  // The clip's duration wins over the number of frames found. With 100 found and a duration of 90,
  // both the read stage's request limit and the player's own count become 90.
  if (count != d) {
    CRV_LOG1(3, "<%s><Duration %d not match with Clip duration %d>", name, count, d);
    count = d;
    m_read.SetFrameCount(d);
  }
  m_frameCount.store(count);
  UseClipRate(facts);
  try {
    {
      // The clip, output size and setting change together under the command lock, which is
      // released before FinishReady runs.
      std::lock_guard cmd(m_cmdLock);
      TakeClip(clip);
      FillOutputSize(name, clip);
      _SRawPlaySetting& s = m_cmd.setting;
      s.clips = {clip};
      s.items.clear();
      s.currentItem = 0;
      s.singleClip = false;
      s.reprepare = false;
    }
    return FinishReady(name);
  } catch (...) {
    // After an exception the buffers are cleaned and the current clip is cleared, so
    // PrepareColorStages returns -1 until a clip is taken again.
    m_read.Clean();
    m_currentClip.store(nullptr);
    return rc::EXCEPTION;
  }
}

void CSeqPlayer::SendFrameMetadata(std::int32_t frame, bool) {
  // Nothing is built when there is no capture to notify or the frame number is negative, which the
  // unsigned conversion below would turn into a huge one.
  if (m_capture == nullptr || frame < 0) return;
  auto model = std::make_unique<CSeqNrtMeta>();
  model->ReadFromSequence(m_read.GetFilePath(static_cast<std::uint32_t>(frame)), m_read.GetCodecType(),
                          m_use12M.load());
  boost::shared_ptr<IClipMeta> meta = MakePlayerMetaClip(std::move(model));
  if (meta) m_capture->NotifyFrameMetadata(meta);
}

}  // namespace corvel

// ---------------------------------------------------------------- factory

corvel::RESULT CreateSeqPlayer(CLocalHost*, corvel::IPlayer** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  // Whatever the constructor throws ends here: the caller gets a null player and OUT_OF_MEMORY,
  // and no exception leaves the factory.
  try {
    *out = new corvel::CSeqPlayer();
  } catch (...) {
    *out = nullptr;
    return corvel::rc::OUT_OF_MEMORY;
  }
  return corvel::rc::OK;
}
