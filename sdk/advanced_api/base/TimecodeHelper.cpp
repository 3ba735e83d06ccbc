/*
 * Does the arithmetic between frame counts, BCD labels, text and seconds for each frame mode. The
 * low byte of a mode is its nominal rate and the top bit marks drop-frame counting, in which some
 * labels are skipped so that a day holds fewer frames. Most functions first replace an unknown
 * mode with FRAMEMODE_29_97 through Validated, and NormalizeTc wraps counts into the day that
 * DayValue gives. BCD2Frame and Frame2BCD are the two directions of the label conversion, and
 * Frame2Str builds its text on the latter. The functions keep no state.
 */
#include <fendrel/Timecode.h>

#include <string>

namespace corvel {
namespace Common {

namespace {

constexpr std::uint32_t kDropFrameBit = 0x80000000u;
// 24 hours of 107892 frames, the hour length that Frame2BCD divides by; the constant below is
// twice this. A change to one has to reach the others.
constexpr std::int32_t kDay2997DF = 2589408;
constexpr std::int32_t kDay5994DF = 5178816;

std::int32_t Nominal(FRAMEMODE mode) { return static_cast<std::int32_t>(mode & 0xFFu); }

// A drop-frame value whose nominal rate is neither 30 nor 60: no day to
// count in and no label to show.
bool IsOtherDropFrame(FRAMEMODE mode) {
  return CTimecodeHelper::IsDFmode(mode) && Nominal(mode) != 30 && Nominal(mode) != 60;
}

// Works on a copy, so the caller's mode is not replaced.
FRAMEMODE Validated(FRAMEMODE mode) {
  CTimecodeHelper::ValidateFrameMode(mode);
  return mode;
}

// v wrapped into [0, day).
std::int32_t Wrap(std::int64_t v, std::int32_t day) {
  std::int64_t r = v % day;
  // The remainder takes the sign of v in C++: -1 % day is -1, which becomes day - 1, the last
  // frame of the day.
  if (r < 0) r += day;
  return static_cast<std::int32_t>(r);
}

std::uint8_t Lo7(std::uint8_t b) { return static_cast<std::uint8_t>(b & 0x7F); }

void AppendHex2(std::wstring& out, std::uint8_t b) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  out.push_back(kDigits[b >> 4]);
  out.push_back(kDigits[b & 0xF]);
}

void AppendDec2(std::wstring& out, std::int32_t v) {
  if (v < 10) out.push_back(L'0');
  out += std::to_wstring(v);
}

}  // namespace

bool CTimecodeHelper::ValidateFrameMode(FRAMEMODE& mode) {
  switch (mode) {
    case FRAMEMODE_23_976:
    case FRAMEMODE_29_97:
    case FRAMEMODE_47_952:
    case FRAMEMODE_59_94:
    case FRAMEMODE_24:
    case FRAMEMODE_25:
    case FRAMEMODE_30:
    case FRAMEMODE_50:
    case FRAMEMODE_60:
    case FRAMEMODE_29_97_DF:
    case FRAMEMODE_59_94_DF:
    case FRAMEMODE_30_DF:
    case FRAMEMODE_60_DF:
      return true;
    default:
      mode = FRAMEMODE_29_97;
      return false;
  }
}

bool CTimecodeHelper::IsDFmode(FRAMEMODE mode) { return (mode & kDropFrameBit) != 0; }

bool CTimecodeHelper::IsHalfStep(FRAMEMODE mode) {
  switch (mode) {
    case FRAMEMODE_47_952:
    case FRAMEMODE_59_94:
    case FRAMEMODE_50:
    case FRAMEMODE_60:
    case FRAMEMODE_59_94_DF:
    case FRAMEMODE_60_DF:
      return true;
    default:
      return false;
  }
}

std::int32_t CTimecodeHelper::GetFps(FRAMEMODE mode) { return Nominal(mode); }

std::int32_t CTimecodeHelper::DayValue(FRAMEMODE mode) {
  if (!IsDFmode(mode)) return Nominal(mode) * 86400;
  if (Nominal(mode) == 30) return kDay2997DF;
  if (Nominal(mode) == 60) return kDay5994DF;
  // No day length is known for this rate; NormalizeTc tests for 0 before it would divide by it.
  return 0;
}

std::int32_t CTimecodeHelper::HalfDayValue(FRAMEMODE mode) {
  if (!IsDFmode(mode)) return Nominal(mode) * 43200;
  if (Nominal(mode) == 30) return kDay2997DF / 2;
  if (Nominal(mode) == 60) return kDay5994DF / 2;
  return 0;
}

std::int32_t CTimecodeHelper::NormalizeTc(std::int32_t frame, FRAMEMODE mode, bool force) {
  // -1 stands for an unset timecode and passes through unless force is set. AddTc and SubTc set
  // it, because there -1 is a real result: 0 - 1 at 25 fps must give 2159999.
  if (frame == -1 && !force) return -1;
  // Has to look at the mode as passed: Validated would turn such a value into FRAMEMODE_29_97 and
  // the frame would be wrapped into the wrong day.
  if (IsOtherDropFrame(mode)) return frame;
  const std::int32_t day = DayValue(Validated(mode));
  if (day <= 0) return frame;
  return Wrap(frame, day);
}

// The sum or difference wraps to 32 bits first and then into the day. It is
// taken in 64 bits and narrowed (modular), so no operands overflow.
std::int32_t CTimecodeHelper::AddTc(std::int32_t a, std::int32_t b, FRAMEMODE mode) {
  return NormalizeTc(static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b), mode, true);
}

std::int32_t CTimecodeHelper::SubTc(std::int32_t a, std::int32_t b, FRAMEMODE mode) {
  return NormalizeTc(static_cast<std::int32_t>(static_cast<std::int64_t>(a) - b), mode, true);
}

std::int32_t CTimecodeHelper::SubTcSign(std::int32_t a, std::int32_t b, FRAMEMODE mode) {
  const FRAMEMODE m = Validated(mode);
  std::int32_t d = SubTc(a, b, m);
  // SubTc answers within [0, day); the upper half is moved below zero, so the result lies in
  // [-half, half). With a day of 2592000 frames, 2591990 - 10 gives 2591980, then -20. Exactly
  // half a day comes out negative.
  if (d >= HalfDayValue(m)) d -= DayValue(m);
  return d;
}

std::int32_t CTimecodeHelper::BCDunit2Frame(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0xF); }

std::uint8_t CTimecodeHelper::Frame2BCDunit(std::uint32_t value) {
  // Each full ten skips the six codes a decimal digit does not use: 29 + 6 * 2 is 41, or 0x29.
  // Holds for values up to 99.
  return static_cast<std::uint8_t>(value + 6u * (value / 10u));
}

void CTimecodeHelper::BCDunit2BCD(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds,
                                  std::uint8_t frames, std::uint32_t& word) {
  word = (static_cast<std::uint32_t>(hours) << 24) | (static_cast<std::uint32_t>(minutes) << 16) |
         (static_cast<std::uint32_t>(seconds) << 8) | frames;
}

std::int32_t CTimecodeHelper::BCD2Frame(std::uint32_t bcd, FRAMEMODE mode) {
  const FRAMEMODE m = Validated(mode);
  const std::int32_t rate = Nominal(m);
  if (IsDFmode(m)) {
    const std::int32_t k = rate == 60 ? 4 : 2;
    // Strips the bits above the digits. Frames up to 29 fit in 0x3F, while 59 (0x59) needs 0x7F.
    const std::uint32_t w = bcd & (rate == 60 ? 0x3F7F7F7Fu : 0x3F7F7F3Fu);
    const std::int32_t h = BCDunit2Frame(static_cast<std::uint8_t>(w >> 24));
    const std::int32_t mi = BCDunit2Frame(static_cast<std::uint8_t>(w >> 16));
    const std::int32_t s = BCDunit2Frame(static_cast<std::uint8_t>(w >> 8));
    std::int32_t f = BCDunit2Frame(static_cast<std::uint8_t>(w));
    // A label that drop-frame counting skips moves up to the first label of its minute.
    if (s == 0 && mi % 10 != 0 && f < k) f = k;
    // With k = 2 a minute counts 1798 frames, each tenth minute gives 2 back, and a second counts
    // 30. So 00:01:00:02 is 2 * 899 + 2 = 1800, right after 00:00:59:29 at 1799, and 00:10:00:00
    // is 2 * (8990 + 1) = 17982. With k = 4 all of it doubles.
    return k * (53946 * h + 899 * mi + mi / 10 + 15 * s) + f;
  }
  const std::uint32_t w = bcd & 0x3F7F7F7Fu;
  const std::int32_t h = BCDunit2Frame(static_cast<std::uint8_t>(w >> 24));
  const std::int32_t mi = BCDunit2Frame(static_cast<std::uint8_t>(w >> 16));
  const std::int32_t s = BCDunit2Frame(static_cast<std::uint8_t>(w >> 8));
  const std::int32_t f = BCDunit2Frame(static_cast<std::uint8_t>(w));
  return ((h * 60 + mi) * 60 + s) * rate + f;
}

void CTimecodeHelper::Frame2BCD(std::int32_t frame, FRAMEMODE mode, std::uint8_t& hours, std::uint8_t& minutes,
                                std::uint8_t& seconds, std::uint8_t& frames) {
  if (IsOtherDropFrame(mode)) {
    hours = minutes = seconds = frames = 0;
    return;
  }
  const FRAMEMODE m = Validated(mode);
  const std::int32_t rate = Nominal(m);
  if (IsDFmode(m)) {
    const std::int32_t k = rate == 60 ? 4 : 2;
    const std::int32_t perHour = rate == 60 ? 215784 : 107892;
    const std::int32_t perTen = rate == 60 ? 35964 : 17982;
    const std::int32_t perMinute = rate == 60 ? 3596 : 1798;
    const std::int32_t h = frame / perHour;
    const std::int32_t r = frame % perHour;
    const std::int32_t t = r / perTen;
    // The first minute of each ten skips no label and is k frames longer than the others. Taking k
    // off first makes the division by perMinute come out right, and adding it back steps over the
    // skipped labels. Frame 1800 gives 1798, so u = 1 with 0 left, then 2: 00:01:00:02. Frame 1799
    // gives 1797, so u = 0 and the label is 00:00:59:29.
    std::int32_t r2 = r - t * perTen - k;
    std::int32_t u = 0;
    if (r2 > 0) {
      u = r2 / perMinute;
      r2 -= u * perMinute;
    }
    r2 += k;
    hours = Frame2BCDunit(static_cast<std::uint32_t>(h));
    minutes = static_cast<std::uint8_t>((static_cast<std::uint32_t>(t) << 4) | (static_cast<std::uint32_t>(u) & 0xF));
    seconds = Frame2BCDunit(static_cast<std::uint32_t>(r2 / rate));
    frames = Frame2BCDunit(static_cast<std::uint32_t>(r2 % rate));
    return;
  }
  const std::uint32_t f = static_cast<std::uint32_t>(frame);
  const std::uint32_t r = static_cast<std::uint32_t>(rate);
  std::uint32_t rest = f % (r * 3600u);
  hours = Frame2BCDunit(f / (r * 3600u));
  minutes = Frame2BCDunit(rest / (r * 60u));
  rest %= r * 60u;
  seconds = Frame2BCDunit(rest / r);
  frames = Frame2BCDunit(rest % r);
}

std::uint32_t CTimecodeHelper::Frame2BCD(std::int32_t frame, FRAMEMODE mode) {
  std::uint8_t h = 0, m = 0, s = 0, f = 0;
  Frame2BCD(frame, mode, h, m, s, f);
  std::uint32_t word = 0;
  BCDunit2BCD(h, m, s, f, word);
  return word;
}

float CTimecodeHelper::Frame2Sec(std::int32_t frame, FRAMEMODE mode) {
  double divisor = 30.0;
  switch (Validated(mode)) {
    case FRAMEMODE_23_976: divisor = 23.976; break;
    case FRAMEMODE_47_952: divisor = 47.952; break;
    case FRAMEMODE_29_97_DF: divisor = 29.97; break;
    case FRAMEMODE_59_94_DF: divisor = 59.94; break;
    default: divisor = Nominal(Validated(mode)); break;
  }
  return static_cast<float>(frame / divisor);
}

// Tells whether a label is one that drop-frame counting skips, such as 00:01:00:00 and 00:01:00:01
// at 30. The parts are plain numbers, not BCD, as minutes % 10 needs.
bool CTimecodeHelper::IsDF(std::uint32_t minutes, std::uint32_t seconds, std::uint32_t frames, FRAMEMODE mode) {
  if (!IsDFmode(mode) || seconds != 0 || minutes % 10 == 0) return false;
  if (Nominal(mode) == 30) return frames < 2;
  if (Nominal(mode) == 60) return frames < 4;
  return false;
}

std::wstring CTimecodeHelper::Frame2Str(std::int32_t frame, FRAMEMODE mode, bool separatorForm, bool halfStepForm) {
  if (frame == -1) return IsDFmode(mode) ? L"--:--.--:--" : L"--:--:--:--";
  if (mode == FRAMEMODE_NONE) return L"--:--:--:--";
  const FRAMEMODE m = Validated(mode);
  std::uint8_t h = 0, mi = 0, s = 0, f = 0;
  // Gets the mode as passed, so a drop-frame value of another rate still gives a label of zeros.
  Frame2BCD(frame, mode, h, mi, s, f);
  f = Lo7(f);
  std::wstring out;
  out.reserve(12);
  // Printing a BCD byte in hexadecimal shows its decimal digits: 0x23 reads "23".
  AppendHex2(out, h);
  out.push_back(L':');
  AppendHex2(out, mi);
  out.push_back(separatorForm && IsDFmode(m) ? L'.' : L':');
  AppendHex2(out, s);
  out.push_back(L':');
  if (halfStepForm && Nominal(m) > 30) {
    // Frames are shown as pairs, with a star for the second of a pair: 11 becomes "05*", the form
    // SetString reads back. The halving needs a plain number, hence the step out of BCD.
    const std::int32_t dec = BCDunit2Frame(f);
    AppendDec2(out, dec / 2);
    if (dec % 2 != 0) out.push_back(L'*');
  } else {
    AppendHex2(out, f);
  }
  return out;
}

}  // namespace Common

}  // namespace corvel
