// SDI output through the card layer (platform/decklink): the one process-wide
// CDeckLink lists the cards and their display modes, keeps the output device
// and mode selected through the monitor interface, starts synchronous output
// for a player's picture size and rate, and shows each frame straight from the
// caller's memory (it is the card's frame-memory allocator), or a white frame
// when the caller's buffer does not fit the running format.
#pragma once

#include <decklink/DeckLinkAPI.h>
#include <fendrel/MonitorDevice.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// One display mode of a card.
struct DeckLinkModeInfo {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t frameDuration = 0;
  std::int64_t timeScale = 0;
  // FourCC (as a signed key) -> "10-bit YUV", ...
  std::map<std::int32_t, std::string> pixelFormats;
};

// One enumerated card; releases its IDeckLink with the record.
struct DeckLinkDeviceInfo {
  DeckLinkDeviceInfo() = default;
  DeckLinkDeviceInfo(const DeckLinkDeviceInfo&) = delete;
  DeckLinkDeviceInfo& operator=(const DeckLinkDeviceInfo&) = delete;
  ~DeckLinkDeviceInfo();

  IDeckLink* deckLink = nullptr;
  std::string name;
  std::uint32_t apiVersion = 0;
  std::uint32_t maxAudioChannels = 0;
  std::map<std::uint32_t, std::string> outputConnections;
  std::list<DeckLinkModeInfo> modes;
};

class CDeckLink : public IDeckLinkMemoryAllocator {
 public:
  CDeckLink();
  ~CDeckLink() override;
  CDeckLink(const CDeckLink&) = delete;
  CDeckLink& operator=(const CDeckLink&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT AllocateBuffer(std::uint32_t size, void** buffer) override;
  HRESULT ReleaseBuffer(void* buffer) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;

  void ListDevices();
  corvel::RESULT GetDeviceList(std::deque<boost::shared_ptr<corvel::IMonitorUnit>>* units);
  corvel::RESULT Select(boost::shared_ptr<corvel::IMonitorMode> mode);
  void Unselect(bool clearAll);
  void Finalize();
  corvel::RESULT Initialize(std::uint32_t width, std::uint32_t height, std::uint32_t rateNum, std::uint32_t rateDen);
  corvel::RESULT DeInitialize();
  corvel::RESULT GetState(bool* changed, bool* notSelected, int* width, int* height, int* colour);
  void SetFrame(void* data, std::uint32_t size, int colour);
  corvel::RESULT GetSdiLinkConfig(int* links);
  corvel::RESULT SetSdiLinkConfig(int links);
  corvel::RESULT GetApiVersion(int* driverVersion, int* requiredVersion);
  // What the SDI stage reads of the output, each under the lock: whether
  // output runs, the selected bit depth (0 without a selection) and the
  // colour format (0 YCbCr, 1 RGB).
  bool IsRunning();
  std::uint32_t GetBitDepth();
  std::int32_t GetColorFormat();

  // For tests: a gate consulted before AllocateBuffer takes a block of its
  // own; returning false stands for the system refusing the memory. Null
  // restores the plain allocation.
  using BlockGate = bool (*)(std::uint32_t size);
  static void SetBlockGateForTests(BlockGate gate);

 private:
  bool ModeCheck();
  void StartRunning();
  void StopRunning();
  // The card's link configuration: 1, 2, 4, or 0 with false when the read
  // fails or the value is none of the three (logged).
  bool ReadLinks(IDeckLinkConfiguration* config, int* links);

  std::shared_ptr<DeckLinkDeviceInfo> m_selected;
  IDeckLinkOutput* m_output = nullptr;
  void* m_pendingBuffer = nullptr;
  void* m_handedBuffer = nullptr;
  std::uint32_t m_width = 1920;
  std::uint32_t m_height = 1080;
  std::int64_t m_frameDuration = 1001;
  std::int64_t m_timeScale = 24000;
  std::int64_t m_startCounter = 0;
  IDeckLinkMutableVideoFrame* m_whiteFrame = nullptr;
  std::uint32_t m_pixelFormat = bmdFormat10BitRGB;
  std::uint32_t m_displayMode = bmdModeHD1080p2398;
  std::uint32_t m_bitDepth = 0;
  std::uint32_t m_reqWidth = 0;
  std::uint32_t m_reqHeight = 0;
  std::uint32_t m_reqNum = 1;
  std::uint32_t m_reqDen = 1;
  std::uint32_t m_rowBytes = 0;
  std::uint32_t m_frameBytes = 0;
  std::int32_t m_colorFormat = 1;
  bool m_running = false;
  bool m_changed = false;
  std::list<std::shared_ptr<DeckLinkDeviceInfo>> m_devices;
  std::mutex m_mutex;

  // Blocks AllocateBuffer took itself (only those are freed by ReleaseBuffer).
  std::mutex m_blockMutex;
  std::set<void*> m_blocks;
};

// The one instance, made (and the card interfaces set up) on first use.
CDeckLink* GetDeckLinkInstance();
