/*
 * Gives the SDI output tests a virtual card description and ways to pick and print a monitor mode.
 * SelectMode lists the units of the process-wide output, lets FindMode search them in list order
 * and then selects the match, so the choice outlives the call and is shared by whatever uses that
 * instance. Describe turns a mode's information into one line of text.
 */
#include "SdiTestSupport.h"

namespace sdi_test {

const char* const kHdCard =
    "[card]\n"
    "model = Test SDI HD\n"
    "connections = 3\n"
    "audio = 16\n"
    "mode = 1080p2398 23ps 1920 1080 1001 24000 v210,r210\n"
    "mode = 1080p25 Hp25 1920 1080 1000 25000 v210,r210\n"
    "mode = 1080p2997 Hp29 1920 1080 1001 30000 v210,r210\n"
    "mode = 1080p5994 Hp59 1920 1080 1001 60000 v210,r210\n"
    "mode = 2k25 2k25 2048 1080 1000 25000 v210,r210\n"
    "mode = 2k50 2k50 2048 1080 1000 50000 v210,r210\n"
    "mode = 2160p25 4k25 3840 2160 1000 25000 v210,r210\n";

boost::shared_ptr<corvel::IMonitorMode> FindMode(const std::deque<boost::shared_ptr<corvel::IMonitorUnit>>& units,
                                                 int width, int height, int colour) {
  for (const auto& unit : units) {
    for (int i = 0; i < unit->GetModeCount(); ++i) {
      auto mode = unit->GetMode(nullptr, static_cast<std::uint32_t>(i));
      corvel::MonitorModeInfo info;
      mode->GetModeInfo(&info);
      // The rate is not compared: a caller that needs a certain rate must look through the rates
      // of the returned mode.
      if (info.width == width && info.height == height && info.colorFormat == colour) return mode;
    }
  }
  return {};
}

boost::shared_ptr<corvel::IMonitorMode> SelectMode(int width, int height, int colour) {
  std::deque<boost::shared_ptr<corvel::IMonitorUnit>> units;
  GetDeckLinkInstance()->GetDeviceList(&units);
  auto mode = FindMode(units, width, height, colour);
  // Select runs only when a mode was found, and any non-zero result gives the same empty pointer
  // as no match.
  if (!mode || GetDeckLinkInstance()->Select(mode) != 0) return {};
  return mode;
}

std::string Describe(const boost::shared_ptr<corvel::IMonitorMode>& mode) {
  corvel::MonitorModeInfo info;
  mode->GetModeInfo(&info);
  std::string s = std::to_string(info.width) + "x" + std::to_string(info.height) + " c" +
                  std::to_string(info.colorFormat) + " " + std::to_string(info.bitDepth) + "bit a" +
                  std::to_string(info.audioChannels) + ":";
  for (std::size_t i = 0; i < info.rates.size(); ++i) {
    s += (i == 0 ? " " : ", ") + std::to_string(info.rates[i].timeScale) + "/" +
         std::to_string(info.rates[i].frameDuration) + " " + info.rates[i].name;
  }
  return s;
}

}  // namespace sdi_test
