// The engine's clip object: one clip found by a structure (or a player's
// private clip) with both its interfaces, IClipMeta (primary) and IClip.
//
// Locks: the availability lock guards the availability flag, the position
// record cache and the take adder's timecode setters; the clip lock guards
// the paths, the chunk list and every call into the metadata model. The
// order is availability lock, clip lock, then the model's own lock.
#pragma once

#include <fendrel/Clip.h>

#include "grvn/KLVKey.h"
#include "host/EmbeddedLut.h"
#include "mxf/MxfValidator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNrtMeta;

namespace corvel {
struct MOIRE_ALERT_READER;
}

// One chunk file of a chunked take.
struct ChunkRecord {
  std::wstring umid;  // material UMID as the take list gives it
  std::wstring path;  // "/" form; empty while no file with that UMID was found
  corvel::CTimecode start;
  corvel::CTimecode end;
  std::int32_t startOffset = 0;  // frames from the take's start
  std::int32_t endOffset = 0;
};
using ChunkList = std::vector<ChunkRecord>;

class CClip final : public corvel::IClipMeta, public corvel::IClip {
 public:
  // A clip found by a structure.
  CClip(const std::wstring& clipPath, const std::wstring& sidecarPath, std::int32_t kind,
        corvel::IStructure* owner);
  // A player's private clip (kind 0).
  explicit CClip(corvel::IStructure* owner);
  ~CClip() override;
  CClip(const CClip&) = delete;
  CClip& operator=(const CClip&) = delete;

  // ---- engine-internal members ----
  // Takes ownership of the model (the previous one is deleted).
  void SetNrtMeta(std::unique_ptr<CNrtMeta> meta);
  // The model, or null; it stays owned by the clip.
  void GetNrtMeta(CNrtMeta*& meta);
  void SetChunkData(const ChunkList* chunks);
  void SetParameters(const MXFRational* rate);
  std::int32_t GetStartFrame();
  std::int32_t GetDurationFrames();
  void SetStartTimecode(const corvel::CTimecode& timecode);
  void SetEndTimecode(const corvel::CTimecode& timecode);
  void SetDuration(const corvel::CTimecode& timecode);
  // Colour temperature in Kelvin; 5500 without a model or value.
  std::int32_t GetWhiteBalance();
  // The cached MXF position record (validated on first use), or null. A
  // rescan that takes this clip over rewrites the record: readers on other
  // threads take a copy (CopyPosInf).
  const MxfPosInf* GetPosInf();
  // A copy of the cached record taken under the clip's lock; false when the
  // record is none (out untouched).
  bool CopyPosInf(MxfPosInf* out);
  // The caller holds the clip lock. True when a sidecar was written and read.
  bool GenerateNrtXMLCore(bool force);
  // Takes over another clip's state and swaps the two metadata models.
  void TakeOver(CClip& other);
  // Registers the embedded LUT of the model's block 0 (when it has one) with
  // the LUT registry; the entry goes when the model's LUT changes or the
  // clip is deleted. The owning structure calls it for the clips it keeps.
  void RegisterEmbeddedLut();
  bool IsSeen() const { return m_seen; }
  void SetSeen(bool seen) { m_seen = seen; }
  std::int32_t GetKind() const { return m_kind; }
  std::int32_t GetFramesPerSecond() const { return m_framesPerSecond; }
  std::int32_t GetFramePeriod() const { return m_framePeriod; }
  MXFRational GetEditRate() const { return m_editRate; }
  std::int32_t GetLastFrame() const { return m_lastFrame; }
  // A copy of the chunk records.
  ChunkList GetChunkData();
  // The path the clip was made with (native separators).
  std::wstring GetRawClipPath();

  // ---- corvel::IBase (both views) ----
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;

  // ---- corvel::IClip ----
  corvel::RESULT IsAvailable(bool* available) override;
  corvel::RESULT GetOwner(corvel::IStructure** owner) override;
  corvel::RESULT GetClipState(std::int32_t* state) override;
  corvel::RESULT GetClipName(std::wstring* name) override;
  corvel::RESULT GetClipPath(std::wstring* path) override;
  corvel::RESULT GetFilePath(std::wstring* path) override;
  corvel::RESULT GetNrtXmlPath(std::wstring* path) override;
  corvel::RESULT GetClipSize(std::uint64_t* size) override;
  corvel::RESULT GetClipMeta(corvel::IClipMeta** meta) override;
  corvel::RESULT GetChunkList(std::vector<corvel::CHUNK_INFO>* chunks) override;
  corvel::RESULT GetTimecodeAt(std::uint32_t index, corvel::CTimecode* timecode) override;
  corvel::RESULT Reserved25() override { return corvel::rc::OK; }
  corvel::RESULT Release() override;
  corvel::RESULT SetUnavailable() override;
  corvel::RESULT SetAvailable() override;

  // Reserved slots of both interfaces answer rc::FAIL (IClip 25 answers 0 above).
  corvel::RESULT Reserved2() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved3() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved4() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved5() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved6() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved7() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved8() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved9() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved10() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved11() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved12() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved13() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved14() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved15() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved16() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved17() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved18() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved19() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved21() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved22() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved23() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved24() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved26() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved27() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved28() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved32() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved33() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved34() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved35() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved36() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved37() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved38() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved39() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved40() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved41() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved44() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved45() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved46() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved47() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved48() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved49() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved50() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved51() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved52() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved59() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved60() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved61() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved62() override { return corvel::rc::FAIL; }

  // ---- corvel::IClipMeta ----
  corvel::RESULT SetDescription(const wchar_t* text) override;
  corvel::RESULT SetMarkIn(const corvel::CTimecode* timecode) override;
  corvel::RESULT SetMarkOut(const corvel::CTimecode* timecode) override;
  corvel::RESULT GetIndexPicture(corvel::CTimecode* timecode) override;
  corvel::RESULT SetIndexPicture(const corvel::CTimecode* timecode) override;
  corvel::RESULT GetFrameMode(corvel::FRAMEMODE* mode) override;
  corvel::RESULT GetStartTimecode(corvel::CTimecode* timecode) override;
  corvel::RESULT GetDurationTimecode(corvel::CTimecode* timecode) override;
  corvel::RESULT GetAspectRatio(std::uint16_t* horizontal, std::uint16_t* vertical) override;
  corvel::RESULT SetAspectRatio(std::uint16_t width, std::uint16_t height, std::uint16_t pixelNumerator,
                                std::uint16_t pixelDenominator) override;
  corvel::RESULT GetVideoFormat(corvel::VIDEO_FORMAT* format) override;
  corvel::RESULT GetVideoCodec(std::uint32_t* codec) override;
  corvel::RESULT GetNumOfAudioChannel(std::int32_t* count) override;
  corvel::RESULT GetAudioFormat(corvel::AUDIO_FORMAT* format) override;
  corvel::RESULT GetFixedValue(std::int32_t* value) override;
  corvel::RESULT GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* tracks) override;
  corvel::RESULT IsHighFrameRate(bool* hfr) override;
  corvel::RESULT SaveClipInfo(std::int32_t* key) override;
  corvel::RESULT RestoreClipInfo(std::int32_t key, corvel::CLIP_INFO* info) override;
  corvel::RESULT GetClipInfo(std::int32_t which, corvel::CLIP_INFO* info) override;
  corvel::RESULT GetMetaNameList(std::vector<std::wstring>* names) override;
  corvel::RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* rows) override;
  corvel::RESULT GetDefaultColorParam(std::int32_t which, ColorParam* colour) override;
  corvel::RESULT GetAutoWhiteBalanceMode(std::int32_t* mode) override;
  corvel::RESULT SetCircle(const wchar_t* text) override;
  corvel::RESULT SetProject(const wchar_t* text) override;
  corvel::RESULT SetDirectorName(const wchar_t* text) override;
  corvel::RESULT SetDirectorOfPhotographyName(const wchar_t* text) override;
  corvel::RESULT SetProduction(const wchar_t* text) override;
  corvel::RESULT SetScene(const wchar_t* text) override;
  corvel::RESULT SetCut(const wchar_t* text) override;
  corvel::RESULT SetTake(const wchar_t* text) override;
  corvel::RESULT SetCameraIndex(const wchar_t* text) override;
  corvel::RESULT SetReel(const wchar_t* text) override;
  corvel::RESULT SetShot(const wchar_t* text) override;
  corvel::RESULT SetAscCdl(const corvel::ColorCorrection* cdl) override;
  corvel::RESULT GetPixelAspect(corvel::PIXEL_ASPECT* aspect) override;
  corvel::RESULT SetPixelAspect(corvel::PIXEL_ASPECT aspect) override;
  corvel::RESULT GetFlipType(corvel::FLIP_TYPE* flip) override;
  corvel::RESULT SetFlipType(corvel::FLIP_TYPE flip) override;
  corvel::RESULT GetSourcePackageName(std::wstring* name) override;
  corvel::RESULT GenerateNrtXML() override;
  corvel::RESULT GetDisplayName(std::wstring* name) override;
  corvel::RESULT GetMoireAlertLevel(std::wstring* level) override;
  corvel::RESULT GetMoireAlertList(corvel::MOIRE_ALERT_LIST* alerts) override;
  corvel::RESULT CreateMoireAlertReader(corvel::MOIRE_ALERT_READER** reader, std::wstring* text) override;
  corvel::RESULT ReadNextMoireAlert(corvel::MOIRE_ALERT_READER* reader, std::wstring* text) override;
  corvel::RESULT DeleteMoireAlertReader(corvel::MOIRE_ALERT_READER** reader) override;
  corvel::RESULT IsModified(bool* modified) override;
  corvel::RESULT Flush() override;

 private:
  // Cancels this clip in the owner's host (players, image generators).
  void CancelInHost();
  // GetPosInf's work; the caller holds the availability lock.
  const MxfPosInf* PosInfLocked();
  // Runs op on the model under the clip lock; rc::FAIL without a model.
  template <class Op>
  corvel::RESULT WithMeta(Op op);
  corvel::RESULT SetText(const wchar_t* text, corvel::RESULT (CNrtMeta::*setter)(const wchar_t*));

  corvel::IStructure* m_owner;
  std::mutex m_availabilityLock;
  bool m_available = true;
  std::atomic<std::int32_t> m_kind{0};
  std::wstring m_clipPath;
  std::wstring m_sidecarPath;
  std::mutex m_clipLock;
  std::unique_ptr<CNrtMeta> m_meta;
  std::atomic<std::int32_t> m_startFrame{-1};
  std::atomic<std::int32_t> m_duration{-1};
  std::atomic<std::int32_t> m_lastFrame{-1};
  bool m_seen = false;  // touched only by the owner's merge, under its clip lock
  std::atomic<std::int32_t> m_framesPerSecond{0};
  std::atomic<std::int32_t> m_framePeriod{41666};
  MXFRational m_editRate{0, 0};
  MxfPosInf m_posInf{};
  ChunkList m_chunks;
  CEmbeddedLut m_embeddedLut;  // under the clip lock
};
