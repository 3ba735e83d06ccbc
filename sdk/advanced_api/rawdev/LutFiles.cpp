// LUT and matrix files: 1D text tables (.lut, .txt) and .spi1d, .cube 3D
// LUTs with their binary cache beside them, and 3x3 matrices.
#include "rawdev/LutManager.h"

#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/FileReplace.h"
#include "rawdev/LutText.h"
#include "platform/os/Text.h"

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using platform::os::WideToUtf8;

constexpr std::int32_t kLength = CLutManager::kCurveLength;

// Bounds of every 1D text table: the linear values of 16-bit code values 0
// and 65535 with black at 512 and white at 5472.
const float kTextLutMin = std::bit_cast<float>(0xBDBE440Cu);  // -0.09290323
// Both bounds equal what addUserGamma computes for its normal range: (0 - 512) / 4960 * 0.9 =
// -0.0929 and (65535 - 512) / 4960 * 0.9 = 11.7985.
const float kTextLutMax = std::bit_cast<float>(0x413CC6C6u);  // 11.798529

// The depth is the base-2 logarithm of the row count, so 1024 rows give 10. A 0 marks a length the
// text loader refuses, 2048 for example.
int DepthForLength(std::int64_t length) {
  switch (length) {
    case 256: return 8;
    case 1024: return 10;
    case 4096: return 12;
    case 65536: return 16;
    default: return 0;
  }
}

// ------------------------------------------------------------ .spi1d

corvel::RESULT LoadSpi1d(CLutManager& manager, std::istream& in, const std::wstring& name, const std::string& path) {
  std::int32_t length = 0;
  // Without a From line both bounds stay at 9999 and are registered that way.
  float lo = 9999.0f;
  float hi = 9999.0f;
  bool header = true;
  // Zero-filled at full size, so slots the file does not reach hold 0 until the padding below.
  std::vector<float> entries(static_cast<std::size_t>(kLength), 0.0f);
  std::int64_t stored = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      const auto tok = lut_text::Tokens(line);
      if (tok.size() == 1) {
        // A line with a single token, such as the opening brace, ends the header; the token itself
        // is not compared. Header lines other than Length and From are passed over.
        header = false;
      } else if (tok.size() == 2 && tok[0] == "Length") {
        length = lut_text::ReadInt(tok[1]);
      } else if (tok.size() == 3 && tok[0] == "From") {
        lo = static_cast<float>(lut_text::ReadReal(tok[1]));
        hi = static_cast<float>(lut_text::ReadReal(tok[2]));
      }
      continue;
    }
    // Without this the closing brace would be stored as one more entry.
    if (line == "}") continue;
    // Rows beyond 65536 are read but dropped, which keeps the index inside the table. An empty
    // line still takes a slot, with the value 0, and only the first column of a row is used.
    if (stored < kLength) {
      const auto tok = lut_text::Tokens(line);
      entries[static_cast<std::size_t>(stored++)] = tok.empty() ? 0.0f : static_cast<float>(lut_text::ReadReal(tok[0]));
    }
  }

  // Without a usable Length the entries actually read give it; a file with
  // neither has nothing to register.
  if (length <= 0) length = static_cast<std::int32_t>(stored);
  if (length <= 0) {
    CRV_LOG(1, "<CLutManager::load1DLut> <Invalid LUT length in %s>", path.c_str());
    return corvel::rc::FAIL;
  }
  float maximum = hi;
  if (length != kLength) {
    const float diff = hi - lo;
    // The registered table has 65536 entries whatever the file holds, so the upper bound moves to
    // keep the spacing between entries. From 0 to 1 with 4096 entries gives 0 + 1 * 65536 / 4096 =
    // 16, and entry i still stands for i / 4096.
    maximum = static_cast<float>(static_cast<double>(lo) + static_cast<double>(diff) * 65536.0 / length);
    CRV_LOG1(2, "<CLutManager::load1DLut> <Lut Length not equal 65536 (%d), replace Maximum %f to %f>", length,
             static_cast<double>(hi), static_cast<double>(maximum));
    // Inputs above the file's own range repeat its last entry. A Length above 65536 needs no
    // padding because no slot is left; its shrunken maximum then covers just the entries that were
    // kept.
    if (length < kLength) {
      const float last = entries[static_cast<std::size_t>(length - 1)];
      for (std::int32_t i = length; i < kLength; ++i) entries[static_cast<std::size_t>(i)] = last;
    }
  }
  // Neither call overwrites. Loading a name that is already registered keeps the first table and
  // range and still returns OK.
  manager.addLut(CLutManager::Table::Lut, name, entries.data(), kLength, 2, 0);
  manager.addLutRange(name, lo, maximum);
  return corvel::rc::OK;
}

// ------------------------------------------------------------ cube cache

constexpr std::size_t kCacheHeader = 24;

// Each lattice point takes four floats, 16 bytes. An edge of 33 gives 35937 points and 24 + 574992
// = 575016 bytes. The edge comes in as 64 bits so the cube of it is not computed in 32.
std::uint64_t CacheBytes(std::int64_t n) { return kCacheHeader + 16u * static_cast<std::uint64_t>(n * n * n); }

// ok stays false when stat fails, and load3DLut then treats the cache as out of date.
struct FileTimes {
  bool ok = false;
  std::int64_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
};

FileTimes StatFile(const std::filesystem::path& p) {
  FileTimes t;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return t;
  t.ok = true;
  t.size = static_cast<std::int64_t>(st.st_size);
  t.mtime = st.st_mtim;
  t.ctime = st.st_ctim;
  return t;
}

// The comparison is strict, so equal times are not older in either direction and a cache stamped
// at the same instant as its cube still counts as fresh.
bool Older(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Reads and checks a cache; false when it does not describe a whole cube.
bool ReadCache(std::istream& in, std::int64_t fileSize, lut_text::CubeText& out) {
  // Layout: edge at byte 0, profile at 4, minimum at 8, maximum at 16, then the floats, all in the
  // byte order of the machine. memcpy is used because a char array gives no alignment for the
  // wider types.
  char header[kCacheHeader];
  if (!in.read(header, sizeof header)) return false;
  std::int32_t n = 0;
  std::int32_t profile = 0;
  double lo = 0.0;
  double hi = 0.0;
  std::memcpy(&n, header, 4);
  std::memcpy(&profile, header + 4, 4);
  std::memcpy(&lo, header + 8, 8);
  std::memcpy(&hi, header + 16, 8);
  // The edge is bounded before it is cubed or sizes the allocation below, so a damaged header
  // cannot ask for a huge table.
  if (n < 1 || n > CLutManager::kMaxCubeEdge) return false;
  // The size has to match exactly: a truncated file and one with trailing bytes are both refused.
  if (static_cast<std::uint64_t>(fileSize) != CacheBytes(n)) return false;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  std::vector<float> table(static_cast<std::size_t>(n) * n * n * 4);
  if (!in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size() * sizeof(float))))
    return false;
  // The result is written only after the last check, so a refused cache leaves out as the caller
  // passed it.
  out.edge = n;
  out.profile = profile;
  out.minimum = lo;
  out.maximum = hi;
  out.table = std::move(table);
  return true;
}

// Writes the layout ReadCache expects, and the two have to change together. The header carries no
// version field, so a new layout that kept the total size would be read as the old one.
std::string CacheImage(const lut_text::CubeText& cube) {
  std::string bytes(kCacheHeader, '\0');
  const std::int32_t n = cube.edge;
  std::memcpy(bytes.data(), &n, 4);
  std::memcpy(bytes.data() + 4, &cube.profile, 4);
  std::memcpy(bytes.data() + 8, &cube.minimum, 8);
  std::memcpy(bytes.data() + 16, &cube.maximum, 8);
  bytes.append(reinterpret_cast<const char*>(cube.table.data()), cube.table.size() * sizeof(float));
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------- 1D LUT

corvel::RESULT CLutManager::load1DLut(std::wstring widePath) {
  // The first line of a text table decides its layout, the rows go into integer planes, the row
  // count is checked against the layout, and the values are then scaled and widened to 65536
  // entries. The .spi1d form branches off early because it holds real numbers and its own range.
  const std::string path = WideToUtf8(widePath);
  CRV_LOG2(3, "<CLutManager::load1DLut> <load LUT %s>", path.c_str());
  const std::filesystem::path file = ToFsPath(widePath);
  if (!lut_text::HasExtension(file, {".lut", ".txt", ".spi1d"})) return corvel::rc::FAIL;

  const std::wstring name = lut_text::WideStem(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    CRV_LOG(1, "<CLutManager::load1DLut> <LUT %s Open error", path.c_str());
    return corvel::rc::FAIL;
  }
  if (lut_text::HasExtension(file, {".spi1d"})) return LoadSpi1d(*this, in, name, path);

  // Three planes of 65536 slots each whatever the file's length, plane c starting at c * kLength.
  // Slots without a row stay 0.
  std::vector<std::int32_t> raw(3u * kLength, 0);
  // -1 means that no line has been seen yet; from the first line on this is the number of data
  // rows stored.
  std::int64_t lineCount = -1;
  std::int32_t channels = 0;
  std::int64_t length = 0;
  int inDepth = 0;
  int outDepth = 0;
  std::int64_t largest = 0;
  std::size_t columns = 0;

  lut_text::LineReader reader(in);
  std::string line;
  while (reader.next(line)) {
    const auto tok = lut_text::Tokens(line);
    if (lineCount == -1) {
      if (tok.size() == 3 && tok[0] == "LUT:") {
        channels = lut_text::ReadInt(tok[1]);
        length = lut_text::ReadInt(tok[2]);
        // Refusing unknown lengths here also keeps a zero out of the division by length further
        // down.
        if (DepthForLength(length) == 0) {
          CRV_LOG(1, "<CLutManager::load1DLut> <Unknown LUT header type (LUT:) for %s>", path.c_str());
          return corvel::rc::FAIL;
        }
        columns = 1;
        lineCount = 0;
        continue;
      }
      if (tok.size() == 1 && tok[0].substr(0, 3) == "LUT") {
        // The number in this header is the output depth and fixes the scale; the input depth comes
        // later from the number of rows.
        if (tok[0] == "LUT8") outDepth = 8;
        else if (tok[0] == "LUT10") outDepth = 10;
        else if (tok[0] == "LUT12") outDepth = 12;
        else if (tok[0] == "LUT16") outDepth = 16;
        else {
          CRV_LOG(1, "<CLutManager::load1DLut> <Unknown LUT header type (LUT) for %s>", path.c_str());
          return corvel::rc::FAIL;
        }
        columns = 4;
        lineCount = 0;
        continue;
      }
      if (tok.size() != 3 && tok.size() != 4) {
        CRV_LOG(1, "<CLutManager::load1DLut> <Unknown LUT column type for %s>", path.c_str());
        return corvel::rc::FAIL;
      }
      // There is no header, so this line is already data: it sets the column count and falls
      // through to be stored as row 0.
      columns = tok.size();
      lineCount = 0;
    }

    // With three channels in one column the planes follow one another, so 1024 entries allow 3072
    // lines. Otherwise the limit is one full plane. Checking it before the store keeps every row
    // index inside its plane.
    const std::int64_t limit = channels == 3 ? 3 * length : kLength;
    if (lineCount >= limit) {
      CRV_LOG(1, "<CLutManager::load1DLut> <LUT length too long in %s>", path.c_str());
      return corvel::rc::FAIL;
    }
    if (tok.size() != columns) {
      CRV_LOG(1, "<CLutManager::load1DLut> <Column size change detect in %s>", path.c_str());
      return corvel::rc::FAIL;
    }
    // Tracks the largest value on the way, which later decides or checks the output depth.
    auto store = [&](std::int64_t channel, std::int64_t row, std::string_view token) {
      const std::int32_t v = lut_text::ReadInt(token);
      raw[static_cast<std::size_t>(channel * kLength + row)] = v;
      largest = std::max<std::int64_t>(largest, v);
    };
    if (columns >= 3) {
      // The last three columns are the channels: with four columns first is 1 and the leading one
      // is ignored, with three it is 0.
      const std::size_t first = columns - 3;
      for (std::size_t c = 0; c < 3; ++c) store(static_cast<std::int64_t>(c), lineCount, tok[first + c]);
    } else if (channels == 3) {
      store(lineCount / length, lineCount % length, tok[0]);
    } else {
      store(0, lineCount, tok[0]);
    }
    ++lineCount;
  }

  if (channels == 1) {
    // The store limit for a single channel is the whole plane, so a file with more or fewer rows
    // than its header promised is caught here.
    if (lineCount != length) {
      CRV_LOG(1, "<CLutManager::load1DLut> <Invalid LUT length in LUT:1 in %s>", path.c_str());
      return corvel::rc::FAIL;
    }
    inDepth = DepthForLength(length);
  } else if (channels == 3) {
    if (lineCount != 3 * length) {
      CRV_LOG(1, "<CLutManager::load1DLut> <Invalid LUT length in LUT:3 in %s>", path.c_str());
      return corvel::rc::FAIL;
    }
    inDepth = DepthForLength(length);
  } else {
    // No length was declared, so the number of rows has to be one of the known ones. A file
    // without any line arrives with -1 and is refused here as well.
    inDepth = DepthForLength(lineCount);
    if (inDepth == 0) {
      CRV_LOG(1, "<CLutManager::load1DLut> <Invalid LUT length in %s>", path.c_str());
      return corvel::rc::FAIL;
    }
    length = lineCount;
  }

  // Without a declared depth the smallest of 8, 10, 12 and 16 bits that holds the largest value is
  // taken, so 940 means 10 bits. When a declared depth is exceeded it is only logged, and those
  // entries end up above 1.0.
  if (outDepth == 0) {
    outDepth = largest < 256 ? 8 : (largest < 1024 ? 10 : (largest < 4096 ? 12 : 16));
  } else if (largest >= (std::int64_t{1} << outDepth)) {
    CRV_LOG1(2, "<CLutManager::load1DLut> <LUT value exceedes 100%% in %s>", path.c_str());
  }
  CRV_LOG2(3, "<CLutManager::load1DLut>  inbpp=%d, outbpp=%d, luttype=%d, dim=%dx%d, line=%d, maxval=%d", inDepth,
           outDepth, channels, static_cast<int>(columns), static_cast<int>(length), static_cast<int>(lineCount),
           static_cast<int>(std::min<std::int64_t>(largest, INT32_MAX)));

  // Widen to 65536 entries by linear interpolation between the rows.
  const int planes = channels == 1 ? 1 : 3;
  // The top code of the output depth becomes 1.0, for example 1023 at 10 bits.
  const float scale = static_cast<float>((std::int64_t{1} << outDepth) - 1);
  std::vector<float> wide(static_cast<std::size_t>(3 * kLength), 0.0f);
  for (int c = 0; c < planes; ++c) {
    const std::int32_t* src = &raw[static_cast<std::size_t>(c) * kLength];
    float* dst = &wide[static_cast<std::size_t>(c) * kLength];
    // A 16-bit table already has one row per entry, so there is nothing to interpolate.
    if (inDepth == 16) {
      for (std::int32_t i = 0; i < kLength; ++i) dst[i] = static_cast<float>(src[i]) / scale;
      continue;
    }
    // Number of output entries per row: 64 for a 10-bit input. Entry 100 then lies 36/64 of the
    // way from row 1 to row 2.
    const std::int32_t step = 1 << (16 - inDepth);
    for (std::int32_t i = 0; i < kLength; ++i) {
      const std::int32_t row = i / step;
      const float lo = static_cast<float>(src[row]) / scale;
      // The last step holds the final row flat. At 10 bits, row + 1 would be slot 1024, which no
      // line filled, and the curve would fall towards 0 at its top end.
      const float hi = i >= kLength - step ? lo : static_cast<float>(src[row + 1]) / scale;
      dst[i] = lo + (hi - lo) * static_cast<float>(i % step) / static_cast<float>(step);
    }
  }

  if (channels == 1) {
    addLut(Table::Lut, name, wide.data(), kLength, 2, 0);
  } else {
    // The planes in wide lie kLength apart, which is the stride InitRGB copies with.
    addLutRGB(name, wide.data(), kLength, 0);
  }
  addLutRange(name, kTextLutMin, kTextLutMax);
  return corvel::rc::OK;
}

// ---------------------------------------------------------------- 3D LUT

corvel::RESULT CLutManager::load3DLut(std::wstring widePath, std::wstring prefix, std::int32_t* profile) {
  // Tries the binary cache first and parses the text only when the cache is absent, stale or
  // broken. Both ways end in registerCube, and a parsed cube then renews the cache.
  const std::string path = WideToUtf8(widePath);
  CRV_LOG2(3, "CLutManager::load3DLut <load 3DLUT [%s] %s>", WideToUtf8(prefix).c_str(), path.c_str());
  const std::filesystem::path file = ToFsPath(widePath);
  if (!lut_text::HasExtension(file, {".cube"})) return corvel::rc::FAIL;

  std::ifstream in(file, std::ios::binary);
  if (!in) {
    CRV_LOG(1, "<CLutManager::load3DLut> <File Open error %s>", path.c_str());
    return corvel::rc::FAIL;
  }
  const std::wstring name = prefix + lut_text::WideStem(file);
  // Cleared once the cube is open, so a failure after this point leaves 0 instead of the caller's
  // old value.
  if (profile != nullptr) *profile = 0;

  std::filesystem::path cachePath = file;
  // Appended, not substituted: look.cube gets the cache look.cube.bin.
  cachePath += ".bin";
  const std::string cacheText = cachePath.string();

  // Shared by the cached and the parsed cube so that both register the same way. The profile
  // reported is the one of the file just read, even when the name was already taken and addLut
  // kept the earlier entry.
  auto registerCube = [&](const lut_text::CubeText& cube) {
    addLut(Table::Lut, name, cube.table.data(), cube.edge, 4, 0);
    addLutRange(name, static_cast<float>(cube.minimum), static_cast<float>(cube.maximum));
    if (profile != nullptr) *profile = cube.profile;
  };

  // The cache stands for the cube while it is at least as new as the cube's
  // last write and last change (a cube copied in with an old write time
  // still has a new change time). A cube of 50 bytes or less always takes
  // a usable cache.
  std::ifstream cacheIn(cachePath, std::ios::binary);
  if (cacheIn) {
    const FileTimes cube = StatFile(file);
    const FileTimes cache = StatFile(cachePath);
    const bool fresh = cube.ok && cache.ok &&
                       (cube.size <= 50 || (!Older(cache.mtime, cube.mtime) && !Older(cache.mtime, cube.ctime)));
    if (fresh) {
      lut_text::CubeText cached;
      if (ReadCache(cacheIn, cache.size, cached)) {
        registerCube(cached);
        CRV_LOG2(3, "<CLutManager::load3DLut> <Load binary [%s]>", WideToUtf8(name).c_str());
        return corvel::rc::OK;
      }
      // A damaged cache is not an error: the text is parsed below and the cache is written again.
      CRV_LOG1(2, "<CLutManager::load3DLut> <Broken binary ignored %s>", cacheText.c_str());
    } else {
      CRV_LOG2(3, "<CLutManager::load3DLut> <New cube found %s>", path.c_str());
    }
    cacheIn.close();
  }

  lut_text::CubeText cube;
  // Every status except Ok returns, so past the switch the cube has been parsed completely.
  switch (lut_text::ParseCube(in, cube, true)) {
    case lut_text::CubeStatus::Ok:
      break;
    case lut_text::CubeStatus::TooBig:
      CRV_LOG(1, "<CLutManager::load3DLut> <LUT size too big>");
      return corvel::rc::FAIL;
    case lut_text::CubeStatus::TooManyEntries:
      return corvel::rc::FAIL;
    case lut_text::CubeStatus::TooFewEntries:
      CRV_LOG(1, "<CLutManager::load3DLut> <Too few entries (%lld of %d^3) in %s>",
              static_cast<long long>(cube.lastEntry + 1), cube.edge, path.c_str());
      return corvel::rc::FAIL;
    case lut_text::CubeStatus::NoSize:
    case lut_text::CubeStatus::SecondSize:
      CRV_LOG(1, "<CLutManager::load3DLut> <Invalid Cube %s>", path.c_str());
      return corvel::rc::FAIL;
  }
  CRV_LOG2(3, "<CLutManager::load3DLut> Imp3D datptr=(%d) ", static_cast<int>(cube.lastEntry));
  registerCube(cube);

  // The cube is registered by now, so a failed write, in a read-only folder for example, is only
  // logged. The next load simply parses the text again.
  if (!platform::os::WriteFileReplacing(cachePath, CacheImage(cube))) {
    CRV_LOG(1, "<CLutManager::load3DLut> <File creation error %s>", path.c_str());
  } else {
    CRV_LOG2(3, "<CLutManager::load3DLut> <Create binary %s>", cacheText.c_str());
  }
  return corvel::rc::OK;
}

// ---------------------------------------------------------------- 3x3 matrix

corvel::RESULT CLutManager::load3x3Matrix(std::wstring widePath) {
  const std::string path = WideToUtf8(widePath);
  CRV_LOG2(3, "<CLutManager::load3x3Matrix> <load 3x3 %s>", path.c_str());
  const std::filesystem::path file = ToFsPath(widePath);
  if (!lut_text::HasExtension(file, {".matrix", ".txt", ".spimtx"})) return corvel::rc::FAIL;

  float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::wstring name = lut_text::WideStem(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    CRV_LOG(1, "<CLutManager::load3x3Matrix> <File Open error (3x3)>");
    return corvel::rc::FAIL;
  }

  if (lut_text::HasExtension(file, {".spimtx"})) {
    // A 3x4 matrix; its fourth column (the offsets) is dropped. Numbers are
    // read whitespace-separated, independent of the process locale.
    std::string word;
    int index = 0;
    // Eleven numbers are enough, since the twelfth is the last offset. Indices 3 and 7 are the
    // offsets of the first two rows, so number 4 lands in m[3]. When the file ends early the
    // remaining elements stay 0.
    for (int k = 0; k < 11 && (in >> word); ++k) {
      if (k == 3 || k == 7) continue;
      m[index++] = static_cast<float>(lut_text::ReadReal(word));
    }
  } else {
    lut_text::LineReader reader(in);
    std::string line;
    int rows = 0;
    while (reader.next(line)) {
      const auto tok = lut_text::Tokens(line);
      // A fourth row is refused before it could be written past the end of m.
      if (tok.size() != 3 || rows == 3) return corvel::rc::FAIL;
      for (int c = 0; c < 3; ++c) m[rows * 3 + c] = static_cast<float>(lut_text::ReadReal(tok[static_cast<std::size_t>(c)]));
      ++rows;
    }
    if (rows != 3) return corvel::rc::FAIL;
  }
  // Registered for both light ranges, so getMatrix finds the same matrix at 3200 and at 5600
  // kelvin. The table for kelvin 0 is not touched.
  addLut(Table::WarmMatrix, name, m, 9, 1, 0);
  addLut(Table::DayMatrix, name, m, 9, 1, 0);
  return corvel::rc::OK;
}
