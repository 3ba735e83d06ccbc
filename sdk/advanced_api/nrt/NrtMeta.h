// The non-real-time (NRT) metadata model of one clip.
//
// CNrtMeta keeps two clip-information records side by side: block 0 holds
// what the clip's media file says, block 1 what the clip's NonRealTimeMeta
// sidecar says. It reads the sidecar, answers the clip's metadata queries
// from the two blocks and keeps the pending edits and the saved copies of
// block 1.
//
// Locking: every virtual operation (except the destructor and the base
// stubs) holds m_mutex for its whole run, a whole sidecar read included. The
// mutex is not recursive: no operation calls another locking operation of the
// same object. Callers that hold their own lock take it first (clip lock,
// then m_mutex); the XML wrapper's mutex is taken last, inside the read.
#pragma once

#include <fendrel/ClipInfo.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Time.h>
#include <fendrel/Timecode.h>

#include "grvn/KLVKey.h"
#include "nrt/NrtDateTime.h"
#include "nrt/NrtText.h"

#include <boost/any.hpp>
#include <boost/thread/mutex.hpp>

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class CMxfMeta;         // metadata reader of one MXF clip file
class DisplayMetaList;  // display rows built by the format readers

namespace corvel {

// Source of a CNrtMeta::Read.
enum METADATATYPE : std::int32_t {
  METADATATYPE_MXF = 0,      // the clip's MXF file, into block 0
  METADATATYPE_NRT_XML = 1,  // the NRT sidecar, into block 1
};

// One pending edit: the item name and its value, which holds exactly one of
// std::wstring, FLIP_TYPE, PIXEL_ASPECT or ColorCorrection.
struct NRT_EDIT {
  std::wstring name;
  boost::any value;
};

// Picture size and pixel ratio handed to CNrtMeta::SetAspectRatio.
struct NRT_PICTURE_SIZE {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};
struct NRT_PIXEL_RATIO {
  std::uint16_t numerator = 0;
  std::uint16_t denominator = 0;
};

}  // namespace corvel

class CNrtMeta {
 public:
  using CLIP_INFO = corvel::CLIP_INFO;
  using RESULT = corvel::RESULT;
  using GroupMap = std::map<std::wstring, std::wstring>;

  // Camera or source kind codes of a clip (m_cameraKind).
  using CameraKind = corvel::nrt::CameraKind;
  using enum corvel::nrt::CameraKind;

  CNrtMeta();
  virtual ~CNrtMeta();
  CNrtMeta(const CNrtMeta&) = delete;
  CNrtMeta& operator=(const CNrtMeta&) = delete;

  // ---- Virtual operations, in slot order ----

  // Saves a copy of block 1 under a new key (*pId). 0x82000002 null,
  // 0x80000001 (key -1) when block 1 is not valid.
  virtual RESULT StoreNrtData(std::int32_t* pId);
  // Hands the stored copy of block 1 kept under `id` to the caller and drops
  // it from the store. 0x82000002 null, 0x80000001 no such id.
  virtual RESULT LoadNrtData(std::int32_t id, CLIP_INFO* pInfo);
  // Copy of block `which` (0 or 1); 0x80000001 when it is not valid.
  virtual RESULT GetNrtData(std::int32_t which, CLIP_INFO* pInfo);
  // The 94 metadata display names, replacing the list's contents.
  virtual RESULT GetMetaNameList(std::vector<std::wstring>* pList);
  // Overridden by the format readers; the base has no rows: 0x80000001.
  virtual RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList);
  // Acquisition items of block 0's "CameraUnitMetadataSet" as integers.
  virtual RESULT GetWhiteBalance(std::int32_t* pValue);
  virtual RESULT GetTint(std::int32_t* pValue);
  virtual RESULT GetEI(std::int32_t* pValue);
  virtual RESULT GetISO(std::int32_t* pValue);
  // Block 1's pixel aspect / flip; 1 when unknown.
  virtual RESULT GetPixelAspect(corvel::PIXEL_ASPECT* pValue);
  virtual RESULT GetFlipType(corvel::FLIP_TYPE* pValue);
  // Frame mode of block 0's start time code.
  virtual RESULT GetFrameMode(corvel::FRAMEMODE* pValue);
  // The two numbers of block 0's aspect-ratio text.
  virtual RESULT GetAspectRatio(std::uint16_t* pHorizontal, std::uint16_t* pVertical);
  // Queues "aspectRatio": the aspect text of the reduced display ratio
  // (width x numerator : height x denominator) and the reduced pixel ratio.
  virtual RESULT SetAspectRatio(const corvel::NRT_PICTURE_SIZE* pSize, const corvel::NRT_PIXEL_RATIO* pRatio);
  virtual RESULT GetStartTimecode(corvel::CTimecode* pValue);
  virtual RESULT GetDurationTimecode(corvel::CTimecode* pValue);
  virtual RESULT GetVideoFormat(corvel::VIDEO_FORMAT* pFormat);
  // Codec type number of the clip (0 not recognised).
  virtual RESULT GetVideoCodec(std::uint32_t* pCodec);
  virtual RESULT GetNumOfAudioChannel(std::int32_t* pValue);
  virtual RESULT GetAudioFormat(corvel::AUDIO_FORMAT* pFormat);
  virtual RESULT GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* pTracks);
  virtual RESULT IsHighFrameRate(bool* pValue);
  virtual RESULT IsModified(bool* pValue);
  // Queued text edits: each replaces any queued edit of its item; the empty
  // text asks for the item's removal from the sidecar. 0x82000002 for null.
  virtual RESULT SetDescription(const wchar_t* pDescription);
  virtual RESULT SetCircle(const wchar_t* pCircle);
  virtual RESULT SetProject(const wchar_t* pProject);
  virtual RESULT SetDirectorName(const wchar_t* pDName);
  virtual RESULT SetDirectorOfPhotographyName(const wchar_t* pDPName);
  virtual RESULT SetProduction(const wchar_t* pProduction);
  virtual RESULT SetScene(const wchar_t* pScene);
  virtual RESULT SetCut(const wchar_t* pCut);
  virtual RESULT SetTake(const wchar_t* pTake);
  virtual RESULT SetCameraIndex(const wchar_t* pCameraIndex);
  virtual RESULT SetReel(const wchar_t* pReel);
  virtual RESULT SetShot(const wchar_t* pShot);
  // Queued frame offsets from block 0's start time code; an invalid time code
  // asks for removal. 0x80000001 for another frame mode than the start time
  // code's, or a point at or beyond the clip's duration.
  virtual RESULT SetMarkIn(const corvel::CTimecode* pMarkIn);
  virtual RESULT SetMarkOut(const corvel::CTimecode* pMarkOut);
  // Block 1's key frame, else block 0's start time code.
  virtual RESULT GetIndexPicture(corvel::CTimecode* pValue);
  virtual RESULT SetIndexPicture(const corvel::CTimecode* pIndexPicture);
  virtual RESULT SetAscCdl(const corvel::ColorCorrection* pCC);
  // Queued as given; a value outside 1..7 (1..4) asks for removal.
  virtual RESULT SetPixelAspect(corvel::PIXEL_ASPECT value);
  virtual RESULT SetFlipType(corvel::FLIP_TYPE value);
  virtual RESULT GetSourcePackageName(std::wstring* pName);
  // 0 preset, 1 automatic, 2 hold, 3 one push, 255 undefined or unknown.
  virtual RESULT GetAutoWhiteBalanceMode(std::int32_t* pValue);
  // Writes the queued edits into the sidecar at `path` (replaced whole
  // through a temporary file), stamps its lastUpdate and applies the edits
  // to block 1. 0 on success; rc::FILE_OPERATION when the sidecar could not
  // be read or written (file untouched, queue kept); 0x80000001 when an edit
  // could not be applied to the document (that edit is dropped, the file is
  // untouched and the other edits stay queued) or the model update failed.
  virtual RESULT Flush(const std::wstring& path);
  virtual RESULT GetMoireAlertLevel(std::wstring* pLevel);
  virtual void ClearModified();
  // Direct writes of blocks 0 and 1 (each only when the block is valid and
  // its stored value is valid); never written to the sidecar.
  virtual void SetStartTimecode(const corvel::CTimecode& value);
  virtual void SetEndTimecode(const corvel::CTimecode& value);
  virtual void SetDuration(const corvel::CTimecode& value);
  // Block 1's time codes, last update and target material; the output is
  // left untouched when block 1 (or the stored value) is not valid.
  virtual void GetStartTimecodeValue(corvel::CTimecode& value);
  virtual void GetEndTimecode(corvel::CTimecode& value);
  virtual void GetDurationValue(corvel::CTimecode& value);
  virtual void GetLastUpdate(corvel::CTime& value);
  virtual void SetLastUpdate(const corvel::CTime& value);
  virtual void GetTargetMaterial(std::wstring& value);
  // Block 1's / block 0's target material, when that block is valid.
  virtual void SetTargetMaterial(const std::wstring& value);
  virtual void SetOriginalTargetMaterial(const std::wstring& value);
  // Edit rate of block 0's format frame rate; false (24000/1001) when unknown.
  virtual bool GetMXFRational(MXFRational& rate);
  // Reads the clip's MXF metadata (type 0) or its sidecar at `path` (type 1).
  virtual bool Read(corvel::METADATATYPE type, const std::wstring& path, CMxfMeta* pMxfMeta);
  // A new sidecar at `path` from the clip's MXF file: the NRT XML the file
  // embeds, else its descriptive metadata, else a document generated from
  // its metadata; read back, stamped (and its LastUpdate element brought up
  // to date when asked) and only then put in place. A failure leaves no file.
  virtual bool Write(const std::wstring& path, CMxfMeta* pMxfMeta, bool bUpdateLastUpdateNode);
  // Copies the NRT items of `pNrtMeta` into the existing sidecar at `path`;
  // the file is rewritten only when every step succeeded.
  virtual bool InheritFromXML(const std::wstring& path, const CLIP_INFO* pNrtMeta, bool bKeepLastUpdateNode,
                              bool bWithPositions);
  virtual RESULT GetDisplayName(std::wstring* pName);
  virtual std::wstring GetCookeStartupCommand();
  virtual std::wstring GetZeissExtendedData();
  virtual std::wstring GetCookeInertialData();

  // ---- Non-virtual members (the caller holds m_mutex) ----

  // Clears block i (0 or 1) to a freshly constructed record with every CDL
  // value marked unset; block 0 also clears the camera kind.
  void ResetClipInfo(int i);

  // "LPCM24" -> "LPCM"/24, "NonLPCM24" -> "Non LPCM"/24, other texts -> "LPCM"/24
  // with an error line.
  static void ParseAudioCodecType(const std::wstring& codec, std::wstring* pType, std::uint8_t* pBitDepth);
  // The drop-frame flag of a time-code value: bit 0x4 of its first character
  // read as one hexadecimal digit.
  static bool SetDropFrame(const std::wstring& value, bool* pDropFrame);

  // Codec texts derived from a codec identifier with this clip's camera kind
  // and process code.
  std::wstring GetVideoCodecType(const std::wstring& identifier) const {
    return corvel::nrt::GetVideoCodecType(identifier, m_cameraKind);
  }
  std::wstring GetCameraType(const std::wstring& identifier) const {
    return corvel::nrt::GetCameraType(identifier, m_cameraKind, m_cameraProcessCode);
  }
  static std::wstring GetVideoOthers(const std::wstring& identifier) {
    return corvel::nrt::GetVideoOthers(identifier);
  }

  // Stateless text functions and conversions (see nrt/NrtText.h and
  // nrt/NrtDateTime.h).
  static std::wstring GetDateTime(const corvel::CTime& time) { return corvel::nrt::GetDateTime(time); }
  static std::wstring GetDateTimeXml(const corvel::CTime& time) { return corvel::nrt::GetDateTimeXml(time); }
  static std::wstring GetDropFrame(corvel::FRAMEMODE mode) { return corvel::nrt::GetDropFrame(mode); }
  static std::wstring GetFlipType(corvel::FLIP_TYPE flip) { return corvel::nrt::GetFlipType(flip); }
  static std::wstring GetFlipText(std::uint32_t orientation) { return corvel::nrt::GetFlipText(orientation); }
  static std::wstring GetPixelAspect(corvel::PIXEL_ASPECT aspect) { return corvel::nrt::GetPixelAspect(aspect); }
  static corvel::FRAMEMODE GetFrameMode(const std::wstring& fps, bool dropFrame) {
    return corvel::nrt::GetFrameMode(fps, dropFrame);
  }
  static std::wstring GetColorSpace(const std::wstring& profile) { return corvel::nrt::GetColorSpace(profile); }
  static std::wstring GetSubSampling(const std::wstring& profile) { return corvel::nrt::GetSubSampling(profile); }
  static std::wstring GetVideoBitDepth(const std::wstring& profile) {
    return corvel::nrt::GetVideoBitDepth(profile);
  }
  static bool ConvTimeFrmStr2CTime(const std::wstring& text, corvel::CTime* pTime) {
    return corvel::nrt::ConvTimeFrmStr2CTime(text, pTime);
  }
  static bool ConvToLocalTime(const std::wstring& text, corvel::CTime* pTime) {
    return corvel::nrt::ConvToLocalTime(text, pTime);
  }
  static bool ConvFrmHex2Timecode(const std::wstring& hex, std::wstring* pTimecode) {
    return corvel::nrt::ConvFrmHex2Timecode(hex, pTimecode);
  }

  // LED-wall moire alert level of the camera-specific sets of an opened MXF
  // reader ("Low", "Out of Range", "Middle", "High", the level's digits, or
  // the empty text). Returns 0.
  static RESULT GetMoireAlertFromMXF(const CMxfMeta& mxf, std::wstring* pLevel);

 protected:
  // Imports the MXF header and acquisition metadata into block 0.
  bool ReadFromMXF(CMxfMeta* pMxfMeta);
  // Reads the sidecar at `path` into block 1 through m_pLoading.
  bool ReadFromXML(const std::wstring& path);

  // Sidecar element loaders: each takes its element, writes *m_pLoading,
  // catches every exception (logged) and answers whether the whole element
  // was read without error.
  bool LoadRootAttr(const xercesc::DOMElement* pRoot);
  bool LoadFrameMode(const xercesc::DOMElement* pRoot);
  bool LoadTargetMaterial(const xercesc::DOMElement* pElement);
  bool LoadDuration(const xercesc::DOMElement* pElement);
  bool LoadLtcChangeTable(const xercesc::DOMElement* pElement);
  bool LoadCreationDate(const xercesc::DOMElement* pElement);
  bool LoadLastUpdate(const xercesc::DOMElement* pElement);
  bool LoadTypicalUbit(const xercesc::DOMElement* pElement);
  bool LoadKeyFrame(const xercesc::DOMElement* pElement);
  bool LoadVideoFormat(const xercesc::DOMElement* pElement);
  bool LoadAudioFormat(const xercesc::DOMElement* pElement);
  bool LoadDevice(const xercesc::DOMElement* pElement);
  bool LoadCamera(const xercesc::DOMElement* pElement);
  bool LoadDescription(const xercesc::DOMElement* pElement);
  bool LoadRecordingMode(const xercesc::DOMElement* pElement);
  bool LoadAcquisitionRecord(const xercesc::DOMElement* pElement);
  bool LoadItem(const xercesc::DOMElement* pGroup, GroupMap* pItems);
  bool LoadUserDescriptiveMetadata(const xercesc::DOMElement* pElement);
  bool LoadExtendedContents(const xercesc::DOMElement* pElement);
  bool LoadColorCorrectionCollection(const xercesc::DOMElement* pElement);
  bool LoadColorCorrection(const xercesc::DOMElement* pElement);
  bool LoadSOPNode(const xercesc::DOMElement* pElement);
  bool LoadSOP(const xercesc::DOMElement* pElement, const wchar_t* pName);
  bool LoadSatNode(const xercesc::DOMElement* pElement);
  bool LoadSaturation(const xercesc::DOMElement* pElement);

  // Camera-model rule applied after a sidecar read.
  void ApplyCameraModelRule();

  // Flush phases and item steps (the caller holds m_mutex). Each item step
  // takes a copy of one queue entry and answers whether the document took it.
  bool FlushToDOM(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot);
  bool FlushKeyFrame(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushDescription(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushAspectRatio(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushPixelAspect(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushFlipType(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushUserDescriptiveMetadata(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  bool FlushExtendedContents(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, corvel::NRT_EDIT edit);
  // Stamps the root's lastUpdate with the current local time (also kept in
  // m_lastUpdateText).
  bool FlushLastUpdate(xercesc::DOMElement* pRoot);
  // Rewrites the LastUpdate element's value as local time.
  bool UpdateLastUpdate(xercesc::DOMElement* pRoot);
  // Applies the queue to block 1 and empties it.
  bool FlushToMemory();

  // Inherit steps (the caller holds m_mutex); each answers false at once for
  // a null argument and when its anchor element is not single.
  bool InheritCreationDate(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritLastUpdateNode(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritTypicalUbit(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritKeyFrame(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritVideoFormat(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritCamera(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritDevice(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritDescription(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritRecordingMode(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc);
  bool InheritUserDescriptiveMetadata(xercesc::DOMDocument* pDoc, xercesc::DOMElement* pRoot, const CLIP_INFO* pSrc,
                                      bool bWithPositions);

  // ---- Members, in order ----
  boost::mutex m_mutex;
  CLIP_INFO m_clipInfo[2];
  CLIP_INFO* m_pLoading = nullptr;
  std::deque<corvel::NRT_EDIT> m_edits;
  std::wstring m_lastUpdateText;
  std::map<std::int32_t, CLIP_INFO> m_storedClipInfo;
  std::int32_t m_nextStoreId = 0;
  std::int32_t m_cameraKind = CAMERA_NONE;
  std::uint16_t m_cameraProcessCode = 0;
  double m_imageRadius = 0.0;  // millimetres
  std::int32_t m_lensPictureWidth = 0;
  std::int32_t m_lensPictureHeight = 0;
  std::wstring m_cameraManufacturer;
  std::wstring m_cameraModel;

 private:
  // Queue rule: drops every entry named `name`, then appends the new one.
  void RemoveEdits(std::wstring_view name);
  void QueueEdit(std::wstring_view name, boost::any value);
  RESULT QueueText(const wchar_t* pText, std::wstring_view name, const char* nullLine);
  struct FrameOffsetLines;
  RESULT QueueFrameOffset(const corvel::CTimecode* pTimecode, std::wstring_view name, const FrameOffsetLines& lines);

  friend class CNrtMetaTestAccess;  // test suites fill blocks directly
  friend class CNrtEditTestAccess;  // edit and flush suites reach the queue and flush steps
};

// The look name of an embedded LUT block: big-endian offset at bytes 16..19
// and length at bytes 20..23 of the block locate the 8-bit name inside it.
// False (and *name untouched) when the block is too short or the name does
// not lie inside it.
bool LookNameOfLutBlock(const std::vector<std::uint8_t>& block, std::wstring* name);
