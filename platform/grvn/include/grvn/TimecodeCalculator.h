// SMPTE 12M time codes and frame counts. A calculator is made for a rounded
// time code base (whole frames per second of the time code: 24, 25, 30, 48,
// 50, 60 ...), counting with or without drop frame, and for high-rate
// pictures whose time code runs at half the edit rate.
//
// Drop frame (bases that are multiples of 30 only) leaves out the first
// base / 15 labels of every minute except each tenth, as SMPTE 12M does at
// 29.97 and 59.94 frames per second. At a high rate every time code frame
// spans two edit units: the count is 2 x the time code's frame count, plus 1
// when the field flag marks the second edit unit.
#pragma once

#include <cstdint>
#include <memory>

struct GRVNTimecode {
  std::uint32_t hours = 0;
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;
  std::uint32_t frames = 0;
  bool field = false;  // the second edit unit of a high-rate time code frame

  friend bool operator==(const GRVNTimecode&, const GRVNTimecode&) = default;
};

class TimecodeCalculator {
 public:
  virtual ~TimecodeCalculator() = default;

  // The frame count (edit units from 00:00:00:00) of a time code. Hours
  // above 23, minutes or seconds above 59 and frames at or above the base
  // throw util::assertion_failure "valid timecode". A drop-frame label that
  // counting skips is counted by the same formula (it lands on an earlier
  // label's count).
  virtual std::int64_t getFrameCount(const GRVNTimecode& timecode) const = 0;
  // The time code of a frame count, wrapped into one day (negative counts
  // count back from midnight).
  virtual GRVNTimecode getTimecode(std::int64_t frameCount) const = 0;
  // Edit units of one day.
  virtual std::int64_t getDayFrameCount() const = 0;

  virtual std::uint16_t getRoundedTimecodeBase() const = 0;
  virtual bool isDropFrame() const = 0;
  virtual bool isHighRate() const = 0;
};

// Throws util::assertion_failure "non-zero rounded timecode base" for base 0
// and "drop frame timecode base" for drop frame on a base that is not a
// multiple of 30.
std::shared_ptr<TimecodeCalculator> createTimecodeCalculator(std::uint16_t roundedTimecodeBase, bool dropFrame,
                                                             bool highRate);
