// CSeqNrtMeta::ReadFromSequence: the clip metadata of an image sequence from
// its file list and the attributes of one frame file (OpenImageIO), the
// OpenEXR header (OpenEXR) and the TIFF chromaticities (libtiff).
#include <fendrel/Log.h>
#include <fendrel/Timecode.h>
#include "nrt/AcquisitionValueText.h"
#include "sequence/SeqNrtMeta.h"
#include "sequence/SeqAudioReader.h"
#include "sequence/SeqImageLibrary.h"
#include "sequence/SeqImageUtil.h"
#include "sequence/SeqReader.h"
#include "platform/os/Text.h"

#include <OpenEXR/ImfAttribute.h>
#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelListAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfCompressionAttribute.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfPreviewImageAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <tiffio.h>

#include <boost/thread/lock_guard.hpp>

#include <bit>
#include <cmath>
#include <iomanip>
#include <sstream>

using platform::os::WideToUtf8;

namespace rc = corvel::rc;
using corvel::CTimecode;
using corvel::FRAMEMODE;
using corvel::Common::CTimecodeHelper;

// m_sampleBaseType is copied straight from ImageSpecInfo::baseType and later compared with the
// class's constants, so the two pairs must stay equal.
static_assert(CSeqNrtMeta::BASETYPE_HALF == seq::kImageBaseHalf);
static_assert(CSeqNrtMeta::BASETYPE_FLOAT == seq::kImageBaseFloat);

namespace {

constexpr int kDecoderThreads = 4;
constexpr int kAudioChannels = 16;

// One row of the rate table.
struct RateRow {
  // The rate cut to a whole number, which is the key RateOf looks for.
  int integerPart;
  // Shown as the format's rate, and also the text from which GetFrameMode derives the frame mode.
  const wchar_t* text;
  MXFRational editRate;
};

// 24 has no row here because the fallback row below covers it.
constexpr RateRow kRates[] = {
    {23, L"23.98p", {24000, 1001}}, {25, L"25p", {25000, 1000}},    {29, L"29.97p", {30000, 1001}},
    {30, L"30p", {30000, 1000}},    {47, L"47.95p", {48000, 1001}}, {50, L"50p", {50000, 1000}},
    {59, L"59.94p", {60000, 1001}}, {60, L"60p", {60000, 1000}},
};
constexpr RateRow kDefaultRate = {24, L"24p", {24000, 1000}};

// Truncation separates the fractional rates from the whole ones: 29.97 gives 29 and the 30000/1001
// row, while 30.0 gives 30 and the 30000/1000 row. A rate without a row, such as 15, becomes 24p.
// The range test must precede the cast, because converting a NaN or an oversized float to int is
// undefined.
const RateRow& RateOf(float rate) {
  if (!std::isfinite(rate) || rate < 0.0f || rate >= 1000.0f) return kDefaultRate;
  const int integerPart = static_cast<int>(rate);
  for (const RateRow& row : kRates) {
    if (row.integerPart == integerPart) return row;
  }
  return kDefaultRate;
}

// Frame number x normalised into the day of the mode.
std::uint32_t WithinDay(std::int64_t x, FRAMEMODE mode) {
  const std::int64_t day = CTimecodeHelper::DayValue(mode);
  if (day <= 0) return 0;
  // In C++ the remainder keeps the sign of x, so day is added and the remainder taken again. With
  // a day of 100, -1 gives 99 and 105 gives 5.
  return static_cast<std::uint32_t>(((x % day) + day) % day);
}

template <typename T>
std::string StreamText(const T& value) {
  // The stream's default format applies, so floating-point values show at most six significant
  // digits: 1/24 reads 0.0416667.
  std::ostringstream out;
  out << value;
  return out.str();
}

template <typename T>
std::string Joined(const T* values, std::size_t count, const char* separator = " ") {
  std::ostringstream out;
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before every value but the first, so no trailing one is left and a count
    // of 0 gives an empty text.
    if (i != 0) out << separator;
    out << values[i];
  }
  return out.str();
}

// Only the low byte is printed. For a BCD byte the hex digits are the decimal ones: 0x23 prints as
// "23".
std::string Hex2(std::uint32_t v) {
  std::ostringstream out;
  out << std::hex << std::setw(2) << std::setfill('0') << (v & 0xFFu);
  return out.str();
}

std::string Hex8(std::uint32_t v) {
  std::ostringstream out;
  out << std::hex << std::setw(8) << std::setfill('0') << v;
  return out.str();
}

// For fields that are already plain numbers, such as those OpenEXR's time code returns; BCD bytes
// go through Hex2 instead.
std::string Dec2(int v) {
  std::ostringstream out;
  out << std::setw(2) << std::setfill('0') << v;
  return out.str();
}

// Value text of one attribute of the image library.
std::string AttributeValueText(const seq::ImageAttribute& a) {
  using Kind = seq::ImageAttribute::Kind;
  const std::vector<std::uint32_t>& w = a.words;
  const auto floats = [&w] {
    std::vector<float> f(w.size());
    // The words carry bit patterns, not numbers: 0x3F800000 becomes 1.0. A plain numeric cast
    // would give 1065353216.
    for (std::size_t i = 0; i < w.size(); ++i) f[i] = std::bit_cast<float>(w[i]);
    return f;
  };
  const auto ints = [&w] {
    std::vector<std::int32_t> v(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) v[i] = static_cast<std::int32_t>(w[i]);
    return v;
  };
  switch (a.kind) {
    case Kind::String: return a.text;
    // at() throws on an empty word list, where [] would read outside it.
    case Kind::Float: return StreamText(std::bit_cast<float>(w.at(0)));
    case Kind::Int: return StreamText(static_cast<std::int32_t>(w.at(0)));
    case Kind::UInt: return StreamText(w.at(0));
    case Kind::Matrix44:
    // The temporary vector lives until the end of the full expression, so its data() stays valid
    // while Joined runs.
    case Kind::FloatValues: return Joined(floats().data(), w.size());
    case Kind::TimeCode: {
      // The time-address digits without the flag bits beside them (drop
      // frame and colour frame beside the frames, field and group flags
      // beside the seconds, minutes and hours).
      const std::uint32_t t = w.at(0);
      // The fields are BCD, printed as hex digits. 0x01020345 gives "01:02:03.05": the last byte
      // 0x45 has bit 0x40 set, which turns the last separator into a dot, and leaves 05 for the
      // frames.
      return Hex2((t >> 24) & 0x3Fu) + ":" + Hex2((t >> 16) & 0x7Fu) + ":" + Hex2((t >> 8) & 0x7Fu) +
             ((t & 0x40u) ? "." : ":") + Hex2(t & 0x3Fu) + "/0x" + Hex8(w.at(1));
    }
    case Kind::KeyCode: return Joined(ints().data(), w.size());
    case Kind::Other: break;
  }
  // A value that was not handed over shows the library's type name in brackets instead.
  return "[ " + a.text + " ]";
}

// Compares whole names without regard to case, so that AppendExrRows does not list an attribute
// twice. The casts to unsigned char matter: tolower is undefined for a negative char.
bool HasNameNoCase(const std::vector<CSeqNrtMeta::Attribute>& list, const std::string& name) {
  for (const auto& row : list) {
    if (row.first.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(row.first[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return true;
  }
  return false;
}

// "(a b ...)": the values' texts between parentheses, one blank apart.
// Appended into one string: GCC 12 reports a false overlap (-Wrestrict) for
// "(" + std::string once the concatenation is inlined in an optimised build.
template <typename... T>
std::string Parenthesised(const T&... values) {
  // Each value leaves a blank behind it, and the last blank is then overwritten: 1 and 2 give "(1
  // 2 " and then "(1 2)". This needs at least one value, or the opening parenthesis would be
  // replaced.
  std::string out(1, '(');
  ((out += StreamText(values), out += ' '), ...);
  out.back() = ')';
  return out;
}
std::string Pair(float x, float y) { return Parenthesised(x, y); }
template <typename V>
std::string Vec2(const V& v) {
  return Parenthesised(v.x, v.y);
}
template <typename V>
std::string Vec3(const V& v) {
  return Parenthesised(v.x, v.y, v.z);
}

// Value text of one OpenEXR header attribute; empty for types not listed.
std::string ExrAttributeText(const Imf::Attribute& a) {
  // The static_casts below are unchecked and rest on this name alone, so each branch must cast to
  // the attribute class that OpenEXR ties to that type name.
  const std::string type = a.typeName();
  if (type == "box2i" || type == "box2f") {
    std::ostringstream out;
    if (type == "box2i") {
      const auto& b = static_cast<const Imf::Box2iAttribute&>(a).value();
      out << "(" << b.min.x << " " << b.min.y << ")-(" << b.max.x << " " << b.max.y << ")";
    } else {
      const auto& b = static_cast<const Imf::Box2fAttribute&>(a).value();
      out << "(" << b.min.x << " " << b.min.y << ")-(" << b.max.x << " " << b.max.y << ")";
    }
    return out.str();
  }
  if (type == "chlist") {
    std::ostringstream out;
    const auto& channels = static_cast<const Imf::ChannelListAttribute&>(a).value();
    bool first = true;
    for (auto it = channels.begin(); it != channels.end(); ++it) {
      if (!first) out << "/";
      first = false;
      // One channel reads like "R 16-bit floating-point sampling 1x1", and channels are parted by
      // a slash.
      out << it.name() << " ";
      switch (it.channel().type) {
        case Imf::UINT: out << "32-bit unsigned integer"; break;
        case Imf::HALF: out << "16-bit floating-point"; break;
        case Imf::FLOAT: out << "32-bit floating-point"; break;
        default: out << static_cast<int>(it.channel().type); break;
      }
      out << " sampling " << it.channel().xSampling << "x" << it.channel().ySampling;
      if (it.channel().pLinear) out << " plinear";
    }
    return out.str();
  }
  if (type == "chromaticities") {
    const auto& c = static_cast<const Imf::ChromaticitiesAttribute&>(a).value();
    return "red " + Pair(c.red.x, c.red.y) + "/green " + Pair(c.green.x, c.green.y) + "/blue " +
           Pair(c.blue.x, c.blue.y) + "/white " + Pair(c.white.x, c.white.y);
  }
  if (type == "compression") {
    // Indexed by the numeric value of OpenEXR's compression enumeration, so the order matters and
    // the bound 10 below must match the number of names. A value beyond it is shown as a number.
    static const char* const kNames[] = {"none", "run-length encoding", "zip(individual scanlines)",
                                         "zip(multi-scanline blocks)", "piz", "pxr24", "b44", "b44a",
                                         "dwa(small scanline blocks)", "dwa(medium scanline blocks)"};
    const int v = static_cast<int>(static_cast<const Imf::CompressionAttribute&>(a).value());
    return (v >= 0 && v < 10) ? kNames[v] : StreamText(v);
  }
  if (type == "double") return StreamText(static_cast<const Imf::DoubleAttribute&>(a).value());
  if (type == "float") return StreamText(static_cast<const Imf::FloatAttribute&>(a).value());
  if (type == "int") return StreamText(static_cast<const Imf::IntAttribute&>(a).value());
  if (type == "envmap") {
    const int v = static_cast<int>(static_cast<const Imf::EnvmapAttribute&>(a).value());
    if (v == 0) return "latitude-longitude map";
    if (v == 1) return "cube-face map";
    return StreamText(v);
  }
  if (type == "keycode") {
    const auto& k = static_cast<const Imf::KeyCodeAttribute&>(a).value();
    const int values[] = {k.filmMfcCode(), k.filmType(),     k.prefix(),       k.count(),
                          k.perfOffset(),  k.perfsPerFrame(), k.perfsPerCount()};
    return Joined(values, 7);
  }
  if (type == "lineOrder") {
    const int v = static_cast<int>(static_cast<const Imf::LineOrderAttribute&>(a).value());
    static const char* const kNames[] = {"increasing y", "decreasing y", "random y"};
    return (v >= 0 && v < 3) ? kNames[v] : StreamText(v);
  }
  if (type == "m33f") {
    const auto& m = static_cast<const Imf::M33fAttribute&>(a).value();
    // The matrix holds its elements in one block, row after row, so the address of the first
    // serves as a run of nine values.
    return Joined(&m[0][0], 9);
  }
  if (type == "m44f") {
    const auto& m = static_cast<const Imf::M44fAttribute&>(a).value();
    return Joined(&m[0][0], 16);
  }
  if (type == "preview") {
    const auto& p = static_cast<const Imf::PreviewImageAttribute&>(a).value();
    // Only the preview's size is shown, not its pixels.
    return StreamText(p.width()) + "x" + StreamText(p.height());
  }
  if (type == "string") return static_cast<const Imf::StringAttribute&>(a).value();
  if (type == "stringvector") {
    const auto& v = static_cast<const Imf::StringVectorAttribute&>(a).value();
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "/" : "") + v[i];
    return out;
  }
  if (type == "rational") {
    const auto& r = static_cast<const Imf::RationalAttribute&>(a).value();
    // Shows the fraction and its quotient: 24000 over 1001 gives "24000/1001 (23.976)".
    return StreamText(r.n) + "/" + StreamText(r.d) + " (" + StreamText(static_cast<double>(r)) + ")";
  }
  if (type == "tiledesc") {
    const auto& t = static_cast<const Imf::TileDescriptionAttribute&>(a).value();
    static const char* const kModes[] = {"single level", "mip-map", "rip-map"};
    const int mode = static_cast<int>(t.mode);
    std::string out = (mode >= 0 && mode < 3) ? kModes[mode] : StreamText(mode);
    out += "/" + StreamText(t.xSize) + "x" + StreamText(t.ySize);
    // Rounding concerns the sizes of reduced levels, so a single-level file omits it. A mip-map
    // with 64x64 tiles reads "mip-map/64x64/down" or "mip-map/64x64/up".
    if (mode != 0) {
      const int rounding = static_cast<int>(t.roundingMode);
      out += "/" + std::string(rounding == 0 ? "down" : rounding == 1 ? "up" : StreamText(rounding));
    }
    return out;
  }
  if (type == "timecode") {
    const auto& tc = static_cast<const Imf::TimeCodeAttribute&>(a).value();
    // Uses the same layout as the image library's time codes, with a dot before the frames for
    // drop frame, but from decoded numbers rather than BCD.
    return Dec2(tc.hours()) + ":" + Dec2(tc.minutes()) + ":" + Dec2(tc.seconds()) + (tc.dropFrame() ? "." : ":") +
           Dec2(tc.frame()) + "/0x" + Hex8(tc.userData());
  }
  if (type == "v2i") return Vec2(static_cast<const Imf::V2iAttribute&>(a).value());
  if (type == "v2f") return Vec2(static_cast<const Imf::V2fAttribute&>(a).value());
  if (type == "v3i") return Vec3(static_cast<const Imf::V3iAttribute&>(a).value());
  if (type == "v3f") return Vec3(static_cast<const Imf::V3fAttribute&>(a).value());
  // The caller still appends a row for such a type, with its name and an empty value.
  return {};
}

// "framesPerSecond" of the file's OpenEXR header; 24 when absent. Throws
// what OpenEXR throws for a file it refuses.
float ExrFramesPerSecond(const std::string& path) {
  Imf::InputFile file(path.c_str(), Imf::globalThreadCount());
  // The result is also null when the attribute exists with a type other than rational, so that
  // case gives 24 as well.
  const auto* rate = file.header().findTypedAttribute<Imf::RationalAttribute>("framesPerSecond");
  if (rate == nullptr) return 24.0f;
  const Imf::Rational& r = rate->value();
  return static_cast<float>(static_cast<double>(r.n) / static_cast<double>(r.d));
}

// Opens the file again for the header attributes the image library did not list. It must run after
// the library's rows are in the list, since those take precedence.
void AppendExrRows(const std::string& path, std::vector<CSeqNrtMeta::Attribute>& list) {
  try {
    Imf::InputFile file(path.c_str(), Imf::globalThreadCount());
    const Imf::Header& header = file.header();
    for (auto it = header.begin(); it != header.end(); ++it) {
      const std::string name = CSeqNrtMeta::FormatAttributeName(it.name());
      // Compares the formatted name, because the list holds names in that form. Rows added by this
      // loop count too.
      if (HasNameNoCase(list, name)) continue;
      list.emplace_back(name, ExrAttributeText(it.attribute()));
    }
  } catch (...) {
    // The rows appended so far stay.
  }
}

// Returning non-zero tells libtiff that the message has been dealt with, so it does not go on to
// the process-wide handlers.
int SilentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Keeps trailing zeros, unlike StreamText: 0.64 reads "0.6400".
std::string Fixed4(float v) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(4) << v;
  return out.str();
}

void AppendTiffRows(const std::string& path, std::vector<CSeqNrtMeta::Attribute>& list) {
  try {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    // If the allocation failed, the file is opened with null options, which libtiff accepts; its
    // messages then go to the usual handlers.
    if (options) {
      TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentTiffHandler, nullptr);
      TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentTiffHandler, nullptr);
    }
    // Read-only, with "m" turning off memory mapping of the file. Being declared after the
    // options, the handle is closed before they are freed.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpenExt(path.c_str(), "rm", options.get()), TIFFClose);
    if (!tiff) return;
    // TIFFGetField points this at an array owned by the TIFF handle: it must not be freed, and it
    // is valid only while the file is open.
    float* white = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_WHITEPOINT, &white) == 1 && white != nullptr) {
      list.emplace_back("White Point", Fixed4(white[0]) + "," + Fixed4(white[1]));
    }
    float* primaries = nullptr;
    // Six floats in three x,y pairs: red, green, then blue.
    if (TIFFGetField(tiff.get(), TIFFTAG_PRIMARYCHROMATICITIES, &primaries) == 1 && primaries != nullptr) {
      list.emplace_back("Primary Chromaticities", Fixed4(primaries[0]) + "," + Fixed4(primaries[1]) + " " +
                                                      Fixed4(primaries[2]) + "," + Fixed4(primaries[3]) + " " +
                                                      Fixed4(primaries[4]) + "," + Fixed4(primaries[5]));
    }
  } catch (...) {
    // The rows appended so far stay.
  }
}

}  // namespace

// Works in two stages: file header, time code, audio and attributes are gathered into locals, then
// the clip block and sequence fields are filled under the mutex. An early return, or an exception
// from the OpenEXR header, therefore leaves those fields as they were; an early return sets only
// the problem text and, for a missing module, its flag.
CNrtMeta::RESULT CSeqNrtMeta::ReadFromSequence(const std::wstring& path, std::int32_t codecType, bool use12M) {
  CSeqReader reader;
  const std::int32_t count = reader.Open(path, kDecoderThreads);
  if (count <= 0) {
    // No frame is known at this point, so the message names the caller's path; the later ones name
    // the first frame file.
    m_readProblem = WideToUtf8(path) + ": no frame file of the sequence is there";
    return rc::OK;
  }
  const std::shared_ptr<CSeqFileInfo> files = reader.GetFileInfo();
  // The attributes come from the sequence's first frame, whichever of its
  // files the caller named: the same frames give the same clip on any disk,
  // whatever order its listing returns them in.
  const std::int64_t first = files->GetFirstNumber();
  const std::string utf8 = WideToUtf8(files->GetFilePath(first));
  // A file whose header does not fit it never reaches the image library.
  if (const char* problem = seq::FrameFileProblem(utf8)) {
    CRV_LOG1(2, "<CSeqNrtMeta::ReadFromSequence> <%s: %s>", utf8.c_str(), problem);
    m_readProblem = utf8 + ": " + problem;
    return rc::OK;
  }
  seq::ImageSpecInfo spec;
  {
    const seq::ImageFile input(utf8, true);
    if (!input.IsOpen()) {
      // A failed open has two possible causes. An empty answer means the module is loaded and this
      // file is at fault; otherwise the text says why the module did not load.
      const std::string module = seq::ImageLibraryFailure();
      m_readProblem = utf8 + ": " + (module.empty() ? std::string("the image library cannot read it") : module);
      m_imageLibraryMissing = !module.empty();
      return rc::OK;
    }
    // Spec() refers to a member of input, so it is copied before the scope ends. The end of the
    // scope also closes the file before the OpenEXR or TIFF code opens it again.
    spec = input.Spec();
  }

  // Video codec text and rate.
  const wchar_t* codecText = nullptr;
  // TIFF and unlisted codec types keep this rate.
  float rate = 24.0f;
  switch (codecType) {
    case CSeqFileInfo::CODEC_DPX:
      codecText = L"DPX";
      rate = spec.dpxFrameRate;
      break;
    case CSeqFileInfo::CODEC_TIFF:
      codecText = L"TIFF";
      break;
    case CSeqFileInfo::CODEC_OPENEXR:
      codecText = L"OpenEXR";
      rate = ExrFramesPerSecond(utf8);
      break;
    default:
      break;
  }

  // Time-code word. At 48 fps and more a 12M time code counts frame pairs:
  // the frame field is doubled, plus one for the second field of the pair.
  std::uint32_t word = 0;
  // Without a time code the word stays 0 and the frame mode non-drop, so the clip starts at zero.
  bool dropFrame = false;
  if (spec.hasTimeCode) {
    word = spec.timeCode;
    // A DPX above 30 fps without use12M skips this block: its word is used as it stands, with
    // neither the drop-frame bit nor the field bits read.
    if (rate <= 30.0f || use12M || codecType != CSeqFileInfo::CODEC_DPX) {
      dropFrame = (word & 0x40u) != 0;
      if (rate >= 48.0f) {
        // A frame field of 12 with either field bit set gives 12 * 2 + 1 = 25; with both clear it
        // gives 24. Replacing the whole low byte also removes the flag bits beside the frames, so
        // dropFrame has to be read before this.
        const std::uint32_t frames = static_cast<std::uint32_t>(
            CTimecodeHelper::BCDunit2Frame(static_cast<std::uint8_t>(word & 0x3Fu)) * 2 + ((word & 0x80008000u) ? 1 : 0));
        word = (word & ~0xFFu) | CTimecodeHelper::Frame2BCDunit(frames);
      }
    }
  }

  // From here on the table's exact rate replaces the one read from the file: 23.976 becomes
  // 24000/1001.
  const RateRow& row = RateOf(rate);
  const FRAMEMODE mode = CNrtMeta::GetFrameMode(row.text, dropFrame);
  const double exactRate = static_cast<double>(row.editRate.numerator) / row.editRate.denominator;
  // Adding 0.5 rounds to the nearest whole rate, so 30000/1001 gives 30. A rate that counts as
  // high is halved: 60000/1001 gives 60, then 30.
  int tcBase = static_cast<int>(exactRate + 0.5);
  if (corvel::nrt::IsHighFrameRateRational(row.editRate)) tcBase /= 2;

  // The time code read is the first frame's: the sequence starts there.
  const std::int64_t start = CTimecodeHelper::BCD2Frame(word, mode);
  const std::uint32_t startFrame = WithinDay(start, mode);
  // The end is inclusive: 10 frames from frame 100 end at 109. The sum is made in 64 bits and
  // wrapped, so a sequence that runs past midnight ends early in the next day.
  const std::uint32_t endFrame = WithinDay(std::int64_t{startFrame} + count - 1, mode);

  // Built from the path the caller named, not the first frame's, and only after the frame mode is
  // known, since the reader takes it.
  SeqAudioReader audio(path, static_cast<std::int32_t>(mode), kAudioChannels);

  const bool video = !spec.lumaChroma;
  const wchar_t* profile = L"UINT";
  // Half is tested first because half samples are floating point too and would otherwise be called
  // FLOAT. A luminance-chroma picture keeps UINT whatever its samples are.
  if (video && spec.baseType == seq::kImageBaseHalf) {
    profile = L"HALF";
  } else if (video && spec.floatingPoint) {
    profile = L"FLOAT";
  }

  std::vector<Attribute> attributes;
  for (const seq::ImageAttribute& a : spec.attributes) {
    std::string name = a.name;
    // Drops the library's prefix up to the first colon: "dpx:FrameRate" becomes "FrameRate", then
    // "Frame Rate".
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) name.erase(0, colon + 1);
    attributes.emplace_back(FormatAttributeName(name), AttributeValueText(a));
  }
  if (codecType == CSeqFileInfo::CODEC_TIFF) AppendTiffRows(utf8, attributes);
  if (codecType == CSeqFileInfo::CODEC_OPENEXR) AppendExrRows(utf8, attributes);

  // Held to the end of the function, so a caller of GetDisplayMeta or IsSupportedSize sees the
  // model before or after the fill, not half of it.
  boost::lock_guard<boost::mutex> lock(m_mutex);
  corvel::CLIP_INFO& block = m_clipInfo[0];
  m_frameDigits = files->GetDigits();
  m_firstNumber = first;
  m_lastNumber = files->GetLastNumber();
  m_frameCount = count;
  m_baseName = files->GetBaseName(true);
  m_sequenceName = files->GetFilePath(-1);
  m_firstFramePath = files->GetFilePath(first);
  m_extension = files->GetExtension();
  block.displayName = m_sequenceName;

  m_cameraKind = codecType;
  // An unlisted codec type leaves the block's codec name as it was.
  if (codecText != nullptr) block.videoCodecName = codecText;
  block.videoRecPort = L"OTHERS";
  block.videoCodecProfile.clear();
  block.captureFps.clear();
  block.recFps.clear();
  block.aspectRatio.clear();
  block.clipBegin = 0;
  block.pixelAspect = corvel::PIXEL_ASPECT_UNKNOWN;
  block.flip = corvel::FLIP_TYPE_UNKNOWN;

  m_editRate = row.editRate;
  block.formatFps = row.text;
  block.tcFps = static_cast<std::uint8_t>(tcBase);
  block.halfStep = corvel::nrt::IsHighFrameRateRational(row.editRate);
  block.ltcStart = CTimecode(startFrame, mode);
  block.ltcEnd = CTimecode(endFrame, mode);
  // A count of frames, not a position, so it is one more than the distance from start to end, and
  // it is not wrapped into the day.
  block.duration = CTimecode(static_cast<std::uint32_t>(count), mode);

  m_fileWidth = spec.width;
  m_fileHeight = spec.height;
  block.pixel = spec.width;
  block.numOfVerticalLine = (spec.width == 1920 && spec.height == 1088) ? 1080 : spec.height;

  // The block and m_audio are filled from two different descriptions of the same reader, and
  // GetDisplayMeta draws on both.
  const SeqAudioDescription& set = audio.GetBufferDescription();
  block.audioFormatPresent = set.present != 0;
  block.numOfChannel = set.channelCount;
  block.audioChannels = set.formats;
  m_audio = audio.GetAudioFormat();

  m_dateTime = spec.dateTime;
  m_bitsPerSample = spec.bitsPerSample;
  m_sampleBaseType = spec.baseType;
  // False for a luminance-chroma picture, which makes IsSupportedSize fail although the rest of
  // the block is filled.
  block.videoFormatPresent = video;
  block.videoCodecProfile = profile;
  m_attributes = std::move(attributes);
  m_recordedRange = reader.GetRecordedRange();
  // Marks the block as present. GetDisplayMeta refuses a block without it, and since the early
  // returns give the same result code, this flag is what shows success.
  block.bValid = true;
  return rc::OK;
}
