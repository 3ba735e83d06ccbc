/*
 * Keeps a timecode as a frame count plus a frame mode and leaves the counting rules to
 * CTimecodeHelper. Values set from a frame, a BCD word or a text end in NormalizeTc, which wraps
 * them into one day but lets the count -1 (0xFFFFFFFF) through as the mark of an unset timecode.
 * Sums, differences and comparisons take the other operand's bare frame count and work under this
 * object's mode. Text goes through ScanFields into BCD fields, then into a frame.
 */
#include <fendrel/Timecode.h>

#include <cwctype>
#include <string_view>

namespace corvel {

using Common::CTimecodeHelper;

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads "hh<s1>mm<s2>ss<s3>ff" the way formatted input reads "%02x" fields:
// white space before a field is skipped, each field is one or two hexadecimal
// digits, separators match literally, the rest of the text is ignored.
// Answers the number of fields read.
int ScanFields(std::wstring_view text, const wchar_t (&seps)[3], std::uint8_t (&fields)[4]) {
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // White space is skipped only after a separator, so "01 :02" stops here with one field read.
      // Fields not reached keep the caller's values.
      if (pos >= text.size() || text[pos] != seps[i - 1]) return i;
      ++pos;
    }
    while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
    // Two digits give at most 0xFF, so the value fits its byte; a third digit is left over and
    // fails the separator test.
    int value = 0;
    int digits = 0;
    while (digits < 2 && pos < text.size()) {
      const int d = HexDigit(text[pos]);
      if (d < 0) break;
      value = value * 16 + d;
      ++digits;
      ++pos;
    }
    if (digits == 0) return i;
    fields[i] = static_cast<std::uint8_t>(value);
  }
  return 4;
}

}  // namespace

CTimecode::CTimecode(std::uint32_t frame, FRAMEMODE mode)
    : m_mode(mode),
      m_frame(static_cast<std::uint32_t>(CTimecodeHelper::NormalizeTc(static_cast<std::int32_t>(frame), mode, false))) {}

CTimecode& CTimecode::operator=(const CTimecode& other) {
  m_mode = other.m_mode;
  m_frame = static_cast<std::uint32_t>(
      CTimecodeHelper::NormalizeTc(static_cast<std::int32_t>(other.m_frame), other.m_mode, false));
  return *this;
}

bool CTimecode::operator==(const CTimecode& other) const {
  return m_mode == other.m_mode && m_frame == other.m_frame;
}

bool CTimecode::operator!=(const CTimecode& other) const { return !(*this == other); }

CTimecode CTimecode::operator+(const CTimecode& other) const {
  CTimecode r(*this);
  r += other;
  return r;
}

CTimecode CTimecode::operator-(const CTimecode& other) const {
  CTimecode r(*this);
  r -= other;
  return r;
}

CTimecode& CTimecode::operator+=(const CTimecode& other) {
  // AddTc wraps every sum, so -1 is a plain number here and not the unset mark.
  m_frame = static_cast<std::uint32_t>(CTimecodeHelper::AddTc(
      static_cast<std::int32_t>(m_frame), static_cast<std::int32_t>(other.m_frame), m_mode));
  return *this;
}

CTimecode& CTimecode::operator-=(const CTimecode& other) {
  m_frame = static_cast<std::uint32_t>(CTimecodeHelper::SubTc(
      static_cast<std::int32_t>(m_frame), static_cast<std::int32_t>(other.m_frame), m_mode));
  return *this;
}

// d = signed distance from this timecode to the other, under this mode.
bool CTimecode::operator<(const CTimecode& other) const { return Compare(other.m_frame) > 0; }
bool CTimecode::operator<=(const CTimecode& other) const { return Compare(other.m_frame) >= 0; }
bool CTimecode::operator>(const CTimecode& other) const { return Compare(other.m_frame) < 0; }
bool CTimecode::operator>=(const CTimecode& other) const { return Compare(other.m_frame) <= 0; }

// The distance takes the shorter way round the day. At 25 fps, from frame 2159999 to frame 0 it is
// 1, so 23:59:59:24 sorts before 00:00:00:00.
std::int32_t CTimecode::Compare(std::uint32_t frame) const {
  return CTimecodeHelper::SubTcSign(static_cast<std::int32_t>(frame), static_cast<std::int32_t>(m_frame), m_mode);
}

void CTimecode::Offset(std::int32_t frames) {
  // Moving back by n (SubTc(frame, -n)) wraps to the same 32-bit value as
  // adding n, so AddTc serves both directions, the most negative n included.
  m_frame = static_cast<std::uint32_t>(CTimecodeHelper::AddTc(static_cast<std::int32_t>(m_frame), frames, m_mode));
}

void CTimecode::SetFrame(std::uint32_t frame) {
  m_frame = static_cast<std::uint32_t>(CTimecodeHelper::NormalizeTc(static_cast<std::int32_t>(frame), m_mode, false));
}

// Keeps the count and lets the label change: frame 100 reads 00:00:04:00 at 25 fps and 00:00:03:10
// at 30.
void CTimecode::SetFrameMode(FRAMEMODE mode) {
  m_mode = mode;
  SetFrame(m_frame);
}

// Keeps the label and lets the count change: 00:00:04:00 is frame 100 at 25 fps and becomes frame
// 120 at 30.
void CTimecode::ChangeFrameMode(FRAMEMODE mode) {
  if (mode == m_mode) return;
  // Must be taken before m_mode changes, as the label depends on the old mode. The dashes of an
  // unset timecode do not parse, so its -1 stays.
  const std::wstring label = GetString(true, true);
  m_mode = mode;
  SetString(label, true);
}

void CTimecode::SetBCD(std::uint32_t bcd) {
  // The word may name an hour past the day; SetFrame wraps it, so 25:00:00:00 becomes 01:00:00:00.
  SetFrame(static_cast<std::uint32_t>(CTimecodeHelper::BCD2Frame(bcd, m_mode)));
}

std::uint32_t CTimecode::GetBCD() const {
  return CTimecodeHelper::Frame2BCD(static_cast<std::int32_t>(m_frame), m_mode);
}

bool CTimecode::SetString(std::wstring_view text, bool halfStep) {
  // Validated on a copy, so an unknown mode is read at the fallback rate while m_mode stays as it
  // is.
  FRAMEMODE m = m_mode;
  CTimecodeHelper::ValidateFrameMode(m);
  const bool halfSteps = halfStep && CTimecodeHelper::GetFps(m) > 30;
  const bool odd = halfSteps && text.find(L'*') != std::wstring_view::npos;

  static constexpr wchar_t kDotted[3] = {L':', L'.', L':'};
  static constexpr wchar_t kPlain[3] = {L':', L':', L':'};
  std::uint8_t fields[4] = {0, 0, 0, 0};
  const bool dotted = text.find(L'.') != std::wstring_view::npos;
  // Returns before anything is stored, so a text that does not parse leaves the timecode
  // unchanged.
  if (ScanFields(text, dotted ? kDotted : kPlain, fields) < 4) return false;

  if (halfSteps) {
    // In half-step form the last field counts pairs of frames and a star adds the second one: at
    // 50 fps "05*" is 5, doubled to 10 (BCD 0x10), plus 1 is 0x11, frame 11. A doubled number ends
    // in an even digit, so adding 1 to the BCD byte cannot carry.
    const std::int32_t f = CTimecodeHelper::BCDunit2Frame(fields[3]);
    fields[3] = static_cast<std::uint8_t>(CTimecodeHelper::Frame2BCDunit(static_cast<std::uint32_t>(2 * f)) +
                                          (odd ? 1 : 0));
  }
  std::uint32_t word = 0;
  CTimecodeHelper::BCDunit2BCD(fields[0], fields[1], fields[2], fields[3], word);
  SetFrame(static_cast<std::uint32_t>(CTimecodeHelper::BCD2Frame(word, m_mode)));
  return true;
}

std::wstring CTimecode::GetString(bool separatorForm, bool halfStepForm) const {
  return CTimecodeHelper::Frame2Str(static_cast<std::int32_t>(m_frame), m_mode, separatorForm, halfStepForm);
}

std::int32_t CTimecode::GetFps() const { return CTimecodeHelper::GetFps(m_mode); }

float CTimecode::GetAsSecond() const {
  return CTimecodeHelper::Frame2Sec(static_cast<std::int32_t>(m_frame), m_mode);
}

}  // namespace corvel
