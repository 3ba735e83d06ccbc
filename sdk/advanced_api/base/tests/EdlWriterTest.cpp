/*
 * Checks that CEDLCoder writes edit lists that CEDLParser reads back as the same events. Fixture
 * text goes to a file in a temporary directory, Read turns it into events, Write exports them, and
 * a second Read feeds ExpectSameEvents. Comparing events rather than text lets the column spacing
 * differ between a fixture and the written file. The reader moves the in point of an event with a
 * transition duration by half that duration and the writer moves it back, so many of the expected
 * times differ from the file text by a few frames. Other tests pin exact bytes, and the last one
 * checks that a failed export leaves the old file as it was.
 */
#include "base/EdlReader.h"
#include "WidePath.h"
#include "base/EdlWriter.h"

#include "TestSupport.h"

#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using corvel::CEDLCoder;
using corvel::CEDLParser;
using corvel::FRAMEMODE;
namespace rc = corvel::rc;
namespace fs = std::filesystem;

namespace {


// The result is checked with EXPECT, so a wrong code is reported and the caller still gets the
// events parsed so far. The wide string is a temporary that lives until Parse returns, which is
// long enough for its c_str().
std::vector<EDL_EVENT> Read(const fs::path& path, FRAMEMODE mode, corvel::RESULT expected = rc::OK) {
  CEDLParser parser;
  std::vector<EDL_EVENT> events;
  EXPECT_EQ(parser.Parse(Wide(path).c_str(), mode, &events), expected);
  return events;
}

// Each call uses a new coder without a title, so the TITLE line carries the file name. Files
// written under different names therefore differ in their first line even when their events are
// equal. The result is returned unchecked because some callers expect a failure.
corvel::RESULT Write(const fs::path& path, FRAMEMODE mode, const std::vector<EDL_EVENT>& events) {
  CEDLCoder coder;
  return coder.Export(Wide(path).c_str(), mode, &events);
}

// Builds an event in the form the reader delivers, with times already shifted for a transition.
// The track is fixed to V; a test that needs another one sets it afterwards.
EDL_EVENT Event(const wchar_t* number, const wchar_t* reel, const wchar_t* edit, const wchar_t* transition,
                const wchar_t* speed, const wchar_t* srcIn, const wchar_t* srcOut, const wchar_t* recIn,
                const wchar_t* recOut, const wchar_t* name = L"") {
  EDL_EVENT e;
  e.eventNumber = number;
  e.reel = reel;
  e.track = L"V";
  e.editType = edit;
  e.transition = transition;
  e.speed = speed;
  e.sourceIn = srcIn;
  e.sourceOut = srcOut;
  e.recordIn = recIn;
  e.recordOut = recOut;
  e.clipName = name;
  return e;
}

void ExpectSameEvents(const std::vector<EDL_EVENT>& a, const std::vector<EDL_EVENT>& b) {
  // An ASSERT in a helper leaves only the helper, so the calling test goes on after a size
  // mismatch. It has to come first because the loop indexes b with the size of a.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].eventNumber, b[i].eventNumber);
    EXPECT_EQ(a[i].reel, b[i].reel);
    EXPECT_EQ(a[i].track, b[i].track);
    EXPECT_EQ(a[i].editType, b[i].editType);
    EXPECT_EQ(a[i].transition, b[i].transition);
    EXPECT_EQ(a[i].speed, b[i].speed);
    EXPECT_EQ(a[i].sourceIn, b[i].sourceIn);
    EXPECT_EQ(a[i].sourceOut, b[i].sourceOut);
    EXPECT_EQ(a[i].recordIn, b[i].recordIn);
    EXPECT_EQ(a[i].recordOut, b[i].recordOut);
    EXPECT_EQ(a[i].clipName, b[i].clipName);
    // The joined string is empty only if all three spare fields are empty, so one check covers
    // them. Only the first list is looked at.
    EXPECT_EQ(a[i].spare1 + a[i].spare2 + a[i].spare3, L"");
  }
}

// Dissolves, a wipe with speed, reverse speeds on both sides of a dissolve,
// a key event after black, clip-name comments, blank lines and an audio event.
// (A key event's own name does not survive the trip: see below.)
const char kRoundTrip[] =
    "TITLE: ROUND\r\n"
    "FCM: NON-DROP FRAME\r\n"
    "\r\n"
    "001  A001     V     C        01:00:00:00 01:00:05:00 00:00:00:00 00:00:05:00\r\n"
    "* FROM CLIP NAME: A001C001\r\n"
    "\r\n"
    "002  A001     V     C        01:00:05:00 01:00:05:00 00:00:05:00 00:00:05:00\r\n"
    "002  B001     V     D    030 02:00:00:00 02:00:05:00 00:00:05:00 00:00:10:00\r\n"
    "* FROM CLIP NAME: A001C001\r\n"
    "* TO CLIP NAME: B001C002\r\n"
    "\r\n"
    "003  B001     V     C        02:00:05:00 02:00:05:00 00:00:10:00 00:00:10:00\r\n"
    "003  C001     V     W002 011 03:00:00:00 03:00:04:00 00:00:10:00 00:00:14:00\r\n"
    "M2   C001       048.0                03:00:00:00\r\n"
    "* TO CLIP NAME: C001C003\r\n"
    "\r\n"
    "004  D001     V     C        04:00:00:00 04:00:02:00 00:00:14:00 00:00:16:00\r\n"
    "M2   D001      -012.0                04:00:00:00\r\n"
    "* FROM CLIP NAME: D001C004\r\n"
    "\r\n"
    "005  D001     V     C        04:00:02:00 04:00:02:00 00:00:16:00 00:00:16:00\r\n"
    "005  E001     V     D    005 05:00:00:00 05:00:03:00 00:00:16:00 00:00:19:00\r\n"
    "M2   E001      -024.0                05:00:00:00\r\n"
    "\r\n"
    "006  BL       V     C        00:00:00:00 00:00:00:00 00:00:19:00 00:00:19:00\r\n"
    "006  F001     V     K    000 06:00:00:00 06:00:01:00 00:00:19:00 00:00:20:00\r\n"
    "\r\n"
    "007  G001     A     C        07:00:00:00 07:00:01:00 00:00:20:00 00:00:21:00\r\n";

// The fixture's times in another notation: "01:00.00:00" or "01:00:00;00".
std::string WithSeparators(std::string s, char minutes, char frames) {
  // Slides an 11-character window, the length of one time, over the text; the bound keeps s[i + 8]
  // inside the string. A match needs a digit first and colons at offsets 2, 5 and 8. The first
  // colon is left alone, so '.' and ':' turn 01:00:05:00 into 01:00.05:00, while ':' and ';' give
  // 01:00:05;00. Times on M2 lines are changed as well.
  for (std::size_t i = 0; i + 11 <= s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9' && s[i + 2] == ':' && s[i + 5] == ':' && s[i + 8] == ':') {
      s[i + 5] = minutes;
      s[i + 8] = frames;
    }
  }
  return s;
}

}  // namespace

// Runs one fixture through several frame modes, because the mode decides how half a transition is
// added to and taken from a time.
TEST(EdlWriter, ReadWriteReadGivesTheSameEvents) {
  struct Case {
    const char* name;
    FRAMEMODE mode;
    std::string text;
  };
  // The fixture suits each mode without other edits: its frame fields are 00, and its minute
  // fields are 00 too. Drop-frame counting skips no numbers in minute 00, so 01:00:00;00 is a
  // valid time there.
  const Case cases[] = {
      {"23.976", corvel::FRAMEMODE_23_976, kRoundTrip},
      {"24", corvel::FRAMEMODE_24, kRoundTrip},
      {"25", corvel::FRAMEMODE_25, kRoundTrip},
      {"29.97", corvel::FRAMEMODE_29_97, kRoundTrip},
      {"50", corvel::FRAMEMODE_50, kRoundTrip},
      {"29.97 DF, dotted", corvel::FRAMEMODE_29_97_DF, WithSeparators(kRoundTrip, '.', ':')},
      {"29.97 DF, semicolons", corvel::FRAMEMODE_29_97_DF, WithSeparators(kRoundTrip, ':', ';')},
      {"59.94 DF, semicolons", corvel::FRAMEMODE_59_94_DF, WithSeparators(kRoundTrip, ':', ';')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "in.edl", c.text);
    const std::vector<EDL_EVENT> first = Read(dir / "in.edl", c.mode);
    // Eleven numbered lines make seven events, since events 002, 003, 005 and 006 are written as a
    // from-line plus a transition line that the reader folds into one.
    ASSERT_EQ(first.size(), 7u);
    // Spot checks on the first read. Without them a reader that lost the same field on both passes
    // would still satisfy the comparison of the two lists.
    EXPECT_EQ(first[5].reel, L"F001");
    EXPECT_EQ(first[5].editType, L"K");
    EXPECT_EQ(first[3].clipName, L"D001C004");
    // The reader drops the leading zero of the duration column, so 011 becomes 11. The speed below
    // keeps its text, zeros and sign included.
    EXPECT_EQ(first[2].transition, L"11");
    EXPECT_EQ(first[4].speed, L"-024.0");
    ASSERT_EQ(Write(dir / "out.edl", c.mode, first), rc::OK);
    const std::vector<EDL_EVENT> second = Read(dir / "out.edl", c.mode);
    ExpectSameEvents(first, second);
  }
}

// A dissolve without a duration: the writer leaves the duration column blank,
// and the reader takes the list back as it was written.
TEST(EdlWriter, DissolveWithoutADurationRoundTrips) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.edl",
                         "001  A001     V     C        01:00:00:00 01:00:05:00 01:00:00:00 01:00:05:00\r\n"
                         "002  B001     V     D        02:00:00:00 02:00:05:00 01:00:05:00 01:00:10:00\r\n");
  const std::vector<EDL_EVENT> first = Read(dir / "in.edl", corvel::FRAMEMODE_24);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].editType, L"D");
  EXPECT_EQ(first[1].transition, L"");
  // With no duration there is nothing to halve, so the times stay exactly as in the file.
  EXPECT_EQ(first[1].sourceIn, L"02:00:00:00");
  EXPECT_EQ(first[1].recordOut, L"01:00:10:00");
  ASSERT_EQ(Write(dir / "out.edl", corvel::FRAMEMODE_24, first), rc::OK);
  const std::string written = testsupport::ReadFile(dir / "out.edl");
  // Pins the blank duration column: the source in time starts at the same position as on a line
  // that has three digits there.
  EXPECT_NE(written.find("002  B001 V     D        02:00:00:00"), std::string::npos) << written;
  ExpectSameEvents(first, Read(dir / "out.edl", corvel::FRAMEMODE_24));
}

TEST(EdlWriter, SameReelDissolveKeepsTheOutgoingSpeedOnTheOutgoingEvent) {
  // The outgoing event's M2 line is written after the incoming event, at the
  // outgoing clip's out point; when both events share a reel the entry's
  // timecode tells it from the incoming event's own entry.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.edl",
                         "001  A001     V     C        01:00:00:00 01:00:05:00 00:00:00:00 00:00:05:00\r\n"
                         "M2   A001       048.0                01:00:00:00\r\n"
                         "002  A001     V     C        01:00:10:00 01:00:10:00 00:00:05:00 00:00:05:00\r\n"
                         "002  A001     V     D    010 01:00:20:00 01:00:25:00 00:00:05:00 00:00:10:00\r\n");
  const FRAMEMODE mode = corvel::FRAMEMODE_23_976;
  const std::vector<EDL_EVENT> first = Read(dir / "in.edl", mode);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].speed, L"");
  // The dissolve lasts 10 frames, so the in point moves from 01:00:20:00 by 5 frames to
  // 01:00:20:05. The out point is not part of this transition and stays.
  EXPECT_EQ(first[1].sourceIn, L"01:00:20:05");
  EXPECT_EQ(first[1].sourceOut, L"01:00:25:00");
  ASSERT_EQ(Write(dir / "out.edl", mode, first), rc::OK);
  const std::string written = testsupport::ReadFile(dir / "out.edl");
  // The two lines are searched as one string to pin their order: the outgoing speed entry directly
  // follows the incoming line. Its time, 01:00:10:00, is the from-line's time. Five record seconds
  // at 048.0, twice the nominal 24, use up ten source seconds from 01:00:00:00.
  EXPECT_NE(written.find("002  A001 V     D    010 01:00:20:00 01:00:25:00 00:00:05:00 00:00:10:00\r\n"
                         "M2   A001       048.0                01:00:10:00\r\n"),
            std::string::npos)
      << written;
  const std::vector<EDL_EVENT> second = Read(dir / "out.edl", mode);
  ExpectSameEvents(first, second);
  // Written again under the same name: the same bytes.
  fs::create_directory(dir / "again");
  // The second file needs the same name in another folder, because the name goes into the TITLE
  // line and would otherwise break the byte comparison.
  ASSERT_EQ(Write(dir / "again" / "out.edl", mode, second), rc::OK);
  EXPECT_EQ(testsupport::ReadFile(dir / "again" / "out.edl"), written);
}

TEST(EdlWriter, NamesOfEventsOutsideAPairReadBackOnTheirEvents) {
  // The writer names every event without a transition, and a first event, in
  // a FROM comment: a key event, a dissolve without a duration and a list
  // that opens with a dissolve keep their names and transitions.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.edl",
                         "001  A001     V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\r\n"
                         "* FROM CLIP NAME: A001C001\r\n"
                         "002  F001     V     K        06:00:00:00 06:00:01:00 00:00:01:00 00:00:02:00\r\n"
                         "* KEY CLIP NAME: KEYED\r\n"
                         "003  B001     V     D        02:00:00:00 02:00:01:00 00:00:02:00 00:00:03:00\r\n"
                         "* TO CLIP NAME: PLAIN\r\n");
  const std::vector<EDL_EVENT> first = Read(dir / "in.edl", corvel::FRAMEMODE_25);
  ASSERT_EQ(first.size(), 3u);
  // The fixture names its three events through FROM, KEY and TO comments. All of them land in
  // clipName, so the writer cannot know which kind a name came from.
  EXPECT_EQ(first[0].clipName, L"A001C001");
  EXPECT_EQ(first[1].clipName, L"KEYED");
  EXPECT_EQ(first[2].clipName, L"PLAIN");
  ASSERT_EQ(Write(dir / "out.edl", corvel::FRAMEMODE_25, first), rc::OK);
  // The text before the comment is the tail of the key event's record out time, 00:00:02:00.
  // Searching for both together proves that the name follows its own event and has changed from a
  // KEY to a FROM comment.
  EXPECT_NE(testsupport::ReadFile(dir / "out.edl").find("0:02:00\r\n* FROM CLIP NAME: KEYED\r\n"), std::string::npos);
  ExpectSameEvents(first, Read(dir / "out.edl", corvel::FRAMEMODE_25));

  // Without its first event the list opens with the key event; then with a
  // dissolve that carries its own duration.
  std::vector<EDL_EVENT> opening(first.begin() + 1, first.end());
  ASSERT_EQ(Write(dir / "key.edl", corvel::FRAMEMODE_25, opening), rc::OK);
  ExpectSameEvents(opening, Read(dir / "key.edl", corvel::FRAMEMODE_25));
  opening[0] = first[2];
  opening[0].eventNumber = L"002";
  // A 10-frame duration needs in points that are already 5 frames late, as the reader would leave
  // them. The writer takes those 5 frames off again, which gives the 02:00:00:00 expected below.
  opening[0].transition = L"10";
  opening[0].sourceIn = L"02:00:00:05";
  opening[0].recordIn = L"00:00:02:05";
  ASSERT_EQ(Write(dir / "dissolve.edl", corvel::FRAMEMODE_25, opening), rc::OK);
  // No from-line: the transition line opens the list.
  EXPECT_NE(testsupport::ReadFile(dir / "dissolve.edl").find("FRAME\r\n\r\n002  B001 V     D    010 02:00:00:00 "),
            std::string::npos);
  // The opening dissolve must come back with its duration and shifted in points even though no
  // earlier event supplies an outgoing side.
  ExpectSameEvents(opening, Read(dir / "dissolve.edl", corvel::FRAMEMODE_25));
}

TEST(EdlWriter, GoldenBytes) {
  // What the reader makes of a 30-frame dissolve at 24 fps, then a
  // double-speed event: the writer restores the pair and writes CR LF.
  const std::vector<EDL_EVENT> events = {
      Event(L"001", L"A001", L"C", L"", L"", L"01:00:00:00", L"01:00:05:15", L"01:00:05:00", L"01:00:10:15",
            L"A001C001"),
      Event(L"002", L"B001", L"D", L"30", L"", L"02:00:00:15", L"02:00:05:00", L"01:00:10:15", L"01:00:15:00",
            L"B001C002"),
      Event(L"003", L"C001", L"C", L"", L"048.0", L"03:00:00:00", L"03:00:02:00", L"01:00:15:00", L"01:00:16:00"),
  };
  testsupport::TempDir dir;
  ASSERT_EQ(Write(dir / "golden.edl", corvel::FRAMEMODE_23_976, events), rc::OK);
  // Between the two events stands a from-line of zero length: reel A001 with equal in and out
  // times at the cut. The pair repeats the outgoing name as FROM and adds the incoming one as TO.
  // The third event has no name and so gets an M2 line but no name comment.
  const std::string expected =
      "TITLE: golden.edl\r\n"
      "FCM: NON-DROP FRAME\r\n"
      "\r\n"
      "001  A001 V     C        01:00:00:00 01:00:05:00 01:00:05:00 01:00:10:00\r\n"
      "* FROM CLIP NAME: A001C001\r\n"
      "\r\n"
      "002  A001 V     C        01:00:05:00 01:00:05:00 01:00:10:00 01:00:10:00\r\n"
      "002  B001 V     D    030 02:00:00:00 02:00:05:00 01:00:10:00 01:00:15:00\r\n"
      "* FROM CLIP NAME: A001C001\r\n"
      "* TO CLIP NAME: B001C002\r\n"
      "\r\n"
      "003  C001 V     C        03:00:00:00 03:00:02:00 01:00:15:00 01:00:16:00\r\n"
      "M2   C001       048.0                03:00:00:00\r\n"
      "\r\n";
  EXPECT_EQ(testsupport::ReadFile(dir / "golden.edl"), expected);

  // Drop frame: the header and the rewritten times say so; a title replaces the file name.
  const std::vector<EDL_EVENT> df = {
      Event(L"001", L"A001", L"C", L"", L"", L"00:00:00;00", L"00:01:00;05", L"00:00:00;00", L"00:01:00;05"),
      Event(L"002", L"B001", L"D", L"10", L"", L"00:10:00;05", L"00:10:05;00", L"00:01:00;05", L"00:01:05;00"),
  };
  // The literal is split after the escape because d is a hex digit: in one piece, \xA9d would be
  // read as a single escape. The bytes must reach the TITLE line unchanged.
  CEDLCoder titled("Reel \xC3\xA9" "dit");
  // The upper-case extension is part of the check, as Export refuses names that do not end in its
  // list extension.
  ASSERT_EQ(titled.Export(Wide(dir / "df.EDL").c_str(), corvel::FRAMEMODE_29_97_DF, &df), rc::OK);
  // A time the writer has shifted comes out as 00:00.59:28, with a dot after the minutes, while an
  // untouched one keeps its semicolon. One line can hold both notations.
  EXPECT_EQ(testsupport::ReadFile(dir / "df.EDL"),
            "TITLE: Reel \xC3\xA9" "dit\r\n"
            "FCM: DROP FRAME\r\n"
            "\r\n"
            // 00:01:00;05 less 5 frames is 00:00:59;28: ;00 and ;01 do not exist.
            "001  A001 V     C        00:00:00;00 00:00.59:28 00:00:00;00 00:00.59:28\r\n"
            "\r\n"
            "002  A001 V     C        00:00.59:28 00:00.59:28 00:00.59:28 00:00.59:28\r\n"
            "002  B001 V     D    010 00:10.00:00 00:10:05;00 00:00.59:28 00:01:05;00\r\n"
            "\r\n");
}

TEST(EdlWriter, ColumnsDurationsAndSpeeds) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    FRAMEMODE mode;
    std::vector<EDL_EVENT> events;
    std::string line;  // expected somewhere in the file
  };
  // An odd duration is halved downwards: 5 frames give 2, so at 25 fps 02:00:00:00 is written as
  // 01:59:59:23. A duration of 1000 gives 500 frames, or 20 seconds, and its four digits are kept.
  // At speed -025.0 the written source in is the last frame of the event's range: 01:00:00:01 less
  // one frame is 01:00:00:00, and the two-second length is then added for the out point.
  const Case cases[] = {
      {"duration 5", corvel::FRAMEMODE_25,
       {Event(L"1", L"A", L"C", L"", L"", L"01:00:00:00", L"01:00:01:00", L"00:00:00:00", L"00:00:01:00"),
        Event(L"2", L"B", L"D", L"5", L"", L"02:00:00:00", L"02:00:01:00", L"00:00:01:00", L"00:00:02:00")},
       "2  B V     D    005 01:59:59:23 02:00:01:00 00:00:00:23 00:00:02:00\r\n"},
      {"duration 1000", corvel::FRAMEMODE_25,
       {Event(L"1", L"A", L"C", L"", L"", L"01:00:00:00", L"01:01:00:00", L"00:00:00:00", L"00:01:00:00"),
        Event(L"2", L"B", L"W001", L"1000", L"", L"02:00:00:00", L"02:01:00:00", L"00:01:00:00", L"00:02:00:00")},
       "2  B V     W001 1000 01:59:40:00 02:01:00:00 00:00:40:00 00:02:00:00\r\n"},
      {"first event with a transition", corvel::FRAMEMODE_25,
       {Event(L"001", L"A001", L"D", L"10", L"", L"01:00:00:05", L"01:00:01:00", L"00:00:00:05", L"00:00:01:00")},
       "\r\n\r\n001  A001 V     D    010 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\r\n\r\n"},
      {"reverse speed at 25", corvel::FRAMEMODE_25,
       {Event(L"001", L"A001", L"C", L"", L"-025.0", L"00:59:58:01", L"01:00:00:01", L"01:00:00:00",
              L"01:00:02:00")},
       "001  A001 V     C        01:00:00:00 01:00:02:00 01:00:00:00 01:00:02:00\r\n"
       "M2   A001      -025.0                01:00:00:00\r\n"},
      {"wide fields are written whole", corvel::FRAMEMODE_25,
       {[] {
         // A lambda builds this event because Event() has no track parameter. Number, reel, track,
         // edit type and speed are all longer than usual, so the expected text shows that later
         // columns move right and nothing is cut off.
         EDL_EVENT e = Event(L"0001", L"LONGREEL", L"EDITTYPE", L"", L"123456789012.5", L"01:00:00:00",
                             L"01:00:00:01", L"00:00:00:00", L"00:00:00:01");
         e.track = L"AA/V/B";
         return e;
       }()},
       "0001  LONGREEL AA/V/B EDITTYPE     01:00:00:00 01:00:00:01 00:00:00:00 00:00:00:01\r\n"
       "M2    LONGREEL 123456789012.5                01:00:00:00\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name, so each export also has to replace the longer or shorter text
    // of the case before it.
    ASSERT_EQ(Write(dir / "cols.edl", c.mode, c.events), rc::OK);
    const std::string text = testsupport::ReadFile(dir / "cols.edl");
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

// The fixture has transitions and reverse speeds, for which the writer must change times before
// writing. If those changes reached the caller's list, a second export would shift the times
// twice.
TEST(EdlWriter, WorksOnACopyOfTheCallersEvents) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.edl", kRoundTrip);
  const std::vector<EDL_EVENT> events = Read(dir / "in.edl", corvel::FRAMEMODE_25);
  const std::vector<EDL_EVENT> before = events;
  ASSERT_EQ(Write(dir / "a.edl", corvel::FRAMEMODE_25, events), rc::OK);
  ExpectSameEvents(events, before);
  ASSERT_EQ(Write(dir / "b.edl", corvel::FRAMEMODE_25, events), rc::OK);
  // Skips the 7 characters of "TITLE: " and the 5 of the file name, the only place where the two
  // files may differ.
  EXPECT_EQ(testsupport::ReadFile(dir / "a.edl").substr(7 + 5), testsupport::ReadFile(dir / "b.edl").substr(7 + 5));
  ASSERT_EQ(Write(dir / "a.edl", corvel::FRAMEMODE_25, events), rc::OK);
  const std::string once = testsupport::ReadFile(dir / "a.edl");
  // Exporting over an existing file must replace it; appended text would make the second read
  // longer than the first.
  ASSERT_EQ(Write(dir / "a.edl", corvel::FRAMEMODE_25, events), rc::OK);
  EXPECT_EQ(testsupport::ReadFile(dir / "a.edl"), once);
}

TEST(EdlWriter, FreezeFrameRoundTrips) {
  // Speed 0 reads as the nominal rate around transitions; the writer undoes it the same way.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.edl",
                         "001  A001     V     C        01:00:00:00 01:00:05:00 00:00:00:00 00:00:05:00\r\n"
                         "002  A001     V     C        01:00:05:00 01:00:05:00 00:00:05:00 00:00:05:00\r\n"
                         "002  B001     V     D    010 02:00:00:00 02:00:00:01 00:00:05:00 00:00:10:00\r\n"
                         "M2   B001       000.0                02:00:00:00\r\n");
  std::vector<EDL_EVENT> events = Read(dir / "in.edl", corvel::FRAMEMODE_25);
  // Three passes feed each result into the next, so a shift that is not undone exactly would add
  // up and show.
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_EQ(Write(dir / "out.edl", corvel::FRAMEMODE_25, events), rc::OK);
    const std::vector<EDL_EVENT> again = Read(dir / "out.edl", corvel::FRAMEMODE_25);
    ExpectSameEvents(events, again);
    events = again;
  }
  ASSERT_EQ(events.size(), 2u);
  // The 10-frame dissolve moves the in point by 5 frames as at normal speed. Scaling the shift by
  // the speed of 0 would have left it at 02:00:00:00.
  EXPECT_EQ(events[1].sourceIn, L"02:00:00:05");
}

TEST(EdlWriter, RefusalsAndFailuresLeaveAnExistingListWhole) {
  testsupport::TempDir dir;
  const std::vector<EDL_EVENT> good = {
      Event(L"001", L"A001", L"C", L"", L"", L"01:00:00:00", L"01:00:01:00", L"00:00:00:00", L"00:00:01:00")};
  CEDLCoder coder;
  EXPECT_EQ(coder.Export(nullptr, corvel::FRAMEMODE_25, &good), rc::INVALID_ARG);
  EXPECT_EQ(coder.Export(Wide(dir / "x.edl").c_str(), corvel::FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(coder.Write(Wide(dir / "x.edl").c_str(), corvel::FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  // The name's extension is checked before a file is made, so a refused name leaves nothing on
  // disk. A name without an extension is refused as well.
  for (const char* name : {"list.xml", "list.fcpxml", "list.aaf", "list"}) {
    EXPECT_EQ(coder.Export(Wide(dir / name).c_str(), corvel::FRAMEMODE_25, &good), rc::NOT_SUPPORTED);
    EXPECT_FALSE(fs::exists(dir / name));
  }

  const std::vector<EDL_EVENT> empty;
  // An empty list is valid and produces the header and its blank line. Plain 29.97 is a non-drop
  // mode, unlike its DF variant.
  ASSERT_EQ(Write(dir / "empty.edl", corvel::FRAMEMODE_29_97, empty), rc::OK);
  EXPECT_EQ(testsupport::ReadFile(dir / "empty.edl"), "TITLE: empty.edl\r\nFCM: NON-DROP FRAME\r\n\r\n");

  const fs::path target = dir / "keep.edl";
  const std::string old = "TITLE: OLD\r\n";
  // Each list breaks a single number: a speed that is a word, a duration that holds the letter O
  // after its digit, and a speed of twenty digits, more than a 64-bit integer can hold. The bad
  // duration sits in the second event, so a valid event comes before it.
  auto badSpeed = good;
  badSpeed[0].speed = L"fast";
  auto badDuration = good;
  badDuration.push_back(good[0]);
  badDuration[1].transition = L"1O";
  auto hugeSpeed = good;
  hugeSpeed[0].speed = L"-99999999999999999999.0";
  for (const auto* list : {&badSpeed, &badDuration, &hugeSpeed}) {
    // Restores the old text each round, so damage done by one case cannot hide or cause a failure
    // in the next.
    testsupport::WriteFile(target, old);
    EXPECT_EQ(Write(target, corvel::FRAMEMODE_25, *list), rc::FAIL);
    EXPECT_EQ(testsupport::ReadFile(target), old);
  }

  // A folder that does not exist: the file cannot be created.
  EXPECT_EQ(Write(dir / "no-such-folder" / "x.edl", corvel::FRAMEMODE_25, good), rc::FAIL);
  // A folder in the way: the rename fails and the folder stays.
  fs::create_directory(dir / "folder.edl");
  // The file inside makes the folder non-empty, and its survival shows that the folder was not
  // removed to make way for the list.
  testsupport::WriteFile(dir / "folder.edl" / "inside", "x");
  EXPECT_EQ(Write(dir / "folder.edl", corvel::FRAMEMODE_25, good), rc::FAIL);
  EXPECT_TRUE(fs::exists(dir / "folder.edl" / "inside"));

  // A write that fails part-way (file size limit): the old list stays whole.
  std::vector<EDL_EVENT> many(200, good[0]);
  testsupport::WriteFile(target, old);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write call returns an error that the writer can report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the signal handler are back, so no other
  // file output runs under the small limit.
  const corvel::RESULT limited = Write(target, corvel::FRAMEMODE_25, many);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(limited, rc::FAIL);
  EXPECT_EQ(testsupport::ReadFile(target), old);
  // The same list succeeds under the old limit, so the failure above came from the limit and not
  // from the events.
  ASSERT_EQ(Write(target, corvel::FRAMEMODE_25, many), rc::OK);
  EXPECT_EQ(Read(target, corvel::FRAMEMODE_25).size(), 200u);

  // No temporary file is left behind by any of the above.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}
