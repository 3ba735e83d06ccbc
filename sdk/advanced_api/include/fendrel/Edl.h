// Records of edit decision lists and playlists exchanged between the engine
// and its callers.
#pragma once

#include "EdlParam.h"  // corvel::EDL_PARAM, the playlist item record

#include <cstddef>
#include <string>
#include <type_traits>

// One event of an edit decision list: fourteen wide strings in this order.
// Values are texts as read from the list (times as 11-character labels).
struct EDL_EVENT {
  std::wstring eventNumber;   // 0: first token of the event line, e.g. 001
  std::wstring reel;          // 1: source reel or clip name
  std::wstring track;         // 2: V, A, AA/V ...
  std::wstring editType;      // 3: C, D, Wnnn, K ...
  std::wstring transition;    // 4: transition duration into this event, decimal frames; empty for a cut
  std::wstring speed;         // 5: speed of the event's M2 entry, e.g. 048.0 or -025.0
  std::wstring sourceIn;      // 6
  std::wstring sourceOut;     // 7: empty for a zero-length event
  std::wstring recordIn;      // 8
  std::wstring recordOut;     // 9
  std::wstring clipName;      // 10: from a FROM / TO CLIP NAME comment
  std::wstring spare1;        // 11-13: always empty
  std::wstring spare2;
  std::wstring spare3;
};

static_assert(std::is_standard_layout_v<EDL_EVENT>);
static_assert(sizeof(EDL_EVENT) == 14 * sizeof(std::wstring), "EDL_EVENT holds fourteen wide strings");
static_assert(offsetof(EDL_EVENT, transition) == 4 * sizeof(std::wstring));
static_assert(offsetof(EDL_EVENT, sourceIn) == 6 * sizeof(std::wstring));
static_assert(offsetof(EDL_EVENT, clipName) == 10 * sizeof(std::wstring));
static_assert(offsetof(EDL_EVENT, spare3) == 13 * sizeof(std::wstring));
