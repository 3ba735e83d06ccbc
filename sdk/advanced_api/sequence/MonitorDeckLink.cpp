/*
 * Presents the SDI cards found by CDeckLink as a list of units with their modes, and hands the
 * chosen mode to that object. CDevMonitor reads the unit list on first use and keeps it until
 * Refresh, which drops it together with the current mode and reads it anew. Select remembers a
 * mode as current only when CDeckLink accepts it.
 */
#include "sequence/MonitorDeckLink.h"

#include <fendrel/ResultCodes.h>

namespace corvel {

CMonitorModeDeckLink::CMonitorModeDeckLink(int status, int width, int height, int bitDepth, int audioChannels,
                                           int colorFormat, std::deque<MonitorModeRate> rates,
                                           std::shared_ptr<DeckLinkDeviceInfo> card)
    : m_status(status),
      m_width(width),
      m_height(height),
      m_bitDepth(bitDepth),
      m_audioChannels(audioChannels),
      m_colorFormat(colorFormat),
      m_rates(std::move(rates)),
      m_card(std::move(card)) {}

std::int32_t CMonitorModeDeckLink::GetModeInfo(MonitorModeInfo* info) {
  if (info == nullptr) return -1;
  info->width = m_width;
  info->height = m_height;
  info->bitDepth = m_bitDepth;
  info->audioChannels = m_audioChannels;
  info->colorFormat = m_colorFormat;
  // Rates are appended to what the list already holds, so a reused info keeps its earlier entries.
  for (const MonitorModeRate& r : m_rates) info->rates.push_back(r);
  return 0;
}

std::int32_t CMonitorModeDeckLink::GetStatus() { return m_status; }

std::string CMonitorUnitDeckLink::GetName() { return m_name; }

std::int32_t CMonitorUnitDeckLink::GetModeCount() { return static_cast<std::int32_t>(m_modes.size()); }

boost::shared_ptr<IMonitorMode> CMonitorUnitDeckLink::GetMode(std::uint32_t* error, std::uint32_t index) {
  if (index < m_modes.size()) {
    if (error != nullptr) *error = 0;
    return m_modes[index];
  }
  if (error != nullptr) *error = static_cast<std::uint32_t>(rc::MONITOR_DEVICE);
  return {};
}

CDevMonitor::~CDevMonitor() {
  m_current.reset();
  m_units.clear();
  if (m_deckLink != nullptr) m_deckLink->Finalize();
}

std::uint32_t CDevMonitor::GetUnitCount() {
  // While the list is empty, each call asks CDeckLink again; GetUnit comes through here too, so it
  // needs no earlier count.
  if (m_units.empty() && m_deckLink != nullptr) m_deckLink->GetDeviceList(&m_units);
  return static_cast<std::uint32_t>(m_units.size());
}

boost::shared_ptr<IMonitorUnit> CDevMonitor::GetUnit(std::uint32_t* error, std::uint32_t index) {
  if (index < GetUnitCount()) {
    if (error != nullptr) *error = 0;
    return m_units[index];
  }
  if (error != nullptr) *error = static_cast<std::uint32_t>(rc::MONITOR_DEVICE);
  return {};
}

RESULT CDevMonitor::Select(boost::shared_ptr<IMonitorMode> mode) {
  if (m_current && mode.get() == m_current.get()) return rc::OK;
  // A null mode passes only while a current mode with status 0 exists. Null itself then goes to
  // CDeckLink, and success leaves no current mode.
  const boost::shared_ptr<IMonitorMode> m = mode ? mode : m_current;
  if (!m || m->GetStatus() != 0) {
    // Every failure clears m_current, so a retry with the same mode reaches the card instead of
    // returning early above.
    m_current.reset();
    return rc::INVALID_ARG;
  }
  if (m_deckLink == nullptr) {
    m_current.reset();
    return rc::MONITOR_DEVICE;
  }
  const RESULT r = m_deckLink->Select(mode);
  if (r == rc::OK) m_current = mode;
  else m_current.reset();
  return r;
}

RESULT CDevMonitor::Refresh() {
  m_current.reset();
  m_units.clear();
  if (m_deckLink != nullptr) {
    // The old modes and units are released before Finalize, and the list is read again only after
    // it.
    m_deckLink->Finalize();
    m_deckLink->GetDeviceList(&m_units);
  }
  return rc::OK;
}

RESULT CDevMonitor::GetSdiLinkConfig(std::int32_t* links) {
  if (m_deckLink == nullptr) return rc::MONITOR_DEVICE;
  return m_deckLink->GetSdiLinkConfig(links);
}

RESULT CDevMonitor::SetSdiLinkConfig(std::int32_t links) {
  if (m_deckLink == nullptr) return rc::MONITOR_DEVICE;
  return m_deckLink->SetSdiLinkConfig(links);
}

RESULT CDevMonitor::GetApiVersion(std::int32_t* driverVersion, std::int32_t* requiredVersion) {
  if (m_deckLink == nullptr) return rc::MONITOR_DEVICE;
  return m_deckLink->GetApiVersion(driverVersion, requiredVersion);
}

boost::shared_ptr<IDevMonitor> GetMonitorDevice(std::uint32_t* error) {
  if (error != nullptr) *error = 0;
  // A null instance still gives an object: it reports no units, and Select returns MONITOR_DEVICE
  // for a usable mode.
  return boost::shared_ptr<IDevMonitor>(new CDevMonitor(GetDeckLinkInstance()));
}

}  // namespace corvel
