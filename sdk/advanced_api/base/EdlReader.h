// Reader of CMX3600 edit decision lists in the engine's dialect. The local
// host creates one on the stack for each import.
#pragma once

#include <fendrel/Edl.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Timecode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvel {

class CEDLParser {
 public:
  // Reads a ".edl" path (extension compared case-insensitively) and appends
  // its events to list. 0 when the list holds events afterwards, 0x80000001
  // when it is empty; any failure empties the list and answers its code.
  RESULT Parse(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* list);
  // Reads the file's events, runs the two passes over them (and over no
  // event the list held before) and appends them to list.
  // 0 (possibly no events), 0x80000001 (cannot open, an entry without its
  // event, a number that does not convert), 0x8400000e (frame count at or
  // above the frame rate, or an unsupported mode), 0x82000002 (null list).
  RESULT ParseCMX3600(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* list);

  // Drops zero-length from-events and moves each transition duration onto the
  // incoming event.
  RESULT MergeTransitions(std::vector<EDL_EVENT>* list);
  // Computes source out points from speeds and turns each transition into a
  // cut at its middle: the outgoing event ends and the incoming one starts
  // half the duration (rounded down) into the transition.
  RESULT ApplySpeedAndTransitions(FRAMEMODE mode, std::vector<EDL_EVENT>* list);
  // 0 when every time field's frames are below the nominal rate of the mode.
  RESULT CheckFrameCount(FRAMEMODE mode, const EDL_EVENT& event);
};

namespace edl {

// Nominal rate of the modes an EDL may be read under; 0 for any other mode.
std::int32_t ReaderRate(FRAMEMODE mode);
// Speed text in plain decimal notation ([+-]digits[.digits]) as a finite
// float; nothing for any other text.
std::optional<float> ParseSpeed(std::wstring_view text);
// Decimal integer text ([+-]digits) that fits 32 bits; nothing otherwise.
std::optional<std::int32_t> ParseDuration(std::wstring_view text);
// trunc(frames * speed / rate) computed in float; nothing when the result is
// not a finite value inside the 32-bit range.
std::optional<std::int32_t> ScaleFrames(std::int64_t frames, float speed, float rate);
// A time field read as a timecode under mode. Besides "hh:mm:ss:ff" and
// "hh:mm.ss:ff", the common drop-frame form "hh:mm:ss;ff" (or ",") is read as
// the same label. A text that does not read gives 00:00:00:00.
CTimecode ReadTime(std::wstring_view text, FRAMEMODE mode);
// t moved by n frames inside its day.
void Shift(CTimecode& t, std::int64_t n);
// Label of a rewritten time field.
std::wstring WriteTime(const CTimecode& t);

}  // namespace edl
}  // namespace corvel
