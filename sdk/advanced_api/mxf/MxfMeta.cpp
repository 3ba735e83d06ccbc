/*
 * Reads one MXF file's header metadata and one frame's acquisition metadata, and maps the essence
 * format name to a codec code. IsSupportedFormat probes a file with a reader of its own, while
 * ReadMeta keeps its reader in m_reader so that ReleaseMeta can move on to other frames. In both
 * cases the kit calls the handler during the read, and the handler stores into the object or calls
 * its model() and dataElement(). Those two catch standard exceptions and report through m_status
 * and m_essence, so the flags are cleared before a read and tested after it.
 */
#include "mxf/MxfMeta.h"

#include <fendrel/Log.h>
#include "grvn/HeaderMetadata.h"
#include "metadata/DarkPropertyValues.h"
#include "mxf/AncPacketBatch.h"
#include "mxf/EssenceFormatName.h"
#include "mxf/MxfByteStream.h"
#include "mxf/MxfLensMeta.h"

#include <platform/os/Text.h>

#include <exception>

using platform::os::WideToUtf8;

namespace {

// Camera-unit items merged from a further set of the same frame, in order.
#define QM_MERGED_CAMERA_ITEMS(X)                                                                            \
  X(AutoExposureMode) X(ExposureIndexOfPhotoMeter) X(ExposureIndexOfPhotoMeterInLongInteger)               \
  X(AutoFocusSensingAreaSetting) X(ColourCorrectionFilterWheelSetting) X(NeutralDensityFilterWheelSetting) \
  X(RotaryShutter) X(OpticalAntiAliasingFilter) X(ImageSensorEffectiveWidth) X(ImageSensorEffectiveHeight) \
  X(CaptureFrameRate) X(ImageSensorReadoutMode) X(ImageSensorDecimationRatio) X(ShutterSpeedAngle)         \
  X(ShutterSpeedTime) X(CameraMasterGainAdjustment) X(ISOSensitivity) X(ISOSensitivityInLongInteger)       \
  X(ColourMatrix) X(ElectricalExtenderMagnification) X(AutoWhiteBalanceMode) X(WhiteBalance)               \
  X(TintCorrection) X(CameraMasterBlackLevel) X(CameraKneePoint) X(CameraKneeSlope)                        \
  X(CameraLuminanceDynamicRange) X(CaptureGammaEquation) X(CaptureColourPrimaries) X(CodingEquations)      \
  X(LuminanceCodeRange) X(GammaForCDL) X(ColourForCDL) X(ASCCDL) X(AcquisitionSettingProcedure)            \
  X(CameraSettingFileURI) X(CameraAttributes)

// Lens-unit items merged from a further set of the same frame, in order.
#define QM_MERGED_LENS_ITEMS(X)                                                                           \
  X(IrisInFNumber) X(IrisInTNumber) X(IrisRingPosition) X(FocusPositionFromImagePlane)                  \
  X(FocusPositionFromFrontLensVertex) X(FocusRingPosition) X(MacroSetting)                              \
  X(LensZoom35mmStillCameraEquivalent) X(LensZoomActualFocalLength) X(ZoomRingPosition)                 \
  X(AnamorphicLensSqueezeRatio) X(OpticalExtenderMagnification) X(LensAttributes)

// An item present in the further set overwrites the one held; an absent item leaves the held value
// alone.
#define QM_MERGE_ITEM(Name) \
  if (from.has##Name()) into.set##Name(from.get##Name());

void MergeCamera(CameraUnitMetadata& into, const CameraUnitMetadata& from) { QM_MERGED_CAMERA_ITEMS(QM_MERGE_ITEM) }
void MergeLens(LensUnitMetadata& into, const LensUnitMetadata& from) { QM_MERGED_LENS_ITEMS(QM_MERGE_ITEM) }

#undef QM_MERGE_ITEM
#undef QM_MERGED_LENS_ITEMS
#undef QM_MERGED_CAMERA_ITEMS

// The file's byte stream, ready for a reader; null, logged as the method's,
// when the file cannot be opened.
std::shared_ptr<std::istream> OpenForReading(const std::wstring& path, const char* method) {
  std::shared_ptr<std::istream> stream = OpenMxfByteStream(path);
  if (!stream->good()) {
    CRV_LOG(1, "<CMxfMeta::%s> <MXF file NG>", method);
    return nullptr;
  }
  ResetMxfStreamBuffer(*stream);
  return stream;
}

// Plain substring search, sensitive to case.
bool Contains(const std::wstring& text, const wchar_t* marker) { return text.find(marker) != std::wstring::npos; }

}  // namespace

// Bytes 13 to 15 are not examined, so data elements of any count, type and number pass.
bool IsDataItemKey(const KLVKey& key) {
  static constexpr std::uint8_t kPrefix[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                               0x0D, 0x01, 0x03, 0x01};
  for (std::size_t i = 0; i < 12; ++i) {
    if (i == 7) continue;  // the version byte
    if (key[i] != kPrefix[i]) return false;
  }
  return key[12] == 0x07 || key[12] == 0x17;
}

// --- handler -------------------------------------------------------------------------------------

void CMxfMetaHandler::model(const std::shared_ptr<MetadataRoot>& root) { m_meta->model(root); }

// The bytes are copied with their explicit length, and a later document replaces an earlier one.
void CMxfMetaHandler::xmlMetadata(const std::uint8_t* data, std::size_t length) {
  m_meta->m_nrtXml.assign(reinterpret_cast<const char*>(data), length);
}

void CMxfMetaHandler::indexSegment(const MXFIndexTableSegment& segment) {
  if (m_meta->m_indexSegments.empty() && segment.editUnitByteCount == 0) m_meta->m_indexSegments.push_back(segment);
}

bool CMxfMetaHandler::filter(const KLVKey& key) { return IsDataItemKey(key); }

void CMxfMetaHandler::dataElement(const std::uint8_t* data, std::size_t length) { m_meta->dataElement(data, length); }

// --- CMxfMeta --------------------------------------------------------------------------------------

CMxfMeta::CMxfMeta() = default;

CMxfMeta::~CMxfMeta() {
  // Members go in reverse order; the reader (and with it the handler that
  // points here) before anything it could call back into.
  m_reader.reset();
}

// Both entry points run this before opening the file, so even a failed open leaves none of the
// previous file's values. It does not touch m_status and m_path, which the callers set themselves.
void CMxfMeta::ClearFileState() {
  m_metadata.reset();
  m_cameraMeta.reset();
  m_lensMeta.reset();
  m_userMeta.clear();
  m_nrtXml.clear();
  m_indexSegments.clear();
  m_essence = false;
  m_reader.reset();
  m_lensStartupCommand.clear();
  m_lensInertial = false;
}

bool CMxfMeta::IsSupportedPicture(std::uint32_t kind) const {
  if (!m_metadata) return false;
  const GRVNSize size = m_metadata->getDisplaySize();
  const bool progressive = m_metadata->isProgressive();
  const std::uint64_t width = size.width;
  // For interlaced pictures the height is doubled, so 540 counts as 1080. The sum is done in 64
  // bits, where doubling a 32-bit height cannot overflow.
  const std::uint64_t height = progressive ? size.height : std::uint64_t{size.height} * 2;
  const bool hd = (width == 1920 || width == 2048) && height == 1080;
  const bool uhd = (width == 3840 || width == 4096) && height == 2160;
  bool sizeOk = false;
  if (kind == MXF_CODEC_VESP) sizeOk = hd;
  else if (kind == MXF_CODEC_AVC_INTRA) sizeOk = hd || uhd;
  // Kinds other than Vesp and AVC leave sizeOk false and are refused, as is every interlaced
  // picture whatever its size.
  return sizeOk && progressive;
}

// The first marker found decides. An AVC or Vesp name that fails its picture test returns
// unsupported at once, without trying the markers after it. AVC also needs a maximum GOP of 1,
// meaning that each picture is coded on its own.
std::uint32_t CMxfMeta::CodecOfFormatName(const std::wstring& name) const {
  if (Contains(name, L"K90RAW")) return MXF_CODEC_K90RAW;
  if (Contains(name, L"K70RAW")) return MXF_CODEC_K70RAW;
  if (Contains(name, L"V-QRL")) return MXF_CODEC_COMPRESSED_RAW;
  if (Contains(name, L"GVX7100")) return MXF_CODEC_COMPRESSED_RAW;
  if (Contains(name, L"MPEG4Vesp")) return IsSupportedPicture(MXF_CODEC_VESP) ? MXF_CODEC_VESP : MXF_CODEC_UNSUPPORTED;
  if (Contains(name, L"AVC"))
    return IsSupportedPicture(MXF_CODEC_AVC_INTRA) && m_metadata && m_metadata->getMaxGOP() == 1 ? MXF_CODEC_AVC_INTRA
                                                                               : MXF_CODEC_UNSUPPORTED;
  if (Contains(name, L"ProRes")) return MXF_CODEC_PRORES;
  return MXF_CODEC_UNSUPPORTED;
}

bool CMxfMeta::IsSupportedFormat(const std::wstring& path) {
  try {
    m_status = false;
    ClearFileState();
    m_path = path;
    const std::shared_ptr<std::istream> stream = OpenForReading(path, "IsSupportedFormat");
    if (!stream) return false;

    // Held in a local variable, not in m_reader, so a later ReleaseMeta finds no reader after a
    // probe. The metadata stays in m_metadata.
    const std::shared_ptr<GRVNRandomReader> reader = createGRVNRandomReader(stream, 1);
    std::shared_ptr<FastRandomReader> fast =
        std::make_shared<FastRandomReader>(reader, createGRVNPartialReader(stream));
    // However this call ends, the preload lets go of the partial reader.
    const FastRandomReaderDetacher detacher(fast);
    // The preload is optional: when Prepare throws, it is detached and dropped, and the header is
    // read without it.
    try {
      fast->Prepare();
    } catch (...) {
      fast->Detach();
      fast.reset();
    }

    const auto handler = std::make_shared<CMxfMetaHandler>(this);
    reader->setMetadataHandler(handler);
    reader->setEssenceHandler(handler);

    // Cleared so that a true value after readMetadata can only come from model().
    m_status = false;
    reader->readMetadata(-1);
    if (fast) fast->Detach();
    if (!m_status) {
      CRV_LOG(1, "<CMxfMeta::IsSupportedFormat> <exception in readMetadata for %s>", WideToUtf8(path).c_str());
      return false;
    }

    std::wstring name;
    // A name that cannot be determined throws into the catch below and makes the answer false,
    // whereas ReadMeta lets the same failure reach its caller.
    GetEssenceFormatName(name, m_metadata, false);
    static constexpr const wchar_t* kMarkers[] = {L"K90RAW", L"K70RAW",    L"V-QRL", L"GVX7100",
                                                  L"MPEG4Vesp", L"AVC", L"ProRes"};
    bool known = false;
    for (const wchar_t* marker : kMarkers) known = known || Contains(name, marker);
    if (!known) m_status = false;
    // Finding a marker is not enough for these two formats; the picture limits applied here match
    // those in CodecOfFormatName.
    if (Contains(name, L"MPEG4Vesp")) {
      m_status = m_status && IsSupportedPicture(MXF_CODEC_VESP);
    } else if (Contains(name, L"AVC")) {
      m_status = m_status && IsSupportedPicture(MXF_CODEC_AVC_INTRA) && m_metadata->getMaxGOP() == 1;
    }
    return m_status;
  } catch (...) {
    CRV_LOG(1, "<CMxfMeta::IsSupportedFormat> <exception in reading %s>", WideToUtf8(path).c_str());
    m_status = false;
    return false;
  }
}

std::uint32_t CMxfMeta::ReadMeta(const std::wstring& path, std::int64_t frame) {
  try {
    m_status = false;
    ClearFileState();
    m_path = path;
    const std::shared_ptr<std::istream> stream = OpenForReading(path, "ReadMeta");
    if (!stream) return MXF_CODEC_UNSUPPORTED;

    // Kept as a member because ReleaseMeta reads further frames through it. The failure paths
    // below reset it, which makes ReleaseMeta return false.
    m_reader = createGRVNRandomReader(stream, 1);
    const auto handler = std::make_shared<CMxfMetaHandler>(this);
    m_reader->setMetadataHandler(handler);
    m_reader->setEssenceHandler(handler);
    m_reader->setIndexHandler(handler);

    m_status = false;
    m_reader->readMetadata(-1);
    if (!m_status) {
      CRV_LOG(1, "<CMxfMeta::ReadMeta> <exception in readMetadata for %s>", WideToUtf8(path).c_str());
      m_reader.reset();
      return MXF_CODEC_UNSUPPORTED;
    }

    // The essence is prepared once here; ReleaseMeta relies on that and calls readEssence
    // directly.
    m_reader->prepareEssence(0, 0);
    m_status = false;
    m_essence = false;
    m_reader->readEssence(0, frame);
    if (!m_status && m_essence) {
      CRV_LOG(1, "<CMxfMeta::ReadMeta> <exception in readEssence for %s>", WideToUtf8(path).c_str());
      m_reader.reset();
      return MXF_CODEC_UNSUPPORTED;
    }
    // A frame that delivers no data element still counts as read. m_status then becomes true while
    // m_essence stays false, which tells a caller that no acquisition metadata arrived.
    m_status = true;
  } catch (...) {
    CRV_LOG(1, "<CMxfMeta::ReadMeta> <exception in reading %s>", WideToUtf8(path).c_str());
    m_status = false;
    m_reader.reset();
    return MXF_CODEC_UNSUPPORTED;
  }

  // An essence that cannot be named, and a failing lens reader, reach the
  // caller.
  std::wstring name;
  GetEssenceFormatName(name, m_metadata, false);
  const std::uint32_t code = CodecOfFormatName(name);
  // The lens reader opens the file a second time with its own reader, so m_reader is not
  // disturbed. K90 RAW and Vesp clips skip this extra pass and keep the cleared lens values.
  if (code == MXF_CODEC_K70RAW || code == MXF_CODEC_AVC_INTRA || code == MXF_CODEC_COMPRESSED_RAW ||
      code == MXF_CODEC_PRORES) {
    const CMxfLensMeta lens(path);
    m_lensStartupCommand = lens.GetStartupCommand();
    m_lensInertial = lens.HasInertialData();
  }
  return code;
}

// The old sets must go before the read, because dataElement merges into whatever camera and lens
// sets it finds and would mix two frames. If the new frame has none, the pointers stay null.
bool CMxfMeta::ReleaseMeta(std::int64_t frame) {
  if (!m_reader) return false;
  m_essence = false;
  m_cameraMeta.reset();
  m_lensMeta.reset();
  m_userMeta.clear();
  m_reader->readEssence(0, frame);
  return true;
}

void CMxfMeta::model(const std::shared_ptr<MetadataRoot>& root) {
  try {
    const std::shared_ptr<Preface> preface = std::dynamic_pointer_cast<Preface>(root);
    m_metadata = createGRVNMasterMetadata(preface);
    m_status = true;
  } catch (const std::exception& e) {
    // The exception is turned into a flag here, so the kit's parsing code does not see it; the
    // caller tests m_status after readMetadata.
    CRV_LOG(1, "<CMxfMeta::model> <exception %s>", e.what());
    m_status = false;
  }
}

void CMxfMeta::dataElement(const std::uint8_t* data, std::size_t length) {
  try {
    const auto sets = ParseAncDataElement(data, length);
    for (const std::shared_ptr<AcquisitionMetadataObject>& set : sets) {
      // The first camera or lens set of a frame is adopted as it is, and further ones are merged
      // into that object. If two camera sets both carry ISOSensitivity, the later value stands.
      // User-defined sets are collected side by side without merging.
      if (auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(set)) {
        if (!m_cameraMeta) m_cameraMeta = camera;
        else MergeCamera(*m_cameraMeta, *camera);
      } else if (auto lens = std::dynamic_pointer_cast<LensUnitMetadata>(set)) {
        if (!m_lensMeta) m_lensMeta = lens;
        else MergeLens(*m_lensMeta, *lens);
      } else if (auto user = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(set)) {
        m_userMeta.push_back(user);
      }
    }
    m_status = true;
    m_essence = true;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CMxfMeta::dataElement> <exception %s>", e.what());
    // Sets stored from earlier elements of the frame remain; only the flags show the failure.
    m_status = false;
    m_essence = false;
  }
}
