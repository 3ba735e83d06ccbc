/*
 * Drives a DeckLink card as a picture monitor: it lists the cards, offers some of their modes as
 * monitor units, runs the video output for the chosen mode and shows the caller's frames. The
 * expected order is GetDeviceList, Select, Initialize, then SetFrame for each picture; Select
 * stops any running output first. The selection, the output interface and the running flag are
 * changed under m_mutex, and StopRunning, ModeCheck and StartRunning rely on their caller holding
 * it. The object is also the driver's frame memory allocator, which lets SetFrame pass on the
 * caller's buffer without a copy.
 */
#include "sequence/DeckLink.h"

#include "sequence/MonitorDeckLink.h"

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include <decklink/DeckLinkDriver.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace rc = corvel::rc;

namespace {

// Major, minor and point version take one byte each from the top, as in the driver's own number.
// The value is only reported; nothing here refuses an older driver. ListDevices logs the same
// version as separate literals, so change both together.
constexpr std::uint32_t kRequiredApiVersion = 0x0A090000;  // 10.9.0
// Allocation and deletion must use the same alignment, so both take it from here.
constexpr std::size_t kBlockAlignment = 4096;

struct PixelFormatName {
  BMDPixelFormat format;
  const char* name;
};
// All five formats are probed and recorded for each mode, but Offered lets only the 10-bit YUV and
// 10-bit RGB entries through to the monitor units.
constexpr PixelFormatName kPixelFormats[] = {{bmdFormat8BitYUV, "8-bit  YUV"},
                                             {bmdFormat10BitYUV, "10-bit YUV"},
                                             {bmdFormat8BitARGB, "8-bit ARGB"},
                                             {bmdFormat8BitBGRA, "8-bit BGRA"},
                                             {bmdFormat10BitRGB, "10-bit RGB"}};

struct ConnectionName {
  std::uint32_t bit;
  const char* name;
};
// Tested bit by bit against the card's connection mask: a mask of 5 yields SDI and Optical SDI.
// GetDeviceList later requires bit 1.
constexpr ConnectionName kConnections[] = {{1, "SDI"},        {2, "HDMI"},      {4, "Optical SDI"},
                                           {8, "Component"}, {16, "Composite"}, {32, "S-Video"}};

// A gate that returns false makes AllocateBuffer fail as if memory had run out; null lets
// allocations go ahead.
std::atomic<CDeckLink::BlockGate> g_blockGate{nullptr};

// The call trace of the card output ("%p IN :Func %s" / "%p OUT:Func %s").
class Trace {
 public:
  Trace(const void* object, const char* name) : object_(object), name_(name) {
    CRV_LOG2(3, "%p IN :Func %s", object_, name_);
  }
  // Logging from the destructor gives early returns their OUT line too. The name is kept as a
  // pointer, so pass a string literal.
  ~Trace() { CRV_LOG2(3, "%p OUT:Func %s", object_, name_); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  const void* object_;
  const char* name_;
};

// The pointer is cleared first, so a failed query leaves null. After a successful one the caller
// owns a reference and has to release it.
template <class T>
HRESULT QueryFrom(IUnknown* from, REFIID iid, T** out) {
  *out = nullptr;
  return from->QueryInterface(iid, reinterpret_cast<void**>(out));
}

// Clearing the pointer makes a second call do nothing, so cleanup paths may overlap.
template <class T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// 10-bit YUV packs 48 pixels into 128 bytes and rounds the row up to whole groups: 1920 pixels
// give 40 groups, 5120 bytes, and 2048 give 43 groups, 5504 bytes. The other formats take four
// bytes a pixel.
std::uint32_t RowBytes(std::uint32_t pixelFormat, std::uint32_t width) {
  return pixelFormat == bmdFormat10BitYUV ? (width + 47) / 48 * 128 : width * 4;
}

// RGB is limited to the 1080-line sizes, while YUV is offered at 2160 lines as well: 3840x2160
// passes as YUV but not as RGB, and 1280x720 passes as neither.
bool Offered(std::uint32_t width, std::uint32_t height, std::int32_t pixelFormat) {
  const bool hd = height == 1080 && (width == 1920 || width == 2048);
  const bool uhd = height == 2160 && (width == 3840 || width == 4096);
  if (pixelFormat == static_cast<std::int32_t>(bmdFormat10BitRGB)) return hd;
  if (pixelFormat == static_cast<std::int32_t>(bmdFormat10BitYUV)) return hd || uhd;
  return false;
}

}  // namespace

// The record owns the reference received from the iterator. Device list, selection and monitor
// modes share the record, so the card is released when the last of them lets go.
DeckLinkDeviceInfo::~DeckLinkDeviceInfo() {
  if (deckLink != nullptr) deckLink->Release();
}

CDeckLink::CDeckLink() = default;

CDeckLink::~CDeckLink() {
  Trace trace(this, "CDeckLink::~CDeckLink");
  CRV_LOG1(3, "<CDeckLink::Finalize>");
  Unselect(true);
}

void CDeckLink::SetBlockGateForTests(BlockGate gate) { g_blockGate.store(gate); }

HRESULT CDeckLink::QueryInterface(REFIID, void** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOINTERFACE;
}
// The instance is static: nothing is counted.
ULONG CDeckLink::AddRef() { return 1; }
ULONG CDeckLink::Release() { return 1; }

// Answers in one of two ways: while SetFrame is creating a frame it gives out the caller's picture
// memory, otherwise a new aligned block recorded in m_blocks. The driver calls this from
// CreateVideoFrame, which runs with m_mutex held, so m_mutex must not be taken here; m_blocks has
// a mutex of its own.
HRESULT CDeckLink::AllocateBuffer(std::uint32_t size, void** buffer) {
  if (buffer == nullptr) return E_POINTER;
  // The size must match exactly, or the driver's frame and the caller's picture would be laid out
  // differently.
  if (m_pendingBuffer != nullptr && size == m_frameBytes) {
    // Remembered so that ReleaseBuffer can tell the caller's memory from a block allocated here.
    m_handedBuffer = m_pendingBuffer;
    *buffer = m_pendingBuffer;
    return S_OK;
  }
  const BlockGate gate = g_blockGate.load();
  void* block = nullptr;
  if (gate == nullptr || gate(size)) {
    block = ::operator new(size, std::align_val_t(kBlockAlignment), std::nothrow);
  }
  *buffer = block;
  CRV_LOG1(3, "<CDeckLink::AllocateBuffer><%d %p %p>", static_cast<int>(size), static_cast<void*>(buffer), block);
  // A block that could not be had is reported as such, so the driver fails
  // the frame instead of writing through a null block.
  if (block == nullptr) return E_OUTOFMEMORY;
  std::lock_guard<std::mutex> lock(m_blockMutex);
  m_blocks.insert(block);
  return S_OK;
}

HRESULT CDeckLink::ReleaseBuffer(void* buffer) {
  if (buffer != nullptr && buffer == m_handedBuffer) {
    // The caller's memory: forgotten, not freed.
    m_handedBuffer = nullptr;
    return S_OK;
  }
  CRV_LOG1(3, "<CDeckLink::ReleaseBuffer><%p>", buffer);
  std::lock_guard<std::mutex> lock(m_blockMutex);
  // Only pointers recorded by AllocateBuffer are deleted; erase returns 0 for null or an unknown
  // address, which is then ignored.
  if (m_blocks.erase(buffer) != 0) ::operator delete(buffer, std::align_val_t(kBlockAlignment));
  return S_OK;
}

// Blocks are allocated on request and not pooled, so Commit and Decommit have nothing to prepare
// or give back.
HRESULT CDeckLink::Commit() {
  CRV_LOG1(3, "<CDeckLink::Commit><>");
  return S_OK;
}

HRESULT CDeckLink::Decommit() {
  CRV_LOG1(3, "<CDeckLink::Decommit><>");
  return S_OK;
}

// Builds one record per card with its connections, audio channels, modes and supported pixel
// formats. It appends to m_devices, so calling it on a filled list would enter the cards twice;
// GetDeviceList calls it only when the list is empty.
void CDeckLink::ListDevices() {
  IDeckLinkIterator* iterator = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_CDeckLinkIterator, nullptr, CLSCTX_ALL, IID_IDeckLinkIterator,
                                           reinterpret_cast<void**>(&iterator));
  if (FAILED(created) || iterator == nullptr) {
    CRV_LOG1(3, "A DeckLink iterator could not be created.  The DeckLink drivers may not be installed.");
    const std::string failure = DeckLinkDriverLoadFailure();
    if (!failure.empty()) CRV_LOG(1, "<CDeckLink::ListDevices> <%s>", failure.c_str());
    return;
  }
  std::int64_t version = 0;
  IDeckLinkAPIInformation* info = nullptr;
  if (SUCCEEDED(QueryFrom(iterator, IID_IDeckLinkAPIInformation, &info)) && info != nullptr) {
    // An unreadable version is kept as 0 and shows as 0.0.0 in the log.
    if (FAILED(info->GetInt(BMDDeckLinkAPIVersion, &version))) version = 0;
    info->Release();
  }
  const auto v = static_cast<std::uint32_t>(version);
  CRV_LOG1(3, "DeckLinkAPI version: %d.%d.%d", static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
           static_cast<int>((v >> 8) & 0xFF));
  CRV_LOG1(3, "Desired     version: %d.%d.%d", 10, 9, 0);

  IDeckLink* deckLink = nullptr;
  for (int n = 0; iterator->Next(&deckLink) == S_OK && deckLink != nullptr; ++n) {
    auto device = std::make_shared<DeckLinkDeviceInfo>();
    device->deckLink = deckLink;  // the record releases it
    BSTR model;
    device->name = SUCCEEDED(deckLink->GetModelName(&model)) ? model : std::string("Unknown");
    CRV_LOG1(3, "<CDeckLink::ListDevices><Device[%d] %s>", n, device->name.c_str());
    device->apiVersion = v;

    IDeckLinkAttributes* attributes = nullptr;
    if (SUCCEEDED(QueryFrom(deckLink, IID_IDeckLinkAttributes, &attributes)) && attributes != nullptr) {
      std::int64_t connections = 0;
      if (SUCCEEDED(attributes->GetInt(BMDDeckLinkVideoOutputConnections, &connections))) {
        for (const ConnectionName& c : kConnections) {
          if ((connections & c.bit) != 0) device->outputConnections.emplace(c.bit, c.name);
        }
      }
      std::int64_t channels = 0;
      // A count that cannot be read is taken as no audio channels; GetDeviceList passes the number
      // on to each monitor mode.
      device->maxAudioChannels =
          SUCCEEDED(attributes->GetInt(BMDDeckLinkMaximumAudioChannels, &channels)) ? static_cast<std::uint32_t>(channels) : 0;
      attributes->Release();
    }

    IDeckLinkOutput* output = nullptr;
    if (SUCCEEDED(QueryFrom(deckLink, IID_IDeckLinkOutput, &output)) && output != nullptr) {
      IDeckLinkDisplayModeIterator* modes = nullptr;
      if (SUCCEEDED(output->GetDisplayModeIterator(&modes)) && modes != nullptr) {
        IDeckLinkDisplayMode* mode = nullptr;
        while (modes->Next(&mode) == S_OK && mode != nullptr) {
          DeckLinkModeInfo info;
          BSTR name;
          if (SUCCEEDED(mode->GetName(&name))) info.name = name;
          info.width = static_cast<std::uint32_t>(mode->GetWidth());
          info.height = static_cast<std::uint32_t>(mode->GetHeight());
          // The rate is timeScale divided by frameDuration: 24000 and 1001 mean about 23.976
          // frames a second.
          mode->GetFrameRate(&info.frameDuration, &info.timeScale);
          for (const PixelFormatName& f : kPixelFormats) {
            BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
            // The call can succeed and still answer "not supported", so both results are checked.
            if (SUCCEEDED(output->DoesSupportVideoMode(mode->GetDisplayMode(), f.format, 0, &support, nullptr)) &&
                support != bmdDisplayModeNotSupported) {
              info.pixelFormats.emplace(static_cast<std::int32_t>(f.format), f.name);
            }
          }
          device->modes.push_back(std::move(info));
          // Each mode from Next carries a reference to release, and the null keeps a stale pointer
          // out of the loop condition.
          ReleaseAndClear(mode);
        }
        modes->Release();
      }
      output->Release();
    }
    m_devices.push_back(std::move(device));
    // Cleared without a release, because the record now owns the reference.
    deckLink = nullptr;
  }
  iterator->Release();
}

// Turns the card records into monitor units, merging modes that differ only in rate. The records
// are reused until Unselect(true) empties them. Units are appended to the caller's list, and
// having no card still returns OK with nothing added.
corvel::RESULT CDeckLink::GetDeviceList(std::deque<boost::shared_ptr<corvel::IMonitorUnit>>* units) {
  if (units == nullptr) return rc::INVALID_ARG;
  if (m_devices.empty()) ListDevices();
  int i = 0;
  for (const std::shared_ptr<DeckLinkDeviceInfo>& device : m_devices) {
    // Advanced for skipped cards too, so the number agrees with the Device[n] lines that
    // ListDevices logs.
    const int index = i++;
    if (device->outputConnections.count(1) == 0) {
      CRV_LOG1(3, "<CDeckLink::GetDeviceList><Device[%d] Name=%s Not support SDI>", index, device->name.c_str());
      continue;
    }
    boost::shared_ptr<corvel::CMonitorUnitDeckLink> unit;
    for (const DeckLinkModeInfo& mode : device->modes) {
      for (const auto& [format, name] : mode.pixelFormats) {
        if (!Offered(mode.width, mode.height, format)) continue;
        const int colour = format == static_cast<std::int32_t>(bmdFormat10BitRGB) ? 1 : 0;
        // Created at the first offered mode, so a card without one adds no unit.
        if (!unit) unit = boost::shared_ptr<corvel::CMonitorUnitDeckLink>(new corvel::CMonitorUnitDeckLink(device->name));
        const corvel::MonitorModeRate rate{static_cast<std::int32_t>(mode.timeScale),
                                           static_cast<std::int32_t>(mode.frameDuration), mode.name};
        // Looks for a mode of the same size, depth and colour. 1920x1080 YUV at 24 and at 25
        // becomes one entry with two rates, and the RGB variant becomes a second entry.
        corvel::CMonitorModeDeckLink* same = nullptr;
        for (const auto& m : unit->Modes()) {
          auto* known = static_cast<corvel::CMonitorModeDeckLink*>(m.get());
          if (known->Width() == static_cast<int>(mode.width) && known->Height() == static_cast<int>(mode.height) &&
              known->BitDepth() == 10 && known->ColorFormat() == colour) {
            same = known;
            break;
          }
        }
        if (same != nullptr) {
          same->AddRate(rate);
        } else {
          // The mode keeps a share of the card record, by which Select finds the card again.
          unit->Modes().push_back(boost::shared_ptr<corvel::IMonitorMode>(new corvel::CMonitorModeDeckLink(
              0, static_cast<int>(mode.width), static_cast<int>(mode.height), 10,
              static_cast<int>(device->maxAudioChannels), colour, {rate}, device)));
        }
      }
    }
    if (unit) units->push_back(unit);
  }
  return rc::OK;
}

// Only records the choice; the output is opened by Initialize.
corvel::RESULT CDeckLink::Select(boost::shared_ptr<corvel::IMonitorMode> mode) {
  CRV_LOG1(3, "<CDeckLink::Select><%p>", static_cast<void*>(mode.get()));
  // Called before the lock below because Unselect takes the same non-recursive mutex. As it comes
  // before the checks, a refused mode leaves nothing selected.
  Unselect(false);
  if (!mode || mode->GetStatus() != 0) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto* deckLinkMode = dynamic_cast<const corvel::CMonitorModeDeckLink*>(mode.get());
  if (deckLinkMode == nullptr) return rc::INVALID_ARG;
  std::shared_ptr<DeckLinkDeviceInfo> card;
  // The record itself must still be in the list. A mode obtained before the list was cleared
  // points to an old record and is refused, even if the same card has been listed again.
  for (const auto& d : m_devices) {
    if (d == deckLinkMode->Card()) card = d;
  }
  if (!card) return rc::INVALID_ARG;
  std::uint32_t pixelFormat = 0;
  if (deckLinkMode->ColorFormat() == 0) pixelFormat = bmdFormat10BitYUV;
  else if (deckLinkMode->ColorFormat() == 1) pixelFormat = bmdFormat10BitRGB;
  else return rc::INVALID_ARG;
  // Nothing is stored until all checks have passed.
  m_pixelFormat = pixelFormat;
  m_colorFormat = deckLinkMode->ColorFormat();
  m_selected = card;
  m_width = static_cast<std::uint32_t>(deckLinkMode->Width());
  m_height = static_cast<std::uint32_t>(deckLinkMode->Height());
  m_bitDepth = static_cast<std::uint32_t>(deckLinkMode->BitDepth());
  CRV_LOG1(3, "<CDeckLink::Select><(%d,%d) %s %dbit>", static_cast<int>(m_width), static_cast<int>(m_height),
           m_pixelFormat == bmdFormat10BitYUV ? "YCbCr" : "RGB", static_cast<int>(m_bitDepth));
  return rc::OK;
}

// With clearAll false the card records stay, which Select needs in order to find the mode's card;
// true drops them, and the next GetDeviceList lists the cards afresh. Width, height and colour
// format keep their last values.
void CDeckLink::Unselect(bool clearAll) {
  CRV_LOG1(3, "<CDeckLink::Unselect> <all clear=%d>", clearAll ? 1 : 0);
  // The destructor calls this as well, so an exception must not leave it.
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The output is stopped while m_output is still held, and the interface is released
    // afterwards.
    StopRunning();
    ReleaseAndClear(m_output);
    m_bitDepth = 0;
    // GetState reports this as a change once something is selected, until Initialize clears it.
    m_changed = true;
    m_selected.reset();
    if (clearAll) m_devices.clear();
  } catch (const std::exception&) {
  }
}

void CDeckLink::Finalize() {
  CRV_LOG1(3, "<CDeckLink::Finalize>");
  Unselect(true);
}

// Leaves m_output in place, for Unselect or the next Initialize to release. Also serves as the
// cleanup for a start that failed halfway, which is why it does not test m_running.
void CDeckLink::StopRunning() {
  CRV_LOG1(3, "<CDeckLink::StopRunning>");
  m_running = false;
  if (m_output != nullptr) {
    m_output->DisableVideoOutput();
    m_output->DisableAudioOutput();
  }
  ReleaseAndClear(m_whiteFrame);
}

// Keeps the selection, so Initialize can follow without a new Select.
corvel::RESULT CDeckLink::DeInitialize() {
  CRV_LOG1(3, "<CDeckLink::DeInitialize>");
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_running) StopRunning();
  return rc::OK;
}

// Restarts the output for the requested size and rate on the selected card. Any output already
// running is stopped first, even if the new request is then refused.
corvel::RESULT CDeckLink::Initialize(std::uint32_t width, std::uint32_t height, std::uint32_t num, std::uint32_t den) {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int n = static_cast<int>(num), d = static_cast<int>(den);
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) StopRunning();
    if (!m_selected) {
      CRV_LOG1(3, "<CDeckLink::Initialize> <Monitor device not selected (%d,%d) %d/%d>", w, h, n, d);
      return rc::MONITOR_DEVICE;
    }
    if (width == 0 || height == 0 || num == 0 || den == 0) {
      CRV_LOG1(2, "<CDeckLink::Initialize> <Invalid parameter (%d,%d) %d/%d>", w, h, n, d);
      return rc::INVALID_ARG;
    }
    ReleaseAndClear(m_output);
    m_reqWidth = width;
    m_reqHeight = height;
    m_reqNum = num;
    m_reqDen = den;
    // Cleared before the card is tried, so a failed attempt also takes back the change mark.
    m_changed = false;
    const HRESULT hr = QueryFrom(m_selected->deckLink, IID_IDeckLinkOutput, &m_output);
    if (FAILED(hr) || m_output == nullptr) {
      CRV_LOG1(2, "<CDeckLink::Initialize> <Could not obtain the IDeckLinkOutput interface - result = %08x>",
               static_cast<unsigned>(hr));
      m_output = nullptr;
      return rc::MONITOR_DEVICE;
    }
    // Has to come before StartRunning, as it chooses the display mode that gets enabled.
    if (!ModeCheck()) {
      CRV_LOG1(3, "<CDeckLink::Initialize> <Not supported mode (%d,%d) %d/%d>", w, h, n, d);
      return rc::INVALID_ARG;
    }
    StartRunning();
    CRV_LOG1(3, "<CDeckLink::Initialize> <Running=%d (%d,%d) %d/%d>", m_running ? 1 : 0, w, h, n, d);
    // StartRunning returns nothing and reports success through m_running.
    return m_running ? rc::OK : rc::MONITOR_DEVICE;
  } catch (const std::exception&) {
    CRV_LOG1(2, "<CDeckLink::Initialize> <Exception (%d,%d) %d/%d>", w, h, n, d);
    return rc::MONITOR_DEVICE;
  }
}

// Translates the card's link setting into 1, 2 or 4. On failure links is 0 and the result false,
// so callers can choose their own fallback.
bool CDeckLink::ReadLinks(IDeckLinkConfiguration* config, int* links) {
  std::int64_t value = 0;
  *links = 0;
  if (FAILED(config->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &value))) return false;
  if (value == bmdLinkConfigurationSingleLink) *links = 1;
  else if (value == bmdLinkConfigurationDualLink) *links = 2;
  else if (value == bmdLinkConfigurationQuadLink) *links = 4;
  else {
    CRV_LOG1(3, "SDI Link %x (%llx) Unknown", static_cast<unsigned>(value), static_cast<unsigned long long>(value));
    return false;
  }
  return true;
}

// Among the modes with the requested size and the selected pixel format, takes the one with the
// requested rate or else the nearest. True therefore means that the size and format were found,
// not that the rate is exact.
bool CDeckLink::ModeCheck() {
  Trace trace(this, "CDeckLink::ModeCheck");
  IDeckLinkDisplayModeIterator* modes = nullptr;
  const HRESULT hr = m_output->GetDisplayModeIterator(&modes);
  if (FAILED(hr) || modes == nullptr) {
    CRV_LOG1(2, "<CDeckLink::ModeCheck> <Could not obtain the video output display mode iterator - result = %08x>",
             static_cast<unsigned>(hr));
    return false;
  }
  // May be halved further down: a 3840-wide request for 60/1 on two links is looked up as 30.
  double wanted = static_cast<double>(m_reqNum) / static_cast<double>(m_reqDen);
  bool output444 = false;
  int links = 1;
  IDeckLinkConfiguration* config = nullptr;
  if (SUCCEEDED(QueryFrom(m_selected->deckLink, IID_IDeckLinkConfiguration, &config)) && config != nullptr) {
    bool flag = false;
    output444 = SUCCEEDED(config->GetFlag(bmdDeckLinkConfig444SDIVideoOutput, &flag)) && flag;
    int read = 0;
    // A link setting that cannot be read counts as a single link.
    links = ReadLinks(config, &read) ? read : 1;
    config->Release();
  }
  // Rates of 50 and above go out as two half-rate streams on these links.
  if ((m_reqWidth > 1920 ? links == 2 : (output444 && links == 1)) && wanted >= 50.0) wanted *= 0.5;

  // Starts far above ordinary rate differences, so the first candidate is taken. For a wanted 24,
  // a 23.976 mode is off by 0.024 and beats a 25 mode, which is off by 1.
  double best = 1000.0;
  bool found = false;
  IDeckLinkDisplayMode* mode = nullptr;
  while (modes->Next(&mode) == S_OK && mode != nullptr) {
    BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
    if (static_cast<std::uint32_t>(mode->GetWidth()) == m_reqWidth &&
        static_cast<std::uint32_t>(mode->GetHeight()) == m_reqHeight &&
        SUCCEEDED(m_output->DoesSupportVideoMode(mode->GetDisplayMode(), m_pixelFormat, 0, &support, nullptr)) &&
        support != bmdDisplayModeNotSupported) {
      found = true;
      BMDTimeValue duration = 0;
      BMDTimeScale scale = 0;
      mode->GetFrameRate(&duration, &scale);
      const double rate = duration != 0 ? static_cast<double>(scale) / static_cast<double>(duration) : 0.0;
      // Exact comparison works because equal ratios divide to the same double: 24/1 and 24000/1000
      // both give 24. Halving is exact as well.
      if (rate == wanted) {
        m_displayMode = mode->GetDisplayMode();
        m_timeScale = scale;
        m_frameDuration = duration;
        // The break skips the release at the end of the loop, so the mode is released here.
        ReleaseAndClear(mode);
        break;
      }
      if (std::fabs(wanted - rate) < best) {
        m_displayMode = mode->GetDisplayMode();
        m_timeScale = scale;
        m_frameDuration = duration;
        best = std::fabs(wanted - rate);
      }
    }
    ReleaseAndClear(mode);
  }
  modes->Release();
  CRV_LOG1(3, "<CDeckLink::ModeCheck><Use frame rate %lld/%lld for %d/%d>", static_cast<long long>(m_timeScale),
           static_cast<long long>(m_frameDuration), static_cast<int>(m_reqNum), static_cast<int>(m_reqDen));
  return found;
}

// Enables the output and prepares the white frame; each failing step leaves m_running false.
void CDeckLink::StartRunning() {
  CRV_LOG1(3, "<CDeckLink::StartRunning>");
  if (m_output == nullptr) {
    CRV_LOG1(3, "<CDeckLink::StartRunning><Device not seleted>");
    return;
  }
  // Set before any frame is created, so that frame memory is requested from AllocateBuffer.
  m_output->SetVideoOutputFrameMemoryAllocator(this);
  m_startCounter = 0;
  if (FAILED(m_output->EnableVideoOutput(m_displayMode, bmdVideoOutputFlagDefault))) {
    CRV_LOG1(3, "<CDeckLink::StartRunning><Failed EnableVideoOutput>");
    StopRunning();
    return;
  }
  m_rowBytes = RowBytes(m_pixelFormat, m_width);
  // The exact size SetFrame demands of a picture: 1920x1080 in 10-bit YUV is 5120 * 1080 = 5529600
  // bytes.
  m_frameBytes = m_rowBytes * m_height;
  ReleaseAndClear(m_whiteFrame);
  if (FAILED(m_output->CreateVideoFrame(static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height),
                                        static_cast<std::int32_t>(m_rowBytes), m_pixelFormat, bmdFrameFlagDefault,
                                        &m_whiteFrame)) ||
      m_whiteFrame == nullptr) {
    m_whiteFrame = nullptr;
    CRV_LOG1(3, "<CDeckLink::StartRunning><Failed CreateVideoFrame (%d,%d)>", static_cast<int>(m_width),
             static_cast<int>(m_height));
    StopRunning();
    return;
  }
  void* bytes = nullptr;
  if (SUCCEEDED(m_whiteFrame->GetBytes(&bytes)) && bytes != nullptr) {
    // All bits set, in either pixel format; SetFrame shows this frame when it cannot use the
    // caller's picture.
    std::memset(bytes, 0xFF,
                static_cast<std::size_t>(m_whiteFrame->GetHeight()) * static_cast<std::size_t>(m_whiteFrame->GetRowBytes()));
  }
  // Set last, because SetFrame takes it to mean that the output and the white frame are ready.
  m_running = true;
}

// Shows the caller's picture if its size and colour match the running output, and the white frame
// otherwise. Without a running output it does nothing. The card reads the caller's memory
// directly, so data must stay valid until the call returns.
void CDeckLink::SetFrame(void* data, std::uint32_t size, int colour) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_output == nullptr || !m_running || m_whiteFrame == nullptr) return;
  IDeckLinkMutableVideoFrame* made = nullptr;
  try {
    // A borrowed pointer to whichever frame is shown; only made holds a reference to release here.
    IDeckLinkVideoFrame* frame = m_whiteFrame;
    if (data != nullptr && size == m_frameBytes && colour == m_colorFormat) {
      // Set only around CreateVideoFrame, during which the driver calls AllocateBuffer and
      // receives this pointer. Left set, it would give the caller's memory to a later allocation
      // of the same size.
      m_pendingBuffer = data;
      const HRESULT hr = m_output->CreateVideoFrame(static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height),
                                                    static_cast<std::int32_t>(m_rowBytes), m_pixelFormat,
                                                    bmdFrameFlagDefault, &made);
      m_pendingBuffer = nullptr;
      if (SUCCEEDED(hr) && made != nullptr) {
        frame = made;
      } else {
        made = nullptr;
        CRV_LOG1(3, "<CDeckLink::SetFrame><use white buffer %p %d %d %d %d failed to alocate>", data,
                 static_cast<int>(size), static_cast<int>(m_frameBytes), colour, static_cast<int>(m_colorFormat));
      }
    } else {
      CRV_LOG1(3, "<CDeckLink::SetFrame><use white buffer %p %d %d %d %d>", data, static_cast<int>(size),
               static_cast<int>(m_frameBytes), colour, static_cast<int>(m_colorFormat));
    }
    if (FAILED(m_output->DisplayVideoFrameSync(frame))) {
      CRV_LOG1(3, "<CDeckLink::SetFrame><DisplayVideoFrameSync: failed %lld>", static_cast<long long>(m_startCounter));
    }
    // The driver hands the caller's memory back through ReleaseBuffer.
    ReleaseAndClear(made);
  } catch (const std::exception&) {
    m_pendingBuffer = nullptr;
    ReleaseAndClear(made);
    CRV_LOG1(3, "<CDeckLink::SetFrame><Exception>");
  }
}

// Width, height and colour work both ways: they bring in what the caller last knew and take back
// the current values. A caller holding 1920 while 3840 is selected gets changed = true and 3840 in
// return.
corvel::RESULT CDeckLink::GetState(bool* changed, bool* notSelected, int* width, int* height, int* colour) {
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must be worked out before the values are overwritten below.
    const bool differs = (width != nullptr && *width != static_cast<int>(m_width)) ||
                         (height != nullptr && *height != static_cast<int>(m_height)) ||
                         (colour != nullptr && *colour != m_colorFormat);
    // With no selection, changed is false and notSelected carries the news. m_changed is not
    // cleared here, so it is reported again until Initialize runs.
    if (changed != nullptr) *changed = m_selected ? (m_changed || differs) : false;
    if (notSelected != nullptr) *notSelected = !m_selected;
    if (width != nullptr) *width = static_cast<int>(m_width);
    if (height != nullptr) *height = static_cast<int>(m_height);
    if (colour != nullptr) *colour = m_colorFormat;
    return rc::OK;
  } catch (const std::exception&) {
    return rc::MONITOR_DEVICE;
  }
}

// A missing selection gives NOT_PREPARED here but NOT_SUPPORTED in SetSdiLinkConfig, so callers
// cannot treat the two alike.
corvel::RESULT CDeckLink::GetSdiLinkConfig(int* links) {
  if (links == nullptr) return rc::INVALID_ARG;
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_selected) return rc::NOT_PREPARED;
    IDeckLinkConfiguration* config = nullptr;
    if (FAILED(QueryFrom(m_selected->deckLink, IID_IDeckLinkConfiguration, &config)) || config == nullptr) {
      return rc::NOT_SUPPORTED;
    }
    const bool ok = ReadLinks(config, links);
    config->Release();
    return ok ? rc::OK : rc::NOT_SUPPORTED;
  } catch (const std::exception&) {
    CRV_LOG1(3, "<CDeckLink::GetSdiLinkConfig><Exception>");
    return rc::EXCEPTION;
  }
}

corvel::RESULT CDeckLink::SetSdiLinkConfig(int links) {
  BMDLinkConfiguration code = 0;
  if (links == 1) code = bmdLinkConfigurationSingleLink;
  else if (links == 2) code = bmdLinkConfigurationDualLink;
  else if (links == 4) code = bmdLinkConfigurationQuadLink;
  else return rc::INVALID_ARG;
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_selected) return rc::NOT_SUPPORTED;
    IDeckLinkConfiguration* config = nullptr;
    if (FAILED(QueryFrom(m_selected->deckLink, IID_IDeckLinkConfiguration, &config)) || config == nullptr) {
      return rc::NOT_SUPPORTED;
    }
    config->SetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, code);
    // The result of SetInt is not used; the setting is read back, and success means that the card
    // now reports the requested number of links.
    int now = 0;
    const bool ok = ReadLinks(config, &now);
    config->Release();
    return ok && now == links ? rc::OK : rc::NOT_SUPPORTED;
  } catch (const std::exception&) {
    CRV_LOG1(3, "<CDeckLink::SetSdiLinkConfig><Exception>");
    return rc::EXCEPTION;
  }
}

// Answers the version stored when the cards were listed, without asking the driver again. Either
// pointer may be null.
corvel::RESULT CDeckLink::GetApiVersion(int* driverVersion, int* requiredVersion) {
  const std::shared_ptr<DeckLinkDeviceInfo> selected = m_selected;
  if (!selected) return rc::NOT_PREPARED;
  if (driverVersion != nullptr) *driverVersion = static_cast<int>(selected->apiVersion);
  if (requiredVersion != nullptr) *requiredVersion = static_cast<int>(kRequiredApiVersion);
  return rc::OK;
}

namespace {

// The card interfaces are set up before the instance and shut down after it.
struct DeckLinkHolder {
  struct Com {
    Com() : initialized(SUCCEEDED(CoInitialize(nullptr))) {}
    ~Com() {
      // CoUninitialize must balance a successful CoInitialize, so a failed one is not undone.
      if (initialized) CoUninitialize();
    }
    bool initialized;
  } com;
  // Has to stay below com: members are built in order of declaration and destroyed in reverse.
  CDeckLink deckLink;
};

}  // namespace

// The holder is built on the first call and lives until the program exits.
CDeckLink* GetDeckLinkInstance() {
  static DeckLinkHolder holder;
  return &holder.deckLink;
}

// This and the two getters below take m_mutex, so code already holding it must read the members
// directly.
bool CDeckLink::IsRunning() {
  std::lock_guard guard(m_mutex);
  return m_running;
}

// Is 0 after Unselect, until the next Select.
std::uint32_t CDeckLink::GetBitDepth() {
  std::lock_guard guard(m_mutex);
  return m_bitDepth;
}

// Keeps the value of the last selection after Unselect, so it does not show whether anything is
// selected.
std::int32_t CDeckLink::GetColorFormat() {
  std::lock_guard guard(m_mutex);
  return m_colorFormat;
}
