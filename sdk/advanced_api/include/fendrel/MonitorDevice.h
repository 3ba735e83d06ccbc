// Monitor (SDI) output devices as the engine library hands them to callers:
// the list of devices, one device, and one frame size and colour format of a
// device with its frame rates. Every object is handed out through
// boost::shared_ptr and freed by the engine when the last reference goes.
#pragma once

#include "FendrelExport.h"
#include "ResultCodes.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <string>

namespace corvel {

// One frame rate of a monitor mode: timeScale / frameDuration frames per
// second (for example 24000 / 1001).
struct MonitorModeRate {
  std::int32_t timeScale = 0;
  std::int32_t frameDuration = 0;
  std::string name;  // the device's name of this display mode
};

// What IMonitorMode::GetModeInfo reports.
struct MonitorModeInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitDepth = 0;
  std::int32_t audioChannels = 0;
  // 0: YCbCr 4:2:2, 1: RGB 4:4:4.
  std::int32_t colorFormat = 0;
  std::deque<MonitorModeRate> rates;
};

// One frame size and colour format of a monitor device.
class FENDREL_API IMonitorMode {
 public:
  IMonitorMode();
  IMonitorMode(const IMonitorMode& other);
  IMonitorMode& operator=(const IMonitorMode& other);
  virtual ~IMonitorMode();

  // Copies the mode into *info and appends its rates to info->rates (which is
  // not emptied first); 0, or -1 for a null info.
  virtual std::int32_t GetModeInfo(MonitorModeInfo* info) = 0;
  // 0 for a usable mode.
  virtual std::int32_t GetStatus() = 0;
};

// One monitor device.
class FENDREL_API IMonitorUnit {
 public:
  IMonitorUnit();
  IMonitorUnit(const IMonitorUnit& other);
  IMonitorUnit& operator=(const IMonitorUnit& other);
  virtual ~IMonitorUnit();

  virtual std::string GetName() = 0;
  virtual std::int32_t GetModeCount() = 0;
  // The mode at index with 0 in *error, or an empty pointer with
  // rc::MONITOR_DEVICE in *error; error may be null.
  virtual boost::shared_ptr<IMonitorMode> GetMode(std::uint32_t* error, std::uint32_t index) = 0;
};

// The list of monitor devices and the current selection.
class FENDREL_API IDevMonitor {
 public:
  IDevMonitor();
  IDevMonitor(const IDevMonitor& other);
  IDevMonitor& operator=(const IDevMonitor& other);
  virtual ~IDevMonitor();

  virtual std::uint32_t GetUnitCount() = 0;
  // The device at index with 0 in *error, or an empty pointer with
  // rc::MONITOR_DEVICE in *error; error may be null.
  virtual boost::shared_ptr<IMonitorUnit> GetUnit(std::uint32_t* error, std::uint32_t index) = 0;
  // Selects a mode for output; an empty pointer deselects.
  virtual RESULT Select(boost::shared_ptr<IMonitorMode> mode) = 0;
  virtual RESULT Refresh() = 0;
  // Link configuration: 1 single, 2 dual, 4 quad.
  virtual RESULT GetSdiLinkConfig(std::int32_t* links) = 0;
  virtual RESULT SetSdiLinkConfig(std::int32_t links) = 0;
  // Versions packed major, minor, sub-minor in bits 31-24, 23-16, 15-8.
  virtual RESULT GetApiVersion(std::int32_t* driverVersion, std::int32_t* requiredVersion) = 0;
};

// A new device list over the process's one SDI output (every call makes a new
// list; all share the output and its selection). *error (when given) is 0.
// Destroying a list, or refreshing it, stops the output and forgets the
// selection, so the devices are listed afresh.
FENDREL_API boost::shared_ptr<IDevMonitor> GetMonitorDevice(std::uint32_t* error);

// Listener of file-transfer state changes.
class FENDREL_API IFtpStateListener {
 public:
  virtual RESULT NotifyStateChanged(std::int32_t state) = 0;
  virtual RESULT NotifyProgress(std::int64_t done, std::int64_t total) = 0;
  virtual RESULT NotifyError(RESULT code) = 0;

 protected:
  ~IFtpStateListener() = default;
};

}  // namespace corvel
