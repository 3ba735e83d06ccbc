/*
 * Runs a worker that turns decoded frames into display pictures and, in double mode, SDI pictures
 * too. Initialize stores the setting, starts the worker and waits; the worker's first unit of work
 * sets up the adjusters and buffers, and later units each take an input with its output
 * containers, apply changed settings, convert, stamp the results and queue them. The setting, the
 * colour block, the adjusters and the pools are shared under m_paramMutex, which the worker holds
 * during a conversion. A frame that fails is still passed on, carrying its status.
 */
#include "playback/QuarroCtlMngColor.h"

#include "playback/RawCtlMngDec.h"
#include "rawdev/LutManager.h"
#include "rawdev/ProcessorTopology.h"
#include "rawdev/RawSdk.h"
#include "sequence/SeqReaderBuf.h"

#include <fendrel/Log.h>

#include <cstring>
#include <exception>

using namespace tolvane_dev;

namespace {

// In field order: colour comes from the playlist item, input is never float, marker levels follow
// colour changes, the clip position is copied, and no input arrives packed.
const QuarroColorRules kQuarroRules{"CQuarroColorConvMng", true, false, true, true, false};

ORIGIN OriginOf(corvel::FLIP_TYPE flip) {
  switch (static_cast<std::int32_t>(flip)) {
    case 2: return ORIGIN_HORIZONTAL_FLIP;
    case 3: return ORIGIN_VERTICAL_FLIP;
    case 4: return ORIGIN_BOTH_FLIPS;
    default: return ORIGIN_AS_RECORDED;
  }
}

}  // namespace

CQuarroColorConvMng::CQuarroColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl)
    : CQuarroColorConvMng(owner, openCl, kQuarroRules) {}

// The base is built before m_rules, so the trace name is picked from the rules parameter. Both
// names are literals and need no storage of their own.
CQuarroColorConvMng::CQuarroColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl, const QuarroColorRules& rules)
    : CRawCtlMngQue(owner, rules.unpackInput ? "CSeqColorConvMng::SetFre" : "CQuarroColorConvMng::SetFre"),
      m_rules(rules),
      m_ownerStage(owner),
      m_openCl(openCl) {
  Reset();
}

// Shutdown comes before the lock because a unit of work takes the same mutex: waiting for the
// worker while holding it could never end.
CQuarroColorConvMng::~CQuarroColorConvMng() {
  Shutdown();
  std::lock_guard lock(m_paramMutex);
  ReleaseLocked();
}

std::string CQuarroColorConvMng::Name(const char* method) const {
  return std::string(m_rules.className) + "::" + method;
}

// The caller holds m_paramMutex, except in the constructor, where no other thread knows the object
// yet. The queue's pools are emptied first, so that it hands out no buffer of a set-up being taken
// down. Buffers are shared pointers, so one still held by a container outlives the clearing of the
// pools.
void CQuarroColorConvMng::ReleaseLocked() {
  SetPools({}, {});
  m_displayPool.clear();
  m_sdiPool.clear();
  m_sdi.Initialize(nullptr, nullptr, nullptr);
  m_display.Initialize(nullptr, nullptr, nullptr);
  m_main.Initialize(nullptr, nullptr, nullptr);
  m_intermediate.Clean();
}

void CQuarroColorConvMng::ReleaseColorConvMng() {
  std::lock_guard lock(m_paramMutex);
  ReleaseLocked();
}

// Puts the stage into its idle state. The format and the levels set here are starting values:
// InitWorker takes the real input levels from the clip's format before a frame is converted.
void CQuarroColorConvMng::Reset() {
  ReleaseLocked();
  Decoding(false);
  m_device = QuarroColorDevice{};
  m_devParam = std::make_unique<RawDevColorParam>();
  std::memset(m_effectiveArea, 0, sizeof(m_effectiveArea));
  InitColorConvControl(&m_colour, true);
  m_colour.inputFormat = PIXEL_FORMAT_YCC422_U16;
  m_colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  m_colour.inputBlack = m_recordedBlack = 4096;
  m_colour.inputWhite = m_recordedWhite = 60160;
}

// Picks where colour, anamorphic, flip and sharpness come from. With three items, index 2 gives
// the third item, while 3 or -1 falls back to the setting's own values. The index is read once, as
// the player may change it between the range check and the access. The colour pointer refers into
// s and is valid no longer than s and its items stay unchanged.
CQuarroColorConvMng::Source CQuarroColorConvMng::SourceOf(const _SRawPlaySetting& s) const {
  const std::int32_t i = m_rules.useItems ? m_itemIndex.load() : -1;
  if (!s.items.empty() && i >= 0 && static_cast<std::size_t>(i) < s.items.size()) {
    const _SRawPlayItem& item = s.items[static_cast<std::size_t>(i)];
    return {&item.color, item.anamorphic, item.flip, item.sharpness};
  }
  return {&s.color, s.anamorphic, s.flip, s.sharpness};
}

// Must choose its target by the same rule as SourceOf, or a flip stored here would not be the one
// read back for the next comparison.
void CQuarroColorConvMng::SetSourceFlip(corvel::FLIP_TYPE flip) {
  const std::int32_t i = m_rules.useItems ? m_itemIndex.load() : -1;
  if (!m_setting.items.empty() && i >= 0 && static_cast<std::size_t>(i) < m_setting.items.size()) {
    m_setting.items[static_cast<std::size_t>(i)].flip = flip;
  } else {
    m_setting.flip = flip;
  }
}

// With the cut at 0x500, a code of 0x500 becomes 0xF001, while 0x501 is passed on as it is.
std::uint32_t CQuarroColorConvMng::OutputSizeCode(const _SRawPlaySetting& s, const QuarroColorDevice& d) {
  // A non-zero picture format: the named 8K sizes keep their own codes.
  const std::uint32_t code =
      CRawCtlMngDec::DecodeSizeCode(s.outputWidth, s.outputHeight, d.recordedWidth, d.recordedHeight, s.decodeSize, 1);
  // The adjuster is told only the named sizes, or 0xF001 for any other.
  return code <= 0x500 ? 0xF001u : code;
}

// Leaves outputPinned alone: InitDouble and InitSingle set it afterwards, since it depends on the
// mode and on which memory could be had. A negative thread count is passed as 0.
std::int32_t CQuarroColorConvMng::PrepareParam(ColorAdjControl2* control, const _SRawPlaySetting* setting,
                                               const QuarroColorDevice* device, const char* className) {
  if (control == nullptr || setting == nullptr || device == nullptr) {
    CRV_LOG1(3, "%s: Parameter error", (std::string(className) + "::PrepareParam").c_str());
    return -1;
  }
  control->processMode = 0;
  control->inputPinned = 0;
  control->inputSizeCode = GetResizeCode(device->recordedWidth, device->recordedHeight);
  control->outputSizeCode = OutputSizeCode(*setting, *device);
  control->origin = static_cast<std::uint32_t>(OriginOf(setting->flip));
  CRV_LOG1(3, "input(%d,%d) output(%d,%d) de-ana %d", static_cast<int>(device->recordedWidth),
           static_cast<int>(device->recordedHeight), setting->outputWidth, setting->outputHeight, setting->anamorphic);
  control->threadCount = static_cast<std::uint32_t>(std::max(0, device->device.threads));
  control->deviceKind = static_cast<std::uint32_t>(device->device.kind);
  control->device = device->device.device;
  control->context = reinterpret_cast<std::uint64_t>(device->device.context);
  return 0;
}

// The stored white balance counts for modes 0 and 255; other modes use a fixed 5000. So mode 3
// with a stored 6500 gives 5000, and mode 255 gives 6500. The method reads m_setting, so callers
// must update that first, including its output depth.
std::int32_t CQuarroColorConvMng::PrepareColor(RawDevControlColorConv* colour) {
  const std::int32_t mode = m_setting.whiteBalanceMode;
  const std::uint32_t kelvin = mode != 0 && mode != 255 ? 5000 : m_setting.whiteBalance;
  CRV_LOG2(3, "Kelvin %d for lut manager white 0x%x clip kelvin %d", static_cast<int>(kelvin),
           static_cast<unsigned>(mode), static_cast<int>(m_setting.whiteBalance));
  const Source src = SourceOf(m_setting);
  colour->inputBlack = m_recordedBlack;
  colour->inputWhite = m_recordedWhite;
  // Without a manager the block keeps what it held, apart from the two levels just restored. An
  // output depth of 0 is passed as 8.
  if (CLutManager* lut = CLutManager::GetInstance()) {
    // The manager's process mode has no use here: nothing is developed.
    // The decoded picture's input levels, set by InitWorker, stay unless a
    // range is chosen.
    (void)lut->getPictureColorParam(colour, src.color, m_devParam.get(), kelvin,
                                    m_setting.outputDepth == 0 ? 8 : m_setting.outputDepth, 1, m_device.codeBits);
  }
  return 0;
}

// Starts from a cleared block, so nothing of an earlier set-up remains. The sizes are written
// after the marker set-up and therefore are the ones that hold; a negative output size becomes 0.
void CQuarroColorConvMng::PrepareResizer(RawDevControlResizer* resizer) {
  const Source src = SourceOf(m_setting);
  *resizer = RawDevControlResizer{};
  CRawCtlMngDec::SetupMarkerSetting(resizer, m_setting.outputWidth, m_setting.outputHeight, m_setting.markerTarget,
                                    m_setting.markerAspect, src.anamorphic, *src.color, m_setting.markerLine);
  resizer->inputWidth = m_device.recordedWidth;
  resizer->inputHeight = m_device.recordedHeight;
  resizer->outputWidth = static_cast<std::uint32_t>(std::max(0, m_setting.outputWidth));
  resizer->outputHeight = static_cast<std::uint32_t>(std::max(0, m_setting.outputHeight));
}

bool CQuarroColorConvMng::StoreEffectiveArea(const RawDevAttribute2& a, const char* method) {
  std::memcpy(m_effectiveArea, a.effectiveArea, sizeof(m_effectiveArea));
  CRV_LOG1(3, "<%s> <Effective area %d,%d,%d,%d>", Name(method).c_str(), static_cast<int>(m_effectiveArea[0]),
           static_cast<int>(m_effectiveArea[1]), static_cast<int>(m_effectiveArea[2]),
           static_cast<int>(m_effectiveArea[3]));
  return true;
}

std::int32_t CQuarroColorConvMng::AllocOutBuf(std::vector<BufPtr>* pool, const RawDevAttribute2& a,
                                              std::uint32_t count) {
  // The SDI buffers say which format they carry, as the RAW colour stage's
  // do: unmarked, a card taking 'v210' would show its white frame instead.
  return CRawCtlMngDec::AllocPool(pool, a, count, pool == &m_sdiPool && m_setting.sdiOutputMode == 1,
                                  m_device.device, m_openCl, Name("AllocOutBuf").c_str());
}

// Sets up the two-step path: the main adjuster writes a float RGB intermediate, from which the
// display and SDI adjusters make their pictures. The order matters: the attributes give the plane
// sizes for the intermediate buffer, and that buffer must exist before the main adjuster is
// initialised, because the fallback to host memory changes the control it is initialised with.
std::int32_t CQuarroColorConvMng::InitDouble() {
  const std::string name = Name("InitDouble");
  const char* kName = name.c_str();
  try {
    CRV_LOG1(3, "<%s><depth %d>", kName, m_setting.outputDepth);
    // Set before PrepareColor, which passes this depth to the LUT manager.
    m_setting.outputDepth = 10;
    m_control.outputPinned = m_device.device.kind == DEVICE_KIND_GPU ? 1 : 0;
    m_colour.outputFormat = PIXEL_FORMAT_RGB_F32;  // the intermediate picture
    std::int32_t r = PrepareColor(&m_colour);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed PrepareColor %d>", kName, r);
      return r;
    }
    RawDevControlResizer resizer{};
    PrepareResizer(&resizer);
    RawDevAttribute2 attributes{};
    r = m_main.GetAttribute(&m_control, &resizer, &m_colour, &attributes);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed get attribute %d>", kName, r);
      return r;
    }
    StoreEffectiveArea(attributes, "InitDouble");
    RawCtlBufLayout layout;
    // The planes hold 32-bit floats, matching the RGB_F32 output format chosen above.
    for (int i = 0; i < 3; ++i) {
      layout.planes[i].size = attributes.planeSize[i];
      layout.planes[i].width = attributes.planeWidth[i];
      layout.planes[i].height = attributes.planeHeight[i];
      layout.planes[i].bits = 32;
    }
    // Pinned host memory on a GPU device, else host memory; a pinned
    // buffer that cannot be made is made once more in host memory.
    const bool pinned = m_device.device.kind == DEVICE_KIND_GPU;
    bool ok = m_intermediate.Allocate(&layout, true, pinned, m_device.device.device, m_device.device.context,
                                      m_device.device.queue);
    // outputPinned is cleared together with the second attempt, so the control tells the adjuster
    // what kind of memory it really writes to.
    if (!ok && pinned) {
      m_control.outputPinned = 0;
      ok = m_intermediate.Allocate(&layout, true, false, 0, nullptr, nullptr);
    }
    if (!ok) {
      m_intermediate.Clean();
      CRV_LOG1(1, "<%s><Failed to allocate buffer>", kName);
      return -1;
    }
    r = m_main.Initialize(&m_control, &resizer, &m_colour);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed to initialize decoder %d>", kName, r);
      return r;
    }
    r = CRawCtlMngDec::InitDoubleOutputs({&m_display, &m_sdi, &m_displayPool, &m_sdiPool}, attributes,
                                         m_control.outputPinned != 0, m_device.device, m_openCl,
                                         *SourceOf(m_setting).color, m_setting.sdiOutputMode, m_rules.className);
    if (r != 0) return r;
    // The queue learns of the buffers after both outputs were set up without error, so no
    // container is paired with a half-made pool.
    SetPools(m_displayPool, m_sdiPool);
    return 0;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", kName);
    return -101;
  }
}

// Sets up the one-step path: the main adjuster writes 8-bit BGRX straight into the display
// buffers, with no intermediate picture and no SDI pool. The attributes are asked for first, as
// they size those buffers.
std::int32_t CQuarroColorConvMng::InitSingle() {
  const std::string name = Name("InitSingle");
  const char* kName = name.c_str();
  try {
    CRV_LOG1(3, "<%s><depth %d>", kName, m_setting.outputDepth);
    m_setting.outputDepth = 8;
    m_control.outputPinned = 0;
    m_colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
    std::int32_t r = PrepareColor(&m_colour);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed PrepareColor %d>", kName, r);
      return r;
    }
    RawDevControlResizer resizer{};
    PrepareResizer(&resizer);
    RawDevAttribute2 attributes{};
    r = m_main.GetAttribute(&m_control, &resizer, &m_colour, &attributes);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed get attribute %d>", kName, r);
      return r;
    }
    StoreEffectiveArea(attributes, "InitSingle");
    r = AllocOutBuf(&m_displayPool, attributes, kDisplayBuffers);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed to gAllocate GUI buf %d>", kName, r);
      return r;
    }
    SetPools(m_displayPool, {});
    r = m_main.Initialize(&m_control, &resizer, &m_colour);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed to initialize color adjuster GUI %d>", kName, r);
      return r;
    }
    return 0;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", kName);
    return -101;
  }
}

// Runs on the worker thread, since the pinning applies to the calling thread. It can take the
// mutex because Initialize gives it up while waiting on m_initCond.
void CQuarroColorConvMng::InitWorker() {
  std::lock_guard lock(m_paramMutex);
  try {
    std::uint64_t previous = 0;
    std::uint64_t mask = m_device.device.affinity;
    // When pinning fails, the log shows the affinity that stays in force instead of the one asked
    // for.
    if (!rawdev_cpu::PinThread(mask, &previous)) mask = previous;
    CRV_LOG1(3, "<%s> <threads:%d %08lx <- %08lx>", Name("InitWorker").c_str(), m_device.device.threads,
             static_cast<unsigned long>(mask), static_cast<unsigned long>(previous));
    const bool floating = m_rules.floatFormats && (m_device.formatCode == 23 || m_device.formatCode == 24);
    const auto pixelType = m_rules.floatFormats ? 0 : static_cast<std::int32_t>(m_device.readerPixelType);
    SetRawDevOutputFormat(&m_colour, m_device.colorCode, m_device.formatCode, m_device.transferKind,
                          m_device.bitDepth, floating, pixelType, m_device.codeBits);
    // Saved before PrepareColor runs, because a chosen range may overwrite the levels in m_colour;
    // later colour changes restore them from here.
    m_recordedBlack = m_colour.inputBlack;
    m_recordedWhite = m_colour.inputWhite;
    m_setting.outputDepth = 8;
    std::int32_t r = PrepareParam(&m_control, &m_setting, &m_device, m_rules.className);
    if (r == 0) r = m_double ? InitDouble() : InitSingle();
    if (r < 0) m_setupFailed = true;
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", Name("InitWorker").c_str());
    m_setupFailed = true;
  }
  // Reached after a failure or an exception too; otherwise Initialize would wait for ever.
  // m_setupFailed is already set by then, so the woken thread reads the final outcome.
  m_settingUp = false;
  m_initCond.notify_all();
}

// Takes down the previous set-up, then builds the new one on the worker and waits for its result.
// It may be called again for another clip.
std::int32_t CQuarroColorConvMng::Initialize(const std::shared_ptr<_SRawPlayCmd>& command,
                                             const QuarroColorDevice* device, bool sdiActive) {
  const std::string name = Name("Initialize");
  const char* kInit = name.c_str();
  std::int32_t result = 0;
  try {
    if (m_ownerStage != nullptr) SetLink(m_ownerStage->GetLink());
    // Both calls come before the lock, because a unit of work still in progress needs m_paramMutex
    // to finish.
    Sync();
    Terminate();
    Decoding(false);
    std::unique_lock lock(m_paramMutex);
    std::memset(m_effectiveArea, 0, sizeof(m_effectiveArea));
    ReleaseLocked();
    // Idle: the display buffers are there, without memory.
    for (std::uint32_t i = 0; i < kDisplayBuffers; ++i) m_displayPool.push_back(std::make_shared<CRawCtlBufDec>(m_openCl));
    SetPools(m_displayPool, {});
    if (!command || device == nullptr) return 0;
    if (HasRunningWorker()) {
      CRV_LOG1(1, "%s: already thread running", kInit);
      return -3;
    }
    m_device = *device;
    m_setting = command->setting;
    // These flags must be in place before the worker starts: its first unit of work reads
    // m_needInit to run InitWorker, which then reads m_double to choose the path.
    m_settingUp = true;
    m_setupFailed = false;
    m_needInit = true;
    m_double = sdiActive;
    // The trace names outlive the worker: literals.
    const char* worker = m_rules.unpackInput
                             ? (sdiActive ? "CSeqColorConvMng::WorkerDouble" : "CSeqColorConvMng::WorkerSingle")
                             : (sdiActive ? "CQuarroColorConvMng::WorkerDouble" : "CQuarroColorConvMng::WorkerSingle");
    if (!StartAndAwaitSetup(lock, m_initCond, m_settingUp, worker, m_ownerStage, kInit)) return -3;
    if (!m_main.HasObject() || !m_main.IsInitialized() || m_setupFailed) {
      CRV_LOG1(1, "%s: Failed to initialize RAW dev", kInit);
      result = -4;
    }
  } catch (const std::exception&) {
    CRV_LOG1(1, "<%s><Exception>", kInit);
    result = -101;
  }
  // The lock ended with the try block, so a worker that needs the mutex can finish while Terminate
  // stops it.
  if (result < 0) {
    CRV_LOG1(3, "%s: Clean thread %d", kInit, result);
    Terminate();
  }
  return result;
}

std::int32_t CQuarroColorConvMng::MainSetOutputOrigin(ORIGIN origin) { return m_main.SetOutputOrigin(origin); }

std::int32_t CQuarroColorConvMng::MainSetParameter(const RawDevControlColorConv* colour) {
  return m_main.SetParameter(colour);
}

// Brings the adjusters up to the setting a frame was requested with; the caller holds
// m_paramMutex. Flip and colour are handled separately, since a flip needs just a new origin and
// no new colour set-up. What an adjuster refuses is not recorded in m_setting, so the difference
// is found again with the next frame.
void CQuarroColorConvMng::ChkSetting(const _SRawPlaySetting& s) {
  const Source now = SourceOf(s);
  // was.color points into m_setting, so it must not be used once the colour or the items are
  // replaced below.
  const Source was = SourceOf(m_setting);
  if (now.flip != was.flip) {
    if (MainSetOutputOrigin(OriginOf(now.flip)) == 0) {
      SetSourceFlip(now.flip);
    } else {
      CRV_LOG1(2, "%s: Failed to change flip type %d -> %d", Name("ChkSetting").c_str(), static_cast<int>(was.flip),
               static_cast<int>(now.flip));
    }
  }
  const bool same = s.whiteBalanceMode == m_setting.whiteBalanceMode && s.whiteBalance == m_setting.whiteBalance &&
                    now.color->IsEqual(*was.color);
  // force_apply pushes the colour set-up through even when nothing differs.
  if (same && !now.color->force_apply) return;
  // The new colour set-up on a copy, taken over when the adjuster accepts it.
  const _SRawPlaySetting keep = m_setting;
  // m_setting is changed before the adjuster has agreed, because PrepareColor reads it; keep is
  // there to undo this.
  m_setting.whiteBalanceMode = s.whiteBalanceMode;
  m_setting.whiteBalance = s.whiteBalance;
  m_setting.color = s.color;
  m_setting.items = s.items;
  // Copying the items brought in the new flip as well. If the origin change was refused above,
  // leaving that flip in place would hide the difference and end the retries.
  SetSourceFlip(SourceOf(keep).flip);  // the flip follows the origin only
  RawDevControlColorConv copy = m_colour;
  PrepareColor(&copy);
  // Here the main adjuster writes the intermediate picture, so the output levels are cleared in
  // its block and the SDI adjuster gets a block of its own.
  if (m_double) {
    copy.outputBlack = 0;
    copy.outputWhite = 0;
    RawDevControlColorConv sdi{};
    CRawCtlMngDec::SetupColorConvControl(&sdi, *now.color, s.sdiOutputMode);
    (void)m_sdi.SetParameter(&sdi);
  }
  if (MainSetParameter(&copy) == 0) {
    m_colour = copy;
  } else {
    m_setting = keep;  // tried again with the next frame
  }
  // Both levels stay at 0.5 when there is no LUT manager to ask.
  if (m_rules.refreshMarkers) {
    float level1 = 0.5f;
    float level2 = 0.5f;
    if (CLutManager* lut = CLutManager::GetInstance()) {
      const MarkerLevelSelect select{s.markerLine[0], s.markerLine[1], s.markerLine[2]};
      lut->getMarkerLevel(now.color, &select, &level1, &level2);
    }
    m_main.setMarkerSetting(level1, level2);
  }
}

// One step of the worker: false means there was nothing to do, true that something was done, even
// if that was set-up or dropping a frame.
bool CQuarroColorConvMng::WorkUnit() {
  if (m_needInit) {
    m_needInit = false;
    InitWorker();
    return true;
  }
  if (m_setupFailed) return false;
  // Without an owner the state counts as 0, so no frame is taken.
  const std::int32_t ownerState = m_ownerStage != nullptr ? m_ownerStage->GetState() : 0;
  if (ownerState < 2) return false;
  RawCtlContPtr input, display, sdi;
  const bool took = m_double ? GetWorkDouble(input, display, sdi) : GetWorkSingle(input, display);
  if (!took) return false;
  // While the owner is not playing, only the newest waiting frame is worth converting. With three
  // queued, the first two are dropped because others still wait behind them, and the third is
  // converted. A dropped frame's sequence number is also removed from the link.
  if (ownerState != RAW_OWNER_PLAYING && InputLength() > 0) {
    if (auto link = GetLink()) link->Remove(input->m_sequence);
    return true;  // the taken containers go back to their pools
  }
  m_framesTaken.fetch_add(1);
  const bool early = !m_double && !m_rules.unpackInput;  // the flag spans the whole frame
  if (early) Decoding(true);
  std::int32_t status = 0;
  // A frame that already failed upstream is not converted; its status goes straight to the
  // outputs.
  if (input->m_status != 0) {
    status = input->m_status;
  } else {
    std::lock_guard lock(m_paramMutex);
    // Checked under the lock, just before the long part, so a stopping stage gives the frame up
    // with -100 instead of converting it.
    if (IsStopping()) {
      status = -100;
    } else {
      try {
        bool unpacked = true;
        if (m_rules.unpackInput) {
          // A frame whose packed bytes cannot be unpacked is a failed read:
          // its planes hold nothing of it.
          auto* packed = dynamic_cast<CSeqReaderBuf*>(input->GetBuf());
          try {
            // An input that is not a CSeqReaderBuf has nothing to unpack and counts as unpacked.
            unpacked = packed == nullptr || packed->Decode();
          } catch (const std::exception&) {
            unpacked = false;  // corrupt packed bytes the decoder rejects
          }
        }
        if (!unpacked) {
          status = -10;
        } else {
          bool wantDisplay = true;
          // A frame without a source command is converted with the settings in force and keeps the
          // last colour stamp.
          if (input->m_src) {
            m_colorStamp = input->m_src->setting.colorStamp;
            ChkSetting(input->m_src->setting);
            if (m_double) wantDisplay = input->m_src->setting.displayOutput;
          }
          CRawCtlBuf* in = input->GetBuf();
          if (!early) Decoding(true);
          if (in == nullptr) {
            status = -10;
          } else if (!m_double) {
            status = m_main.ProcessReaderBuffer(in, static_cast<CRawCtlBufDec*>(display->GetBuf()));
          } else {
            // The intermediate must be complete before the other two adjusters read it, and a
            // failing step skips those after it. If no display picture is wanted, the display
            // container is still sent on, but nothing is drawn into it.
            status = m_main.ProcessReaderBuffer(in, &m_intermediate);
            if (status == 0 && wantDisplay) {
              status = m_display.Process(&m_intermediate, static_cast<CRawCtlBufDec*>(display->GetBuf()));
            }
            if (status == 0) status = m_sdi.Process(&m_intermediate, static_cast<CRawCtlBufDec*>(sdi->GetBuf()));
          }
          if (!early) Decoding(false);
        }
      } catch (const std::exception& e) {
        if (m_rules.unpackInput && !m_double) {
          CRV_LOG1(3, "<%s><Exception><%s>", Name("WorkerSingle").c_str(), e.what());
        } else {
          CRV_LOG1(1, "<%s><Exception>", Name(m_double ? "WorkerDouble" : "WorkerSingle").c_str());
        }
        // The exception jumped over the call that clears the flag after a conversion, so it is
        // cleared here.
        Decoding(false);
        status = -101;
      } catch (...) {
        CRV_LOG1(1, "<%s><Exception>", Name(m_double ? "WorkerDouble" : "WorkerSingle").c_str());
        Decoding(false);
        status = -101;
      }
    }
  }
  corvel::FLIP_TYPE flip;
  std::int32_t anamorphic;
  std::int32_t sharpness;
  {
    // Read again after ChkSetting, so the outputs carry the flip the adjuster accepted and not
    // merely the one requested. Copies are taken so that the stamping below need not hold the
    // parameter mutex.
    std::lock_guard lock(m_paramMutex);
    const Source src = SourceOf(m_setting);
    flip = src.flip;
    anamorphic = src.anamorphic;
    sharpness = src.sharpness;
  }
  // Every output (display and SDI, single and double mode) carries the
  // frame's playlist item and frame within the clip, as the RAW player's.
  const bool position = m_rules.copyClipPosition;
  // In single mode sdi is null and is passed over.
  for (const RawCtlContPtr& out : {display, sdi}) {
    if (!out) continue;
    out->m_frameNumber = input->m_frameNumber;
    out->m_status = status;
    out->m_request = input->m_request;
    out->m_sequence = input->m_sequence;
    out->m_colorStamp = m_colorStamp;
    out->m_flip = static_cast<std::int32_t>(flip);
    out->m_anamorphic = anamorphic;
    out->m_src = input->m_src;
    if (position) {
      out->m_clipIndex = input->m_clipIndex;
      out->m_frameInClip = input->m_frameInClip;
    }
    if (CRawCtlBuf* b = out->GetBuf()) {
      std::lock_guard lock(m_queueMutex);
      b->m_frameNumber = input->m_frameNumber;
      b->m_status = status;
      if (position) {
        b->m_clipIndex = input->m_clipIndex;
        b->m_frameInClip = input->m_frameInClip;
      } else {
        out->m_clipIndex = b->m_clipIndex;  // what the buffer holds
        out->m_frameInClip = b->m_frameInClip;
      }
    }
  }
  if (m_double && m_rules.copyClipPosition && display) display->m_sharpness = sharpness;
  // This stage lets go of its input before handing on the outputs, so it no longer holds the
  // container when the next stage gets the frame.
  input.reset();
  if (!m_double) {
    PutOutBuf(std::move(display));
  } else {
    PutOutBufDouble(std::move(display), std::move(sdi));
  }
  // Cleared after the output is queued, so a drain check cannot find the stage idle while a
  // finished frame is still on its way.
  if (early) Decoding(false);
  return true;
}

// Returns a copy made under the lock, so the caller never sees a block the worker is halfway
// through changing.
ColorAdjControl2 CQuarroColorConvMng::GetMainControl() {
  std::lock_guard lock(m_paramMutex);
  return m_control;
}

RawDevControlColorConv CQuarroColorConvMng::GetColorConv() {
  std::lock_guard lock(m_paramMutex);
  return m_colour;
}

std::size_t CQuarroColorConvMng::DisplayPoolSize() {
  std::lock_guard lock(m_paramMutex);
  return m_displayPool.size();
}

// Counts buffers whose first plane has memory: an idle stage has four display buffers in the pool
// but answers 0 here.
std::size_t CQuarroColorConvMng::AllocatedDisplayBuffers() {
  std::lock_guard lock(m_paramMutex);
  std::size_t n = 0;
  for (const BufPtr& b : m_displayPool) {
    if (b->GetPlane(0) != nullptr) ++n;
  }
  return n;
}
