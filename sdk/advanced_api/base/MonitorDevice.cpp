/*
 * Defines the constructors, copy operations and destructors of three monitor types out of line,
 * each with default behaviour. Code that uses the types links against these definitions instead of
 * generating its own.
 */
#include <fendrel/MonitorDevice.h>

namespace corvel {

IMonitorMode::IMonitorMode() = default;
IMonitorMode::IMonitorMode(const IMonitorMode&) = default;
IMonitorMode& IMonitorMode::operator=(const IMonitorMode&) = default;
IMonitorMode::~IMonitorMode() = default;

IMonitorUnit::IMonitorUnit() = default;
IMonitorUnit::IMonitorUnit(const IMonitorUnit&) = default;
IMonitorUnit& IMonitorUnit::operator=(const IMonitorUnit&) = default;
IMonitorUnit::~IMonitorUnit() = default;

IDevMonitor::IDevMonitor() = default;
IDevMonitor::IDevMonitor(const IDevMonitor&) = default;
IDevMonitor& IDevMonitor::operator=(const IDevMonitor&) = default;
IDevMonitor::~IDevMonitor() = default;

}  // namespace corvel
