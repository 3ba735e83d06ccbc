/*
 * Converts between timecode labels and frame counts within a 24-hour day. The constructor derives
 * the drop-frame constants that both directions use, so they must stay consistent with each other.
 * At high rate each label stands for two frames, told apart by the field flag.
 */
#include "grvn/TimecodeCalculator.h"

#include "grvn/ValueTypes.h"

namespace {

using util::assertion_failure;

class Calculator final : public TimecodeCalculator {
 public:
  Calculator(std::uint16_t base, bool dropFrame, bool highRate)
      : base_(base), drop_(dropFrame), highRate_(highRate) {
    if (base_ == 0) throw assertion_failure("non-zero rounded timecode base");
    if (drop_ && base_ % 30 != 0) throw assertion_failure("drop frame timecode base");
    // For base 30, 2 labels are dropped per minute, leaving 17982 per ten minutes and 2589408 per
    // day.
    dropped_ = drop_ ? base_ / 15 : 0;
    perTenMinutes_ = 600 * std::int64_t{base_} - 9 * dropped_;
    labelsPerDay_ = drop_ ? 144 * perTenMinutes_ : 86400 * std::int64_t{base_};
  }

  std::int64_t getFrameCount(const GRVNTimecode& t) const override {
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.frames >= base_)
      throw assertion_failure("valid timecode");
    const std::int64_t minutes = 60 * std::int64_t{t.hours} + t.minutes;
    std::int64_t count = (minutes * 60 + t.seconds) * base_ + t.frames;
    // Every tenth minute drops nothing: 00:01:00;02 at base 30 gives 1802 - 2 = 1800.
    if (drop_) count -= dropped_ * (minutes - minutes / 10);
    return highRate_ ? 2 * count + (t.field ? 1 : 0) : count;
  }

  GRVNTimecode getTimecode(std::int64_t frameCount) const override {
    const std::int64_t day = getDayFrameCount();
    std::int64_t n = frameCount % day;
    // Counts wrap around midnight, so -1 becomes the last frame of the day.
    if (n < 0) n += day;
    GRVNTimecode t;
    if (highRate_) {
      t.field = n % 2 != 0;
      n /= 2;
    }
    if (drop_) {
      const std::int64_t tens = n / perTenMinutes_;
      const std::int64_t rest = n % perTenMinutes_;
      // Puts the dropped labels back so that plain division works below; each full ten minutes has
      // nine dropping minutes.
      n += 9 * dropped_ * tens;
      // The first minute of ten is longer by dropped_, hence the subtraction. At base 30, rest
      // 1799 adds nothing (00:00:59;29), while 1800 gives 1798 / 1798 = 1 and n = 1802, which is
      // 00:01:00;02.
      if (rest > dropped_) n += dropped_ * ((rest - dropped_) / (perTenMinutes_ / 10));
    }
    t.frames = static_cast<std::uint32_t>(n % base_);
    n /= base_;
    t.seconds = static_cast<std::uint32_t>(n % 60);
    n /= 60;
    t.minutes = static_cast<std::uint32_t>(n % 60);
    t.hours = static_cast<std::uint32_t>(n / 60);
    return t;
  }

  std::int64_t getDayFrameCount() const override { return highRate_ ? 2 * labelsPerDay_ : labelsPerDay_; }
  std::uint16_t getRoundedTimecodeBase() const override { return base_; }
  bool isDropFrame() const override { return drop_; }
  bool isHighRate() const override { return highRate_; }

 private:
  std::uint16_t base_;
  bool drop_;
  bool highRate_;
  std::int64_t dropped_ = 0;
  std::int64_t perTenMinutes_ = 0;
  std::int64_t labelsPerDay_ = 0;
};

}  // namespace

std::shared_ptr<TimecodeCalculator> createTimecodeCalculator(std::uint16_t roundedTimecodeBase, bool dropFrame,
                                                             bool highRate) {
  return std::make_shared<Calculator>(roundedTimecodeBase, dropFrame, highRate);
}
