// Device settings of the process's RAW development object for the player
// suites: each named role gets a list of processor entries on package 0
// (one entry per thread count given), through the settings file beside the
// engine log; the object takes the file only when it names a "multi" and a
// "single" role. The object is put back as it was afterwards.
#pragma once

#include "LogCapture.h"
#include "TestSupport.h"
#include "rawdev/RawDevObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace playback_test {

class RoleDevices {
 public:
  using Roles = std::vector<std::pair<std::string, std::vector<int>>>;

  RoleDevices(const testsupport::LogCapture& log, const Roles& roles) : m_dev(CRawDevelopment::GetInstance()) {
    m_dev->GetDevice(&m_previous);
    m_dev->ClearSettings();
    const std::uint64_t package = m_dev->Packages().front();
    m_dev->WriteSettingsFile(false);  // RawDev.now: this machine as it is
    char map[32];
    std::snprintf(map, sizeof map, "%016llx", static_cast<unsigned long long>(package));
    std::string counts = "[settings]\n";
    std::string sections;
    for (const auto& [role, threads] : roles) {
      counts += role + "=" + std::to_string(threads.size()) + "\n";
      for (std::size_t i = 0; i < threads.size(); ++i) {
        sections += "[" + role + std::to_string(i) + "]\nname=CPU\nnode=0\nmap=" + map +
                    "\nthreads=" + std::to_string(threads[i]) + "\n";
      }
    }
    testsupport::WriteFile(log.Folder() / "RawDev.ini", counts + sections);
    const std::uint64_t automatic = corvel::IRawDevelopment::AUTO_DEVICE;
    m_dev->SetDevice(&automatic);
  }
  ~RoleDevices() {
    m_dev->ClearSettings();
    m_dev->SetDevice(&m_previous);
  }
  RoleDevices(const RoleDevices&) = delete;
  RoleDevices& operator=(const RoleDevices&) = delete;

  // The entries the role offers now (at most 8).
  std::vector<DeviceSetting> Entries(const char* role) {
    std::vector<DeviceSetting> out;
    m_dev->GetDeviceEx(role, &out, 8);
    return out;
  }
  std::uint64_t PackageBits() const { return m_dev->Packages().front(); }

 private:
  CRawDevelopment* m_dev;
  std::uint64_t m_previous = 0;
};

}  // namespace playback_test
