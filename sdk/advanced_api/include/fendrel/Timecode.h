// Timecode values: the frame-rate mode, the timecode (a frame count inside one
// 24-hour day under a frame mode) and the static helper that holds all
// timecode arithmetic, BCD and text conversion. Plain copyable values: no
// locks, no heap members. Every arithmetic result wraps around the day.
#pragma once

#include "FendrelExport.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvel {

// Frame-rate mode. Low byte: nominal rate in whole frames per second.
// Bit 30: exact integer rate (without it the rate is nominal / 1.001).
// Bit 31: drop-frame counting; tested by the sign of the value.
// 0 means "no frame mode" and marks an unset timecode; the thirteen values
// below are the only valid ones.
enum FRAMEMODE : std::uint32_t {
  FRAMEMODE_NONE = 0,
  FRAMEMODE_23_976 = 0x18,
  FRAMEMODE_29_97 = 0x1E,
  FRAMEMODE_47_952 = 0x30,
  FRAMEMODE_59_94 = 0x3C,
  FRAMEMODE_24 = 0x40000018,
  FRAMEMODE_25 = 0x40000019,
  FRAMEMODE_30 = 0x4000001E,
  FRAMEMODE_50 = 0x40000032,
  FRAMEMODE_60 = 0x4000003C,
  FRAMEMODE_29_97_DF = 0x8000001E,
  FRAMEMODE_59_94_DF = 0x8000003C,
  FRAMEMODE_30_DF = 0xC000001E,
  FRAMEMODE_60_DF = 0xC000003C,
};

namespace Common {

// All operations are static. Frame counts are signed 32-bit unless noted.
// Operations that validate the mode treat an invalid mode as 30 (29.97
// non-drop); GetFps, DayValue, HalfDayValue, IsDFmode and IsHalfStep do not
// validate.
class FENDREL_API CTimecodeHelper {
 public:
  // (a + b) wrapped into the day of the mode.
  static std::int32_t AddTc(std::int32_t a, std::int32_t b, FRAMEMODE mode);
  // (a - b) wrapped into the day of the mode.
  static std::int32_t SubTc(std::int32_t a, std::int32_t b, FRAMEMODE mode);
  // Signed distance from b to a inside the day: in [-half day, half day).
  static std::int32_t SubTcSign(std::int32_t a, std::int32_t b, FRAMEMODE mode);
  // frame wrapped into [0, frames in a day); -1 stays -1 unless force is set.
  static std::int32_t NormalizeTc(std::int32_t frame, FRAMEMODE mode, bool force);

  // SMPTE 12M time address word: hours << 24 | minutes << 16 | seconds << 8 | frames.
  static std::int32_t BCD2Frame(std::uint32_t bcd, FRAMEMODE mode);
  static std::uint32_t Frame2BCD(std::int32_t frame, FRAMEMODE mode);
  static void Frame2BCD(std::int32_t frame, FRAMEMODE mode, std::uint8_t& hours, std::uint8_t& minutes,
                        std::uint8_t& seconds, std::uint8_t& frames);
  static void BCDunit2BCD(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames,
                          std::uint32_t& word);
  // High nibble * 10 + low nibble (nibbles above 9 count with their value).
  static std::int32_t BCDunit2Frame(std::uint8_t bcd);
  // value + 6 * (value / 10), for values below 100.
  static std::uint8_t Frame2BCDunit(std::uint32_t value);

  static float Frame2Sec(std::int32_t frame, FRAMEMODE mode);
  // "hh:mm:ss:ff"; with separatorForm a drop-frame mode shows "hh:mm.ss:ff";
  // with halfStepForm a mode above 30 fps shows frames / 2 and "*" for odd frames.
  static std::wstring Frame2Str(std::int32_t frame, FRAMEMODE mode, bool separatorForm, bool halfStepForm);

  static std::int32_t GetFps(FRAMEMODE mode);
  static std::int32_t DayValue(FRAMEMODE mode);
  static std::int32_t HalfDayValue(FRAMEMODE mode);
  // True for a label that drop-frame counting skips.
  static bool IsDF(std::uint32_t minutes, std::uint32_t seconds, std::uint32_t frames, FRAMEMODE mode);
  static bool IsDFmode(FRAMEMODE mode);
  static bool IsHalfStep(FRAMEMODE mode);
  // True for the thirteen valid values; otherwise sets mode to 30 and answers false.
  static bool ValidateFrameMode(FRAMEMODE& mode);
};

}  // namespace Common

class FENDREL_API CTimecode {
 public:
  // {mode 0, frame 0}: not valid.
  CTimecode() = default;
  CTimecode(const CTimecode&) = default;
  // Stores the mode as given and the frame wrapped into its day (-1 stays unset).
  CTimecode(std::uint32_t frame, FRAMEMODE mode);
  CTimecode& operator=(const CTimecode& other);

  bool operator==(const CTimecode& other) const;
  bool operator!=(const CTimecode& other) const;
  // Arithmetic under the left operand's mode; the right operand's mode is ignored.
  CTimecode operator+(const CTimecode& other) const;
  CTimecode operator-(const CTimecode& other) const;
  CTimecode& operator+=(const CTimecode& other);
  CTimecode& operator-=(const CTimecode& other);
  // Circular ordering: a timecode less than half a day ahead counts as later.
  bool operator<(const CTimecode& other) const;
  bool operator<=(const CTimecode& other) const;
  bool operator>(const CTimecode& other) const;
  bool operator>=(const CTimecode& other) const;

  // Signed distance from this timecode to frame (SubTcSign(frame, own frame)).
  std::int32_t Compare(std::uint32_t frame) const;
  void Offset(std::int32_t frames);

  void SetFrame(std::uint32_t frame);
  // Keeps the frame count (wrapped into the new day): the label changes.
  void SetFrameMode(FRAMEMODE mode);
  // Keeps the label: the frame count changes.
  void ChangeFrameMode(FRAMEMODE mode);
  void SetBCD(std::uint32_t bcd);
  std::uint32_t GetBCD() const;
  // Reads "hh:mm:ss:ff" or "hh:mm.ss:ff" (hexadecimal-digit fields as the
  // label shows them). False, value unchanged, when fewer than four fields read.
  bool SetString(std::wstring_view text, bool halfStep);
  std::wstring GetString(bool separatorForm, bool halfStepForm) const;

  std::uint32_t GetFrame() const { return m_frame; }
  FRAMEMODE GetFrameMode() const { return m_mode; }
  std::int32_t GetFps() const;
  float GetAsSecond() const;
  bool IsValid() const { return m_mode != FRAMEMODE_NONE && m_frame != 0xFFFFFFFFu; }

 private:
  FRAMEMODE m_mode = FRAMEMODE_NONE;
  std::uint32_t m_frame = 0;
};

static_assert(sizeof(CTimecode) == 8, "CTimecode is {frame mode, frame}");

}  // namespace corvel
