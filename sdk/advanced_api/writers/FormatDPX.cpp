/*
 * Writes each frame as a DPX file of its own with 10-, 12- or 16-bit RGB samples. Open takes the
 * picture size, depth and reel name, which Process then only reads. For a frame, Process checks
 * the target name and the size, takes a window of 16-bit planes from the buffers, and writes the
 * header followed by one converted line after another. The output goes to a temporary path and is
 * published after a successful close. PixelBytes, the line converters and the header's packing
 * field describe the same layout and have to change together.
 */
#include "writers/FormatDPX.h"

#include <fendrel/Timecode.h>
#include <fendrel/UtilityHelper.h>
#include "base/SampleScale.h"
#include "writers/ByteOrder.h"
#include "writers/FrameFile.h"
#include "writers/FrameWindow.h"
#include "writers/OutputFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// DPX marks a numeric field without a value by setting all its bits.
constexpr std::uint8_t kUndefined = 0xFF;

// Bytes per pixel of a depth; 0 for a depth the writer does not write.
std::uint32_t PixelBytes(std::uint8_t bits) {
  // Ten bits pack a whole pixel into one 32-bit word; 12 and 16 bits use a 16-bit word per
  // channel.
  switch (bits) {
    case 10:
      return 4;
    case 12:
    case 16:
      return 6;
    default:
      return 0;
  }
}

// Output LUT names and the transfer code each gives.
const std::map<std::wstring, std::uint8_t>& OutputLutTransfer() {
  // TransferCode gives 0 for a name missing here, so the entries with 0 behave like unlisted
  // names.
  static const std::map<std::wstring, std::uint8_t> table = {
      {L"DEFAULT", 6},   {L"REC709", 6},    {L"709(800)", 0}, {L"QD8009G40", 0}, {L"QD8009G33", 0},
      {L"Q-Log2", 0},    {L"Gamma2.2", 0},  {L"Gamma2.4", 0}, {L"DozoDor", 0},
  };
  return table;
}

// The frame rate as the header holds it: rounded to three decimals in
// single precision.
float HeaderRate(std::uint32_t numerator, std::uint32_t denominator) {
  // 24000/1001 gives 23.976. The caller makes sure that the denominator is not 0.
  const float r = static_cast<float>(numerator) / static_cast<float>(denominator);
  return std::trunc(r * 1000.0f + 0.5f) / 1000.0f;
}

// Gives the raw bits, so that PutBE32 can store a float.
std::uint32_t FloatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Big-endian stores of whole words (byte swaps the compiler vectorises).
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  // The unconditional swap gives big-endian bytes on a little-endian host; memcpy allows an
  // unaligned p.
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// One line of the window converted into the file's packing.
void ConvertLine10(const FrameWindow& w, std::size_t y, std::uint32_t width, std::uint8_t* out) {
  const std::uint8_t* r = w.Line(0, y, 2);
  const std::uint8_t* g = w.Line(1, y, 2);
  const std::uint8_t* b = w.Line(2, y, 2);
  const auto ten = [](std::uint16_t v) { return samples::NarrowSample(v, 10); };
  for (std::uint32_t x = 0; x < width; ++x) {
    // Red takes bits 31-22, green 21-12 and blue 11-2, and the two lowest bits stay 0. Red 1023,
    // green 0 and blue 1 make 0xFFC00004.
    const std::uint32_t word =
        ten(LoadU16(r + 2 * x)) << 22 | ten(LoadU16(g + 2 * x)) << 12 | ten(LoadU16(b + 2 * x)) << 2;
    StoreBE32(out + 4 * x, word);
  }
}

void ConvertLine12(const FrameWindow& w, std::size_t y, std::uint32_t width, std::uint8_t* out) {
  const std::uint8_t* planes[3] = {w.Line(0, y, 2), w.Line(1, y, 2), w.Line(2, y, 2)};
  // The 12 bits sit at the top of their word: 0xABC is stored as AB C0.
  const auto twelve = [](std::uint16_t v) { return static_cast<std::uint16_t>(samples::NarrowSample(v, 12) << 4); };
  for (std::uint32_t x = 0; x < width; ++x) {
    StoreBE16(out + 6 * x, twelve(LoadU16(planes[0] + 2 * x)));
    StoreBE16(out + 6 * x + 2, twelve(LoadU16(planes[1] + 2 * x)));
    StoreBE16(out + 6 * x + 4, twelve(LoadU16(planes[2] + 2 * x)));
  }
}

void ConvertLine16(const FrameWindow& w, std::size_t y, std::uint32_t width, std::uint8_t* out) {
  const std::uint8_t* planes[3] = {w.Line(0, y, 2), w.Line(1, y, 2), w.Line(2, y, 2)};
  for (std::uint32_t x = 0; x < width; ++x) {
    // At full depth only the byte order changes.
    StoreBE16(out + 6 * x, LoadU16(planes[0] + 2 * x));
    StoreBE16(out + 6 * x + 2, LoadU16(planes[1] + 2 * x));
    StoreBE16(out + 6 * x + 4, LoadU16(planes[2] + 2 * x));
  }
}

}  // namespace

std::unique_ptr<IFormat> CreateFormatDPX() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatDPX()); }

RESULT CFormatDPX::Open(const boost::any* param, const WRITER_TARGET* target) {
  if (param != nullptr) {
    // Parameters of another type leave the size, depth and reel name as they were.
    if (const auto* p = boost::any_cast<corvel::ParamDPX>(param)) {
      width = p->width;
      height = p->height;
      bit_depth = p->bit_depth;
      reel_name = p->reel_name;
      use_12m_tc = p->use_12m_tc;
    }
  }
  if (target == nullptr) return rc::INVALID_ARG;
  return ParseName(*target);
}

// Depths other than 10 are counted at six bytes a pixel, even those Process refuses.
RESULT CFormatDPX::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return static_cast<RESULT>(0xFFFFFFFFu);
  *bytes = std::uint64_t{width} * height * (bit_depth == 10 ? 4u : 6u) + kHeaderSize;
  return rc::OK;
}

RESULT CFormatDPX::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  format->width = width;
  format->height = height;
  // Asks for 16 bits whatever the file's depth; the line converters do the narrowing.
  format->bits = 16;
  format->sampleKind = 0;
  format->chromaLayout = 1;
  format->colorModel = 0;
  format->writerFlag = 0;
  return rc::OK;
}

std::uint8_t CFormatDPX::ColorimetricCode(const ColorParam& colour) {
  switch (colour.ict_color) {
    case 1:
      return 4;
    case 7:
      return 6;
    default:
      return 0;
  }
}

std::uint8_t CFormatDPX::TransferCode(const ColorParam& colour) {
  // Later steps override earlier ones, and an enabled output LUT has the last word. Colour 7
  // without an input LUT but with output "REC709" goes from 6 to 2 and back to 6.
  std::uint8_t code = colour.ict_color == 7 ? 6 : 0;
  if (!colour.ict_lut_enable) {
    code = 2;
  } else if (colour.ict_lut_name == L"Q-Log2" || colour.ict_lut_name == L"DozoDor") {
    code = 3;
  }
  if (colour.oct_lut_enable) {
    const auto& table = OutputLutTransfer();
    const auto it = table.find(colour.oct_lut_name);
    code = it == table.end() ? 0 : it->second;
  }
  return code;
}

std::uint32_t CFormatDPX::HeaderTimecode(std::int32_t word) const {
  auto t = static_cast<std::uint32_t>(word);
  std::uint32_t fps = RateNumerator();
  // Rates may come multiplied by 1000: 60000 becomes 60.
  if (fps > 1000) fps /= 1000;
  if (fps <= 30 || use_12m_tc) return t;
  using corvel::Common::CTimecodeHelper;
  std::uint32_t frames = t & 0x3F;
  if (fps == 48 || fps == 60 || fps == 50) {
    // Above 30 frames a second the timecode counts pairs, and a flag bit tells which half is
    // meant: bit 31 at 50, bit 15 at 48 and 60. BCD 12 with the flag set gives 12 * 2 + 1 = 25,
    // stored as 0x25.
    const std::uint32_t half = fps == 50 ? (t >> 31) & 1 : (t >> 15) & 1;
    const auto count = static_cast<std::uint32_t>(CTimecodeHelper::BCDunit2Frame(static_cast<std::uint8_t>(t & 0x3F)));
    frames = CTimecodeHelper::Frame2BCDunit(count * 2 + half);
  }
  // The mask keeps the digits of hours, minutes and seconds and clears the flag bits, along with
  // the whole low byte that takes the new frame count.
  return (t & 0x3F7F7F00u) | frames;
}

std::string CFormatDPX::ReelField(const std::wstring& reel) {
  std::string text = corvel::Common::CUtilityHelper::_WideCharToMultiByte(reel.c_str(), static_cast<int>(reel.size()));
  // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character starts at byte 31,
  // byte 32 is one of them, and the cut moves back to 31.
  if (text.size() <= 32) return text;
  // Cut at 32 bytes, or before the character that byte 32 falls inside.
  std::size_t cut = 32;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

std::array<std::uint8_t, CFormatDPX::kHeaderSize> CFormatDPX::BuildHeader(std::int32_t timecode) const {
  // Bytes that are neither stored nor marked undefined stay 0, which leaves text fields empty.
  std::array<std::uint8_t, kHeaderSize> h{};
  std::uint8_t* p = h.data();
  const auto undefined = [p](std::size_t offset, std::size_t size) { std::memset(p + offset, kUndefined, size); };
  const std::uint32_t bits = bit_depth;
  const std::uint64_t fileSize = std::uint64_t{width} * height * PixelBytes(bit_depth) + kHeaderSize;
  // Stands in when the writer has no colour settings, so both codes below can still be worked out.
  static const ColorParam kDefaults;
  const ColorParam& colour = Colour() != nullptr ? *Colour() : kDefaults;

  // File information header.
  std::memcpy(p + 0, "SDPX", 4);
  PutBE32(p + 4, kHeaderSize);
  std::memcpy(p + 8, "V2.0", 4);
  // The cast loses nothing for a frame from Process, which refuses larger files before it builds
  // the header.
  PutBE32(p + 16, static_cast<std::uint32_t>(fileSize));
  undefined(20, 4);
  PutBE32(p + 24, 1664);
  PutBE32(p + 28, 384);
  PutBE32(p + 32, 0);
  undefined(660, 4);

  // Image information header.
  PutBE16(p + 768, 0);
  PutBE16(p + 770, 1);
  PutBE32(p + 772, width);
  PutBE32(p + 776, height);
  PutBE32(p + 780, 0);
  PutBE32(p + 784, 0);
  undefined(788, 4);
  // The highest code value, 1023 for 10 bits.
  PutBE32(p + 792, static_cast<std::uint32_t>((std::uint64_t{1} << std::min<std::uint32_t>(bits, 32)) - 1));
  undefined(796, 4);
  p[800] = 50;
  p[801] = TransferCode(colour);
  p[802] = ColorimetricCode(colour);
  p[803] = static_cast<std::uint8_t>(bits);
  // Packing 1 matches the left-aligned words of the 10- and 12-bit converters; 16-bit samples fill
  // their words.
  PutBE16(p + 804, bits == 16 ? 0 : 1);
  PutBE16(p + 806, 0);
  PutBE32(p + 808, kHeaderSize);
  undefined(812, 4);
  undefined(816, 4);
  // Only the first of the eight image elements is used. Each takes 72 bytes, so the second starts
  // at 780 + 72 = 852.
  for (std::size_t e = 0; e < 7; ++e) undefined(852 + 72 * e, 40);

  // Orientation header.
  undefined(1408, 24);
  const std::string reel = ReelField(reel_name);
  // ReelField returns at most 32 bytes, which bounds this copy.
  std::memcpy(p + 1556, reel.data(), reel.size());
  undefined(1620, 24);

  // Film information header.
  undefined(1712, 12);
  // The rate goes into both the film and the television header. Testing both parts also prevents a
  // division by 0.
  if (RateNumerator() != 0 && RateDenominator() != 0) {
    const std::uint32_t rate = FloatBits(HeaderRate(RateNumerator(), RateDenominator()));
    PutBE32(p + 1724, rate);
    PutBE32(p + 1940, rate);
  } else {
    undefined(1724, 4);
    undefined(1940, 4);
  }
  undefined(1728, 4);

  // Television information header.
  PutBE32(p + 1920, HeaderTimecode(timecode));
  undefined(1924, 4);
  undefined(1928, 4);
  undefined(1932, 8);
  undefined(1944, 28);
  return h;
}

RESULT CFormatDPX::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  const std::wstring path = FrameFileName(frame);
  if (path.empty()) return rc::OUTPUT_OPEN;
  // Done before any conversion, so a refused frame costs no work.
  if (const RESULT guard = CheckExisting(path); guard != rc::OK) return guard;
  const std::uint32_t pixelBytes = PixelBytes(bit_depth);
  if (pixelBytes == 0) return rc::INVALID_ARG;
  // The header's sizes are 32-bit.
  if (std::uint64_t{width} * height * pixelBytes + kHeaderSize > 0xFFFFFFFFu) return rc::INVALID_ARG;
  FrameWindow window;
  if (const RESULT taken = TakeFrameWindow(buffers, width, height, 2, &window); taken != rc::OK) return taken;

  const auto header = BuildHeader(window.timecode);
  CFrameFile frameFile(path);
  COutputFile out(OutputFailureSink());
  if (!out.Create(frameFile.TempPath(), true)) return rc::OUTPUT_OPEN;
  // The result is not tested here: the loop stops once the file has failed, and Close settles the
  // outcome.
  out.Write(header.data(), header.size());
  // One buffer serves every line. Lines have no padding, as the size formulas assume.
  std::vector<std::uint8_t> line(std::size_t{width} * pixelBytes, 0);
  for (std::size_t y = 0; y < height && !out.Failed(); ++y) {
    switch (bit_depth) {
      case 10:
        ConvertLine10(window, y, width, line.data());
        break;
      case 12:
        ConvertLine12(window, y, width, line.data());
        break;
      // Only 16 gets here, since PixelBytes has already turned away other depths.
      default:
        ConvertLine16(window, y, width, line.data());
        break;
    }
    out.Write(line.data(), line.size());
  }
  if (!out.Close()) return rc::WRITE_FAILED;
  return frameFile.Publish(Overwrites());
}
