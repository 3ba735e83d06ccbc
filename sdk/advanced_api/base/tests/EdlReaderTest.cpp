/*
 * Writes small edit lists to disk, runs them through CEDLParser::Parse and compares the resulting
 * events with timecodes worked out by hand. ParseText does the round trip for cases that need a
 * single read into an empty list. Tests that reuse a parser, pass a filled list or probe bad
 * arguments call the parser directly. Times are compared as text, so separators and zero padding
 * count, except where drop-frame notations are compared as frame numbers through ReadTime.
 * Table-driven tests label their cases with SCOPED_TRACE, and a failed ASSERT ends the whole test,
 * so later cases in that table do not run.
 */
#include "base/EdlReader.h"
#include "WidePath.h"

#include "TestSupport.h"

#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvel::CEDLParser;
using corvel::FRAMEMODE;
namespace rc = corvel::rc;

namespace {

// Pairs the result code with the list, so a test can check both the failure code and that no
// half-read events were left behind.
struct Parsed {
  // Has no initial value; ParseText sets it before returning.
  corvel::RESULT result;
  std::vector<EDL_EVENT> events;
};

// The extension in name matters, because Parse reads only names ending in .edl, in either letter
// case. Pass a different name only to test that choice.
Parsed ParseText(const std::string& text, FRAMEMODE mode, const std::string& name = "list.edl") {
  // Declared first so that the directory outlives the Parse call below. The events hold their own
  // text, so they stay usable after dir is gone.
  testsupport::TempDir dir;
  const std::filesystem::path path = dir / name;
  testsupport::WriteFile(path, text);
  Parsed p;
  CEDLParser parser;
  // The temporary returned by Wide lives until the end of this full expression, which covers the
  // whole call. Storing the c_str() pointer in a variable first would leave it dangling.
  p.result = parser.Parse(Wide(path).c_str(), mode, &p.events);
  return p;
}

// The FCM line says non-drop, yet the drop-frame test uses this same header and gets drop-frame
// counts: the mode argument decides how times are counted. The header alone yields no event, which
// Parse reports as FAIL.
const char kHeader[] = "TITLE: TEST\r\nFCM: NON-DROP FRAME\r\n\r\n";

// The transition pair: 001 A001, then the zero-length from-event of A001 and
// the 30-frame dissolve into B001.
const char kDissolve[] =
    "001  A001     V     C        01:00:00:00 01:00:05:00 01:00:05:00 01:00:10:00\r\n"
    "002  A001     V     C        01:00:05:00 01:00:05:00 01:00:10:00 01:00:10:00\r\n"
    "002  B001     V     D    030 02:00:00:00 02:00:05:00 01:00:10:00 01:00:15:00\r\n";

}  // namespace

// Half of the 30 frames is 15, and the cut moves by that much. The outgoing clip ends 15 frames
// later in source and record (01:00:10:00 becomes 01:00:10:15), and the incoming clip starts 15
// later in both (02:00:00:00 becomes 02:00:00:15). The outer ends, which are the outgoing in
// points and the incoming out points, stay put.
TEST(EdlReader, DissolveBecomesACutAtItsMiddle) {
  const Parsed p = ParseText(std::string(kHeader) + kDissolve, corvel::FRAMEMODE_23_976);
  ASSERT_EQ(p.result, rc::OK);
  // Three event lines give two events, since the zero-length from-line is dropped once the pair is
  // merged. The size is asserted because the indexing below would be undefined on a shorter list.
  ASSERT_EQ(p.events.size(), 2u);
  const EDL_EVENT& out = p.events[0];
  EXPECT_EQ(out.eventNumber, L"001");
  EXPECT_EQ(out.sourceIn, L"01:00:00:00");
  EXPECT_EQ(out.sourceOut, L"01:00:05:15");
  EXPECT_EQ(out.recordIn, L"01:00:05:00");
  EXPECT_EQ(out.recordOut, L"01:00:10:15");
  // The transition belongs to the incoming event alone; the outgoing one has its out points moved
  // but records no duration.
  EXPECT_EQ(out.transition, L"");
  const EDL_EVENT& in = p.events[1];
  EXPECT_EQ(in.eventNumber, L"002");
  EXPECT_EQ(in.reel, L"B001");
  EXPECT_EQ(in.track, L"V");
  EXPECT_EQ(in.editType, L"D");
  // The duration is stored as a number turned back into text, so the column's leading zero is
  // lost: 030 becomes 30.
  EXPECT_EQ(in.transition, L"30");
  EXPECT_EQ(in.sourceIn, L"02:00:00:15");
  EXPECT_EQ(in.sourceOut, L"02:00:05:00");
  EXPECT_EQ(in.recordIn, L"01:00:10:15");
  EXPECT_EQ(in.recordOut, L"01:00:15:00");
}

TEST(EdlReader, OddTransitionWipeAndKeyEvents) {
  // A 25-frame wipe at 25 fps: the outgoing event runs 12 frames longer and
  // the incoming one starts 12 later, where the outgoing one ends: no record
  // frame falls between the two. A key event has no transition.
  const std::string text = std::string(kHeader) +
                           "001  A001     V     C        01:00:00:00 01:00:04:00 00:00:00:00 00:00:04:00\r\n"
                           "\r\n"
                           "002  A001     V     C        01:00:04:00 01:00:04:00 00:00:04:00 00:00:04:00\r\n"
                           "002  B001     V     W001 025 02:00:00:00 02:00:04:00 00:00:04:00 00:00:08:00\r\n"
                           "   \r\n"
                           "003  C001     V     K    000 03:00:00:00 03:00:01:00 00:00:08:00 00:00:09:00\r\n";
  // Half of 25 is rounded down to 12, and the same 12 is used on both sides. Rounding the two
  // sides differently would leave a one-frame gap or overlap in the record. The blank line and the
  // line of spaces in the text must be skipped without ending the list.
  const Parsed p = ParseText(text, corvel::FRAMEMODE_25);
  ASSERT_EQ(p.result, rc::OK);
  ASSERT_EQ(p.events.size(), 3u);
  EXPECT_EQ(p.events[0].sourceOut, L"01:00:04:12");
  EXPECT_EQ(p.events[0].recordOut, L"00:00:04:12");
  EXPECT_EQ(p.events[1].editType, L"W001");
  EXPECT_EQ(p.events[1].transition, L"25");
  EXPECT_EQ(p.events[1].sourceIn, L"02:00:00:12");
  EXPECT_EQ(p.events[1].recordIn, L"00:00:04:12");
  // Out points are exclusive, so equal values mean the two events meet exactly.
  EXPECT_EQ(p.events[1].recordIn, p.events[0].recordOut);
  EXPECT_EQ(p.events[2].editType, L"K");
  // The K line carries 000 in its duration column, and still the field stays empty rather than
  // becoming 0.
  EXPECT_EQ(p.events[2].transition, L"");
  EXPECT_EQ(p.events[2].sourceIn, L"03:00:00:00");
}

// A transition's duration column that does not read counts as 0 and the
// event stays: left blank (so that the source in stands in its place), or
// holding text.
TEST(EdlReader, UnreadableTransitionDurationCountsAsZero) {
  // Ends at record 01:00:05:00, where the incoming event of each case begins. With a duration of 0
  // half of it is 0 too, so the expected times below are those written in the text.
  const std::string ev1 = "001  A001     V     C        01:00:00:00 01:00:05:00 01:00:00:00 01:00:05:00\r\n";
  struct Case {
    const char* name;
    std::string body;
    // Empty when the lone line has a blank column, but 0 when the line closes a pair: merging a
    // pair writes a number even where none could be read.
    std::wstring transition;  // of the incoming event
  };
  const Case cases[] = {
      {"blank column, no pair", ev1 + "002  B001     V     D        02:00:00:00 02:00:05:00 01:00:05:00 01:00:10:00\r\n",
       L""},
      {"blank column in a pair", ev1 + "002  A001     V     C        01:00:05:00 01:00:05:00 01:00:05:00 01:00:05:00\r\n"
                                       "002  B001     V     W010     02:00:00:00 02:00:05:00 01:00:05:00 01:00:10:00\r\n",
       L"0"},
      {"text in the column", ev1 + "002  A001     V     C        01:00:05:00 01:00:05:00 01:00:05:00 01:00:05:00\r\n"
                                   "002  B001     V     D    abc 02:00:00:00 02:00:05:00 01:00:05:00 01:00:10:00\r\n",
       L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = ParseText(std::string(kHeader) + c.body, corvel::FRAMEMODE_24);
    ASSERT_EQ(p.result, rc::OK);
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0].recordOut, L"01:00:05:00");
    const EDL_EVENT& in = p.events[1];
    EXPECT_EQ(in.reel, L"B001");
    EXPECT_EQ(in.transition, c.transition);
    // With the duration blank, the line has one column fewer. A reader that took columns by fixed
    // position would shift the times by one, and these four checks would catch it.
    EXPECT_EQ(in.sourceIn, L"02:00:00:00");
    EXPECT_EQ(in.sourceOut, L"02:00:05:00");
    EXPECT_EQ(in.recordIn, L"01:00:05:00");
    EXPECT_EQ(in.recordOut, L"01:00:10:00");
  }
}

// Columns separated by tabs, or by tabs and blanks, read as blank-separated.
TEST(EdlReader, TabsSeparateColumnsLikeBlanks) {
  // Covers the line kinds that are split into columns or matched by keyword: events, an M2 entry
  // and a clip name comment. The clip name has no blank inside, because blanks within a name
  // belong to the name and would differ between the variants.
  const std::string blanks = std::string(kHeader) + kDissolve +
                             "M2   B001       048.0                01:00:10:00\r\n"
                             "* TO CLIP NAME: B001C002\r\n"
                             "003  C001     AA/V  K        03:00:00:00 03:00:01:00 01:00:15:00 01:00:16:00\r\n";
  std::string tabs = blanks;
  std::string mixed = blanks;
  bool blank = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < blanks.size(); ++i) {
    blank = blanks[i] == ' ';
    // Counts the position inside the current run of blanks, starting at 1, and falls back to 0 on
    // other characters.
    run = blank ? run + 1 : 0;
    if (blank) tabs[i] = '\t';
    // Turns the 1st, 3rd, 5th blank of a run into a tab. A run of five becomes tab, blank, tab,
    // blank, tab, while a single blank becomes one tab.
    if (blank && run % 2 == 1) mixed[i] = '\t';
  }
  // Guards the test itself: if the replacement did nothing, the comparisons below would pass
  // without having tested a tab.
  ASSERT_NE(tabs.find("001\t\tA001"), std::string::npos);
  const Parsed reference = ParseText(blanks, corvel::FRAMEMODE_24);
  ASSERT_EQ(reference.result, rc::OK);
  ASSERT_EQ(reference.events.size(), 3u);
  // Checked on the reference first, so that the later comparison cannot succeed merely because
  // both sides failed to pick up the speed or the name.
  EXPECT_EQ(reference.events[1].speed, L"048.0");
  EXPECT_EQ(reference.events[1].clipName, L"B001C002");
  for (const std::string* text : {&tabs, &mixed}) {
    const Parsed p = ParseText(*text, corvel::FRAMEMODE_24);
    ASSERT_EQ(p.result, rc::OK);
    ASSERT_EQ(p.events.size(), reference.events.size());
    for (std::size_t i = 0; i < p.events.size(); ++i) {
      SCOPED_TRACE(i);
      const EDL_EVENT& a = p.events[i];
      const EDL_EVENT& b = reference.events[i];
      // Comparing the fields as one vector prints them all together on a mismatch.
      EXPECT_EQ(std::vector<std::wstring>({a.eventNumber, a.reel, a.track, a.editType, a.transition, a.speed,
                                           a.sourceIn, a.sourceOut, a.recordIn, a.recordOut, a.clipName}),
                std::vector<std::wstring>({b.eventNumber, b.reel, b.track, b.editType, b.transition, b.speed,
                                           b.sourceIn, b.sourceOut, b.recordIn, b.recordOut, b.clipName}));
    }
  }
}

// A second file read into a list that holds events: the events there stay as
// they were, and the second file's events follow, worked out on their own.
TEST(EdlReader, ImportingIntoAListKeepsItsEvents) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "list.edl", std::string(kHeader) + kDissolve);
  CEDLParser parser;
  std::vector<EDL_EVENT> once;
  ASSERT_EQ(parser.Parse(Wide(dir / "list.edl").c_str(), corvel::FRAMEMODE_23_976, &once), rc::OK);
  ASSERT_EQ(once.size(), 2u);
  // Starts from finished events. If the second read ran the transition step over them again, the
  // first event's source out would move from 01:00:05:15 to 01:00:06:06, another 15 frames at 24
  // per second.
  std::vector<EDL_EVENT> twice = once;
  ASSERT_EQ(parser.Parse(Wide(dir / "list.edl").c_str(), corvel::FRAMEMODE_23_976, &twice), rc::OK);
  ASSERT_EQ(twice.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const EDL_EVENT& a = twice[i];
    // Entries 0 and 1 are the untouched originals and 2 and 3 the appended ones, so i % 2 matches
    // both halves against the same two events.
    const EDL_EVENT& b = once[i % 2];
    EXPECT_EQ(std::vector<std::wstring>({a.eventNumber, a.reel, a.editType, a.transition, a.sourceIn, a.sourceOut,
                                         a.recordIn, a.recordOut}),
              std::vector<std::wstring>({b.eventNumber, b.reel, b.editType, b.transition, b.sourceIn, b.sourceOut,
                                         b.recordIn, b.recordOut}));
  }
  // An entry of the second file never reaches back into the first file's events.
  testsupport::WriteFile(dir / "speed.edl", std::string(kHeader) + "M2   A001       048.0                01:00:00:00\r\n");
  // The list holds an A001 event just before its last one, which is exactly where an M2 entry
  // could look within a single file. FAIL shows that the search stops at the first event of the
  // current read.
  std::vector<EDL_EVENT> list = once;
  EXPECT_EQ(parser.Parse(Wide(dir / "speed.edl").c_str(), corvel::FRAMEMODE_23_976, &list), rc::FAIL);
}

TEST(EdlReader, SpeedEntriesSetTheSourceOut) {
  struct Case {
    const char* name;
    FRAMEMODE mode;
    std::string text;
    std::wstring sourceIn, sourceOut, speed;
  };
  // The source length is the record length times speed over rate. Double speed: 24 record frames
  // at 48 over 24 give 48 source frames, so the out point is 01:00:02:00. Reverse: 50 frames are
  // played backwards from 01:00:00:00, which is the last frame of the range; the exclusive out is
  // therefore 01:00:00:01 and the in lies 50 earlier, at 00:59:58:01. Freeze: the source length
  // takes the record's 50 frames, not the 5 written in the line.
  const Case cases[] = {
      {"double speed", corvel::FRAMEMODE_23_976,
       "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
       "M2   A001       048.0                01:00:00:00\r\n",
       L"01:00:00:00", L"01:00:02:00", L"048.0"},
      {"reverse", corvel::FRAMEMODE_25,
       "001  A001     V     C        01:00:00:00 01:00:02:00 01:00:00:00 01:00:02:00\r\n"
       "M2   A001      -025.0                01:00:00:00\r\n",
       L"00:59:58:01", L"01:00:00:01", L"-025.0"},
      {"freeze (speed 0)", corvel::FRAMEMODE_25,
       "001  A001     V     C        01:00:00:00 01:00:00:05 01:00:00:00 01:00:02:00\r\n"
       "M2   A001       000.0                01:00:00:00\r\n",
       L"01:00:00:00", L"01:00:02:00", L"000.0"},
      // The entry names the event before the last when the last is of another reel.
      {"names the event before", corvel::FRAMEMODE_23_976,
       "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
       "002  B001     V     C        02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:00\r\n"
       "M2   A001       012.0                01:00:00:00\r\n",
       L"01:00:00:00", L"01:00:00:12", L"012.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = ParseText(std::string(kHeader) + c.text, c.mode);
    ASSERT_EQ(p.result, rc::OK);
    ASSERT_GE(p.events.size(), 1u);
    EXPECT_EQ(p.events[0].sourceIn, c.sourceIn);
    EXPECT_EQ(p.events[0].sourceOut, c.sourceOut);
    EXPECT_EQ(p.events[0].speed, c.speed);
    if (p.events.size() > 1) {
      // Shows that the entry was not also applied to the last event, whose reel differs from the
      // one it names.
      EXPECT_EQ(p.events[1].speed, L"");
    }
  }
}

TEST(EdlReader, ClipNameComments) {
  // The names vary in layout on purpose: two blanks after the colon, a trailing blank and tab, and
  // an asterisk with no blank after it. Blanks around a name are trimmed and those inside are
  // kept. The SOURCE FILE comment must not replace the name set just before it.
  const std::string text = std::string(kHeader) +
                           "001  A001     V     C        01:00:00:00 01:00:05:00 01:00:05:00 01:00:10:00\r\n"
                           "* FROM CLIP NAME:  A001C003 with spaces \t\r\n"
                           "* SOURCE FILE: whatever\r\n"
                           "002  A001     V     C        01:00:05:00 01:00:05:00 01:00:10:00 01:00:10:00\r\n"
                           "002  B001     V     D    030 02:00:00:00 02:00:05:00 01:00:10:00 01:00:15:00\r\n"
                           "*FROM CLIP NAME: OUTGOING\r\n"
                           "* TO CLIP NAME: B001C007\r\n"
                           "003  C001     V     C        03:00:00:00 03:00:01:00 01:00:15:00 01:00:16:00\r\n"
                           "* KEY CLIP NAME: KEYED\r\n";
  const Parsed p = ParseText(text, corvel::FRAMEMODE_23_976);
  ASSERT_EQ(p.result, rc::OK);
  ASSERT_EQ(p.events.size(), 3u);
  // Also shows that OUTGOING, given after the pair, did not overwrite the name the outgoing event
  // already had.
  EXPECT_EQ(p.events[0].clipName, L"A001C003 with spaces");  // the rest of the line
  EXPECT_EQ(p.events[1].clipName, L"B001C007");  // the FROM name went to the dropped from-event
  EXPECT_EQ(p.events[2].clipName, L"KEYED");
}

// Lines that are no second line of a transition pair: a list opening with a
// dissolve (the transition is the first event's own, into it from before the
// list: it starts half the duration later) and events of their own that are
// no cut take their FROM names themselves.
TEST(EdlReader, EventsOutsideAPairKeepTheirTransitionAndName) {
  const std::string text = std::string(kHeader) +
                           "001  A001     V     D    010 01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
                           "* FROM CLIP NAME: OPENING\r\n"
                           "002  F001     V     K        06:00:00:00 06:00:01:00 01:00:01:00 01:00:02:00\r\n"
                           "* FROM CLIP NAME: KEYED\r\n"
                           "003  B001     V     D        02:00:00:00 02:00:01:00 01:00:02:00 01:00:03:00\r\n"
                           "* FROM CLIP NAME: LONE\r\n";
  // Half of the opening 10 frames is 5, added to the first event's source in and record in. With
  // no earlier event to lengthen, nothing else moves, and its record out stays at 01:00:01:00.
  const Parsed p = ParseText(text, corvel::FRAMEMODE_25);
  ASSERT_EQ(p.result, rc::OK);
  ASSERT_EQ(p.events.size(), 3u);
  EXPECT_EQ(p.events[0].transition, L"10");
  EXPECT_EQ(p.events[0].sourceIn, L"01:00:00:05");
  EXPECT_EQ(p.events[0].recordIn, L"01:00:00:05");
  EXPECT_EQ(p.events[0].recordOut, L"01:00:01:00");
  EXPECT_EQ(p.events[0].clipName, L"OPENING");
  EXPECT_EQ(p.events[1].clipName, L"KEYED");
  EXPECT_EQ(p.events[2].transition, L"");
  EXPECT_EQ(p.events[2].clipName, L"LONE");
}

// In a transition from a reel to itself both lines name the reel: an M2
// entry at the outgoing clip's out point (the from-line's source in) is the
// outgoing clip's and leaves the incoming event alone; one at the incoming
// clip's source in is the incoming event's.
TEST(EdlReader, SpeedEntriesInASameReelPair) {
  // The first M2 entry plays 24 record frames at 48, which is 48 source frames, so the outgoing
  // clip ends at 01:00:02:00. That is also the from-line's source in, and it is the time that
  // tells the two sides apart when the reel name cannot.
  const std::string pair = "001  A001     V     C        01:00:00:00 01:00:02:00 00:00:00:00 00:00:01:00\r\n"
                           "M2   A001       048.0                01:00:00:00\r\n"
                           "002  A001     V     C        01:00:02:00 01:00:02:00 00:00:01:00 00:00:01:00\r\n"
                           "002  A001     V     D    010 01:00:10:00 01:00:12:00 00:00:01:00 00:00:03:00\r\n";
  struct Case {
    const char* name;
    std::string entries;
    std::wstring incomingSpeed;
  };
  // Only an entry at the outgoing out point is kept away from the incoming event. A time that
  // matches neither point, or cannot be read, falls to the incoming event. The match is made on
  // the time and not on its text, so 01:00:02;00 equals 01:00:02:00.
  const Case cases[] = {
      {"outgoing entry", "M2   A001       048.0                01:00:02:00\r\n", L""},
      {"outgoing entry, drop-frame separator", "M2   A001       048.0                01:00:02;00\r\n", L""},
      {"incoming entry", "M2   A001       072.0                01:00:10:00\r\n", L"072.0"},
      {"both entries", "M2   A001       048.0                01:00:02:00\r\n"
                       "M2   A001       072.0                01:00:10:00\r\n", L"072.0"},
      {"entry at neither point", "M2   A001       072.0                01:00:05:00\r\n", L"072.0"},
      {"entry time unreadable", "M2   A001       072.0                xx\r\n", L"072.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = ParseText(std::string(kHeader) + pair + c.entries, corvel::FRAMEMODE_24);
    ASSERT_EQ(p.result, rc::OK);
    ASSERT_EQ(p.events.size(), 2u);
    // Stays 048.0 in all cases, so a 072.0 entry that wrongly reached the outgoing clip would show
    // here.
    EXPECT_EQ(p.events[0].speed, L"048.0");
    EXPECT_EQ(p.events[1].speed, c.incomingSpeed);
  }
}

TEST(EdlReader, FrameCountMustStayBelowTheRate) {
  // Frames are numbered from 0, so at 24 per second the highest valid count is 23. The 24 in the
  // source out is just out of range there but valid at 29.97.
  const std::string frame24 =
      std::string(kHeader) + "001  A001     V     C        01:00:00:00 01:00:01:24 01:00:00:00 01:00:01:00\r\n";
  EXPECT_EQ(ParseText(frame24, corvel::FRAMEMODE_23_976).result, rc::EDL_FRAME_RANGE);
  EXPECT_EQ(ParseText(frame24, corvel::FRAMEMODE_24).result, rc::EDL_FRAME_RANGE);
  const Parsed at30 = ParseText(frame24, corvel::FRAMEMODE_29_97);
  EXPECT_EQ(at30.result, rc::OK);
  EXPECT_EQ(at30.events.size(), 1u);
  // Exact 30, exact 60 and the 30/60 drop-frame-flag modes are not EDL modes.
  for (FRAMEMODE m : {corvel::FRAMEMODE_30, corvel::FRAMEMODE_60, corvel::FRAMEMODE_30_DF, FRAMEMODE(0)}) {
    // The frame counts in this list are all 00, so the range code can come only from the mode and
    // not from a time in the text.
    const Parsed p = ParseText(std::string(kHeader) + kDissolve, m);
    EXPECT_EQ(p.result, rc::EDL_FRAME_RANGE);
    EXPECT_TRUE(p.events.empty());
  }
  // The same list is accepted at 50, which shows that the refusals above were not caused by the
  // text.
  EXPECT_EQ(ParseText(std::string(kHeader) + kDissolve, corvel::FRAMEMODE_50).result, rc::OK);
}

TEST(EdlReader, DropFrameReadsTheSameInBothNotations) {
  // 60 frames at double speed from 01:00:00;00 and a dissolve into B001.
  const std::string common =
      "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
      "M2   A001       060.0                01:00:00:00\r\n"
      "002  A001     V     C        01:00:02:00 01:00:02:00 01:00:01:00 01:00:01:00\r\n"
      "002  B001     V     D    010 02:00:59:28 02:01:10:00 01:00:01:00 01:00:11:00\r\n";
  // Rewrites the second and third separators of each timecode and leaves the first one alone. It
  // finds a timecode by its three colons and a leading digit, so the M2 entry's time changes along
  // with the event columns. The bound i + 11 keeps the whole eleven-character timecode inside the
  // string.
  auto withSeparators = [&](char minutes, char frames) {
    std::string s = common;
    for (std::size_t i = 0; i + 11 <= s.size(); ++i) {
      if (s[i + 2] == ':' && s[i + 5] == ':' && s[i + 8] == ':' && s[i] >= '0' && s[i] <= '9') {
        s[i + 5] = minutes;
        s[i + 8] = frames;
      }
    }
    return std::string(kHeader) + s;
  };
  const Parsed dotted = ParseText(withSeparators('.', ':'), corvel::FRAMEMODE_29_97_DF);
  const Parsed semicolon = ParseText(withSeparators(':', ';'), corvel::FRAMEMODE_29_97_DF);
  ASSERT_EQ(dotted.result, rc::OK);
  ASSERT_EQ(semicolon.result, rc::OK);
  ASSERT_EQ(dotted.events.size(), 2u);
  ASSERT_EQ(semicolon.events.size(), 2u);
  // 01:00:00;00 plus 60 frames and half the dissolve (5 frames at double speed: 10).
  EXPECT_EQ(semicolon.events[0].sourceOut, L"01:00.02:10");
  EXPECT_EQ(semicolon.events[0].recordOut, L"01:00.01:05");
  // 02:00:59;28 plus 5 frames crosses the skipped labels ;00 and ;01.
  EXPECT_EQ(semicolon.events[1].sourceIn, L"02:01.00:05");
  for (std::size_t i = 0; i < 2; ++i) {
    const EDL_EVENT& a = dotted.events[i];
    const EDL_EVENT& b = semicolon.events[i];
    // Compares frame numbers through pointers to members, so this check holds whatever separators
    // the two lists end up with.
    for (auto field : {&EDL_EVENT::sourceIn, &EDL_EVENT::sourceOut, &EDL_EVENT::recordIn, &EDL_EVENT::recordOut}) {
      EXPECT_EQ(corvel::edl::ReadTime(a.*field, corvel::FRAMEMODE_29_97_DF),
                corvel::edl::ReadTime(b.*field, corvel::FRAMEMODE_29_97_DF))
          << i;
    }
  }
  // One hour is 108000 labels at 30 per second. Two are skipped in 54 of the 60 minutes, as each
  // tenth minute skips none, and 108000 - 108 = 107892. Semicolon and comma are both accepted
  // before the frames, and text that is no time reads as frame 0 instead of failing.
  EXPECT_EQ(corvel::edl::ReadTime(L"01:00:00;00", corvel::FRAMEMODE_29_97_DF).GetFrame(), 107892u);
  EXPECT_EQ(corvel::edl::ReadTime(L"01:00:00,00", corvel::FRAMEMODE_29_97_DF).GetFrame(), 107892u);
  EXPECT_EQ(corvel::edl::ReadTime(L"garbage", corvel::FRAMEMODE_29_97_DF).GetFrame(), 0u);
}

TEST(EdlReader, EachFailureLeavesAnEmptyListAndItsCode) {
  const std::string ev1 = "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n";
  struct Case {
    const char* name;
    std::string body;
    corvel::RESULT expected;
  };
  // Several cases put a valid event after the bad line, which shows that one bad entry fails the
  // whole read and is not skipped. A frame count that is too high has its own code, while one that
  // is not a number gives the general FAIL.
  const Case cases[] = {
      {"no event", "", rc::FAIL},
      {"M2 before any event", "M2   A001       048.0                01:00:00:00\r\n" + ev1, rc::FAIL},
      {"M2 of another reel after one event", ev1 + "M2   B001       048.0                01:00:00:00\r\n",
       rc::FAIL},
      {"FROM before any event", "* FROM CLIP NAME: X\r\n" + ev1, rc::FAIL},
      {"TO before any event", "* TO CLIP NAME: X\r\n" + ev1, rc::FAIL},
      {"KEY before any event", "* KEY CLIP NAME: X\r\n" + ev1, rc::FAIL},
      {"frame above the rate", "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:30\r\n",
       rc::EDL_FRAME_RANGE},
      {"speed not a number", ev1 + "M2   A001       fast                 01:00:00:00\r\n", rc::FAIL},
      {"speed with an exponent", ev1 + "M2   A001       1e3                  01:00:00:00\r\n", rc::FAIL},
      {"speed ending in a sign", ev1 + "M2   A001       25-                  01:00:00:00\r\n", rc::FAIL},
      {"frames not a number", "001  A001     V     C        01:00:00:00 01:00:01:xx 01:00:00:00 01:00:01:00\r\n",
       rc::FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = ParseText(std::string(kHeader) + c.body, corvel::FRAMEMODE_23_976);
    EXPECT_EQ(p.result, c.expected);
    EXPECT_TRUE(p.events.empty());
  }
}

TEST(EdlReader, ArgumentsPathsAndExtensions) {
  CEDLParser parser;
  std::vector<EDL_EVENT> events;
  // Null arguments have their own code, distinct from the FAIL given for a file that cannot be
  // read. The public steps behind Parse check their list pointer as well, since they can be called
  // on their own.
  EXPECT_EQ(parser.Parse(nullptr, corvel::FRAMEMODE_25, &events), rc::INVALID_ARG);
  EXPECT_EQ(parser.Parse(L"x.edl", corvel::FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(parser.ParseCMX3600(L"x.edl", corvel::FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(parser.MergeTransitions(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(parser.ApplySpeedAndTransitions(corvel::FRAMEMODE_25, nullptr), rc::INVALID_ARG);

  testsupport::TempDir dir;
  EXPECT_EQ(parser.Parse(Wide(dir / "missing.edl").c_str(), corvel::FRAMEMODE_25, &events), rc::FAIL);
  EXPECT_TRUE(events.empty());
  // A directory named like an edit list passes the extension check, so the failure has to come
  // from trying to read it.
  std::filesystem::create_directory(dir / "folder.edl");
  EXPECT_EQ(parser.Parse(Wide(dir / "folder.edl").c_str(), corvel::FRAMEMODE_25, &events), rc::FAIL);
  EXPECT_TRUE(events.empty());

  const std::string list = std::string(kHeader) + kDissolve;
  EXPECT_EQ(ParseText(list, corvel::FRAMEMODE_25, "UPPER.EDL").result, rc::OK);
  EXPECT_EQ(ParseText(list, corvel::FRAMEMODE_25, "m\u00e9lange.Edl").events.size(), 2u);
  // Other lists are left unread: the answer tells whether the caller's list holds events.
  for (const char* name : {"list.xml", "list.fcpxml", "list.aaf", "list.edl.txt"}) {
    SCOPED_TRACE(name);
    testsupport::WriteFile(dir / name, list);
    std::vector<EDL_EVENT> none;
    EXPECT_EQ(parser.Parse(Wide(dir / name).c_str(), corvel::FRAMEMODE_25, &none), rc::FAIL);
    EXPECT_TRUE(none.empty());
    // One default event is enough to turn the answer into OK. The size check below shows that
    // nothing was added, although the file holds a valid list under a different extension.
    std::vector<EDL_EVENT> some(1);
    EXPECT_EQ(parser.Parse(Wide(dir / name).c_str(), corvel::FRAMEMODE_25, &some), rc::OK);
    EXPECT_EQ(some.size(), 1u);
  }
  // Non-ASCII names and reels come through as wide text.
  const Parsed named = ParseText(std::string(kHeader) +
                                     "001  R\xC3\xA9" "el V C 01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
                                     "* FROM CLIP NAME: Cl\xC3\xADp\r\n",
                                 corvel::FRAMEMODE_25);
  ASSERT_EQ(named.events.size(), 1u);
  EXPECT_EQ(named.events[0].reel, L"R\u00e9el");
  EXPECT_EQ(named.events[0].clipName, L"Cl\u00edp");
}

TEST(EdlReader, HostileInputFailsCleanly) {
  const std::string ev1 = "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n";
  struct Case {
    const char* name;
    std::string body;
    corvel::RESULT expected;
    // The number of events expected to remain. Lines that are cut short or meaningless are dropped
    // while good ones stay, so many cases are OK with just the event of ev1. FAIL comes with 0,
    // either because no event was left or because an M2 speed was unusable.
    std::size_t events;
  };
  // Mostly checks that reading ends with a definite result; times and names are not compared. The
  // 400-digit speed is beyond even a double, whose limit is about 1.8e308. The binary case passes
  // its length explicitly, because a string built from the bare literal would stop at the leading
  // zero byte. A sign before the frame digits is tolerated, unlike the letters in the failure test
  // above. Cutting the final line end from ev1 must not lose its last line.
  const Case cases[] = {
      {"huge duration (read as 0)", ev1 + "002  A001     V     C        01:00:01:00 01:00:01:00 01:00:01:00 01:00:01:00\r\n"
                              "002  B001     V     D    99999999999999999999 02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:00\r\n",
       rc::OK, 2},
      {"huge speed", ev1 + "M2   A001 99999999999999999999999999999999999999.0 01:00:00:00\r\n", rc::FAIL, 0},
      {"speed beyond float", ev1 + "M2   A001 " + std::string(400, '9') + ".0 01:00:00:00\r\n", rc::FAIL, 0},
      {"negative duration (read as 0)", ev1 + "002  A001     V     C        01:00:01:00 01:00:01:00 01:00:01:00 01:00:01:00\r\n"
                                  "002  B001     V     D    -10 02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:00\r\n",
       rc::OK, 2},
      {"duration of a whole day", ev1 + "002  A001     V     C        01:00:01:00 01:00:01:00 01:00:01:00 01:00:01:00\r\n"
                                        "002  B001     V     D    2147483647 02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:00\r\n",
       rc::OK, 2},
      {"truncated event line", "001  A001     V     C        01:00:00:00 01:00:01:00 01:00:0", rc::FAIL, 0},
      {"truncated time", ev1 + "002  B001     V     C        02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:", rc::OK, 1},
      {"edit type only", ev1 + "002  B001     V     D\r\n", rc::OK, 1},
      {"bare M2", ev1 + "M2\r\nM2 A001\r\nM2 A001 048.0\r\n", rc::OK, 1},
      {"bare comments", ev1 + "*\r\n* FROM\r\n* FROM CLIP\r\n* FROM CLIP NAME:\r\n* FROM CLIP NAME: \t \t\r\n**\r\n",
       rc::OK, 1},
      {"very long clip name", ev1 + "* FROM CLIP NAME: " + std::string(1 << 20, 'n') + " \t " +
                                  std::string(1 << 10, '\t') + "x\r\n",
       rc::OK, 1},
      {"very long line", ev1 + std::string(1 << 20, 'x') + "\r\n", rc::OK, 1},
      {"many tokens", ev1 + [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "01:00:00:00 ";
         return s + "\r\n";
       }(),
       rc::OK, 1},  // its source in and out are equal: a zero-length event, dropped
      {"binary bytes", ev1 + std::string("\x00\xff\xfe M2 \x80\x81 \x00", 12) + "\r\n\x1a\x1a\r\r\r\n", rc::OK, 1},
      {"sign in frames", "001  A001     V     C        01:00:00:00 01:00:01:-1 01:00:00:00 01:00:01:+5\r\n", rc::OK, 1},
      {"no line end at all", ev1.substr(0, ev1.size() - 2), rc::OK, 1},
      {"hexadecimal times", "001  A001     V     C        ff:ff:ff:00 ff:ff:ff:01 01:00:00:00 01:00:01:00\r\n",
       rc::OK, 1},
      {"only line ends", "\r\n\n\r\n\r\r\n", rc::FAIL, 0},
      {"list opening with a huge transition", "001  A001     V     D    2147483647 01:00:00:00 01:00:01:00 "
                                              "01:00:00:00 01:00:01:00\r\n",
       rc::OK, 1},
      {"M2 in a same-reel pair, odd entry times",
       ev1 + "002  A001     V     C        01:00:01:00 01:00:01:00 01:00:01:00 01:00:01:00\r\n"
             "002  A001     V     D    010 01:00:01:00 01:00:02:00 01:00:01:00 01:00:02:00\r\n"
             "M2   A001       048.0 " + std::string(1 << 16, ';') + "\r\n"
             "M2   A001       048.0 ;;:;;:;;;;;\r\n"
             "M2   A001       048.0 \xff\xfe\x01\r\n",
       rc::OK, 2},
      {"FROM name after a lone transition line", "001  A001     V     W001 010 01:00:00:00 01:00:01:00 "
                                                 "01:00:00:00 01:00:01:00\r\n* FROM CLIP NAME: \xff\r\n",
       rc::OK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = ParseText(std::string(kHeader) + c.body, corvel::FRAMEMODE_23_976);
    EXPECT_EQ(p.result, c.expected);
    EXPECT_EQ(p.events.size(), c.events);
  }
}

TEST(EdlReader, NumberConversions) {
  using corvel::edl::ParseDuration;
  using corvel::edl::ParseSpeed;
  // The parsers return optionals, and an empty one never equals a value, so these lines check
  // success as well as the number. The speeds used are exact in binary, so no tolerance is needed.
  EXPECT_EQ(ParseSpeed(L"048.0"), 48.0f);
  EXPECT_EQ(ParseSpeed(L"-025.0"), -25.0f);
  EXPECT_EQ(ParseSpeed(L"+12.5"), 12.5f);
  EXPECT_EQ(ParseSpeed(L"7"), 7.0f);
  EXPECT_EQ(ParseSpeed(L".5"), 0.5f);
  EXPECT_EQ(ParseSpeed(L"48.0\t"), 48.0f);
  // The standard wide string to float functions accept inf, nan, 1e3 and 0x10 and stop quietly
  // after 1.2 in 1.2.3, so handing the text straight to one of them would break this rule. The
  // last entry is a digit outside ASCII, which is refused too.
  for (const wchar_t* bad : {L"", L"-", L".", L"1.2.3", L"1e3", L"25+", L"25-", L"25E", L"inf", L"nan", L"0x10",
                             L"4 8", L"--1", L"\u0661"}) {
    EXPECT_FALSE(ParseSpeed(bad).has_value()) << std::wstring(bad).size();
  }
  EXPECT_EQ(ParseDuration(L"030"), 30);
  EXPECT_EQ(ParseDuration(L"+5"), 5);
  // A negative duration parses here; it is the reading of a transition line that treats one as 0.
  EXPECT_EQ(ParseDuration(L"-5"), -5);
  EXPECT_EQ(ParseDuration(L"2147483647"), 2147483647);
  // 2147483648 is one above the largest 32-bit int. It has to be refused, since clamping or
  // wrapping would yield a wrong duration that looks valid.
  for (const wchar_t* bad : {L"", L"+", L"2147483648", L"1.0", L"3a", L"a3", L"++3", L"+-3"}) {
    EXPECT_FALSE(ParseDuration(bad).has_value()) << std::wstring(bad).size();
  }
}
