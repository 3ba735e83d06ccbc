/*
 * Keeps a process-wide registry of named colour tables (curves, RGB curves, 3D cubes and 3x3
 * matrices) with the input ranges of the LUTs, and adjusts the colour set-up of decoded pictures.
 * New entries are allocated and filled before the exclusive lock is taken, so readers wait only
 * for the map insertion. Lookups run under the shared lock and hand out shared references, which
 * stay valid after the entry is removed or replaced. Inserting under a taken name keeps the first
 * entry, except in putCurve, which swaps in a new curve. The picture functions at the end run the
 * general set-up first and then correct its levels, with a gamut matrix to match.
 */
#include "rawdev/LutManager.h"

#include <fendrel/Log.h>
#include "base/SampleScale.h"
#include "rawdev/LutText.h"
#include <fendrel/UtilityHelper.h>
#include "platform/os/Text.h"
#include <fendrel/ColorParam.h>
#include <tolvane/Tolvane.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

using platform::os::WideToUtf8;

namespace {

// The entry of `map` named `name` (true), else the map's "DEFAULT" entry, or
// `none` without one (false). The caller holds the registry's lock.
template <class Map>
bool FindOrDefault(const Map& map, const std::wstring& name, const typename Map::mapped_type& none,
                   typename Map::mapped_type& out) {
  if (const auto it = map.find(name); it != map.end()) {
    out = it->second;
    return true;
  }
  const auto fallback = map.find(L"DEFAULT");
  out = fallback != map.end() ? fallback->second : none;
  return false;
}

// Counts the initialised entries, including removed ones that a reader still holds. It is atomic
// because the last reference can be dropped on any thread, outside the registry's lock.
std::atomic<std::int32_t> g_liveLuts{0};

constexpr char kNrtMagic[8] = {'T', 'A', 'V', 'R', 'B', 'C', 'U', 'B'};
// The last header word addNrtLut reads starts at byte 140, so 144 bytes cover every fixed offset
// it uses.
constexpr std::size_t kNrtHeaderBytes = 144;  // up to and including the table length word

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. Each byte
// is widened to unsigned first, since shifting a promoted int by 24 could reach the sign bit. The
// bytes 00 00 00 21 (hex) give 33.
std::uint32_t ReadBE32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

// ---------------------------------------------------------------- CLut

void CLutManager::CLut::AlignedFree::operator()(float* p) const noexcept { std::free(p); }

CLutManager::CLut::Buffer CLutManager::CLut::Allocate(std::size_t floats) {
  // 16-byte aligned; aligned_alloc wants a size that is a multiple of it.
  const std::size_t bytes = ((floats * sizeof(float)) + 15u) & ~static_cast<std::size_t>(15u);
  // A 3x3 matrix is 36 bytes and is rounded up to 48. A failed allocation gives an empty Buffer,
  // which the callers test for; the memory is released with free, as aligned_alloc requires.
  return Buffer(static_cast<float*>(std::aligned_alloc(16, bytes)));
}

// Works once per object: counted_ refuses a second call. The members are set only after the
// allocation succeeded, so a failure leaves the entry empty and uncounted. The data is copied, and
// the caller may free its own afterwards.
bool CLutManager::CLut::Init(std::wstring name, const float* data, std::int32_t length, std::int32_t kind,
                             std::int32_t typeCode) {
  if (data == nullptr || counted_) return false;
  std::size_t floats = 0;
  // For a cube, length is the edge and not the number of floats: 33 means 35937 points of four
  // floats, 143748 in all. The limit on the edge also bounds this product.
  if (kind == 4) {
    if (length < 1 || length > kMaxCubeEdge) return false;
    floats = static_cast<std::size_t>(length) * static_cast<std::size_t>(length) * static_cast<std::size_t>(length) * 4u;
  } else if (kind == 1 || kind == 2) {
    if (length < 1 || length > kCurveLength) return false;
    floats = static_cast<std::size_t>(length);
  } else {
    return false;
  }
  Buffer buffer = Allocate(floats);
  if (!buffer) {
    CRV_LOG(1, "<CLutManager::CLut::Init> <Memory Allocation Error>");
    return false;
  }
  corvel::Common::CUtilityHelper::_memcpy(buffer.get(), floats * sizeof(float), data, floats * sizeof(float));
  data_ = std::move(buffer);
  name_ = std::move(name);
  kind_ = kind;
  length_ = length;
  typeCode_ = typeCode;
  count_ = floats;
  counted_ = true;
  ++g_liveLuts;
  return true;
}

// Makes an entry of kind 3 with one buffer per channel. The source planes start kCurveLength
// floats apart even when length is shorter.
bool CLutManager::CLut::InitRGB(std::wstring name, const float* planes, std::int32_t length, std::int32_t typeCode) {
  if (planes == nullptr || counted_ || length < 1 || length > kCurveLength) return false;
  const std::size_t floats = static_cast<std::size_t>(length);
  // Collected in a local array, so if a later plane cannot be allocated the earlier ones are freed
  // on return and the entry stays untouched.
  std::array<Buffer, 3> made;
  for (auto& b : made) {
    b = Allocate(floats);
    if (!b) {
      CRV_LOG(1, "<CLutManager::CLut::Init> <Memory Allocation Error>");
      return false;
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    corvel::Common::CUtilityHelper::_memcpy(made[c].get(), floats * sizeof(float),
                                            planes + c * static_cast<std::size_t>(kCurveLength),
                                            floats * sizeof(float));
  }
  planes_ = std::move(made);
  name_ = std::move(name);
  kind_ = 3;
  length_ = length;
  typeCode_ = typeCode;
  // The count is per plane, not the sum of the three.
  count_ = floats;
  counted_ = true;
  ++g_liveLuts;
  return true;
}

CLutManager::CLut::~CLut() {
  // An entry whose initialisation failed was never added to the counter and must not be taken off
  // it.
  if (!counted_) return;
  const std::int32_t left = --g_liveLuts;
  CRV_LOG2(3, "<CLutManager::CLut::~CLut> Release <%s> (%d)", WideToUtf8(name_).c_str(), left);
}

std::int32_t CLutManager::CLut::LiveCount() { return g_liveLuts.load(); }

// ---------------------------------------------------------------- manager

CLutManager* CLutManager::GetInstance() {
  // Built on the first call; the language guarantees a single construction even when several
  // threads arrive at once.
  static CLutManager manager;
  return &manager;
}

CLutManager::CLutManager() { resetDefault(); }

CLutManager::~CLutManager() = default;

void CLutManager::resetDefault() {
  buildGamutMatrices();
  // Black and white codes of the default curves. Their distance of 4960 is the span addUserGamma
  // uses for its normal range.
  buildGammaLuts(512.0f, 5472.0f);
}

// The reference is to the live map, so the caller must hold mutex_ for as long as it uses it:
// shared for reading, exclusive for changes.
CLutManager::EntryMap& CLutManager::tableFor(Table table) {
  switch (table) {
    case Table::WarmMatrix: return warm_;
    case Table::DayMatrix: return day_;
    case Table::WorkMatrix: return work_;
    case Table::Lut: break;
  }
  return luts_;
}

const CLutManager::EntryMap& CLutManager::tableFor(Table table) const {
  // Reuses the choice above; the result becomes const again on return, so nothing can be changed
  // through it.
  return const_cast<CLutManager*>(this)->tableFor(table);
}

void CLutManager::addLut(Table table, std::wstring name, const float* data, std::int32_t length, std::int32_t kind,
                         std::int32_t typeCode) {
  auto entry = std::make_shared<CLut>();
  // Init takes a copy of the name because the original is moved into the map as its key below.
  // Data it refuses ends the call without a report to the caller.
  if (!entry->Init(name, data, length, kind, typeCode)) return;
  std::unique_lock lock(mutex_);
  // emplace leaves an existing entry of this name alone, and the new one is then released.
  tableFor(table).emplace(std::move(name), std::move(entry));
}

void CLutManager::addLutRGB(std::wstring name, const float* planes, std::int32_t length, std::int32_t typeCode) {
  auto entry = std::make_shared<CLut>();
  if (!entry->InitRGB(name, planes, length, typeCode)) return;
  std::unique_lock lock(mutex_);
  luts_.emplace(std::move(name), std::move(entry));
}

// The first range under a name stays, just as addLut keeps the first entry, so a repeated load
// does not mix an old table with a new range.
void CLutManager::addLutRange(const std::wstring& name, float minimum, float maximum) {
  std::unique_lock lock(mutex_);
  min_.emplace(name, minimum);
  max_.emplace(name, maximum);
}

// A false result can still deliver the DEFAULT entry, so callers have to test out itself to learn
// whether there is a table. The reference remains usable after a later removeLut.
bool CLutManager::getLut(std::wstring name, LutRef& out) const {
  std::shared_lock lock(mutex_);
  if (FindOrDefault(luts_, name, LutRef{}, out)) {
    CRV_LOG2(3, "<CLutManager::getLut> <request LUT <%s> found>", WideToUtf8(name).c_str());
    return true;
  }
  CRV_LOG2(2, "<CLutManager::getLut> <request LUT <%s> FAILED>", WideToUtf8(name).c_str());
  return false;
}

// An unknown name gives the lower bound of DEFAULT, or 0 when that is missing too. getLutMax
// follows the same rule, so both bounds fall back together.
float CLutManager::getLutMin(std::wstring name) const {
  std::shared_lock lock(mutex_);
  float value = 0.0f;
  if (!FindOrDefault(min_, name, 0.0f, value))
    CRV_LOG2(2, "<CLutManager::getLutMin> <getLutOctMin <%s> FAILED>", WideToUtf8(name).c_str());
  return value;
}

float CLutManager::getLutMax(std::wstring name) const {
  std::shared_lock lock(mutex_);
  float value = 0.0f;
  if (!FindOrDefault(max_, name, 0.0f, value))
    CRV_LOG2(2, "<CLutManager::getLutMax> <getLutOctMax <%s> FAILED>", WideToUtf8(name).c_str());
  return value;
}

bool CLutManager::getMatrix(std::uint32_t kelvin, std::wstring name, LutRef& out) const {
  // Kelvin 0 asks for the working matrix; 3200 reads the warm table, and 5000 itself already
  // belongs to the daylight one.
  const Table table = kelvin == 0 ? Table::WorkMatrix : (kelvin < 5000 ? Table::WarmMatrix : Table::DayMatrix);
  std::shared_lock lock(mutex_);
  if (FindOrDefault(tableFor(table), name, LutRef{}, out)) {
    CRV_LOG2(3, "<CLutManager::getMatrix> <get matrix <%s> found>", WideToUtf8(name).c_str());
    return true;
  }
  CRV_LOG1(2, "<CLutManager::getMatrix> <get matrix <%s> FAILED>", WideToUtf8(name).c_str());
  return false;
}

void CLutManager::getGamutMatrix(float out[9], std::int32_t colour, bool inverse, bool scaled) const {
  if (out == nullptr) return;
  const std::size_t set = colour == 8 ? 1 : 0;
  // The four variants of a set are ordered by two bits: inverse adds 2 and scaled adds 1, so the
  // inverse scaled matrix has index 3. Colour code 8 has its own set, and all other codes share
  // set 0.
  const std::size_t index = (inverse ? 2u : 0u) + (scaled ? 1u : 0u);
  std::shared_lock lock(mutex_);
  std::copy(ycbcr_[set][index].begin(), ycbcr_[set][index].end(), out);
}

// Unlike getLut this does not fall back to DEFAULT, so FAIL means the name itself is not
// registered. With a null out it works as a plain existence test.
corvel::RESULT CLutManager::getLutType(std::wstring name, std::int32_t* out) const {
  std::shared_lock lock(mutex_);
  const auto it = luts_.find(name);
  if (it == luts_.end()) return corvel::rc::FAIL;
  if (out != nullptr) *out = it->second->typeCode();
  return corvel::rc::OK;
}

corvel::RESULT CLutManager::getLutList(std::vector<std::wstring>* names) const {
  if (names == nullptr) return corvel::rc::FAIL;
  std::shared_lock lock(mutex_);
  // Names are appended; whatever the caller's vector already held stays in front.
  for (const auto& [key, entry] : luts_) names->push_back(key);
  return corvel::rc::OK;
}

corvel::RESULT CLutManager::removeLut(std::wstring name) {
  std::unique_lock lock(mutex_);
  // The range is dropped together with its table, otherwise a later LUT of the same name would
  // inherit it through emplace. An unknown name is not an error.
  if (luts_.erase(name) != 0) {
    min_.erase(name);
    max_.erase(name);
  }
  return corvel::rc::OK;
}

// The flag matters only when the name is new: it decides whether a range already stored under that
// name is overwritten or kept. Replacing an existing curve always brings its new range along.
corvel::RESULT CLutManager::putCurve(const std::wstring& name, const float* values, std::int32_t typeCode,
                                     float minimum, float maximum, bool overwriteRangeOnInsert) {
  // The new entry is made whole before the tables are touched; an existing
  // curve is replaced by it, never rewritten, so readers holding the old
  // entry keep consistent data.
  auto entry = std::make_shared<CLut>();
  if (!entry->Init(name, values, kCurveLength, 2, typeCode)) return corvel::rc::FAIL;
  std::unique_lock lock(mutex_);
  const auto it = luts_.find(name);
  if (it == luts_.end()) {
    luts_.emplace(name, std::move(entry));
    if (overwriteRangeOnInsert) {
      min_[name] = minimum;
      max_[name] = maximum;
    } else {
      min_.emplace(name, minimum);
      max_.emplace(name, maximum);
    }
    return corvel::rc::OK;
  }
  // Only a full-length single curve may be replaced. A cube or RGB table of the same name is
  // refused, with its range unchanged.
  if (it->second->kind() != 2 || it->second->length() != kCurveLength) return corvel::rc::FAIL;
  it->second = std::move(entry);
  min_[name] = minimum;
  max_[name] = maximum;
  return corvel::rc::OK;
}

corvel::RESULT CLutManager::add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count,
                                     float minimum, float maximum) {
  // More than 65536 values are accepted, but only the first 65536 are copied.
  if (data == nullptr || count < kCurveLength) return corvel::rc::FAIL;
  return putCurve(name, data, typeCode, minimum, maximum, true);
}

// Samples the user's curve at all 65536 codes and registers the result as a 1D LUT, replacing an
// earlier curve of the same name.
corvel::RESULT CLutManager::addUserGamma(std::wstring name, const CUserGamma::UserGammaConf& conf,
                                         const CUserGamma::UserGammaData& data) {
  // The wider range halves black and span to 256 and 2480. The lower bound stays at -0.0929, while
  // the upper one grows from about 11.80 to (65535 - 256) / 2480 * 0.9, about 23.69.
  const double s = conf.drange26 ? 2.0 : 1.0;
  const double black = 512.0 / s;
  const double span = 4960.0 / s;
  const float minimum = static_cast<float>((0.0 - black) / span * 0.9);
  const float maximum = static_cast<float>((65535.0 - black) / span * 0.9);

  CUserGamma curve;
  curve.setMode(conf);
  if (!curve.setData(data)) return corvel::rc::FAIL;
  // The data is set under the caller's own mode and the mode changes to 3 only afterwards, for
  // sampling. Working on a copy leaves conf as it was for the eotf tests below.
  CUserGamma::UserGammaConf sampling = conf;
  sampling.mode = 3;
  curve.setMode(sampling);

  // 959/876 in single precision: the output code range above 100 %.
  const double headroom = static_cast<double>(1.0947489f);
  std::vector<float> entries(kCurveLength);
  for (std::int32_t i = 0; i < kCurveLength; ++i) {
    // 65023 is 65535 - 512, so in the normal range code 512 gives 0 and code 65535 gives 1, and
    // codes below black go slightly negative. With black at 256 the top code comes out just above
    // 1.
    const double x = (static_cast<double>(i) - black) / 65023.0;
    const double v = curve.getVal(x);
    // For eotf 2 the value is placed in a 10-bit video scale: the offset is 64/1023, so v = 0
    // gives 0.0626 and v = 1 gives (959 + 64) / 1023 = 1.0. Otherwise v = 1 gives 1.0947.
    const double e = conf.eotf == 2 ? v * headroom * 876.0 / 1023.0 + 0.0625610948191593 : v * headroom;
    entries[static_cast<std::size_t>(i)] = static_cast<float>(e);
  }
  // The stored codes are not the eotf values: 1 becomes 2 and 2 becomes 1. getLutType returns the
  // stored ones.
  const std::int32_t typeCode = conf.eotf == 1 ? 2 : (conf.eotf == 2 ? 1 : 0);
  return putCurve(name, entries.data(), typeCode, minimum, maximum, false);
}

corvel::RESULT CLutManager::addNrtLut(std::wstring clipName, std::wstring lutName, std::span<const std::uint8_t> block) {
  // Clip A with LUT B becomes _A_B_. removeNrtLut builds the same key, so the two have to change
  // together.
  const std::wstring key = L"_" + clipName + L"_" + lutName + L"_";
  {
    std::shared_lock lock(mutex_);
    // An early exit that saves decoding a block already registered. The lock is released again
    // before the decoding, so the insertion at the end has to check once more.
    if (luts_.count(key) != 0) return corvel::rc::FAIL;
  }
  CRV_LOG(1, "<CNrtMeta> <LutMan> add %s / %s", WideToUtf8(clipName).c_str(), WideToUtf8(lutName).c_str());

  // The size is tested first so that the comparison cannot read past a short block.
  if (block.size() < sizeof(kNrtMagic) || std::memcmp(block.data(), kNrtMagic, sizeof(kNrtMagic)) != 0) {
    CRV_LOG(1, "<CNrtMeta> <LutMan> BNRT parse error 1");
    return corvel::rc::FAIL;
  }
  // Every field is checked against the bytes really present, in 64-bit
  // arithmetic, before it is used.
  if (block.size() < kNrtHeaderBytes) {
    CRV_LOG(1, "<CNrtMeta> <LutMan> BNRT 3D Illegal size");
    return corvel::rc::FAIL;
  }
  const std::uint8_t* p = block.data();
  if ((ReadBE32(p + 36) & 0x10u) == 0) {
    CRV_LOG(1, "<CNrtMeta> <LutMan> BNRT don't has 3D ");
    return corvel::rc::FAIL;
  }
  const std::uint64_t total = ReadBE32(p + 12);
  const std::uint64_t n = ReadBE32(p + 128);
  const std::uint64_t tableOffset = ReadBE32(p + 136);
  const std::uint64_t tableLength = ReadBE32(p + 140);
  // The table has to lie inside the declared total, and that total inside the bytes present. The
  // edge is limited before it is cubed. A point takes three floats, so an edge of 33 needs exactly
  // 431244 bytes.
  if (total > block.size() || tableOffset + tableLength > total || n < 1 ||
      n > static_cast<std::uint64_t>(kMaxCubeEdge) || tableLength != n * n * n * 12u) {
    CRV_LOG(1, "<CNrtMeta> <LutMan> BNRT 3D Illegal size");
    return corvel::rc::FAIL;
  }

  // The block lists red fastest, big-endian; the registry keeps blue fastest.
  std::vector<float> lattice(static_cast<std::size_t>(n * n * n * 4u), 0.0f);
  const std::uint8_t* table = p + tableOffset;
  for (std::uint64_t b = 0; b < n; ++b)
    for (std::uint64_t g = 0; g < n; ++g)
      for (std::uint64_t r = 0; r < n; ++r) {
        const std::uint8_t* src = table + ((b * n + g) * n + r) * 12u;
        // With n = 33 the point r = 1, g = 0, b = 0 is source entry 1 at byte 12 and goes to
        // lattice entry 1089, float 4356. The fourth float of each point keeps its 0.
        float* dst = &lattice[static_cast<std::size_t>(((r * n + g) * n + b) * 4u)];
        for (int c = 0; c < 3; ++c) dst[c] = std::bit_cast<float>(ReadBE32(src + 4 * c));
      }

  auto entry = std::make_shared<CLut>();
  if (!entry->Init(key, lattice.data(), static_cast<std::int32_t>(n), 4, 0)) return corvel::rc::FAIL;
  std::unique_lock lock(mutex_);
  // Another thread may have registered the same block meanwhile.
  if (!luts_.emplace(key, std::move(entry)).second) return corvel::rc::FAIL;
  // Reached only by the thread whose insertion succeeded. These cubes take input from 0 to 1.
  min_.emplace(key, 0.0f);
  max_.emplace(key, 1.0f);
  return corvel::rc::OK;
}

corvel::RESULT CLutManager::removeNrtLut(std::wstring clipName, std::wstring lutName) {
  CRV_LOG(1, "<CNrtMeta> <LutMan> remove %s / %s", WideToUtf8(clipName).c_str(), WideToUtf8(lutName).c_str());
  const std::wstring key = L"_" + clipName + L"_" + lutName + L"_";
  std::unique_lock lock(mutex_);
  // Table and range go in one locked step, so the same clip and LUT can be added again from a
  // clean start. A key that is not there still returns OK.
  luts_.erase(key);
  min_.erase(key);
  max_.erase(key);
  return corvel::rc::OK;
}

// ---------------------------------------------------------------- decoded pictures

namespace {

// The developed-RAW code range of the linear curve (input and output).
constexpr std::uint32_t kRawLinearBlack = 512;
// Both picture functions below look for exactly this pair in the output levels and replace it with
// full range.
constexpr std::uint32_t kRawLinearWhite = 6023;

// A range the user chose: 1 full, 2 legal. Any other code leaves the range
// to the picture.
bool RangeChosen(const ColorParam& colour) { return colour.input_range == 1 || colour.input_range == 2; }

// Depths outside 8 to 16 are clamped: 10 gives 1023, 4 gives 255 and 20 gives 65535.
std::uint32_t PictureFullWhite(std::int32_t bits) {
  const std::int32_t b = std::clamp(bits, 8, 16);
  return (std::uint32_t{1} << static_cast<std::uint32_t>(b)) - 1u;
}

}  // namespace

// Runs the RAW set-up and then corrects the levels and matrices for a decoded picture. The return
// value is the set-up's own, and the corrections are made whatever it is.
std::int32_t CLutManager::getPictureColorParam(tolvane_dev::RawDevControlColorConv* control,
                                               const ColorParam* colour, RawDevColorParam* holder,
                                               std::uint32_t kelvin, std::int32_t outputBits, std::int32_t mode,
                                               std::uint32_t codeBits) {
  if (control == nullptr || colour == nullptr || holder == nullptr)
    return getRawDevColorParam(control, colour, holder, kelvin, outputBits, mode);
  // Saved before the set-up runs, because it may put levels of its own into control.
  const std::uint32_t black = control->inputBlack;
  const std::uint32_t white = control->inputWhite;
  const std::int32_t result = getRawDevColorParam(control, colour, holder, kelvin, outputBits, mode);
  if (colour->input_gamma == ColorParam::GAMMA_LINEAR) {
    // The caller's levels describe the picture, and the input matrix goes
    // with them: a video-range picture's chroma spans 224/219 of its luma.
    // (The control's default matrix is the full-range one; kept with video
    // levels, saturated colours came out too strong.)
    control->inputBlack = black;
    control->inputWhite = white;
    // Levels without a positive span, such as 0 and 0, describe no range, so the matrix from the
    // set-up stays in that case.
    if (white > black) getGamutMatrix(control->inputMatrix, colour->input_color, true, ChromaScaledFor(black));
  } else if (!RangeChosen(*colour) && !LogCurveInput(colour->input_gamma) && white > black) {
    // No range chosen: the picture is read in the range it was recorded in,
    // which the caller's levels give (video range for the codecs unless the
    // clip says otherwise); the set-up's own rule would read it full range.
    control->inputBlack = black;
    control->inputWhite = white;
    getGamutMatrix(control->inputMatrix, colour->input_color, true, ChromaScaledFor(black));
  } else if (colour->input_range == 2 && !LogCurveInput(colour->input_gamma) && control->inputWhite > 4096u &&
             codeBits < samples::kWideBits) {
    // Legal range chosen for 16-bit samples widened from narrower codes.
    const samples::VideoLevels video = samples::WideVideoLevels(codeBits);
    // A white above 4096 cannot be on a scale of 12 bits or fewer, whose top code is 4095. The
    // levels then follow codeBits, since widened samples keep the video levels of their narrower
    // source.
    control->inputBlack = video.black;
    control->inputWhite = video.white;
    getGamutMatrix(control->inputMatrix, colour->input_color, true, ChromaScaledFor(video.black));
  }
  // Independent of the input branches above. The matrix is fetched again because its chroma
  // scaling depends on the black level, which has just moved from 512 to 0.
  if (outputBits == 16 && control->outputBlack == kRawLinearBlack && control->outputWhite == kRawLinearWhite) {
    control->outputBlack = 0;
    control->outputWhite = PictureFullWhite(16);
    getGamutMatrix(control->outputMatrix, colour->ict_color, false, ChromaScaledFor(control->outputBlack));
  }
  return result;
}

bool CLutManager::getPictureColorConvParam(tolvane_dev::RawDevControlColorConv* control, const ColorParam* colour,
                                           std::int32_t bits, std::int32_t mode) {
  const bool full = getColorConvParam(control, colour, bits, mode);
  // Tested after the call, so that null arguments still get the answer of getColorConvParam.
  if (control == nullptr || colour == nullptr) return full;
  // Applies at any output depth, unlike the 16-bit test in getPictureColorParam: for 10 bits the
  // white becomes 1023.
  if (control->outputBlack == kRawLinearBlack && control->outputWhite == kRawLinearWhite) {
    control->outputBlack = 0;
    control->outputWhite = PictureFullWhite(bits);
    // With input_gamma 0 the output matrix follows the colour space of the input; otherwise it
    // follows ict_color.
    getGamutMatrix(control->outputMatrix, colour->input_gamma != 0 ? colour->ict_color : colour->input_color, false,
                   ChromaScaledFor(control->outputBlack));
  }
  return full;
}
