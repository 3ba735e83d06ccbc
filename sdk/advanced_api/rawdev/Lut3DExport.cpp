// The colour pipeline baked into a 3D LUT: the clip's colour settings, with
// the export's choices applied, become a development control; a grid of RGB
// values goes through the development library's colour-only adjuster as one
// three-plane float picture; the results are written in one of the text
// dialects or handed back in the caller's table.
#include "rawdev/Lut3DExport.h"

#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/FileReplace.h"
#include "rawdev/LutManager.h"
#include "rawdev/LutText.h"
#include "rawdev/RawCtlDecoder.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"

#include <tolvane/Tolvane.h>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace lut3d_export {

// Starts from the Dialect defaults and changes only what differs per format. Where a header names
// a grid size, points must agree with it, since FormatLutText takes its entry count from points
// alone.
Dialect DialectOf(std::int32_t format, const std::string& title) {
  Dialect d;
  const auto tavrin = [&](std::vector<std::string> rest) {
    std::vector<std::string> lines = {"# Authors: Tavrin", "# Application: " + title, ""};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
  };
  switch (format) {
    case 0:
    case 2:
    // Formats 0, 2 and 3 share one text form; 2 and 3 differ only in the HDR output name that
    // PrepareColour picks.
    case 3:
      d.points = 33;
      d.header = {"TITLE " + title, "LUT_3D_SIZE 33"};
      break;
    case 1:
      d.points = 17;
      d.header = {"TITLE " + title, "LUT_3D_SIZE 17"};
      break;
    case 4:
      d.points = 32;
      d.header = {"# Truelight Cube v2.0", "# oDims     3", "# width     32 32 32", "", "# Cube"};
      break;
    case 5:
      d.points = 33;
      d.header = tavrin({"3DMESH", "Mesh 5 12"});
      d.integer = true;
      d.blueFastest = true;
      break;
    case 6:
      d.points = 33;
      d.header = tavrin({"max value 1", "cube size 33"});
      d.blueFastest = true;
      break;
    case 7:
      d.points = 17;
      // The third header line lists 17 values, one for each lattice point of an axis, so it has to
      // change together with points.
      d.header = tavrin({"3DMESH", "Mesh 4 12",
                         "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023"});
      d.integer = true;
      d.blueFastest = true;
      break;
    case 8:
    case 9:
      // These formats still need points, because export3DLut computes the whole grid before it
      // finds that there is no file to write.
      d.points = 17;
      d.blueFastest = true;
      d.writesFile = false;
      break;
    case 10:
    case 11:
    case 12:
      // points keeps its default here and is not used: the grid size comes from the caller's
      // PostLut.
      d.blueFastest = true;
      d.writesFile = false;
      d.callerTable = true;
      break;
    default:
      d.points = 32;
      break;
  }
  return d;
}

namespace {

void AppendFixed6(std::string& out, float value) {
  // "%f" of the value promoted to double, without the process locale.
  std::array<char, 400> buf{};
  // The largest float has 39 digits before the point, so with sign, point and six decimals the
  // 400-byte buffer has ample room.
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(value),
                               std::chars_format::fixed, 6);
  if (r.ec == std::errc()) out.append(buf.data(), r.ptr);
}

void AppendCode5(std::string& out, float value) {
  // trunc(4096 x v) in 0..4095, right-aligned in five columns ("%5d").
  const double scaled = std::trunc(4096.0 * static_cast<double>(value));
  // The negated comparison sends NaN to 0 along with negative values, and both limits are tested
  // before the cast so that the conversion is always defined. For example 0.5 gives 2048, while
  // 1.0 scales to 4096 and is held at 4095.
  const int code = !(scaled > 0.0) ? 0 : scaled > 4095.0 ? 4095 : static_cast<int>(scaled);
  std::array<char, 8> digits{};
  const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), code);
  const std::size_t len = static_cast<std::size_t>(r.ptr - digits.data());
  // code has at most four digits, so 5 - len can't wrap around and at least one space is added.
  out.append(5 - len, ' ');
  out.append(digits.data(), len);
}

}  // namespace

// values must hold points x points x points x 3 floats; neither the pointer nor its length is
// checked here.
std::string FormatLutText(const Dialect& dialect, const float* values) {
  const std::size_t n = static_cast<std::size_t>(dialect.points);
  const std::size_t entries = n * n * n;
  std::string text;
  // An integer line takes 19 bytes: three columns of five, two spaces and the line end. A float
  // line such as three times 0.500000 takes 28, and 30 leaves room for signs. This is only a
  // reservation, so longer values still fit.
  text.reserve(entries * (dialect.integer ? 19 : 30) + 256);
  for (const std::string& line : dialect.header) {
    text += line;
    text += "\r\n";
  }
  text += "\r\n";
  for (std::size_t e = 0; e < entries; ++e) {
    const float* v = values + e * 3;
    for (int c = 0; c < 3; ++c) {
      if (c > 0) text += ' ';
      if (dialect.integer) {
        AppendCode5(text, v[c]);
      } else {
        AppendFixed6(text, v[c]);
      }
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace lut3d_export

namespace {

using tolvane_dev::RawDevControlColorConv;

constexpr const char* kExport = "<CRawDevelopment::export3DLut>";
constexpr const char* kGenerate = "<CRawDevelopment::generate3DLut>";

// The picture the grid travels in.
constexpr std::uint32_t kGridWidth = 512;
constexpr std::uint32_t kGridHeight = 270;
constexpr std::size_t kGridPixels = std::size_t{kGridWidth} * kGridHeight;

// A null adjuster gives an empty string. The buffer starts zeroed and its last byte is set again
// after the call, so the text is terminated even if the library fills all 256 bytes.
std::string LastError(const tolvane_dev::ColorAdjustment* adjuster) {
  std::array<char, 256> text{};
  if (adjuster != nullptr) adjuster->getLastError(text.data(), static_cast<std::uint32_t>(text.size()));
  text.back() = '\0';
  return text.data();
}

// The colour settings as the export uses them (the clip's record stays as it
// was).
ColorParam PrepareColour(const ColorParam& colour, const corvel::IRawDevelopment::PostLut& post) {
  ColorParam p = colour;
  // The keep flags only switch stages off: a stage the clip has disabled stays disabled even when
  // its flag is set. hdr_enable must be settled here, before the output name is chosen below.
  if (!post.keep_gain) p.ict_gain_enable = false;
  if (!post.keep_cdl) p.cdl_enable = false;
  if (!post.keep_output) {
    p.hdr_enable = false;
    p.oct_lut_enable = false;
  }
  p.ict_wb_camtype = 7;

  // Each pair is input_color, then input_gamma, indexed by space - 1: space 2 gives colour 2 and
  // gamma 4. A space outside 1-6 leaves the clip's own pair in place.
  static constexpr std::array<std::array<std::int32_t, 2>, 6> kSpaces = {{{1, 3}, {2, 4}, {3, 4}, {8, 4}, {5, 5}, {6, 6}}};
  if (post.space >= 1 && post.space <= 6) {
    p.input_color = kSpaces[static_cast<std::size_t>(post.space - 1)][0];
    p.input_gamma = kSpaces[static_cast<std::size_t>(post.space - 1)][1];
  }

  // Only formats 2 and 3 replace the HDR output name. Format 3 tells HLG-InvSG12 and PQ apart,
  // format 2 only HLG, and any other name becomes plain Q-Log3.
  if (p.hdr_enable) {
    if (post.format == 3) {
      if (p.hdr_out_name == L"HLG-InvSG12") p.hdr_out_name = L"Q-Log3-InvSG12";
      else if (p.hdr_out_name == L"PQ") p.hdr_out_name = L"Q-Log3-InvPQ";
      else p.hdr_out_name = L"Q-Log3";
    } else if (post.format == 2) {
      p.hdr_out_name = p.hdr_out_name == L"HLG" ? L"Q-Log3-HlgOotf" : L"Q-Log3";
    }
  }
  return p;
}

}  // namespace

corvel::RESULT CRawDevelopment::export3DLut(const ColorParam* colour, std::wstring path,
                                            corvel::IRawDevelopment::PostLut post) {
  if (colour == nullptr) {
    CRV_LOG(1, "%s <ColorParam is NULL>", kExport);
    return corvel::rc::INVALID_ARG;
  }
  // The dialect comes first because it decides which checks apply: the table and grid size matter
  // only for formats 10-12, the path only for formats that write a file.
  const lut3d_export::Dialect dialect = lut3d_export::DialectOf(post.format, post.title);
  // The table's capacity can't be checked here. The caller must provide grid_size cubed entries:
  // for a grid of 33 that is 107811 floats in format 10 and 143748 in formats 11 and 12.
  if (dialect.callerTable && (post.table == nullptr || post.grid_size < lut3d_export::kMinGrid ||
                              post.grid_size > lut3d_export::kMaxGrid)) {
    CRV_LOG(1, "%s <Table or grid size %d refused>", kExport, static_cast<int>(post.grid_size));
    return corvel::rc::INVALID_ARG;
  }
  // An existing target is refused before any work; the final move checks
  // again, so a file that appears meanwhile is not replaced either.
  if (dialect.writesFile && PathExists(path)) {
    CRV_LOG1(2, "%s <File exists>", kExport);
    return corvel::rc::ALREADY_EXISTS;
  }

  const ColorParam p = PrepareColour(*colour, post);
  // holder is filled together with conversion and lives until this function returns, so whatever
  // conversion may refer to in it stays valid while the grid is generated.
  auto holder = std::make_unique<RawDevColorParam>();
  RawDevControlColorConv conversion{};
  InitColorConvControl(&conversion, false);
  CLutManager::GetInstance()->getRawDevColorParam(&conversion, &p, holder.get(), 3200, 16, 1);

  if (dialect.callerTable) {
    // Format 10 packs three floats an entry. Formats 11 and 12 step by four, and generate3DLut
    // leaves the fourth float as the caller had it. Format 11 alone starts its axis at -0.1
    // instead of 0.
    const std::int32_t perEntry = post.format == 10 ? 3 : 4;
    const float low = post.format == 11 ? -0.1f : 0.0f;
    const bool ok = generate3DLut(post.grid_size, &conversion, post.table, true, false, perEntry, low, 1.0f);
    return ok ? corvel::rc::OK : corvel::rc::FAIL;
  }

  // Tests the gamma in p, not in the clip's record, because PrepareColour may have replaced it
  // through the chosen space.
  const bool legalInput = (post.format >= 7 && post.format <= 9) && p.input_gamma == ColorParam::GAMMA_ACESPROXY;
  const std::size_t n = static_cast<std::size_t>(dialect.points);
  std::vector<float> table;
  // An allocation failure becomes a result code here instead of an exception leaving the export.
  try {
    table.assign(n * n * n * 3, 0.0f);
  } catch (const std::bad_alloc&) {
    CRV_LOG(1, "%s <Memory Allocation Error>", kExport);
    return corvel::rc::OUT_OF_MEMORY;
  }
  if (!generate3DLut(dialect.points, &conversion, table.data(), dialect.blueFastest, legalInput, 3, 0.0f, 1.0f)) {
    CRV_LOG(1, "%s <LUT generation failed; nothing written>", kExport);
    return corvel::rc::FAIL;
  }
  // Formats 8 and 9 have no file form: the table is computed and dropped.
  if (!dialect.writesFile) return corvel::rc::OK;

  const std::filesystem::path target = ToFsPath(path);
  switch (platform::os::WriteNewFile(target, lut3d_export::FormatLutText(dialect, table.data()))) {
    case platform::os::NewFile::Written: break;
    case platform::os::NewFile::Exists:
      CRV_LOG1(2, "%s <File exists>", kExport);
      return corvel::rc::ALREADY_EXISTS;
    case platform::os::NewFile::Failed:
      CRV_LOG(1, "%s <File creation error>", kExport);
      return corvel::rc::FILE_OPERATION;
  }
  // Only a size that was read and is zero counts as an error. If the size can't be read, the
  // successful write stands.
  std::error_code ec;
  const auto size = std::filesystem::file_size(target, ec);
  if (!ec && size == 0) {
    CRV_LOG(1, "%s <File Size is 0>", kExport);
    return corvel::rc::FILE_OPERATION;
  }
  return corvel::rc::OK;
}

// Lays the lattice out as pixels of one planar picture, runs the adjuster once and interleaves the
// result into out. out is written only in the last loop, so a failure leaves it untouched, but the
// formats and levels in conversion are overwritten as soon as the arguments pass. out must hold n
// cubed entries of floatsPerEntry floats.
bool CRawDevelopment::generate3DLut(std::int32_t n, RawDevControlColorConv* conversion, float* out, bool blueFastest,
                                    bool legalInput, std::int32_t floatsPerEntry, float low, float high) {
  if (conversion == nullptr || out == nullptr || n < lut3d_export::kMinGrid || n > lut3d_export::kMaxGrid ||
      (floatsPerEntry != 3 && floatsPerEntry != 4)) {
    CRV_LOG(1, "%s <Grid %d refused>", kGenerate, static_cast<int>(n));
    return false;
  }
  // Float planes in and out; the levels are those of 16-bit output.
  conversion->inputFormat = tolvane_dev::PIXEL_FORMAT_RGB_F32;
  conversion->outputFormat = tolvane_dev::PIXEL_FORMAT_RGB_F32;
  conversion->inputBlack = 512;
  conversion->inputWhite = 6023;
  conversion->outputBlack = 512;
  conversion->outputWhite = 6023;
  CRV_LOG2(3, "%s <rawdev init>", kGenerate);

  // The deleter destroys the adjuster on every return. deinitialize is a separate step, made on
  // each path that follows a successful initialize.
  std::unique_ptr<tolvane_dev::ColorAdjustment, rawctl::DestroyAdjuster> adjuster(
      tolvane_dev::ColorAdjustment::create());
  tolvane_dev::ColorAdjControl2 control{};
  control.inputSizeCode = tolvane_dev::SIZE_OTHER;
  control.outputSizeCode = tolvane_dev::SIZE_OTHER;
  tolvane_dev::RawDevControlResizer size{};
  size.inputWidth = kGridWidth;
  size.inputHeight = kGridHeight;
  size.outputWidth = kGridWidth;
  size.outputHeight = kGridHeight;
  // -99 survives only when create returned null, which tells that case apart in the log. A zero
  // status without isInitialized is turned into -1 so that the single test below catches both.
  std::int32_t status = -99;
  if (adjuster) {
    status = adjuster->initialize(&control, &size, conversion);
    if (status == 0 && !adjuster->isInitialized()) status = -1;
  }
  if (status != 0) {
    CRV_LOG(1, "%s <SDK Initalize failed: %d %s>", kGenerate, static_cast<int>(status),
            LastError(adjuster.get()).c_str());
    return false;
  }

  std::vector<float> input;
  std::vector<float> output;
  try {
    // The picture has 138240 pixels and even the largest grid, 51, uses 132651, so the unused tail
    // goes through the adjuster as zeros.
    input.assign(3 * kGridPixels, 0.0f);
    output.assign(3 * kGridPixels, 0.0f);
  } catch (const std::bad_alloc&) {
    CRV_LOG(1, "%s <Memory Allocation Error>", kGenerate);
    adjuster->deinitialize();
    return false;
  }

  const std::size_t points = static_cast<std::size_t>(n);
  std::vector<float> grid(points);
  for (std::size_t i = 0; i < points; ++i) {
    // Computed in double and narrowed once at the end. n is at least 2, so the divisor is never
    // zero, and the last point lands on high: with 17 points from 0 to 1, point 8 is 0.5.
    double g = static_cast<double>(low) +
               static_cast<double>(i) * (static_cast<double>(high) - static_cast<double>(low)) /
                   static_cast<double>(points - 1);
    // Reads g as a 10-bit code and maps 64 to 0 and 940 to 1, so the axis runs past both ends: 0
    // becomes about -0.073 and 1 about 1.095.
    if (legalInput) g = (g * 1023.0 - 64.0) / 876.0;
    grid[i] = static_cast<float>(g);
  }
  float* red = input.data();
  float* green = red + kGridPixels;
  float* blue = green + kGridPixels;
  std::size_t pixel = 0;
  // k changes fastest, so swapping red and blue between k and i sets the file order and the pixel
  // index is also the entry index. With a grid of 2, pixel 1 is (low, low, high) when blue is
  // fastest and (high, low, low) otherwise.
  for (std::size_t i = 0; i < points; ++i) {
    for (std::size_t j = 0; j < points; ++j) {
      for (std::size_t k = 0; k < points; ++k, ++pixel) {
        red[pixel] = blueFastest ? grid[i] : grid[k];
        green[pixel] = grid[j];
        blue[pixel] = blueFastest ? grid[k] : grid[i];
      }
    }
  }

  tolvane_dev::RawDevBuffer in{};
  tolvane_dev::RawDevBuffer outPlanes{};
  // Each picture is one allocation holding three planes back to back; the sizes are in bytes per
  // plane, 552960 here.
  for (std::size_t c = 0; c < 3; ++c) {
    in.plane[c] = input.data() + c * kGridPixels;
    in.size[c] = static_cast<std::uint32_t>(kGridPixels * sizeof(float));
    outPlanes.plane[c] = output.data() + c * kGridPixels;
    outPlanes.size[c] = static_cast<std::uint32_t>(kGridPixels * sizeof(float));
  }
  CRV_LOG2(3, "%s <do colorconv>", kGenerate);
  status = adjuster->adjust(&in, &outPlanes);
  if (status != 0) {
    CRV_LOG(1, "%s <SDK failed: %d %s>", kGenerate, static_cast<int>(status), LastError(adjuster.get()).c_str());
    adjuster->deinitialize();
    return false;
  }

  const std::size_t stride = static_cast<std::size_t>(floatsPerEntry);
  // pixel now equals n cubed, so the zero tail is not copied. With a stride of 4, entry p starts
  // at out[4p] and out[4p + 3] is not written.
  for (std::size_t p = 0; p < pixel; ++p) {
    for (std::size_t c = 0; c < 3; ++c) out[p * stride + c] = output[c * kGridPixels + p];
  }
  CRV_LOG2(3, "%s <done>", kGenerate);
  adjuster->deinitialize();
  return true;
}
