// The monitor-device interfaces (fendrel/MonitorDevice.h) over the SDI cards
// of CDeckLink: the device list, one card, and one size and colour format of
// a card with its rates.
#pragma once

#include "sequence/DeckLink.h"

#include <fendrel/MonitorDevice.h>

#include <boost/shared_ptr.hpp>

#include <deque>
#include <memory>
#include <string>

namespace corvel {

// The status is fixed at construction, and CDevMonitor::Select refuses a mode whose status is not
// 0.
class CMonitorModeDeckLink : public IMonitorMode {
 public:
  CMonitorModeDeckLink(int status, int width, int height, int bitDepth, int audioChannels, int colorFormat,
                       std::deque<MonitorModeRate> rates, std::shared_ptr<DeckLinkDeviceInfo> card);

  std::int32_t GetModeInfo(MonitorModeInfo* info) override;
  std::int32_t GetStatus() override;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int BitDepth() const { return m_bitDepth; }
  int ColorFormat() const { return m_colorFormat; }
  // Adds to the rates given at construction; GetModeInfo reports them in this order.
  void AddRate(const MonitorModeRate& rate) { m_rates.push_back(rate); }
  const std::shared_ptr<DeckLinkDeviceInfo>& Card() const { return m_card; }

 private:
  int m_status = 0;
  int m_width = 0;
  int m_height = 0;
  int m_bitDepth = 10;
  int m_audioChannels = 0;
  int m_colorFormat = 1;
  std::deque<MonitorModeRate> m_rates;
  // Shared, so the card's data lives at least as long as a mode that refers to it.
  std::shared_ptr<DeckLinkDeviceInfo> m_card;
};

class CMonitorUnitDeckLink : public IMonitorUnit {
 public:
  explicit CMonitorUnitDeckLink(std::string name) : m_name(std::move(name)) {}

  std::string GetName() override;
  std::int32_t GetModeCount() override;
  boost::shared_ptr<IMonitorMode> GetMode(std::uint32_t* error, std::uint32_t index) override;

  // Hands out the list itself, not a copy: changes made here alter what GetModeCount and GetMode
  // answer, and positions in it are the indexes GetMode takes.
  std::deque<boost::shared_ptr<IMonitorMode>>& Modes() { return m_modes; }

 private:
  std::string m_name;
  std::deque<boost::shared_ptr<IMonitorMode>> m_modes;
};

// The destructor calls Finalize on a CDeckLink that this class does not own, so a copy would bring
// a second Finalize.
class CDevMonitor : public IDevMonitor {
 public:
  explicit CDevMonitor(CDeckLink* deckLink) : m_deckLink(deckLink) {}
  ~CDevMonitor() override;
  CDevMonitor(const CDevMonitor&) = delete;
  CDevMonitor& operator=(const CDevMonitor&) = delete;

  std::uint32_t GetUnitCount() override;
  boost::shared_ptr<IMonitorUnit> GetUnit(std::uint32_t* error, std::uint32_t index) override;
  RESULT Select(boost::shared_ptr<IMonitorMode> mode) override;
  RESULT Refresh() override;
  RESULT GetSdiLinkConfig(std::int32_t* links) override;
  RESULT SetSdiLinkConfig(std::int32_t links) override;
  RESULT GetApiVersion(std::int32_t* driverVersion, std::int32_t* requiredVersion) override;

 private:
  CDeckLink* m_deckLink;  // the process-wide instance, not owned
  // Set by a successful Select, cleared by a failed one and by Refresh. Select compares it by
  // address, not by content.
  boost::shared_ptr<IMonitorMode> m_current;
  // Empty means not read yet or no unit found; GetUnitCount treats both alike and asks again.
  std::deque<boost::shared_ptr<IMonitorUnit>> m_units;
};

}  // namespace corvel
