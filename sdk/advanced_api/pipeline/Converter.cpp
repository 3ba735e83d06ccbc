/*
 * Fills the development library's control blocks from frame formats and job settings, initialises
 * the library with them and passes it frame buffers. The setters share state, so their order
 * matters: SetInputFormat marks the input as a decoded picture, which changes the path of the
 * later colour calls, and for RAW both the input mode and the debayer quality must be set before
 * SetOutputSize. InitDevice comes after the setters, because it hands the controls over as they
 * stand. Size codes are kept unsigned, and IsReady casts them back to find a stored -1.
 */
#include "pipeline/Converter.h"

#include <fendrel/Log.h>
#include "base/SampleScale.h"
#include "pipeline/ConverterTables.h"
#include "rawdev/LutManager.h"
#include "rawdev/ProcessorTopology.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"

#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// Stands for a missing library object; InitDevice treats it like any other non-zero result, so it
// ends in FAIL after the retry.
constexpr std::int32_t kNoLibrary = -99;

// Collects plane pointers and sizes without copying pixels, so the buffer must outlive the library
// call. At most three planes are taken, and entries past count stay zero.
tolvane_dev::RawDevBuffer Planes(IBuf* b, std::uint32_t count) {
  tolvane_dev::RawDevBuffer out{};
  for (std::uint32_t i = 0; i < count && i < 3; ++i) {
    out.plane[i] = b->GetPlane(i);
    out.size[i] = b->GetPlaneSize(i);
  }
  return out;
}

// The highest code of a depth, for example 1023 for 10 bits. The shift is done in 64 bits, and
// depths of 32 or more saturate instead of shifting out of range.
std::uint32_t FullWhite(std::uint32_t bits) {
  return bits >= 32 ? 0xFFFFFFFFu : static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1);
}

// Scales an 8-bit video level to another depth: 235 becomes 235 << 2 = 940 at 10 bits. Depths
// below 8 keep the 8-bit value, and depths above 32 are treated as 32.
std::uint32_t Legal(std::uint32_t level, std::uint32_t bits) {
  return bits <= 8 ? level : bits >= 32 ? level << 24 : level << (bits - 8);
}

}  // namespace

// ---------------------------------------------------------------- colour part

CTolvaneColor::CTolvaneColor() : m_param(std::make_unique<RawDevColorParam>()) {
  // Starting levels. SetInputFormat overwrites the input pair; a converter that skips that call
  // hands these values to the lookup manager with the rest of the block.
  m_color.inputBlack = 512;
  m_color.inputWhite = 6023;
  m_color.outputBlack = 512;
  m_color.outputWhite = 6023;
}

// Defined here because the header only forward-declares RawDevColorParam, and unique_ptr needs the
// complete type to delete it.
CTolvaneColor::~CTolvaneColor() = default;

// Levels, matrix and the final division depend on each other in this order: the matrix choice
// reads the undivided black level, so dividing earlier could select another chroma scaling.
void CTolvaneColor::SetInputFormat(const VideoFrameFormat& format, const ColorParam& colour) {
  const std::int32_t pixel = LibraryPixelFormat(format);
  m_color.inputFormat = static_cast<std::uint32_t>(pixel);
  m_picture = true;
  // Wide integer samples in video range take their levels from m_codeBits rather than from
  // format.bits, so SetCodeBits has to come before this call.
  if (format.writerFlag == 1 && format.bits == samples::kWideBits && format.sampleKind == 0) {
    const samples::VideoLevels video = samples::WideVideoLevels(m_codeBits);
    m_color.inputBlack = video.black;
    m_color.inputWhite = video.white;
  } else if (format.writerFlag == 1) {
    m_color.inputBlack = Legal(16, format.bits);
    m_color.inputWhite = Legal(235, format.bits);
  } else {
    m_color.inputBlack = 0;
    m_color.inputWhite = FullWhite(format.bits);
  }
  if (format.colorModel == 1)
    CLutManager::GetInstance()->getGamutMatrix(m_color.inputMatrix, colour.input_color, true,
                                               CLutManager::ChromaScaledFor(m_color.inputBlack));
  // Format 10 gets its levels divided by four, after the matrix has been chosen. With 12 bits in
  // video range, 256 and 3760 become 64 and 940; in full range 4095 becomes 1023.
  if (pixel == 10) {
    m_color.inputBlack /= 4;
    m_color.inputWhite /= 4;
  }
}

// For a decoded picture this must follow SetInputFormat, since m_picture selects the conversion
// set-up.
void CTolvaneColor::SetOutputFormat(const VideoFrameFormat& format, const ColorParam& colour) {
  m_color.outputFormat = static_cast<std::uint32_t>(LibraryPixelFormat(format));
  // The range code is 1 or 2 for other colour models and 4 or 5 for colour model 1; the higher of
  // each pair goes with writerFlag 1.
  const std::int32_t range = format.colorModel == 1 ? (format.writerFlag == 1 ? 5 : 4) : (format.writerFlag == 1 ? 2 : 1);
  CLutManager* lut = CLutManager::GetInstance();
  if (m_picture)
    lut->getPictureColorConvParam(&m_color, &colour, static_cast<std::int32_t>(format.bits), range);
  else
    lut->getColorConvParam(&m_color, &colour, static_cast<std::int32_t>(format.bits), range);
}

// Must run before SetWhiteBalance, which reads m_param to learn where the gains are applied. The
// code depth is passed on for decoded pictures only.
std::int32_t CTolvaneColor::SetColorParam(const VideoFrameFormat& format, const ColorParam& colour,
                                          std::uint32_t kelvin) {
  CLutManager* lut = CLutManager::GetInstance();
  const auto bits = static_cast<std::int32_t>(format.bits);
  return m_picture ? lut->getPictureColorParam(&m_color, &colour, m_param.get(), kelvin, bits, 0, m_codeBits)
                   : lut->getRawDevColorParam(&m_color, &colour, m_param.get(), kelvin, bits, 0);
}

// ---------------------------------------------------------------- resizer part

void CTolvaneResizer::SetGeometry(const VideoFrameFormat& output, const corvel::FramingSetting& framing,
                                  const ColorParam& colour) {
  // Cleared first so that a second call with another scaling mode keeps no squeeze or marker from
  // the first.
  m_resizer.squeezeCode = 0;
  m_resizer.marker1Num = m_resizer.marker1Den = 0;
  m_resizer.marker2Num = m_resizer.marker2Den = 0;
  m_resizer.markerLine = framing.thickness;
  const MarkerLevelSelect select{framing.thickness, framing.intensity, framing.mask};
  CLutManager::GetInstance()->getMarkerLevel(&colour, &select, &m_resizer.markerLevel1, &m_resizer.markerLevel2);
  std::uint32_t num = 0;
  std::uint32_t den = 0;
  AspectOfMode(framing.aspect, &num, &den);
  // The same aspect goes to a different marker by mode: aspect 14 (235/100) lands in marker1 when
  // cropping and in marker2 when only a marker is drawn. Modes not listed keep all of these at
  // zero and ignore the anamorphic setting.
  switch (framing.scaling) {
    case corvel::SCALING_MODE_OFF_WITH_MARKER:
      m_resizer.marker2Num = num, m_resizer.marker2Den = den;
      break;
    case corvel::SCALING_MODE_ENTIRE:
      m_resizer.squeezeCode = DesqueezeCode(framing.anamorphic);
      break;
    case corvel::SCALING_MODE_CROP:
      m_resizer.squeezeCode = DesqueezeCode(framing.anamorphic);
      m_resizer.marker1Num = num, m_resizer.marker1Den = den;  // the crop aspect
      break;
    case corvel::SCALING_MODE_ENTIRE_WITH_MARKER:
      m_resizer.squeezeCode = DesqueezeCode(framing.anamorphic);
      m_resizer.marker2Num = num, m_resizer.marker2Den = den;
      break;
    default:
      break;
  }
  m_resizer.outputWidth = output.width;
  m_resizer.outputHeight = output.height;
}

// ---------------------------------------------------------------- device

RESULT CTolvane::InitDevice() {
  std::vector<DeviceSetting> devices;
  DeviceSetting entry;
  // Only the first device listed for the transcoder is used; without one, the default-constructed
  // entry applies.
  if (CRawDevelopment::GetInstance()->GetDeviceEx("transcoder", &devices, 1) && !devices.empty()) entry = devices[0];
  std::uint64_t previous = 0;
  // The calling thread is pinned for the initialisation only. Without an affinity, previous stays
  // 0 and the restore below is skipped.
  if (entry.affinity != 0) rawdev_cpu::PinThread(entry.affinity, &previous);
  CRV_LOG1(3, "<CTolvane::InitDevice> <node:%d threads:%d %08lx result:%08lx>", entry.node, entry.threads,
           static_cast<unsigned long>(entry.affinity), static_cast<unsigned long>(previous));
  SetDevice(static_cast<std::uint32_t>(entry.threads), static_cast<std::uint32_t>(entry.kind), entry.device);
  std::int32_t r = InitLibrary();
  if (r != 0) {
    CRV_LOG(1, "<CTolvane::InitDevice> <Initalize failed: %d %s>", r, LastError().c_str());
    // The second attempt keeps the thread count and changes only the device kind and handle, both
    // to 0.
    SetDevice(static_cast<std::uint32_t>(entry.threads), 0, 0);
    r = InitLibrary();
    if (r != 0) CRV_LOG(1, "<CTolvane::InitDevice> <Initalize failed again: %d %s>", r, LastError().c_str());
  }
  // The thread gets its mask back whatever the outcome.
  if (previous != 0) rawdev_cpu::PinThread(previous, nullptr);
  return r == 0 ? rc::OK : rc::FAIL;
}

// ---------------------------------------------------------------- RAW

CConvertRaw::CConvertRaw()
    : m_library(tolvane_dev::TolvaneInternal::create(), [](tolvane_dev::TolvaneInternal* p) {
        // A shared_ptr built with its own deleter calls it even for a null pointer, hence the
        // test.
        if (p != nullptr) tolvane_dev::TolvaneInternal::destroy(p);
      }) {
  m_control.sizeCode = 0x7200;
  m_control.debayerQuality = 1;
  m_control.clipKelvin = 5000;
  m_control.vpKelvin = 6500;
  m_control.vpBlend = 1.0f;
}

CConvertRaw::~CConvertRaw() {
  // Runs before the member's deleter, so the library is shut down before its object is destroyed.
  if (m_library) m_library->deinitialize();
}

void CConvertRaw::SetInputMode(std::uint32_t codec, const VideoFrameFormat& input, bool highFrameRate) {
  m_control.pictureFormat = static_cast<std::uint32_t>(RawInputMode(codec, highFrameRate, input.width, input.height));
}

// Only quality 1 is kept; other values become 0. SetOutputSize may lower it again, so calling this
// afterwards would undo that.
void CConvertRaw::SetDebayerQuality(const corvel::DebayerSetting& setting) {
  m_control.debayerQuality = setting.quality == 1 ? 1 : 0;
}

void CConvertRaw::SetWhiteBalanceMode(std::int32_t mode, std::uint32_t kelvin) {
  m_control.whiteBalanceMode = static_cast<std::uint32_t>(mode);
  m_control.clipKelvin = kelvin;
}

// Needs the mode stored by SetInputMode. Scaling modes 0 and 1 accept only the sizes
// RawOutputSizeCode knows for that mode, while higher ones always get a code.
void CConvertRaw::SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing) {
  const auto mode = static_cast<std::int32_t>(m_control.pictureFormat);
  std::int32_t code = framing.scaling > 1 ? ScaledSizeCode(output.width, output.height)
                                          : RawOutputSizeCode(mode, output.width, output.height);
  // Input mode 0 swaps the scaled codes for the ones RawOutputSizeCode gives it at 8192x4320 and
  // 7680x4320, and drops to debayer quality 0.
  if (code == 0xF100 && mode == 0) {
    code = 0x1100;
    m_control.debayerQuality = 0;
  } else if (code == 0xF200 && mode == 0) {
    code = 0x1200;
    m_control.debayerQuality = 0;
  }
  // Either dimension is enough: 3840x2160 is lowered because of its height, 2048x1080 keeps
  // quality 1.
  if (mode == 1 && m_control.debayerQuality == 1 && (output.width >= 4096 || output.height >= 2160))
    m_control.debayerQuality = 0;
  m_control.sizeCode = static_cast<std::uint32_t>(code);
  m_control.origin = static_cast<std::uint32_t>(FlipCode(framing.flip));
  m_control.pinned = 0;
}

std::int32_t CConvertRaw::SetWhiteBalance(const ColorParam& c, std::int32_t autoMode) {
  if (!m_library) return kNoLibrary;
  // As the stills and the players develop it (the colour set-up of
  // SetColorParam tells whether the colour matrix carries the gains).
  return ApplyDecoderWhiteBalance(*m_library, c, static_cast<tolvane_dev::WHITE_BALANCE_MODE>(autoMode),
                                  m_param != nullptr && m_param->whiteBalanceInMatrix);
}

std::int32_t CConvertRaw::SetSharpness(std::int32_t level) {
  return m_library ? m_library->setSharpness(level) : kNoLibrary;
}

// Called again for the retry, so every device field is rewritten and nothing of the first attempt
// remains.
void CConvertRaw::SetDevice(std::uint32_t threads, std::uint32_t kind, std::uint64_t device) {
  m_control.threadCount = threads;
  m_control.deviceKind = kind;
  m_control.device = device;
  m_control.context = 0;
}

std::int32_t CConvertRaw::InitLibrary() {
  return m_library ? m_library->initialize(&m_control, &m_resizer, &m_color) : kNoLibrary;
}

std::string CConvertRaw::LastError() const {
  // Zero-filled, so without a library object the result is an empty string.
  char text[256] = {};
  if (m_library) m_library->getLastError(text, sizeof text);
  return text;
}

std::int32_t CConvertRaw::Process(IBuf* in, IBuf* out) {
  if (!m_library) return kNoLibrary;
  // RAW input comes in a single plane; the developed picture may use up to three.
  const tolvane_dev::RawDevBuffer src = Planes(in, 1);
  const tolvane_dev::RawDevBuffer dst = Planes(out, 3);
  return m_library->process(&src, &dst);
}

// ---------------------------------------------------------------- decoded pictures

CConvertCodec::CConvertCodec()
    : m_library(tolvane_dev::ColorAdjustment::create(), [](tolvane_dev::ColorAdjustment* p) {
        if (p != nullptr) tolvane_dev::ColorAdjustment::destroy(p);
      }) {
  // Both defaults are non-negative. SetInputSize never stores a negative code, so IsReady turns
  // false only through an output size without a code.
  m_control.inputSizeCode = 0x7200;
  m_control.outputSizeCode = 0x7200;
}

CConvertCodec::~CConvertCodec() {
  if (m_library) m_library->deinitialize();
}

void CConvertCodec::SetOutputCode(std::int32_t code, const corvel::FramingSetting& framing) {
  m_control.outputSizeCode = static_cast<std::uint32_t>(code);
  m_control.origin = static_cast<std::uint32_t>(FlipCode(framing.flip));
  m_control.outputPinned = 0;
}

// With scaling every size gets a code; without it only the four sizes of FixedSizeCode do. For
// 1280x720 that means 0xF001 against -1, and the latter makes IsReady false.
void CConvertCodec::SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing) {
  SetOutputCode(framing.scaling != 0 ? ScaledSizeCode(output.width, output.height)
                                     : FixedSizeCode(output.width, output.height, false),
                framing);
}

// An unlisted size such as 1280x720 is stored as 0xF001, which names no size itself; the
// dimensions go into the resizer control in every case.
void CConvertCodec::SetInputSize(const VideoFrameFormat& input) {
  const std::int32_t code = FixedSizeCode(input.width, input.height, false);
  m_control.inputSizeCode = static_cast<std::uint32_t>(code < 0 ? 0xF001 : code);
  m_resizer.inputWidth = input.width;
  m_resizer.inputHeight = input.height;
}

// Unlike the base class, an unscaled output of unlisted size is accepted as 0xF001. 8192x4320
// gives 0x1100 unscaled but 0xF100 scaled.
void CConvertSeq::SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing) {
  std::int32_t code = 0;
  if (framing.scaling != 0) {
    code = ScaledSizeCode(output.width, output.height);
  } else {
    code = FixedSizeCode(output.width, output.height, true);
    if (code < 0) code = 0xF001;
  }
  SetOutputCode(code, framing);
}

// Differs from the base only in knowing the large sizes: 8192x4320 is 0x1100 here and 0xF001
// there.
void CConvertSeq::SetInputSize(const VideoFrameFormat& input) {
  const std::int32_t code = FixedSizeCode(input.width, input.height, true);
  m_control.inputSizeCode = static_cast<std::uint32_t>(code < 0 ? 0xF001 : code);
  m_resizer.inputWidth = input.width;
  m_resizer.inputHeight = input.height;
}

void CConvertCodec::SetDevice(std::uint32_t threads, std::uint32_t kind, std::uint64_t device) {
  m_control.threadCount = threads;
  m_control.deviceKind = kind;
  m_control.device = device;
  m_control.context = 0;
}

std::int32_t CConvertCodec::InitLibrary() {
  return m_library ? m_library->initialize(&m_control, &m_resizer, &m_color) : kNoLibrary;
}

std::string CConvertCodec::LastError() const {
  char text[256] = {};
  if (m_library) m_library->getLastError(text, sizeof text);
  return text;
}

// Offers the library up to three planes on both sides, as decoded pictures may be planar.
std::int32_t CConvertCodec::Process(IBuf* in, IBuf* out) {
  if (!m_library) return kNoLibrary;
  const tolvane_dev::RawDevBuffer src = Planes(in, 3);
  const tolvane_dev::RawDevBuffer dst = Planes(out, 3);
  return m_library->adjust(&src, &dst);
}
