// Helpers of the SDI output suites: the virtual cards they configure and the
// monitor modes they look up.
#pragma once

#include "sequence/DeckLink.h"
#include "sequence/MonitorDeckLink.h"

#include <boost/shared_ptr.hpp>

#include <deque>
#include <string>

namespace sdi_test {

// One HD card with 1080 and 2K modes at several rates in both formats, and a
// UHD mode, all on SDI.
extern const char* const kHdCard;

// The first mode of the units with that size and colour format.
boost::shared_ptr<corvel::IMonitorMode> FindMode(const std::deque<boost::shared_ptr<corvel::IMonitorUnit>>& units,
                                                 int width, int height, int colour);
// Lists the cards of the process-wide output and selects that mode; empty
// when there is none or Select fails.
boost::shared_ptr<corvel::IMonitorMode> SelectMode(int width, int height, int colour);

// A mode's geometry, colour and rates as one line:
// "1920x1080 c1 10bit a16: 24000/1001 1080p2398, 25000/1000 1080p25".
std::string Describe(const boost::shared_ptr<corvel::IMonitorMode>& mode);

}  // namespace sdi_test
