/*
 * Checks the conversions between a frame count, a four-byte BCD label and text, and the arithmetic
 * on counts that wraps at midnight. CTimecodeHelper works on plain numbers and CTimecode pairs a
 * count with its mode, and the main cases put the same values through both. A table of
 * hand-computed rows drives the round trip over the accepted modes; further cases cover drop-frame
 * minutes, half steps, unset values and refused modes. The last case compares sampled frames of
 * whole days with libavutil, in both directions.
 */
#include <fendrel/Timecode.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include <climits>
#include <cstdio>
#include <string>

using corvel::CTimecode;
using corvel::FRAMEMODE;
using corvel::Common::CTimecodeHelper;

namespace {

// Lets a test pass numbers that ValidateFrameMode refuses, such as 25 or 0x80000019, as well as
// the accepted ones.
FRAMEMODE Mode(std::uint32_t v) { return static_cast<FRAMEMODE>(v); }

// Expected values for one mode. The low byte of mode is the nominal rate and bit 31 marks
// drop-frame: 0x8000001E is 30 frames a second with dropped labels, so its day is 30 * 86400 =
// 2592000 less 2592 dropped labels, 2589408.
struct ModeRow {
  std::uint32_t mode;
  std::int32_t day;
  std::int32_t halfDay;
  bool halfStep;
  // What Frame2Sec divides by. It can differ between modes that count alike: 0x8000001E uses 29.97
  // and 0xC000001E uses 30, with the same frames and labels.
  double divisor;
  std::int32_t frame;     // 01:02:03:04 (drop-frame: 01:02:03;04)
  const wchar_t* label;   // separator form
  std::int32_t lastFrame; // 23:59:59 and the last frame of that second
  const wchar_t* lastLabel;
};

// Hand-computed: non-drop frame = 3723 * rate + 4; drop-frame = k * (53946 + 899 * 2 + 15 * 3) + 4.
const ModeRow kModes[] = {
    {0x18, 2073600, 1036800, false, 23.976, 89356, L"01:02:03:04", 2073599, L"23:59:59:23"},
    {0x1E, 2592000, 1296000, false, 30.0, 111694, L"01:02:03:04", 2591999, L"23:59:59:29"},
    {0x30, 4147200, 2073600, true, 47.952, 178708, L"01:02:03:04", 4147199, L"23:59:59:47"},
    {0x3C, 5184000, 2592000, true, 60.0, 223384, L"01:02:03:04", 5183999, L"23:59:59:59"},
    {0x40000018, 2073600, 1036800, false, 24.0, 89356, L"01:02:03:04", 2073599, L"23:59:59:23"},
    {0x40000019, 2160000, 1080000, false, 25.0, 93079, L"01:02:03:04", 2159999, L"23:59:59:24"},
    {0x4000001E, 2592000, 1296000, false, 30.0, 111694, L"01:02:03:04", 2591999, L"23:59:59:29"},
    {0x40000032, 4320000, 2160000, true, 50.0, 186154, L"01:02:03:04", 4319999, L"23:59:59:49"},
    {0x4000003C, 5184000, 2592000, true, 60.0, 223384, L"01:02:03:04", 5183999, L"23:59:59:59"},
    {0x8000001E, 2589408, 1294704, false, 29.97, 111582, L"01:02.03:04", 2589407, L"23:59.59:29"},
    {0x8000003C, 5178816, 2589408, true, 59.94, 223160, L"01:02.03:04", 5178815, L"23:59.59:59"},
    {0xC000001E, 2589408, 1294704, false, 30.0, 111582, L"01:02.03:04", 2589407, L"23:59.59:29"},
    {0xC000003C, 5178816, 2589408, true, 60.0, 223160, L"01:02.03:04", 5178815, L"23:59.59:59"},
};

// Hours, minutes and seconds are fixed at 23:59:59, and the frames byte is the rate less one in
// BCD: for 30 that is 29, giving 0x23595929.
std::uint32_t LastBcd(std::uint32_t mode) {
  const std::uint32_t lastFrame = (mode & 0xFF) - 1;
  return 0x23595900u | CTimecodeHelper::Frame2BCDunit(lastFrame);
}

}  // namespace

TEST(Timecode, EveryModeConvertsBetweenFramesTextAndBcd) {
  for (const ModeRow& r : kModes) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << r.mode);
    // Not const, because ValidateFrameMode takes the mode by reference and overwrites one it
    // refuses; the next check shows that an accepted mode is left as it was.
    FRAMEMODE m = Mode(r.mode);
    EXPECT_TRUE(CTimecodeHelper::ValidateFrameMode(m));
    EXPECT_EQ(m, Mode(r.mode));
    EXPECT_EQ(CTimecodeHelper::DayValue(m), r.day);
    EXPECT_EQ(CTimecodeHelper::HalfDayValue(m), r.halfDay);
    EXPECT_EQ(CTimecodeHelper::IsHalfStep(m), r.halfStep);
    EXPECT_EQ(CTimecodeHelper::IsDFmode(m), (r.mode & 0x80000000u) != 0);
    EXPECT_EQ(CTimecodeHelper::GetFps(m), static_cast<std::int32_t>(r.mode & 0xFF));

    EXPECT_EQ(CTimecodeHelper::Frame2BCD(r.frame, m), 0x01020304u);
    EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x01020304u, m), r.frame);
    EXPECT_EQ(CTimecodeHelper::Frame2Str(r.frame, m, true, false), r.label);
    // With the third argument false even the drop-frame modes are written with colons; with true
    // they get a period before the seconds.
    EXPECT_EQ(CTimecodeHelper::Frame2Str(r.frame, m, false, false), L"01:02:03:04");
    EXPECT_EQ(CTimecodeHelper::Frame2BCD(r.lastFrame, m), LastBcd(r.mode));
    EXPECT_EQ(CTimecodeHelper::BCD2Frame(LastBcd(r.mode), m), r.lastFrame);
    EXPECT_EQ(CTimecodeHelper::Frame2Str(r.lastFrame, m, true, false), r.lastLabel);
    EXPECT_FLOAT_EQ(CTimecodeHelper::Frame2Sec(r.frame, m), static_cast<float>(r.frame / r.divisor));

    CTimecode tc(0, m);
    ASSERT_TRUE(tc.SetString(r.label, false));
    EXPECT_EQ(tc.GetFrame(), static_cast<std::uint32_t>(r.frame));
    EXPECT_EQ(tc.GetBCD(), 0x01020304u);
    ASSERT_TRUE(tc.SetString(r.lastLabel, false));
    EXPECT_EQ(tc.GetFrame(), static_cast<std::uint32_t>(r.lastFrame));
    tc.SetBCD(0x01020304u);
    EXPECT_EQ(tc.GetFrame(), static_cast<std::uint32_t>(r.frame));
    EXPECT_EQ(tc.GetString(true, false), r.label);
    // The day wraps: one frame after the last is midnight.
    EXPECT_EQ(CTimecodeHelper::AddTc(r.lastFrame, 1, m), 0);
    // The constructor wraps as AddTc does: a count equal to the day length becomes 0, so a stored
    // count stays below the day.
    EXPECT_EQ(CTimecode(static_cast<std::uint32_t>(r.day), m).GetFrame(), 0u);
  }
}

TEST(Timecode, DropFrameSkipsTwoOrFourLabelsAtEachMinuteButTheTenth) {
  const FRAMEMODE df30 = corvel::FRAMEMODE_29_97_DF;
  const FRAMEMODE df60 = corvel::FRAMEMODE_59_94_DF;
  struct Case {
    FRAMEMODE mode;
    std::int32_t frame;
    std::uint32_t bcd;
  };
  // At 30 frames, minute 0 runs to frame 1799 and frame 1800 is labelled 00:01:00:02. Nine of ten
  // minutes drop two labels, so ten minutes last 18000 - 18 = 17982 frames, and that tenth minute
  // starts at label 00 again. At 60 frames the drop is four and ten minutes last 35964.
  const Case cases[] = {
      {df30, 1799, 0x00005929}, {df30, 1800, 0x00010002},   {df30, 17981, 0x00095929},
      {df30, 17982, 0x00100000}, {df30, 17983, 0x00100001}, {df30, 19781, 0x00105929},
      {df30, 19782, 0x00110002}, {df30, 107892, 0x01000000}, {df60, 3599, 0x00005959},
      {df60, 3600, 0x00010004},  {df60, 35964, 0x00100000}, {df60, 215784, 0x01000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(CTimecodeHelper::Frame2BCD(c.frame, c.mode), c.bcd);
    EXPECT_EQ(CTimecodeHelper::BCD2Frame(c.bcd, c.mode), c.frame);
  }
  // Skipped labels read as the first label of their minute.
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x00010000, df30), 1800);
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x00010001, df30), 1800);
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x00010001, df60), 3600);
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x00010003, df60), 3600);
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x00100000, df30), 17982);
  // At 29.97 DF the drop-frame flag (bit 6) and the colour-frame bit (bit 7)
  // of the frames byte are ignored; at 59.94 DF bit 6 is a frame digit.
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x000100C2, df30), 1800);
  // 0x45 without bit 6 is 05, and the top bit of the hours byte does not count either, so the word
  // reads as frame 5 of hour 0.
  EXPECT_EQ(CTimecodeHelper::BCD2Frame(0x80000045, df30), 5);

  // The arguments are minute, second and frame, and the answer is true for a label that is
  // skipped. All three conditions must hold: a minute not divisible by ten, second 0, and a frame
  // below 2 or, at 59.94, below 4.
  EXPECT_TRUE(CTimecodeHelper::IsDF(1, 0, 1, df30));
  EXPECT_FALSE(CTimecodeHelper::IsDF(1, 0, 2, df30));
  EXPECT_FALSE(CTimecodeHelper::IsDF(10, 0, 0, df30));
  EXPECT_FALSE(CTimecodeHelper::IsDF(1, 1, 0, df30));
  EXPECT_TRUE(CTimecodeHelper::IsDF(1, 0, 3, df60));
  EXPECT_FALSE(CTimecodeHelper::IsDF(1, 0, 4, df60));
  EXPECT_FALSE(CTimecodeHelper::IsDF(1, 0, 0, corvel::FRAMEMODE_29_97));

  CTimecode tc(0, df30);
  ASSERT_TRUE(tc.SetString(L"01:00.00:00", false));
  EXPECT_EQ(tc.GetFrame(), 107892u);
  // Minute 0 of an hour drops nothing, so two frames past 107892 is label 02 and labels 00 and 01
  // exist.
  tc.SetFrame(107894);
  EXPECT_EQ(tc.GetString(true, false), L"01:00.00:02");
  EXPECT_EQ(tc.GetString(false, false), L"01:00:00:02");
}

TEST(Timecode, ArithmeticWrapsAtMidnightWithoutOverflow) {
  const FRAMEMODE m = corvel::FRAMEMODE_29_97;
  EXPECT_EQ(CTimecodeHelper::AddTc(2591999, 1, m), 0);
  EXPECT_EQ(CTimecodeHelper::SubTc(0, 1, m), 2591999);
  // -1 is also the value of an unset frame. With the flag false it passes through unchanged; with
  // true it is an ordinary count, one frame before midnight. Other negatives wrap either way, as
  // -5 does below.
  EXPECT_EQ(CTimecodeHelper::NormalizeTc(-1, m, false), -1);
  EXPECT_EQ(CTimecodeHelper::NormalizeTc(-1, m, true), 2591999);
  EXPECT_EQ(CTimecodeHelper::NormalizeTc(2592000 * 3 + 5, m, false), 5);
  EXPECT_EQ(CTimecodeHelper::NormalizeTc(-2592000 * 2 - 5, m, false), 2591995);
  // Operands at the ends of the 32-bit range: the sum wraps to 32 bits first
  // (INT_MAX + 1 is INT_MIN, 1,284,352 inside the day), with no signed overflow.
  EXPECT_EQ(CTimecodeHelper::AddTc(INT_MAX, 1, m), 1284352);
  EXPECT_EQ(CTimecodeHelper::SubTc(INT_MIN, 1, m), CTimecodeHelper::NormalizeTc(INT_MAX, m, true));
  EXPECT_EQ(CTimecodeHelper::SubTc(0, INT_MIN, m), 1284352);
  // The true difference is 2^32 - 1, which wraps to -1 and here means one frame back, not an unset
  // frame.
  EXPECT_EQ(CTimecodeHelper::SubTcSign(INT_MAX, INT_MIN, m), -1);

  CTimecode a(2591990, m);
  // 2591990 + 20 is 2592010, ten frames into the next day. The right operand adds its bare count
  // without conversion from 25 frames a second, and the result keeps the mode of the left operand.
  EXPECT_EQ((a + CTimecode(20, corvel::FRAMEMODE_25)).GetFrame(), 10u);
  EXPECT_EQ((a + CTimecode(20, corvel::FRAMEMODE_25)).GetFrameMode(), m);
  EXPECT_EQ((CTimecode(5, m) - CTimecode(10, m)).GetFrame(), 2591995u);
  CTimecode b(3, m);
  b.Offset(-5);
  EXPECT_EQ(b.GetFrame(), 2591998u);
  b.Offset(INT_MIN);  // no overflow negating the most negative offset
  EXPECT_EQ(b.GetFrame(), static_cast<std::uint32_t>(CTimecodeHelper::AddTc(2591998, INT_MIN, m)));
  // The offset above leaves 1284350; subtracting 2591999 then wraps to 1284351, and adding one
  // gives 1284352, still inside the day.
  b -= CTimecode(2591999, m);
  b += CTimecode(1, m);
  EXPECT_LT(b.GetFrame(), 2592000u);
}

TEST(Timecode, SignedDistanceAndOrderingAreCircular) {
  const FRAMEMODE m = corvel::FRAMEMODE_29_97;
  EXPECT_EQ(CTimecodeHelper::SubTcSign(0, 2591999, m), 1);
  EXPECT_EQ(CTimecodeHelper::SubTcSign(2591999, 0, m), -1);
  // The distance is the shorter way round the day and lies from minus half a day up to, but not
  // including, plus half a day: 1295999 stays positive and 1296000 turns negative.
  EXPECT_EQ(CTimecodeHelper::SubTcSign(1295999, 0, m), 1295999);
  EXPECT_EQ(CTimecodeHelper::SubTcSign(1296000, 0, m), -1296000);  // exactly half a day: negative
  EXPECT_EQ(CTimecodeHelper::SubTcSign(1294704, 0, corvel::FRAMEMODE_29_97_DF), -1294704);
  EXPECT_EQ(CTimecodeHelper::SubTcSign(1294703, 0, corvel::FRAMEMODE_29_97_DF), 1294703);

  const CTimecode beforeMidnight(2591999, m), midnight(0, m), noon(1296000, m);
  EXPECT_TRUE(beforeMidnight < midnight);
  EXPECT_TRUE(midnight > beforeMidnight);
  EXPECT_TRUE(midnight <= midnight);
  EXPECT_TRUE(midnight >= midnight);
  EXPECT_FALSE(midnight < midnight);
  // Compare measures from this value to the argument: from 0 to 2591999 is one frame back, hence
  // -1, although midnight is the later of the two.
  EXPECT_EQ(midnight.Compare(2591999), -1);
  // Exactly half a day apart the distance is negative both ways: each is later.
  EXPECT_TRUE(noon > midnight);
  // Because of this case the operators are no strict ordering, so sorting timecodes spread over
  // half a day or more with them is not dependable.
  EXPECT_TRUE(midnight > noon);
  EXPECT_FALSE(noon < midnight);
}

TEST(Timecode, SetStringRefusesMalformedTextAndKeepsTheValue) {
  // A field takes two characters, so "1:2:3" fails while the space-padded form below passes. The
  // period is accepted before the seconds but not before the frames.
  const wchar_t* bad[] = {L"", L"1:2:3", L"01:02:03:", L"aa:bb", L"01-02-03-04", L"01:00.00",
                          L"01:02:03.04", L":01:02:03", L"g1:02:03:04", L"01:02 :03:04"};
  for (const wchar_t* text : bad) {
    SCOPED_TRACE(testing::Message() << std::wstring(text).size());
    // Starting at 1234 and not at 0 makes a value that was cleared or partly written during a
    // refused parse visible.
    CTimecode tc(1234, corvel::FRAMEMODE_25);
    EXPECT_FALSE(tc.SetString(text, false));
    EXPECT_EQ(tc.GetFrame(), 1234u);
    EXPECT_EQ(tc.GetFrameMode(), corvel::FRAMEMODE_25);
  }
  struct Good {
    const wchar_t* text;
    std::uint32_t frame;
  };
  const Good good[] = {
      {L" 1: 2: 3: 4", 3723 * 30 + 4},
      {L"01:02:03:04 and more", 3723 * 30 + 4},
      {L"0a:00:00:00", 10 * 3600 * 30},        // hexadecimal digits count with their value
      {L"99:99:99:99", 2086789},               // masked to 19:19:19:19 and accepted
      {L"25:00:00:00", 3600 * 30},             // past midnight wraps
      {L"01:02:03:045", 3723 * 30 + 4},        // a third digit is left unread
  };
  for (const Good& g : good) {
    CTimecode tc(0, corvel::FRAMEMODE_29_97);
    EXPECT_TRUE(tc.SetString(g.text, false));
    EXPECT_EQ(tc.GetFrame(), g.frame);
  }
}

TEST(Timecode, HalfStepLabelsAndFrameModeChanges) {
  const FRAMEMODE m60 = corvel::FRAMEMODE_59_94;
  // A half-step label shows half the frame number and a star for the odd one: 59 is 2 * 29 + 1, so
  // "29*", and 58 is plain "29".
  EXPECT_EQ(CTimecodeHelper::Frame2Str(59, m60, true, true), L"00:00:00:29*");
  EXPECT_EQ(CTimecodeHelper::Frame2Str(58, m60, true, true), L"00:00:00:29");
  EXPECT_EQ(CTimecodeHelper::Frame2Str(59, m60, true, false), L"00:00:00:59");
  // Half steps apply only above 30 fps.
  EXPECT_EQ(CTimecodeHelper::Frame2Str(29, corvel::FRAMEMODE_29_97, true, true), L"00:00:00:29");

  CTimecode tc(0, m60);
  ASSERT_TRUE(tc.SetString(L"00:00:00:29*", true));
  EXPECT_EQ(tc.GetFrame(), 59u);
  ASSERT_TRUE(tc.SetString(L"00:00:00:29", true));
  EXPECT_EQ(tc.GetFrame(), 58u);
  // Without the half-step flag the star is only unread text after the label, so 29 is taken as the
  // frame itself.
  ASSERT_TRUE(tc.SetString(L"00:00:00:29*", false));
  EXPECT_EQ(tc.GetFrame(), 29u);

  struct Change {
    FRAMEMODE from;
    std::uint32_t frame;
    FRAMEMODE to;
    std::uint32_t expected;
  };
  // ChangeFrameMode carries the label over, not the count. Frame 24 at 25 frames a second has
  // frame digits 24, which at a rate of 24 lie one past the last, so the result is count 24, the
  // start of second 1.
  const Change changes[] = {
      {m60, 59, corvel::FRAMEMODE_29_97, 29},                      // "29*" read as plain frames
      {corvel::FRAMEMODE_29_97, 29, m60, 58},                      // into the even half step
      {corvel::FRAMEMODE_29_97_DF, 107892, corvel::FRAMEMODE_29_97, 108000},  // 01:00:00:00 kept
      {corvel::FRAMEMODE_25, 24, corvel::FRAMEMODE_24, 24},
      {corvel::FRAMEMODE_25, 93079, corvel::FRAMEMODE_50, 186158},  // 01:02:03:04 is half step 8 at 50
      {corvel::FRAMEMODE_50, 186155, corvel::FRAMEMODE_25, 93077},  // "01:02:03:02*" is frame 2 at 25
  };
  for (const Change& c : changes) {
    CTimecode t(c.frame, c.from);
    t.ChangeFrameMode(c.to);
    EXPECT_EQ(t.GetFrameMode(), c.to);
    EXPECT_EQ(t.GetFrame(), c.expected) << c.frame;
  }

  // SetFrameMode keeps the count instead, wrapped into the new day.
  CTimecode keep(2591999, corvel::FRAMEMODE_29_97);
  // 2591999 exceeds the 25-frame day of 2160000, so the kept count wraps to 431999 and its label
  // changes.
  keep.SetFrameMode(corvel::FRAMEMODE_25);
  EXPECT_EQ(keep.GetFrame(), 2591999u - 2160000u);

  // An unset frame stays unset through a mode change.
  CTimecode unset(0xFFFFFFFFu, corvel::FRAMEMODE_29_97);
  EXPECT_FALSE(unset.IsValid());
  unset.ChangeFrameMode(m60);
  EXPECT_EQ(unset.GetFrameMode(), m60);
  EXPECT_EQ(unset.GetFrame(), 0xFFFFFFFFu);
  unset.SetFrameMode(corvel::FRAMEMODE_25);
  EXPECT_EQ(unset.GetFrame(), 0xFFFFFFFFu);
}

TEST(Timecode, UnsetValuesInvalidModesAndSeconds) {
  EXPECT_FALSE(CTimecode().IsValid());
  EXPECT_EQ(CTimecode().GetFrameMode(), corvel::FRAMEMODE_NONE);
  EXPECT_TRUE(CTimecode(0, corvel::FRAMEMODE_25).IsValid());
  // An unset frame prints dashes but keeps the separators of its mode, with the period for
  // drop-frame. A mode of NONE prints dashes even for a real frame such as 5.
  EXPECT_EQ(CTimecodeHelper::Frame2Str(-1, corvel::FRAMEMODE_29_97_DF, true, false), L"--:--.--:--");
  EXPECT_EQ(CTimecodeHelper::Frame2Str(-1, corvel::FRAMEMODE_29_97, true, false), L"--:--:--:--");
  EXPECT_EQ(CTimecodeHelper::Frame2Str(5, corvel::FRAMEMODE_NONE, true, false), L"--:--:--:--");
  EXPECT_EQ(CTimecode(0xFFFFFFFFu, corvel::FRAMEMODE_59_94_DF).GetString(true, true), L"--:--.--:--");

  // 25 alone lacks the high bit that the accepted 0x40000019 carries, so it is refused and the
  // variable is replaced with 29.97 non-drop. Callers must check the result or go on with the
  // changed mode.
  FRAMEMODE m = Mode(25);
  EXPECT_FALSE(CTimecodeHelper::ValidateFrameMode(m));
  EXPECT_EQ(m, corvel::FRAMEMODE_29_97);
  m = corvel::FRAMEMODE_NONE;
  EXPECT_FALSE(CTimecodeHelper::ValidateFrameMode(m));
  EXPECT_EQ(m, corvel::FRAMEMODE_29_97);
  // Invalid modes count as 29.97 non-drop; the unvalidated values do not.
  EXPECT_EQ(CTimecodeHelper::NormalizeTc(2592001, Mode(25), false), 1);
  // DayValue does not replace a refused mode: 25 gives its own 2160000 frames, and a drop-frame
  // value of rate 25 gives 0, which must never be used as a divisor.
  EXPECT_EQ(CTimecodeHelper::DayValue(Mode(25)), 25 * 86400);
  EXPECT_EQ(CTimecodeHelper::DayValue(Mode(0x80000019)), 0);
  EXPECT_EQ(CTimecodeHelper::HalfDayValue(Mode(0x80000019)), 0);
  EXPECT_EQ(CTimecodeHelper::GetFps(Mode(0x4000FF19)), 0x19);

  EXPECT_FLOAT_EQ(CTimecodeHelper::Frame2Sec(30, corvel::FRAMEMODE_23_976), 30.0f / 23.976f);
  // Non-drop 29.97 is divided by 30, so 30 frames are exactly one second; only the drop-frame mode
  // divides by 29.97, making 2997 frames 100 seconds.
  EXPECT_EQ(CTimecodeHelper::Frame2Sec(30, corvel::FRAMEMODE_29_97), 1.0f);
  EXPECT_FLOAT_EQ(CTimecodeHelper::Frame2Sec(2997, corvel::FRAMEMODE_29_97_DF), 100.0f);
  // Mode 7 is refused and counted as 29.97 non-drop, hence 60 / 30 = 2 seconds.
  EXPECT_EQ(CTimecodeHelper::Frame2Sec(60, Mode(7)), 2.0f);
  EXPECT_EQ(CTimecode(50, corvel::FRAMEMODE_25).GetAsSecond(), 2.0f);

  EXPECT_EQ(CTimecodeHelper::BCDunit2Frame(0x59), 59);
  // A low digit above 9 counts with its hexadecimal value: 0x1F is 10 + 15 = 25.
  EXPECT_EQ(CTimecodeHelper::BCDunit2Frame(0x1F), 25);
  EXPECT_EQ(CTimecodeHelper::Frame2BCDunit(59), 0x59);
  std::uint32_t word = 0;
  // The first argument lands in the highest byte, which gives the order hours, minutes, seconds,
  // frames used in every BCD word here.
  CTimecodeHelper::BCDunit2BCD(0x12, 0x34, 0x56, 0x78, word);
  EXPECT_EQ(word, 0x12345678u);
}

// A drop-frame value whose nominal rate is neither 30 nor 60 has no day and
// no labels: the frame stays as it is and its BCD form is four zero bytes,
// while the two drop-frame rates and the invalid non-drop values keep theirs.
TEST(Timecode, DropFrameValuesOfOtherRatesNeitherWrapNorLabel) {
  struct Case {
    std::uint32_t mode;
    std::int32_t frame;
    std::int32_t normalized;
    std::uint32_t bcd;
  };
  const Case cases[] = {
      {0x80000019, 3000000, 3000000, 0},        {0x80000019, -5, -5, 0},
      {0x80000018, 3723 * 24 + 4, 3723 * 24 + 4, 0}, {0xC0000032, 4320001, 4320001, 0},
      {0x80000000, 7, 7, 0},
      // The drop-frame rates, and an invalid non-drop value counted as 29.97.
      {0x8000001E, 2589408 + 1800, 1800, 0x00010002}, {0x8000003C, 3600, 3600, 0x00010004},
      {0x00000019, 2592000 + 30, 30, 0x00000100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(CTimecodeHelper::NormalizeTc(c.frame, Mode(c.mode), false), c.normalized);
    // The flag that makes -1 wrap changes nothing here: without a day length even -5 comes back as
    // -5.
    EXPECT_EQ(CTimecodeHelper::NormalizeTc(c.frame, Mode(c.mode), true), c.normalized);
    EXPECT_EQ(CTimecodeHelper::Frame2BCD(c.normalized, Mode(c.mode)), c.bcd);
  }
  EXPECT_EQ(CTimecodeHelper::AddTc(2999999, 1, Mode(0x80000019)), 3000000);
  // The text is a row of zeros, not the dashes of an unset frame, so it looks the same as
  // midnight.
  EXPECT_EQ(CTimecodeHelper::Frame2Str(3723 * 25 + 4, Mode(0x80000019), false, false), L"00:00:00:00");
  EXPECT_EQ(CTimecode(3000000, Mode(0x80000019)).GetFrame(), 3000000u);
}

// FFmpeg's libavutil as an independent reference: the hours, minutes, seconds,
// frames and drop-frame flag of sampled frames over a whole day.
TEST(Timecode, FieldsMatchLibavutilOverAWholeDay) {
  struct Rate {
    FRAMEMODE mode;
    AVRational rate;
    bool dropFrame;
  };
  const Rate rates[] = {
      {corvel::FRAMEMODE_29_97_DF, {30000, 1001}, true}, {corvel::FRAMEMODE_29_97, {30000, 1001}, false},
      {corvel::FRAMEMODE_59_94_DF, {60000, 1001}, true}, {corvel::FRAMEMODE_59_94, {60000, 1001}, false},
      {corvel::FRAMEMODE_23_976, {24000, 1001}, false},  {corvel::FRAMEMODE_24, {24, 1}, false},
      {corvel::FRAMEMODE_25, {25, 1}, false},            {corvel::FRAMEMODE_50, {50, 1}, false},
  };
  for (const Rate& r : rates) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << static_cast<std::uint32_t>(r.mode));
    AVTimecode tc{};
    // The 24-hour flag makes libavutil wrap its hours as a day does, and the drop-frame flag makes
    // it skip labels and write a semicolon before the frames.
    const int flags = (r.dropFrame ? AV_TIMECODE_FLAG_DROPFRAME : 0) | AV_TIMECODE_FLAG_24HOURSMAX;
    ASSERT_EQ(av_timecode_init(&tc, r.rate, flags, 0, nullptr), 0);
    const std::int32_t day = CTimecodeHelper::DayValue(r.mode);
    // A prime step visits every part of a minute; the edges of each ten-minute block are added.
    std::vector<std::int32_t> frames;
    for (std::int32_t f = 0; f < day; f += 997) frames.push_back(f);
    // k is the number of labels dropped in a minute, 30 / 15 = 2 or 60 / 15 = 4, and 0 for
    // non-drop modes.
    const std::int32_t k = r.dropFrame ? (CTimecodeHelper::GetFps(r.mode) / 15) : 0;
    const std::int32_t perMinute = CTimecodeHelper::GetFps(r.mode) * 60 - k;
    for (std::int32_t f = 0; f < day; f += perMinute) {
      for (std::int32_t d = -2; d <= 5; ++d) {
        // Keeps the list inside the day; the first block would otherwise add -2 and -1, and -1 is
        // the unset frame.
        if (f + d >= 0 && f + d < day) frames.push_back(f + d);
      }
    }
    frames.push_back(day - 1);
    int mismatches = 0;
    for (std::int32_t f : frames) {
      char buf[AV_TIMECODE_STR_SIZE];
      av_timecode_make_string(&tc, buf, f);
      unsigned h = 0, mi = 0, s = 0, fr = 0;
      char sep = 0;
      // The separator before the frames is read as a character of its own, since it is the only
      // sign of drop-frame in libavutil's text.
      ASSERT_EQ(std::sscanf(buf, "%u:%u:%u%c%u", &h, &mi, &s, &sep, &fr), 5) << buf;
      std::uint8_t bh = 0, bm = 0, bs = 0, bf = 0;
      CTimecodeHelper::Frame2BCD(f, r.mode, bh, bm, bs, bf);
      const bool same = CTimecodeHelper::BCDunit2Frame(bh) == static_cast<std::int32_t>(h) &&
                        CTimecodeHelper::BCDunit2Frame(bm) == static_cast<std::int32_t>(mi) &&
                        CTimecodeHelper::BCDunit2Frame(bs) == static_cast<std::int32_t>(s) &&
                        CTimecodeHelper::BCDunit2Frame(bf) == static_cast<std::int32_t>(fr) &&
                        (sep == ';') == r.dropFrame;
      // The count goes up for each mismatch but only the first five are printed, so a broken rate
      // does not flood the log. The direction back to frames shares the same counter, and one
      // frame can count twice.
      if (!same && ++mismatches <= 5) ADD_FAILURE() << "frame " << f << ": libavutil " << buf;
      // And back: the label libavutil names is the same frame here.
      std::uint32_t word = 0;
      CTimecodeHelper::BCDunit2BCD(CTimecodeHelper::Frame2BCDunit(h), CTimecodeHelper::Frame2BCDunit(mi),
                                   CTimecodeHelper::Frame2BCDunit(s), CTimecodeHelper::Frame2BCDunit(fr), word);
      if (CTimecodeHelper::BCD2Frame(word, r.mode) != f && ++mismatches <= 5) {
        ADD_FAILURE() << "label " << buf << " reads as " << CTimecodeHelper::BCD2Frame(word, r.mode)
                      << ", libavutil frame " << f;
      }
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against a sample list that is nearly empty, with which zero mismatches would prove
    // nothing.
    EXPECT_GT(frames.size(), 2000u);
  }
}
