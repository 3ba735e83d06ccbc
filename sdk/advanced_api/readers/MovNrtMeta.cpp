/*
 * Turns the atoms of a .mov file into block 0 of a clip model and lists that block as rows of
 * caption and value. The reader sorts the frame rate into a class first, because the class gives
 * both the rate text and the frame mode that the time codes are built with. Metadata keys are
 * stored under set and item names, and the row tables look values up by those same names. A rate
 * outside the classes marks block 0 invalid, which makes the list call fail later.
 */
#include "readers/MovNrtMeta.h"

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>
#include "base/ConsoleLine.h"
#include "readers/MovAtomParser.h"

#include "platform/os/Text.h"

#include <boost/thread/lock_guard.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

using corvel::CLIP_INFO;
using corvel::CTimecode;
using corvel::FRAMEMODE;
namespace rc = corvel::rc;
namespace dm = corvel::display;
using dm::ItemRow;
using dm::ValueForm;

namespace {

// A class covers the rates greater than its bound, up to and including the bound of the class
// before it, so the table must stay sorted from high to low.
struct RateClass {
  float above;
  const wchar_t* text;  // null: not supported
  FRAMEMODE mode;
};

// First matching line wins.
constexpr RateClass kRates[] = {
    {60.1f, nullptr, corvel::FRAMEMODE_NONE},
    {59.999f, L"60p", corvel::FRAMEMODE_60},
    {59.0f, L"59.94p", corvel::FRAMEMODE_59_94},
    {49.999f, L"50p", corvel::FRAMEMODE_50},
    {47.999f, nullptr, corvel::FRAMEMODE_NONE},
    {47.0f, L"47.95p", corvel::FRAMEMODE_47_952},
    {29.999f, L"30p", corvel::FRAMEMODE_30},
    {29.0f, L"29.97p", corvel::FRAMEMODE_29_97},
    {24.999f, L"25p", corvel::FRAMEMODE_25},
    {23.999f, L"24p", corvel::FRAMEMODE_24},
    {23.0f, L"23.98p", corvel::FRAMEMODE_23_976},
};

// Returns null for a rate that is not supported. 24000/1001 is about 23.976: it fails the bounds
// down to 23.999, passes 23.0 and gives "23.98p", while 24.0 passes 23.999 and gives "24p".
const RateClass* ClassifyRate(float rate) {
  if (std::isnan(rate)) return nullptr;
  for (const RateClass& c : kRates) {
    // A row without text ends the search. Without the 47.999 row, 48.0 would go on to the 47.0 row
    // and be called 47.95p.
    if (rate > c.above) return c.text != nullptr ? &c : nullptr;
  }
  return nullptr;
}

// "YYYY-MM-DDThh:mm:ssZ" of a movie header date.
std::wstring IsoText(const CMovAtomParser::DateTime& t) {
  wchar_t buf[64];
  std::swprintf(buf, sizeof buf / sizeof buf[0], L"%4u-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

// Links a metadata key to the acquisition item it fills. The item text has to match the name in
// the row tables, or the value is stored but not shown.
struct KeyItem {
  const char* key;
  const wchar_t* item;
  bool camera;  // camera group, else monitoring group
};

constexpr KeyItem kRdd18Keys[] = {
    {"org.smpte.rdd18.camera.capturegammaequation", L"CaptureGammaEquation", true},
    {"org.smpte.rdd18.camera.exposureindexofphotometer", L"ExposureIndexOfPhotoMeter", true},
    {"org.smpte.rdd18.camera.isosensitivity", L"ISOSensitivity", true},
    {"org.smpte.rdd18.camera.autowhitebalancemode", L"AutoWhiteBalanceMode", true},
    {"org.smpte.rdd18.camera.whitebalance", L"WhiteBalance", true},
    {"org.smpte.rdd18.camera.gammaforcdl", L"GammaForCDL", true},
    {"org.smpte.rdd18.monitoring.basecurve", L"MonitoringBaseCurve", false},
    {"org.smpte.rdd18.monitoring.description", L"MonitoringDescriptions", false},
};

constexpr const wchar_t* kCums = dm::kCameraUnitSet;
constexpr const wchar_t* kK90 = dm::kK90Set;

constexpr ItemRow kCameraRows[] = {
    {L"Auto Exposure Mode", kCums, L"AutoExposureMode"},
    {L"Exposure Index", kCums, L"ExposureIndexOfPhotoMeter"},
    {L"Auto Focus Sensing Area Setting", kCums, L"AutoFocusSensingAreaSetting"},
    {L"Image Sensor Dimension Effective Width", kCums, L"ImageSensorDimensionEffectiveWidth", ValueForm::Microns},
    {L"Image Sensor Dimension Effective Height", kCums, L"ImageSensorDimensionEffectiveHeight", ValueForm::Microns},
    {L"Image Sensor Readout Mode", kCums, L"ImageSensorReadoutMode"},
    {L"Camera Master Gain Adjustment", kCums, L"CameraMasterGainAdjustment"},
    {L"ISO Sensitivity", kCums, L"ISOSensitivity"},
    {L"Electrical Extender Magnification", kCums, L"ElectricalExtenderMagnification"},
    {L"Auto White Balance Mode", kCums, L"AutoWhiteBalanceMode"},
    {L"White Balance", kCums, L"WhiteBalance"},
    {L"Tint Correction", kCums, L"TintCorrection", ValueForm::Tint},
    {L"Camera Master Black Level", kCums, L"CameraMasterBlackLevel"},
    {L"Capture Gamma Equation", kCums, L"CaptureGammaEquation"},
    {L"Gamma for CDL", kCums, L"GammaForCDL"},
    {L"Color Primaries", kCums, L"CaptureColorPrimaries"},
    {L"Camera Attributes", kCums, L"CameraAttributes"},
    {L"Effective Marker Aspect Ratio", kK90, L"EffectiveMarkerAspectRatio"},
    {L"Active Area Aspect Ratio", kK90, L"ActiveAreaAspectRatio"},
    {L"Pixel Aspect Ratio", kK90, L"PixelAspectRatio"},
    {L"Image Orientation", kK90, L"ImageOrientation"},
    {L"Raw Black Code", kK90, L"RawBlackCodeValue"},
    {L"Raw Gray Code", kK90, L"RawGrayCodeValue"},
    {L"Raw White Code", kK90, L"RawWhiteCodeValue"},
};

}  // namespace

CMovNrtMeta::CMovNrtMeta() = default;
CMovNrtMeta::~CMovNrtMeta() = default;

// The file is parsed before the lock is taken, and the unknown-track check comes before the first
// write, which is how a rejected file leaves the model as it was. An unsupported rate does not
// stop the filling: the other fields are still set, only bValid and the rate text are cleared.
CNrtMeta::RESULT CMovNrtMeta::ReadFromMOV(CMovNrtMeta* pModel, const std::wstring& path) {
  if (pModel == nullptr) return rc::OK;
  CMovAtomParser parser;
  (void)parser.Open(path);

  const std::string narrowPath = platform::os::WideToUtf8(path);
  if (parser.UnknownTracks() != 0) {
    CRV_LOG2(3, "<CMovNrtMeta> %s has unknown AV track.", narrowPath.c_str());
    return rc::OK;
  }

  // The model is new and not shared yet; the lock keeps the rule that its
  // blocks change only under its mutex.
  boost::lock_guard<boost::mutex> lock(pModel->m_mutex);
  CLIP_INFO& info = pModel->m_clipInfo[0];
  pModel->m_clipInfo[1].bValid = false;
  info.bValid = true;
  const std::size_t slash = path.find_last_of(L'/');
  info.displayName = slash == std::wstring::npos ? path : path.substr(slash + 1);
  info.videoFormatPresent = true;

  // Frame rate.
  const std::uint32_t delta = parser.VideoSampleDuration();
  // A sample duration of 0 becomes NaN, which ClassifyRate turns away. A time scale of 24000 with
  // a duration of 1001 gives 23.976.
  const float rate = delta == 0 ? std::numeric_limits<float>::quiet_NaN()
                                : static_cast<float>(parser.VideoTimeScale()) / static_cast<float>(delta);
  ConsoleLine(" MOV - FPS %g", static_cast<double>(rate));
  FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  if (const RateClass* c = ClassifyRate(rate)) {
    info.formatFps = c->text;
    mode = c->mode;
    // Drop frame is a flag in the top bit, added to the mode of a supported rate; an unsupported
    // one keeps the plain FRAMEMODE_NONE.
    if (parser.DropFrame() != 0) mode = static_cast<FRAMEMODE>(mode | 0x80000000u);
  } else {
    CRV_LOG2(3, "<CMovNrtMeta> %s not supported FPS %f ", narrowPath.c_str(), static_cast<double>(rate));
    info.bValid = false;
    info.formatFps.clear();
  }

  // Needs the final mode, drop-frame bit included: GetDisplayMeta takes the drop-frame text from
  // the mode of ltcStart and its one-frame step from the mode of duration.
  info.duration = CTimecode(parser.FrameCount(), mode);
  info.ltcStart = CTimecode(parser.StartFrame(), mode);

  info.videoCodecName = parser.Profile();
  info.pixel = static_cast<std::int32_t>(parser.Width());
  info.numOfVerticalLine = static_cast<std::int32_t>(parser.Height());

  (void)CNrtMeta::ConvToLocalTime(IsoText(parser.CreationDate()), &info.creationDate);
  (void)CNrtMeta::ConvToLocalTime(IsoText(parser.ModificationDate()), &info.lastUpdate);

  // Display aspect of the picture with its pixel spacing.
  if (parser.VerticalSpacing() != 0) {
    // Spacing 8:6 with 1440x1080 reduces to 4:3, gives 5760 and 3240, and their divisor 360 leaves
    // "16:9". Reducing the spacing first keeps the products smaller.
    const std::uint64_t h = parser.HorizontalSpacing();
    const std::uint64_t v = parser.VerticalSpacing();
    const std::uint64_t g1 = std::gcd(h, v);
    const std::uint64_t w = h / g1 * parser.Width();
    const std::uint64_t ht = v / g1 * parser.Height();
    const std::uint64_t g2 = std::gcd(w, ht);
    if (g2 != 0) info.aspectRatio = std::to_wstring(w / g2) + L":" + std::to_wstring(ht / g2);
  }

  // Audio: one LPCM record per channel, the last sound description's format.
  info.audioFormatPresent = true;
  info.numOfChannel = static_cast<std::uint16_t>(parser.AudioChannels());
  info.audioChannels.clear();
  corvel::AUDIO_CHANNEL_INFO channel;
  channel.audioCodec = L"LPCM";
  channel.bitDepth = static_cast<std::uint8_t>(parser.AudioBitDepth());
  channel.samplingRate = parser.AudioSamplingRate();
  info.audioChannels.assign(info.numOfChannel, channel);

  // SMPTE RDD 18 items carried as metadata keys; the first value of a key wins.
  std::map<std::wstring, std::wstring> camera;
  std::map<std::wstring, std::wstring> monitoring;
  for (const auto& [key, value] : parser.Keys()) {
    for (const KeyItem& k : kRdd18Keys) {
      if (key != k.key) continue;
      auto& group = k.camera ? camera : monitoring;
      const int length = value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                             ? std::numeric_limits<int>::max()
                             : static_cast<int>(value.size());
      // emplace leaves an existing entry alone, which is what lets the first value win. An empty
      // value counts as well and blocks a later one.
      group.emplace(k.item, value.empty() ? std::wstring()
                                          : corvel::Common::CUtilityHelper::_MultiByteToWideChar(value.data(), length));
    }
  }
  // A set is stored only when it has items, so a file without these keys gets no empty groups and
  // no record flag.
  if (!camera.empty()) {
    info.acquisitionGroups[dm::kCameraUnitSet] = std::move(camera);
    info.acquisitionRecordPresent = true;
  }
  if (!monitoring.empty()) {
    info.acquisitionGroups[dm::kK90Set] = std::move(monitoring);
    info.acquisitionRecordPresent = true;
  }
  return rc::OK;
}

// Rows go to the end of the caller's list, which is not cleared. Without optional groups there are
// 6 opening, 7 video, 4 audio, 34 camera and 14 closing rows.
CNrtMeta::RESULT CMovNrtMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pList == nullptr) return rc::INVALID_ARG;
  const CLIP_INFO& block = m_clipInfo[0];
  if (kind != 0 || !block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    list.Append(L"Creation Date", dm::DateText(block.creationDate));
    list.Append(L"Last Update", dm::DateText(block.lastUpdate));
    list.Append(L"Start", dm::TimecodeText(block.ltcStart));
    std::wstring end;
    // The reader stores no end time code, so the last frame is worked out: 86400 plus 100 frames
    // minus 1 is 86499, or 01:00:04:03 at 24p. If either part is invalid, the row stays but is
    // empty.
    if (block.ltcStart.IsValid() && block.duration.IsValid()) {
      const CTimecode oneFrame(1, block.duration.GetFrameMode());
      end = dm::TimecodeText(block.ltcStart + block.duration - oneFrame);
    }
    list.Append(L"End", std::move(end));
    list.Append(L"Duration", dm::TimecodeText(block.duration));
    list.Append(L"Drop Frame", corvel::nrt::GetDropFrame(block.ltcStart.GetFrameMode()));
    if (block.videoFormatPresent) {
      dm::AppendVideoRows(list, block, false, false);
    } else {
      dm::AppendVideoRows(list, block, true, false);  // all empty, "Camera" first
    }
    dm::AppendAudioRows(list, block);
    // The last argument is the caption of a row whose value is not shown; it has to match the
    // caption in kCameraRows letter for letter.
    dm::AppendItemRows(list, block, kCameraRows,
                       m_cameraKind == CAMERA_GVX7100 ? L"Capture Gamma Equation" : nullptr);
    dm::AppendItemRows(list, block, dm::LookRows());
    dm::AppendItemRows(list, block, dm::MonitoringRows());
    // The first block decides whether the group is shown and the second gives the values; both are
    // block 0 here, since the list covers no other.
    dm::AppendCookeRows(list, block, block);
    dm::AppendLensRows(list, block, block);
    dm::AppendClosingRows(list, block);
  } catch (...) {
    CRV_LOG(1, "<MovNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}

MXFRational CMovNrtMeta::GetMXFRational() {
  MXFRational rate{0, 0};
  (void)GetMXFRational(rate);
  return rate;
}
