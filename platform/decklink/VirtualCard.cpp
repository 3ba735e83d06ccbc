// The virtual SDI card: a card driver (libDeckLinkVirtual.so) whose cards,
// display modes, link settings and injected failures come from the text file
// named by QUILLMAR_SDI_VIRTUAL_CARD (README.md). Each output it enables
// writes the frames it shows, at the display mode's cadence, to a raw v210 or
// r210 stream in the configured folder, with an index file beside it.
#include <decklink/DeckLinkAPI.h>
#include <decklink/DeckLinkDriver.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Plays configured cards into files instead of onto a cable. DeckLinkDriverOpen reads the text
// file into a DriverConfig, makes the output folder and builds a VirtualDriver with one
// VirtualCard per card section. A caller enables an output mode, creates frames and shows them;
// the first shown frame opens the stream and index files, and later ones append to both until the
// output is disabled. Objects count their own references. In each card one mutex guards the output
// state and another the call counters behind the injected failures.
constexpr const char* kConfigVariable = "QUILLMAR_SDI_VIRTUAL_CARD";

// The frame rate is timeScale / frameDuration: 25000 and 1000 give 25 frames a second. A frame is
// accepted only in one of the listed formats.
struct ModeConfig {
  std::string name;
  BMDDisplayMode id = 0;
  long width = 0;
  long height = 0;
  BMDTimeValue frameDuration = 0;
  BMDTimeScale timeScale = 0;
  std::vector<BMDPixelFormat> formats;
};

// The defaults describe a card whose section has no entries, except that it then has no display
// modes. Where a has... field is false, the matching query returns E_FAIL instead of a value.
struct CardConfig {
  bool hasModel = true;
  std::string model = "Virtual SDI Card";
  std::int64_t connections = bmdVideoConnectionSDI;
  bool hasAudio = true;
  std::int64_t audioChannels = 16;
  int output444 = 0;  // -1: the read fails
  bool hasLinks = true;
  std::int64_t links = bmdLinkConfigurationSingleLink;
  // output, modes, enable, frame, allocator -> the first call that fails
  std::map<std::string, std::int64_t> failures;
  std::vector<ModeConfig> modes;
};

struct DriverConfig {
  fs::path output;
  bool paced = true;
  bool hasApi = true;
  std::uint32_t api = 0x0A090000;
  std::vector<CardConfig> cards;
};

// Carriage return counts as a blank, so files with CR LF line ends parse the same way.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Leaves *out untouched on failure, so a default already stored there survives. Base 0 lets
// strtoll accept 0x10 as 16 and 010 as 8. The check on end refuses trailing text such as "12px",
// and errno catches values too large for the type.
bool ParseInt(const std::string& s, std::int64_t min, std::int64_t max, std::int64_t* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParsePixelFormat(const std::string& s, BMDPixelFormat* out) {
  static const std::pair<const char*, BMDPixelFormat> kNames[] = {
      {"2vuy", bmdFormat8BitYUV}, {"v210", bmdFormat10BitYUV}, {"ARGB", bmdFormat8BitARGB},
      {"BGRA", bmdFormat8BitBGRA}, {"r210", bmdFormat10BitRGB}};
  for (const auto& [name, value] : kNames) {
    if (s == name) {
      *out = value;
      return true;
    }
  }
  return false;
}

// A four-character code ("23ps") or a number.
bool ParseModeId(const std::string& s, BMDDisplayMode* out) {
  std::int64_t v = 0;
  // The number is tried first, so "1080" is the number 1080 and not a four-character code. "23ps"
  // stops the number parser at 'p', falls through and packs to 0x32337073, first character in the
  // highest byte.
  if (ParseInt(s, 0, std::numeric_limits<std::uint32_t>::max(), &v)) {
    *out = static_cast<BMDDisplayMode>(v);
    return true;
  }
  if (s.size() != 4) return false;
  std::uint32_t code = 0;
  for (char c : s) code = (code << 8) | static_cast<unsigned char>(c);
  *out = code;
  return true;
}

bool ParseVersion(const std::string& s, std::uint32_t* out) {
  unsigned a = 0, b = 0, c = 0;
  char tail = 0;
  // The extra %c matches only if something follows the third number, which turns the count into 4
  // and refuses "10.9.0b". "10.9.0" gives 3 and packs to 0x0A090000; the 255 limit keeps each part
  // inside its own byte.
  if (std::sscanf(s.c_str(), "%u.%u.%u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 || c > 255) return false;
  *out = (a << 24) | (b << 16) | (c << 8);
  return true;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) {
    cur = Trim(cur);
    // Empty parts are dropped, so "v210,,r210" gives two entries.
    if (!cur.empty()) parts.push_back(cur);
  }
  return parts;
}

// "NAME ID WIDTH HEIGHT DURATION SCALE FORMAT[,FORMAT...]"
bool ParseMode(const std::string& value, ModeConfig* mode) {
  std::istringstream in(value);
  std::string id, w, h, d, t, formats;
  if (!(in >> mode->name >> id >> w >> h >> d >> t >> formats)) return false;
  std::string extra;
  // A seventh blank is an error, which also means the format list may not contain spaces: "v210,
  // r210" is refused because "r210" arrives here as an extra word.
  if (in >> extra) return false;
  std::int64_t v = 0;
  if (!ParseModeId(id, &mode->id)) return false;
  if (!ParseInt(w, 1, 16384, &v)) return false;
  mode->width = static_cast<long>(v);
  if (!ParseInt(h, 1, 16384, &v)) return false;
  mode->height = static_cast<long>(v);
  // The lower limit of 1 on duration and scale keeps the division in DisplayVideoFrameSync away
  // from zero and every frame interval positive.
  if (!ParseInt(d, 1, std::numeric_limits<std::int32_t>::max(), &mode->frameDuration)) return false;
  if (!ParseInt(t, 1, std::numeric_limits<std::int32_t>::max(), &mode->timeScale)) return false;
  for (const std::string& f : Split(formats, ',')) {
    BMDPixelFormat pf = 0;
    if (!ParsePixelFormat(f, &pf)) return false;
    mode->formats.push_back(pf);
  }
  return true;
}

// Returns false for an unknown key or bad value, which ReadConfig reports with the line number. A
// repeated key overwrites the earlier value, except that "mode" adds a mode and "fail" adds to or
// replaces entries by name.
bool ParseCardKey(const std::string& key, const std::string& value, CardConfig* card) {
  if (key == "model") {
    card->hasModel = value != "none";
    card->model = card->hasModel ? value : std::string();
    return true;
  }
  if (key == "connections") return ParseInt(value, 0, 0xFFFF, &card->connections);
  if (key == "audio") {
    card->hasAudio = value != "none";
    return !card->hasAudio || ParseInt(value, 0, 64, &card->audioChannels);
  }
  if (key == "444") {
    if (value == "on") card->output444 = 1;
    else if (value == "off") card->output444 = 0;
    else if (value == "none") card->output444 = -1;
    else return false;
    return true;
  }
  if (key == "links") {
    // "none" matches no name below and falls through to success with the old links value kept but
    // hidden. Other words must parse as a number.
    card->hasLinks = value != "none";
    if (value == "single") card->links = bmdLinkConfigurationSingleLink;
    else if (value == "dual") card->links = bmdLinkConfigurationDualLink;
    else if (value == "quad") card->links = bmdLinkConfigurationQuadLink;
    else if (card->hasLinks) return ParseInt(value, 0, std::numeric_limits<std::uint32_t>::max(), &card->links);
    return true;
  }
  if (key == "fail") {
    for (std::string f : Split(value, ',')) {
      // "name@N": the call fails from its N-th time on.
      std::int64_t from = 1;
      const auto at = f.find('@');
      if (at != std::string::npos) {
        // "frame@3" stores 3, so two calls succeed and the third and later ones fail. Without "@N"
        // the stored 1 makes the first call fail already.
        if (!ParseInt(f.substr(at + 1), 1, 1000000, &from)) return false;
        f.erase(at);
      }
      if (f != "output" && f != "modes" && f != "enable" && f != "frame" && f != "allocator") return false;
      card->failures[f] = from;
    }
    return true;
  }
  if (key == "mode") {
    ModeConfig mode;
    if (!ParseMode(value, &mode)) return false;
    card->modes.push_back(std::move(mode));
    return true;
  }
  return false;
}

// Stops at the first bad line and leaves config partly filled, so the caller must drop it on
// false.
bool ReadConfig(const fs::path& file, DriverConfig* config, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto hash = line.find('#');
    // Everything from '#' on is a comment, wherever it stands, so no value can contain that
    // character.
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    if (line == "[card]") {
      config->cards.emplace_back();
      continue;
    }
    // Only the first '=' separates, so a value may contain more of them.
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      *error = where + "expected key = value";
      return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    bool ok = true;
    // Once a [card] line has been seen, entries go to the latest card. The driver-wide keys
    // output, paced and api must therefore stand before the first [card]; after it they are
    // refused as unknown card keys.
    if (!config->cards.empty()) {
      ok = ParseCardKey(key, value, &config->cards.back());
    } else if (key == "output") {
      config->output = value;
      ok = !value.empty();
    } else if (key == "paced") {
      ok = value == "yes" || value == "no";
      config->paced = value == "yes";
    } else if (key == "api") {
      config->hasApi = value != "none";
      ok = !config->hasApi || ParseVersion(value, &config->api);
    } else {
      ok = false;
    }
    if (!ok) {
      *error = where + "bad entry '" + line + "'";
      return false;
    }
  }
  if (config->output.empty()) {
    *error = file.string() + ": no output folder";
    return false;
  }
  return true;
}

// Smallest row length in bytes for a format; 0 marks an unknown format, which CreateVideoFrame
// refuses.
std::uint64_t MinRowBytes(BMDPixelFormat format, std::uint64_t width) {
  switch (format) {
    // v210 rows are padded to blocks of 48 pixels in 128 bytes. A width of 1920 gives 40 blocks
    // and 5120 bytes; 1280 rounds up from 26.7 to 27 blocks and 3456 bytes.
    case bmdFormat10BitYUV: return (width + 47) / 48 * 128;
    case bmdFormat8BitYUV: return width * 2;
    case bmdFormat8BitARGB:
    case bmdFormat8BitBGRA:
    case bmdFormat10BitRGB: return width * 4;
    default: return 0;
  }
}

std::string FormatName(BMDPixelFormat format) {
  // The value of this format is not made of four letters, so it needs its name spelled out. The
  // others unpack from the highest byte down, giving "v210" for 10-bit YUV.
  if (format == bmdFormat8BitARGB) return "ARGB";
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((format >> (24 - 8 * i)) & 0xFF);
  return s;
}

// 64-bit FNV-1a: the xor comes before the multiplication. The index stores it per frame so that a
// stream can be checked against it without keeping the source pictures.
std::uint64_t Fnv1a(const unsigned char* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Streams of all cards of this process are numbered in one series.
std::atomic<unsigned> g_streamNumber{0};

// Reference counting shared by the small objects below.
template <class Base>
class RefCounted : public Base {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The result of the decrement is kept in a local because refs_ is gone after the delete. The
    // count starts at 1, owned by whoever created the object, so a plain new needs no AddRef.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Holds its own copy of the mode, so it stays valid after the card is gone.
class VirtualDisplayMode final : public RefCounted<IDeckLinkDisplayMode> {
 public:
  explicit VirtualDisplayMode(ModeConfig mode) : mode_(std::move(mode)) {}
  HRESULT GetName(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = mode_.name;
    return S_OK;
  }
  BMDDisplayMode GetDisplayMode() override { return mode_.id; }
  long GetWidth() override { return mode_.width; }
  long GetHeight() override { return mode_.height; }
  HRESULT GetFrameRate(BMDTimeValue* duration, BMDTimeScale* scale) override {
    if (duration != nullptr) *duration = mode_.frameDuration;
    if (scale != nullptr) *scale = mode_.timeScale;
    return S_OK;
  }

 private:
  ModeConfig mode_;
};

class VirtualModeIterator final : public RefCounted<IDeckLinkDisplayModeIterator> {
 public:
  explicit VirtualModeIterator(std::vector<ModeConfig> modes) : modes_(std::move(modes)) {}
  HRESULT Next(IDeckLinkDisplayMode** mode) override {
    if (mode == nullptr) return E_POINTER;
    *mode = nullptr;
    // The end is reported as S_FALSE with a null mode. Since S_FALSE passes SUCCEEDED, callers
    // must compare with S_OK or test the pointer.
    if (next_ >= modes_.size()) return S_FALSE;
    *mode = new VirtualDisplayMode(modes_[next_++]);
    return S_OK;
  }

 private:
  std::vector<ModeConfig> modes_;
  std::size_t next_ = 0;
};

// A frame over memory from the application's allocator (given back on the
// last release) or from the card itself.
class VirtualFrame final : public RefCounted<IDeckLinkMutableVideoFrame> {
 public:
  VirtualFrame(long width, long height, long rowBytes, BMDPixelFormat format, void* bytes,
               IDeckLinkMemoryAllocator* allocator)
      : width_(width), height_(height), rowBytes_(rowBytes), format_(format), bytes_(bytes), allocator_(allocator) {
    // The frame keeps the allocator it was made with, so a later change of the card's allocator
    // does not affect where its memory goes back.
    if (allocator_ != nullptr) allocator_->AddRef();
  }
  long GetWidth() override { return width_; }
  long GetHeight() override { return height_; }
  long GetRowBytes() override { return rowBytes_; }
  BMDPixelFormat GetPixelFormat() override { return format_; }
  BMDFrameFlags GetFlags() override { return bmdFrameFlagDefault; }
  HRESULT GetBytes(void** buffer) override {
    if (buffer == nullptr) return E_POINTER;
    *buffer = bytes_;
    return S_OK;
  }

 private:
  ~VirtualFrame() override {
    if (allocator_ != nullptr) {
      // The buffer goes back before the reference is dropped, because that release may destroy the
      // allocator. Memory from the card itself was allocated with 64-byte alignment and must be
      // freed with the same alignment.
      allocator_->ReleaseBuffer(bytes_);
      allocator_->Release();
    } else {
      ::operator delete(bytes_, std::align_val_t(64));
    }
  }

  long width_, height_, rowBytes_;
  BMDPixelFormat format_;
  void* bytes_;
  IDeckLinkMemoryAllocator* allocator_;
};

class VirtualCard final : public IDeckLink,
                          public IDeckLinkAttributes,
                          public IDeckLinkConfiguration,
                          public IDeckLinkOutput {
 public:
  VirtualCard(CardConfig config, std::size_t index, fs::path output, bool paced)
      : config_(std::move(config)), index_(index), output_(std::move(output)), paced_(paced) {}

  // The base interfaces each bring their own IUnknown, so the one under IDeckLink is handed out
  // every time to give the card a single identity. Only queries for the output interface count
  // towards "output": with "output@2" the first succeeds and later ones are refused.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IDeckLink*>(this);
    } else if (IsEqualIID(iid, IID_IDeckLinkAttributes)) {
      *out = static_cast<IDeckLinkAttributes*>(this);
    } else if (IsEqualIID(iid, IID_IDeckLinkConfiguration)) {
      *out = static_cast<IDeckLinkConfiguration*>(this);
    } else if (IsEqualIID(iid, IID_IDeckLinkOutput) && !Fails("output")) {
      *out = static_cast<IDeckLinkOutput*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDeckLink
  HRESULT GetModelName(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    if (!config_.hasModel) return E_FAIL;
    *name = config_.model;
    return S_OK;
  }

  // IDeckLinkAttributes
  HRESULT GetInt(BMDDeckLinkAttributeID id, std::int64_t* value) override {
    if (value == nullptr) return E_POINTER;
    // The lock is needed for the link values, which SetInt may change from another thread.
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == BMDDeckLinkVideoOutputConnections) {
      *value = config_.connections;
      return S_OK;
    }
    if (id == BMDDeckLinkMaximumAudioChannels) {
      if (!config_.hasAudio) return E_FAIL;
      *value = config_.audioChannels;
      return S_OK;
    }
    if (id == bmdDeckLinkConfigSDIOutputLinkConfiguration) {
      if (!config_.hasLinks) return E_FAIL;
      *value = config_.links;
      return S_OK;
    }
    return E_INVALIDARG;
  }

  // IDeckLinkConfiguration (GetInt is shared with the attributes: the ids differ)
  HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) override {
    if (value == nullptr) return E_POINTER;
    if (id != bmdDeckLinkConfig444SDIVideoOutput || config_.output444 < 0) return E_FAIL;
    *value = config_.output444 == 1;
    return S_OK;
  }
  HRESULT SetInt(BMDDeckLinkConfigurationID id, std::int64_t value) override {
    if (id != bmdDeckLinkConfigSDIOutputLinkConfiguration) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    // A set value becomes readable even on a card configured with "links = none", which until then
    // failed the read.
    config_.hasLinks = true;
    config_.links = value;
    return S_OK;
  }

  // IDeckLinkOutput
  HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoOutputFlags,
                               BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode) override {
    if (result == nullptr) return E_POINTER;
    *result = bmdDisplayModeNotSupported;
    if (resultMode != nullptr) *resultMode = nullptr;
    const ModeConfig* m = FindMode(mode);
    // An unsupported mode or format is an answer, not an error: the call returns S_OK and the
    // result says not supported.
    if (m == nullptr) return S_OK;
    if (std::find(m->formats.begin(), m->formats.end(), format) != m->formats.end()) {
      *result = bmdDisplayModeSupported;
      if (resultMode != nullptr) *resultMode = new VirtualDisplayMode(*m);
    }
    return S_OK;
  }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override {
    if (iterator == nullptr) return E_POINTER;
    *iterator = nullptr;
    if (Fails("modes")) return E_FAIL;
    *iterator = new VirtualModeIterator(config_.modes);
    return S_OK;
  }
  HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The new allocator gains its reference before the old one loses its own, so setting the same
    // allocator again cannot destroy it in between. Null returns the card to its own memory.
    if (allocator != nullptr) allocator->AddRef();
    if (allocator_ != nullptr) allocator_->Release();
    allocator_ = allocator;
    return S_OK;
  }
  HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Fails("enable")) return E_FAIL;
    // A second enable needs a DisableVideoOutput first. The failure count above has already moved
    // by then, so refused calls count towards "enable@N" too.
    if (enabled_ != nullptr) return E_ACCESSDENIED;
    enabled_ = FindMode(mode);
    if (enabled_ == nullptr) return E_INVALIDARG;
    // Files are not opened here, because their names and headers need the pixel format, which is
    // known only with the first frame. Clearing started_ lets that frame leave without waiting.
    stream_.reset();
    index_file_.reset();
    shown_ = 0;
    started_ = false;
    return S_OK;
  }
  HRESULT DisableVideoOutput() override {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = nullptr;
    stream_.reset();
    index_file_.reset();
    return S_OK;
  }
  HRESULT CreateVideoFrame(std::int32_t width, std::int32_t height, std::int32_t rowBytes, BMDPixelFormat format,
                           BMDFrameFlags, IDeckLinkMutableVideoFrame** frame) override {
    if (frame == nullptr) return E_POINTER;
    *frame = nullptr;
    if (Fails("frame")) return E_FAIL;
    // A width of zero or less is passed as 0 so that a negative number does not turn into a huge
    // unsigned one; the next test then refuses it.
    const std::uint64_t minRow = MinRowBytes(format, width > 0 ? static_cast<std::uint64_t>(width) : 0);
    if (width <= 0 || height <= 0 || minRow == 0 || rowBytes < 0 || static_cast<std::uint64_t>(rowBytes) < minRow) {
      return E_INVALIDARG;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height);
    // The allocator interface takes a 32-bit size, so a larger product would be cut short by the
    // cast below. A 1920x1080 v210 frame needs 5120 * 1080 = 5529600 bytes.
    if (size > std::numeric_limits<std::uint32_t>::max()) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    void* bytes = nullptr;
    if (allocator_ != nullptr) {
      // A failed or empty block is refused; the card never writes through it.
      const HRESULT hr = allocator_->AllocateBuffer(static_cast<std::uint32_t>(size), &bytes);
      if (FAILED(hr) || bytes == nullptr) return E_OUTOFMEMORY;
    } else {
      // This failure applies only to the card's own memory; with an application allocator set, the
      // call is neither made nor counted.
      if (Fails("allocator")) return E_OUTOFMEMORY;
      bytes = ::operator new(static_cast<std::size_t>(size), std::align_val_t(64), std::nothrow);
      if (bytes == nullptr) return E_OUTOFMEMORY;
    }
    *frame = new VirtualFrame(width, height, rowBytes, format, bytes, allocator_);
    return S_OK;
  }
  HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) override {
    if (frame == nullptr) return E_POINTER;
    // Held through the wait and the writes, so enabled_ and the streams cannot change under the
    // frame. A DisableVideoOutput from another thread waits until this frame is out.
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ == nullptr) return E_ACCESSDENIED;
    const BMDPixelFormat format = frame->GetPixelFormat();
    const long width = frame->GetWidth();
    const long height = frame->GetHeight();
    const long rowBytes = frame->GetRowBytes();
    void* bytes = nullptr;
    // The size is compared first, so the width cast further down is known to be positive. Rows may
    // be longer than the minimum but not shorter.
    if (width != enabled_->width || height != enabled_->height ||
        std::find(enabled_->formats.begin(), enabled_->formats.end(), format) == enabled_->formats.end() ||
        rowBytes < 0 || static_cast<std::uint64_t>(rowBytes) < MinRowBytes(format, static_cast<std::uint64_t>(width)) ||
        FAILED(frame->GetBytes(&bytes)) || bytes == nullptr) {
      return E_INVALIDARG;
    }
    // One stream holds one pixel format; changing it takes a disable and a new enable, which
    // starts new files.
    if (stream_ != nullptr && format != streamFormat_) return E_INVALIDARG;
    if (stream_ == nullptr && !OpenStream(format)) return E_FAIL;

    // Out at the mode's cadence: frame n leaves one frame duration after n-1.
    if (paced_ && started_) std::this_thread::sleep_until(next_);
    const auto now = Clock::now();
    // A late frame moves the schedule instead of causing a burst to catch up. At 40 ms a frame,
    // one due at 40 that arrives at 55 goes out at 55, and the next is due at 95.
    const auto out = paced_ && started_ ? std::max(next_, now) : now;
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(enabled_->frameDuration) /
                                      static_cast<double>(enabled_->timeScale)));
    next_ = out + interval;
    started_ = true;

    // Whole rows are written, padding included, and the hash covers the same bytes. A reader must
    // take the row length from the size in the index: 5529600 / 1080 = 5120.
    const std::size_t size = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
    const auto* data = static_cast<const unsigned char*>(bytes);
    stream_->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushing each frame lets a reader follow the files while the output runs, and brings write
    // errors to light before the check at the end.
    stream_->flush();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(out.time_since_epoch()).count();
    char line[160];
    // One index line per frame: number from 0, size in bytes, format, hash and output time in
    // microseconds. The time comes from the steady clock, so only differences between lines mean
    // anything.
    std::snprintf(line, sizeof line, "%" PRIu64 " %zu %s %016" PRIx64 " %lld\n", shown_, size,
                  FormatName(format).c_str(), Fnv1a(data, size), static_cast<long long>(micros));
    *index_file_ << line;
    index_file_->flush();
    // Advances even if a write failed. The stream's error state lasts, so later frames fail too
    // until the output is enabled again.
    ++shown_;
    return stream_->good() && index_file_->good() ? S_OK : E_FAIL;
  }
  HRESULT DisableAudioOutput() override { return S_OK; }

 private:
  ~VirtualCard() override {
    if (allocator_ != nullptr) allocator_->Release();
  }

  // Counts the call; true when it is to fail.
  bool Fails(const char* what) {
    const auto f = config_.failures.find(what);
    // Calls without a configured failure are not counted. The failures map does not change after
    // construction, so reading it needs no lock.
    if (f == config_.failures.end()) return false;
    std::lock_guard<std::mutex> lock(callMutex_);
    return ++calls_[what] >= f->second;
  }

  // The pointer leads into config_.modes, which stays unchanged for the card's life, so enabled_
  // can keep it. If two modes share an id, the first one wins.
  const ModeConfig* FindMode(BMDDisplayMode id) const {
    for (const ModeConfig& m : config_.modes) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }

  // "card<index>-<number>.<v210|r210|...>" and "<that>.index"; the number
  // runs over every output this process enabled.
  bool OpenStream(BMDPixelFormat format) {
    std::string ext = FormatName(format);
    for (int attempt = 0; attempt < 10000; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "card%zu-%04u.%s", index_, ++g_streamNumber, ext.c_str());
      const fs::path path = output_ / name;
      std::error_code ec;
      // A file left by an earlier run is not overwritten: if card0-0001.v210 exists, the next
      // number is tried. The attempt limit ends the search in a crowded folder.
      if (fs::exists(path, ec)) continue;
      auto stream = std::make_unique<std::ofstream>(path, std::ios::binary);
      auto index = std::make_unique<std::ofstream>(path.string() + ".index");
      if (!*stream || !*index) return false;
      *index << "# " << ext << ' ' << enabled_->width << 'x' << enabled_->height << ' ' << enabled_->timeScale
             << '/' << enabled_->frameDuration << ' ' << enabled_->name << '\n';
      // The members are set only once both files are open, so a non-null stream_ implies a
      // non-null index_file_, which DisplayVideoFrameSync relies on.
      stream_ = std::move(stream);
      index_file_ = std::move(index);
      streamFormat_ = format;
      return true;
    }
    return false;
  }

  CardConfig config_;
  std::size_t index_;
  fs::path output_;
  bool paced_;
  std::atomic<ULONG> refs_{1};
  std::mutex callMutex_;
  std::map<std::string, std::int64_t> calls_;
  std::mutex mutex_;
  IDeckLinkMemoryAllocator* allocator_ = nullptr;
  const ModeConfig* enabled_ = nullptr;
  std::unique_ptr<std::ofstream> stream_;
  std::unique_ptr<std::ofstream> index_file_;
  BMDPixelFormat streamFormat_ = 0;
  std::uint64_t shown_ = 0;
  bool started_ = false;
  Clock::time_point next_{};
};

class VirtualDriver final : public RefCounted<IDeckLinkDriver> {
 public:
  explicit VirtualDriver(const DriverConfig& config) : hasApi_(config.hasApi), api_(config.api) {
    for (std::size_t i = 0; i < config.cards.size(); ++i) {
      // The driver owns the first reference of each card. The index counts from 0 in file order
      // and becomes the number in the stream file names.
      cards_.push_back(new VirtualCard(config.cards[i], i, config.output, config.paced));
    }
  }
  std::uint32_t GetApiVersion() override { return hasApi_ ? api_ : 0; }
  std::uint32_t GetDeviceCount() override { return static_cast<std::uint32_t>(cards_.size()); }
  HRESULT GetDevice(std::uint32_t index, IDeckLink** device) override {
    if (device == nullptr) return E_POINTER;
    *device = nullptr;
    if (index >= cards_.size()) return E_INVALIDARG;
    // The added reference belongs to the caller, so a card can outlive the driver that listed it.
    cards_[index]->AddRef();
    *device = cards_[index];
    return S_OK;
  }

 private:
  ~VirtualDriver() override {
    for (VirtualCard* c : cards_) c->Release();
  }
  bool hasApi_;
  std::uint32_t api_;
  std::vector<VirtualCard*> cards_;
};

}  // namespace

// C linkage keeps the symbol name plain and default visibility exports it, so that the loader can
// find it with dlsym. Each call reads the configuration again and makes new cards.
extern "C" __attribute__((visibility("default"))) HRESULT DeckLinkDriverOpen(IDeckLinkDriver** driver) {
  if (driver == nullptr) return E_POINTER;
  *driver = nullptr;
  const char* file = std::getenv(kConfigVariable);
  // Without the variable the driver declines quietly, so a machine with no virtual card configured
  // just sees no driver. Errors in a named file are printed to stderr.
  if (file == nullptr || *file == '\0') return E_FAIL;
  DriverConfig config;
  std::string error;
  if (!ReadConfig(file, &config, &error)) {
    std::fprintf(stderr, "virtual SDI card: %s\n", error.c_str());
    return E_FAIL;
  }
  std::error_code ec;
  fs::create_directories(config.output, ec);
  // The folder itself is tested rather than the result of creating it, since an existing folder is
  // just as good.
  if (!fs::is_directory(config.output, ec)) {
    std::fprintf(stderr, "virtual SDI card: output folder %s cannot be made\n", config.output.c_str());
    return E_FAIL;
  }
  *driver = new VirtualDriver(config);
  return S_OK;
}
