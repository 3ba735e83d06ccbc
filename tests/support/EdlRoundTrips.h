// Edit decision lists that must read back the same after an export: the
// engine's reader and writer (host suite) and the EDL window's import and
// export (window suite) both take them through import, export, import and
// a second export. Made-up reels and clip names in CMX3600 layout.
#pragma once

#include <fendrel/Timecode.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace edlroundtrip {

// The entries of a list as a CMX3600 reader takes them, without its
// arithmetic: "number reel track edit in out in out" for each event line
// (transition durations left out: they are the events' own fields) and "M2
// reel speed time" for each speed entry, times with ":" for every separator.
// Titles, comments and other lines are left out.
inline std::vector<std::string> Entries(std::string_view text) {
  // One string per event or speed line, in the order of the text, so two lists can be compared
  // entry by entry and a swapped or lost line shows up.
  std::vector<std::string> out;
  while (!text.empty()) {
    // The last line may lack a newline. end is then npos, substr takes the rest, and the whole
    // text is removed, which ends the loop.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::vector<std::string> tokens;
    // Splits at blanks, tabs and carriage returns. Where two separators follow each other, stop
    // equals at and no empty token is made, so the column padding of a list does not matter. The
    // carriage return of a CRLF line end is dropped the same way. Behind the last separator
    // find_first_of gives npos, which min cuts back to the line's length.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t stop = std::min(line.find_first_of(" \t\r", at), line.size());
      if (stop > at) tokens.emplace_back(line.substr(at, stop - at));
      at = stop + 1;
    }
    // Eleven characters is the length of a written time: "01:00:55;00" becomes "01:00:55:00". Text
    // of another length comes back as it was. The separator style is therefore not compared, only
    // the digits.
    const auto plain = [](std::string t) {
      if (t.size() == 11) {
        for (char& c : t) c = (c == ';' || c == '.' || c == ',') ? ':' : c;
      }
      return t;
    };
    std::string entry;
    // The speed stays as text, so its sign and leading zeros count in a comparison: "M2   TR02
    // -024.0                14:00:00:00" gives "M2 TR02 -024.0 14:00:00:00".
    if (tokens.size() >= 4 && tokens[0] == "M2") {
      entry = "M2 " + tokens[1] + ' ' + tokens[2] + ' ' + plain(tokens[3]);
    } else if (tokens.size() >= 8 && tokens[0].front() != '*') {
      // A cut has exactly eight tokens: number, reel, track, edit and four times. The test for '*'
      // is needed besides the count, because "* FROM CLIP NAME: TR02 take 4 (graded).MXF" also
      // splits into eight. Title and FCM lines in the lists below are too short to get here.
      entry = tokens[0] + ' ' + tokens[1] + ' ' + tokens[2] + ' ' + tokens[3];
      for (std::size_t i = 4; i < tokens.size(); ++i) {
        // Picks times by their length, which skips a transition duration wherever there is one:
        // "002 TR02 V D 025 14:00:00:00 ..." keeps D and the four times but not 025. An event
        // written without a duration takes the same path.
        if (tokens[i].size() == 11) entry += ' ' + plain(tokens[i]);
      }
    }
    // entry is still empty for blank lines, titles and comments, so these leave no gap in the
    // result.
    if (!entry.empty()) out.push_back(entry);
  }
  return out;
}

// One list with what is needed to read it. The entries are constant data and own no memory; name
// and text point at string literals.
struct List {
  const char* name;
  // The frame rate the times are counted in. The text itself tells only drop frame from non-drop,
  // so the rate has to be passed along with it.
  corvel::FRAMEMODE mode;
  // A playlist holds its events back to back and keeps source points, not
  // record times: a list whose record times jump, or a slow-motion event
  // whose record length is not the shortest for its source frames, cannot
  // come back the same through the EDL window.
  bool playlist;
  // The list as the bytes of a file, with CRLF line ends.
  const char* text;
};

// Times and speeds must agree when a list is changed. At 25, speed 048.0 is 48/25 = 1.92: 24
// record frames take 46.08, so the source runs 46 frames, 00:00 to 01:21. At 24, speed 012.0 is
// one half: 25 record frames take 12 source frames, though 24 would do, hence playlist is false
// there. In drop frame, ten seconds from 01:00:55;00 end at 01:01:05;02, since labels ;00 and ;01
// are skipped at the new minute.
inline constexpr List kLists[] = {
    {"cuts and clip names", corvel::FRAMEMODE_24, true,
     "TITLE: CUTS\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR01     V     C        10:00:00:00 10:00:02:00 01:00:00:00 01:00:02:00\r\n"
     "* FROM CLIP NAME: TR01C001_AB.MXF\r\n"
     "\r\n"
     "002  TR02     V     C        11:00:10:00 11:00:11:12 01:00:02:00 01:00:03:12\r\n"
     "* FROM CLIP NAME: TR02 take 4 (graded).MXF\r\n"
     "\r\n"
     "003  TR03     V     C        12:30:00:05 12:30:03:00 01:00:03:12 01:00:06:07\r\n"},

    {"25-frame dissolve at 25", corvel::FRAMEMODE_25, true,
     "TITLE: ODD DISSOLVE\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR01     V     C        10:00:00:00 10:00:04:00 01:00:00:00 01:00:04:00\r\n"
     "* FROM CLIP NAME: TR01C001_AB.MXF\r\n"
     "\r\n"
     "002  TR01     V     C        10:00:04:00 10:00:04:00 01:00:04:00 01:00:04:00\r\n"
     "002  TR02     V     D    025 14:00:00:00 14:00:04:00 01:00:04:00 01:00:08:00\r\n"
     "* FROM CLIP NAME: TR01C001_AB.MXF\r\n"
     "* TO CLIP NAME: TR02C002_CD.MXF\r\n"
     "\r\n"
     "003  TR03     V     C        15:00:00:00 15:00:01:00 01:00:08:00 01:00:09:00\r\n"
     "* FROM CLIP NAME: TR03C001_EF.MXF\r\n"},

    {"30-frame dissolve, speed on both sides", corvel::FRAMEMODE_24, true,
     "TITLE: SPEEDS\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR01     V     C        10:00:00:00 10:00:04:00 01:00:00:00 01:00:02:00\r\n"
     "M2   TR01       048.0                10:00:00:00\r\n"
     "\r\n"
     "002  TR01     V     C        10:00:04:00 10:00:04:00 01:00:02:00 01:00:02:00\r\n"
     "002  TR02     V     D    030 14:00:00:00 14:00:02:00 01:00:02:00 01:00:04:00\r\n"
     "M2   TR01       048.0                10:00:04:00\r\n"
     "M2   TR02      -024.0                14:00:00:00\r\n"
     "* TO CLIP NAME: TR02C001_AB.MXF\r\n"},

    {"double speed at 25 around a 25-frame dissolve", corvel::FRAMEMODE_25, true,
     "TITLE: FAST\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR04     V     C        10:00:00:00 10:00:01:21 01:00:00:00 01:00:00:24\r\n"
     "M2   TR04       048.0                10:00:00:00\r\n"
     "\r\n"
     "002  TR04     V     C        10:00:01:21 10:00:01:21 01:00:00:24 01:00:00:24\r\n"
     "002  TR05     V     D    025 14:00:00:00 14:00:03:21 01:00:00:24 01:00:02:24\r\n"
     "M2   TR04       048.0                10:00:01:21\r\n"
     "M2   TR05       048.0                14:00:00:00\r\n"
     "* FROM CLIP NAME: TR04C001_AB.MXF\r\n"
     "\r\n"
     "003  TR06     V     C        15:00:00:00 15:00:00:10 01:00:02:24 01:00:03:09\r\n"},

    {"same-reel dissolve, speed on the outgoing side", corvel::FRAMEMODE_24, true,
     "TITLE: SAME REEL\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR07     V     C        10:00:00:00 10:00:02:00 01:00:00:00 01:00:01:00\r\n"
     "M2   TR07       048.0                10:00:00:00\r\n"
     "\r\n"
     "002  TR07     V     C        10:00:02:00 10:00:02:00 01:00:01:00 01:00:01:00\r\n"
     "002  TR07     V     D    024 10:00:10:00 10:00:12:00 01:00:01:00 01:00:03:00\r\n"
     "M2   TR07       048.0                10:00:02:00\r\n"
     "* FROM CLIP NAME: TR07C001_AB.MXF\r\n"
     "* TO CLIP NAME: TR07C001_AB.MXF\r\n"},

    {"wipes across the hour", corvel::FRAMEMODE_29_97, true,
     "TITLE: WIPES\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR08     V     C        10:00:00:00 10:00:03:00 00:59:58:00 01:00:01:00\r\n"
     "\r\n"
     "002  TR08     V     C        10:00:03:00 10:00:03:00 01:00:01:00 01:00:01:00\r\n"
     "002  TR09     V     W001 015 11:00:00:00 11:00:02:00 01:00:01:00 01:00:03:00\r\n"
     "* TO CLIP NAME: TR09C001_AB.MXF\r\n"
     "\r\n"
     "003  TR09     V     C        11:00:02:00 11:00:02:00 01:00:03:00 01:00:03:00\r\n"
     "003  TR10     V     W012 020 12:00:00:00 12:00:01:15 01:00:03:00 01:00:04:15\r\n"
     "* FROM CLIP NAME: TR09C001_AB.MXF\r\n"
     "* TO CLIP NAME: TR10C001_CD.MXF\r\n"},

    {"dissolves without a duration", corvel::FRAMEMODE_25, true,
     "TITLE: NO DURATION\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR11     V     C        10:00:00:00 10:00:02:00 01:00:00:00 01:00:02:00\r\n"
     "002  TR11     V     C        10:00:02:00 10:00:02:00 01:00:02:00 01:00:02:00\r\n"
     "002  TR12     V     D        11:00:00:00 11:00:02:00 01:00:02:00 01:00:04:00\r\n"
     "003  TR13     V     D        12:00:00:00 12:00:01:00 01:00:04:00 01:00:05:00\r\n"
     "* FROM CLIP NAME: TR13C001_AB.MXF\r\n"},

    {"gap filled with black", corvel::FRAMEMODE_24, true,
     "TITLE: BLACK\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR14     V     C        10:00:00:00 10:00:01:00 01:00:00:00 01:00:01:00\r\n"
     "002  BL       V     C        00:00:00:00 00:00:02:00 01:00:01:00 01:00:03:00\r\n"
     "003  TR15     V     C        11:00:00:00 11:00:01:00 01:00:03:00 01:00:04:00\r\n"},

    {"gap in the record", corvel::FRAMEMODE_24, false,
     "TITLE: GAP\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR14     V     C        10:00:00:00 10:00:01:00 01:00:00:00 01:00:01:00\r\n"
     "002  TR15     V     C        11:00:00:00 11:00:01:00 01:00:03:00 01:00:04:00\r\n"
     "003  TR16     V     C        12:00:00:00 12:00:00:12 01:00:04:12 01:00:05:00\r\n"},

    {"slow motion over an odd record length", corvel::FRAMEMODE_24, false,
     "TITLE: SLOW\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR16     V     C        10:00:00:00 10:00:00:12 01:00:00:00 01:00:01:01\r\n"
     "M2   TR16       012.0                10:00:00:00\r\n"
     "002  TR17     V     C        11:00:00:00 11:00:00:08 01:00:01:01 01:00:01:18\r\n"
     "M2   TR17      -012.0                11:00:00:00\r\n"},

    {"drop frame", corvel::FRAMEMODE_29_97_DF, true,
     "TITLE: DROP\r\n"
     "FCM: DROP FRAME\r\n"
     "\r\n"
     "001  TR17     V     C        10:00:00;00 10:00:10;00 01:00:55;00 01:01:05;02\r\n"
     "\r\n"
     "002  TR17     V     C        10:00:10;00 10:00:10;00 01:01:05;02 01:01:05;02\r\n"
     "002  TR18     V     D    015 11:00:00;00 11:00:02;00 01:01:05;02 01:01:07;02\r\n"
     "* FROM CLIP NAME: TR17C001_AB.MXF\r\n"
     "* TO CLIP NAME: TR18C001_CD.MXF\r\n"
     "\r\n"
     "003  TR19     V     C        12:01:59;00 12:02:03;01 01:01:07;02 01:01:09;02\r\n"
     "M2   TR19       059.9                12:01:59;00\r\n"},

    {"list opening with a dissolve, then a key", corvel::FRAMEMODE_50, true,
     "TITLE: OPENING\r\n"
     "FCM: NON-DROP FRAME\r\n"
     "\r\n"
     "001  TR20     V     D    010 10:00:00:00 10:00:01:00 01:00:00:00 01:00:01:00\r\n"
     "* FROM CLIP NAME: TR20C001_AB.MXF\r\n"
     "\r\n"
     "002  TR21     V     K        11:00:00:00 11:00:01:00 01:00:01:00 01:00:02:00\r\n"
     "* KEY CLIP NAME: TR21C001_CD.MXF\r\n"},
};

}  // namespace edlroundtrip
