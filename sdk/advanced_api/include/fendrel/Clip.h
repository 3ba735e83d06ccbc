// One clip as the engine hands it out: IClip, the handle that clip lists,
// players, image generators and transcoders carry, and IClipMeta, the clip's
// metadata operations. Both views belong to one engine object, which belongs
// to the structure that found it (or to the player that made it): callers
// never delete a clip.
//
// Result codes: 0 on success; rc::INVALID_ARG for a null pointer argument;
// rc::FAIL when the clip holds no metadata or the data is not present; the
// reserved slots answer rc::FAIL.
#pragma once

#include "Base.h"
#include "ClipInfo.h"
#include "DisplayMetaList.h"
#include "MediaFormat.h"
#include "ResultCodes.h"
#include "Timecode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ColorParam;      // ColorParam.h

namespace corvel {

class IClipMeta;
class IStructure;

// Clip kinds and states (IClip::GetClipState).
enum : std::int32_t {
  CLIP_STATE_SINGLE = 1,         // a clip in one media file (or one image sequence)
  CLIP_STATE_CHUNKS = 2,         // a chunked take with every chunk file present
  CLIP_STATE_CHUNK_MISSING = 32, // a chunked take with a chunk file missing
  CLIP_STATE_INTERRUPTED = 64,   // an MXF clip whose recording was not closed
};

// One chunk file of a chunked take, as IClip::GetChunkList reports it.
struct CHUNK_INFO {
  std::wstring path;  // "/" separators; empty when the chunk file was not found
  CTimecode start;
  CTimecode end;
};

// Moire alert level texts by frame index.
using MOIRE_ALERT_LIST = std::map<std::uint32_t, std::wstring>;

// Frame cursor of CreateMoireAlertReader (opaque).
struct MOIRE_ALERT_READER;

class FENDREL_API IClip : public IBase {
 public:
  virtual RESULT IsAvailable(bool* available) = 0;
  virtual RESULT Reserved3() = 0;
  virtual RESULT Reserved4() = 0;
  // The structure that found the clip; null for a player's private clip.
  virtual RESULT GetOwner(IStructure** owner) = 0;
  // 1 or 64 for single-file clips; 2, or 32 when a chunk file is missing.
  virtual RESULT GetClipState(std::int32_t* state) = 0;
  virtual RESULT Reserved7() = 0;
  virtual RESULT Reserved8() = 0;
  virtual RESULT Reserved9() = 0;
  // File name part of the clip path.
  virtual RESULT GetClipName(std::wstring* name) = 0;
  virtual RESULT Reserved11() = 0;
  virtual RESULT Reserved12() = 0;
  // The clip path with "/" separators: the media file, the take list of a
  // chunked take, or the first frame file of an image sequence. This is the
  // clip's key in its structure.
  virtual RESULT GetClipPath(std::wstring* path) = 0;
  virtual RESULT GetFilePath(std::wstring* path) = 0;
  virtual RESULT Reserved15() = 0;
  // The NRT sidecar ("<stem>M01.xml"); rc::NOT_FOUND when the clip has none.
  virtual RESULT GetNrtXmlPath(std::wstring* path) = 0;
  virtual RESULT Reserved17() = 0;
  virtual RESULT Reserved18() = 0;
  virtual RESULT Reserved19() = 0;
  // Size in bytes of the file at the clip path.
  virtual RESULT GetClipSize(std::uint64_t* size) = 0;
  virtual RESULT Reserved21() = 0;
  virtual RESULT GetClipMeta(IClipMeta** meta) = 0;
  virtual RESULT GetChunkList(std::vector<CHUNK_INFO>* chunks) = 0;
  // Timecode of frame `index` (0-based); rc::INVALID_ARG past the duration.
  virtual RESULT GetTimecodeAt(std::uint32_t index, CTimecode* timecode) = 0;
  // Returns 0.
  virtual RESULT Reserved25() = 0;
  // Cancels the clip's pending work in the host's players and image generators.
  virtual RESULT Release() = 0;
  virtual RESULT Reserved27() = 0;
  virtual RESULT SetUnavailable() = 0;
  virtual RESULT SetAvailable() = 0;
};

class FENDREL_API IClipMeta : public IBase {
 public:
  virtual RESULT Reserved2() = 0;
  virtual RESULT Reserved3() = 0;
  virtual RESULT Reserved4() = 0;
  virtual RESULT Reserved5() = 0;
  virtual RESULT Reserved6() = 0;
  virtual RESULT Reserved7() = 0;
  virtual RESULT Reserved8() = 0;
  // The text setters queue an edit; Flush writes queued edits to the sidecar.
  virtual RESULT SetDescription(const wchar_t* text) = 0;
  virtual RESULT Reserved10() = 0;
  virtual RESULT SetMarkIn(const CTimecode* timecode) = 0;
  virtual RESULT Reserved12() = 0;
  virtual RESULT Reserved13() = 0;
  virtual RESULT Reserved14() = 0;
  virtual RESULT SetMarkOut(const CTimecode* timecode) = 0;
  virtual RESULT Reserved16() = 0;
  virtual RESULT Reserved17() = 0;
  // The sidecar's key frame, else the clip's start timecode.
  virtual RESULT GetIndexPicture(CTimecode* timecode) = 0;
  virtual RESULT Reserved19() = 0;
  virtual RESULT SetIndexPicture(const CTimecode* timecode) = 0;
  virtual RESULT Reserved21() = 0;
  virtual RESULT Reserved22() = 0;
  virtual RESULT Reserved23() = 0;
  virtual RESULT Reserved24() = 0;
  virtual RESULT Reserved25() = 0;
  virtual RESULT Reserved26() = 0;
  virtual RESULT Reserved27() = 0;
  virtual RESULT Reserved28() = 0;
  virtual RESULT GetFrameMode(FRAMEMODE* mode) = 0;
  virtual RESULT GetStartTimecode(CTimecode* timecode) = 0;
  virtual RESULT GetDurationTimecode(CTimecode* timecode) = 0;
  virtual RESULT Reserved32() = 0;
  virtual RESULT Reserved33() = 0;
  virtual RESULT Reserved34() = 0;
  virtual RESULT Reserved35() = 0;
  virtual RESULT Reserved36() = 0;
  virtual RESULT Reserved37() = 0;
  virtual RESULT Reserved38() = 0;
  virtual RESULT Reserved39() = 0;
  virtual RESULT Reserved40() = 0;
  virtual RESULT Reserved41() = 0;
  // The two numbers of the clip's aspect-ratio text ("16:9").
  virtual RESULT GetAspectRatio(std::uint16_t* horizontal, std::uint16_t* vertical) = 0;
  // Queues the display aspect ratio of a picture size and pixel ratio.
  virtual RESULT SetAspectRatio(std::uint16_t width, std::uint16_t height, std::uint16_t pixelNumerator,
                                std::uint16_t pixelDenominator) = 0;
  virtual RESULT Reserved44() = 0;
  virtual RESULT Reserved45() = 0;
  virtual RESULT Reserved46() = 0;
  virtual RESULT Reserved47() = 0;
  virtual RESULT Reserved48() = 0;
  virtual RESULT Reserved49() = 0;
  virtual RESULT Reserved50() = 0;
  virtual RESULT Reserved51() = 0;
  virtual RESULT Reserved52() = 0;
  virtual RESULT GetVideoFormat(VIDEO_FORMAT* format) = 0;
  // Codec type: 5 K90 RAW, 6 K70 RAW, 9 Vesp MPEG-4, 10 AVC, 11 V-QRL,
  // 18 ProRes, 20 DPX, 21 TIFF, 22 OpenEXR.
  virtual RESULT GetVideoCodec(std::uint32_t* codec) = 0;
  virtual RESULT GetNumOfAudioChannel(std::int32_t* count) = 0;
  virtual RESULT GetAudioFormat(AUDIO_FORMAT* format) = 0;
  // Writes 1.
  virtual RESULT GetFixedValue(std::int32_t* value) = 0;
  virtual RESULT GetAudioTracks(std::vector<AUDIO_TRACK_INFO>* tracks) = 0;
  virtual RESULT Reserved59() = 0;
  virtual RESULT Reserved60() = 0;
  virtual RESULT Reserved61() = 0;
  virtual RESULT Reserved62() = 0;
  virtual RESULT IsHighFrameRate(bool* hfr) = 0;
  // Saves a copy of the sidecar information under a new key.
  virtual RESULT SaveClipInfo(std::int32_t* key) = 0;
  // Hands back the copy saved under `key` and forgets it.
  virtual RESULT RestoreClipInfo(std::int32_t key, CLIP_INFO* info) = 0;
  // which 0: what the media file says; 1: what the sidecar says.
  virtual RESULT GetClipInfo(std::int32_t which, CLIP_INFO* info) = 0;
  virtual RESULT GetMetaNameList(std::vector<std::wstring>* names) = 0;
  virtual RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* rows) = 0;
  // The clip's initial colour settings from its metadata (`colour` must not be null).
  virtual RESULT GetDefaultColorParam(std::int32_t which, ColorParam* colour) = 0;
  virtual RESULT GetAutoWhiteBalanceMode(std::int32_t* mode) = 0;
  virtual RESULT SetCircle(const wchar_t* text) = 0;
  virtual RESULT SetProject(const wchar_t* text) = 0;
  virtual RESULT SetDirectorName(const wchar_t* text) = 0;
  virtual RESULT SetDirectorOfPhotographyName(const wchar_t* text) = 0;
  virtual RESULT SetProduction(const wchar_t* text) = 0;
  virtual RESULT SetScene(const wchar_t* text) = 0;
  virtual RESULT SetCut(const wchar_t* text) = 0;
  virtual RESULT SetTake(const wchar_t* text) = 0;
  virtual RESULT SetCameraIndex(const wchar_t* text) = 0;
  virtual RESULT SetReel(const wchar_t* text) = 0;
  virtual RESULT SetShot(const wchar_t* text) = 0;
  virtual RESULT SetAscCdl(const ColorCorrection* cdl) = 0;
  virtual RESULT GetPixelAspect(PIXEL_ASPECT* aspect) = 0;
  virtual RESULT SetPixelAspect(PIXEL_ASPECT aspect) = 0;
  virtual RESULT GetFlipType(FLIP_TYPE* flip) = 0;
  virtual RESULT SetFlipType(FLIP_TYPE flip) = 0;
  virtual RESULT GetSourcePackageName(std::wstring* name) = 0;
  // Writes (or rewrites) the clip's NRT sidecar from its media file.
  virtual RESULT GenerateNrtXML() = 0;
  virtual RESULT GetDisplayName(std::wstring* name) = 0;
  virtual RESULT GetMoireAlertLevel(std::wstring* level) = 0;
  // Reads the clip frame by frame: every frame with a moire alert text.
  virtual RESULT GetMoireAlertList(MOIRE_ALERT_LIST* alerts) = 0;
  // Opens a frame cursor at frame 0 and reads that frame's text.
  virtual RESULT CreateMoireAlertReader(MOIRE_ALERT_READER** reader, std::wstring* text) = 0;
  // Moves the cursor one frame on and reads that frame's text.
  virtual RESULT ReadNextMoireAlert(MOIRE_ALERT_READER* reader, std::wstring* text) = 0;
  // Closes the cursor and clears *reader.
  virtual RESULT DeleteMoireAlertReader(MOIRE_ALERT_READER** reader) = 0;
  // True while edits are queued.
  virtual RESULT IsModified(bool* modified) = 0;
  // Writes the queued edits into the clip's sidecar (creating it when missing).
  virtual RESULT Flush() = 0;
};

}  // namespace corvel
