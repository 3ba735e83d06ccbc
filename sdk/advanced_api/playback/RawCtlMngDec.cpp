/*
 * Develops raw frames into display pictures, SDI pictures or both, on the stage's worker thread.
 * Initialize stops the old worker, stores device and setting, picks a mode and starts a worker
 * whose first WorkUnit builds the decoder, the converters and the pools. Later passes take one
 * input with free output buffers, bring the decoder up to date through ChkSetting, develop, copy
 * the frame's numbers to the outputs and queue them. The parameter mutex guards setting, controls
 * and decoder against calls from other threads. The setting stored here mirrors what the decoder
 * was last given, so that changes are found by comparison.
 */
#include "playback/RawCtlMngDec.h"

#include "base/ConsoleLine.h"
#include "rawdev/LutManager.h"
#include "rawdev/ProcessorTopology.h"
#include "rawdev/RawFormatCode.h"
#include "rawdev/RawSdk.h"

#include <fendrel/Log.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

using namespace tolvane_dev;

namespace {

constexpr const char* kInit = "CRawCtlMngDec::Initialize";

// Uses the steady clock, so a change of the system time cannot distort a measured duration.
std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Values other than 2, 3 and 4, among them the container default 1, leave the picture as recorded.
std::uint32_t OriginOf(corvel::FLIP_TYPE flip) {
  switch (static_cast<std::int32_t>(flip)) {
    case 2: return ORIGIN_HORIZONTAL_FLIP;
    case 3: return ORIGIN_VERTICAL_FLIP;
    case 4: return ORIGIN_BOTH_FLIPS;
    default: return ORIGIN_AS_RECORDED;
  }
}


// The output part of an SDI conversion: format, output levels, output matrix.
void CopyOutputPart(RawDevControlColorConv* to, const RawDevControlColorConv& from) {
  to->outputFormat = from.outputFormat;
  to->outputBlack = from.outputBlack;
  to->outputWhite = from.outputWhite;
  std::memcpy(to->outputMatrix, from.outputMatrix, sizeof(to->outputMatrix));
}

}  // namespace

CRawCtlMngDec::CRawCtlMngDec(CRawCtlMng* owner, const COpenClLoader* openCl)
    : CRawCtlMngQue(owner, "CRawCtlMngDec::SetFre"), m_ownerStage(owner), m_openCl(openCl) {
  // Needs no parameter mutex here, since no worker has been started yet.
  Reset();
}

CRawCtlMngDec::~CRawCtlMngDec() {
  // Must come before the release below: the worker runs this class's WorkUnit and uses the
  // decoder, the intermediate picture and the pools.
  Shutdown();
  std::lock_guard lock(m_paramMutex);
  ReleaseAll();
}

// The caller holds the parameter mutex and has ended the worker, except in the constructor, where
// neither exists as a concern yet. Initialize uses it to start from an empty stage, the destructor
// to finish.
void CRawCtlMngDec::ReleaseAll() {
  // The queue set gives up its references first; buffers that containers still hold are retired
  // there and live on until their last container goes. Clearing the two vectors below then drops
  // this class's own references.
  SetPools({}, {});
  m_displayPool.clear();
  m_sdiPool.clear();
  m_sdi.Initialize(nullptr, nullptr, nullptr);
  m_display.Initialize(nullptr, nullptr, nullptr);
  m_decoder.Initialize(nullptr, nullptr, nullptr);
  m_intermediate.Clean();
}

void CRawCtlMngDec::Reset() {
  ReleaseAll();
  // Microseconds, so 100 ms stands as the development time until WorkUnit has measured a frame.
  m_lastDuration = 100000;
  m_decoding = false;
  m_device = RawCtlDecDevice{};
  // From here on the colour parameters exist, which PrepareColor relies on when it passes the bare
  // pointer to the LUT manager.
  m_devParam = std::make_unique<RawDevColorParam>();
  std::memset(m_effectiveArea, 0, sizeof(m_effectiveArea));
  InitColorConvControl(&m_colour, true);
  m_intermediate.Clean();
}

// Gives the stored item that ChkSetting may write to, or null when the list is empty or the index
// is outside it. Null means that the setting's own fields apply, by the same test as in SourceOf,
// so reading and writing hit the same place.
_SRawPlayItem* CRawCtlMngDec::ItemOf(_SRawPlaySetting& s) const {
  const std::int32_t i = m_itemIndex.load();
  if (s.items.empty() || i < 0 || static_cast<std::size_t>(i) >= s.items.size()) return nullptr;
  return &s.items[static_cast<std::size_t>(i)];
}

// Picks the item's colour, anamorphic, flip and sharpness values, or the setting's own when the
// index names no item. The result points into the setting passed in, so it must not outlive that
// setting or a replacement of its item list.
CRawCtlMngDec::Source CRawCtlMngDec::SourceOf(const _SRawPlaySetting& s, std::int32_t itemIndex) {
  if (!s.items.empty() && itemIndex >= 0 && static_cast<std::size_t>(itemIndex) < s.items.size()) {
    const _SRawPlayItem& item = s.items[static_cast<std::size_t>(itemIndex)];
    return {&item.color, item.anamorphic, item.flip, item.sharpness};
  }
  return {&s.color, s.anamorphic, s.flip, s.sharpness};
}

// Turns the wanted output size into a size code in three steps: an explicit override, then a named
// size, then a power-of-two reduction of the recorded size. The order matters, since 2048x1080
// from an 8192x4320 recording gives 0x7100 by name and never reaches the reduction loop.
std::uint32_t CRawCtlMngDec::DecodeSizeCode(std::int32_t w, std::int32_t h, std::uint32_t wr, std::uint32_t hr,
                                            std::int32_t overrideCode, std::uint32_t pictureFormat) {
  switch (overrideCode) {
    case 2: return SIZE_FULL;
    case 3: return SIZE_HALF;
    case 4: return SIZE_QUARTER;
    case 5: return SIZE_EIGHTH;
    default: break;
  }
  // The two largest named sizes have two codes each, so the picture format must be known before
  // this call; PrepareParam sets it first.
  if (w == 8192 && h == 4320) return pictureFormat == 0 ? 0x1100 : 0xF100;
  if (w == 7680 && h == 4320) return pictureFormat == 0 ? 0x1200 : 0xF200;
  if (w == 4096 && h == 2160) return 0x5100;
  if (w == 3840 && h == 2160) return 0x5200;
  if (w == 2048 && h == 1080) return 0x7100;
  if (w == 1920 && h == 1080) return 0x7200;
  const auto uw = static_cast<std::uint32_t>(w);
  const auto uh = static_cast<std::uint32_t>(h);
  // Each step halves the recorded size, from 1/1 (0x100) to 1/16 (0x500). For 1024x540 from
  // 8192x4320 the fourth step matches, 8192 >> 3 = 1024, and gives 0x400. A match of width or
  // height alone is enough.
  for (std::uint32_t code = 0x100, shift = 0; code <= 0x500; code += 0x100, ++shift) {
    if (uw == (wr >> shift) || uh == (hr >> shift)) return code;
  }
  // Reached when neither dimension matches a named size or one of the five reductions.
  return 0xF001;
}

// Fills the decoder control and the resizer from the setting, the chosen item and the device. It
// does not touch hostOutput and pinned, which the Init methods set beforehand, and it resets
// processMode to 0, so the mode found by PrepareColor has to be stored afterwards. Returns 0, or
// -1 on a null argument or an exception.
std::int32_t CRawCtlMngDec::PrepareParam(RawDevControlEx2* control, RawDevControlResizer* resizer,
                                         const _SRawPlaySetting* setting, const RawCtlDecDevice* device,
                                         std::int32_t itemIndex) {
  if (control == nullptr || resizer == nullptr || setting == nullptr || device == nullptr) {
    CRV_LOG1(3, "%s: Parameter error", "CRawCtlMngDec::PrepareParam");
    return -1;
  }
  try {
    const Source src = SourceOf(*setting, itemIndex);
    // An explicit decode size turns the anamorphic correction off: 100 matches no squeeze factor
    // in SetupMarkerSetting and ends as squeeze code 0.
    const std::int32_t d = setting->decodeSize != 0 ? 100 : src.anamorphic;
    control->processMode = 0;
    control->pictureFormat = static_cast<std::uint32_t>(GetRawFormatCode(
        device->codecType, device->recordedWidth, device->recordedHeight, device->highFrameRate));
    control->origin = OriginOf(src.flip);
    control->clipKelvin = setting->whiteBalance;
    std::uint32_t high = setting->debayerQuality == 1 ? 1 : 0;
    if (setting->color.ict_vp_enable) {
      control->vpKelvin = static_cast<std::uint32_t>(setting->color.ict_vp_kelvin);
      control->vpBlend = setting->color.ict_vp_blend;
    } else {
      control->vpKelvin = 6500;
      control->vpBlend = 1.0f;
    }
    const std::int32_t w = setting->outputWidth;
    const std::int32_t h = setting->outputHeight;
    control->sizeCode = DecodeSizeCode(w, h, device->recordedWidth, device->recordedHeight, setting->decodeSize,
                                       control->pictureFormat);
    SetupMarkerSetting(resizer, w, h, setting->markerTarget, setting->markerAspect, d, *src.color,
                       setting->markerLine);
    const std::uint32_t code = control->sizeCode;
    // High quality survives only at these sizes. A 1920x1080 output (0x7200) keeps it whatever the
    // picture format, 3840x2160 (0x5200) keeps it unless the picture format is 1, and 0x400 always
    // falls back to standard.
    const bool keepsHigh = code == 0x200 || code == 0x7100 || code == 0x7200 ||
                           ((code == 0x100 || code == 0x5100 || code == 0x5200 || code == 0xF100 || code == 0xF200) &&
                            control->pictureFormat != 1);
    if (!keepsHigh) high = 0;
    control->debayerQuality = high;
    const std::int32_t mode = setting->whiteBalanceMode;
    // Modes outside 0 to 3 are passed on as 255, the same mapping that ApplyWhiteBalance uses.
    control->whiteBalanceMode = mode >= 0 && mode <= 3 ? static_cast<std::uint32_t>(mode) : 255;
    CRV_LOG1(3, "(%d,%d) de-ana %d %s for %s original width %d white %x", w, h, d,
             high != 0 ? "HighQuality" : "StandardQuality", device->highFrameRate != 0 ? "HFR" : "Normal",
             static_cast<int>(device->recordedWidth), static_cast<unsigned>(control->whiteBalanceMode));
    // A negative thread count becomes 0 before the conversion to unsigned, which would otherwise
    // turn it into a huge number.
    control->threadCount = static_cast<std::uint32_t>(std::max(0, device->device.threads));
    control->deviceKind = static_cast<std::uint32_t>(device->device.kind);
    control->device = device->device.device;
    control->context = reinterpret_cast<std::uint64_t>(device->device.context);
    return 0;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s> <Exception>", "CRawCtlMngDec::PrepareParam");
    return -1;
  }
}

// Builds the colour control of an SDI picture: sdiMode 1 selects v210, any other value r210.
// InitSingleSDI and ChkSetting take only the output part of it for the decoder, while double mode
// hands the whole control to the SDI converter.
void CRawCtlMngDec::SetupColorConvControl(RawDevControlColorConv* colour, const ColorParam& param,
                                          std::int32_t sdiMode) {
  InitColorConvControl(colour, false);
  // Legal-range kinds: 5 for the v210 (Y'CbCr) output, 2 for the r210 (RGB)
  // output, so 10-bit SDI pictures keep their black at 64 and white at 940.
  std::int32_t kind;
  if (sdiMode == 1) {
    colour->outputFormat = PIXEL_FORMAT_V210;
    kind = 5;
  } else {
    colour->outputFormat = PIXEL_FORMAT_R210;
    kind = 2;
  }
  if (CLutManager* lut = CLutManager::GetInstance()) lut->getColorConvParam(colour, &param, 10, kind);
  // Set after the LUT manager's call, so that it holds whatever that call wrote.
  colour->inputFormat = 0;
}

// Sets up the two converters that turn the intermediate picture into a display and an SDI picture.
// Both share the size control and resizer and differ only in their colour control. For each one
// the attributes come first, since they give the plane sizes for its pool, and the converter is
// initialised last. The first non-zero result ends the set-up and is returned; pools filled by
// then stay with the caller.
std::int32_t CRawCtlMngDec::InitDoubleOutputs(const DoubleOutputs& outputs, const RawDevAttribute2& intermediate,
                                             bool pinned, const DeviceSetting& device, const COpenClLoader* openCl,
                                             const ColorParam& param, std::int32_t sdiMode, const char* className) {
  const std::string name = std::string(className) + "::InitDouble";
  const std::string allocName = std::string(className) + "::AllocOutBuf";
  const char* kName = name.c_str();
  // The adjuster control of the intermediate picture: its size in and out
  // (a named size, or the resizer's), on the stage's device.
  ColorAdjControl2 adj{};
  adj.processMode = 0;
  adj.inputSizeCode = GetResizeCode(intermediate.width, intermediate.height);
  adj.inputPinned = pinned ? 1 : 0;
  adj.outputSizeCode = adj.inputSizeCode;
  adj.origin = ORIGIN_AS_RECORDED;
  adj.threadCount = static_cast<std::uint32_t>(std::max(0, device.threads));
  adj.deviceKind = static_cast<std::uint32_t>(device.kind);
  adj.device = device.device;
  adj.context = reinterpret_cast<std::uint64_t>(device.context);
  // Input and output sizes are equal and the marker fractions stay zero, because the decoder has
  // already scaled the intermediate picture and received the marker settings.
  RawDevControlResizer plain{};
  plain.markerLine = 1;
  plain.inputWidth = plain.outputWidth = intermediate.width;
  plain.inputHeight = plain.outputHeight = intermediate.height;

  RawDevControlColorConv gui{};
  InitColorConvControl(&gui, false);
  gui.inputFormat = PIXEL_FORMAT_RGB_F32;
  gui.outputFormat = PIXEL_FORMAT_BGRX_U8;
  gui.inputBlack = gui.inputWhite = 0;  // float input has no code levels
  gui.outputBlack = 0;
  gui.outputWhite = 255;
  RawDevAttribute2 guiAttributes{};
  std::int32_t r = outputs.display->GetAttribute(&adj, &plain, &gui, &guiAttributes);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to getAttribute GUI %d>", kName, r);
    return r;
  }
  r = AllocPool(outputs.displayPool, guiAttributes, kDisplayBuffers, false, device, openCl, allocName.c_str());
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to gAllocate GUI buf %d>", kName, r);
    return r;
  }
  r = outputs.display->Initialize(&adj, &plain, &gui);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to initialize color adjuster GUI %d>", kName, r);
    return r;
  }

  RawDevControlColorConv sdi{};
  SetupColorConvControl(&sdi, param, sdiMode);
  RawDevAttribute2 sdiAttributes{};
  r = outputs.sdi->GetAttribute(&adj, &plain, &sdi, &sdiAttributes);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to getAttribute SDI %d>", kName, r);
    return r;
  }
  // The SDI buffers say which format they carry: unmarked, a card taking
  // 'v210' would show its white frame instead.
  r = AllocPool(outputs.sdiPool, sdiAttributes, kSdiBuffers, sdiMode == 1, device, openCl, allocName.c_str());
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to Allocate SDI buf %d>", kName, r);
    return r;
  }
  r = outputs.sdi->Initialize(&adj, &plain, &sdi);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to initialize color adjuster SDI %d>", kName, r);
    return r;
  }
  return 0;
}

// Fills the resizer's frame-marker ratio, marker levels and squeeze code. Both ratios are cleared
// first, so a target other than 3 or 4 leaves no marker ratio behind from an earlier use.
void CRawCtlMngDec::SetupMarkerSetting(RawDevControlResizer* resizer, std::int32_t w, std::int32_t h,
                                       std::int32_t target, std::int32_t aspectCode, std::int32_t d,
                                       const ColorParam& param, const std::uint32_t marker[3]) {
  resizer->marker1Num = resizer->marker1Den = resizer->marker2Num = resizer->marker2Den = 0;
  // These levels stand when there is no LUT manager to supply others.
  resizer->markerLevel1 = 0.8f;
  resizer->markerLevel2 = 0.5f;
  resizer->markerLine = marker[0];
  if (CLutManager* lut = CLutManager::GetInstance()) {
    const MarkerLevelSelect select{marker[0], marker[1], marker[2]};
    lut->getMarkerLevel(&param, &select, &resizer->markerLevel1, &resizer->markerLevel2);
  }
  std::int32_t code = aspectCode;
  // Aspect code 0 means: derive it from the output size. The limits fall from wide to narrow and
  // the first one reached wins, so 4096x2160 (1.896) gives 6, 1920x1080 (1.778) gives 5 and
  // 720x576 (1.25) gives 8. A zero height skips the division and leaves code 0.
  if (code == 0 && h != 0) {
    const double r = static_cast<double>(static_cast<float>(w) / static_cast<float>(h));
    code = r >= 2.38 ? 15 : r >= 2.35 ? 14 : r >= 2.2 ? 13 : r >= 2.0 ? 12 : r >= 1.89 ? 6 : r >= 1.85 ? 11
         : r >= 1.77 ? 5 : r >= 1.666 ? 4 : r >= 1.66 ? 10 : r >= 1.55 ? 3 : r >= 1.44 ? 2 : r >= 1.43 ? 9
         : r >= 1.33 ? 1 : r >= 1.0 ? 8 : 7;
  }
  // 16:9 is the start value; code 5, an unresolved 0 and unknown codes have no case below and keep
  // it.
  std::uint32_t num = 16, den = 9;
  switch (code) {
    case 1: num = 4; den = 3; break;
    case 2: num = 13; den = 9; break;
    case 3: num = 14; den = 9; break;
    case 4: num = 15; den = 9; break;
    case 6: num = 4096; den = 2160; break;
    case 7: num = 9; den = 16; break;
    case 8: num = 1; den = 1; break;
    case 9: num = 143; den = 100; break;
    case 10: num = 166; den = 100; break;
    case 11: num = 185; den = 100; break;
    case 12: num = 2; den = 1; break;
    case 13: num = 22; den = 10; break;
    case 14: num = 235; den = 100; break;
    case 15: num = 4096; den = 1716; break;
    default: break;
  }
  if (target == 3) {
    resizer->marker1Num = num;
    resizer->marker1Den = den;
  } else if (target == 4) {
    resizer->marker2Num = num;
    resizer->marker2Den = den;
  }
  // Only these exact percentages have a squeeze code. Any other value, 100 included, gives 0.
  switch (d) {
    case 125: resizer->squeezeCode = 1; break;
    case 130: resizer->squeezeCode = 2; break;
    case 150: resizer->squeezeCode = 3; break;
    case 165: resizer->squeezeCode = 4; break;
    case 180: resizer->squeezeCode = 5; break;
    case 200: resizer->squeezeCode = 6; break;
    default: resizer->squeezeCode = 0; break;
  }
}

// Has the LUT manager fill the colour control and m_devParam for the current item, and reports the
// process mode it returns. A negative result, or no LUT manager, yields mode 0. ChkSetting passes
// a copy of the control, so the live one changes only once the decoder has accepted it.
std::int32_t CRawCtlMngDec::PrepareColor(RawDevControlColorConv* colour, std::uint32_t* processMode) {
  const std::int32_t mode = m_setting.whiteBalanceMode;
  // Modes 0 and 255 develop at the setting's own temperature, all others at a fixed 5000. With
  // mode 2 and a setting of 3200 the LUT manager gets 5000, with mode 0 it gets 3200.
  const std::uint32_t kelvin = mode != 0 && mode != 255 ? 5000 : m_setting.whiteBalance;
  CRV_LOG2(3, "Kelvin %d for lut manager white 0x%x clip kelvin %d", static_cast<int>(kelvin),
           static_cast<unsigned>(mode), static_cast<int>(m_setting.whiteBalance));
  const Source src = SourceOf(m_setting, m_itemIndex.load());
  std::int32_t result = 0;
  if (CLutManager* lut = CLutManager::GetInstance()) {
    result = lut->getRawDevColorParam(colour, src.color, m_devParam.get(), kelvin,
                                      m_setting.outputDepth == 0 ? 8 : m_setting.outputDepth, 1);
  }
  if (processMode != nullptr) *processMode = static_cast<std::uint32_t>(result < 0 ? 0 : result);
  return 0;
}

// Fills the pool with count equal buffers or leaves it empty: a failure part way discards the
// buffers already made. Returns 0, or -1 when the allocation failed in host memory too.
std::int32_t CRawCtlMngDec::AllocPool(std::vector<BufPtr>* pool, const RawDevAttribute2& a, std::uint32_t count,
                                      bool sdiYCbCr, const DeviceSetting& device, const COpenClLoader* openCl,
                                      const char* name) {
  RawCtlBufLayout layout;
  for (int i = 0; i < 3; ++i) {
    RawCtlPlaneRecord& p = layout.planes[i];
    p.size = a.planeSize[i];
    p.width = a.planeWidth[i];
    p.height = a.planeHeight[i];
    // Average bits per pixel of the plane: 8294400 bytes at 1920x1080 give 32. The product is
    // taken in 64 bits because size * 8 passes the 32-bit range from 512 MiB on. An unused plane
    // with a zero dimension gets 0 instead of a division by zero.
    p.bits = p.width != 0 && p.height != 0
                 ? static_cast<std::uint32_t>(std::uint64_t{p.size} * 8 / p.width / p.height)
                 : 0;
  }
  // SDI buffers carry the card's format for the SDI stage: 1 'v210', 0 'r210'.
  layout.flag = sdiYCbCr ? 1 : 0;
  // Pinned memory is tried only for a GPU device. If one buffer fails, the whole pool is made
  // again unpinned, so a pool never mixes both kinds.
  bool pinned = device.kind == DEVICE_KIND_GPU;
  bool failed = false;
  for (;;) {
    failed = false;
    pool->clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      auto b = std::make_shared<CRawCtlBufDec>(openCl);
      if (!b->Allocate(&layout, true, pinned, device.device, device.context, device.queue)) {
        CRV_LOG1(2, "%s: Failed to allocate buffer[%d] pinned:%d", name, static_cast<int>(i), pinned ? 1 : 0);
        failed = true;
        break;
      }
      // Starts the buffer free and without a frame, as SetPools expects every buffer it receives
      // to be unused.
      b->m_useCount = 0;
      b->m_frameNumber = -1;
      b->m_clipIndex = -1;
      b->m_frameInClip = -1;
      pool->push_back(std::move(b));
    }
    if (!failed || !pinned) break;
    pinned = false;  // once more in plain host memory
  }
  if (failed) {
    pool->clear();
    CRV_LOG1(1, "%s: Failed to allocate buffer", name);
    return -1;
  }
  return 0;
}

// The address of the pool decides the format mark: only m_sdiPool with SDI mode 1 is marked v210.
// Passing a copy of that pool would lose the mark.
std::int32_t CRawCtlMngDec::AllocOutBuf(std::vector<BufPtr>* pool, const RawDevAttribute2& a, std::uint32_t count) {
  return AllocPool(pool, a, count, pool == &m_sdiPool && m_setting.sdiOutputMode == 1, m_device.device, m_openCl,
                   "CRawCtlMngDec::AllocOutBuf");
}

// Call it after PrepareColor, which refreshes m_devParam; otherwise the flag read here belongs to
// the previous colour set-up.
void CRawCtlMngDec::ApplyWhiteBalance(const ColorParam& c, std::int32_t mode) {
  // As the stills and the export develop it (the colour set-up of
  // PrepareColor tells whether the colour matrix carries the gains).
  m_decoder.applyWhiteBalance(c, static_cast<WHITE_BALANCE_MODE>(mode >= 0 && mode <= 3 ? mode : 255),
                              m_devParam != nullptr && m_devParam->whiteBalanceInMatrix);
}

// Set-up for display output alone: the decoder writes straight into 8-bit BGRX display buffers.
// Runs on the worker under the parameter mutex, called by InitWorker.
std::int32_t CRawCtlMngDec::InitSingle() {
  static const char* kName = "CRawCtlMngDec::InitSingle";
  ConsoleLine("RAW : InitSingle");
  CRV_LOG1(3, "<%s>", kName);
  // Must precede PrepareColor, which passes the depth to the LUT manager. ChkSetting also reads it
  // later: 8 skips its SDI part.
  m_setting.outputDepth = 8;
  m_control.hostOutput = 1;
  m_control.pinned = 0;
  RawDevControlResizer resizer{};
  std::int32_t r = PrepareParam(&m_control, &resizer, &m_setting, &m_device, m_itemIndex.load());
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed PrepareParam %d>", kName, r);
    return r;
  }
  m_colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
  std::uint32_t processMode = 0;
  PrepareColor(&m_colour, &processMode);
  // Only now, since PrepareParam has just reset the mode to 0, and before GetAttribute and
  // Initialize, which both receive this control.
  m_control.processMode = processMode;
  RawDevAttribute2 attributes{};
  r = m_decoder.GetAttribute(&m_control, &resizer, &m_colour, &attributes);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to get attribute %d>", kName, r);
    return r;
  }
  r = AllocOutBuf(&m_displayPool, attributes, kDisplayBuffers);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to Allocate GUI buf %d>", kName, r);
    return r;
  }
  SetPools(m_displayPool, {});
  // The result is only logged here; Initialize finds a failure by asking the decoder whether it is
  // initialised.
  r = m_decoder.Initialize(&m_control, &resizer, &m_colour);
  CRV_LOG1(3, "<%s><Initialize RAW Dec %d>", kName, r);
  const Source src = SourceOf(m_setting, m_itemIndex.load());
  ApplyWhiteBalance(*src.color, m_setting.whiteBalanceMode);
  m_decoder.setSharpness(src.sharpness);
  return 0;
}

// Set-up for SDI output alone: the decoder writes the 10-bit SDI format directly, without
// intermediate picture or converter.
std::int32_t CRawCtlMngDec::InitSingleSDI() {
  static const char* kName = "CRawCtlMngDec::InitSingleSDI";
  ConsoleLine("RAW : InitSingleSDI");
  CRV_LOG1(3, "<%s>", kName);
  m_setting.outputDepth = 10;
  m_control.hostOutput = 1;
  m_control.pinned = 0;
  RawDevControlResizer resizer{};
  std::int32_t r = PrepareParam(&m_control, &resizer, &m_setting, &m_device, m_itemIndex.load());
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed PrepareParam %d>", kName, r);
    return r;
  }
  std::uint32_t processMode = 0;
  PrepareColor(&m_colour, &processMode);
  m_control.processMode = processMode;
  RawDevControlColorConv sdi{};
  SetupColorConvControl(&sdi, *SourceOf(m_setting, m_itemIndex.load()).color, m_setting.sdiOutputMode);
  // Combines two set-ups: the input side from PrepareColor for the raw picture, and format, levels
  // and matrix from the SDI control.
  CopyOutputPart(&m_colour, sdi);
  RawDevAttribute2 attributes{};
  r = m_decoder.GetAttribute(&m_control, &resizer, &m_colour, &attributes);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to get attribute %d>", kName, r);
    return r;
  }
  r = AllocOutBuf(&m_sdiPool, attributes, kSdiBuffers);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to Allocate GUI buf %d>", kName, r);
    return r;
  }
  // This mode needs display buffers as well, because WorkUnit takes its work through
  // GetWorkDouble, which takes nothing unless both pools have a free buffer.
  r = AllocOutBuf(&m_displayPool, attributes, kDisplayBuffers);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to gAllocate GUI buf %d>", kName, r);
    return r;
  }
  SetPools(m_displayPool, m_sdiPool);
  r = m_decoder.Initialize(&m_control, &resizer, &m_colour);
  CRV_LOG1(3, "<%s><Initialize RAW Dec %d>", kName, r);
  const Source src = SourceOf(m_setting, m_itemIndex.load());
  ApplyWhiteBalance(*src.color, m_setting.whiteBalanceMode);
  m_decoder.setSharpness(src.sharpness);
  return 0;
}

// Set-up for both outputs: the decoder develops once into a float RGB intermediate picture, and
// two converters make the display and the SDI picture from it. That way each frame is developed
// only once.
std::int32_t CRawCtlMngDec::InitDouble() {
  static const char* kName = "CRawCtlMngDec::InitDouble";
  ConsoleLine("RAW : InitDBL");
  CRV_LOG1(3, "<%s><depth %d>", kName, m_setting.outputDepth);
  m_setting.outputDepth = 10;
  m_control.hostOutput = 0;
  m_control.pinned = m_device.device.kind == DEVICE_KIND_GPU ? 1 : 0;
  RawDevControlResizer resizer{};
  std::int32_t r = PrepareParam(&m_control, &resizer, &m_setting, &m_device, m_itemIndex.load());
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed PrepareParam %d>", kName, r);
    return r;
  }
  m_colour.outputFormat = PIXEL_FORMAT_RGB_F32;  // the intermediate picture
  std::uint32_t processMode = 0;
  PrepareColor(&m_colour, &processMode);
  m_control.processMode = processMode;
  // Float samples have no code levels. This follows PrepareColor so that levels the LUT manager
  // may have written do not remain; ChkSetting repeats it for the same reason.
  m_colour.outputBlack = 0;
  m_colour.outputWhite = 0;
  RawDevAttribute2 attributes{};
  r = m_decoder.GetAttribute(&m_control, &resizer, &m_colour, &attributes);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed get attribute %d>", kName, r);
    return r;
  }
  std::memcpy(m_effectiveArea, attributes.effectiveArea, sizeof(m_effectiveArea));
  CRV_LOG1(3, "<%s> <Effective area %d,%d,%d,%d>", kName, static_cast<int>(m_effectiveArea[0]),
           static_cast<int>(m_effectiveArea[1]), static_cast<int>(m_effectiveArea[2]),
           static_cast<int>(m_effectiveArea[3]));
  RawCtlBufLayout layout;
  for (int i = 0; i < 3; ++i) {
    layout.planes[i].size = attributes.planeSize[i];
    layout.planes[i].width = attributes.planeWidth[i];
    layout.planes[i].height = attributes.planeHeight[i];
    // One 32-bit float per sample in each plane.
    layout.planes[i].bits = 32;
  }
  // Our development layer writes host memory: the intermediate is pinned
  // host memory on a GPU device and plain host memory otherwise; a pinned
  // buffer that cannot be made is made once more in host memory.
  bool pinned = m_device.device.kind == DEVICE_KIND_GPU;
  bool ok = m_intermediate.Allocate(&layout, true, pinned, m_device.device.device, m_device.device.context,
                                    m_device.device.queue);
  if (!ok && pinned) {
    // Has to change along with the memory, since the decoder's Initialize and InitDoubleOutputs
    // below both learn from this flag what kind of buffer they get.
    m_control.pinned = 0;
    ok = m_intermediate.Allocate(&layout, true, false, 0, nullptr, nullptr);
  }
  if (!ok) {
    m_intermediate.Clean();
    CRV_LOG1(1, "<%s><Failed to allocate buffer>", kName);
    return -1;
  }
  r = m_decoder.Initialize(&m_control, &resizer, &m_colour);
  if (r != 0) {
    CRV_LOG1(1, "<%s><Failed to initialize decoder %d>", kName, r);
    return r;
  }
  const Source src = SourceOf(m_setting, m_itemIndex.load());
  ApplyWhiteBalance(*src.color, m_setting.whiteBalanceMode);
  m_decoder.setSharpness(src.sharpness);

  r = InitDoubleOutputs({&m_display, &m_sdi, &m_displayPool, &m_sdiPool}, attributes, m_control.pinned != 0,
                        m_device.device, m_openCl, *src.color, m_setting.sdiOutputMode, "CRawCtlMngDec");
  if (r != 0) return r;
  // The pools reach the queue set only when every part is ready. After an earlier failure it still
  // has the empty pools from ReleaseAll.
  SetPools(m_displayPool, m_sdiPool);
  return 0;
}

// Runs the mode's set-up on the worker itself, so the affinity is set from the thread that later
// develops. The parameter mutex is held throughout; Initialize, waiting on the condition with that
// mutex, can therefore read the outcome only after the set-up has finished.
void CRawCtlMngDec::InitWorker() {
  std::lock_guard lock(m_paramMutex);
  try {
    std::uint64_t previous = 0;
    std::uint64_t mask = m_device.device.affinity;
    // When pinning fails, the log shows the previous mask on both sides.
    if (!rawdev_cpu::PinThread(mask, &previous)) mask = previous;
    CRV_LOG1(3, "<%s> <threads:%d %08lx <- %08lx>", "CRawCtlMngDec::InitWorker", m_device.device.threads,
             static_cast<unsigned long>(mask), static_cast<unsigned long>(previous));
    std::int32_t r = 0;
    if (m_mode == MODE_SINGLE) {
      r = InitSingle();
    } else if (m_mode == MODE_DOUBLE) {
      r = InitDouble();
    } else {
      r = InitSingleSDI();
    }
    if (r < 0) m_setupFailed = true;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", "CRawCtlMngDec::InitWorker");
    m_setupFailed = true;
  }
  // Cleared on every path, exceptions included, because this flag is what Initialize waits for.
  m_settingUp = false;
  m_initCond.notify_all();
}

// Rebuilds the stage for a command and device. Returns 0, -3 when a worker still runs or none
// could be started, -4 when the set-up failed, and -101 on an exception. A null command or device
// just empties the stage and returns 0 with no worker running.
std::int32_t CRawCtlMngDec::Initialize(const std::shared_ptr<_SRawPlayCmd>& command, const RawCtlDecDevice* device,
                                       bool sdiActive) {
  std::int32_t result = 0;
  try {
    if (m_ownerStage != nullptr) SetLink(m_ownerStage->GetLink());
    // Sync lets the old worker drain its queues and Terminate then ends it. Both come before the
    // parameter mutex is taken, which the worker needs to finish a frame.
    Sync();
    Terminate();
    m_lastDuration = 100000;
    m_decoding = false;
    std::unique_lock lock(m_paramMutex);
    std::memset(m_effectiveArea, 0, sizeof(m_effectiveArea));
    ReleaseAll();
    if (!command || device == nullptr) return 0;
    // Terminate can give up on a worker that does not end in time; a second one must not start
    // beside it.
    if (HasRunningWorker()) {
      CRV_LOG1(1, "%s: already thread running", kInit);
      return -3;
    }
    m_device = *device;
    m_setting = command->setting;
    // The flags are set before the worker starts, so its first WorkUnit finds m_needInit and goes
    // to InitWorker instead of taking a frame.
    m_settingUp = true;
    m_setupFailed = false;
    m_needInit = true;
    const char* name;
    if (sdiActive) {
      // SDI output with display output needs the intermediate picture; without it the decoder can
      // write the SDI format directly.
      m_mode = m_setting.displayOutput ? MODE_DOUBLE : MODE_SINGLE_SDI;
      name = m_mode == MODE_DOUBLE ? "CRawCtlMngDec::WorkerDouble" : "CRawCtlMngDec::WorkerSingleSDI";
    } else {
      m_mode = MODE_SINGLE;
      name = "CRawCtlMngDec::WorkerSingle";
    }
    if (!StartAndAwaitSetup(lock, m_initCond, m_settingUp, name, m_ownerStage, kInit)) return -3;
    if (!m_decoder.HasObject() || !m_decoder.IsInitialized() || m_setupFailed) {
      CRV_LOG1(1, "%s: Failed to initialize RAW dev", kInit);
      result = -4;
    }
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", kInit);
    result = -101;
  }
  if (result < 0) {
    CRV_LOG1(3, "%s: Clean thread %d", kInit, result);
    // The lock was local to the try block and is released by now, so the worker can get the
    // parameter mutex and end.
    Terminate();
  }
  return result;
}

std::int32_t CRawCtlMngDec::ChangeQuality(std::int32_t quality, bool extraParam) {
  try {
    // WorkUnit holds the same mutex while it develops, so a change from another thread falls
    // between two frames.
    std::lock_guard lock(m_paramMutex);
    m_setting.debayerQuality = quality;
    m_setting.extraParam = extraParam;
    RawDevControlResizer resizer{};
    if (PrepareParam(&m_control, &resizer, &m_setting, &m_device, m_itemIndex.load()) == 0 &&
        m_decoder.IsInitialized()) {
      m_decoder.Initialize(&m_control, &resizer, &m_colour);
    }
    return 0;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", "CRawCtlMngDec::ChangeQuality");
    return -101;
  }
}

// Compares the frame's setting with the stored one and passes only the differences to the decoder:
// first flip and sharpness, each on its own, then the whole colour set-up. Called by WorkUnit
// under the parameter mutex before each good frame that has a source command.
void CRawCtlMngDec::ChkSetting(const _SRawPlaySetting& s) {
  static const char* kName = "CRawCtlMngDec::ChkSetting";
  const Source now = SourceOf(s, m_itemIndex.load());
  const Source was = SourceOf(m_setting, m_itemIndex.load());
  if (now.flip != was.flip) {
    // The stored flip is written here only on success. WorkUnit labels its outputs from the stored
    // setting, so the label follows the decoder.
    if (m_decoder.SetOutputOrigin(static_cast<ORIGIN>(OriginOf(now.flip))) == 0) {
      if (_SRawPlayItem* item = ItemOf(m_setting)) {
        item->flip = now.flip;
      } else {
        m_setting.flip = now.flip;
      }
    } else {
      CRV_LOG1(2, "%s: Failed to change flip type %d -> %d", kName, static_cast<int>(was.flip),
               static_cast<int>(now.flip));
    }
  }
  if (now.sharpness != was.sharpness) {
    if (m_decoder.setSharpness(now.sharpness) == 0) {
      if (_SRawPlayItem* item = ItemOf(m_setting)) {
        item->sharpness = now.sharpness;
      } else {
        m_setting.sharpness = now.sharpness;
      }
    } else {
      CRV_LOG1(2, "%s: Failed to change sharpness %d -> %d", kName, was.sharpness, now.sharpness);
    }
  }
  bool itemChange = false;
  // In single mode WorkUnit puts the frame's clip index into currentItem, so a frame from another
  // clip renews the colour set-up even when the colours compare equal.
  if (!s.items.empty() && s.currentItem != m_setting.currentItem) {
    m_setting.currentItem = s.currentItem;
    itemChange = true;
  }
  const bool same = s.whiteBalanceMode == m_setting.whiteBalanceMode && s.whiteBalance == m_setting.whiteBalance &&
                    now.color->IsEqual(*SourceOf(m_setting, m_itemIndex.load()).color);
  // The usual way out for a running clip: nothing changed, so the decoder keeps its parameters.
  // force_apply renews them in spite of equal values.
  if (same && !now.color->force_apply && !itemChange) return;
  // The new colour set-up on a copy, taken over when the decoder accepts it.
  _SRawPlaySetting keep = m_setting;
  // The stored setting must hold the new values before PrepareColor, which reads temperature, mode
  // and colour from it. The variable now points into s and so stays valid when the stored items
  // are replaced.
  m_setting.whiteBalanceMode = s.whiteBalanceMode;
  m_setting.whiteBalance = s.whiteBalance;
  m_setting.color = s.color;
  m_setting.items = s.items;
  RawDevControlColorConv copy = m_colour;
  std::uint32_t processMode = 0;
  PrepareColor(&copy, &processMode);
  // Depth 10 marks the two modes with SDI output. In double mode the SDI converter gets the new
  // colours; in single SDI mode they go into the decoder's own output part.
  if (m_setting.outputDepth == 10) {
    RawDevControlColorConv sdi{};
    SetupColorConvControl(&sdi, *now.color, s.sdiOutputMode);
    if (m_mode == MODE_DOUBLE) {
      m_sdi.SetParameter(&sdi);
    } else if (m_mode == MODE_SINGLE_SDI) {
      CopyOutputPart(&copy, sdi);
    }
  }
  if (m_mode == MODE_DOUBLE) {
    copy.outputBlack = 0;
    copy.outputWhite = 0;
  }
  m_decoder.SetProcessMode(processMode);
  if (m_decoder.SetParameter(&copy) == 0) {
    m_colour = copy;
  } else {
    const std::int32_t depth = m_setting.outputDepth;
    m_setting = keep;
    m_setting.outputDepth = depth;
  }
  ApplyWhiteBalance(*SourceOf(m_setting, m_itemIndex.load()).color, s.whiteBalanceMode);
  float level1 = 0.5f;
  float level2 = 0.5f;
  if (CLutManager* lut = CLutManager::GetInstance()) {
    const MarkerLevelSelect select{s.markerLine[0], s.markerLine[1], s.markerLine[2]};
    lut->getMarkerLevel(now.color, &select, &level1, &level2);
  }
  m_decoder.setMarkerSetting(level1, level2);
}

// One pass of the worker: the set-up on the first call, afterwards at most one frame. False makes
// the worker loop wait before the next pass, true makes it come back at once. A frame that fails
// is still delivered, with its status, so that the stages after this one get an answer for it.
bool CRawCtlMngDec::WorkUnit() {
  if (m_needInit) {
    m_needInit = false;
    ConsoleLine("%s", m_mode == MODE_SINGLE ? "RAW : WorkerSingle"
                      : m_mode == MODE_DOUBLE ? "RAW : WorkerDBL" : "RAW : WorkerSingleSDI");
    InitWorker();
    return true;
  }
  if (m_setupFailed) return false;
  const std::int32_t ownerState = m_ownerStage != nullptr ? m_ownerStage->GetState() : 0;
  // Below owner state 2 the inputs stay queued and untouched.
  if (ownerState < 2) return false;
  RawCtlContPtr input, display, sdi;
  // The qualified name means the queue set's flag, which covers the frame from the queue to its
  // output. The m_decoding set further down covers only the development itself.
  CRawCtlMngQue::SetDecoding(true);
  const bool took = m_mode == MODE_SINGLE ? GetWorkSingle(input, display) : GetWorkDouble(input, display, sdi);
  if (!took) {
    CRawCtlMngQue::SetDecoding(false);
    return false;
  }
  // Outside owner state 4 a frame is skipped when newer ones wait. With three inputs queued the
  // first two passes drop theirs and the third develops the last. The sequence number is handed to
  // the frame-order queue's Remove, as no output will come for it.
  if (ownerState != 4 && InputLength() > 0) {
    if (auto link = GetLink()) link->Remove(input->m_sequence);
    CRawCtlMngQue::SetDecoding(false);
    return true;  // the taken containers go back to their pools
  }
  std::int32_t status = 0;
  // A frame that arrived with an error is not developed; its status goes straight to the outputs.
  if (input->m_status != 0) {
    if (input->m_src) m_colorStamp = input->m_src->setting.colorStamp;
    status = input->m_status;
  } else {
    std::lock_guard lock(m_paramMutex);
    // Asked again under the mutex, since the stop may have come while waiting for it; the frame
    // then goes out with -100.
    if (IsStopping()) {
      status = -100;
    } else {
      try {
        if (input->m_src) {
          // The command is shared by every stage: its setting is read, and
          // the item of the frame set on a copy.
          _SRawPlaySetting setting = input->m_src->setting;
          m_colorStamp = setting.colorStamp;
          if (m_mode == MODE_SINGLE && !setting.items.empty()) setting.currentItem = input->m_clipIndex;
          ChkSetting(setting);
        }
        m_decoding = true;
        const std::int64_t start = NowMicros();
        m_startMicros = start;
        CRawCtlBuf* raw = input->GetBuf();
        if (raw == nullptr) {
          status = -10;
        } else if (m_mode == MODE_SINGLE) {
          status = m_decoder.Process(raw, static_cast<CRawCtlBufDec*>(display->GetBuf()));
        } else if (m_mode == MODE_SINGLE_SDI) {
          status = m_decoder.Process(raw, static_cast<CRawCtlBufDec*>(sdi->GetBuf()));
        } else {
          // The single intermediate picture is overwritten by each frame, so both conversions
          // finish before the next one starts. The first non-zero status skips the remaining steps
          // and becomes the status of both outputs.
          status = m_decoder.Process(raw, &m_intermediate);
          if (status == 0) status = m_display.Process(&m_intermediate, static_cast<CRawCtlBufDec*>(display->GetBuf()));
          if (status == 0) status = m_sdi.Process(&m_intermediate, static_cast<CRawCtlBufDec*>(sdi->GetBuf()));
        }
        // In double mode this covers the development and both conversions.
        m_lastDuration = NowMicros() - start;
        m_decoding = false;
      } catch (const std::exception&) {
        CRV_LOG1(1, "<%s><Exception>", "CRawCtlMngDec::Worker");
        m_decoding = false;
        status = -101;
      }
    }
  }
  if (m_mode == MODE_SINGLE) {
    std::lock_guard lock(m_paramMutex);
    bool supported = false;
    // Added after the setting's stamp was taken over, so the outputs also tell whether the decoder
    // supports sharpness and, with the second bit, the VP mode.
    if (m_decoder.isSharpnessSupported(&supported) == 0 && supported) m_colorStamp |= 0x08000000;
    supported = false;
    if (m_decoder.isVPModeSupported(&supported) == 0 && supported) m_colorStamp |= 0x04000000;
  }
  corvel::FLIP_TYPE flip;
  std::int32_t anamorphic;
  std::int32_t sharpness;
  {
    // Taken as one copy under the mutex, so that flip, anamorphic value and sharpness belong to
    // the same setting.
    std::lock_guard lock(m_paramMutex);  // the setting changes under it
    const Source src = SourceOf(m_setting, m_itemIndex.load());
    flip = src.flip;
    anamorphic = src.anamorphic;
    sharpness = src.sharpness;
  }
  // In single mode the SDI container is null and is passed over.
  for (const RawCtlContPtr& out : {display, sdi}) {
    if (!out) continue;
    out->m_frameNumber = input->m_frameNumber;
    out->m_clipIndex = input->m_clipIndex;
    out->m_frameInClip = input->m_frameInClip;
    out->m_status = status;
    out->m_request = input->m_request;
    out->m_sequence = input->m_sequence;
    out->m_colorStamp = m_colorStamp;
    out->m_flip = static_cast<std::int32_t>(flip);
    out->m_anamorphic = anamorphic;
    out->m_sharpness = sharpness;
    out->m_src = input->m_src;
    if (CRawCtlBuf* b = out->GetBuf()) {
      // The buffer is shared with the pool, so its own copy of the numbers is written under the
      // queue mutex, unlike those of the container, which has not been handed out yet.
      std::lock_guard lock(m_queueMutex);
      b->m_frameNumber = input->m_frameNumber;
      b->m_clipIndex = input->m_clipIndex;
      b->m_frameInClip = input->m_frameInClip;
      b->m_status = status;
    }
  }
  // Dropped before the outputs are announced and with no mutex held: if this was the last
  // reference, the release takes the link and queue mutexes of the stage that owns the raw buffer,
  // which can then reuse it early.
  input.reset();
  if (m_mode == MODE_SINGLE) {
    PutOutBuf(std::move(display));
  } else {
    // Both outputs are queued before the owner is notified, so it finds the pair complete. The
    // call also clears the in-work flag.
    PutOutBufDouble(std::move(display), std::move(sdi));
  }
  return true;
}
